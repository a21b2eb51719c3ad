// Streak: from every non-black pixel a straight or bent trail that fades along its length. In colour
// bright pixels smear into their surroundings; in grey every non-black pixel starts a dark stroke
// on a white sheet. Both forms render the whole picture whatever the changed rectangle, and both
// change the depth of their source first (24-bit colour, 8-bit grey).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

struct StreakArgs {
  int length = 0;
  float angle = 0, percent = 0;
  int kind = 3;  // 0 across the centre, 1 away from it, 2 toward it, else the angle itself
  bool scaled = false;
  float rotation = 0, bend = 0;
};

StreakArgs streakArgs(const RoutineArgs& a) {
  StreakArgs s;
  s.length = intArg(a, 0);
  s.angle = floatArg(a, 1);
  s.percent = floatArg(a, 2);
  s.kind = intArg(a, 3) != 0 ? 0 : intArg(a, 4) != 0 ? 1 : intArg(a, 5) != 0 ? 2 : 3;
  s.scaled = intArg(a, 6) != 0;
  s.rotation = floatArg(a, 7);
  s.bend = floatArg(a, 8);
  return s;
}

// The trails of a w × h picture.
class Trails {
 public:
  Trails(const StreakArgs& a, int w, int h) : a_(a), w_(w), h_(h), cx_(w / 2), cy_(h / 2) {
    // About half the diagonal, the integer divisions as they stand.
    reference_ = static_cast<int>(std::sqrt(static_cast<double>((cy_ * h) / 2 + (cx_ * w) / 2)));
    // Without a per-pixel angle every trail has the same direction.
    sameDirection_ = a.kind == 3 && a.rotation == 0;
    cos_ = static_cast<float>(std::cos(static_cast<double>(a.angle)));
    sin_ = static_cast<float>(std::sin(static_cast<double>(a.angle)));
  }

  static constexpr int kChunk = 64;

  // visit(points, k0, count, L) for the points of the trail of pixel (x, y) in order, until one
  // leaves the picture, a chunk at a time: points[i] is the pixel index of point k0 + i. A point is
  // checked as a real before it becomes an int, so no length can overflow it. The points are
  // gathered before they are written, so that the writes cannot make the walk reload its state.
  template <class Visit>
  void trail(int x, int y, Visit visit) const {
    const double d = distance(x, y);
    int length = a_.length;
    if (a_.scaled) length = reference_ > 0 ? toInt(d * a_.length / reference_) : 0;
    if (length <= 0) return;
    float theta = a_.angle;
    float c = cos_, s = sin_;
    if (!sameDirection_) {
      if (a_.kind == 0) theta = static_cast<float>(std::atan2(static_cast<double>(x - cx_), static_cast<double>(y - cy_)));
      if (a_.kind == 1)
        theta = static_cast<float>(std::atan2(static_cast<double>(cy_ - y), static_cast<double>(cx_ - x)) + 3.1415926);
      if (a_.kind == 2) theta = static_cast<float>(std::atan2(static_cast<double>(cy_ - y), static_cast<double>(cx_ - x)));
      if (a_.rotation != 0) theta = static_cast<float>(theta + d * a_.rotation / 360);
      c = static_cast<float>(std::cos(static_cast<double>(theta)));
      s = static_cast<float>(std::sin(static_cast<double>(theta)));
    }
    const float fx0 = static_cast<float>(x), fy0 = static_cast<float>(y);
    const float wf = static_cast<float>(w_), hf = static_cast<float>(h_);
    const std::size_t row = static_cast<std::size_t>(w_);
    const bool bends = a_.bend != 0;
    std::size_t points[kChunk];
    for (int k0 = 0; k0 < length; k0 += kChunk) {
      const int end = std::min(length - k0, kChunk);
      int n = 0;
      bool left = false;
      for (; n < end; ++n) {
        const float fk = static_cast<float>(k0 + n);
        if (bends) {
          const int px = toInt(fk * c + fx0), py = toInt(fk * s + fy0);
          const float bent = static_cast<float>(theta - distance(px, py) * a_.bend / 360);
          c = static_cast<float>(std::cos(static_cast<double>(bent)));
          s = static_cast<float>(std::sin(static_cast<double>(bent)));
        }
        const float qx = fk * c + fx0, qy = fk * s + fy0;
        if (!(qx > -1 && qx < wf && qy > -1 && qy < hf)) {
          left = true;
          break;
        }
        points[n] = static_cast<std::size_t>(static_cast<int>(qy)) * row + static_cast<std::size_t>(static_cast<int>(qx));
      }
      if (n > 0) visit(static_cast<const std::size_t*>(points), k0, n, length);
      if (left) return;
    }
  }

 private:
  double distance(std::int64_t x, std::int64_t y) const {
    const double dx = static_cast<double>(x - cx_), dy = static_cast<double>(y - cy_);
    return std::sqrt(dx * dx + dy * dy);
  }

  StreakArgs a_;
  int w_, h_, cx_, cy_;
  int reference_ = 0;
  bool sameDirection_ = false;
  float cos_ = 1, sin_ = 0;
};

// A percent outside 0 … 100 could push a trail's value out of the sample range; it is kept in it.
inline int sampleRange(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The value of point k of a colour trail of length L from a sample s, and of a grey trail.
inline int colourFade(int length, int k, int s, float percent) {
  const auto faded = static_cast<float>(static_cast<std::int64_t>(length - k) * s / length);
  return sampleRange(toInt(faded * percent / 100));
}
inline int greyFade(int length, int k, float percent) {
  int v = static_cast<int>(static_cast<std::int64_t>(k) * 255 / length);
  if (k > 0) v = toInt(255 - static_cast<float>(255 - v) * percent / 100);
  return sampleRange(v);
}

// The fading values of the trails of one length, worked out once instead of at every point (a
// division each): for colour L × 256 values by step and sample, for grey L values by step. Long
// trails are computed point by point.
class FadeTables {
 public:
  static constexpr int kLongest = 4096;
  FadeTables(float percent, bool colour) : percent_(percent), colour_(colour) {}

  // The table of a length, or null for a length beyond the tables.
  const std::uint8_t* of(int length) {
    if (length <= 0 || length > kLongest) return nullptr;
    std::vector<std::uint8_t>& table = tables_[length];
    if (table.empty()) {
      const std::size_t samples = colour_ ? 256 : 1;
      table.resize(static_cast<std::size_t>(length) * samples);
      for (int k = 0; k < length; ++k)
        for (std::size_t s = 0; s < samples; ++s)
          table[static_cast<std::size_t>(k) * samples + s] = static_cast<std::uint8_t>(
              colour_ ? colourFade(length, k, static_cast<int>(s), percent_) : greyFade(length, k, percent_));
    }
    return table.data();
  }

 private:
  float percent_;
  bool colour_;
  std::map<int, std::vector<std::uint8_t>> tables_;
};

// Every trail point takes the larger of its fading value and the source there, so a later trail
// (in scan order) replaces what an earlier one wrote. That order is the picture's, so the colour
// form runs on one thread.
void streak(OperationTask& t, const StreakArgs& a) {
  sourceOnly24(t);
  t.result = widenedTo(t.result, 0, 0, t.task.width - 1, t.task.height - 1);
  takeSourceDepth(t, Rewrite::All);
  const int w = t.task.width, h = t.task.height;
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, Rewrite::All);
  std::copy_n(in, pixelCount(t) * 3, out);
  const Trails trails(a, w, h);
  FadeTables fades(a.percent, true);
  const std::size_t row = static_cast<std::size_t>(w);
  const std::uint8_t* table = nullptr;
  int tableLength = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* s = in + (static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x)) * 3;
      if (s[0] == 0 && s[1] == 0 && s[2] == 0) continue;
      const int s0 = s[0], s1 = s[1], s2 = s[2];
      trails.trail(x, y, [&](const std::size_t* points, int k0, int count, int length) {
        if (length != tableLength) table = fades.of(length), tableLength = length;
        const std::uint8_t* const fade = table;
        const std::uint8_t* const from = in;
        std::uint8_t* const to = out;
        const float percent = a.percent;
        for (int i = 0; i < count; ++i) {
          const int k = k0 + i;
          const std::size_t q = points[i] * 3;
          int v0, v1, v2;
          if (fade) {
            const std::uint8_t* f = fade + static_cast<std::size_t>(k) * 256;
            v0 = f[s0], v1 = f[s1], v2 = f[s2];
          } else {
            v0 = colourFade(length, k, s0, percent), v1 = colourFade(length, k, s1, percent);
            v2 = colourFade(length, k, s2, percent);
          }
          to[q] = static_cast<std::uint8_t>(std::max<int>(v0, from[q]));
          to[q + 1] = static_cast<std::uint8_t>(std::max<int>(v1, from[q + 1]));
          to[q + 2] = static_cast<std::uint8_t>(std::max<int>(v2, from[q + 2]));
        }
      });
    }
}

// Every trail point keeps the smaller of its value and what is there. The smaller of several values
// is the same in any order, so the bands of source rows run on the task's cores and meet in the
// shared result through an atomic minimum.
void streak_bw(OperationTask& t, const StreakArgs& a) {
  sourceOnly8gs(t);
  t.result = widenedTo(t.result, 0, 0, t.task.width - 1, t.task.height - 1);
  takeSourceDepth(t, Rewrite::All);
  const int w = t.task.width, h = t.task.height;
  const std::uint8_t* in = sourceIndices(t);
  const std::uint8_t* palette = sourcePalette(t);
  std::uint8_t* out = writableIndices(t, Rewrite::All);
  std::uint8_t* ramp = writablePalette(t, Rewrite::All);
  for (int i = 0; i < 256; ++i) ramp[i] = ramp[256 + i] = ramp[512 + i] = static_cast<std::uint8_t>(i);
  std::fill_n(out, pixelCount(t), std::uint8_t{255});
  const Trails trails(a, w, h);
  const std::size_t row = static_cast<std::size_t>(w);
  forRows(t, 0, h - 1, [&](int first, int last) {
    FadeTables fades(a.percent, false);
    const std::uint8_t* table = nullptr;
    int tableLength = 0;
    for (int y = first; y <= last; ++y)
      for (int x = 0; x < w; ++x) {
        // The grey level through the greyed palette: an 8-bit picture keeps its indices.
        if (palette[in[static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x)]] == 0) continue;
        trails.trail(x, y, [&](const std::size_t* points, int k0, int count, int length) {
          if (length != tableLength) table = fades.of(length), tableLength = length;
          const std::uint8_t* const fade = table;
          std::uint8_t* const sheet = out;
          const float percent = a.percent;
          for (int i = 0; i < count; ++i) {
            const int k = k0 + i;
            const auto level = static_cast<std::uint8_t>(fade ? fade[k] : greyFade(length, k, percent));
            std::atomic_ref<std::uint8_t> cell(sheet[points[i]]);
            std::uint8_t now = cell.load(std::memory_order_relaxed);
            while (level < now && !cell.compare_exchange_weak(now, level, std::memory_order_relaxed)) {
            }
          }
        });
      }
  });
}

}  // namespace

void installStreakRoutines() {
  installRoutine(RoutineId::streak, [](OperationTask& t, const RoutineArgs& a) { streak(t, streakArgs(a)); });
  installRoutine(RoutineId::streak_bw, [](OperationTask& t, const RoutineArgs& a) { streak_bw(t, streakArgs(a)); });
}

}  // namespace k5
