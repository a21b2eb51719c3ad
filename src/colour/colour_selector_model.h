#pragma once
// What the colour selector does, without its window: the current colour (red, green, blue) that it
// writes to the drawing colour's settings, the colour field to pick from, the named colours through
// the colour port, and in palette mode (an image of 8-bit indices) the editing of a copy of the
// image's palette, applied to the image on request.
//
// The field is a picture of 256 × 256 pixels that the window's canvas shows: the program-wide
// true-colour field or the palette grid, with the marker's step drawn over it when painted.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_field.h"
#include "colour/colour_port_model.h"
#include "colour/marker.h"

namespace k5 {

class image_keeper;

// A component typed into an entry: its leading digits with an optional sign (blanks before them are
// skipped), 0 without digits; far too large numbers stay far too large.
int leadingNumber(const std::string& text);

class ColourSelectorModel : public MarkerCanvas {
 public:
  enum Component { Red, Green, Blue };
  enum Check { Copy, Swap, Spread };

  static constexpr const char* kRedId = "true_color_selector::redComponent";
  static constexpr const char* kGreenId = "true_color_selector::greenComponent";
  static constexpr const char* kBlueId = "true_color_selector::blueComponent";
  static constexpr const char* kCyanId = "true_color_selector::cyanComponent";
  static constexpr const char* kMagentaId = "true_color_selector::magentaComponent";
  static constexpr const char* kYellowId = "true_color_selector::yellowComponent";
  static constexpr const char* kColorNameId = "true_color_selector::colorName";
  static constexpr const char* kImageKeeperId = "true_color_selector::imageKeeper";
  static constexpr const char* kPenNumberId = "true_color_selector::penNumber";
  static constexpr const char* kReadyId = "true_color_selector::readyId";

  // The window's controls.
  class View {
   public:
    virtual ~View() = default;
    // The component's entry text and slider arm.
    virtual void showComponent(Component which, int value) = 0;
    virtual void showSample(FieldColour colour) = 0;
    virtual void showChecks(bool visible) = 0;
    virtual void showCheck(Check which, bool selected) = 0;
    virtual void showAcceptApply(bool visible, bool enabled) = 0;
    // The field's pixels in the area (corners included) must be painted again.
    virtual void repaintField(const MarkArea& area) = 0;
    virtual void notify(const std::string& id) = 0;
  };

  ColourSelectorModel(View& view, ColourPortModel& port, void* window = nullptr, ColourFieldState& field = colourField());
  ~ColourSelectorModel() override;
  ColourSelectorModel(const ColourSelectorModel&) = delete;
  ColourSelectorModel& operator=(const ColourSelectorModel&) = delete;

  // The state at opening: the colour of the drawing colour's settings, shown by the entries, the
  // sliders and the sample (nothing is notified or written), no image, Apply and Accept hidden.
  void init();
  // The port's name box sets the colour name.
  void makeConnections();
  // Lets the image go, deletes the marker and frees the field buffer; a second run does nothing.
  void uninit();

  int RedComponent() const { return rgb_[Red]; }
  int GreenComponent() const { return rgb_[Green]; }
  int BlueComponent() const { return rgb_[Blue]; }
  void setRedComponent(int v) { setComponent(Red, v); }
  void setGreenComponent(int v) { setComponent(Green, v); }
  void setBlueComponent(int v) { setComponent(Blue, v); }
  // Limited to 0..255; an unchanged value does nothing. Writes the drawing colour's settings (the
  // "...16" keys × 257), shows the value, names the colour, notifies, redraws the sample.
  void setComponent(Component which, int v);
  int CyanComponent() const { return cyan_; }
  int MagentaComponent() const { return magenta_; }
  int YellowComponent() const { return yellow_; }
  void setCyanComponent(int v) { setStored(cyan_, v, kCyanId); }
  void setMagentaComponent(int v) { setStored(magenta_, v, kMagentaId); }
  void setYellowComponent(int v) { setStored(yellow_, v, kYellowId); }
  const std::string& ColorName() const { return name_; }
  // At most 31 bytes; a new name notifies and, when it is a named colour, takes its colour.
  void setColorName(const std::string& name);
  void figureColorNameSet();
  void figureColorNameGet();
  // The sample shows the colour; in palette mode it goes into the pen's entry and cell too.
  void generateColorCanvas();

  image_keeper* ImageKeeper() const { return keeper_; }
  // Attaches the image (null: none), holding it while attached; an 8-bit image switches to palette
  // mode and its palette is copied for editing.
  void setImageKeeper(image_keeper* keeper);
  int PenNumber() const { return pen_; }
  void setPenNumber(int pen);
  // Writes the palette copy into the attached image, which then shows it and counts as modified.
  void accept();

  // Redraws the field's area (corners included, cut to the field); in palette mode the whole grid.
  void drawColorCanvas(int x0, int y0, int x1, int y1);
  void removeCross();
  // The pointer over the field, button 1, the middle button and button 2 pressed at a field point.
  void mouseAt(int x, int y);
  void selectAt(int x, int y);
  void middleAt(int x, int y);
  void menuAt(int x, int y);

  // A check box's mark changed; a mark set clears the other two.
  void checkSelected(Check which, bool selected);
  bool isChecked(Check which) const { return checks_[which]; }
  bool checksShown() const { return checksShown_; }
  bool acceptApplyShown() const { return acceptShown_; }
  bool acceptApplyEnabled() const { return acceptEnabled_; }

  // Palette mode: an image is attached that has neither a 24-bit nor a 48-bit plane.
  bool paletteMode() const;
  bool paletteModeFlag() const { return paletteFlag_; }
  bool isUpdating() const { return updating_; }
  const std::uint8_t* paletteCopy() const { return palette_.data(); }
  FieldColour sample() const { return sample_; }

  // The field as shown: its picture, and the marker's step over it.
  const std::uint8_t* picture() const { return picture_.data(); }
  FieldColour shownAt(int x, int y) const;
  // The pixels of the marker's step inside the field, with its grey.
  void forEachMarkPixel(const std::function<void(int x, int y, int grey)>& pixel) const;
  ZazMarker& marker() { return *marker_; }
  const ColourFieldState& field() const { return field_; }
  void repaintMark(const MarkArea& area) override;

 private:
  void setStored(int& member, int v, const char* id);
  void writeDrawingColour(Component which, int v);
  void setAcceptApply(bool visible, bool enabled);
  void loadPalette(image_keeper* keeper);
  void selectEntry(int x, int y);
  void deselectChecks();
  void redrawGrid();
  FieldColour current() const { return {static_cast<std::uint8_t>(rgb_[Red]), static_cast<std::uint8_t>(rgb_[Green]),
                                        static_cast<std::uint8_t>(rgb_[Blue])}; }
  FieldColour entry(int i) const { return {palette_[i], palette_[256 + i], palette_[512 + i]}; }
  void setEntry(int i, FieldColour c);

  View& view_;
  ColourPortModel& port_;
  void* window_;
  ColourFieldState& field_;
  std::array<int, 3> rgb_{0, 0, 0};
  int cyan_ = 0, magenta_ = 0, yellow_ = 0;
  std::string name_;
  bool updating_ = false;
  std::array<std::uint8_t, 768> palette_{};
  image_keeper* keeper_ = nullptr;
  bool paletteFlag_ = false;
  int pen_ = 0;
  std::unique_ptr<ZazMarker> marker_;
  std::vector<std::uint8_t> picture_;
  FieldColour sample_;
  std::array<bool, 3> checks_{false, false, false};
  bool checksShown_ = false;
  bool acceptShown_ = false, acceptEnabled_ = false;
  bool closed_ = false;
};

}  // namespace k5
