// opwindow_record_bench: the operation window's record, offscreen. Writing the record of a window
// whose previews show a 24 MP (6000 × 4000) 24-bit picture into /dev/shm, as collapse writes it, and
// reading it back into a new window, as resurrect makes one, beside `dd` moving the same number of
// bytes through /dev/shm (writing, and reading to /dev/null); one script method call on a window
// (setPercent on a brightness window, and an error answer); and the tool palette's layout reader over
// a large "operations" text, in megabytes a second.
//
//   opwindow_record_bench [runs]    (best of runs, default 5)

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "best_time.h"
#include "window_bench.h"
#include "core/library.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "opwindows/operation_tools_file.h"
#include "opwindows/operations_window.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"
#include "script/program.h"
#include "script/token.h"
#include "shell/main_window_k5.h"

using namespace k5;

namespace {

using bench::settle;

std::string load() {
  std::ifstream l("/proc/loadavg");
  std::string a, b, c;
  l >> a >> b >> c;
  return a + " " + b + " " + c;
}

long fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? static_cast<long>(f.tellg()) : 0;
}

// A large layout file: many operations of a dozen records each.
std::string layoutText(std::size_t bytes) {
  std::string text = "Vorn QZ operations layout\n";
  for (int n = 0; text.size() < bytes; ++n) {
    text += "RC Operation " + std::to_string(n) + "|\n";
    text += "   RB 010 005 080 020 201 :1:Soft|\n   CB 010 030 080 020 202 :0:Preview|\n";
    text += "   EF 100 005 060 020 203 :w/2:Radius|\n   IB 200 005 038 038 205 :2 5101 5104 1:Shape|\n";
    text += "   YB 300 040 120 030 207 :3 Low,Mid,High,2:Level|\n   GB 005 000 560 110 209 ::Options|\n   EL\n";
  }
  return text + "EF\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  installImageServices();
  installEngineServices();
  installDisplayServices();
  installEditorServices();
  installOperationsWindow();
  main_window_k5* main = bench::startMainWindow("/dev/shm/opwindow_record_bench.options");
  const std::string before = load();

  // The record: the source preview shows the picture, the destination shows it too (one keeper
  // record), as after an Apply.
  const std::string record = "/dev/shm/opwindow_record_bench.qzo";
  main->openDialog("brightness");
  auto* w = static_cast<ZazOperationsWindow*>(_library->itemByClass("operationsWindow"));
  image_keeper* picture = bench::noisePicture24(6000, 4000);
  picture->otherUsersPlusPlus();  // the measurements rebind the previews: the bench holds the picture
  w->sourcePreview().setImageKeeper(picture, 0);
  w->destinationPreview().setImageKeeper(picture, 0);
  settle();
  const double write = bench::best(runs, [&] {
    std::FILE* f = std::fopen(record.c_str(), "wb");
    _library->clearSignatures();
    w->saveAt(f);
    std::fclose(f);
  });
  const long bytes = fileBytes(record);
  double read = 1e30;
  for (int i = 0; i < runs; ++i) {
    std::FILE* f = std::fopen(record.c_str(), "rb");
    ZazOperationsWindow* back = nullptr;
    read = std::min(read, bench::seconds([&] { back = resurrectOperationsWindow(f); }));
    std::fclose(f);
    delete back;
    settle();
  }
  // The picture's own record alone, as every window that shows it writes and reads it: what the
  // window adds is the difference.
  const double keeperWrite = bench::best(runs, [&] {
    std::FILE* f = std::fopen(record.c_str(), "wb");
    _library->clearSignatures();
    picture->saveAt(f);
    std::fclose(f);
  });
  double keeperRead = 1e30;
  for (int i = 0; i < runs; ++i) {
    std::FILE* f = std::fopen(record.c_str(), "rb");
    keeperRead = std::min(keeperRead, bench::seconds([&] { loadImageKeeperAt(f); }));
    std::fclose(f);
    for (void* k : _library->items("imageKeeper"))
      if (k != picture && static_cast<image_keeper*>(k)->numberOfUsers() == 0) delete static_cast<image_keeper*>(k);
  }
  _library->clearSignatures();
  // What the two previews take to show the picture, as a resurrected window's previews do.
  const double previews = bench::best(runs, [&] {
    for (image_view_canvas* p : {&w->sourcePreview(), &w->destinationPreview()}) {
      p->setImageKeeper(nullptr, 0);
      p->setImageKeeper(picture, 0);
      p->showImage(1);
    }
  });
  const std::string blocks = std::to_string(bytes / 4096 + 1);
  const std::string dd = "dd bs=4096 count=" + blocks + " status=none ";
  const double ddWrite = bench::best(runs, [&] {
    (void)std::system((dd + "if=/dev/zero of=/dev/shm/opwindow_record_bench.dd").c_str());
  });
  const double ddRead = bench::best(runs, [&] {
    (void)std::system((dd + "if=/dev/shm/opwindow_record_bench.dd of=/dev/null").c_str());
  });
  std::remove(record.c_str());
  std::remove("/dev/shm/opwindow_record_bench.dd");

  // One method call, answered and refused.
  ZazProgram program("");
  ZazToken method, value;
  method.setKind(TokenKind::Identifier);
  method.text = "setPercent";
  ZazToken* result = nullptr;
  const int calls = 20000;
  std::vector<ZazToken*> arguments{&value};
  const double call = bench::best(runs, [&] {
    for (int i = 0; i < calls; ++i) {
      value.setIntValue(i % 101);
      (void)w->callMethod(program, &result, method, arguments, "i");
    }
  }) / calls;
  const double refused = bench::best(runs, [&] {
    for (int i = 0; i < calls; ++i) (void)w->callMethod(program, &result, method, arguments, "s");
  }) / calls;

  // The palette's reader: the names, then the records of the last operation (the whole text scanned).
  const std::string text = layoutText(64u << 20);
  std::size_t found = 0;
  const double scan = bench::best(runs, [&] {
    const std::vector<std::string> names = paletteOperationNames(text);
    found = names.size();
    if (!names.empty()) found += paletteRecords(text, names.back())->size();
  });
  const double mbs = 2.0 * static_cast<double>(text.size()) / (1 << 20) / scan;

  std::printf("Operation window records and script methods, best of %d; load before %s, after %s\n", runs,
              before.c_str(), load().c_str());
  std::printf("  record of a window showing a 6000 x 4000 24-bit picture: %ld bytes\n", bytes);
  std::printf("  write (saveAt into /dev/shm)      %8.1f ms   dd of the same bytes %8.1f ms   ratio %5.2f   goal <= 1.5: %s\n",
              write * 1000, ddWrite * 1000, write / ddWrite, write / ddWrite <= 1.5 ? "met" : "MISSED");
  std::printf("  read (resurrect from /dev/shm)    %8.1f ms   dd of the same bytes %8.1f ms   ratio %5.2f   goal <= 1.5: %s\n",
              read * 1000, ddRead * 1000, read / ddRead, read / ddRead <= 1.5 ? "met" : "MISSED");
  std::printf("  the picture's keeper record alone: write %8.1f ms, read %8.1f ms; the window adds %.1f ms and %.1f ms\n",
              keeperWrite * 1000, keeperRead * 1000, (write - keeperWrite) * 1000, (read - keeperRead) * 1000);
  std::printf("  of which the two previews showing the picture take %.1f ms\n", previews * 1000);
  std::printf("  callMethod setPercent             %8.2f us   goal <= 5 us: %s\n", call * 1e6, call * 1e6 <= 5 ? "met" : "MISSED");
  std::printf("  callMethod refused (wrong kind)   %8.2f us\n", refused * 1e6);
  std::printf("  palette layout reader             %8.0f MB/s over %zu MB (%zu names and records)   goal >= 100: %s\n", mbs,
              text.size() >> 20, found, mbs >= 100 ? "met" : "MISSED");

  delete w;
  settle();
  delete main;
  std::remove("/dev/shm/opwindow_record_bench.options");
  return 0;
}
