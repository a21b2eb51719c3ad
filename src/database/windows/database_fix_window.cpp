#include "database/windows/database_fix_window.h"
#include "database/windows/transfer_window.h"

#include "core/shell_links.h"
#include "database/windows/database_selector.h"
#include "database/windows/media_dialogs.h"
#include "platform/ui/app.h"

namespace k5 {

ZazDatabaseFixWindow* _DatabaseFixWindow = nullptr;

namespace {

struct LinePlace {
  int x, y, width;
};
// Lines 1 to 6 stacked from the top, the two counters side by side at the bottom.
constexpr LinePlace kLines[8] = {{13, 186, 489}, {13, 155, 489}, {13, 124, 489}, {13, 93, 489},
                                 {13, 62, 489},  {13, 32, 489},  {11, 5, 240},   {262, 5, 240}};
constexpr int kLineHeight = 28;

}  // namespace

pf::Rect ZazDatabaseFixWindow::defaultFramingSpec() {
  return pf::Rect{31, pf::screenSize().height - 280, 523, 250};
}

ZazDatabaseFixWindow::ZazDatabaseFixWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(pf::FontSpec{"WarpSans Bold", 9});
  for (int i = 0; i < 8; ++i) {
    const LinePlace& p = kLines[i];
    lines_[i] = std::make_unique<pf::StaticText>(kFirstLineId + i, client_.get(), pf::Rect{p.x, p.y, p.width, kLineHeight});
    lines_[i]->setFont(pf::FontSpec{"WarpSans Bold", 9});
  }
  init();
}

ZazDatabaseFixWindow::~ZazDatabaseFixWindow() { uninit(); }

void ZazDatabaseFixWindow::init() {
  _DatabaseFixWindow = this;
  pf::Size screen = pf::screenSize();
  pf::Size s = size();
  move({(screen.width - s.width) / 2, (screen.height - s.height) / 2});
}

void ZazDatabaseFixWindow::uninit() {
  closeTimer_.reset();
  if (_DatabaseFixWindow == this) _DatabaseFixWindow = nullptr;
}

void ZazDatabaseFixWindow::display(const std::string& text, int line) {
  if (line < 1 || line > 8) return;
  // A rebuild begins on line 1 and says it is over with an empty line 8 (its last note follows).
  const bool over = line == 8 && text.empty();
  if (line == 1 && !text.empty()) rebuilding_ = true;
  lines_[line - 1]->setText(text);
  if (over) {
    rebuilding_ = false;
    // A close asked for while the rebuild still showed here comes now.
    if (closeWanted_) {
      closeWanted_ = false;
      requestClose();
    }
    // The close is asked once: should the timer come round again before it is done, nothing happens.
    if (!closeTimer_) closeTimer_ = std::make_unique<pf::Timer>(kCloseDelayMs, [this] { requestClose(); });
  }
  // The rebuild keeps the presentation thread busy: the window is painted now and then meanwhile.
  auto now = std::chrono::steady_clock::now();
  if (now - lastPaint_ >= std::chrono::milliseconds(kRepaintMs)) {
    lastPaint_ = now;
    repaintNow();
  }
}

std::string ZazDatabaseFixWindow::line(int n) const { return n >= 1 && n <= 8 ? lines_[n - 1]->text() : std::string(); }

void ZazDatabaseFixWindow::requestClose() {
  if (closeAsked_) return;
  closeAsked_ = true;
  // The close happens once the current handler has returned, if the window is still there then.
  pf::post([this] {
    if (_DatabaseFixWindow != this) return;
    closeAsked_ = false;
    // A rebuild paints the window now and then, letting the event queue run meanwhile: the window it
    // writes to stays until it is over (the main window's first tick may come during a rebuild).
    if (rebuilding_) {
      closeWanted_ = true;
      return;
    }
    close();
  });
}

void installDatabaseEditWindows();

void installDatabaseWindows() {
  installDatabaseEditWindows();
  installMediaDialogs();
  rebuildProgressMaker() = []() -> RebuildProgress* {
    if (!pf::hasWindowSystem()) return nullptr;
    // A second rebuild while the window of the first is still open shows in that window.
    if (_DatabaseFixWindow) return _DatabaseFixWindow;
    auto* w = new ZazDatabaseFixWindow(ZazDatabaseFixWindow::kId, nullptr, ZazDatabaseFixWindow::defaultFramingSpec(),
                                       ZazDatabaseFixWindow::defaultTitle());
    w->setAutoDelete(true);
    w->show();
    return w;
  };
  shellServices().firstTickHooks.push_back([] {
    if (_DatabaseFixWindow) _DatabaseFixWindow->requestClose();
  });
  installDatabaseSelector();
  installBatchWindows();
}

}  // namespace k5
