// rescale_window_bench: "Rescale" in the rescale window on a 6000 × 4000 image to 3000 × 2000, from the
// click to the first complete paint of the new editor, offscreen, beside what the same rescale costs
// `k5img rescale` over what `k5img convert` of the same files costs and over what `k5img info` (the
// read alone) costs, all whole process; and the memory the click adds at its peak against twice the
// result plane and 16 MiB (the source is already held, and the copy shares its plane).
//
//   rescale_window_bench [runs] [k5img]    (best of runs, default 5)

#include <malloc.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "best_time.h"
#include "window_bench.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "opwindows/rescale_window.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"
#include "platform/ui/frame.h"
#include "run_probes.h"
#include "shell/main_window_k5.h"

using namespace k5;

namespace {

using bench::settle;

std::vector<editor_window*> editors() {
  std::vector<editor_window*> out;
  for (pf::Frame* f : pf::Frame::frames())
    if (auto* e = dynamic_cast<editor_window*>(f)) out.push_back(e);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string k5img = argc > 2 ? argv[2] : "build/tools/k5img";

  installImageServices();
  installEngineServices();
  installDisplayServices();
  installEditorServices();
  installRescaleWindow();
  main_window_k5* main = bench::startMainWindow("/dev/shm/rescale_window_bench.options");

  image_keeper* source = bench::noisePicture24(6000, 4000);
  editor_window* first = editor_window::create();
  first->ivc().setImageKeeper(source, 0);
  first->setImageSize();
  settle();

  double click = 1e30;
  long growthKb = 0;
  for (int i = 0; i < runs; ++i) {
    ZazRescaleWindow* w = openRescaleWindow(0, source);
    w->widthField().setText("3000");
    w->heightField().setText("2000");
    settle();
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long base = probes::statusField("VmRSS:");
    const std::size_t before = editors().size();
    click = std::min(click, bench::seconds([&] {
      w->rescaleButton().click();
      pf::test::pump([&] { return editors().size() > before; }, 20000);
      settle();
    }));
    growthKb = std::max(growthKb, probes::statusField("VmHWM:") - base);
    for (editor_window* e : editors())
      if (e != first) delete e;
    settle();
  }

  const std::string in = "/dev/shm/rescale_window_bench.ppm", out = "/dev/shm/rescale_window_bench_out.ppm";
  std::string make = k5img + " convert /dev/null /dev/null 2>/dev/null; python3 -c \"import os,sys; "
                     "f=open('" + in + "','wb'); f.write(b'P6\\n6000 4000\\n255\\n'); f.write(os.urandom(72000000))\"";
  if (std::system(make.c_str()) != 0) std::printf("could not make %s\n", in.c_str());
  auto whole = [&](const std::string& command) {
    return bench::best(runs, [&] { (void)std::system((command + " >/dev/null 2>&1").c_str()); });
  };
  const double rescale = whole(k5img + " rescale " + in + " " + out + " 3000 2000");
  const double convert = whole(k5img + " convert " + in + " " + out);
  const double info = whole(k5img + " info " + in);
  std::remove(in.c_str());
  std::remove(out.c_str());

  const double peer = rescale - convert;
  std::printf("Rescale of 6000 x 4000 to 3000 x 2000, best of %d, load %s", runs,
              [] {
                std::ifstream l("/proc/loadavg");
                std::string s;
                std::getline(l, s);
                return s.substr(0, 14) + "\n";
              }()
                  .c_str());
  std::printf("  click to the new editor's first paint      %8.1f ms\n", click * 1000);
  std::printf("  k5img rescale %8.1f ms, convert %8.1f ms, info %8.1f ms\n", rescale * 1000, convert * 1000, info * 1000);
  // convert writes four times the bytes rescale writes, so their difference is the resampling less
  // that writing, a few milliseconds that the noise swamps; the read alone is the steadier floor.
  std::printf("  ratio to (rescale - convert)                %8.2f   (difference %.1f ms)\n", click / peer, peer * 1000);
  const double readLeftOut = click / (rescale - info);
  std::printf("  ratio to (rescale - info), the read left out %8.2f   goal <= 1.2: %s\n", readLeftOut,
              readLeftOut <= 1.2 ? "met" : "MISSED");
  const long boundKb = (2L * 3000 * 2000 * 3) / 1024 + 16 * 1024;
  std::printf("  memory the click adds at its peak %ld MiB; goal 2 x result + 16 MiB = %ld MiB: %s\n", growthKb / 1024,
              boundKb / 1024, growthKb <= boundKb ? "met" : "MISSED");
  for (editor_window* e : editors()) delete e;
  settle();
  delete main;
  return 0;
}
