// Mirror and quarter turn: pixels move, their values stay, at every depth. The mask and opacity
// planes move with the colour, so a picture with a transparent corner keeps it on its own corner.
// "Rotate" (a turn by any angle) computes nothing here: the rotate canvas turns images.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

// The source's pixels of the rectangle to their mirrored places: (w − 1 − x, y) left to right, else
// (x, h − 1 − y). spp samples per pixel.
template <class T>
void mirrorPlane(const OperationTask& t, const T* in, T* out, std::size_t spp, bool leftToRight) {
  const TaskRectangle& r = t.task;
  const std::size_t w = static_cast<std::size_t>(r.width);
  const int h = r.height;
  const std::size_t span = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  forRows(t, r.y1, r.y2, [&](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const T* s = in + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(r.x1)) * spp;
      if (leftToRight) {
        T* o = out + (static_cast<std::size_t>(y) * w + (w - 1 - static_cast<std::size_t>(r.x1))) * spp;
        for (std::size_t x = 0; x < span; ++x, s += spp, o -= spp)
          for (std::size_t c = 0; c < spp; ++c) o[c] = s[c];
      } else {
        T* o = out + (static_cast<std::size_t>(h - 1 - y) * w + static_cast<std::size_t>(r.x1)) * spp;
        std::memcpy(o, s, span * spp * sizeof(T));
      }
    }
  });
}

// The source's pixels of the rectangle to their places in the turned picture, which is h pixels wide
// and w high: clockwise (x, y) goes to row w − 1 − x, column y; counter-clockwise to row x, column
// h − 1 − y. Each source pixel has a place of its own, so a changed rectangle updates exactly the
// turned pixels it became.
template <class T>
void turnPlane(const OperationTask& t, const T* in, T* out, std::size_t spp, bool clockwise) {
  const TaskRectangle& r = t.task;
  const std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height);
  // Tiles keep both the rows read and the columns written in the cache.
  constexpr int kTile = 64;
  forRows(t, r.y1, r.y2, [&](int first, int last) {
    for (int ty = first; ty <= last; ty += kTile) {
      const int yEnd = std::min(last, ty + kTile - 1);
      for (int tx = r.x1; tx <= r.x2; tx += kTile) {
        const int xEnd = std::min(r.x2, tx + kTile - 1);
        for (int y = ty; y <= yEnd; ++y) {
          const std::size_t sy = static_cast<std::size_t>(y);
          const T* s = in + (sy * w + static_cast<std::size_t>(tx)) * spp;
          for (int x = tx; x <= xEnd; ++x, s += spp) {
            const std::size_t sx = static_cast<std::size_t>(x);
            const std::size_t to = clockwise ? (w - 1 - sx) * h + sy : sx * h + (h - 1 - sy);
            T* o = out + to * spp;
            for (std::size_t c = 0; c < spp; ++c) o[c] = s[c];
          }
        }
      }
    }
  });
}

// Moves every plane of the picture: the colour plane of the depth, and beside it the mask and
// opacity planes the source has. An 8-bit picture's indices keep their colours: the working keeper
// takes the source's palette with them.
template <class Move>
void moveEveryPlane(OperationTask& t, Move move) {
  const Rewrite how = coversImage(t.task) ? Rewrite::All : Rewrite::Part;
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8: {
      const std::uint8_t* in = sourceIndices(t);
      move(in, writableIndices(t, how), 1);
      copyPalette(t);
      break;
    }
    case Depth::Rgb24: {
      const std::uint8_t* in = sourceRgb24(t);
      move(in, writableRgb24(t, how), 3);
      break;
    }
    case Depth::Rgb48: {
      const std::uint16_t* in = sourceRgb48(t);
      move(in, writableRgb48(t, how), 3);
      break;
    }
  }
  for (const PixelPlanes8& p : companionPlanes8(t, how)) move(p.from, p.to, 1);
  for (const PixelPlanes16& p : companionPlanes16(t, how)) move(p.from, p.to, 1);
}

void mirror(OperationTask& t, int flag) {
  const bool leftToRight = flag == 1;
  moveEveryPlane(t, [&](const auto* in, auto* out, std::size_t spp) { mirrorPlane(t, in, out, spp, leftToRight); });
  // The rows handed to the target are the mirror of the changed rows.
  t.result = mirroredRectangle(t.task, leftToRight);
}

void rotate90(OperationTask& t, int flag) {
  const bool clockwise = flag == 1;
  moveEveryPlane(t, [&](const auto* in, auto* out, std::size_t spp) { turnPlane(t, in, out, spp, clockwise); });
  // The planes keep their w·h samples, read now as an image h wide and w high, and the target takes
  // the whole turned image.
  const int w = t.task.width, h = t.task.height;
  t.working->setWidth(h);
  t.working->setHeight(w);
  t.result = turnedImage(w, h);
}

}  // namespace

void installMirrorTurnRoutines() {
  installRoutine(RoutineId::mirror, [](OperationTask& t, const RoutineArgs& a) { mirror(t, intArg(a, 0)); });
  installRoutine(RoutineId::rotate90, [](OperationTask& t, const RoutineArgs& a) { rotate90(t, intArg(a, 0)); });
}

}  // namespace k5
