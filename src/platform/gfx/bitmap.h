#pragma once
// Bitmaps: pictures in memory, our own pictures by resource id, and pictures read from files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

namespace pf {

class Bitmap {
 public:
  Bitmap();  // a null bitmap
  Bitmap(int width, int height, Colour fill = {255, 255, 255});
  ~Bitmap();
  Bitmap(const Bitmap&);
  Bitmap& operator=(const Bitmap&);

  // The program's own picture with this id; a null bitmap when there is none.
  static Bitmap resource(int id);
  // A picture file in any format the platform reads; a null bitmap when it cannot be read.
  static Bitmap load(const std::string& path);

  bool isNull() const;
  int width() const;
  int height() const;
  // (x, y) counted from the lower left.
  Colour pixel(int x, int y) const;
  // Red, green and blue bytes, rows from the bottom up, no padding between rows.
  std::vector<std::uint8_t> rgbRowsBottomUp() const;
  bool savePng(const std::string& path) const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
