#include <gtest/gtest.h>

#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/iff.h"
#include "formats/reader_support.h"
#include "platform/os/files.h"

using namespace k5;
using namespace k5test;

namespace {

std::string chunk(const char* id, const std::string& data, std::uint32_t claimed = 0) {
  std::string c = id;
  put32be(c, claimed ? claimed : static_cast<std::uint32_t>(data.size()));
  c += data;
  if (data.size() & 1) c += '\0';
  return c;
}

std::string bmhd(int w, int h, int planes, int masking = 0, int compression = 0) {
  std::string d;
  put16be(d, static_cast<unsigned>(w));
  put16be(d, static_cast<unsigned>(h));
  put32be(d, 0);
  put8(d, static_cast<unsigned>(planes));
  put8(d, static_cast<unsigned>(masking));
  put8(d, static_cast<unsigned>(compression));
  put8(d, 0);
  put16be(d, 0);
  put8(d, 10);
  put8(d, 11);
  put16be(d, static_cast<unsigned>(w));
  put16be(d, static_cast<unsigned>(h));
  return chunk("BMHD", d);
}

std::string camg(std::uint32_t mode) {
  std::string d;
  put32be(d, mode);
  return chunk("CAMG", d);
}

std::string cmap(const std::vector<std::array<int, 3>>& entries) {
  std::string d;
  for (const auto& e : entries)
    for (int c : e) put8(d, static_cast<unsigned>(c));
  return chunk("CMAP", d);
}

// The bit planes of pixel values, row by row, plane 0 first; a mask plane of all ones when asked.
std::string planar(const std::vector<std::uint32_t>& values, int w, int h, int planes, bool mask = false) {
  std::size_t planeRow = static_cast<std::size_t>((w + 15) / 16 * 2);
  std::string out;
  for (int y = 0; y < h; ++y) {
    for (int p = 0; p < planes + (mask ? 1 : 0); ++p) {
      std::string row(planeRow, '\0');
      for (int x = 0; x < w; ++x) {
        bool bit = p == planes ? true : (values[static_cast<std::size_t>(y * w + x)] >> p) & 1;
        if (bit) row[static_cast<std::size_t>(x / 8)] = static_cast<char>(row[static_cast<std::size_t>(x / 8)] | (0x80 >> (x % 8)));
      }
      out += row;
    }
  }
  return out;
}

std::string form(const std::string& chunks, const char* type = "ILBM") {
  std::string f = "FORM";
  put32be(f, static_cast<std::uint32_t>(4 + chunks.size()));
  return f + type + chunks;
}

std::vector<std::array<int, 3>> greyMap(int n, int step) {
  std::vector<std::array<int, 3>> m;
  for (int i = 0; i < n; ++i) m.push_back({i * step % 256, (i * step + 1) % 256, (i * step + 2) % 256});
  return m;
}

}  // namespace

TEST(Iff, EachKindOfPictureGivesItsPixels) {
  expectTopRows(DecodeIFF, {
      {"ordinary pictures keep their 8-bit colour map", form(bmhd(3, 1, 2) + cmap({{0, 0, 0}, {0x12, 0x34, 0x56}, {1, 2, 3}}) + chunk("BODY", planar({1, 2, 0}, 3, 1, 2))),
       false, {{0x12, 0x34, 0x56}, {1, 2, 3}, {0, 0, 0}}},
      {"eight planes without a display mode: 256 colours", form(bmhd(2, 1, 8) + cmap(greyMap(256, 1)) + chunk("BODY", planar({200, 7}, 2, 1, 8))),
       false, {{200, 201, 202}, {7, 8, 9}}},
      {"extra half-brite halves the lower colours", form(bmhd(3, 1, 6) + camg(0x80) + cmap(greyMap(32, 16)) + chunk("BODY", planar({1, 33, 63}, 3, 1, 6))),
       false, {{17, 17, 17}, {0, 0, 0}, {119, 119, 119}}},
      {"HAM6 holds and modifies in 4 bits",
       form(bmhd(4, 1, 6) + camg(0x800) + cmap({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0x30, 0x60, 0x90}}) + chunk("BODY", planar({0x03, 0x1F, 0x25, 0x3A}, 4, 1, 6))),
       true, {{51, 102, 153}, {51, 102, 255}, {85, 102, 255}, {85, 170, 255}}},
      {"HAM8 modifies six bits and keeps the low two",
       form(bmhd(3, 1, 8) + camg(0x800) + cmap({{0, 0, 0}, {0x13, 0x57, 0x9B}}) + chunk("BODY", planar({0x01, 0xEA, 0x40}, 3, 1, 8))),
       true, {{0x13, 0x57, 0x9B}, {0x13, 0xAB, 0x9B}, {0x13, 0xAB, 0x03}}},
      {"24 planes are red, green and blue", form(bmhd(3, 1, 24) + chunk("BODY", planar({0xFF, 0x00FF00, 0x123456}, 3, 1, 24))), true,
       {{255, 0, 0}, {0, 255, 0}, {0x56, 0x34, 0x12}}},
      {"seven planes without HAM or half-brite are ordinary",
       form(bmhd(2, 1, 7) + camg(0x4) + cmap(greyMap(128, 2)) + chunk("BODY", planar({100, 3}, 2, 1, 7))), false,
       {{200, 201, 202}, {6, 7, 8}}},
  });
}

TEST(Iff, HamRowsStartFromTheBackgroundColour) {
  auto d = decode(DecodeIFF, form(bmhd(1, 2, 6) + camg(0x800) + cmap({{0x10, 0x20, 0x30}}) + chunk("BODY", planar({0x2F, 0x1F}, 1, 2, 6))));
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(d.record.colourClass, kColourPalette) << "also for the pictures of 24 bits";
  EXPECT_EQ(rgbAt(d.record, 0, 0), (std::array<int, 3>{255, 34, 51}));
  EXPECT_EQ(rgbAt(d.record, 0, 1), (std::array<int, 3>{17, 34, 255}));
}

TEST(Iff, AMaskPlaneIsSkippedSoRowsStayInPlace) {
  std::vector<std::uint32_t> values = {1, 2, 3, 0, 3, 2, 1, 0};
  auto d = decode(DecodeIFF, form(bmhd(4, 2, 2, 1) + cmap(greyMap(4, 60)) + chunk("BODY", planar(values, 4, 2, 2, true))));
  ASSERT_EQ(d.error, nullptr) << d.error;
  EXPECT_EQ(*d.record.raw8, Bytes(values.begin(), values.end()));
}

TEST(Iff, ByteRun1UnpacksRunsLiteralsAndSkipsTheNoOp) {
  // 16 pixels of one plane: the plane row is 2 bytes, 3 rows.
  std::string packed;
  packed += '\x80';                 // does nothing
  packed += "\x01\xAA\x55";         // two bytes as they are
  packed += "\xFD\xF0";             // 0xF0 four times
  auto d = decode(DecodeIFF, form(bmhd(16, 3, 1, 0, 1) + cmap({{0, 0, 0}, {255, 255, 255}}) + chunk("BODY", packed)));
  ASSERT_EQ(d.error, nullptr) << d.error;
  auto bits = [&](int y, int x) { return (*d.record.raw8)[static_cast<std::size_t>(y * 16 + x)]; };
  EXPECT_EQ(bits(0, 0), 1);
  EXPECT_EQ(bits(0, 1), 0);
  EXPECT_EQ(bits(0, 9), 1);
  EXPECT_EQ(bits(1, 0), 1);
  EXPECT_EQ(bits(1, 4), 0);
  EXPECT_EQ(bits(2, 3), 1);
  EXPECT_EQ(bits(2, 12), 0);
}

TEST(Iff, FaultsGiveTheirTexts) {
  std::string body = chunk("BODY", planar({1, 0}, 2, 1, 1));
  std::string map = cmap({{0, 0, 0}, {9, 9, 9}});
  expectRefusals(DecodeIFF, {
      {"not a FORM", std::string("LIST\0\0\0\4ILBM", 12), "IFF file not a IFF/ILBM"},
      {"chunky pixels are another form", form(bmhd(2, 1, 8) + map + chunk("BODY", "\1\0"), "PBM "), "IFF file not a IFF/ILBM"},
      {"sound is another form", form(chunk("COMM", std::string(18, '\0')), "AIFF"), "IFF file not a IFF/ILBM"},
      {"body before the header", form(map + body + bmhd(2, 1, 1)), "no bmhd"},
      {"no body", form(bmhd(2, 1, 1) + map), "bababad"},
      {"a chunk longer than the file", form(bmhd(2, 1, 1) + chunk("CMAP", "\1\2\3", 0x7FFFFFF0)), "bababad"},
      {"a body that holds a fraction of the picture", form(bmhd(64, 64, 8) + map + chunk("BODY", std::string(100, '\0'))), "File Corrupt"},
      {"an unknown compression", form(bmhd(2, 1, 1, 0, 2) + map + body), "Invalid Header Info"},
      {"no planes", form(bmhd(2, 1, 0) + map + body), "Invalid Header Info"},
      {"more planes than a pixel holds", form(bmhd(2, 1, 33) + map + body), "Invalid Header Info"},
      {"no width", form(bmhd(0, 1, 1) + map + body), "Invalid image dimensions"},
      {"a short bitmap header", form(chunk("BMHD", std::string("\0\2\0\1", 4)) + map + body), "Invalid Header Info"},
  });
  // A body cut short by the end of the file leaves the rest of the picture 0.
  std::string whole = planar({1, 1, 1, 1, 1, 1, 1, 1}, 2, 4, 1);
  std::string cut = form(bmhd(2, 4, 1) + map) + "BODY";
  put32be(cut, static_cast<std::uint32_t>(whole.size()));
  cut += whole.substr(0, 6);
  auto d = decode(DecodeIFF, cut);
  ASSERT_EQ(d.error, nullptr) << d.error;
  EXPECT_EQ(*d.record.raw8, (Bytes{1, 1, 1, 1, 1, 1, 0, 0}));
}

TEST(Iff, TheEntryNamesItsFormat) {
  TempDir dir;
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("a.iff"), form(bmhd(2, 1, 1) + cmap({{0, 0, 0}, {9, 9, 9}}) + chunk("BODY", planar({1, 0}, 2, 1, 1)))));
  AsyncLoadData r;
  r.sync = true;
  EXPECT_EQ(iff_import_main(dir.file("a.iff"), r), nullptr);
  EXPECT_EQ(r.token, "IFF");
  EXPECT_EQ(r.percent, 100);
}

TEST(IffConformance, PpmtoilbmPicturesLoadAsIlbmtoppmAndTheSourceShowThem) {
  for (const char* tool : {"ppmtoilbm", "ilbmtoppm"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing";
  TempDir dir;
  const int w = 45, h = 21;
  std::vector<std::uint8_t> many = testPicture(w, h), few;
  // A picture of 100 colours with components that 4 bits cannot hold.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int i = (x / 3 + y * 5) % 100;
      for (int c : {i * 37 % 256, i * 91 % 256, (i * 13 + 7) % 256}) few.push_back(static_cast<std::uint8_t>(c));
    }
  ASSERT_TRUE(writePpm(dir.file("few.ppm"), w, h, few));
  ASSERT_TRUE(writePpm(dir.file("many.ppm"), w, h, many));
  enum Compare { Exactly, AsHam6 };
  struct Case {
    const char* what;
    const char* options;
    const char* source;
    int planes;
    Compare compare;
  } forms[] = {
      {"ordinary", "-maxplanes 8", "few", 7, Exactly},
      {"HAM6", "-ham6", "many", 6, AsHam6},
      {"HAM8", "-ham8", "many", 8, Exactly},
      {"24 planes", "-24force", "many", 24, Exactly},
  };
  std::string file = dir.file("out.iff"), reference = dir.file("ref.ppm");
  for (const auto& f : forms)
    for (const char* compression : {"-compress", "-nocompress"}) {
      std::string what = std::string(f.what) + " " + compression;
      ASSERT_TRUE(run(std::string("ppmtoilbm ") + f.options + " " + compression + " " + dir.file(std::string(f.source) + ".ppm") + " > " + file)) << what;
      std::string bytes = pf::readFile(file).value();
      ASSERT_GT(bytes.size(), 32u);
      ASSERT_EQ(bytes.substr(12, 4), "BMHD");
      EXPECT_EQ(static_cast<int>(bytes[28]), f.planes) << what;
      EXPECT_EQ(bytes[30] != 0, std::string(compression) == "-compress") << what;
      ASSERT_TRUE(run("ilbmtoppm " + file + " > " + reference)) << what;
      auto ref = readNetpbm(reference);
      auto got = ours(dir, file);
      ASSERT_TRUE(ref && got) << what;
      ASSERT_EQ(got->width, w);
      ASSERT_EQ(got->height, h);
      std::vector<std::uint8_t> want = rgb8(*ref);
      // ilbmtoppm widens HAM6's 4-bit levels its own way; the chip set repeats the 4 bits.
      if (f.compare == AsHam6)
        for (auto& v : want) v = static_cast<std::uint8_t>((v >> 4) * 17);
      EXPECT_EQ(rgb8(*got), want) << what;
      if (f.planes == 7 || f.planes == 24) {
        EXPECT_EQ(rgb8(*got), f.planes == 24 ? many : few) << what << " against the source";
      }
    }
}
