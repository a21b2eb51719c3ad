#pragma once
// Plain pictures for the operation tests: samples as ints, row 0 at the bottom, so that the
// reference rules in the tests can be written as plainly as the routines' definitions, and keepers
// made from them and read back into them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/random15.h"
#include "image/image_keeper.h"
#include "image/perform_task.h"
#include "operations/frame.h"

namespace k5::optest {

struct Picture {
  int w = 0, h = 0;
  Depth depth = Depth::Rgb24;
  std::vector<int> samples;  // 3 per pixel (24, 48 bits) or 1 (8-bit indices)
  std::vector<int> palette;  // 768 planar bytes at 8 bits
  std::vector<int> alpha8;   // optional, 1 per pixel

  int channels() const { return depth == Depth::Indexed8 ? 1 : 3; }
  int maxValue() const { return depth == Depth::Rgb48 ? 65535 : 255; }
  int& at(int x, int y, int c = 0) { return samples[static_cast<std::size_t>((y * w + x) * channels() + c)]; }
  int at(int x, int y, int c = 0) const { return samples[static_cast<std::size_t>((y * w + x) * channels() + c)]; }
  bool operator==(const Picture&) const = default;
};

inline std::string depthName(Depth d) {
  return d == Depth::Indexed8 ? "8-bit" : d == Depth::Rgb24 ? "24-bit" : "48-bit";
}

// A w × h picture of random samples; at 8 bits random indices into a random colour palette.
inline Picture randomPicture(int w, int h, Depth depth, std::uint32_t seed) {
  Random15 random(seed);
  Picture p;
  p.w = w, p.h = h, p.depth = depth;
  p.samples.resize(static_cast<std::size_t>(w * h * p.channels()));
  for (int& s : p.samples) s = depth == Depth::Rgb48 ? (random.next() * 2 + (random.next() & 1)) : random.next() & 255;
  if (depth == Depth::Indexed8) {
    p.palette.resize(768);
    for (int& v : p.palette) v = random.next() & 255;
  }
  return p;
}

inline Picture filled(int w, int h, Depth depth, const std::function<int(int x, int y, int c)>& fn) {
  Picture p;
  p.w = w, p.h = h, p.depth = depth;
  p.samples.resize(static_cast<std::size_t>(w * h * p.channels()));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < p.channels(); ++c) p.at(x, y, c) = fn(x, y, c);
  if (depth == Depth::Indexed8) {
    p.palette.resize(768);
    for (int i = 0; i < 256; ++i)
      p.palette[static_cast<std::size_t>(i)] = p.palette[256 + static_cast<std::size_t>(i)] =
          p.palette[512 + static_cast<std::size_t>(i)] = i;
  }
  return p;
}

inline std::unique_ptr<image_keeper> keeperOf(const Picture& p) {
  auto k = std::make_unique<image_keeper>();
  const std::size_t n = static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h);
  Planes planes;
  if (p.depth == Depth::Indexed8) {
    planes.raw8 = newPlane8(n);
    planes.rgb = newPlane8(kPaletteSize);
    for (std::size_t i = 0; i < n; ++i) (*planes.raw8)[i] = static_cast<std::uint8_t>(p.samples[i]);
    for (std::size_t i = 0; i < kPaletteSize; ++i) (*planes.rgb)[i] = static_cast<std::uint8_t>(p.palette[i]);
  } else if (p.depth == Depth::Rgb24) {
    planes.raw24 = newPlane8(n * 3);
    for (std::size_t i = 0; i < n * 3; ++i) (*planes.raw24)[i] = static_cast<std::uint8_t>(p.samples[i]);
  } else {
    planes.raw48 = newPlane16(n * 3);
    for (std::size_t i = 0; i < n * 3; ++i) (*planes.raw48)[i] = static_cast<std::uint16_t>(p.samples[i]);
  }
  if (!p.alpha8.empty()) {
    planes.alpha8 = newPlane8(n);
    for (std::size_t i = 0; i < n; ++i) (*planes.alpha8)[i] = static_cast<std::uint8_t>(p.alpha8[i]);
  }
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, p.w - 1, p.h - 1, p.w, p.h, planes, true);
  return k;
}

// The keeper's picture at its deepest colour plane (with its palette at 8 bits, and its 8-bit
// opacity when it has one).
inline Picture pictureOf(const image_keeper& k) {
  Picture p;
  p.w = k.width(), p.h = k.height();
  const std::size_t n = static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h);
  if (k.raw48()) {
    p.depth = Depth::Rgb48;
    p.samples.assign(k.raw48()->begin(), k.raw48()->begin() + static_cast<std::ptrdiff_t>(n * 3));
  } else if (k.raw24()) {
    p.depth = Depth::Rgb24;
    p.samples.assign(k.raw24()->begin(), k.raw24()->begin() + static_cast<std::ptrdiff_t>(n * 3));
  } else if (k.raw8()) {
    p.depth = Depth::Indexed8;
    p.samples.assign(k.raw8()->begin(), k.raw8()->begin() + static_cast<std::ptrdiff_t>(n));
    if (k.rgb()) p.palette.assign(k.rgb()->begin(), k.rgb()->begin() + 768);
  }
  if (k.alpha8()) p.alpha8.assign(k.alpha8()->begin(), k.alpha8()->begin() + static_cast<std::ptrdiff_t>(n));
  return p;
}

// The picture at 24 or 48 bits as the keeper's conversions make it: an 8-bit one through its
// palette, a 48-bit one >> 8 for 24 bits, a 24-bit one × 257 for 48 bits.
inline Picture asDepth(const Picture& p, Depth depth) {
  if (p.depth == depth) return p;
  Picture out;
  out.w = p.w, out.h = p.h, out.depth = depth, out.alpha8 = p.alpha8;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      for (int c = 0; c < 3; ++c) {
        int v = p.depth == Depth::Indexed8 ? p.palette[static_cast<std::size_t>(256 * c + p.at(x, y))] : p.at(x, y, c);
        if (p.depth == Depth::Rgb48 && depth == Depth::Rgb24) v >>= 8;
        if (p.depth != Depth::Rgb48 && depth == Depth::Rgb48) v *= 257;
        out.samples.push_back(v);
      }
  return out;
}

inline TaskRectangle wholeOf(const Picture& p) { return TaskRectangle{0, 0, p.w - 1, p.h - 1, p.w, p.h}; }

// One task as the engine runs it (runTask): the source and the working keeper are the task's own
// snapshots; a null working keeper starts as the source, as at an image user's first run.
struct TaskRun {
  TaskOutcome outcome = TaskOutcome::UnknownName;
  std::unique_ptr<image_keeper> source, working;
  TaskRectangle result;
  Random15 random;
};

inline TaskRun runTaskOn(const std::string& name, const ArgumentBlock& block, const image_keeper& source,
                         const image_keeper* working, const TaskRectangle& rect, int threads) {
  AsyncTaskData record;
  record.name = name;
  record.args = block;
  record.source = taskSnapshot(source);
  record.working = taskSnapshot(working ? *working : source);
  record.work.currentSource = record.source.get();
  record.work.working = record.working.get();
  record.work.task = record.work.result = rect;
  record.work.threads = threads;
  TaskRun run;
  run.outcome = runTask(record);
  run.source = std::move(record.source);
  run.working = std::move(record.working);
  run.result = record.work.result;
  run.random = record.work.random;
  return run;
}

inline TaskRun runTaskOn(const std::string& name, const ArgumentBlock& block, const Picture& source,
                         const Picture* working, const TaskRectangle& rect, int threads) {
  auto s = keeperOf(source);
  std::unique_ptr<image_keeper> w = working ? keeperOf(*working) : nullptr;
  return runTaskOn(name, block, *s, w.get(), rect, threads);
}

}  // namespace k5::optest
