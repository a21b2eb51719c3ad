// options_window_bench: the options window, the welcome window and the product information window
// of a running main window, on the platform QT_QPA_PLATFORM names (offscreen unless set; the script
// bench/options_window.sh runs it offscreen and under Xvfb), cold (the first time in the process) and
// warm (median of the runs after it). Each case is timed from its call to the end of the paint it
// leads to (or to the window's end), the window system's events let through meanwhile.
//
//   "optionsWindow" to the General panel painted          <= 150 ms
//   "Next >>" to the next panel painted                    <= 16 ms
//   "Save Changes" to the window closed                    <= 16 ms
//   the welcome window painted after the main window's first paint   <= 30 ms
//   "helpAbout" to the product information painted         <= 50 ms
//   beside a plain Qt window with the same controls (the same kinds, places, texts, entries and
//   fonts, six pages of which one shows) made, shown and painted the same way: ours <= 1.5 x it
//
//   options_window_bench [runs]          (default 20)

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/shell_links.h"
#include "core/ticker.h"
#include "options/options_services.h"
#include "options/options_window.h"
#include "options/version_window.h"
#include "options/welcome_window.h"
#include "platform/os/qt_loop.h"
#include "platform/ui/controls.h"
#include "shell/main_window_k5.h"

using namespace k5;
using Clock = std::chrono::steady_clock;

namespace {

int runs = 20;
bool allMet = true;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Notes when a widget was painted.
class PaintSeen : public QObject {
 public:
  bool seen = false;
  Clock::time_point at;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !seen) {
      seen = true;
      at = Clock::now();
    }
    return false;
  }
};

// Lets the event loop run until the widget has been painted (a window just shown is painted when the
// window system exposes it), or until `gone` says the awaited end has come.
void untilPainted(QWidget* w) {
  PaintSeen painted;
  w->installEventFilter(&painted);
  auto start = Clock::now();
  while (!painted.seen && msSince(start) < 3000) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  w->removeEventFilter(&painted);
}
void untilTrue(const std::function<bool()>& done) {
  auto start = Clock::now();
  while (!done() && msSince(start) < 3000) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
}
void settle() { untilTrue([start = Clock::now()] { return msSince(start) > 20; }); }

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t.empty() ? 0 : t[t.size() / 2];
}

struct Timed {
  double cold = 0, warm = 0, worst = 0;
};
Timed timed(const std::vector<double>& t) {
  Timed r;
  if (t.empty()) return r;
  r.cold = t.front();
  std::vector<double> rest(t.begin() + 1, t.end());
  r.warm = rest.empty() ? r.cold : median(rest);
  r.worst = rest.empty() ? r.cold : *std::max_element(rest.begin(), rest.end());
  return r;
}

void goalLine(const char* what, const Timed& t, double goal) {
  bool met = t.cold <= goal && t.warm <= goal;
  allMet = allMet && met;
  std::printf("%-48s %9.3f %9.3f %9.3f   <= %3.0f ms %s\n", what, t.cold, t.warm, t.worst, goal, met ? "met" : "MISSED");
}

// The controls of our window as a plain Qt window builds them again.
struct ControlSpec {
  enum Kind { Group, Check, Label, Entry, Combo, Spin } kind;
  QRect rect;
  QString text;
  QStringList entries;
  QFont font;
};
struct PageSpec {
  QRect rect;
  std::vector<ControlSpec> controls;
};

std::vector<PageSpec> specOf(ZazOptionsWindow& w) {
  std::vector<PageSpec> pages;
  for (int i = 0; i < ZazOptionsWindow::kPanelCount; ++i) {
    ZazOptionsPanel* p = w.panel(i);
    PageSpec page{p->native()->geometry(), {}};
    for (const auto& c : p->controls()) {
      ControlSpec s{ControlSpec::Label, c->native()->geometry(), QString::fromStdString(c->text()), {}, c->native()->font()};
      if (dynamic_cast<pf::GroupBox*>(c.get())) s.kind = ControlSpec::Group;
      if (dynamic_cast<pf::CheckBox*>(c.get())) s.kind = ControlSpec::Check;
      if (dynamic_cast<pf::EntryField*>(c.get())) s.kind = ControlSpec::Entry;
      if (auto* box = dynamic_cast<pf::ComboBox*>(c.get())) {
        s.kind = ControlSpec::Combo;
        for (int e = 0; e < box->count(); ++e) s.entries << QString::fromStdString(box->itemText(e));
      }
      if (auto* spin = dynamic_cast<pf::SpinButton*>(c.get())) {
        s.kind = ControlSpec::Spin;
        for (const std::string& t : spin->texts()) s.entries << QString::fromStdString(t);
      }
      page.controls.push_back(s);
    }
    pages.push_back(page);
  }
  return pages;
}

// A spin box showing texts, as the text spin buttons do.
class TextSpin : public QSpinBox {
 public:
  QStringList texts;
  QString textFromValue(int v) const override { return v >= 0 && v < texts.size() ? texts[v] : QString::number(v); }
};

QMainWindow* plainWindow(const std::vector<PageSpec>& pages, QSize client) {
  auto* window = new QMainWindow;
  window->setWindowTitle("Plain Options");
  auto* central = new QWidget;
  central->setAutoFillBackground(true);
  QPalette palette = central->palette();
  palette.setColor(QPalette::Window, QColor(204, 204, 204));
  central->setPalette(palette);
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  font.setBold(true);
  central->setFont(font);
  window->setCentralWidget(central);
  window->resize(client);
  bool first = true;
  for (const PageSpec& p : pages) {
    auto* page = new QWidget(central);
    page->setGeometry(p.rect);
    page->setAutoFillBackground(true);
    page->setPalette(palette);
    for (const ControlSpec& s : p.controls) {
      QWidget* w = nullptr;
      switch (s.kind) {
        case ControlSpec::Group: w = new QGroupBox(s.text, page); break;
        case ControlSpec::Check: w = new QCheckBox(s.text, page); break;
        case ControlSpec::Label: w = new QLabel(s.text, page); break;
        case ControlSpec::Entry: w = new QLineEdit(s.text, page); break;
        case ControlSpec::Combo: {
          auto* box = new QComboBox(page);
          box->addItems(s.entries);
          w = box;
          break;
        }
        case ControlSpec::Spin: {
          auto* spin = new TextSpin;
          spin->setParent(page);
          spin->texts = s.entries;
          if (!s.entries.isEmpty()) spin->setRange(0, static_cast<int>(s.entries.size()) - 1);
          w = spin;
          break;
        }
      }
      w->setFont(s.font);
      w->setGeometry(s.rect);
    }
    page->setVisible(first);
    first = false;
  }
  (new QPushButton("Save Changes", central))->setGeometry(6, client.height() - 34, 115, 26);
  (new QPushButton("Next >>", central))->setGeometry(386, client.height() - 30, 103, 22);
  return window;
}

struct FirstPaints : QObject {
  std::map<QWidget*, Clock::time_point> at;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      if (auto* w = qobject_cast<QWidget*>(o)) at.emplace(w->window(), Clock::now());
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc > 1) runs = std::max(2, std::atoi(argv[1]));
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  std::string folder = "/dev/shm/options_window_bench." + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  installOptionsWindows();
  double load[3] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = 0;
    std::fclose(f);
  }
  std::printf("options_window_bench %d (%s, cold: the first in the process, warm: median of the %d after, load %.2f)\n\n",
              runs, std::getenv("QT_QPA_PLATFORM"), runs - 1, load[0]);
  std::printf("%-48s %9s %9s %9s\n", "", "cold ms", "warm ms", "worst ms");

  // The welcome window's first paint after the main window's, at each start of the main window.
  std::vector<double> welcome;
  main_window_k5* window = nullptr;
  for (int i = 0; i < std::min(runs, 8); ++i) {
    FirstPaints paints;
    app.installEventFilter(&paints);
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    window = new main_window_k5(startup);
    window->initializePart();
    window->show();
    auto* handle = dynamic_cast<WelcomeHandle*>(_welcome_window);
    QWidget* w = handle && handle->window() ? handle->window()->native() : nullptr;
    QWidget* m = window->native();
    untilTrue([&] { return w && paints.at.count(w) && paints.at.count(m); });
    app.removeEventFilter(&paints);
    if (w && paints.at.count(w) && paints.at.count(m))
      welcome.push_back(std::chrono::duration<double, std::milli>(paints.at[w] - paints.at[m]).count());
    if (i + 1 < std::min(runs, 8)) delete window;
  }
  settle();

  // The options window: opened, every panel stepped to, stored and closed.
  std::vector<double> open, next, save;
  std::vector<PageSpec> spec;
  QSize client;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    window->doAction("optionsWindow");
    ZazOptionsWindow* w = _optionsWindow;
    if (!w) return 1;
    untilPainted(w->panel(0)->native());
    open.push_back(msSince(start));
    if (spec.empty()) {
      spec = specOf(*w);
      client = w->clientCanvas().native()->size();
    }
    for (int p = 1; p < ZazOptionsWindow::kPanelCount; ++p) {
      start = Clock::now();
      w->nextButton().click();
      untilPainted(w->currentPanel()->native());
      next.push_back(msSince(start));
    }
    start = Clock::now();
    w->saveButton().click();
    untilTrue([] { return _optionsWindow == nullptr; });
    save.push_back(msSince(start));
    settle();
  }
  // The plain Qt window with the same controls, made and shown the same way.
  std::vector<double> plain;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    QMainWindow* q = plainWindow(spec, client);
    q->show();
    untilPainted(q->centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).front());
    plain.push_back(msSince(start));
    delete q;
    settle();
  }

  // The product information window.
  std::vector<double> about;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    window->doAction("helpAbout");
    if (!iVersionWindow) return 1;
    untilPainted(iVersionWindow->nameLine().native());
    about.push_back(msSince(start));
    iVersionWindow->close();
    untilTrue([] { return iVersionWindow == nullptr; });
    settle();
  }

  goalLine("\"optionsWindow\" to the General panel painted", timed(open), 150);
  goalLine("\"Next >>\" to the next panel painted", timed(next), 16);
  goalLine("\"Save Changes\" to the window closed", timed(save), 16);
  goalLine("welcome painted after the main window's first", timed(welcome), 30);
  goalLine("\"helpAbout\" to the product information painted", timed(about), 50);
  Timed ours = timed(open), theirs = timed(plain);
  std::size_t controls = 2;
  for (const PageSpec& p : spec) controls += p.controls.size();
  std::printf("\n%-48s %9s %9s %9s\n", "beside a plain Qt window", "ours ms", "Qt ms", "ratio");
  auto ratioLine = [](const char* what, double a, double b) {
    double r = b > 0 ? a / b : 0;
    bool met = r <= 1.5;
    allMet = allMet && met;
    std::printf("%-48s %9.3f %9.3f %9.2f   <= 1.5 x %s\n", what, a, b, r, met ? "met" : "MISSED");
  };
  std::string what = "opened and painted, " + std::to_string(controls) + " controls, cold";
  ratioLine(what.c_str(), ours.cold, theirs.cold);
  what = "opened and painted, " + std::to_string(controls) + " controls, warm";
  ratioLine(what.c_str(), ours.warm, theirs.warm);
  std::printf("\ngoals: %s\n", allMet ? "all met" : "some MISSED");

  delete window;
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
