#pragma once
// Helpers for conformance tests: running the outside tools and reading the PNM/PAM files they and
// k5img write, so pixels can be compared sample by sample.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace k5test {

struct Netpbm {
  int width = 0, height = 0, depth = 0;  // depth: samples per pixel
  int maxval = 0;
  std::vector<std::uint16_t> samples;  // rows top-down
  // The samples scaled to 0..255, for comparing files of different maxvals.
  std::vector<std::uint8_t> to8() const {
    std::vector<std::uint8_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
      out[i] = static_cast<std::uint8_t>((samples[i] * 255 + maxval / 2) / (maxval ? maxval : 1));
    return out;
  }
  // Grey pictures as three equal channels, to compare with colour output.
  Netpbm asRgb() const {
    if (depth != 1) return *this;
    Netpbm out = *this;
    out.depth = 3;
    out.samples.clear();
    for (auto s : samples) out.samples.insert(out.samples.end(), {s, s, s});
    return out;
  }
};

// Reads P1..P7 (plain and raw). nullopt when the file is not one.
std::optional<Netpbm> readNetpbm(const std::string& path);
bool writePpm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);
bool writePgm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& grey, int maxval = 255);

// Runs a shell command; true when it exited with 0.
bool run(const std::string& command);
bool haveTool(const std::string& name);
// The k5img program of this build.
std::string k5img();
// ImageMagick 6's convert (never whatever `convert` is first on PATH).
std::string imagemagick();

// A picture with smooth gradients and sharp edges, for format round trips.
std::vector<std::uint8_t> testPicture(int width, int height);

}  // namespace k5test
