#pragma once
// The Batched Actions window: the queued copies and moves one per line; Perform carries out the
// selected ones on a worker (the button reads "Stop" meanwhile), Skip drops them from the queues.
// Lines leave the list a batch at a time as their files are done; the bar counts bytes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/progress_bar.h"
#include "database/transfer_walk.h"
#include "database/transferer.h"
#include "database/windows/walk_runner.h"
#include "platform/os/loop.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazTransferWindow : public pf::Frame, public TransferWindowLink {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 11100; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Batched Actions"; }

  ZazTransferWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazTransferWindow() override;  // stops a walk

  void addListItem(const std::string& text, std::uint64_t id) override;
  int doAction(const std::string& name);

  pf::ListBox& list() { return *list_; }
  pf::PushButton& performButton() { return *perform_; }
  pf::PushButton& skipButton() { return *skip_; }
  ZazProgressBar& bar() { return *bar_; }
  bool walking() const { return walk_ != nullptr; }
  // Hands the outcomes the worker has reported so far to the window (its timer does this each frame).
  void drain();

 private:
  void init();
  void uninit();
  void startWalk(TransferWalk::Action action);
  void finishWalk();
  void removeRows(const std::vector<std::uint64_t>& ids);

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::ListBox> list_;
  std::unique_ptr<pf::PushButton> perform_, options_, skip_;
  std::unique_ptr<ZazProgressBar> bar_;
  std::vector<std::uint64_t> rowIds_;  // the queue entry of each line
  std::unique_ptr<WalkRunner<WalkOutcome>> walk_;
  std::unique_ptr<pf::Timer> timer_;
  std::shared_ptr<std::atomic<std::int64_t>> total_;  // what the walk will copy; -1 until known
  std::int64_t totalBytes_ = 0, doneBytes_ = 0;
  std::chrono::steady_clock::time_point lastSave_{};
  bool unsaved_ = false;
  // Lets the walk's worker wake the window when it ends, and find it gone.
  std::shared_ptr<ZazTransferWindow*> alive_ = std::make_shared<ZazTransferWindow*>(this);
  bool toldNotPerformed_ = false;
};

// Makes the Batched Actions and Confirm Delete windows the queues' windows.
void installBatchWindows();

}  // namespace k5
