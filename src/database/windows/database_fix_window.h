#pragma once
// The repair window: a small frame of eight text lines that shows an index rebuild (steps on lines
// 1 to 6, counters on 7 and 8) and closes itself three seconds after the rebuild is over. It deletes
// itself when closed.

#include <chrono>
#include <memory>
#include <string>

#include "database/rebuild_progress.h"
#include "platform/os/loop.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazDatabaseFixWindow : public pf::Frame, public RebuildProgress {
 public:
  static constexpr int kId = 13100;
  static constexpr int kClientId = 32776;
  static constexpr int kFirstLineId = 13101;
  static constexpr int kCloseDelayMs = 3000;
  static constexpr int kRepaintMs = 100;

  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ DATABASE REPAIR"; }

  ZazDatabaseFixWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDatabaseFixWindow() override;

  void display(const std::string& text, int line) override;
  std::string line(int n) const;
  pf::StaticText* lineWindow(int n) { return n >= 1 && n <= 8 ? lines_[n - 1].get() : nullptr; }
  // Asks the window to close (the main window's first tick does so).
  void requestClose();
  bool closing() const { return closeTimer_ != nullptr || closeAsked_ || closeWanted_; }

 private:
  void init();
  void uninit();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::StaticText> lines_[8];
  std::unique_ptr<pf::Timer> closeTimer_;
  std::chrono::steady_clock::time_point lastPaint_{};
  bool closeAsked_ = false;
  bool rebuilding_ = false;   // a rebuild shows here and has not said it is over
  bool closeWanted_ = false;  // a close asked for while it did
};

extern ZazDatabaseFixWindow* _DatabaseFixWindow;

// Opens the repair window for every rebuild of a connect, and closes it at the main window's first
// tick; plugs in the Database items' windows and the object viewer.
void installDatabaseWindows();

}  // namespace k5
