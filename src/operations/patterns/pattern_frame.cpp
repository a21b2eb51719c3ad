#include "operations/patterns/pattern_frame.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "image/image_keeper.h"
#include "image/parallel_rows.h"

namespace k5 {

namespace {

// A band of fewer pixels than this costs more to start than to draw.
constexpr int kPixelsPerBand = 1 << 14;
constexpr int kMinBandRows = 8;

int bandRows(int w) { return std::max(kMinBandRows, kPixelsPerBand / std::max(1, w)); }

}  // namespace

bool renderPattern(OperationTask& t, int seed, Ground ground, Opacity opacity, const PatternDraw& draw) {
  if (t.task.y1 != 0) return false;
  t.seedRandom(static_cast<std::uint32_t>(seed));
  const int w = t.task.width, h = t.task.height;
  if (w <= 0 || h <= 0) throw NothingToCompute{};
  image_keeper& k = *t.working;
  if (k.width() != w || k.height() != h) k.sizeTo(w, h);

  // Step 3. writableRgb24 makes the plane the task's own: with Rewrite::All a missing, short or
  // shared plane is replaced by a fresh one, which starts black (newPlane8 fills with 0), without
  // copying the old picture; with Rewrite::Part the old picture comes along.
  const std::uint8_t* before = k.raw24() ? k.raw24()->data() : nullptr;
  std::uint8_t* pixels = writableRgb24(t, ground == Ground::Cleared ? Rewrite::All : Rewrite::Part);
  const bool fresh = pixels != before;
  k.setRaw8(nullptr);
  k.setRaw48(nullptr);

  PatternCanvas canvas{pixels, w, h};
  // Step 4: a fresh plane is black already.
  if (ground == Ground::Cleared && !fresh) {
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    forRows(t, 0, h - 1, [&](int first, int last) {
      std::memset(pixels + static_cast<std::size_t>(first) * row, 0, static_cast<std::size_t>(last - first + 1) * row);
    });
  }
  draw(t, canvas);
  if (opacity == Opacity::MadeFull) {
    k.createAlpha("full");
    if (!k.alpha8()) throw std::bad_alloc();
  }
  return true;
}

void drawInBands(const OperationTask& t, const PatternCanvas& c, const std::function<void(const DrawTarget&)>& draw) {
  parallelRows(0, c.h - 1, t.threads, bandRows(c.w), [&](int first, int last) {
    draw(DrawTarget{c.pixels, c.w, c.h, first, last});
  });
}

std::int64_t elementCount(std::int64_t q, int density) {
  if (density < 0) return 0;
  const double n = std::trunc(static_cast<double>(q) * (density / 100.0) + 1.0);
  if (!(n > 0)) return 0;
  if (n >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(n);
}

float randomAngle(Random15& random, int offset) {
  const std::int64_t k = (static_cast<std::int64_t>(random.next()) + offset) % 360;
  return static_cast<float>(static_cast<double>(k) / 360.0 * kPi * 2);
}

}  // namespace k5
