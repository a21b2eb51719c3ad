#pragma once
// The Image Chooser: a frame tiled with tiny viewers. The user queues image paths through a Selective
// Add window; each idle cell takes the next one. Green catalogues the image (its record and thumbnail,
// through event 5008), red queues the file for a deletion the user confirms in Confirm Delete; either
// way the cell takes the next path. The logic is ChooserModel's; this is its window.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "browse/chooser_model.h"
#include "browse/selective_add.h"
#include "display/viewers/tiny_viewer_canvas.h"
#include "image/observers.h"
#include "platform/ui/canvas.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazChooserWindow : public pf::Frame, public ChooserMaster, public AdderOwner, private ChooserLoader {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 8300; }
  static std::string defaultTitle() { return "Vorn QZ Image Chooser"; }
  static pf::Rect defaultFramingSpec();
  // Menu ids, the window's id plus these.
  static constexpr int kFileMenu = 6, kAddFiles = 1, kClearAll = 2, kSeparator = 3, kClose = 4;

  ZazChooserWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazChooserWindow() override;

  virtual void initializePart();
  // "resize", "moved", "addFiles", "clearAll"; anything else does nothing. Always 0.
  int doAction(const std::string& name);

  void remapComponents();
  void dispatchWork() { model_.dispatchWork(); }
  void add(std::string path) { model_.add(std::move(path)); }
  void adderExiting(std::optional<std::vector<std::string>> list) override;
  void tvc_accepted(tiny_viewer_canvas* viewer) override;
  void tvc_rejected(tiny_viewer_canvas* viewer) override;

  ChooserModel& model() { return model_; }
  pf::Canvas& clientCanvas() { return *client_; }
  tiny_viewer_canvas& viewer(int k);
  // The selective add window this chooser opened, or null.
  ZazIconViewVirtualAdd* adder() const { return adderWindow_; }

 private:
  class Cell;
  class AdderHandle;
  struct Ahead;
  friend class Cell;
  friend class AdderHandle;
  // Tells the window of finished loads: their keepers push the picture to every observer.
  struct LoadWatch : UserObserver {
    explicit LoadWatch(ZazChooserWindow& w) : window(w) {}
    void putRaster(image_keeper*, const Raster&) override { window.wakeSoon(); }
    ZazChooserWindow& window;
  };

  // ChooserLoader
  std::unique_ptr<ChooserCell> makeCell(int index) override;
  image_keeper* startLoad(const std::string& path) override;
  void letGo(image_keeper* keeper) override;
  void postAccepted(std::unique_ptr<AsyncLoadData> record) override;
  void acceptFile(const std::string& path) override;
  void rejectFile(const std::string& path) override;
  void status(const std::string& text) override;
  std::unique_ptr<ChooserAdder> openAdder() override;

  void makeConnections();
  void init();
  void uninit();
  int indexOf(tiny_viewer_canvas* viewer);
  void watch(image_keeper* keeper);
  void unwatch(image_keeper* keeper);
  void wakeSoon();
  void loadsChanged();
  // Every load the chooser starts has the image's thumbnail read (and its cell drawn) beside it on
  // a worker, so that a cell whose image is still on its way stands the thumbnail in at once; once
  // the image is loaded, a worker draws its cell. No press decodes or scales a picture.
  void startThumbnail(image_keeper* loading);
  void drawAhead(image_keeper* loaded);
  // The work ahead for a keeper from startLoad, or null when there is none (any more).
  Ahead* aheadOf(image_keeper* k);
  void forgetAhead(image_keeper* k);
  static void wakeWhenWanted(const Ahead& a, ZazChooserWindow* window, std::weak_ptr<int> alive);
  void workAheadEnded();
  pf::Size pictureBox();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::Handler> commands_, resizeHandler_;
  LoadWatch watch_{*this};
  std::set<image_keeper*> watched_;
  std::unordered_map<image_keeper*, std::shared_ptr<Ahead>> ahead_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool wakePosted_ = false;
  ZazIconViewVirtualAdd* adderWindow_ = nullptr;
  ChooserModel model_;
};

// Puts "chooser" into the main window's windows.
void installChooser();

}  // namespace k5
