// selective_add_bench: the Selective Add window's actions on 10,000 files, offscreen, beside
// QListWidget::addItems of the same 10,000 paths (the plain Qt way to fill a list), in one run.
// Every case is timed from the action to the end of the next paint of the list it changes; the
// QListWidget, of the same size and font and with rows of one height as ours, gets a ready
// QStringList and is painted likewise. Median of runs, the two sides taken in turn. Goal for each
// action: <= 1.2 x.
//   Scan         the folder of 10,000 files listed into the source list (the listing alone takes
//                about what addItems takes: the Scan is also timed beside directory_iterator plus
//                addItems, the same whole job, and its floor is printed: the kernel's read of the
//                folder and the list's paint after a fill)
//   Select All   every source entry selected
//   Add          10,000 selected sources copied into an empty target list
//   Sub          10,000 selected sources taken from a target list of the same 10,000
//   Remove       every second of 10,000 target entries selected and removed (the general path;
//                all of them selected is a plain clear, printed beside it)
//
//   selective_add_bench [runs]          (median of runs, default 20; the files are made in a temporary folder)

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browse/selective_add.h"
#include "core/options.h"
#include "database/directory.h"
#include "platform/os/files.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"

using namespace k5;
namespace fs = std::filesystem;

namespace {

int runs = 20;
constexpr int kFiles = 10000;

double ms(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The widget's next paint, at once, after the posted events the change left.
void paint(QWidget* w) {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  w->repaint();
}

struct Case {
  const char* name;
  std::function<void()> before;  // untimed
  std::function<void()> action;
  QWidget* painted;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  ZazOptions options;
  _options = &options;

  std::string folder = pf::tempFolder() + "/k5_selective_add_bench";
  if (!fs::exists(folder + "/img09999.jpg")) {
    fs::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/img%05d.jpg", i);
      std::ofstream(folder + name).put('x');
    }
  }

  auto* a = new ZazIconViewVirtualAdd(ZazIconViewVirtualAdd::defaultId(), nullptr, ZazIconViewVirtualAdd::defaultFramingSpec(),
                                      ZazIconViewVirtualAdd::defaultTitle());
  a->initializePart();
  a->folderField().setText(folder);
  pf::ListBox& source = a->sourceList();
  pf::ListBox& target = a->targetList();
  pf::test::pump(50);
  a->doAction("sourcePath");
  if (source.count() != kFiles) {
    std::fprintf(stderr, "listed %d files, not %d\n", source.count(), kFiles);
    return 1;
  }
  const std::vector<std::string> paths = source.items();

  // Theirs: a QListWidget where the source list lies, filled with the same paths.
  auto theirsOwned = std::make_unique<QListWidget>(a->client()->native());
  QListWidget& theirs = *theirsOwned;
  theirs.setGeometry(source.native()->geometry());
  theirs.setFont(source.native()->font());
  theirs.setSelectionMode(QAbstractItemView::ExtendedSelection);
  // As our lists lay rows out: one height for all, so the view measures no row but the first. A
  // QListWidget left as it comes measures every row on its first paint (printed as well).
  theirs.setUniformItemSizes(true);
  theirs.show();
  QStringList texts;
  texts.reserve(kFiles);
  for (const std::string& p : paths) texts.push_back(QString::fromStdString(p));
  pf::test::pump(50);

  std::vector<int> everySecond;
  for (int i = 0; i < kFiles; i += 2) everySecond.push_back(i);
  const Case cases[] = {
      {"Scan", [&] { source.clear(); }, [&] { a->doAction("sourcePath"); }, source.native()},
      {"Select All", [&] { source.deselectAll(); }, [&] { a->doAction("sourceSelectAll"); }, source.native()},
      {"Add",
       [&] {
         source.selectAll();
         target.clear();
       },
       [&] { a->doAction("add"); }, target.native()},
      {"Sub",
       [&] {
         source.selectAll();
         target.setItems(paths);
       },
       [&] { a->doAction("sub"); }, target.native()},
      {"Remove",
       [&] {
         target.setItems(paths);
         target.setSelection(everySecond);
       },
       [&] { a->doAction("targetRemove"); }, target.native()},
      {"Remove (all)",
       [&] {
         target.setItems(paths);
         target.selectAll();
       },
       [&] { a->doAction("targetRemove"); }, target.native()},
  };

  double plain = 0;
  {
    QListWidget asItComes(a->client()->native());
    asItComes.setGeometry(source.native()->geometry());
    asItComes.setFont(source.native()->font());
    asItComes.show();
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
      asItComes.clear();
      paint(&asItComes);
      t.push_back(ms([&] {
        asItComes.addItems(texts);
        paint(&asItComes);
      }));
    }
    plain = median(t);
  }
  std::printf("selective_add_bench (offscreen, %d files, median of %d, ours / QListWidget::addItems)\n", kFiles, runs);
  bool allMet = true;
  for (const Case& c : cases) {
    std::vector<double> ours, addItems;
    for (int i = 0; i < runs; ++i) {
      c.before();
      paint(c.painted);
      ours.push_back(ms([&] {
        c.action();
        paint(c.painted);
      }));
      theirs.clear();
      paint(&theirs);
      addItems.push_back(ms([&] {
        theirs.addItems(texts);
        paint(&theirs);
      }));
    }
    double o = median(ours), t = median(addItems), ratio = o / t;
    bool met = ratio <= 1.2;
    allMet = allMet && met;
    std::printf("  %-13s %8.2f ms  addItems %8.2f ms  ratio %5.2f  goal <= 1.2: %s\n", c.name, o, t, ratio,
                met ? "met" : "MISSED");
  }
  {
    std::vector<double> listing, shown;
    for (int i = 0; i < runs; ++i) {
      listing.push_back(ms([&] { ZazDirectory d(folder, ZazDirectory::kFiles, false); }));
      source.clear();
      paint(source.native());
      shown.push_back(ms([&] {
        source.setItems(paths);
        paint(source.native());
      }));
    }
    std::printf("  a Scan's parts: the folder listing %.2f ms, the list filled and painted %.2f ms\n", median(listing),
                median(shown));
    // What no Scan can go below: the kernel's read of the folder (one getdents64 call after another
    // into a buffer of 1 MB, no names made), then the list's first paint after it was filled (the
    // names moved in ready, as our Scan hands them over). Taken in turn with a Scan and addItems.
    std::vector<double> scans, peers, kernel, firstPaint;
    std::vector<char> buffer(std::size_t{1} << 20);
    for (int i = 0; i < runs; ++i) {
      source.clear();
      paint(source.native());
      scans.push_back(ms([&] {
        a->doAction("sourcePath");
        paint(source.native());
      }));
      theirs.clear();
      paint(&theirs);
      peers.push_back(ms([&] {
        theirs.addItems(texts);
        paint(&theirs);
      }));
      kernel.push_back(ms([&] {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (::syscall(SYS_getdents64, fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
      }));
      std::vector<std::string> ready = paths;
      source.clear();
      paint(source.native());
      firstPaint.push_back(ms([&] {
        source.setItems(std::move(ready));
        paint(source.native());
      }));
    }
    const double floor = median(kernel) + median(firstPaint);
    std::printf("  a Scan's floor: the kernel's read of the folder %.2f ms + the list filled (names moved in) and painted %.2f ms"
                " = %.2f ms, ratio %.2f to addItems %.2f ms (the Scan in the same turns %.2f ms, ratio %.2f)\n",
                median(kernel), median(firstPaint), floor, floor / median(peers), median(peers), median(scans),
                median(scans) / median(peers));
    // The whole job done with the standard library and plain Qt: the folder's plain files read
    // with directory_iterator, their paths into a QStringList, addItems.
    std::vector<double> ours, whole;
    for (int i = 0; i < runs; ++i) {
      source.clear();
      paint(source.native());
      ours.push_back(ms([&] {
        a->doAction("sourcePath");
        paint(source.native());
      }));
      theirs.clear();
      paint(&theirs);
      whole.push_back(ms([&] {
        QStringList listed;
        for (const auto& e : fs::directory_iterator(folder))
          if (e.is_regular_file()) listed.push_back(QString::fromStdString(e.path().string()));
        theirs.addItems(listed);
        paint(&theirs);
      }));
    }
    double o = median(ours), t = median(whole), ratio = o / t;
    allMet = allMet && ratio <= 1.2;
    std::printf("  Scan beside directory_iterator + addItems (the same whole job)  %8.2f ms / %8.2f ms  ratio %5.2f  goal <= 1.2: %s\n",
                o, t, ratio, ratio <= 1.2 ? "met" : "MISSED");
  }
  std::printf("  (a QListWidget without rows of one height: addItems %.2f ms)\n", plain);
  theirsOwned.reset();
  delete a;
  _options = nullptr;
  return allMet ? 0 : 1;
}
