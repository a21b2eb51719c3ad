// database_windows_bench: the database windows beside plain Qt doing the same, offscreen, in one run.
// Every case is timed from its call to the end of the next paint of its window (the window is
// repainted at once after the call), median of 20.
//
//   1. The object viewer with 512 attributes: opening it on a file, and file <-> list (512 boxes made
//      again), beside a plain Qt window with the same controls and a QScrollArea of 512 QCheckBoxes,
//      made (or its boxes made again) and painted. Goal: <= 1.2 x. Another file,
//      scrolling to the end, a resize step and a click on a box: <= 16 ms each.
//   2. The attributes window with 512 names over bit sets of 1,000,000 objects: opening it beside a
//      filled QListWidget (goal <= 1.2 x); "Top" on the last and "Bottom" on the first (<= 16 ms);
//      1,024 names beside 512 (goal <= 2.2 x: the moves swap the sets, never copy them).
//   3. The devices window with 1,000 media: opening it beside two filled QListWidgets (<= 1.2 x);
//      a click on a medium with its information text (<= 16 ms).
//   4. "saveBits" of a list of 10,000 catalogued paths with 16 boxes set, beside the bare setBit loop
//      over the same ids (goal <= 1.2 x: one lookup per path, not one per box).
//
//   database_windows_bench [runs]          (median of runs, default 20)

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/master.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "database/bit_manager.h"
#include "database/database.h"
#include "database/file_list.h"
#include "database/windows/configure_media_window.h"
#include "database/windows/database_attributes.h"
#include "database/windows/database_fix_window.h"
#include "database/windows/database_object.h"
#include "image/image_keeper.h"
#include "platform/testing.h"

using namespace k5;

namespace {

int runs = 20;
bool allMet = true;

struct FakeMaster : MasterWindow {
  void doAction(const std::string&) override {}
};

double ms(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of runs timings of step; before runs each time (untimed).
double median(const std::function<void()>& step, const std::function<void()>& before = {},
              const std::function<void()>& after = {}) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    t.push_back(ms(step));
    if (after) after();
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Both medians from runs taken in turn, so that a busy machine weighs on both alike.
std::pair<double, double> alternating(const std::function<double()>& ours, const std::function<double()>& theirs) {
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(ours());
    b.push_back(theirs());
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return {a[a.size() / 2], b[b.size() / 2]};
}

// Notes that a widget was painted.
class PaintSeen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen = true;
    return false;
  }
};

// The window's next paint, at once: posted events first (a show, a layout), then the window
// system's (a window just shown is painted when it is exposed), else a paint asked for. A repaint
// of a window not exposed yet paints nothing, so it alone would time no paint at all.
void paint(QWidget* w) {
  if (!w) {
    QCoreApplication::sendPostedEvents();
    return;
  }
  PaintSeen painted;
  w->installEventFilter(&painted);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  if (!painted.seen) w->repaint();
  w->removeEventFilter(&painted);
}
void paint(pf::Window& w) { paint(w.native()); }

void ratioLine(const char* what, double ours, double theirs, double goal) {
  double r = theirs > 0 ? ours / theirs : 0;
  bool met = r <= goal;
  allMet = allMet && met;
  std::printf("%-44s %9.3f %9.3f %7.2f  <= %.1f x %s\n", what, ours, theirs, r, goal, met ? "met" : "MISSED");
}

void frameLine(const char* what, double ours) {
  bool met = ours <= 16.0;
  allMet = allMet && met;
  std::printf("%-44s %9.3f %9s %7s  <= 16 ms %s\n", what, ours, "", "", met ? "met" : "MISSED");
}

void settle() { pf::test::pump(5); }

// A plain Qt window with a QScrollArea of n check boxes laid out as the viewer lays its boxes: made
// (keep false), or its boxes made again in it (keep true). One run, in ms.
double plainBoxes(int n, bool tristate, bool keep) {
  static QMainWindow* window = nullptr;
  static QWidget* inside = nullptr;
  static std::vector<QCheckBox*> boxes;
  double t = ms([&] {
    if (!window) {
      // The viewer's whole window: its frame, the information and attribute groups with their labels,
      // fields and buttons, the outline, and the preview cell with a 140 x 140 picture in it.
      window = new QMainWindow;
      window->resize(745, 462);
      auto* client = new QWidget;
      window->setCentralWidget(client);
      QFont font("DejaVu Sans");  // the viewer's own
      font.setPixelSize(12);
      font.setBold(true);
      client->setFont(font);
      auto at = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(x, 462 - y - height, width, height);
        return w;
      };
      at(new QGroupBox("Information", client), 161, 248, 561, 170);
      const char* labels[] = {"Name:", "Path:", "Desc:", "Dims:", "Format:", "Size:"};
      for (int i = 0; i < 6; ++i) at(new QLabel(labels[i], client), i == 5 ? 487 : 163, 369 - 27 * i, 81, 22);
      for (int i = 0; i < 5; ++i) at(new QLabel("---", client), 251, 369 - 27 * i, 450, 22);
      at(new QLabel("---", client), 612, 376, 95, 22);
      at(new QPushButton("Advanced", client), 637, 223, 85, 22)->setEnabled(false);
      at(new QGroupBox("Attributes", client), 11, 51, 711, 180);
      auto* area = static_cast<QScrollArea*>(at(new QScrollArea(client), 18, 58, 696, 152));
      auto* outline = static_cast<QFrame*>(at(new QFrame(client), 17, 57, 698, 154));
      outline->setFrameShape(QFrame::Box);
      auto* holder = at(new QWidget(client), 6, 258, 150, 150);
      QImage picture(140, 140, QImage::Format_RGB32);
      picture.fill(Qt::gray);
      auto* preview = new QLabel(holder);
      preview->setGeometry(5, 5, 140, 140);
      preview->setPixmap(QPixmap::fromImage(picture));
      at(new QPushButton("Done", client), 12, 12, 58, 26);
      at(new QLineEdit("---", client), 251, 315, 450, 22);
      inside = new QWidget;
      area->setWidget(inside);
      window->show();
    }
    for (QCheckBox* b : boxes) delete b;
    boxes.clear();
    int columns = 4, rows = (n + columns - 1) / columns;
    inside->resize(680, std::max(152, rows * 35));
    for (int p = 0; p < n; ++p) {
      auto* b = new QCheckBox(QString("attribute %1").arg(p), inside);
      b->setTristate(tristate);
      if (tristate) b->setCheckState(Qt::PartiallyChecked);
      b->setGeometry(5 + (p % columns) * 150, (p / columns) * 35, 148, 32);
      b->show();
      boxes.push_back(b);
    }
    paint(window);
  });
  if (!keep) {
    delete window;
    window = nullptr;
    boxes.clear();
  }
  return t;
}

void objectViewer(ZazDatabase& db) {
  std::printf("\nObject viewer, 512 attributes                  ours ms   Qt ms   ratio\n");
  for (int i = 0; i < 512; ++i) db.bits().addAttribute("attribute " + std::to_string(i), 0);
  db.bits().setNumBits(20000);
  auto picture = std::make_unique<image_keeper>();
  picture->beQZ(false);
  auto open = [&] {
    double t = ms([&] {
      ZazDatabaseObject& v = openObjectViewer();
      v.represent(nullptr, "/pics/a.jpg", picture.get(), -1);
      paint(*v.parent());
    });
    closeObjectViewer();
    settle();
    return t;
  };
  auto [opened, plainOpened] = alternating(open, [] { return plainBoxes(512, false, false); });
  ratioLine("open on a file", opened, plainOpened, 1.2);

  ZazDatabaseObject& v = openObjectViewer();
  v.represent(nullptr, "/pics/a.jpg", picture.get(), -1);
  settle();
  bool toList = true, tri = false;
  auto [swapped, plainSwapped] = alternating(
      [&] {
        double t = ms([&] {
          if (toList) {
            auto list = std::make_unique<ZazFileList>();
            for (int i = 0; i < 20; ++i) list->add("/pics/l" + std::to_string(i) + ".jpg");
            v.represent(std::move(list));
          } else {
            v.represent(nullptr, "/pics/a.jpg", picture.get(), -1);
          }
          paint(*v.parent());
        });
        toList = !toList;
        return t;
      },
      [&] {
        tri = !tri;
        return plainBoxes(512, tri, true);
      });
  plainBoxes(0, false, false);
  ratioLine("file <-> list (512 boxes made again)", swapped, plainSwapped, 1.2);

  v.represent(nullptr, "/pics/a.jpg", picture.get(), -1);
  int n = 0;
  frameLine("another file", median([&] {
    v.represent(nullptr, "/pics/b" + std::to_string(n++ % 2) + ".jpg", picture.get(), -1);
    paint(*v.parent());
  }));
  bool down = true;
  frameLine("scrolling to the end", median([&] {
    pf::Viewport& port = v.viewport();
    if (down)
      port.showArea({0, 0, 10, 10});
    else
      port.scrollToTop();
    down = !down;
    paint(port);
  }));
  auto* frame = static_cast<pf::Frame*>(v.parent());
  int step = 10;
  frameLine("a resize step", median([&] {
    pf::Rect r = frame->rect();
    frame->setRect({r.x, r.y - step, r.width + step, r.height + step});
    step = -step;
    paint(*frame);
  }));
  frameLine("a click on a box", median([&] {
    v.box(100)->click();
    paint(*v.box(100));
  }));
  closeObjectViewer();
  settle();
  for (int i = 0; i < 512; ++i) db.bits().removeAttribute("attribute " + std::to_string(i));
}

// A plain Qt window with lists QListWidgets of n items each, made, filled, shown and painted.
double plainList(int n, int lists) {
  return ms([&] {
    auto* window = new QMainWindow;
    window->resize(499, 575);
    for (int l = 0; l < lists; ++l) {
      auto* list = new QListWidget(window);
      list->setSelectionMode(QAbstractItemView::ExtendedSelection);
      list->setGeometry(13, 21 + l * 150, 289, 475 / lists);
      QStringList items;
      items.reserve(n);
      for (int i = 0; i < n; ++i) items << QString("attribute %1").arg(i);
      list->addItems(items);
    }
    window->show();
    paint(window);
    delete window;
  });
}

void attributesWindow(ZazDatabase& db) {
  std::printf("\nAttributes window, bit sets of 1,000,000      ours ms   Qt ms   ratio\n");
  db.bits().setNumBits(1000000);
  auto open = [] {
    ZazDatabaseAttributes* w = nullptr;
    double t = ms([&] {
      w = openDatabaseAttributes();
      paint(*w);
    });
    delete w;
    settle();
    return t;
  };
  auto grow = [&](int names) {
    while (static_cast<int>(db.bits().getAttributeList().size()) < names)
      db.bits().addAttribute("attribute " + std::to_string(db.bits().getAttributeList().size()), 0);
  };
  grow(512);
  auto [opened, plainOpened] = alternating(open, [] { return plainList(512, 1); });
  ratioLine("open, 512 names", opened, plainOpened, 1.2);
  ZazDatabaseAttributes* w = openDatabaseAttributes();
  settle();
  auto [top, bottom] = alternating(
      [&] {
        w->list().setSelection({w->list().count() - 1});
        return ms([&] {
          w->doAction("top");
          paint(*w);
        });
      },
      [&] {
        w->list().setSelection({0});
        return ms([&] {
          w->doAction("bottom");
          paint(*w);
        });
      });
  frameLine("\"Top\" on the last of 512", top);
  frameLine("\"Bottom\" on the first of 512", bottom);
  delete w;
  settle();
  // The same sets with 1,024 names: the times grow with the names, not with the objects.
  std::vector<double> small, large;
  for (int i = 0; i < runs; ++i) small.push_back(open());
  grow(1024);
  for (int i = 0; i < runs; ++i) large.push_back(open());
  std::sort(small.begin(), small.end());
  std::sort(large.begin(), large.end());
  ratioLine("open, 1,024 names beside 512", large[large.size() / 2], small[small.size() / 2], 2.2);
  while (!db.bits().getAttributeList().empty()) db.bits().removeAttribute(db.bits().getAttributeList().back());
}

void devicesWindow(ZazDatabase& db) {
  std::printf("\nDevices window, 1,000 media                   ours ms   Qt ms   ratio\n");
  db.drives().addDrive("CAM", "/media/cam", kRemovableDrive);
  for (int i = 0; i < 1000; ++i) db.drives().addDrive("DISC" + std::to_string(i), "CAM", kMedium);
  auto open = [] {
    double t = ms([] {
      openConfigureRemovableMediaWindow();
      paint(*_configureRemovableMediaWindow);
    });
    delete _configureRemovableMediaWindow;
    settle();
    return t;
  };
  auto [opened, plainOpened] = alternating(open, [] { return plainList(1000, 2); });
  ratioLine("open", opened, plainOpened, 1.2);
  openConfigureRemovableMediaWindow();
  settle();
  ZazConfigureRemovableMediaWindow& w = *_configureRemovableMediaWindow;
  int row = 0;
  frameLine("a click on a medium with its information", median([&] {
    w.mediaList().setSelection({row++ % 1000});
    paint(w);
  }));
  delete _configureRemovableMediaWindow;
  settle();
}

void saveBits(ZazDatabase& db) {
  std::printf("\nsaveBits of a list of 10,000 paths            ours ms   bare ms ratio\n");
  std::vector<std::string> names;
  for (int i = 0; i < 32; ++i) names.push_back("attribute " + std::to_string(i));
  for (const std::string& n : names) db.bits().addAttribute(n, 0);
  auto list = std::make_unique<ZazFileList>();
  std::vector<ZazDiskFile> records;
  for (int i = 0; i < 10000; ++i) {
    std::string path = "/pics/p" + std::to_string(i) + ".jpg";
    list->add(path);
    ZazDiskFile r;
    r.setDirectoryId(db.directories().addDirectory("/pics/"));
    r.setFileName("p" + std::to_string(i) + ".jpg");
    records.push_back(r);
  }
  db.files().addFiles(records);
  db.bits().setNumBits(db.fileCount() + 10);
  std::vector<std::int32_t> ids;
  for (const ZazDiskFile& r : records) ids.push_back(r.objectId());
  ZazDatabaseObject& v = openObjectViewer();
  v.represent(std::move(list));
  settle();
  for (int b = 0; b < 16; ++b) v.box(b)->setMark(pf::CheckBox::Mark::Checked);
  auto [ours, bare] = alternating([&] { return ms([&] { v.doAction("saveBits"); }); },
                                  [&] {
                                    return ms([&] {
                                      for (int b = 0; b < 16; ++b)
                                        for (std::int32_t oi : ids) db.bits().setBit(names[static_cast<std::size_t>(b)], oi, 1);
                                    });
                                  });
  ratioLine("16 boxes set", ours, bare, 1.2);
  closeObjectViewer();
  settle();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
  QApplication app(argc, argv);
  ZazOptions options;
  FakeMaster master;
  forsoka board;
  _options = &options;
  _master = &master;
  installDatabaseWindows();
  std::string folder = "/dev/shm/database_windows_bench." + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  ConnectFailure failure;
  auto db = ZazDatabase::connect(folder, &failure);
  if (!db) {
    std::fprintf(stderr, "database_windows_bench: %s\n", failure.text.c_str());
    return 1;
  }
  double load[3] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = 0;
    std::fclose(f);
  }
  std::printf("database_windows_bench %d (offscreen, median of %d, load average %.2f)\n", runs, runs, load[0]);
  objectViewer(*db);
  attributesWindow(*db);
  devicesWindow(*db);
  saveBits(*db);
  std::printf("\ngoals: %s\n", allMet ? "all met" : "some MISSED");
  db->setWriteOnDestroy(false);
  db.reset();
  std::filesystem::remove_all(folder);
  _options = nullptr;
  _master = nullptr;
  return 0;
}
