#pragma once
// Pictures and runs shared by the tests of the neighbourhood filters (rank, statistical edges,
// threshold filters), whose plain scans compare whole pixels by their grey levels: fixtures in which
// many different colours share a grey level, so that ties are the rule and not the exception.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture.h"

namespace k5::optest {

// Grey levels of a picture's pixel: of the high bytes at 48 bits (0 … 255), or of the samples as
// they are stored (0 … 65535 at 48 bits).
inline int greyHigh(const Picture& p, int x, int y) {
  const int s = p.depth == Depth::Rgb48 ? 8 : 0;
  return (11 * (p.at(x, y, 0) >> s) + 16 * (p.at(x, y, 1) >> s) + 5 * (p.at(x, y, 2) >> s)) >> 5;
}
inline int greySamples(const Picture& p, int x, int y) {
  return (11 * p.at(x, y, 0) + 16 * p.at(x, y, 1) + 5 * p.at(x, y, 2)) >> 5;
}

inline bool inside(const TaskRectangle& r, int x, int y) { return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2; }

// A picture of a few colours and their twins (r + 16, g − 11, b), whose grey level is the same, with
// a share of plain noise: most windows hold several pixels of one grey level in different colours.
// At 48 bits the colours are multiples of 257, so twins tie by the high bytes and by the full
// samples; at 8 bits they are the palette's.
inline Picture sameGreyPicture(int w, int h, Depth depth, std::uint32_t seed) {
  Random15 random(seed);
  const int m = depth == Depth::Rgb48 ? 257 : 1;
  std::vector<std::array<int, 3>> colours;
  for (int i = 0; i < 5; ++i) {
    const int r = static_cast<int>(random.next() % 200), g = 11 + static_cast<int>(random.next() % 240),
              b = static_cast<int>(random.next() & 255);
    colours.push_back({r * m, g * m, b * m});
    colours.push_back({(r + 16) * m, (g - 11) * m, b * m});
  }
  colours.push_back({0, 0, 0});
  colours.push_back({255 * m, 255 * m, 255 * m});
  Picture p;
  p.w = w, p.h = h, p.depth = depth;
  if (depth == Depth::Indexed8) {
    p.palette.assign(768, 0);
    for (std::size_t i = 0; i < 256; ++i)
      for (std::size_t c = 0; c < 3; ++c)
        p.palette[256 * c + i] = i < colours.size() ? colours[i][c] : static_cast<int>(random.next() & 255);
    for (int i = 0; i < w * h; ++i) {
      const int pick = static_cast<int>(random.next() % 16);
      p.samples.push_back(pick < 12 ? pick : static_cast<int>(random.next() & 255));
    }
    return p;
  }
  for (int i = 0; i < w * h; ++i) {
    const int pick = static_cast<int>(random.next() % 16);
    for (std::size_t c = 0; c < 3; ++c) {
      if (pick < 12)
        p.samples.push_back(colours[static_cast<std::size_t>(pick)][c]);
      else
        p.samples.push_back(depth == Depth::Rgb48 ? static_cast<int>(random.next() * 2 + (random.next() & 1))
                                                  : static_cast<int>(random.next() & 255));
    }
  }
  return p;
}

inline ArgumentBlock blockOf(const std::vector<std::string>& fields) {
  return fields.empty() ? ArgumentBlock() : ArgumentBlock::fromFields(fields);
}

// The working keeper's picture after one task over the rectangle; `before` is what it held (null:
// a copy of the source, as at an image user's first run).
inline Picture runOn(const std::string& name, const std::vector<std::string>& fields, const Picture& source,
                     const Picture* before, const TaskRectangle& r, int threads, TaskRectangle* result = nullptr) {
  TaskRun run = runTaskOn(name, blockOf(fields), source, before, r, threads);
  EXPECT_EQ(run.outcome, TaskOutcome::Computed) << name;
  if (result) *result = run.result;
  return run.working ? pictureOf(*run.working) : Picture{};
}
inline Picture runOn(const std::string& name, const std::vector<std::string>& fields, const Picture& source) {
  return runOn(name, fields, source, nullptr, wholeOf(source), 0);
}

// The sizes the tests run every routine on: wide enough for the filters' vector paths and several
// bands of rows, small enough for plain scans of windows up to 31 × 31.
constexpr int kW = 83, kH = 61;

// A few rectangles of a kW × kH picture: the whole image, one inside, one along a corner.
inline std::vector<TaskRectangle> testRectangles() {
  return {TaskRectangle{0, 0, kW - 1, kH - 1, kW, kH}, TaskRectangle{9, 5, 70, 47, kW, kH},
          TaskRectangle{0, 40, 20, kH - 1, kW, kH}};
}

}  // namespace k5::optest
