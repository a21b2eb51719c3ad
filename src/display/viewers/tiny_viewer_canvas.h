#pragma once
// The tiny viewer: one image in a 140-pixel thumbnail cell with a green (accept) and a red (reject)
// button under it. It tells its masters which one was pressed; the masters (the image chooser, the
// slideshow) decide what accepting and rejecting mean and give the viewer its next image.

#include <memory>
#include <string>
#include <vector>

#include "display/canvas/image_view_canvas.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class tiny_viewer_canvas;
class ZazTinyViewerWindow;

// Whoever is told of accept and reject. A master that goes away detaches itself from its viewers,
// so a viewer never calls a master that is gone.
class TinyViewerMaster {
 public:
  TinyViewerMaster() = default;
  TinyViewerMaster(const TinyViewerMaster&) = delete;
  TinyViewerMaster& operator=(const TinyViewerMaster&) = delete;
  virtual ~TinyViewerMaster();
  virtual void tvc_accepted(tiny_viewer_canvas* viewer) = 0;
  virtual void tvc_rejected(tiny_viewer_canvas* viewer) = 0;

 private:
  friend class tiny_viewer_canvas;
  std::vector<tiny_viewer_canvas*> viewers_;
};

// The image chooser's side of the protocol.
class ChooserMaster : public TinyViewerMaster {};

// The slideshow's side: its tiny viewer window, opened on "imageChooser" and forgotten on
// "tinyDisconnect".
class SlideshowMaster : public TinyViewerMaster {
 public:
  ~SlideshowMaster() override;
  // Activates the slideshow's tiny viewer window, or opens one showing the current keeper.
  ZazTinyViewerWindow* imageChooser(image_keeper* current);
  void tinyDisconnect() { tinyViewerWindow_ = nullptr; }
  ZazTinyViewerWindow* tinyViewerWindow() const { return tinyViewerWindow_; }

 private:
  ZazTinyViewerWindow* tinyViewerWindow_ = nullptr;
};

class tiny_viewer_canvas : public pf::Canvas {
 public:
  static constexpr int kDefaultId = 6600;
  static int defaultId() { return kDefaultId; }
  static pf::Rect defaultFramingSpec() { return {35, 294, 107, 137}; }
  static constexpr pf::Colour kBackground{180, 180, 180};
  static constexpr pf::Colour kAcceptColour{160, 200, 160};
  static constexpr pf::Colour kRejectColour{200, 160, 160};

  tiny_viewer_canvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ~tiny_viewer_canvas() override;

  void initializePart();

  // The keeper shown: the inner view's (the placeholder when it has none).
  image_keeper* imageKeeper();
  // Shows the keeper; null empties the viewer (it then shows the placeholder).
  void setImageKeeper(image_keeper* keeper);
  void setChooser(ChooserMaster* chooser);
  void setSlideshow(SlideshowMaster* slideshow);
  ChooserMaster* chooser() const { return chooserWindow_; }
  SlideshowMaster* slideshow() const { return slideshowWindow_; }

  // "accept" and "reject"; ignored while the shown image is loading or being saved, or while the
  // viewer is shown busy.
  void doAction(const std::string& name);
  // A master whose image is still on its way (the viewer may show a stand-in meanwhile) shows both
  // buttons disabled until it arrives.
  void showBusy(bool busy);
  bool isShownBusy() const { return busyShown_; }

  image_view_canvas& view() { return *view_; }
  pf::PushButton& acceptButton() { return *green_; }
  pf::PushButton& rejectButton() { return *red_; }

 private:
  friend class TinyViewerMaster;
  void forget(TinyViewerMaster* master);
  void attachTo(TinyViewerMaster* master);
  void detachFrom(TinyViewerMaster* master);

  std::unique_ptr<pf::PushButton> green_, red_;
  std::unique_ptr<image_view_canvas> view_;
  ChooserMaster* chooserWindow_ = nullptr;
  SlideshowMaster* slideshowWindow_ = nullptr;
  image_keeper* shownKeeper_ = nullptr;  // not owned
  bool busyShown_ = false;
  std::unique_ptr<pf::Handler> commands_;
};

// The small frame the slideshow opens around one tiny viewer.
class ZazTinyViewerWindow : public pf::Frame {
 public:
  static constexpr int kDefaultId = 13500;
  static int defaultId() { return kDefaultId; }
  static std::string defaultTitle() { return "Vorn QZ Tiny Image Chooser"; }
  static pf::Rect defaultFramingSpec();
  static constexpr int kClientId = 32776;

  ZazTinyViewerWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazTinyViewerWindow() override;

  void initializePart();
  // "resize" and "moved" remember the window's rectangle under "tinyViewerWindow".
  void doAction(const std::string& name);
  tiny_viewer_canvas& canvas() { return *client_; }

 private:
  std::unique_ptr<tiny_viewer_canvas> client_;
};

}  // namespace k5
