#pragma once
// Helpers of the displacement tests: one task run with the interpolation, generator and cache slots
// a test chooses, and the maps a run leaves in its slots, read back as plain entries.

#include <any>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "operations/displacement.h"
#include "picture.h"

namespace k5::optest {

struct RunOptions {
  int threads = 0;
  int interpolation = 2;
  std::uint32_t seed = 1;
  std::array<std::any, 3> caches = {};
};

struct OpRun {
  TaskOutcome outcome = TaskOutcome::UnknownName;
  std::unique_ptr<image_keeper> source, working;
  TaskRectangle result;
  std::array<std::any, 3> caches;
  Random15 random;
};

inline OpRun runOp(const std::string& name, const std::vector<std::string>& fields, const image_keeper& source,
                 const image_keeper& working, const TaskRectangle& rect, RunOptions o = {}) {
  AsyncTaskData record;
  record.name = name;
  record.args = fields.empty() ? ArgumentBlock() : ArgumentBlock::fromFields(fields);
  record.source = taskSnapshot(source);
  record.working = taskSnapshot(working);
  record.work.currentSource = record.source.get();
  record.work.working = record.working.get();
  record.work.task = record.work.result = rect;
  record.work.threads = o.threads;
  record.work.interpolation = o.interpolation;
  record.work.random.seed(o.seed);
  record.work.caches = std::move(o.caches);
  OpRun run;
  run.outcome = runTask(record);
  run.source = std::move(record.source);
  run.working = std::move(record.working);
  run.result = record.work.result;
  run.caches = std::move(record.work.caches);
  run.random = record.work.random;
  return run;
}

inline OpRun runOp(const std::string& name, const std::vector<std::string>& fields, const Picture& source,
                 const Picture& working, const TaskRectangle& rect, RunOptions o = {}) {
  auto s = keeperOf(source);
  auto w = keeperOf(working);
  return runOp(name, fields, *s, *w, rect, std::move(o));
}

// The routine itself, called with arguments of the routine's own (beyond what the table passes).
inline OpRun callRoutine(RoutineId id, const RoutineArgs& args, const Picture& source, const Picture& working,
                         const TaskRectangle& rect, RunOptions o = {}) {
  auto s = keeperOf(source);
  auto w = keeperOf(working);
  OpRun run;
  run.source = taskSnapshot(*s);
  run.working = taskSnapshot(*w);
  OperationTask t;
  t.currentSource = run.source.get();
  t.working = run.working.get();
  t.task = t.result = rect;
  t.threads = o.threads;
  t.interpolation = o.interpolation;
  t.random.seed(o.seed);
  t.caches = std::move(o.caches);
  routine(id)(t, args);
  run.outcome = TaskOutcome::Computed;
  run.result = t.result;
  run.caches = std::move(t.caches);
  run.random = t.random;
  return run;
}

// One map entry: the source's sample index (−1 for none) and the key position.
struct Entry {
  int s = -1, kx = 0, ky = 0;
  bool operator==(const Entry& o) const { return s == o.s && (s < 0 || (kx == o.kx && ky == o.ky)); }
};
using Entries = std::vector<Entry>;

// The entries a run left in its slots (none when it left no maps).
inline Entries entriesOf(OpRun& run, int w, int h) {
  OperationTask t;
  t.task = TaskRectangle{0, 0, w - 1, h - 1, w, h};
  t.caches = run.caches;
  const FxMaps m = fxMaps(t);
  Entries e;
  if (!m) return e;
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++i)
    e.push_back(m.index[i] < 0 ? Entry{} : Entry{m.index[i], m.x[i], m.y[i]});
  return e;
}

// Entries a reference builds: destination (x, y) shows (u, v) with the key of its kind.
struct EntryWriter {
  int w, h;
  bool sourceKey;
  Entries e;
  EntryWriter(int w_, int h_, bool sourceKey_) : w(w_), h(h_), sourceKey(sourceKey_), e(static_cast<std::size_t>(w_ * h_)) {}
  void map(int x, int y, int u, int v) {
    if (u < 0 || u >= w || v < 0 || v >= h) return;
    e[static_cast<std::size_t>(y * w + x)] = sourceKey ? Entry{v * w + u, u, v} : Entry{v * w + u, x, y};
  }
};

// A real truncated to an int, or none when it is not finite or beyond ±2³⁰.
inline bool trunc30(double v, int& out) {
  if (!(std::fabs(v) < 1073741824.0)) return false;
  out = static_cast<int>(v);
  return true;
}

// The first destination where two sets of entries differ, as a readable line ("" when equal).
inline std::string firstDifference(const Entries& got, const Entries& want, int w) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!(got[i] == want[i]))
      return "at (" + std::to_string(i % static_cast<std::size_t>(w)) + ", " + std::to_string(i / static_cast<std::size_t>(w)) +
             "): source " + std::to_string(got[i].s) + " key (" + std::to_string(got[i].kx) + ", " +
             std::to_string(got[i].ky) + "), wanted " + std::to_string(want[i].s) + " key (" + std::to_string(want[i].kx) +
             ", " + std::to_string(want[i].ky) + ")";
  return "";
}

// The plain remap of a picture through entries, as the engine defines it: an entry copies its
// source pixel (interpolation 1) or the truncated mean of it and of its four neighbours' sources
// (any other value, 24 and 48 bits); a destination without an entry, or whose key lies outside the
// rectangle, keeps the earlier picture. An 8-bit picture is copied index for index.
inline Picture remap(const Picture& source, const Picture& earlier, const Entries& e, const TaskRectangle& r,
                     int interpolation, bool zero = false) {
  Picture out = earlier;
  if (source.depth == Depth::Indexed8) out.palette = source.palette;
  const int w = source.w, h = source.h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Entry& en = e[static_cast<std::size_t>(y * w + x)];
      if (en.s < 0 || en.kx < r.x1 || en.kx > r.x2 || en.ky < r.y1 || en.ky > r.y2) continue;
      for (int c = 0; c < source.channels(); ++c) {
        if (zero) {
          out.at(x, y, c) = 0;
          continue;
        }
        int sum = source.samples[static_cast<std::size_t>(en.s * source.channels() + c)], n = 1;
        if (interpolation != 1 && source.depth != Depth::Indexed8) {
          auto add = [&](int nx, int ny) {
            const Entry& o = e[static_cast<std::size_t>(ny * w + nx)];
            if (o.s < 0) return;
            sum += source.samples[static_cast<std::size_t>(o.s * 3 + c)];
            ++n;
          };
          if (x >= 1) add(x - 1, y);
          if (x < w - 1) add(x + 1, y);
          if (y > 0) add(x, y - 1);
          if (y < h - 1) add(x, y + 1);
        }
        out.at(x, y, c) = sum / n;
      }
    }
  return out;
}

// The rectangle spanning the destinations whose key lies in r, widened from r itself.
inline TaskRectangle redoneSpan(const Entries& e, const TaskRectangle& r) {
  TaskRectangle s = r;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const Entry& en = e[i];
    if (en.s < 0 || en.kx < r.x1 || en.kx > r.x2 || en.ky < r.y1 || en.ky > r.y2) continue;
    const int x = static_cast<int>(i % static_cast<std::size_t>(r.width)), y = static_cast<int>(i / static_cast<std::size_t>(r.width));
    s.x1 = std::min(s.x1, x), s.x2 = std::max(s.x2, x), s.y1 = std::min(s.y1, y), s.y2 = std::max(s.y2, y);
  }
  return s;
}

}  // namespace k5::optest
