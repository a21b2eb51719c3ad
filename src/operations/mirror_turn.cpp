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

// One pixel of Spp samples.
template <std::size_t Spp, class T>
inline void copyPixel(T* __restrict to, const T* __restrict from) {
  for (std::size_t c = 0; c < Spp; ++c) to[c] = from[c];
}

// The source's pixels of the rectangle to their mirrored places: (w − 1 − x, y) left to right, else
// (x, h − 1 − y).
template <std::size_t Spp, class T>
void mirrorPlane(const OperationTask& t, const T* in, T* out, bool leftToRight) {
  const TaskRectangle& r = t.task;
  const std::size_t w = static_cast<std::size_t>(r.width), x1 = static_cast<std::size_t>(r.x1);
  const int h = r.height;
  const std::size_t span = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  forRows(t, r.y1, r.y2, [=](int first, int last) {
    // Locals of the loop's own: a store of a byte may alias anything in memory, the closure too.
    const std::size_t count = span;
    for (int y = first; y <= last; ++y) {
      const T* s = in + (static_cast<std::size_t>(y) * w + x1) * Spp;
      if (leftToRight) {
        T* o = out + (static_cast<std::size_t>(y) * w + (w - 1 - x1)) * Spp;
        for (std::size_t x = 0; x < count; ++x, s += Spp, o -= Spp) copyPixel<Spp>(o, s);
      } else {
        T* o = out + (static_cast<std::size_t>(h - 1 - y) * w + x1) * Spp;
        std::memcpy(o, s, span * Spp * sizeof(T));
      }
    }
  });
}

// The source's pixels of the rectangle to their places in the turned picture, which is h pixels wide
// and w high: clockwise (x, y) goes to row w − 1 − x, column y; counter-clockwise to row x, column
// h − 1 − y. Each source pixel has a place of its own, so a changed rectangle updates exactly the
// turned pixels it became.
template <std::size_t Spp, bool Clockwise, class T>
void turnPlane(const OperationTask& t, const T* in, T* out) {
  const TaskRectangle& r = t.task;
  const std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height);
  // Tiles keep both the rows read and the rows written in the cache; within a tile each turned row
  // is written in order.
  constexpr int kTile = 64;
  const int x1 = r.x1, x2 = r.x2;
  forRows(t, r.y1, r.y2, [=](int first, int last) {
    // Locals of the loop's own: a store of a byte may alias anything in memory, the closure too.
    const std::size_t rowLength = w, height = h, step = w * Spp;
    for (int ty = first; ty <= last; ty += kTile) {
      const std::size_t y0 = static_cast<std::size_t>(ty);
      const std::size_t rows = static_cast<std::size_t>(std::min(last, ty + kTile - 1) - ty + 1);
      for (int tx = x1; tx <= x2; tx += kTile) {
        const int xEnd = std::min(x2, tx + kTile - 1);
        for (int x = tx; x <= xEnd; ++x) {
          const std::size_t sx = static_cast<std::size_t>(x);
          const T* s = in + (y0 * rowLength + sx) * Spp;
          if (Clockwise) {
            T* o = out + ((rowLength - 1 - sx) * height + y0) * Spp;
            for (std::size_t k = 0; k < rows; ++k, s += step, o += Spp) copyPixel<Spp>(o, s);
          } else {
            T* o = out + (sx * height + (height - 1 - y0)) * Spp;
            for (std::size_t k = 0; k < rows; ++k, s += step, o -= Spp) copyPixel<Spp>(o, s);
          }
        }
      }
    }
  });
}

template <class T>
void mirrorPlane(const OperationTask& t, const T* in, T* out, std::size_t spp, bool leftToRight) {
  if (spp == 3)
    mirrorPlane<3>(t, in, out, leftToRight);
  else
    mirrorPlane<1>(t, in, out, leftToRight);
}

template <class T>
void turnPlane(const OperationTask& t, const T* in, T* out, std::size_t spp, bool clockwise) {
  if (spp == 3)
    clockwise ? turnPlane<3, true>(t, in, out) : turnPlane<3, false>(t, in, out);
  else
    clockwise ? turnPlane<1, true>(t, in, out) : turnPlane<1, false>(t, in, out);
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
