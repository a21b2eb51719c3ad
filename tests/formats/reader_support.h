#pragma once
// Helpers for the reader tests: building files byte by byte, running a decoder straight over bytes,
// reading a decoded picture as RGB, and loading a file the way the program does (through k5img:
// detection, the reader, the fall-backs).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/priority.h"
#include "image/records.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

namespace k5test {

inline void put8(std::string& s, unsigned v) { s += static_cast<char>(v & 0xFF); }
inline void put16be(std::string& s, unsigned v) {
  put8(s, v >> 8);
  put8(s, v);
}
inline void put32be(std::string& s, std::uint32_t v) {
  put16be(s, v >> 16);
  put16be(s, v);
}
inline void put16le(std::string& s, unsigned v) {
  put8(s, v);
  put8(s, v >> 8);
}
inline void put32le(std::string& s, std::uint32_t v) {
  put16le(s, v);
  put16le(s, v >> 16);
}

struct Decoded {
  const char* error = nullptr;
  k5::AsyncLoadData record;
  bool ok() const { return error == nullptr; }
};

// Runs a decoder over the bytes as the frame would hand them over (synchronous: no progress events).
inline Decoded decode(const char* (*decoder)(k5::AsyncLoadData&), std::string bytes) {
  Decoded d;
  d.record.sync = true;
  d.record.buffer = std::move(bytes);
  d.error = decoder(d.record);
  return d;
}

// Files a decoder must refuse, each with the text it must give; it must put no plane into the record.
struct Refusal {
  const char* what;
  std::string file;
  std::string error;
};
inline void expectRefusals(const char* (*decoder)(k5::AsyncLoadData&), const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    auto d = decode(decoder, c.file);
    EXPECT_EQ(std::string(d.error ? d.error : "(none)"), c.error) << c.what;
    EXPECT_FALSE(d.record.raw8 || d.record.raw24 || d.record.palette) << c.what;
  }
}

// Pixel (x, y), counted from the top left, as red, green and blue.
inline std::array<int, 3> rgbAt(const k5::AsyncLoadData& r, int x, int y) {
  std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) + static_cast<std::size_t>(x);
  if (r.raw24) return {(*r.raw24)[3 * i], (*r.raw24)[3 * i + 1], (*r.raw24)[3 * i + 2]};
  unsigned index = (*r.raw8)[i];
  const k5::Bytes& p = *r.palette;
  return {p[index], p[256 + index], p[512 + index]};
}

// Files a decoder must read, each with the top row it must give and whether that is 24-bit.
struct Shown {
  const char* what;
  std::string file;
  bool deep;
  std::vector<std::array<int, 3>> topRow;
};
inline void expectTopRows(const char* (*decoder)(k5::AsyncLoadData&), const std::vector<Shown>& cases) {
  for (const auto& c : cases) {
    auto d = decode(decoder, c.file);
    ASSERT_TRUE(d.ok()) << c.what << ": " << d.error;
    EXPECT_EQ(static_cast<bool>(d.record.raw24), c.deep) << c.what;
    std::vector<std::array<int, 3>> got;
    for (int x = 0; x < d.record.width; ++x) got.push_back(rgbAt(d.record, x, 0));
    EXPECT_EQ(got, c.topRow) << c.what;
  }
}

// The whole picture as RGB rows, top down.
inline std::vector<std::uint8_t> rgbOf(const k5::AsyncLoadData& r) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      for (int c : rgbAt(r, x, y)) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

// Loads a file through k5img into a PNM in the folder and reads that back; nullopt when k5img could
// not read the file.
inline std::optional<Netpbm> loadWithK5img(const TempDir& dir, const std::string& file) {
  std::string out = dir.file("k5img-out.pnm");
  std::remove(out.c_str());
  if (!run(k5img() + " convert '" + file + "' '" + out + "'")) return std::nullopt;
  return readNetpbm(out);
}

// Runs work on another thread while this one holds the loader lock, as a load of another format
// would: true when it finished in time and succeeded, so nothing in it waited for the lock.
inline bool runsWhileTheLoaderLockIsHeld(const std::function<bool()>& work) {
  k5::badLoaderSemaphore.lock();
  auto done = std::async(std::launch::async, work);
  bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  k5::badLoaderSemaphore.unlock();
  return finished && done.get();
}

// The samples of a picture as RGB, whatever its depth and maxval.
inline std::vector<std::uint8_t> rgb8(const Netpbm& p) { return p.asRgb().to8(); }

// Flips rows: top-down pictures against files that store the bottom row first.
inline std::vector<std::uint8_t> flipRows(const std::vector<std::uint8_t>& pixels, int width, int height,
                                          int channels) {
  std::vector<std::uint8_t> out(pixels.size());
  std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)), row,
                out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - y)));
  return out;
}

}  // namespace k5test
