#pragma once
// The Confirm Delete window: the paths waiting in the deletion queue, a 70 × 70 preview of the first
// selected one, and Delete, Delete All and Skip. The files are removed on a worker; their database
// records are soft-deleted here as the outcomes arrive.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/delete_walk.h"
#include "database/deleter.h"
#include "database/windows/walk_runner.h"
#include "platform/os/loop.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_view_canvas;

class ZazDeleteWindow : public pf::Frame, public DeleteWindowLink {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 11000; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Confirm Delete"; }

  ZazDeleteWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDeleteWindow() override;

  void addListItem(const std::string& path) override;
  void onResize();
  int doAction(const std::string& name);
  // Hands the outcomes the worker has reported so far to the window (its timer does this each frame).
  void drain();
  bool walking() const { return walk_ != nullptr; }

  pf::ListBox& list() { return *list_; }
  image_view_canvas& preview() { return *preview_; }
  pf::StaticText& pathLine() { return *pathLine_; }
  pf::StaticText& messageLine() { return *messageLine_; }
  // The control of the id (11000 to 11007), null for another.
  pf::Window* control(int id);

 private:
  void init();
  void uninit();
  void startDelete(bool all);
  void skip();
  void selection();
  void setButtonsEnabled(bool on);

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<image_view_canvas> preview_;
  std::unique_ptr<pf::StaticText> pathLine_, messageLine_;
  std::unique_ptr<pf::ListBox> list_;
  std::unique_ptr<pf::PushButton> delete_, deleteAll_, options_, skip_;
  std::unique_ptr<pf::ResizeHandler> resizeHandler_;
  std::unique_ptr<WalkRunner<DeleteOutcome>> walk_;
  std::unique_ptr<pf::Timer> timer_;
  int walkTotal_ = 0, walkSeen_ = 0;
  std::string lastFailure_;
};

}  // namespace k5
