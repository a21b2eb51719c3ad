#pragma once
// "Vorn QZ Slideshow ": a list of image files shown one at a time in a square image view, by hand
// (the forward and backward buttons, a click in the list) or played by the ticker, forward, backward
// or in random order (the settings slideshowDirection, slideshowDelay, slideshowCycle, read at every
// step). The shown image can be opened in an editor, accepted into the database or rejected for
// deletion in a tiny image chooser. Any number of slideshows may be open, each with its own list.
//
// While the show plays, and after a step by hand, the next entry in that direction is loaded ahead
// into a spare keeper; the step then hands its planes to the show's keeper at once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/selective_add.h"
#include "core/random15.h"
#include "core/ticker.h"
#include "display/viewers/tiny_viewer_canvas.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/picture_controls.h"
#include "publish/slideshow_steps.h"

namespace k5 {

class ZazFileList;
class image_keeper;
class image_view_canvas;
class ZazIconViewVirtualAdd;

class ZazSlideshowWindow : public pf::Frame, public TickListener, public SlideshowMaster, public AdderOwner {
 public:
  static constexpr int kClientId = 32776;
  static constexpr pf::Size kMinimumSize{580, 380};
  static constexpr pf::Colour kAreaColour{180, 180, 180};
  // Menu and control ids are the window id plus these offsets.
  enum Offset {
    kClear = 1, kBackward = 2, kPlay = 3, kForward = 4,
    kList = 5, kArea = 6, kView = 7,
    kFileMenu = 8, kEditMenu = 9, kMiscMenu = 10,
    kAdd = 12, kClearAll = 13, kFileSeparator = 14, kClose = 15,
    kShadow = 17, kClone = 18, kEditSeparator = 19, kSelectedMenu = 20,
    kBrowse = 22, kRemove = 23, kDelete = 24,
    kImageChooser = 26, kMiscSeparator1 = 27, kSmartSort = 28, kSort = 29, kShuffle = 30, kMiscSeparator2 = 31,
    kOptions = 32,
  };
  static int defaultId() { return 13400; }
  static std::string defaultTitle() { return "Vorn QZ Slideshow "; }
  static pf::Rect defaultFramingSpec();

  ZazSlideshowWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazSlideshowWindow() override;
  virtual void initializePart();

  // The actions of the menu, the buttons and the list; always 0.
  int doAction(const std::string& name);
  // The ticker: counts down while playing and not loading, then steps.
  void onIntuitick() override;
  // Empties the list, shows the list's files from the first (the list is the window's).
  void setContent(std::unique_ptr<ZazFileList> list);
  void adderExiting(std::optional<std::vector<std::string>> list) override;
  void tvc_accepted(tiny_viewer_canvas* viewer) override;
  void tvc_rejected(tiny_viewer_canvas* viewer) override;
  bool onCommand(int id);

  // The generator of the random steps and the shuffle (seeded 1), for tests to seed again.
  Random15& random() { return random_; }
  pf::ListBox& list() { return *list_; }
  pf::GraphicButton& playButton() { return *play_; }
  pf::GraphicButton& button(int offset);
  image_view_canvas& view() { return *view_; }
  pf::Canvas& imageArea() { return *area_; }
  image_keeper* keeper() const { return keeper_; }
  image_keeper* spareKeeper() const { return spare_; }
  int currentIndex() const { return index_; }
  const std::string& currentFileName() const { return current_; }
  bool isPlaying() const { return playing_; }
  int countdown() const { return countdown_; }
  ZazIconViewVirtualAdd* adder() const { return adder_; }
  // How many steps took their picture from the spare keeper.
  int handovers() const { return handovers_; }
  std::vector<std::string> entries() const;

 private:
  void init();
  void uninit();
  void makeConnections();
  void showCurrent(bool step);
  void step(int index);
  void preloadNext();
  bool takePreloaded(const std::string& path);
  void dropSpare();
  void sizeIVC();
  void say(const std::string& text);
  void requestClose();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::ListBox> list_;
  std::unique_ptr<pf::GraphicButton> clear_, backward_, play_, forward_;
  std::unique_ptr<pf::Canvas> area_;
  std::unique_ptr<image_view_canvas> view_;
  image_keeper* keeper_ = nullptr;  // the show's, held by the view
  image_keeper* spare_ = nullptr;   // the next entry loading ahead, held here
  std::string sparePath_;
  int spareIndex_ = -1;
  std::optional<int> drawnAhead_;  // a random step drawn for the preload
  ZazIconViewVirtualAdd* adder_ = nullptr;
  std::unique_ptr<pf::Handler> commandHandler_, resizeHandler_;
  int moveToken_ = 0;
  std::string current_;
  int index_ = 0;
  bool playing_ = false;
  int countdown_ = 0;
  // The direction the next entry is loaded ahead in: the show's while playing, else the last step's.
  SlideDirection ahead_ = SlideDirection::Forward;
  Random15 random_{1};
  int handovers_ = 0;
  bool registered_ = false;
  pf::Size minimumClient_{};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new slideshow for the desktop (it deletes itself when closed), with the list when given one.
ZazSlideshowWindow* openSlideshow(std::unique_ptr<ZazFileList> list = nullptr);

// "Vorn QZ Slideshow Options": the direction, the delay and the cycle, written to the settings at
// every change. One at a time.
class ZazOptionsSlideshowWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  enum Offset { kDirectionBox = 1, kForward = 2, kBackward = 3, kRandom = 4, kDelayLabel = 5, kDelay = 6, kCycle = 7, kDismiss = 8 };
  static int defaultId() { return 13600; }
  static std::string defaultTitle() { return "Vorn QZ Slideshow Options"; }
  static pf::Rect defaultFramingSpec();

  ZazOptionsSlideshowWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazOptionsSlideshowWindow() override;
  virtual void initializePart();
  // "valueChanged"; any other name does nothing. Always 0.
  int doAction(const std::string& name);

  pf::RadioButton& forwardButton() { return *forward_; }
  pf::RadioButton& backwardButton() { return *backward_; }
  pf::RadioButton& randomButton() { return *random_; }
  pf::SpinButton& delayButton() { return *delay_; }
  pf::CheckBox& cycleBox() { return *cycle_; }
  pf::PushButton& dismissButton() { return *dismiss_; }

 private:
  void init();
  void makeConnections();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> direction_;
  std::unique_ptr<pf::RadioButton> forward_, backward_, random_;
  std::unique_ptr<pf::StaticText> delayLabel_;
  std::unique_ptr<pf::SpinButton> delay_;
  std::unique_ptr<pf::CheckBox> cycle_;
  std::unique_ptr<pf::PushButton> dismiss_;
  std::unique_ptr<pf::Handler> commandHandler_;
  bool initialising_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The open options window, null when none is open.
extern ZazOptionsSlideshowWindow* _optionsSlideshowWindow;
// Opens the options window unless one is open (then nothing happens).
ZazOptionsSlideshowWindow* openSlideshowOptions();

// Puts the slideshow behind the main window's "slideshow" and the thumbnail grids' slideshow.
void installSlideshow();

}  // namespace k5
