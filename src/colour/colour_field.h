#pragma once
// The colour selector's 256 × 256 field as pixels: the true-colour field with its lower-left block
// in one of three kinds, and the palette grid of 16 × 16 cells. Pictures are 256 rows of 768 bytes,
// blue, green, red a pixel, the bottom row first (row y is the field's row y).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace k5 {

constexpr int kFieldSide = 256;
constexpr std::size_t kFieldRowBytes = 768;
constexpr std::size_t kFieldBytes = kFieldRowBytes * kFieldSide;  // 196,608
constexpr int kFieldKinds = 3;

struct FieldColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const FieldColour&) const = default;
};

// Every pixel of the field: blue 2x, red 2y (each mod 256), green the distance from (128, 128)
// times √2, mod 256.
void fillField(std::uint8_t* bgr);
// The block of pixels with x and y in 0..127 in the kind (0, 1 or 2), its bottom row and left column
// reaching a full 255.
void fillBlock(std::uint8_t* bgr, int kind);
FieldColour pixelAt(const std::uint8_t* bgr, int x, int y);
bool inField(int x, int y);

// The field as the whole program shares it: one buffer, the field kind and the cross outlive every
// selector window.
struct ColourFieldState {
  std::vector<std::uint8_t> buffer;  // empty while there is none
  int kind = 0;
  int blockKind = -1;  // the kind the block in the buffer was built for; -1 none
  int crossX = -1, crossY = -1;  // x −1: no cross

  bool hasBuffer() const { return !buffer.empty(); }
  // Makes the buffer when there is none and the block when it is not of the field kind. Null when
  // the memory for it cannot be had.
  const std::uint8_t* build();
  void freeBuffer();
  bool hasCross() const { return crossX != -1; }
  void forgetCross() { crossX = crossY = -1; }
  void stepKind() { kind = (kind + 1) % kFieldKinds; }
};
ColourFieldState& colourField();

// The palette grid: entry i lies in column i div 16 from the left and row i mod 16 from the top.
struct CellCorner {
  int x = 0, y = 0;
};
// The lower-left corner of entry i's 16 × 16 cell.
CellCorner cellOf(int entry);
// The entry of a field point (divisions truncate toward zero; negative for points left of the grid).
int entryAt(int x, int y);
// The grid of the planar palette (256 reds, greens, blues) into the picture.
void fillGrid(std::uint8_t* bgr, const std::uint8_t* palette);
// Entry i's cell in the colour: all of it, or the 14 × 14 pixels inside its one-pixel border.
void fillCell(std::uint8_t* bgr, int entry, FieldColour colour, bool insideOnly);

}  // namespace k5
