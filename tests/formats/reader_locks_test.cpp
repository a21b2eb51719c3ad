// Readers run side by side: none takes the program-wide loader lock, and decodes that overlap give
// what one at a time gives.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "formats/format_frame.h"
#include "formats/formats.h"
#include "platform/os/files.h"
#include "reader_support.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

struct Picture {
  std::string token;
  std::string path;
};

// What a decode gave, to compare runs.
struct Result {
  std::string error;
  int width = 0, height = 0;
  Bytes raw8, raw24, palette;
  std::vector<std::uint16_t> raw48;
  bool operator==(const Result&) const = default;
};

Result decodeOnce(const Picture& p) {
  AsyncLoadData r;
  r.sync = true;
  Result out;
  const char* error = readByToken(p.token, p.path, r);
  out.error = error ? error : "";
  out.width = r.width;
  out.height = r.height;
  if (r.raw8) out.raw8 = *r.raw8;
  if (r.raw24) out.raw24 = *r.raw24;
  if (r.raw48) out.raw48 = *r.raw48;
  if (r.palette) out.palette = *r.palette;
  return out;
}

}  // namespace

TEST(ReaderLocks, EveryFormatDecodesWhileTheLoaderLockIsHeldAndOverlappingDecodesAgree) {
  k5test::TempDir dir;
  const int w = 320, h = 200;  // ComputerEyes pictures come in this size only
  std::vector<std::uint8_t> rgb, index;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
                             static_cast<std::uint8_t>((x ^ y) & 0xFF)});
      index.push_back(static_cast<std::uint8_t>((x / 7 + y / 5) % 2));
    }
  std::vector<Picture> pictures;
  for (const char* token : {"BMP", "GIF", "PNG", "TARGA", "CE", "IRIS", "SUNRAS", "XBM", "XPM", "LJPEG", "JPEG12"}) {
    AsyncSaveData s = k5test::saveRecord8(w, h, index, k5test::planarPalette({{0, 0, 0}, {250, 240, 10}}));
    s.paletteBits = 1;
    if (std::string(token) != "GIF" && std::string(token) != "XPM" && std::string(token) != "XBM")
      s.raw24 = std::make_shared<Bytes>(rgb);
    if (std::string(token) == "JPEG12") {
      s.raw48 = std::make_shared<std::vector<std::uint16_t>>(rgb.begin(), rgb.end());
      for (auto& v : *s.raw48) v = static_cast<std::uint16_t>(v * 257);
      s.rowsBottomUp = true;
      s.quality = 90;
    }
    const std::string path = dir.file(std::string("picture.") + token);
    const char* error = writeByToken(std::string(token) == "JPEG12" ? "JPEG" : token, path, s);
    if (std::string(token) == "JPEG12" && error) continue;  // no 12-bit library in this build
    ASSERT_EQ(error, nullptr) << token << ": " << error;
    // The 12-bit and lossless files are read as loads read them: the 8-bit reader hands them on.
    const bool jpeg = std::string(token) == "JPEG12" || std::string(token) == "LJPEG";
    pictures.push_back({jpeg ? "JPEG" : token, path});
  }
  {
    // Netpbm's raw colour form, which the PBM reader streams.
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.append(rgb.begin(), rgb.end());
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("picture.ppm"), ppm));
    pictures.push_back({"PBM", dir.file("picture.ppm")});
  }

  std::vector<Result> alone;
  for (const Picture& p : pictures) {
    alone.push_back(decodeOnce(p));
    EXPECT_EQ(alone.back().error, "") << p.token;
    EXPECT_EQ(alone.back().width, w) << p.token;
  }

  // Three decodes of every picture at once, all while another load of some format would hold the
  // loader lock: nothing here waits for it.
  constexpr int kRounds = 3;
  std::vector<Result> together(pictures.size() * kRounds);
  ASSERT_TRUE(k5test::runsWhileTheLoaderLockIsHeld([&] {
    std::vector<std::future<void>> runs;
    for (std::size_t i = 0; i < together.size(); ++i)
      runs.push_back(std::async(std::launch::async, [&, i] { together[i] = decodeOnce(pictures[i % pictures.size()]); }));
    for (auto& r : runs) r.get();
    return true;
  }));
  for (std::size_t i = 0; i < together.size(); ++i)
    EXPECT_TRUE(together[i] == alone[i % pictures.size()]) << pictures[i % pictures.size()].token;
}
