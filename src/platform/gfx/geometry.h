#pragma once
// Points, sizes and rectangles in the system's coordinates: origin at the lower left, y grows upwards.

namespace pf {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  Point position() const { return {x, y}; }
  Size size() const { return {width, height}; }
  int right() const { return x + width; }  // one past the last column
  int top() const { return y + height; }   // one past the last row
  bool operator==(const Rect&) const = default;
};

// What lies around a rectangle on each side.
struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return left + right; }
  int height() const { return top + bottom; }
  bool operator==(const Margins&) const = default;
};

// A colour as one number: red << 16 | green << 8 | blue.
struct Colour {
  unsigned char red = 0, green = 0, blue = 0;
  static Colour rgb(unsigned value) {
    return {static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  }
  unsigned value() const { return unsigned(red) << 16 | unsigned(green) << 8 | blue; }
  bool operator==(const Colour&) const = default;
};

}  // namespace pf
