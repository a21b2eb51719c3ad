#pragma once
// A thumbnail grid without a window for tests: it records what it draws, and the program's event
// handling around it (loads, scans) runs on the test's thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_links.h"
#include "browse/icon_view_core.h"
#include "core/event_handlers.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/load.h"
#include "platform/testing.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

namespace k5test {

struct RecordingView : k5::IconViewCore {
  struct Bits {
    pf::Rect target;
    std::vector<std::uint8_t> bytes;
  };
  struct Label {
    std::string text;
    bool inverted;
    pf::Rect band;
  };
  pf::Size canvas{512, 384};
  std::vector<pf::Rect> cleared;
  std::vector<Bits> bits;
  std::vector<Label> labels;
  std::vector<std::pair<std::string, std::string>> told;
  std::vector<bool> captures;
  int barsEnd = -1, barsVisible = -1, barsPosition = -1;
  int providerKind = 0;
  std::vector<int> enabled;
  std::vector<std::pair<int, bool>> checks;

  RecordingView() { init({1024, 768}); }
  ~RecordingView() override { uninit(); }
  void forget() {
    cleared.clear();
    bits.clear();
    labels.clear();
  }

 protected:
  pf::Size canvasSize() const override { return canvas; }
  void clearRect(const pf::Rect& r) override { cleared.push_back(r); }
  void drawBits(const std::uint8_t* b, int rowPixels, const pf::Rect& target) override {
    bits.push_back({target, std::vector<std::uint8_t>(b, b + static_cast<std::size_t>(rowPixels) * 3 * target.height)});
  }
  void drawLabel(const pf::Rect& band, pf::Point, const std::string& text, bool inverted) override {
    labels.push_back({text, inverted, band});
  }
  int textWidth(const std::string& text) override { return static_cast<int>(text.size()) * 6; }
  void updateBars(int end, int visible, int position) override {
    barsEnd = end, barsVisible = visible, barsPosition = position;
  }
  void tell(const std::string& title, const std::string& text) override { told.emplace_back(title, text); }
  void capturePointer(bool on) override { captures.push_back(on); }
  void setProviderKind(int kind) override { providerKind = kind; }
  void enableMenuItem(int offset) override { enabled.push_back(offset); }
  void checkMenuItem(int offset, bool on) override { checks.emplace_back(offset, on); }
};

// The presentation thread's part: a task handler with the load and scan handlers, settings with
// multitasking off (loads run when asked and report through the queue, so a test decides when a
// picture arrives by pumping), and empty window slots.
class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    k5::_options = &options;
    k5::_exec = &exec;
    k5::registerImageEventHandlers(exec);
    k5::installShellEventHandlers(exec);
    k5::browseLinks() = {};
    baseline = k5::runningTasks();
  }
  void TearDown() override {
    drain();
    k5::browseLinks() = {};
    k5::_exec = nullptr;
    k5::_options = nullptr;
  }
  // Until every load and scan started has reported.
  void drain() {
    pf::test::pump([&] { return k5::pendingEventCount() == 0 && k5::runningTasks() <= baseline; }, 10000);
  }
  int baseline = 0;
  // n small pictures a.ppm, b.ppm, ... of varied sizes; their full paths.
  std::vector<std::string> pictures(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      std::string p = dir.file("p" + std::to_string(1000 + i) + ".ppm");
      int w = 4 + i % 5, h = 3 + i % 3;
      writePpm(p, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 3), static_cast<std::uint8_t>(i)));
      paths.push_back(p);
    }
    return paths;
  }
  std::unique_ptr<k5::ZazFileList> listOf(const std::vector<std::string>& paths) {
    auto list = std::make_unique<k5::ZazFileList>();
    for (const auto& p : paths) list->add(p);
    return list;
  }

  using ZazOptions = k5::ZazOptions;
  ZazOptions options;
  k5::TaskCommandHandler exec;
  TempDir dir;
};

}  // namespace k5test
