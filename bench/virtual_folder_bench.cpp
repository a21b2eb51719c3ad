// A virtual folder of 10^4, 10^5 and 10^6 paths in a thumbnail grid, headless, beside the standard
// library doing the same whole job:
//   - the save at close (the grid's teardown, which writes the list into its .qzv file) beside
//     std::ofstream of the same lines to a temporary, fsync and rename;
//   - Link up to "Disk Scan done." (the file read on the scan thread, sorted, handed over, drawn)
//     beside std::getline into a vector and std::sort; both read the lines shuffled. Printed beside
//     it, not against a goal: Link of the file as the browser saves it (in name order).
// Prints the ratios against the goal (≤ 1.2) and our time per line at each size (flat within 20 %).
// The grid's save also makes the rename last (the folder's fsync): it is timed beside the peer with
// and without that step.
//
//   virtual_folder_bench [work folder] [runs]

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "best_time.h"
#include "browse/browse_links.h"
#include "browse/icon_view_core.h"
#include "core/event_handlers.h"
#include "core/options.h"
#include "core/task_command_handler.h"
#include "database/file_list.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"

namespace {

constexpr double kGoal = 1.2;

// A grid that draws nowhere and remembers when the scan said it was done.
struct QuietView : k5::IconViewCore {
  QuietView() {
    init({1024, 768});
    setInfoArea([this](const std::string& t) {
      if (t == "Disk Scan done.") done = true;
    });
  }
  ~QuietView() override { uninit(); }
  bool done = false;

 protected:
  pf::Size canvasSize() const override { return {512, 384}; }
  void clearRect(const pf::Rect&) override {}
  void drawBits(const std::uint8_t*, int, const pf::Rect&) override {}
  void drawLabel(const pf::Rect&, pf::Point, const std::string&, bool) override {}
  int textWidth(const std::string& text) override { return static_cast<int>(text.size()) * 6; }
  void tell(const std::string&, const std::string&) override {}
};

std::vector<std::string> makePaths(int n) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(n));
  char buffer[96];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buffer, sizeof buffer, "/home/me/Pictures/%04d/Album %03d/IMG_%07d.jpg", 1990 + i % 37, i % 613, i);
    paths.emplace_back(buffer);
  }
  std::shuffle(paths.begin(), paths.end(), std::mt19937(12345));
  return paths;
}

// Written and flushed to the disk, so that its writing back does not fall into a timed save.
void writeLines(const std::string& file, const std::vector<std::string>& lines) {
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
  }
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ::fsync(fd);
  ::close(fd);
}

// The peer of the save: the same lines through std::ofstream to a temporary, fsync, rename; with
// folder, also the folder's fsync that makes the rename itself last (which the grid's save does).
void ofstreamSave(const std::string& file, const std::vector<std::string>& lines, bool folder = false) {
  const std::string temp = file + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
  }
  int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  ::fsync(fd);
  ::close(fd);
  std::rename(temp.c_str(), file.c_str());
  if (folder) {
    int dir = ::open(std::filesystem::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
}

// The peer of the link: every line into a vector, sorted.
std::size_t getlineSort(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines.size();
}

struct Figures {
  double save, saveTheirs, saveDurable, link, linkTheirs, linkSaved;
};

// Ours and theirs take turns within each run, so a busy moment of the machine falls on both.
Figures run(int n, const std::string& folder, int runs) {
  const std::vector<std::string> paths = makePaths(n);
  const std::string file = folder + "/bench" + std::to_string(n) + ".qzv";
  const std::string peer = folder + "/peer" + std::to_string(n) + ".qzv";
  Figures f{1e30, 1e30, 1e30, 1e30, 1e30, 1e30};
  std::vector<std::string> written;  // the lines in the order the grid writes them
  for (int r = 0; r < runs; ++r) {
    // Both read the same shuffled file (the grid's save writes it back in name order).
    writeLines(file, paths);
    std::size_t lines = 0;
    f.linkTheirs = std::min(f.linkTheirs, bench::seconds([&] { lines = getlineSort(file); }));
    if (lines != static_cast<std::size_t>(n)) std::fprintf(stderr, "getline: %zu of %d lines\n", lines, n);
    // Link: the grid reads the file the user named, up to the scan's end; then the save at close,
    // which writes the list back into that file.
    QuietView view;
    f.link = std::min(f.link, bench::seconds([&] {
      view.setSoleVirtualDirectory(file);
      pf::test::pump([&] { return view.done; }, 600000);
    }));
    if (view.content().count() != n) std::fprintf(stderr, "link: %d of %d shown\n", view.content().count(), n);
    if (written.empty())
      for (int i = 0; i < view.content().count(); ++i) written.emplace_back(view.content().path(i));
    // Whichever writes first after the link pays for what the file system still does then: the
    // order changes from run to run.
    auto ours = [&] {
      ::sync();
      f.save = std::min(f.save, bench::seconds([&] { view.uninit(); }));
    };
    auto theirs = [&] {
      ::sync();
      f.saveTheirs = std::min(f.saveTheirs, bench::seconds([&] { ofstreamSave(peer, written); }));
      ::sync();
      f.saveDurable = std::min(f.saveDurable, bench::seconds([&] { ofstreamSave(peer, written, true); }));
    };
    if (r % 2) {
      theirs();
      ours();
    } else {
      ours();
      theirs();
    }
    // Beside the goal: Link of the file as the browser saved it, in name order.
    {
      QuietView again;
      f.linkSaved = std::min(f.linkSaved, bench::seconds([&] {
        again.setSoleVirtualDirectory(file);
        pf::test::pump([&] { return again.done; }, 600000);
      }));
      again.unlinkVirtualFolder();
    }
    view.init({1024, 768});
  }
  if (pf::readFile(file) != pf::readFile(peer)) std::fprintf(stderr, "save: the grid's file and the peer's differ\n");
  std::filesystem::remove(file);
  std::filesystem::remove(peer);
  return f;
}

void row(const char* what, double ours, double theirs) {
  const double ratio = ours / theirs;
  std::printf("  %-34s %9.5f s %9.5f s  ratio %.2f  (goal %.1f%s)\n", what, ours, theirs, ratio, kGoal,
              ratio <= kGoal ? "" : ", missed");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  pf::useQtEventLoop();
  const std::string base = argc > 1 ? argv[1] : pf::tempFolder();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string folder = base + "/virtual_folder_bench";
  std::filesystem::create_directories(folder);

  k5::ZazOptions options;
  // As the program starts: thumbnails load on the grid's workers, not on this thread.
  options.set("multitasking", 1L);
  k5::TaskCommandHandler exec;
  k5::_options = &options;
  k5::_exec = &exec;
  k5::registerImageEventHandlers(exec);
  k5::installShellEventHandlers(exec);

  std::printf("virtual folders, fastest runs                       ours      theirs\n");
  const int sizes[] = {10000, 100000, 1000000};
  std::vector<Figures> all;
  for (int n : sizes) {
    // Small lists are quick and the machine's noise large beside them: more runs.
    const int times = n <= 10000 ? runs * 4 : n <= 100000 ? runs * 2 : runs;
    Figures f = run(n, folder, times);
    all.push_back(f);
    std::printf("%d paths, fastest of %d\n", n, times);
    row("save at close / ofstream+fsync+rename", f.save, f.saveTheirs);
    row("  ... with the folder's fsync too", f.save, f.saveDurable);
    row("Link to \"Disk Scan done.\" / getline+sort", f.link, f.linkTheirs);
    std::printf("  (Link of the file as the browser saved it, in name order: %.5f s, %.1f ns a line)\n", f.linkSaved,
                f.linkSaved / n * 1e9);
  }
  // Per line: the spread of all sizes, and the growth (a larger list costing more per line than a
  // smaller one; fixed costs make the smallest list dearer per line without any growth).
  auto flatness = [&](const char* what, double Figures::*field) {
    std::vector<double> perLine;
    std::printf("  per line, %s:", what);
    for (std::size_t i = 0; i < all.size(); ++i) {
      perLine.push_back(all[i].*field / sizes[i] * 1e9);
      std::printf(" %.1f ns", perLine.back());
    }
    const double spread = *std::max_element(perLine.begin(), perLine.end()) / *std::min_element(perLine.begin(), perLine.end());
    double growth = 1;
    for (std::size_t i = 0; i < perLine.size(); ++i)
      for (std::size_t j = i + 1; j < perLine.size(); ++j) growth = std::max(growth, perLine[j] / perLine[i]);
    std::printf("  spread %.2f, growth %.2f (goal 1.20%s)\n", spread, growth, growth <= 1.2 ? "" : ", missed");
  };
  flatness("save", &Figures::save);
  flatness("link", &Figures::link);
  std::filesystem::remove_all(folder);
  k5::_exec = nullptr;
  k5::_options = nullptr;
  return 0;
}
