// Atari ST pictures: DEGAS and NEOchrome (a copy of the screen) and Tiny (the screen compressed).
//
// All three hold the ST's 32000-byte screen: in low resolution 320 × 200 pixels in 4 bit planes,
// in medium 640 × 200 in 2, in high 640 × 400 in 1. Every 16 pixels of a row are one big-endian word
// per plane, side by side; the leftmost pixel is bit 15, and plane k gives bit k of the colour index.
// None of the formats has a signature: the reader is chosen by the file's name, so each decoder checks
// what little it can (the resolution, the length) before it takes the file for a picture.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/atari.h"
#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr std::size_t kScreenBytes = 32000;
constexpr std::size_t kScreenWords = kScreenBytes / 2;

using StPalette = std::array<std::uint16_t, 16>;

// A palette word is 0000 0RRR 0GGG 0BBB.
std::uint8_t stLevel(unsigned c) { return static_cast<std::uint8_t>((c & 7) << 5 | (c & 7) << 2); }

bool readPalette(ByteReader& in, StPalette& palette) {
  for (auto& word : palette) word = in.u16be();
  return in.ok();
}

// Each byte of a plane word spreads into eight pixels at once: bit 7 of the byte becomes bit 0 of
// the first pixel's byte, bit 0 of the eighth's (pixel i is byte i of the number, counted from the
// low end).
constexpr std::array<std::uint64_t, 256> kSpread = [] {
  std::array<std::uint64_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned i = 0; i < 8; ++i)
      if (v & (0x80u >> i)) t[v] |= std::uint64_t{1} << (8 * i);
  return t;
}();

void putPixels(std::uint8_t* out, std::uint64_t eight) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &eight, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(eight >> (8 * i));
  }
}

// The screen's rows into the plane, a row at a time: every 16 pixels are one word per plane, side by
// side. `word(k)` gives screen word k.
template <int kPlanes, class Word>
void convertRows(const Word& word, std::uint8_t* out, std::size_t width, std::size_t height) {
  const std::size_t groups = width / 16;
  std::size_t k = 0;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t g = 0; g < groups; ++g, out += 16) {
      std::uint64_t left = 0, right = 0;  // pixels 0-7 and 8-15
      for (int p = 0; p < kPlanes; ++p, ++k) {
        const std::uint16_t w = word(k);
        left |= kSpread[w >> 8] << p;
        right |= kSpread[w & 0xFF] << p;
      }
      putPixels(out, left);
      putPixels(out + 8, right);
    }
}

// Turns a screen (its 16000 words in the ST's order) into the record's picture.
template <class Word>
const char* showScreen(AsyncLoadData& r, int resolution, const StPalette& stPalette, const Word& screen) {
  static constexpr int kWidth[] = {320, 640, 640}, kHeight[] = {200, 200, 400};
  const int width = kWidth[resolution], height = kHeight[resolution];
  Plane8 raw8 = newPlane8(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  Plane8 palette = newPlane8(kPaletteSize);
  if (!raw8 || !palette) return kOutOfMemory;
  for (int i = 0; i < 16; ++i) {
    std::uint16_t word = stPalette[static_cast<std::size_t>(i)];
    (*palette)[static_cast<std::size_t>(i)] = stLevel(word >> 8);
    (*palette)[static_cast<std::size_t>(256 + i)] = stLevel(word >> 4);
    (*palette)[static_cast<std::size_t>(512 + i)] = stLevel(word);
  }
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  switch (resolution) {
    case 0: convertRows<4>(screen, raw8->data(), w, h); break;
    case 1: convertRows<2>(screen, raw8->data(), w, h); break;
    default: convertRows<1>(screen, raw8->data(), w, h); break;
  }
  r.width = width;
  r.height = height;
  r.raw8 = raw8;
  r.palette = palette;
  return nullptr;
}

const char* showStoredScreen(AsyncLoadData& r, ByteReader& in, int resolution, const StPalette& palette) {
  if (!in.has(kScreenBytes)) return kFileCorrupt;
  const std::uint8_t* bytes = in.here();
  auto word = [bytes](std::size_t k) { return static_cast<std::uint16_t>(bytes[2 * k] << 8 | bytes[2 * k + 1]); };
  return showScreen(r, resolution, palette, word);
}

}  // namespace

// DEGAS: the resolution word, 16 palette words, the screen (DEGAS Elite adds animation data after it).
const char* DecodeDEGAS(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  if (in.size() < 34 + kScreenBytes) return kFileCorrupt;
  std::uint16_t resolution = in.u16be();
  // Compressed DEGAS Elite pictures set the top bit; they are not read.
  if (resolution > 2) return kInvalidHeader;
  StPalette palette;
  readPalette(in, palette);
  return showStoredScreen(r, in, resolution, palette);
}

// NEOchrome: a flag word, the resolution word, 16 palette words, animation and a name up to byte 128,
// then the screen.
const char* DecodeNEO(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  if (in.size() < 128 + kScreenBytes) return kFileCorrupt;
  in.skip(2);
  std::uint16_t resolution = in.u16be();
  if (resolution > 2) return kInvalidHeader;
  StPalette palette;
  readPalette(in, palette);
  in.seek(128);
  return showStoredScreen(r, in, resolution, palette);
}

// Tiny: the resolution byte (3 to 5: the same resolutions with 4 bytes of colour animation after it),
// 16 palette words, the number of control bytes and of data words, the control bytes, the data words.
//
// Control bytes, as the format's author published them:
//   0        a word from the control bytes gives how often the next data word repeats
//   1        a word from the control bytes gives how many data words follow as they are
//   2..127   the next data word repeats that often
//   128..255 256 − the byte data words follow as they are
// The expanded words run down the screen in columns: all 200 rows of word 0 of each row, then of
// word 4, 8, ... 76, then the same for words 1, 5, ..., then 2, 6, ... and 3, 7, ....
const char* DecodeTiny(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  unsigned resolution = in.u8();
  if (resolution > 5) return kInvalidHeader;
  if (resolution > 2) in.skip(4);
  StPalette palette;
  readPalette(in, palette);
  std::size_t controlCount = in.u16be();
  std::size_t dataBytes = 2 * std::size_t{in.u16be()};
  if (!in.ok() || controlCount > in.left()) return kFileCorrupt;
  // The data words are as many as the header says, or as the file holds when it ends sooner; what
  // follows them is not picture.
  ByteReader control(in.here(), controlCount);
  ByteReader data(in.here() + controlCount, std::min(dataBytes, in.left() - controlCount));

  std::vector<std::uint16_t> expanded(kScreenWords);
  std::size_t out = 0;
  auto repeat = [&](std::size_t times) {
    std::uint16_t word = data.u16be();
    if (!data.ok()) return false;
    times = std::min(times, kScreenWords - out);
    std::fill_n(expanded.begin() + static_cast<std::ptrdiff_t>(out), times, word);
    out += times;
    return true;
  };
  auto copy = [&](std::size_t words) {
    for (; words > 0 && out < kScreenWords; --words) {
      std::uint16_t word = data.u16be();
      if (!data.ok()) return false;
      expanded[out++] = word;
    }
    return true;
  };
  bool going = true;
  while (going && out < kScreenWords && control.left() > 0) {
    unsigned c = control.u8();
    if (c == 0 || c == 1) {
      std::size_t count = control.u16be();
      if (!control.ok()) break;
      going = c == 0 ? repeat(count) : copy(count);
    } else if (c < 128) {
      going = repeat(c);
    } else {
      going = copy(256 - c);
    }
  }
  // What is not expanded stays 0; a file that gives no word at all is no picture.
  if (out == 0) return kFileCorrupt;

  // Screen word 4j + k of line y (80 words a line, in every resolution) is word 200j + y of set k.
  const std::uint16_t* sets = expanded.data();
  auto word = [sets](std::size_t index) {
    const std::size_t line = index / 80, column = index % 80;
    return sets[(column & 3) * 4000 + (column >> 2) * 200 + line];
  };
  return showScreen(r, static_cast<int>(resolution % 3), palette, word);
}

const char* degas_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "DEGAS", FrameLock::None, DecodeDEGAS);
}

const char* neo_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "NEO", FrameLock::None, DecodeNEO);
}

const char* tiny_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "TINY", FrameLock::None, DecodeTiny);
}

}  // namespace k5
