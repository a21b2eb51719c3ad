#pragma once
// The system's own image loader, tried for files that no reader of ours knows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pf {

struct SystemBitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width × height × 3 bytes, red, green, blue, rows bottom-up
  std::string format;             // the loader's name of the format, lower case ("bmp", "tiff", "pcx" ...)
};

// nullopt when the system cannot read the file or its size exceeds maxPixels.
std::optional<SystemBitmap> readSystemBitmap(const std::string& path, long long maxPixels);

}  // namespace pf
