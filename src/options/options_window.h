#pragma once
// The options window (window id 14700): the six panels of the settings, one shown at a time. "Next >>"
// steps through them in a fixed cycle; "Save Changes" has every panel store its values, also the
// panels never shown, and closes the window. Closing it through the frame stores none of the edits.
// The settings file itself is written when the program ends.

#include <array>
#include <memory>
#include <string>

#include "options/options_canvases.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazOptionsWindow : public pf::Frame {
 public:
  static constexpr int kDefaultId = 14700;
  static constexpr pf::Size kClientSize{520, 418};
  static int defaultId() { return kDefaultId; }
  static std::string defaultTitle() { return "Vorn QZ Options"; }
  static pf::Rect defaultFramingSpec();

  // Builds the window and its six panels (each reads the settings store now), shows the first panel
  // and the window, and becomes _optionsWindow.
  ZazOptionsWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazOptionsWindow() override;

  void initializePart();
  // "nextPanel" and "OK" ("Save Changes"); other names do nothing. Once "OK" has stored the panels,
  // both do nothing until the window has closed.
  int doAction(const std::string& name);

  // The panels in the order of the cycle and of storing; null once stored.
  static constexpr int kPanelCount = 6;
  ZazOptionsPanel* panel(int index) const;
  ZazOptionsPanel* currentPanel() const { return current_; }
  pf::PushButton& saveButton() { return *save_; }
  pf::PushButton& nextButton() { return *next_; }
  pf::Canvas& clientCanvas() { return *client_; }

 private:
  void init();
  void uninit();
  bool onCommand(int id);

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::PushButton> save_, next_;
  // General, General2, Help, ImportExport, Database, Undo.
  std::array<std::unique_ptr<ZazOptionsPanel>, kPanelCount> panels_;
  ZazOptionsPanel* current_ = nullptr;
  std::unique_ptr<pf::Handler> commandHandler_;
  // Cleared when the window goes, so that its posted close finds it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The open options window, null when none is open.
extern ZazOptionsWindow* _optionsWindow;

// The main window's "optionsWindow": a new window with the id unless one is open, which then stays as
// it is (its panel and its edits).
void openOptionsWindow(int id = ZazOptionsWindow::kDefaultId);

}  // namespace k5
