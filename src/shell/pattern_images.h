#pragma once
// The line and fill patterns named by the settings "borderPattern" and "foregroundPattern", as
// pictures and as images for the drawing code and the cut-out and drop-shadow operations.
// The images can be asked for from any thread: an image handed out stays valid while its user
// holds it, even when the patterns are loaded again meanwhile.

#include <cstdint>
#include <memory>
#include <vector>

namespace k5 {

struct PatternImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // red, green, blue; rows from the bottom up, no padding
};

// Loads both pattern pictures from the files the settings name (start-up's first tick). A setting
// that is missing leaves its picture as it was; a file that cannot be read leaves none.
void loadPatternBitmaps();
// Makes the pattern images from the pictures (the one of a missing picture is null).
void readyPatternImageKeepers();
std::shared_ptr<const PatternImage> linePatternImage();
std::shared_ptr<const PatternImage> fillPatternImage();
bool hasLinePatternBitmap();
bool hasFillPatternBitmap();
// Drops the pictures and the images (shut-down).
void releasePatterns();

}  // namespace k5
