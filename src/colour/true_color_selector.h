#pragma once
// The colour selector window (id 6700, "Vorn QZ Color Selector"): the colour field to pick from, an
// entry and a slider for each of red, green and blue, the colour port's named colours and a sample.
// On an 8-bit image its field is the image's palette, which it edits (Copy, Swap, Spread) and writes
// back (Apply, Accept). At most one is open; the main window hands it the current editor's image.
// The logic is ColourSelectorModel's; this window builds the controls and wires them to it.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_port.h"
#include "colour/colour_selector_model.h"
#include "core/shell_links.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/slider.h"

namespace k5 {

class true_color_selector : public pf::Frame, public ColourWindowLink, private ColourSelectorModel::View {
 public:
  static constexpr int kDefaultId = 6700;
  static int defaultId() { return kDefaultId; }
  static std::string defaultTitle() { return "Vorn QZ Color Selector"; }
  static pf::Rect defaultFramingSpec();

  true_color_selector(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~true_color_selector() override;

  // Wires the controls and the port, then notifies "true_color_selector::readyId".
  void initializePart();

  // What the main window and the editors hand it.
  void setImageKeeper(ImageLink* image) override;
  void setPenNumber(int pen) override {
    if (!closed_) model_->setPenNumber(pen);
  }
  void drawColorCanvas(int x0, int y0, int x1, int y1) override {
    if (!closed_) model_->drawColorCanvas(x0, y0, x1, y1);
  }
  void accept() { model_->accept(); }

  // Tells the main window which selector is open (null: none).
  static void setMasterColorWindow(true_color_selector* selector);
  static true_color_selector* openSelector();

  ColourSelectorModel& model() { return *model_; }
  ZazColorPort& port() { return *port_; }
  pf::Canvas& colourField() { return *field_; }
  pf::Canvas& sample() { return *sample_; }
  pf::EntryField& entry(ColourSelectorModel::Component c) { return *entries_[c]; }
  pf::Slider& slider(ColourSelectorModel::Component c) { return *sliders_[c]; }
  pf::CheckBox& check(ColourSelectorModel::Check c) { return *checks_[c]; }
  pf::PushButton& doneButton() { return *done_; }
  pf::PushButton& applyButton() { return *apply_; }
  pf::PushButton& acceptButton() { return *accept_; }

 private:
  void init();
  void uninit();
  void makeConnections();
  std::vector<pf::Window*> connectedControls() const;
  void paintField(const pf::Rect& area);

  void showComponent(ColourSelectorModel::Component which, int value) override;
  void showSample(FieldColour colour) override;
  void showChecks(bool visible) override;
  void showCheck(ColourSelectorModel::Check which, bool selected) override;
  void showAcceptApply(bool visible, bool enabled) override;
  void repaintField(const MarkArea& area) override;
  void notify(const std::string& id) override { pf::Frame::notify(id); }

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::OutlineBox> fieldFrame_;
  std::unique_ptr<pf::Canvas> field_;
  std::unique_ptr<ZazColorPort> port_;
  std::array<std::unique_ptr<pf::EntryField>, 3> entries_;
  std::array<std::unique_ptr<pf::Slider>, 3> sliders_;
  std::unique_ptr<pf::Canvas> sampleFrame_, sample_;
  std::array<std::unique_ptr<pf::CheckBox>, 3> checks_;
  std::unique_ptr<pf::PushButton> done_, apply_, accept_;
  std::unique_ptr<pf::Handler> mouseHandler_;
  std::unique_ptr<ColourSelectorModel> model_;
  bool closed_ = false;
};

// The main window's "colorSelector": a selector when none is open, given the current editor's image
// (and the setting "pen" for an 8-bit one). Also makes the program's named colours at its start.
void installColourSelector();
true_color_selector* openColourSelector(const WindowRequest& request);

}  // namespace k5
