#pragma once
// The welcome window (window id 4200): a picture and five picture buttons for the first things one
// does (open an image, a new image, browse a folder, help, quit), centred over the main window's
// client at start. A button runs its main-window action and closes the window; so does another
// main-window action that opens a window; with the setting "dismissWelcome" on it closes itself
// "dismissWelcomeTime" × 12 ticker calls after the main window registered it with the ticker.

#include <array>
#include <memory>
#include <string>

#include "core/shell_links.h"
#include "options/dialog_logic.h"
#include "platform/ui/canvas.h"
#include "platform/ui/frame.h"
#include "platform/ui/picture_controls.h"

namespace k5 {

class WelcomeHandle;

class ZazWelcomeWindowK5 : public pf::Frame {
 public:
  static constexpr int kDefaultId = 4200;
  static constexpr pf::Size kSize{650, 259};
  static constexpr pf::Colour kBackground{220, 220, 220};
  static int defaultId() { return kDefaultId; }
  static std::string defaultTitle() { return "Vorn K5 Welcome..."; }
  static pf::Rect defaultFramingSpec();

  struct Button {
    int offset;
    pf::Point at;
    int bitmap;
    const char* action;
  };
  // Open, new, browse, help and quit, from the top.
  static const std::array<Button, 5>& buttons();

  // `over` is the screen rectangle the window is centred in (the main window's client).
  ZazWelcomeWindowK5(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title, const pf::Rect& over);
  ~ZazWelcomeWindowK5() override;

  void initializePart();
  void onIntuitick();

  pf::GraphicButton& button(int index) { return *buttons_[static_cast<std::size_t>(index)]; }
  pf::BitmapControl* picture() const { return picture_.get(); }
  const WelcomeCountdown& countdown() const { return countdown_; }

 private:
  friend class WelcomeHandle;
  void init(const pf::Rect& over);
  void uninit();
  void clicked(const Button& b);
  // Asks for the window's close once the event loop runs again.
  void postClose();

  std::unique_ptr<pf::Canvas> client_;
  std::array<std::unique_ptr<pf::GraphicButton>, 5> buttons_;
  std::unique_ptr<pf::BitmapControl> picture_;
  WelcomeCountdown countdown_;
  std::unique_ptr<pf::Handler> commandHandler_;
  WelcomeHandle* handle_ = nullptr;
  bool inButton_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What the main window holds of the welcome window: the ticker calls it, and deleting it deletes the
// window, unless the window is running one of its own buttons: then the window hides and closes once
// the button's handler has run. The window may close before its handle, which then does nothing.
class WelcomeHandle : public WelcomeLink {
 public:
  explicit WelcomeHandle(ZazWelcomeWindowK5* window);
  ~WelcomeHandle() override;
  void onIntuitick() override;
  ZazWelcomeWindowK5* window() const { return window_; }

 private:
  friend class ZazWelcomeWindowK5;
  ZazWelcomeWindowK5* window_;
};

// The main window's welcome window (made by its init, before the main window is ready): centred in
// the main window's client, shown, deleting itself when it is closed.
std::unique_ptr<WelcomeLink> makeWelcomeWindow();

}  // namespace k5
