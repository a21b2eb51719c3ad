#pragma once
// The Advanced Browser "Vorn QZ Advanced Browser": a thumbnail grid in advanced mode with a tool bar
// below it where a file-set expression is typed and "EXE" evaluates it into the grid. Searches and
// grids open one to show a list. Expressions and name matches run on a worker of the browser's own;
// a newer one drops the result of the one before.

#include <memory>
#include <string>
#include <vector>

#include "browse/icon_view.h"
#include "browse/search_jobs.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/toolbar.h"

namespace k5 {

class ZazIconViewAdvanced : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 8600; }
  static std::string defaultTitle() { return "Vorn QZ Advanced Browser"; }
  static pf::Rect defaultFramingSpec();

  ZazIconViewAdvanced(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazIconViewAdvanced() override;
  virtual void initializePart();
  // Every catalogued file whose name matches the pattern; f14 as the caller set it.
  virtual int find(const std::string& pattern);
  // "getF14", "busy", "unbusy", "resize", "moved", and "exe" (what the button does); always 0.
  int doAction(const std::string& name);
  // Shows the list (taken) in the grid, by way of the worker like a search's result: a request
  // after it wins.
  void show(std::unique_ptr<ZazFileList> list);
  using pf::Frame::show;

  ZazIconView& grid() { return *grid_; }
  pf::EntryField& expression() { return *entry_; }
  pf::CheckBox& f14Box() { return *f14_; }
  pf::ToolBar& toolBar() { return *bar_; }
  pf::Window* control(int id);
  int pendingSearches() const { return jobs_.pending(); }
  // The browsers open now, oldest first.
  static const std::vector<ZazIconViewAdvanced*>& openBrowsers();

 private:
  void init();
  void execute();
  void runList(std::function<std::unique_ptr<ZazFileList>()> work);
  void dropPending();

  std::unique_ptr<ZazIconView> grid_;
  std::unique_ptr<pf::ToolBar> bar_;
  std::unique_ptr<pf::StaticText> label_, spacer_;
  std::unique_ptr<pf::EntryField> entry_;
  std::unique_ptr<pf::PushButton> exe_;
  std::unique_ptr<pf::CheckBox> f14_;
  std::unique_ptr<pf::ResizeHandler> resizer_;
  SearchJobs jobs_;
};

// A new browser (8600) for the desktop; it deletes itself when closed.
ZazIconViewAdvanced* openAdvancedBrowserWindow();

// Puts the browser behind "iconViewAdvanced", "databaseCatalogViewer" and the grid's slot for
// advanced browsers.
void installAdvancedBrowser();

}  // namespace k5
