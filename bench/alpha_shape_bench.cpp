// The alpha-shape effects in memory: each routine on a 24 MP (6000 × 4000) and a 1 MP (1000 × 1000)
// picture of a filled circle and a rectangle on transparent, on one core and on all, and Drop
// Shadow's mask blur alone (the box of softness 50 over the shifted shape). Prints one line per
// figure, "name size threads seconds", the best of `runs` (alpha_shape_vs_tools.sh reads them).
//
//   alpha_shape_bench [runs]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "best_time.h"
#include "image/perform_task.h"
#include "operations/alpha_shape.h"
#include "operations/routines.h"

using namespace k5;

namespace {

// Draws an opaque circle and rectangle into an image_keeper, then times each operation on it
// through the same task path. main installs the routines before the first run. It then builds one
// picture per size and calls runOnce repeatedly for each case and thread count, keeping the
// smallest time. Runs share only the source picture, which runOnce takes as const. The last figure
// of each round bypasses the task record and calls box_blur on a hand-made mask.
std::unique_ptr<image_keeper> shapePicture(int w, int h) {
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  Planes p;
  p.raw24 = newPlane8(n * 3);
  p.alpha8 = newPlane8(n);
  // At 6000 × 4000 the radius is 1600 around (2000, 2000), so the disc ends at x = 3600, short of
  // the box near 3780. At 1000 × 1000 it is 400 around x = 333.3: the left edge cuts the disc, and
  // it overlaps the box, where the disc's colour wins.
  const double cx = w / 3.0, cy = h / 2.0, r = h * 0.4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      const bool box = x >= w * 0.63 && x < w * 0.93 && y >= h * 0.2 && y < h * 0.8;
      (*p.alpha8)[i] = disc || box ? 255 : 0;
      (*p.raw24)[i * 3] = disc ? 200 : box ? 20 : 0;
      (*p.raw24)[i * 3 + 1] = disc ? 60 : box ? 120 : 0;
      (*p.raw24)[i * 3 + 2] = disc ? 30 : box ? 220 : 0;
    }
  auto k = std::make_unique<image_keeper>();
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

double runOnce(const char* name, std::vector<std::string> fields, const image_keeper& source, int threads) {
  AsyncTaskData record;
  record.name = name;
  record.args = ArgumentBlock::fromFields(std::span<const std::string>(fields));
  const int w = source.width(), h = source.height();
  return bench::seconds([&] {
    // Both snapshots are taken inside the timed span, so their cost is part of the figure; the
    // argument block is built outside it. The record keeps the snapshots alive while work holds
    // plain pointers to them.
    record.source = taskSnapshot(source);
    record.working = taskSnapshot(source);
    record.work.currentSource = record.source.get();
    record.work.working = record.working.get();
    // The corners are inclusive: a 6000 × 4000 picture ends at 5999, 3999.
    record.work.task = record.work.result = TaskRectangle{0, 0, w - 1, h - 1, w, h};
    record.work.threads = threads;
    record.work.colours.foreground = {250, 200, 0};
    if (runTask(record) != TaskOutcome::Computed) std::fprintf(stderr, "%s computed nothing\n", name);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  installOperationRoutines();
  struct Case {
    const char* label;
    const char* name;
    std::vector<std::string> fields;
  };
  // The label has no spaces because the printed line is split at them; the name is what the task
  // record carries.
  const std::vector<Case> cases = {{"DropShadow", "Drop Shadow", {"5", "5", "50", "0", "0"}},
                                   {"Glow", "Glow", {"10", "100", "0"}},
                                   {"Surround", "Surround", {"2", "4", "3", "0"}},
                                   {"Cutout", "Cutout", {"5", "5", "50", "0", "0"}},
                                   {"NoiseMask", "Noise Mask", {"50"}}};
  for (auto [label, w, h] : {std::tuple{"24mp", 6000, 4000}, {"1mp", 1000, 1000}}) {
    auto source = shapePicture(w, h);
    for (int threads : {1, 0}) {
      for (const Case& c : cases) {
        double best = 1e30;
        for (int i = 0; i < runs; ++i) best = std::min(best, runOnce(c.name, c.fields, *source, threads));
        std::printf("%s %s %d %.4f\n", c.label, label, threads, best);
      }
      // Drop Shadow's blur of its shifted mask, k = 11 over the canvas (margin 25).
      const int W = w + 50, H = h + 50;
      // The mask starts at zero, so the border around the shape stays empty. The offsets are the
      // margin with the shift of 5 applied: 25 + 5 = 30 across and 25 - 5 = 20 in y. The last
      // pixel lands at w + 29, h + 19, inside W and H.
      std::vector<std::uint8_t> mask(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0), out(mask.size());
      const std::uint8_t* a = source->alpha8()->data();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          mask[static_cast<std::size_t>(y + 20) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x + 30)] =
              a[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] ? 255 : 0;
      const double blur = bench::best(runs, [&] { box_blur(mask.data(), out.data(), W, H, 11, 10, threads); });
      std::printf("MaskBlur %s %d %.4f\n", label, threads, blur);
    }
  }
  return 0;
}
