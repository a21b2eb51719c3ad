#pragma once
// The ImageKeeper rows of the method table: size and depth, pixel reads, blank, refresh, copy,
// load, merge dark and the five painted elements. They act on the keeper of the target token and
// touch no window, so they live with the language and run wherever the keeper lives.

#include <optional>
#include <string>

namespace k5 {

class image_keeper;

// Installs the actions of the rows "ik.*". Call at start, before any script runs.
void installImageKeeperRows();

// The colour sample a script reads at (x, y): x and y are clamped to the image, y counts rows from
// the top. channel 0, 1, 2 is red, green, blue; 3 is grey; 4 is alpha. The last colour plane of
// 8, 24 and 48 bits gives the value (48 bits up to 65535); without a colour plane it is 0. Alpha
// is 0 … 255 (a 16-bit sample >> 8), 255 without an alpha plane.
int scriptPixel(const image_keeper& keeper, int x, int y, int channel);

// Darkens the destination towards the source by weight percent / 100: each sample becomes the
// smaller of itself and the blend, rounded to even. The destination is made 24-bit first and,
// with whiteFirst, filled with white. The source is read at the destination's pixel index only
// where it has pixels (24-bit, else 8-bit through its palette, else 48-bit >> 8).
void mergeDark(image_keeper& destination, const image_keeper& source, int percent, bool whiteFirst);

}  // namespace k5
