/*
 * Computes the selector's pictures straight into 24-bit pixel buffers and keeps the one field
 * buffer that the program shares. fillField covers the whole picture and fillBlock then overwrites
 * its lower-left quarter, so they must run in that order; build sees to this and does the work
 * only when needed. The pixel helpers do not check coordinates, so callers pass a buffer of
 * kFieldBytes and test points with inField first.
 */
#include "colour/colour_field.h"

#include <cmath>
#include <cstring>
#include <new>

namespace k5 {

namespace {

void put(std::uint8_t* bgr, int x, int y, FieldColour c) {
  // Pixel (2, 1) starts at 768 + 6 = 774.
  std::uint8_t* p = bgr + kFieldRowBytes * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

// Keeps the low eight bits, so values wrap rather than saturate: 400 becomes 144.
std::uint8_t low(int v) { return static_cast<std::uint8_t>(v & 255); }

}  // namespace

bool inField(int x, int y) { return x >= 0 && x < kFieldSide && y >= 0 && y < kFieldSide; }

void fillField(std::uint8_t* bgr) {
  for (int y = 0; y < kFieldSide; ++y)
    for (int x = 0; x < kFieldSide; ++x) {
      double dx = x - 128, dy = y - 128;
      // At (128, 0) this gives 181; at the corner (0, 0) it is exactly 256, which low turns into
      // 0.
      int green = static_cast<int>(std::sqrt(2.0 * dx * dx + 2.0 * dy * dy));
      put(bgr, x, y, {low(2 * y), low(green), low(2 * x)});
    }
}

void fillBlock(std::uint8_t* bgr, int kind) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The third component is 0 below the block's diagonal and rises above it: at (100, 100) it
      // is 400 - 256 = 144.
      std::uint8_t d = x + y >= 128 ? low(2 * (x + y) - 256) : 0;
      std::uint8_t u = low(2 * x), v = low(2 * y);
      FieldColour c;
      // The kinds only change which component gets which ramp. Kind 0 takes the last branch and
      // keeps the red and blue of fillField.
      if (kind == 1) c = {d, u, v};
      else if (kind == 2) c = {u, v, d};
      else c = {v, d, u};
      put(bgr, x, y, c);
    }
  // 2 × 127 is 254: the bottom row and the left column end in a full 255.
  for (int n = 0; n < 128; ++n)
    for (std::size_t at : {3 * static_cast<std::size_t>(n), kFieldRowBytes * static_cast<std::size_t>(n)})
      for (int b = 0; b < 3; ++b)
        if (bgr[at + b] == 254) bgr[at + b] = 255;
}

FieldColour pixelAt(const std::uint8_t* bgr, int x, int y) {
  const std::uint8_t* p = bgr + kFieldRowBytes * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
  return {p[2], p[1], p[0]};
}

const std::uint8_t* ColourFieldState::build() {
  // freeBuffer leaves blockKind as it was, so a matching kind alone does not prove that the block
  // is in a new buffer.
  bool fresh = false;
  if (buffer.empty()) {
    try {
      buffer.resize(kFieldBytes);
    } catch (const std::bad_alloc&) {
      buffer.clear();
      return nullptr;
    }
    fillField(buffer.data());
    fresh = true;
  }
  if (fresh || blockKind != kind) {
    fillBlock(buffer.data(), kind);
    blockKind = kind;
  }
  return buffer.data();
}

void ColourFieldState::freeBuffer() {
  buffer.clear();
  // clear alone would keep the memory reserved.
  buffer.shrink_to_fit();
}

ColourFieldState& colourField() {
  static ColourFieldState state;
  return state;
}

// Entry 17 is in column 1, second from the top, so its corner is (16, 224). entryAt reverses this:
// (20, 230) gives 16 + 25 / 16 = 17.
CellCorner cellOf(int entry) { return {16 * (entry / 16), 240 - 16 * (entry % 16)}; }

int entryAt(int x, int y) { return 16 * (x / 16) + (255 - y) / 16; }

void fillCell(std::uint8_t* bgr, int entry, FieldColour colour, bool insideOnly) {
  if (entry < 0 || entry > 255) return;
  CellCorner c = cellOf(entry);
  // Both limits are inclusive: 1 to 14 is 14 pixels and leaves the border alone, 0 to 15 is the
  // full cell.
  const int from = insideOnly ? 1 : 0, to = insideOnly ? 14 : 15;
  std::uint8_t* first = bgr + kFieldRowBytes * static_cast<std::size_t>(c.y + from) + 3 * static_cast<std::size_t>(c.x + from);
  const std::size_t bytes = 3 * static_cast<std::size_t>(to - from + 1);
  for (std::size_t i = 0; i < bytes; i += 3) {
    first[i] = colour.blue;
    first[i + 1] = colour.green;
    first[i + 2] = colour.red;
  }
  // The lowest row, filled above, serves as the pattern for the rows over it.
  for (int y = from + 1; y <= to; ++y) std::memcpy(first + kFieldRowBytes * static_cast<std::size_t>(y - from), first, bytes);
}

void fillGrid(std::uint8_t* bgr, const std::uint8_t* palette) {
  for (int i = 0; i < 256; ++i) fillCell(bgr, i, {palette[i], palette[256 + i], palette[512 + i]}, false);
}

}  // namespace k5
