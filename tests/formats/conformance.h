#pragma once
// Small helpers of the PNG and GIF conformance tests: pictures with 8- or 16-bit samples written as
// PNM/PAM for the outside tools, and pixels brought to one form (RGBA, 16 bits) for comparing files
// of different kinds and maxvals.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/netpbm.h"

namespace k5test {

// Writes a P5 (channels 1), P6 (3) or P7 (2, 4) file; samples of maxval > 255 take two bytes.
inline bool writePnm(const std::string& path, int width, int height, int channels, int maxval,
                     const std::vector<std::uint16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  if (channels == 1 || channels == 3) {
    out << "P" << (channels == 1 ? 5 : 6) << "\n" << width << " " << height << "\n" << maxval << "\n";
  } else {
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << channels << "\nMAXVAL " << maxval
        << "\nTUPLTYPE " << (channels == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") << "\nENDHDR\n";
  }
  for (std::uint16_t s : samples) {
    if (maxval > 255) out.put(static_cast<char>(s >> 8));
    out.put(static_cast<char>(s & 0xFF));
  }
  return static_cast<bool>(out);
}

// Every pixel as red, green, blue and alpha of 0..65535 (alpha 65535 where the file has none).
inline std::vector<std::uint16_t> rgba16(const Netpbm& n) {
  std::vector<std::uint16_t> out;
  std::size_t pixels = static_cast<std::size_t>(n.width) * static_cast<std::size_t>(n.height);
  out.reserve(pixels * 4);
  auto scale = [&](std::uint16_t v) {
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(v) * 65535u + static_cast<std::uint32_t>(n.maxval) / 2) /
                                      static_cast<std::uint32_t>(n.maxval));
  };
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint16_t* s = n.samples.data() + p * static_cast<std::size_t>(n.depth);
    bool grey = n.depth <= 2, alpha = n.depth == 2 || n.depth == 4;
    std::uint16_t r = scale(s[0]), g = grey ? r : scale(s[1]), b = grey ? r : scale(s[2]);
    out.insert(out.end(), {r, g, b, alpha ? scale(s[n.depth - 1]) : std::uint16_t{65535}});
  }
  return out;
}

// Index of the first pixel where two pictures differ, or -1.
inline long firstDifference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i / 4);
  return -1;
}

}  // namespace k5test
