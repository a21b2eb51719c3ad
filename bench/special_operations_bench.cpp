// The operations between parameter-canvas images on 6000 × 4000 pictures in memory: one whole push
// (what "perform" asks for) on one core and on all, and a 64 × 64 push into a bound picture, as a
// brush stroke in the source's editor makes. Prints seconds per run, the fastest of a few.
// special_operations.sh runs it beside libvips and ImageMagick doing the same job.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "best_time.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/parallel_rows.h"

namespace {

constexpr int kW = 6000, kH = 4000;

std::unique_ptr<k5::image_keeper> picture(int w, int h, int seed) {
  auto k = std::make_unique<k5::image_keeper>();
  k->otherUsersPlusPlus();
  k5::Planes p;
  p.raw24 = k5::newPlane8(static_cast<std::size_t>(w) * h * 3);
  auto& v = *p.raw24;
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 2654435761u + seed * 97u) >> 13);
  k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

struct Case {
  const char* name;
  std::vector<std::string> fields;
  int trigger;
  int outW, outH;
};

}  // namespace

int main() {
  const std::vector<Case> cases = {
      {"Cropper", {"1500", "1000"}, 1, 3000, 2000},
      {"Rotate", {"30.000000"}, 1, kW, kH},
      {"CombineRGB", {}, 1, kW, kH},
      {"SplitRGB", {}, 0, kW, kH},
      {"Merger", {}, 3, kW, kH},
      {"OffsetDisplace", {"30", "40", "200", "25", "1", "0"}, 0, kW, kH},
  };
  std::printf("%-16s %12s %12s %12s\n", "operation", "1 core s", "all cores s", "64x64 ms");
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<k5::image_keeper>> k;
    for (int i = 0; i < 4; ++i) k.push_back(picture(kW, kH, i));
    if (c.outW != kW) k[0] = picture(c.outW, c.outH, 9);
    if (std::string_view(c.name) == "OffsetDisplace") k[2] = picture(kW, kH, 5);
    k5::image_user user;
    for (int i = 0; i < 4; ++i) user.setSlot(i, k[static_cast<std::size_t>(i)].get());
    user.setOperation(c.name, k5::ArgumentBlock::fromFields(c.fields));
    k5::image_keeper* t = k[static_cast<std::size_t>(c.trigger)].get();
    double one = 0, all = 0;
    for (int threads : {1, 0}) {
      user.setThreads(threads);
      double s = bench::best(3, [&] { user.performSpecial(t, 0, 0, t->width() - 1, t->height() - 1); });
      (threads == 1 ? one : all) = s;
    }
    user.setThreads(0);
    double stroke = bench::best(20, [&] { user.performSpecial(t, 2000, 1500, 2063, 1563); });
    std::printf("%-16s %12.3f %12.3f %12.3f\n", c.name, one, all, stroke * 1000);
  }
  std::printf("cores %d\n", k5::coreCount());
  return 0;
}
