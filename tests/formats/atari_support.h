#pragma once
// Atari ST screens for the DEGAS, NEO and Tiny tests: pictures of colour indices turned into the
// ST's interleaved bit-plane words, and palettes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/reader_support.h"

namespace k5test {

struct StMode {
  int width, height, planes;
};
inline StMode stMode(int resolution) {
  static constexpr StMode kModes[] = {{320, 200, 4}, {640, 200, 2}, {640, 400, 1}};
  return kModes[resolution];
}

// Colour indices of a picture with every colour of the resolution and no long runs.
inline std::vector<std::uint8_t> stPattern(int resolution) {
  StMode m = stMode(resolution);
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y / 7) % (1 << m.planes)));
  return indices;
}

// The 16000 screen words of a picture: per 16 pixels one word per plane, the leftmost pixel in bit 15.
inline std::vector<std::uint16_t> stScreen(const std::vector<std::uint8_t>& indices, int resolution) {
  StMode m = stMode(resolution);
  std::vector<std::uint16_t> words;
  for (int y = 0; y < m.height; ++y)
    for (int group = 0; group < m.width / 16; ++group)
      for (int p = 0; p < m.planes; ++p) {
        std::uint16_t word = 0;
        for (int i = 0; i < 16; ++i)
          if ((indices[static_cast<std::size_t>(y * m.width + group * 16 + i)] >> p) & 1) word = static_cast<std::uint16_t>(word | (0x8000 >> i));
        words.push_back(word);
      }
  return words;
}

inline std::string wordBytes(const std::vector<std::uint16_t>& words) {
  std::string out;
  for (auto w : words) put16be(out, w);
  return out;
}

using StPaletteWords = std::array<std::uint16_t, 16>;
inline StPaletteWords stPaletteWords() {
  return {0x000, 0x777, 0x700, 0x070, 0x007, 0x123, 0x456, 0x765, 0x001, 0x010, 0x100, 0x111, 0x222, 0x333, 0x444, 0x555};
}
inline std::string paletteBytes(const StPaletteWords& palette) {
  return wordBytes(std::vector<std::uint16_t>(palette.begin(), palette.end()));
}

// The colour an ST palette word shows: each 3-bit component c as (c << 5) | (c << 2).
inline std::array<int, 3> stColour(std::uint16_t word) {
  auto level = [](unsigned c) { return static_cast<int>((c & 7) << 5 | (c & 7) << 2); };
  return {level(word >> 8u), level(word >> 4u), level(word)};
}

// Checks a decoded record against the picture's indices and palette.
inline ::testing::AssertionResult showsPicture(const k5::AsyncLoadData& r, const std::vector<std::uint8_t>& indices,
                                               int resolution, const StPaletteWords& palette) {
  StMode m = stMode(resolution);
  if (r.width != m.width || r.height != m.height || !r.raw8) return ::testing::AssertionFailure() << "size " << r.width << "x" << r.height;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      std::size_t i = static_cast<std::size_t>(y * m.width + x);
      if ((*r.raw8)[i] != indices[i])
        return ::testing::AssertionFailure() << "index at " << x << "," << y << ": " << int((*r.raw8)[i]) << " for " << int(indices[i]);
    }
  for (std::size_t i = 0; i < 16; ++i) {
    std::array<int, 3> entry = {(*r.palette)[i], (*r.palette)[256 + i], (*r.palette)[512 + i]};
    if (entry != stColour(palette[i])) return ::testing::AssertionFailure() << "palette entry " << i;
  }
  return ::testing::AssertionSuccess();
}

// A decoder shows the pattern picture of every resolution in the files that makeFile builds from a
// resolution, a palette and the screen words.
template <class MakeFile>
void expectEveryResolution(const char* (*decoder)(k5::AsyncLoadData&), MakeFile makeFile) {
  for (int resolution : {0, 1, 2}) {
    auto indices = stPattern(resolution);
    auto d = decode(decoder, makeFile(resolution, stPaletteWords(), stScreen(indices, resolution)));
    ASSERT_FALSE(d.error) << resolution << ": " << d.error;
    EXPECT_TRUE(showsPicture(d.record, indices, resolution, stPaletteWords())) << "resolution " << resolution;
  }
}

// Netpbm's ST readers give components of maxval 7 (or a bitmap, white 1): the level each shows here.
inline std::vector<std::uint8_t> stLevels(const Netpbm& p) {
  std::vector<std::uint8_t> out;
  for (auto s : p.asRgb().samples) out.push_back(static_cast<std::uint8_t>(p.maxval == 7 ? (s << 5 | s << 2) : (s ? 252 : 0)));
  return out;
}

}  // namespace k5test
