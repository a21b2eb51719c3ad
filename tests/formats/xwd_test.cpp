/*
 * Builds X11 window dumps in memory and checks the pixels, palettes, colour classes and refusal
 * texts the decoder gives for them. Dump holds the header words, the colour map and the pixel
 * bytes; a test changes what it needs, and bytes() works out the sizes and serialises the result
 * for DecodeXWD. The pictures are read back through rgbAt or straight from raw8 and the palette.
 * The last two tests go through files on disk instead: hand-made dumps in both byte orders, then
 * dumps written by Netpbm and ImageMagick and compared with a reference picture.
 */
#include <gtest/gtest.h>

#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/reader_support.h"
#include "formats/xwd.h"
#include "platform/os/files.h"

using namespace k5;
using namespace k5test;

namespace {

// The values index Dump::w, so their order is the order of the words in the file, and a name
// inserted in the middle shifts those after it. The list ends at index 21; words 22 to 24 stay
// zero.
enum Field {
  HeaderSize, FileVersion, PixmapFormat, PixmapDepth, Width, Height, XOffset, ByteOrder, BitmapUnit, BitOrder,
  BitmapPad, BitsPerPixel, BytesPerLine, VisualClass, RedMask, GreenMask, BlueMask, BitsPerRgb, ColormapEntries,
  NColors, WindowWidth, WindowHeight,
};

// littleEndian turns round the header and the colour map but not the pixels: a test lays those out
// itself to agree with ByteOrder, BitmapUnit and BitOrder.
struct Dump {
  std::uint32_t w[25] = {};
  std::vector<std::array<unsigned, 3>> colours;
  std::string pixels;
  bool littleEndian = false;
  // bytes() compares this with 16 alone; other values give entries of 12 bytes.
  int entryBytes = 12;

  // The depth is capped at 24 because a deeper pixmap is refused, while pixels of 32 bits are not:
  // bits = 32 gives depth 24. Both orders start as 1, most significant first, with 8-bit units.
  // HeaderSize, NColors and ColormapEntries stay 0 for bytes() to fill in.
  Dump(int visual, int bits, int width, int height, int bytesPerLine) {
    w[FileVersion] = 7;
    w[PixmapFormat] = 2;
    w[PixmapDepth] = static_cast<std::uint32_t>(bits > 24 ? 24 : bits);
    w[Width] = w[WindowWidth] = static_cast<std::uint32_t>(width);
    w[Height] = w[WindowHeight] = static_cast<std::uint32_t>(height);
    w[ByteOrder] = w[BitOrder] = 1;
    w[BitmapUnit] = w[BitmapPad] = 8;
    w[BitsPerPixel] = static_cast<std::uint32_t>(bits);
    w[BytesPerLine] = static_cast<std::uint32_t>(bytesPerLine);
    w[VisualClass] = static_cast<std::uint32_t>(visual);
    w[BitsPerRgb] = 8;
  }
  // Returns the dump itself so that changes chain. On a temporary, the chain has to end in bytes()
  // within the same expression, as in the table of faults.
  Dump& set(Field f, std::uint32_t v) {
    w[f] = v;
    return *this;
  }
  // Fills in the missing words in a copy, so one Dump can be altered and serialised again without
  // keeping sizes from the earlier call.
  std::string bytes() const {
    std::string name = "probe";
    // Appending "probe" leaves out its terminator, so the NUL is added by hand. The name then
    // takes 6 bytes and the default header size is 100 + 6 = 106.
    name += '\0';
    std::string f;
    auto put32 = [&](std::uint32_t v) { littleEndian ? put32le(f, v) : put32be(f, v); };
    auto put16 = [&](unsigned v) { littleEndian ? put16le(f, v) : put16be(f, v); };
    std::uint32_t words[25];
    std::copy(std::begin(w), std::end(w), words);
    // Zero stands for "not set" in these three words, so a test cannot write a header size of 0,
    // nor a colour count of 0 while colours holds entries. NColors comes before ColormapEntries,
    // which copies it.
    if (!words[HeaderSize]) words[HeaderSize] = static_cast<std::uint32_t>(100 + name.size());
    if (!words[NColors] && !colours.empty()) words[NColors] = static_cast<std::uint32_t>(colours.size());
    if (!words[ColormapEntries]) words[ColormapEntries] = words[NColors];
    for (auto v : words) put32(v);
    f += name;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // The longer entry has its four extra bytes in front of the pixel number.
      if (entryBytes == 16) put32(0);
      put32(static_cast<std::uint32_t>(i));
      for (unsigned c : colours[i]) put16(c);
      // A flag byte and a pad byte complete the entry: 4 + 3 · 2 + 2 = 12 bytes. The zero is
      // appended as a character because the string literal "\0" would add nothing.
      f += "\x07";
      f += '\0';
    }
    return f + pixels;
  }
};

// Takes bytes as numbers, so zeros in the middle of the pixels are kept.
std::string raw(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) put8(s, static_cast<unsigned>(v));
  return s;
}

// Goes through rgbAt, so palette pictures and 24-bit pictures compare in the same form.
std::vector<std::array<int, 3>> row(const AsyncLoadData& r, int y = 0) {
  std::vector<std::array<int, 3>> out;
  for (int x = 0; x < r.width; ++x) out.push_back(rgbAt(r, x, y));
  return out;
}

}  // namespace

TEST(Xwd, AColourMappedDumpReadsTheSameInEitherByteOrder) {
  Dump dump(3, 8, 4, 1, 4);
  // 257 spreads 8 bits over 16 exactly (255 · 257 = 65535), so level i has to come back as i.
  for (unsigned i = 0; i < 256; ++i) dump.colours.push_back({i * 257, i * 257, i * 257});
  // These two entries pin the rounding: 32768 · 255 / 65535 is 127.5 and must give 127, where
  // taking the high byte would give 128; 65534 must give 254.
  dump.colours[1] = {65535, 32768, 0};
  dump.colours[2] = {0, 1, 65534};
  dump.pixels = raw({1, 2, 0, 255});
  for (bool little : {false, true}) {
    dump.littleEndian = little;
    auto d = decode(DecodeXWD, dump.bytes());
    // The text after << is evaluated only when the assertion fails, so a null error is not
    // streamed.
    ASSERT_EQ(d.error, nullptr) << d.error;
    EXPECT_EQ(row(d.record), (std::vector<std::array<int, 3>>{{255, 127, 0}, {0, 0, 254}, {0, 0, 0}, {255, 255, 255}}))
        << (little ? "little" : "big") << " endian";
    EXPECT_EQ(d.record.colourClass, kColourPalette);
  }
}

TEST(Xwd, TrueColourPixelsFollowTheirMasks) {
  struct Case {
    const char* what;
    Dump dump;
  };
  // Makes a one-row dump of visual class 4. The pixel bytes must already be in the order that unit
  // and byteOrder announce. In the 5, 6, 5 case the blue value 16 of 31 is 131.6 on the 255 scale
  // and is expected as 132.
  auto make = [](int bits, int width, int bytesPerLine, int unit, int byteOrder, std::uint32_t red, std::uint32_t green,
                 std::uint32_t blue, std::string pixels) {
    Dump d(4, bits, width, 1, bytesPerLine);
    d.set(BitmapUnit, static_cast<std::uint32_t>(unit)).set(ByteOrder, static_cast<std::uint32_t>(byteOrder));
    d.set(RedMask, red).set(GreenMask, green).set(BlueMask, blue);
    d.pixels = std::move(pixels);
    return d;
  };
  struct Table {
    const char* what;
    Dump dump;
    std::vector<std::array<int, 3>> want;
  } cases[] = {
      {"32 bits, red in the low byte", make(32, 1, 4, 32, 1, 0xFF, 0xFF00, 0xFF0000, raw({0x00, 0xFF, 0x80, 0x40})), {{0x40, 0x80, 0xFF}}},
      {"32 bits, red in the third byte", make(32, 1, 4, 32, 1, 0xFF0000, 0xFF00, 0xFF, raw({0x00, 0xFF, 0x80, 0x40})), {{0xFF, 0x80, 0x40}}},
      {"24 bits straddling 32-bit units, most significant byte first",
       make(24, 3, 12, 32, 1, 0xFF0000, 0xFF00, 0xFF, raw({0xAA, 0xBB, 0xCC, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0})),
       {{0xAA, 0xBB, 0xCC}, {0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}}},
      {"24 bits straddling 32-bit units, least significant byte first",
       make(24, 3, 12, 32, 0, 0xFF0000, 0xFF00, 0xFF, raw({0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0, 0})),
       {{0xAA, 0xBB, 0xCC}, {0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}}},
      {"16 bits as 5, 6, 5", make(16, 4, 8, 16, 1, 0xF800, 0x07E0, 0x001F, raw({0xF8, 0x00, 0x07, 0xE0, 0x00, 0x10, 0xFF, 0xFF})),
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 132}, {255, 255, 255}}},
      {"16 bits as 5, 5, 5, least significant byte first", make(16, 2, 4, 16, 0, 0x7C00, 0x03E0, 0x001F, raw({0xFF, 0x7F, 0x00, 0x7C})),
       {{255, 255, 255}, {255, 0, 0}}},
      {"no masks: the usual layout", make(32, 1, 4, 32, 1, 0, 0, 0, raw({0x00, 0x10, 0x20, 0x30})), {{0x10, 0x20, 0x30}}},
  };
  for (auto& c : cases) {
    auto d = decode(DecodeXWD, c.dump.bytes());
    ASSERT_EQ(d.error, nullptr) << c.what << ": " << d.error;
    ASSERT_TRUE(d.record.raw24) << c.what;
    EXPECT_EQ(row(d.record), c.want) << c.what;
  }
  // The word 0x00010203 under these masks gives red 1, green 2, blue 3; only the class differs
  // from the table's cases.
  Dump direct = make(32, 1, 4, 32, 1, 0xFF0000, 0xFF00, 0xFF, raw({0, 1, 2, 3}));
  direct.set(VisualClass, 5);
  auto d = decode(DecodeXWD, direct.bytes());
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(row(d.record), (std::vector<std::array<int, 3>>{{1, 2, 3}})) << "direct colour reads like true colour";
}

TEST(Xwd, SmallPixelsComeOutOfTheirUnitsInBitOrder) {
  // Nine pixels need a second byte: pixel 0 is the top bit of the first byte and pixel 8 the top
  // bit of the second, and the other seven bits there are padding.
  Dump mono(0, 1, 9, 1, 2);
  mono.pixels = raw({0x80, 0x80});
  auto d = decode(DecodeXWD, mono.bytes());
  ASSERT_EQ(d.error, nullptr) << d.error;
  EXPECT_EQ(*d.record.raw8, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(rgbAt(d.record, 0, 0), (std::array<int, 3>{0, 0, 0})) << "1 is black";
  EXPECT_EQ(rgbAt(d.record, 1, 0), (std::array<int, 3>{255, 255, 255}));

  // 16-bit units, most significant byte first, first pixel at the low end.
  Dump low(0, 1, 16, 1, 2);
  // The bytes 00 03 form the unit 0x0003, whose two low bits are pixels 0 and 1. Taking the bytes
  // singly would put them at pixels 8 and 9.
  low.set(BitmapUnit, 16).set(BitOrder, 0);
  low.pixels = raw({0x00, 0x03});
  auto l = decode(DecodeXWD, low.bytes());
  ASSERT_EQ(l.error, nullptr);
  EXPECT_EQ((*l.record.raw8)[0], 1);
  EXPECT_EQ((*l.record.raw8)[1], 1);
  EXPECT_EQ((*l.record.raw8)[2], 0);
  EXPECT_EQ((*l.record.raw8)[15], 0);

  // The high nibble comes first, and the last nibble of the row is padding that must not become a
  // fourth pixel.
  Dump nibbles(3, 4, 3, 1, 2);
  nibbles.colours = {{0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
  nibbles.pixels = raw({0x12, 0x30});
  auto n = decode(DecodeXWD, nibbles.bytes());
  ASSERT_EQ(n.error, nullptr);
  EXPECT_EQ(*n.record.raw8, (Bytes{1, 2, 3}));
}

TEST(Xwd, RowPaddingIsDroppedAndGreyMapsGiveTheirLevels) {
  // Rows are 12 bytes for 10 pixels. The bytes 10 and 11 are padding, so index 10 of the packed
  // picture must hold 100, the first pixel of row 1.
  Dump padded(0, 8, 10, 2, 12);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x) put8(padded.pixels, static_cast<unsigned>(y * 100 + x));
  auto d = decode(DecodeXWD, padded.bytes());
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ((*d.record.raw8)[9], 9);
  EXPECT_EQ((*d.record.raw8)[10], 100) << "the second row starts after the padding";
  EXPECT_EQ(rgbAt(d.record, 9, 0), (std::array<int, 3>{9, 9, 9})) << "a static grey map without entries is a ramp";
  EXPECT_EQ(d.record.colourClass, kGreyPalette);

  // Two entries now cover indices 0 and 1 only: 1000 · 255 / 65535 is 3.9, cut to 3, while index 9
  // keeps its ramp level.
  padded.colours = {{0, 0, 0}, {1000, 1000, 1000}};
  auto e = decode(DecodeXWD, padded.bytes());
  ASSERT_EQ(e.error, nullptr);
  EXPECT_EQ((*e.record.palette)[1], 3) << "entries the dump gives";
  EXPECT_EQ((*e.record.palette)[9], 9) << "and the ramp beyond them";
}

TEST(Xwd, ColourMapsOfEveryLength) {
  // Unlike the grey class above, visual class 3 gets no ramp when the map is empty.
  Dump none(3, 8, 2, 1, 2);
  none.pixels = raw({0, 7});
  auto d = decode(DecodeXWD, none.bytes());
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(*d.record.palette, Bytes(768, 0)) << "no entries: black";

  // The map has more entries than an 8-bit pixel can name, yet the pixels start after all 300 of
  // them. Entry 255 is 51000, and 51000 · 255 / 65535 = 198.4 gives 198.
  Dump many(3, 8, 2, 1, 2);
  for (unsigned i = 0; i < 300; ++i) many.colours.push_back({i * 200, 0, 0});
  many.pixels = raw({255, 1});
  auto m = decode(DecodeXWD, many.bytes());
  ASSERT_EQ(m.error, nullptr);
  EXPECT_EQ(rgbAt(m.record, 0, 0), (std::array<int, 3>{198, 0, 0}));

  // The header is the same as with 12-byte entries, so the decoder has to find the entry size by
  // other means.
  Dump wide(3, 8, 2, 1, 2);
  wide.entryBytes = 16;
  wide.colours = {{0, 0, 0}, {0, 65535, 0}};
  wide.pixels = raw({1, 0});
  auto w = decode(DecodeXWD, wide.bytes());
  ASSERT_EQ(w.error, nullptr);
  EXPECT_EQ(rgbAt(w.record, 0, 0), (std::array<int, 3>{0, 255, 0})) << "entries padded to 16 bytes";
}

TEST(Xwd, FaultsGiveTheirTexts) {
  // Makes a fresh dump for each row of the table, so a change made for one cannot reach the next.
  // Unchanged it is 106 + 12 + 4 = 122 bytes long, which is why a header size of 5000 lies past
  // the end and a third row of pixels is missing.
  auto pseudo = [] {
    Dump d(3, 8, 2, 2, 2);
    d.colours = {{0, 0, 0}};
    d.pixels = raw({0, 0, 0, 0});
    return d;
  };
  // The 12-bit case also widens the rows to 4 bytes: two such pixels need 3, so the row length
  // cannot be what causes the refusal.
  expectRefusals(DecodeXWD, {
      {"direct colour of 8 bits", pseudo().set(VisualClass, 5).bytes(), "True/Direct only supports 16, 24, and 32 bits"},
      {"visual class 6", pseudo().set(VisualClass, 6).bytes(), "unknown visual class"},
      {"no bits per pixel", pseudo().set(BitsPerPixel, 0).bytes(), "Invalid Header Info"},
      {"12 bits per pixel", pseudo().set(BitsPerPixel, 12).set(BytesPerLine, 4).bytes(), "Invalid Header Info"},
      {"rows shorter than their pixels", pseudo().set(BytesPerLine, 1).bytes(), "Invalid Header Info"},
      {"no width", pseudo().set(Width, 0).bytes(), "Invalid image dimensions"},
      {"a huge height", pseudo().set(Height, 0x7FFFFFFF).bytes(), "Invalid image dimensions"},
      {"depth 32", pseudo().set(PixmapDepth, 32).bytes(), "can't handle X11 pixmap_depth > 24"},
      {"32 bits per colour", pseudo().set(BitsPerRgb, 32).bytes(), "can't handle X11 bits_per_rgb > 24"},
      {"an XY pixmap of depth 8", pseudo().set(PixmapFormat, 1).bytes(), "can't handle X11 pixmap_format 1 with depth != 1"},
      {"12-bit units", pseudo().set(BitmapUnit, 12).bytes(), "X11 bitmap_unit (12) is non-standard - can't handle"},
      {"a colour map past the end", pseudo().set(NColors, 1000000).bytes(), "couldn't read X11 XWD colormap"},
      {"pixels past the end", pseudo().set(Height, 3).bytes(), "unexpected EOF"},
      // What is not a window dump at all goes to the other ways of reading a file.
      {"a header size below 100", pseudo().set(HeaderSize, 50).bytes(), "Unknown file format"},
      {"a header size past the end", pseudo().set(HeaderSize, 5000).bytes(), "Unknown file format"},
      {"an unknown byte order", pseudo().set(ByteOrder, 9).bytes(), "Unknown file format"},
      {"another file version", pseudo().set(FileVersion, 6).bytes(), "Unknown file format"},
      {"fewer bytes than a header", pseudo().bytes().substr(0, 60), "Unknown file format"},
  });
}

TEST(Xwd, DumpsOfBothByteOrdersAreFoundByTheSignatureTable) {
  TempDir dir;
  Dump dump(3, 8, 2, 1, 2);
  dump.colours = {{0, 0, 0}, {65535, 65535, 65535}};
  dump.pixels = raw({1, 0});
  for (bool little : {false, true}) {
    dump.littleEndian = little;
    // The names end in .dump, so the extension does not say xwd.
    std::string name = dir.file(little ? "little.dump" : "big.dump");
    ASSERT_TRUE(pf::writeFileAtomic(name, dump.bytes()));
    auto got = ours(dir, name);
    ASSERT_TRUE(got) << name;
    // Two pixels give two samples: a black and white map loads as one grey sample per pixel.
    EXPECT_EQ(got->samples, (std::vector<std::uint16_t>{255, 0})) << name;
  }
}

TEST(XwdConformance, DumpsOfNetpbmAndImageMagickLoadAsTheirPictures) {
  for (const char* tool : {"pnmtoxwd", "xwdtopnm", "ppmtopgm", "pbmmake"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing";
  TempDir dir;
  const int w = 33, h = 17;
  std::vector<std::uint8_t> many = testPicture(w, h), few;
  // At most 9 · 6 · 3 = 162 different colours, few enough for a colour map of 256 entries.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c : {(x / 4) * 30, (y / 3) * 40, ((x + y) % 3) * 100}) few.push_back(static_cast<std::uint8_t>(c));
  ASSERT_TRUE(writePpm(dir.file("many.ppm"), w, h, many));
  ASSERT_TRUE(writePpm(dir.file("few.ppm"), w, h, few));
  ASSERT_TRUE(run("ppmtopgm " + dir.file("many.ppm") + " > " + dir.file("grey.pgm")));
  ASSERT_TRUE(run("pbmmake -g " + std::to_string(w) + " " + std::to_string(h) + " > " + dir.file("mono.pbm")));
  std::string out = dir.file("out.xwd"), im = imagemagick();
  struct Case {
    const char* what;
    std::string command;
    std::string source;  // compared with this picture; empty: with what xwdtopnm reads
  } cases[] = {
      {"pseudo-colour", "pnmtoxwd " + dir.file("few.ppm"), ""},
      {"pseudo-colour of 4 bits", "pnmquant 16 " + dir.file("few.ppm") + " | pnmtoxwd -pseudodepth 4", ""},
      {"static grey", "pnmtoxwd " + dir.file("grey.pgm"), dir.file("grey.pgm")},
      {"one bit", "pnmtoxwd " + dir.file("mono.pbm"), dir.file("mono.pbm")},
      {"direct colour", "pnmtoxwd " + dir.file("many.ppm"), dir.file("many.ppm")},
      {"direct colour asked for", "pnmtoxwd -directcolor " + dir.file("few.ppm"), dir.file("few.ppm")},
      // ImageMagick writes 24-bit pixels in 32-bit units with red in the top byte.
      {"ImageMagick colour", im + " " + dir.file("many.ppm") + " xwd:-", dir.file("many.ppm")},
      {"ImageMagick grey", im + " " + dir.file("grey.pgm") + " xwd:-", dir.file("grey.pgm")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(c.command + " > " + out)) << c.what;
    std::string reference = c.source;
    // The quantised picture no longer equals few.ppm, so its reference has to be made from the
    // dump itself.
    if (reference.empty()) {
      reference = dir.file("ref.pnm");
      ASSERT_TRUE(run("xwdtopnm " + out + " > " + reference)) << c.what;
    }
    auto want = readNetpbm(reference);
    auto got = ours(dir, out);
    // Both must have loaded before they are dereferenced below.
    ASSERT_TRUE(want && got) << c.what;
    ASSERT_EQ(got->width, w) << c.what;
    ASSERT_EQ(got->height, h) << c.what;
    EXPECT_EQ(rgb8(*got), rgb8(*want)) << c.what;
  }
}
