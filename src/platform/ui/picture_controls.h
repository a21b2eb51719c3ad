#pragma once
// Controls that show pictures: a bitmap control and a graphic push button.

#include "platform/gfx/bitmap.h"
#include "platform/ui/window.h"

namespace pf {

// A picture at the lower left of its rectangle, one pixel for one (what does not fit is cut off). A
// null bitmap leaves the area empty, in the parent's own colour.
class BitmapControl : public Window {
 public:
  BitmapControl(int id, Window* parent, const Rect& rect, const Bitmap& bitmap = {});
  void setBitmap(const Bitmap& bitmap);
  bool hasBitmap() const { return !bitmap_.isNull(); }
  const Bitmap& bitmap() const { return bitmap_; }

 private:
  Bitmap bitmap_;
};

// A push button that shows a picture in place of a text, fitted inside its border (never enlarged).
// As a push button it sends its id as a command through its own chain (unhandled, to its owner, the
// parent) and notifies "clicked"; a disabled button does neither. Without a picture it is a plain
// face that still works.
class GraphicButton : public Window {
 public:
  GraphicButton(int id, Window* parent, const Rect& rect, const Bitmap& bitmap = {});
  void setBitmap(const Bitmap& bitmap);
  bool hasBitmap() const { return !bitmap_.isNull(); }
  // Presses the button as a user would.
  void click();
  // A latching button stays pressed in after a click until the next click lets it out; the click
  // notification comes after the latch has moved.
  void setLatching(bool latching);
  bool isLatching() const;
  bool isLatched() const;
  // Pushes the latch in or lets it out without a click: nothing is notified.
  void setLatched(bool latched);

 private:
  Bitmap bitmap_;
};

}  // namespace pf
