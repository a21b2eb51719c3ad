#pragma once
// The operation tool palette: a small frame ("Vorn QZ Operation Selector") whose client lists the
// operations of the layout file "operations" and, for the one chosen, builds the controls the file
// describes, beside two 70 × 70 previews and a ">>>" button that widens the window by 80 pixels
// and narrows it again. Two buttons belong to it: ZazCycleButton steps through texts, ZazImageButton
// through bitmaps.
//
// Nothing in the program opens the palette and nothing reads the controls it builds: it is kept
// whole, built and tested, for the day a window offers it.

#include <memory>
#include <string>
#include <vector>

#include "opwindows/operation_tools_file.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/picture_controls.h"

namespace k5 {

class image_keeper;
class image_view_canvas;

// A push button that shows one text of a list and steps to the next at every press, back to the
// first after the last. Its face is drawn: the background, a small circular arrow and a bar at its
// left, the text at (33, 7); the button is 30 high.
class ZazCycleButton : public pf::GraphicButton {
 public:
  ZazCycleButton(int id, pf::Window* parent, pf::Window* owner, const std::vector<std::string>& texts,
                 const pf::Rect& rect, int index);
  ~ZazCycleButton() override;
  void setCycleText(const std::string& text);
  int index() const { return index_; }
  const std::string& shownText() const { return shown_; }
  const pf::Bitmap& face() const { return face_; }

 private:
  bool onCommand(int id);
  std::vector<std::string> texts_;
  int index_ = 0;
  int width_ = 0;
  std::string shown_;
  pf::Bitmap face_;
  std::unique_ptr<pf::Handler> handler_;
  pf::Window* owner_ = nullptr;
};

// A graphic push button that shows one bitmap of a list by id and steps to the next at every press;
// a missing id shows nothing. The press goes on to the owner.
class ZazImageButton : public pf::GraphicButton {
 public:
  ZazImageButton(int id, pf::Window* parent, pf::Window* owner, const std::vector<int>& ids,
                 const std::string& library, const pf::Rect& rect, int index);
  ~ZazImageButton() override;
  int index() const { return index_; }
  int shownId() const { return ids_.empty() ? 0 : ids_[static_cast<std::size_t>(index_)]; }

 private:
  bool onCommand(int id);
  void showCurrent();
  std::vector<int> ids_;
  std::string library_;
  int index_ = 0;
  std::unique_ptr<pf::Handler> handler_;
  pf::Window* owner_ = nullptr;
};

class ZazOperationTools : public pf::Canvas {
 public:
  static constexpr int kAreaOffset = 1, kComboOffset = 2, kLabelOffset = 3, kFrameOffset = 4, kPreviewOffset = 5,
                       kSecondPreviewOffset = 117, kMoreOffset = 229;
  // The layout file, in the working folder, and the previews' picture.
  static constexpr const char* kLayoutFile = "operations";
  static constexpr const char* kPreviewPicture = "qzs7070.bmp";

  ZazOperationTools(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ~ZazOperationTools() override;

  void initializePart();
  // Builds the named operation's controls in the operation area; a name no header has changes nothing.
  void selectOperation(const std::string& name);
  // Raised when the ">>>" button is pressed.
  static constexpr const char* kShowLessMoreEvent = "showLessMoreButtonClickEvent";

  pf::ComboBox& operationList() const { return *combo_; }
  pf::Canvas& operationArea() const { return *area_; }
  pf::PushButton& moreButton() const { return *more_; }
  image_view_canvas& preview(int n) const { return n == 0 ? *preview1_ : *preview2_; }
  const std::string& chosenOperation() const { return chosen_; }
  // The controls built for the chosen operation, captions included, in building order.
  int builtCount() const { return static_cast<int>(slots_.size()); }
  pf::Window* built(int n) const;
  int builtKind(int n) const;  // 1 radio button, 2 caption, 3 entry field, 4 check box, 5 image button,
                               // 9 cycle button, 0 group box

 private:
  struct Slot {
    std::unique_ptr<pf::Window> control;
    int kind = 0;
    int id = 0;
  };
  void init();
  void uninit();
  void clearSlots();
  void build(const PaletteRecord& record);
  pf::StaticText* caption(const PaletteRecord& record, int y);

  std::unique_ptr<pf::Canvas> area_;
  std::unique_ptr<pf::ComboBox> combo_;
  std::unique_ptr<pf::StaticText> label_;
  std::unique_ptr<pf::GroupBox> frame_;
  std::unique_ptr<image_view_canvas> preview1_, preview2_;
  std::unique_ptr<pf::PushButton> more_;
  std::vector<Slot> slots_;
  std::string layout_;
  std::string chosen_;
  int comboToken_ = 0;
};

class ZazOperationToolsWindow : public pf::Frame {
 public:
  static constexpr int kDefaultId = 16100;
  static constexpr int kClientId = 32776;
  static constexpr int kWidening = 80;
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Operation Selector"; }

  ZazOperationToolsWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazOperationToolsWindow() override;
  void initializePart();
  // Widens the window by 80 pixels, or narrows it again.
  void showLessMore();
  void positionOnParent();
  bool isWidened() const { return widened_; }
  ZazOperationTools& palette() const { return *palette_; }

 private:
  void init();
  std::unique_ptr<ZazOperationTools> palette_;
  int paletteToken_ = 0;
  bool widened_ = false;
};

}  // namespace k5
