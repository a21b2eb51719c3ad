// GIF: files from pamtogif and ImageMagick read as giftopnm reads them, hand-made files for what the
// tools never write, our files read back by giftopnm, and damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "conformance.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/gif.h"
#include "platform/os/files.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

std::string output(const std::string& command) {
  std::string text;
  if (std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// An RGB picture (maxval 255) of n distinct colours, or of n grey levels.
std::vector<std::uint16_t> picture(int w, int h, int n, bool grey) {
  std::vector<std::uint16_t> s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned i = static_cast<unsigned>(x * 7 + y * 13 + (x * y) % 5) % static_cast<unsigned>(n);
      if (grey)
        s.insert(s.end(), 3, static_cast<std::uint16_t>(i * 255 / (n > 1 ? n - 1 : 1)));
      else
        s.insert(s.end(), {static_cast<std::uint16_t>(i * 53 % 256), static_cast<std::uint16_t>(i * 101 % 256),
                           static_cast<std::uint16_t>(255 - i)});
    }
  return s;
}

// What our reader and giftopnm make of a file, as RGBA at 16 bits.
void expectReadAsGiftopnm(const k5test::TempDir& dir, const std::string& gif, const std::string& what) {
  std::string ours = dir.file("ours.ppm"), ref = dir.file("ref.ppm");
  std::remove(ours.c_str());
  ASSERT_TRUE(k5test::run("giftopnm " + gif + " > " + ref)) << what;
  ASSERT_TRUE(k5test::run(k5test::k5img() + " convert " + gif + " " + ours)) << what;
  auto a = k5test::readNetpbm(ours), b = k5test::readNetpbm(ref);
  ASSERT_TRUE(a && b) << what;
  ASSERT_EQ(a->width, b->width) << what;
  ASSERT_EQ(a->height, b->height) << what;
  EXPECT_EQ(k5test::firstDifference(k5test::rgba16(*a), k5test::rgba16(*b)), -1) << what;
}

// Moves a file's global colour table into its first image: a file whose only table is a local one.
std::string withLocalTableOnly(std::string gif) {
  auto flags = static_cast<unsigned char>(gif[10]);
  if (!(flags & 0x80)) return gif;
  std::size_t tableSize = static_cast<std::size_t>(3) << ((flags & 7) + 1);
  std::string table = gif.substr(13, tableSize);
  gif.erase(13, tableSize);
  gif[10] = static_cast<char>(flags & 0x7F);
  std::size_t at = 13;
  while (at < gif.size() && gif[at] == 0x21) {  // extensions before the image
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += static_cast<unsigned char>(gif[at]) + 1u;
    ++at;
  }
  if (at + 10 > gif.size() || gif[at] != 0x2C) return gif;
  gif[at + 9] = static_cast<char>(static_cast<unsigned char>(gif[at + 9]) | 0x80 | (flags & 7));
  gif.insert(at + 10, table);
  return gif;
}

// Codes packed least significant bit first into data sub-blocks, as a file carries them.
struct CodeWriter {
  std::string bytes;
  std::uint32_t acc = 0;
  int bits = 0;
  void put(int code, int width) {
    acc |= static_cast<std::uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      bytes += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  }
  std::string subBlocks() {
    if (bits > 0) bytes += static_cast<char>(acc & 0xFF);
    bits = 0;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
      std::string part = bytes.substr(at, 255);
      out += static_cast<char>(part.size());
      out += part;
    }
    return out + '\0';
  }
};

std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

// A GIF89a file with a global table of 2^bits entries (entry i = (i, 255 - i, i / 2)) and one image.
std::string gifFile(int w, int h, int bits, const std::string& data, int minCodeSize, const char* version = "GIF89a",
                    int aspect = 0) {
  std::string f = version;
  f += le16(w) + le16(h);
  f += static_cast<char>(0x80 | (bits - 1));
  f += '\0';
  f += static_cast<char>(aspect);
  for (int i = 0; i < (1 << bits); ++i) f += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
  f += '\x2C' + le16(0) + le16(0) + le16(w) + le16(h) + '\0';
  f += static_cast<char>(minCodeSize);
  return f + data + ';';
}

// Every pixel as a literal code and never a clear code after the first, so the table fills up and
// the file goes on with 12-bit codes of a full table, as some encoders do.
std::string literalCodes(const std::vector<std::uint8_t>& pixels, int minCodeSize) {
  CodeWriter out;
  int clear = 1 << minCodeSize, width = minCodeSize + 1, free = clear + 2;
  out.put(clear, width);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out.put(pixels[i], width);
    if (i > 0 && free < 4096 && ++free == (1 << width) && width < 12) ++width;
  }
  out.put(clear + 1, width);
  return out.subBlocks();
}

const char* load(const std::string& bytes, AsyncLoadData& r, const k5test::TempDir& dir) {
  std::string path = dir.file("in.gif");
  if (!pf::writeFileAtomic(path, bytes)) return "test could not write";
  r.sync = true;
  return gif_import_main(path, r);
}

class GifFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!k5test::haveTool("pamtogif") || !k5test::haveTool("giftopnm")) GTEST_SKIP() << "netpbm is not installed";
  }
  k5test::TempDir dir;
};

}  // namespace

TEST_F(GifFiles, FilesFromPamtogifReadAsGiftopnmReadsThem) {
  struct Case {
    int w, h, colours;
    bool grey;
  } cases[] = {
      {37, 23, 2, false}, {37, 23, 16, false}, {64, 64, 256, false}, {37, 23, 7, true},
      {5, 10, 3, false},  {1, 1, 1, false},    {300, 200, 256, false},
  };
  for (const auto& c : cases)
    for (bool interlace : {false, true}) {
      std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.colours) +
                         (c.grey ? " greys" : " colours") + (interlace ? ", interlaced" : "");
      ASSERT_TRUE(k5test::writePnm(dir.file("src.ppm"), c.w, c.h, 3, 255, picture(c.w, c.h, c.colours, c.grey)));
      std::string gif = dir.file("in.gif");
      ASSERT_TRUE(k5test::run("pamtogif" + std::string(interlace ? " -interlace " : " ") + dir.file("src.ppm") + " > " + gif))
          << what;
      EXPECT_EQ(output(k5test::k5img() + " info " + gif), "GIF " + std::to_string(c.w) + " " + std::to_string(c.h) + " 8")
          << what;
      expectReadAsGiftopnm(dir, gif, what);

      // The same file with its colours in a table of the image's own.
      std::string local = dir.file("local.gif");
      ASSERT_TRUE(pf::writeFileAtomic(local, withLocalTableOnly(*pf::readFile(gif))));
      expectReadAsGiftopnm(dir, local, what + ", local table only");
      AsyncLoadData r;
      ASSERT_EQ(load(*pf::readFile(local), r, dir), nullptr) << what;
      EXPECT_EQ(r.colourClass, c.grey ? kGreyPalette : kColourPalette) << what;
      EXPECT_EQ(r.token, "GIF");
    }
}

TEST_F(GifFiles, AnAnimationFromImageMagickGivesItsFirstImage) {
  if (!k5test::haveTool(k5test::imagemagick())) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_TRUE(k5test::writePnm(dir.file("a.ppm"), 30, 20, 3, 255, picture(30, 20, 5, false)));
  ASSERT_TRUE(k5test::writePnm(dir.file("b.ppm"), 30, 20, 3, 255, picture(30, 20, 40, true)));
  std::string gif = dir.file("two.gif");
  ASSERT_TRUE(k5test::run(k5test::imagemagick() + " " + dir.file("a.ppm") + " " + dir.file("b.ppm") + " " + gif));
  ASSERT_EQ(output("giftopnm -image=all " + gif + " | pnmfile -allimages | wc -l"), "2");
  expectReadAsGiftopnm(dir, gif, "two images");
}

TEST_F(GifFiles, AFullTableWithoutAClearCodeGoesOnDecoding) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> pixels(80 * 70);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
  std::string gif = dir.file("full.gif");
  ASSERT_TRUE(pf::writeFileAtomic(gif, gifFile(80, 70, 8, literalCodes(pixels, 8), 8)));
  AsyncLoadData r;
  ASSERT_EQ(load(*pf::readFile(gif), r, dir), nullptr);
  ASSERT_TRUE(r.raw8);
  EXPECT_TRUE(*r.raw8 == pixels);
  expectReadAsGiftopnm(dir, gif, "deferred clear");
}

TEST(GifReader, HandMadeFilesAndTheirTexts) {
  k5test::TempDir dir;
  // 2 × 2 pixels 0, 1, 1, 0 with two-bit codes; the table reaches code 7 after the fourth code, so
  // the codes after it take four bits.
  CodeWriter good;
  for (auto [code, width] : {std::pair{4, 3}, {0, 3}, {1, 3}, {1, 3}, {0, 4}, {5, 4}}) good.put(code, width);
  std::string data = good.subBlocks();
  std::string file = gifFile(2, 2, 1, data, 2);

  CodeWriter garbled;
  for (int code : {4, 0, 7}) garbled.put(code, 3);  // 7 is beyond the next free code (6)
  CodeWriter early;
  for (int code : {4, 0, 1, 5}) early.put(code, 3);
  std::string twoImages = file.substr(0, file.size() - 1) + '\x2C' + le16(0) + le16(0) + le16(2) + le16(2) + '\x80' +
                          std::string(6, '\x7F') + '\x02' + data + ';';
  std::string noTable = file;
  noTable[10] = 0;
  noTable.erase(13, 6);

  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
    std::vector<std::uint8_t> pixels;
  } cases[] = {
      {"well formed", file, nullptr, {0, 1, 1, 0}},
      {"version 87a", gifFile(2, 2, 1, data, 2, "GIF87a"), nullptr, {0, 1, 1, 0}},
      {"87a with an aspect ratio", gifFile(2, 2, 1, data, 2, "GIF87a", 49), kGifInvalidHeader, {}},
      {"89a with an aspect ratio", gifFile(2, 2, 1, data, 2, "GIF89a", 49), nullptr, {0, 1, 1, 0}},
      {"an extension first", file.substr(0, 19) + std::string("\x21\xFE\x03" "abc\0", 7) + file.substr(19), nullptr, {0, 1, 1, 0}},
      {"a second image is skipped", twoImages, nullptr, {0, 1, 1, 0}},
      {"no table at all", noTable, nullptr, {0, 1, 1, 0}},
      {"not a GIF", "GIF88a" + file.substr(6), kGifInvalidId, {}},
      {"too short for its id", "GIF", kGifInvalidId, {}},
      {"cut in the screen", file.substr(0, 9), kGifInvalidHeader, {}},
      {"cut in the colour table", file.substr(0, 15), kGifInvalidHeader, {}},
      {"no image", file.substr(0, 19) + ";", kGifMissingImage, {}},
      {"no image and no trailer", file.substr(0, 19), kGifMissingImage, {}},
      {"unknown block", file.substr(0, 19) + "\x99", "Unknown block type 0x99 at 0x13", {}},
      {"end code too early", gifFile(2, 2, 1, early.subBlocks(), 2), kGifEof, {0, 1, 0, 0}},
      {"cut in the codes", file.substr(0, file.size() - 4), kGifEof, {0, 0, 0, 0}},
      {"a code past the table", gifFile(2, 2, 1, garbled.subBlocks(), 2), kGifGarbled, {0, 0, 0, 0}},
      {"code size 12", gifFile(2, 2, 1, data, 12), kGifGarbled, {}},
      {"width 0", gifFile(0, 2, 1, data, 2), kInvalidDimensions, {}},
      {"huge in a small file", gifFile(60000, 60000, 1, data, 2), kInvalidDimensions, {}},
  };
  for (const auto& c : cases) {
    AsyncLoadData r;
    const char* error = load(c.bytes, r, dir);
    if (c.error)
      EXPECT_STREQ(error, c.error) << c.name;
    else
      EXPECT_EQ(error, nullptr) << c.name << ": " << error;
    EXPECT_EQ(r.token, "GIF") << c.name;
    if (c.pixels.empty()) {
      EXPECT_FALSE(r.raw8) << c.name;
    } else {
      ASSERT_TRUE(r.raw8) << c.name;
      EXPECT_EQ(*r.raw8, c.pixels) << c.name;
      EXPECT_EQ(r.width, 2) << c.name;
      ASSERT_TRUE(r.palette) << c.name;
      if (c.name != std::string("no table at all")) {
        EXPECT_EQ((*r.palette)[256 + 1], 254) << c.name;
      }
    }
  }
}

TEST(GifReader, InterlacedRowsArriveInTheirFourPasses) {
  k5test::TempDir dir;
  // One pixel per row, the stored order's number in each: rows 0, 8, then 4, then 2, 6, then the odd ones.
  CodeWriter codes;
  codes.put(16, 5);
  for (int i = 0; i < 10; ++i) codes.put(i, 5);
  codes.put(17, 5);
  std::string f = gifFile(1, 10, 4, codes.subBlocks(), 4);
  f[13 + 48 + 9] = 0x40;  // interlaced
  AsyncLoadData r;
  ASSERT_EQ(load(f, r, dir), nullptr);
  EXPECT_EQ(*r.raw8, (std::vector<std::uint8_t>{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
}

namespace {

AsyncSaveData saveRecord(int w, int h, std::uint32_t seed) {
  AsyncSaveData r;
  r.sync = true;
  r.width = w;
  r.height = h;
  std::mt19937 random(seed);
  r.raw8 = std::make_shared<Bytes>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // Runs and noise, so the table both fills up and finds long strings.
  for (std::size_t i = 0; i < r.raw8->size(); ++i)
    (*r.raw8)[i] = static_cast<std::uint8_t>(i % 97 < 40 ? (i / 97) % 7 : random() % 256);
  r.palette = std::make_shared<Bytes>(kPaletteSize);
  for (std::size_t i = 0; i < kPaletteSize; ++i) (*r.palette)[i] = static_cast<std::uint8_t>(random());
  return r;
}

}  // namespace

TEST_F(GifFiles, OurFilesReadInGiftopnmToTheSamePixels) {
  for (auto [w, h] : {std::pair{1, 1}, {37, 23}, {300, 200}, {2000, 3}}) {
    std::string what = std::to_string(w) + "x" + std::to_string(h);
    AsyncSaveData r = saveRecord(w, h, static_cast<std::uint32_t>(w));
    std::string gif = dir.file("out.gif");
    ASSERT_EQ(gif_export_main(gif, r), nullptr) << what;
    EXPECT_EQ(r.bytesWritten, static_cast<std::int64_t>(pf::readFile(gif)->size())) << what;
    EXPECT_EQ(r.percent, 100);
    ASSERT_TRUE(k5test::run("giftopnm " + gif + " > " + dir.file("back.ppm"))) << what;
    auto back = k5test::readNetpbm(dir.file("back.ppm"));
    ASSERT_TRUE(back) << what;
    ASSERT_EQ(back->width, w);
    ASSERT_EQ(back->height, h);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < r.raw8->size(); ++i)
      for (std::size_t c = 0; c < 3; ++c) bad += back->samples[3 * i + c] != (*r.palette)[256 * c + (*r.raw8)[i]];
    EXPECT_EQ(bad, 0u) << what;

    AsyncLoadData in;
    ASSERT_EQ(load(*pf::readFile(gif), in, dir), nullptr) << what;
    EXPECT_TRUE(*in.raw8 == *r.raw8) << what;
    EXPECT_TRUE(*in.palette == *r.palette) << what;
  }
}

TEST(GifWriter, TheFileHasOneImageWithAFullGlobalTableAndNothingElse) {
  k5test::TempDir dir;
  AsyncSaveData r = saveRecord(1, 1, 3);
  (*r.raw8)[0] = 0xA5;
  ASSERT_EQ(gif_export_main(dir.file("one.gif"), r), nullptr);
  std::string f = *pf::readFile(dir.file("one.gif"));
  ASSERT_EQ(f.size(), 13u + 768 + 10 + 1 + 5 + 1 + 1);
  EXPECT_EQ(f.substr(0, 6), "GIF89a");
  EXPECT_EQ(f.substr(6, 7), le16(1) + le16(1) + "\xF7" + std::string(2, '\0'));
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(static_cast<unsigned char>(f[13 + 3 * i + c]), (*r.palette)[256 * c + i]);
  std::size_t at = 13 + 768;
  EXPECT_EQ(f.substr(at, 11), '\x2C' + le16(0) + le16(0) + le16(1) + le16(1) + std::string("\0\x08", 2));
  // A clear code, the pixel and the end code, nine bits each.
  CodeWriter codes;
  for (int code : {256, 0xA5, 257}) codes.put(code, 9);
  EXPECT_EQ(f.substr(at + 11), codes.subBlocks() + ";");
}

TEST(GifWriter, AWriteErrorIsReported) {
  AsyncSaveData r = saveRecord(10, 10, 1);
  r.file = std::fopen("/dev/full", "wb");
  ASSERT_NE(r.file, nullptr);
  EXPECT_STREQ(WriteGIF(r), kGifIoError);
  std::fclose(r.file);
  r.file = nullptr;
  k5test::TempDir dir;
  r.raw8.reset();
  EXPECT_NE(gif_export_main(dir.file("none.gif"), r), nullptr);
  EXPECT_FALSE(pf::fileExists(dir.file("none.gif")));
}

TEST_F(GifFiles, AColourPictureSavedAsGifIsReducedFirst) {
  ASSERT_TRUE(k5test::writePnm(dir.file("src.ppm"), 64, 48, 3, 255, picture(64, 48, 256, false)));
  ASSERT_TRUE(k5test::run("pnmtopng -force " + dir.file("src.ppm") + " > " + dir.file("src.png")));
  ASSERT_TRUE(k5test::run(k5test::k5img() + " convert " + dir.file("src.png") + " " + dir.file("out.gif")));
  EXPECT_EQ(output(k5test::k5img() + " info " + dir.file("out.gif")), "GIF 64 48 8");
  expectReadAsGiftopnm(dir, dir.file("out.gif"), "24-bit picture saved as GIF");
}
