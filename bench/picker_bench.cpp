// picker_bench: the directory picker, offscreen and warm, beside the standard library doing the same
// whole job, in one run (ratios ours / theirs):
//   1. "directoryEnter" into a folder of 10,000 subfolders, to the end of the next paint, beside
//      std::filesystem::directory_iterator collecting and sorting them. Goal: <= 2.0 x.
//   2. Entering every folder of a 10,000-leaf tree (11,110 folders, depth 4) and leaving each by
//      "..", beside recursive_directory_iterator over the tree. Goal: <= 2.0 x.
//   3. A step into a folder of 10 subfolders and back at depth 4 against depth 1. Goal: 1 +- 20 %.
//   4. A keystroke in the entry at depth 4, to the end of the next paint. Goal: <= 16 ms.
//   5. Folder listings per action (setPath, a select, an enter, a keystroke). Goal: at most one.
//   6. "directoryEnter" into 100,000 subfolders against 10,000, per folder. Goal: linear (<= 1.5).
//
//   picker_bench [runs]        (best of runs, default 5; the folders are made in a temporary folder)
//   picker_bench --walk [runs] only the walk of 2., for a profiler

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "best_time.h"
#include "browse/directory_dialog.h"
#include "platform/os/files.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"

using namespace k5;
namespace fs = std::filesystem;

namespace {

int runs = 5;

using bench::seconds;

double best(const std::function<void()>& fn) { return bench::best(runs, fn); }

void makeWide(const std::string& folder, int n) {
  if (fs::exists(folder)) return;
  fs::create_directories(folder);
  for (int i = 0; i < n; ++i) fs::create_directory(folder + "/folder" + std::to_string(i));
}

void makeTree(const std::string& folder, int depth) {
  fs::create_directories(folder);
  if (depth == 0) return;
  for (int i = 0; i < 10; ++i) makeTree(folder + "/" + std::to_string(i), depth - 1);
}

int rowOf(pf::ListBox& list, const std::string& text) {
  for (int i = 0; i < list.count(); ++i)
    if (list.itemText(i) == text) return i;
  return -1;
}

// Opens the entry as a user's double click does, then paints the picker.
void enter(ZazDirectoryDialog& p, const std::string& name, bool paint) {
  p.folderList().select(rowOf(p.folderList(), name));
  p.doAction("directoryEnter");
  if (paint) p.repaintNow();
}

// The same walk through the picker's logic alone, without its window.
long walkPaths(PickerPaths& p) {
  long entered = 0;
  std::vector<std::string> names;
  for (const std::string& n : p.folders())
    if (n != "." && n != "..") names.push_back(n);
  for (const std::string& n : names) {
    auto row = [&](const std::string& name) {
      const auto& f = p.folders();
      return static_cast<int>(std::find(f.begin(), f.end(), name) - f.begin());
    };
    p.directorySelect(row(n));
    p.directoryEnter(row(n));
    ++entered;
    entered += walkPaths(p);
    p.directorySelect(row(".."));
    p.directoryEnter(row(".."));
  }
  return entered;
}

long walk(ZazDirectoryDialog& p) {
  long entered = 0;
  std::vector<std::string> names;
  for (const std::string& n : p.paths().folders())
    if (n != "." && n != "..") names.push_back(n);
  for (const std::string& n : names) {
    enter(p, n, false);
    ++entered;
    entered += walk(p);
    enter(p, "..", false);
  }
  return entered;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  bool walkOnly = argc > 1 && std::string(argv[1]) == "--walk";
  if (argc > 1 + walkOnly) runs = std::max(1, std::atoi(argv[1 + walkOnly]));
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  pf::useQtEventLoop();

  std::string root = pf::tempFolder() + "/k5_picker_bench";
  makeWide(root + "/wide", 10000);
  makeWide(root + "/wide100k", 100000);
  if (!fs::exists(root + "/tree")) makeTree(root + "/tree", 4);
  for (const char* f : {"/s", "/t/u/v/s"})
    for (int i = 0; i < 10; ++i) fs::create_directories(root + f + "/k" + std::to_string(i));

  auto* picker = new ZazDirectoryDialog(ZazDirectoryDialog::defaultId(), nullptr, ZazDirectoryDialog::defaultFramingSpec(),
                                        ZazDirectoryDialog::defaultTitle());
  ZazDirectoryDialog& p = *picker;
  p.initializePart();
  p.allowKinds("pdm");
  p.setPath(root + "/");
  pf::test::pump(50);

  std::printf("picker_bench %d (offscreen, best of %d)\n", runs, runs);
  if (walkOnly) {
    for (int i = 0; i < runs; ++i) {
      p.setPath(root + "/tree/");
      double s = seconds([&] { walk(p); });
      std::printf("walk %.2f ms\n", s * 1e3);
    }
    picker->setAutoDelete(true);
    picker->close();
    pf::test::pump(20);
    return 0;
  }

  // 1.
  auto timedEnter = [&](const std::string& name) {
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
      p.setPath(root + "/");
      // Changed just now, the folder is listed afresh, as a folder entered the first time.
      fs::last_write_time(root + "/" + name, fs::file_time_type::clock::now());
      fastest = std::min(fastest, seconds([&] { enter(p, name, true); }));
    }
    return fastest;
  };
  auto stdList = [&](const std::string& folder) {
    return best([&] {
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(folder))
        if (e.is_directory()) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
    });
  };
  double ours10k = timedEnter("wide"), std10k = stdList(root + "/wide");
  double r1 = ours10k / std10k;
  std::printf("1. enter 10,000 subfolders to paint   %8.2f ms  directory_iterator+sort %8.2f ms  ratio %5.2f  goal <= 2.0: %s\n",
              ours10k * 1e3, std10k * 1e3, r1, verdict(r1 <= 2.0));

  // 2.
  double oursWalk = 1e30;
  long entered = 0;
  for (int i = 0; i < std::min(runs, 3); ++i) {
    p.setPath(root + "/tree/");
    oursWalk = std::min(oursWalk, seconds([&] { entered = walk(p); }));
  }
  double stdWalk = best([&] {
    long n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root + "/tree"))
      if (e.is_directory()) ++n;
    if (n != 11110) std::abort();
  });
  double r2 = oursWalk / stdWalk;
  std::printf("2. walk of %ld folders in and out     %8.2f ms  recursive_directory_iterator %8.2f ms  ratio %5.2f  goal <= 2.0: %s\n",
              entered, oursWalk * 1e3, stdWalk * 1e3, r2, verdict(r2 <= 2.0));
  {
    double logic = best([&] {
      PickerPaths paths;
      paths.setPath(root + "/tree/");
      if (walkPaths(paths) != 11110) std::abort();
    });
    std::printf("   the same walk in the picker's logic alone (no window): %8.2f ms  ratio %5.2f; the window's lists and entry take the rest\n",
                logic * 1e3, logic / stdWalk);
  }

  // Where a walk's step goes.
  {
    const int n = 2000;
    std::string leafParent = root + "/tree/0/0/0";
    double drives = seconds([&] {
      for (int i = 0; i < n; ++i) (void)pickerDrives({});
    });
    double folders = seconds([&] {
      for (int i = 0; i < n; ++i) (void)pickerFolders(leafParent);
    });
    std::vector<std::string> ten = pickerFolders(leafParent);
    std::vector<std::string> other = pickerFolders(root + "/tree/0/0/1");
    double shown = seconds([&] {
      for (int i = 0; i < n; ++i) p.folderList().setItems(i % 2 ? ten : other);
    });
    double entry = seconds([&] {
      for (int i = 0; i < n; ++i) p.entry().setText(leafParent + (i % 2 ? "/1/" : "/2/"));
    });
    double selected = seconds([&] {
      for (int i = 0; i < n; ++i) p.folderList().select(2 + i % 2);
    });
    std::printf("   a step's parts, per step: drive list %.1f us, folder listing %.1f us, folder list shown %.1f us, entry "
                "text shown %.1f us, a row selected %.1f us\n",
                drives / n * 1e6, folders / n * 1e6, shown / n * 1e6, entry / n * 1e6, selected / n * 1e6);
  }

  // 3.
  auto step = [&](const std::string& from) {
    p.setPath(from);
    double fastest = 1e30;
    for (int i = 0; i < runs * 20; ++i)
      fastest = std::min(fastest, seconds([&] {
        enter(p, "s", true);
        enter(p, "..", true);
      }));
    return fastest;
  };
  double d1 = step(root + "/"), d4 = step(root + "/t/u/v/");
  double r3 = d4 / d1;
  std::printf("3. step at depth 4 / depth 1          %8.3f ms / %8.3f ms  ratio %5.2f  goal 0.8 to 1.2: %s\n", d4 * 1e3,
              d1 * 1e3, r3, verdict(r3 >= 0.8 && r3 <= 1.2));

  // 4. and 5.
  p.setPath(root + "/tree/0/0/0/");
  int before = p.paths().listings();
  double key = 1e30;
  for (int i = 0; i < runs; ++i)
    key = std::min(key, seconds([&] {
      p.entry().type("x");
      p.repaintNow();
    }));
  int perKey = (p.paths().listings() - before) / runs;
  std::printf("4. keystroke at depth 4 to paint      %8.3f ms  goal <= 16 ms: %s\n", key * 1e3, verdict(key <= 0.016));
  int l0 = p.paths().listings();
  p.setPath(root + "/tree/");
  int setPath = p.paths().listings() - l0;
  l0 = p.paths().listings();
  p.folderList().select(rowOf(p.folderList(), "0"));
  p.doAction("directorySelect");
  int select = p.paths().listings() - l0;
  l0 = p.paths().listings();
  enter(p, "0", false);
  int enterCount = p.paths().listings() - l0;
  std::printf("5. listings: setPath %d, select %d, enter %d, keystroke %d  goal at most 1 each: %s\n", setPath, select,
              enterCount, perKey, verdict(setPath <= 1 && select <= 1 && enterCount <= 1 && perKey <= 1));

  // 6.
  double ours100k = timedEnter("wide100k");
  double r6 = (ours100k / 100000) / (ours10k / 10000);
  std::printf("6. enter 100,000 subfolders           %8.2f ms  per folder against 10,000: ratio %5.2f  goal linear (<= 1.5): %s\n",
              ours100k * 1e3, r6, verdict(r6 <= 1.5));
  picker->setAutoDelete(true);
  picker->close();
  pf::test::pump(20);
  return 0;
}
