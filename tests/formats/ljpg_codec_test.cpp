// The lossless JPEG codec on its own: tables, bits, differences, predictors, predictor choice and
// restarts.
#include <gtest/gtest.h>

#include <string>

#include "formats/ljpeg.h"
#include "formats/ljpg/ljpg.h"
#include "ljpeg_fixtures.h"

using namespace k5;
using namespace k5::ljpg;
using k5test::FileBytes;
using k5test::Samples;

namespace {

std::string codeOf(const HuffmanTable& t, int symbol) {
  std::string s;
  for (int i = t.ehufsi[symbol] - 1; i >= 0; --i) s += ((t.ehufco[symbol] >> i) & 1) ? '1' : '0';
  return s;
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CodecError& e) {
    return e.text;
  }
  return "";
}

// Every code a prefix of no other, and none all ones.
void expectPrefixCode(const HuffmanTable& t) {
  std::vector<std::string> codes;
  for (int s = 0; s < 256; ++s)
    if (t.ehufsi[s]) codes.push_back(codeOf(t, s));
  for (const auto& a : codes) {
    EXPECT_NE(a, std::string(a.size(), '1')) << a;
    EXPECT_LE(a.size(), 16u);
    for (const auto& b : codes) {
      if (&a != &b) {
        EXPECT_NE(b.rfind(a, 0), 0u) << a << " is a prefix of " << b;
      }
    }
  }
}

FileBytes bytesOf(std::initializer_list<int> v) {
  FileBytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

FileBytes sinkBits(const std::function<void(BitSink&)>& f) {
  FileBytes out;
  BitSink sink([&](const std::uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); });
  f(sink);
  sink.flush();
  return out;
}

}  // namespace

TEST(LjpegCodec, DerivesTheCodesOfTheStandardTables) {
  HuffmanTables t;
  LoadStdHuffTables(t);
  FixHuffTbl(*t[0]);
  FixHuffTbl(*t[1]);
  // Table K.3 as it stands for categories 0 to 11.
  const char* lum[] = {"00", "010", "011", "100", "101", "110", "1110", "11110", "111110", "1111110", "11111110", "111111110"};
  // Table K.4.
  const char* chrom[] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110", "111111110",
                         "1111111110", "11111111110"};
  for (int s = 0; s < 12; ++s) {
    EXPECT_EQ(codeOf(*t[0], s), lum[s]) << s;
    EXPECT_EQ(codeOf(*t[1], s), chrom[s]) << s;
  }
  // Categories 12 to 16 have codes too, so every precision can be written with them.
  for (int s = 12; s <= 16; ++s) {
    EXPECT_GT(t[0]->ehufsi[s], 0) << s;
    EXPECT_GT(t[1]->ehufsi[s], 0) << s;
  }
  EXPECT_EQ(t[0]->ehufsi[17], 0);
  expectPrefixCode(*t[0]);
  expectPrefixCode(*t[1]);
  // The 8-bit look-ahead knows every code of up to 8 bits and nothing longer.
  EXPECT_EQ(t[0]->numbits[0b01000000], 3);
  EXPECT_EQ(t[0]->value[0b01011111], 1);
  EXPECT_EQ(t[0]->numbits[0b11111110], 8);
  EXPECT_EQ(t[0]->value[0b11111110], 10);
  EXPECT_EQ(t[0]->numbits[0b11111111], 0);
  EXPECT_EQ(t[0]->maxcode[17], 0xFFFFF);
}

TEST(LjpegCodec, RefusesCountsThatAreNoPrefixCode) {
  HuffmanTable t;
  t.bits[1] = 3;  // three codes of one bit
  EXPECT_EQ(errorOf([&] { FixHuffTbl(t); }), "Bogus DHT counts");
  HuffmanTable full;
  full.bits[1] = 2;  // both one-bit codes: complete, and fine
  full.huffval[1] = 5;
  EXPECT_EQ(errorOf([&] { FixHuffTbl(full); }), "");
  EXPECT_EQ(codeOf(full, 5), "1");
}

TEST(LjpegCodec, OptimalTablesReserveTheAllOnesCodeAndStayWithin16Bits) {
  {
    std::int64_t freq[kCountSlots] = {};
    freq[0] = freq[1] = freq[2] = 1;
    HuffmanTable t;
    GenHuffCoding(t, freq);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(t.ehufsi[s], 2) << s;
    EXPECT_EQ(t.symbolCount(), 3);
    expectPrefixCode(t);
  }
  {
    // Fibonacci counts make the plain Huffman code far deeper than 16 bits.
    std::int64_t freq[kCountSlots] = {};
    std::int64_t a = 1, b = 1;
    for (int s = 0; s <= 16; ++s) {
      freq[s] = a;
      std::int64_t c = a + b;
      a = b;
      b = c;
    }
    HuffmanTable t;
    GenHuffCoding(t, freq);
    for (int s = 0; s <= 16; ++s) EXPECT_GT(t.ehufsi[s], 0) << s;
    expectPrefixCode(t);
    // The commonest symbol gets the shortest code.
    for (int s = 0; s < 16; ++s) EXPECT_GE(t.ehufsi[s], t.ehufsi[16]) << s;
  }
  {
    // Nothing counted: no codes.
    std::int64_t freq[kCountSlots] = {};
    HuffmanTable t;
    GenHuffCoding(t, freq);
    EXPECT_EQ(t.symbolCount(), 0);
    // One symbol alone gets the one-bit code 0.
    freq[7] = 12;
    GenHuffCoding(t, freq);
    EXPECT_EQ(t.symbolCount(), 1);
    EXPECT_EQ(codeOf(t, 7), "0");
  }
  {
    // Counts far beyond 32 bits still give a table.
    std::int64_t freq[kCountSlots] = {};
    freq[3] = std::int64_t{5} << 40;
    freq[4] = std::int64_t{3} << 40;
    freq[9] = 1;
    HuffmanTable t;
    GenHuffCoding(t, freq);
    EXPECT_EQ(t.ehufsi[3], 1);
    expectPrefixCode(t);
  }
}

TEST(LjpegCodec, Predictors) {
  struct Case {
    int psv, ra, rb, rc, prediction;
  } cases[] = {
      {1, 10, 20, 25, 10}, {2, 10, 20, 25, 20}, {3, 10, 20, 25, 25}, {4, 10, 20, 25, 5},
      {5, 10, 20, 25, 7},  {6, 10, 20, 25, 12}, {7, 10, 20, 25, 15}, {7, 65535, 65535, 0, 65535},
      {4, 65535, 65535, 0, 131070},  // reduced modulo 2^16 by the difference
  };
  for (const auto& c : cases) EXPECT_EQ(predict(c.psv, c.ra, c.rb, c.rc), c.prediction) << c.psv;
  EXPECT_EQ(wrapDifference(-32768), 32768);
  EXPECT_EQ(wrapDifference(40000), 40000 - 65536);
  EXPECT_EQ(wrapDifference(-40000), 65536 - 40000);
  EXPECT_EQ(wrapDifference(-65535), 1);
  EXPECT_EQ(categoryOf(0), 0);
  EXPECT_EQ(categoryOf(-1), 1);
  EXPECT_EQ(categoryOf(2047), 11);
  EXPECT_EQ(categoryOf(-2048), 12);
  EXPECT_EQ(categoryOf(32768), 16);
}

TEST(LjpegCodec, BitsOutStuffFFAndPadWithOnes) {
  EXPECT_EQ(sinkBits([](BitSink& s) {
              s.put(0xFF, 8);
              s.put(0x12, 8);
              s.padToByte();
            }),
            bytesOf({0xFF, 0x00, 0x12}));
  // Three bits 101, then one-bits to the byte: 1011 1111.
  EXPECT_EQ(sinkBits([](BitSink& s) {
              s.put(0b101, 3);
              s.padToByte();
            }),
            bytesOf({0xBF}));
  // A byte that padding makes 0xFF is stuffed too; a whole byte needs no padding.
  EXPECT_EQ(sinkBits([](BitSink& s) {
              s.put(0x7F, 7);
              s.padToByte();
              s.put(0xA5, 8);
              s.padToByte();
            }),
            bytesOf({0xFF, 0x00, 0xA5}));
  // Long runs in words of 31 bits come out in order.
  EXPECT_EQ(sinkBits([](BitSink& s) {
              s.put(0x7FFFFFFF, 31);
              s.put(0, 1);
              s.put(0x1234, 16);
              s.padToByte();
            }),
            bytesOf({0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFE, 0x12, 0x34}));
}

TEST(LjpegCodec, BitsInUnstuffStopAtMarkersAndRunOutIntoOnes) {
  FileBytes data = bytesOf({0xFF, 0x00, 0xA5, 0xFF, 0xD0, 0x33});
  BitSource in(data.data(), data.size(), 0);
  in.fill();
  EXPECT_EQ(in.get(8), 0xFFu);
  EXPECT_EQ(in.get(8), 0xA5u);
  EXPECT_FALSE(in.ranOut());
  // The marker is not taken: zero bits stand in for data, and the marker stays where it was.
  EXPECT_EQ(in.get(8), 0u);
  EXPECT_TRUE(in.ranOut());
  EXPECT_EQ(in.position(), 3u);

  FileBytes shortData = bytesOf({0x80});
  BitSource end(shortData.data(), shortData.size(), 0);
  end.fill();
  EXPECT_EQ(end.get(8), 0x80u);
  EXPECT_FALSE(end.ranOut());
  EXPECT_EQ(end.get(12), 0xFFFu);
  EXPECT_TRUE(end.ranOut());
}

TEST(LjpegCodec, DifferencesAtTheEdgesOfEveryCategory) {
  // ±1 are category 1 with the extra bit 1 or 0.
  HuffmanTables t;
  LoadStdHuffTables(t);
  FixHuffTbl(*t[0]);
  // Row of two samples at precision 8, predictor irrelevant: first prediction 128.
  auto firstRow = [&](std::uint16_t a, std::uint16_t b, int precision) {
    Samples s = {a, b};
    return k5test::scanData(s, 2, 1, 1, precision, 1);
  };
  // 129 - 128 = +1: 010 1; 129 - 129 = 0: 00; then padding 1s: 0101 0011 -> 0x53
  EXPECT_EQ(firstRow(129, 129, 8), bytesOf({0x53}));
  // 127 - 128 = -1: 010 0; then 128 - 127 = +1: 010 1; 0100 0101 -> 0x45
  EXPECT_EQ(firstRow(127, 128, 8), bytesOf({0x45}));

  // Every difference a 16-bit picture can have comes back, category 16 among them.
  Samples s;
  for (int v : {32768, 0, 65535, 0, 32768, 32767, 65535, 1, 40000, 0}) s.push_back(static_cast<std::uint16_t>(v));
  for (bool optimize : {false, true}) {
    LjpegOptions options;
    options.optimize = optimize;
    options.predictors = {1};
    FileBytes file = k5test::encodeFile(s, static_cast<int>(s.size()), 1, 1, 16, options);
    LjpegPicture pic;
    ASSERT_EQ(ReadLJPEG(file.data(), file.size(), pic), nullptr);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ((*pic.raw48)[3 * i], s[i]) << i;
  }
}

TEST(LjpegCodec, ChoosesTheCheapestPredictorAndTheEarlierOnATie) {
  struct Case {
    const char* what;
    std::function<int(int x, int y)> sample;
    std::vector<int> candidates;
    int chosen;
  } cases[] = {
      {"flat: all alike, the first wins", [](int, int) { return 77; }, {1, 2, 3, 4, 5, 6, 7}, 1},
      {"flat, other order", [](int, int) { return 77; }, {4, 1}, 4},
      {"vertical stripes: the pixel above", [](int x, int) { return (x * 53) % 251; }, {1, 2, 3, 4, 5, 6, 7}, 2},
      {"horizontal stripes: the pixel to the left", [](int, int y) { return (y * 53) % 251; }, {1, 2, 3, 4, 5, 6, 7}, 1},
      {"a plane: left + above - above-left", [](int x, int y) { return (x * 3 + y * 5) % 256; }, {1, 2, 3, 4, 5, 6, 7}, 4},
  };
  for (const auto& c : cases)
    for (bool optimize : {false, true}) {
      const int w = 32, h = 16;
      Samples s;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.push_back(static_cast<std::uint16_t>(c.sample(x, y)));
      LjpegOptions options;
      options.optimize = optimize;
      options.predictors = c.candidates;
      FileBytes file = k5test::encodeFile(s, w, h, 1, 8, options);
      // Ss is the third byte from the end of the scan header.
      std::size_t sos = 0;
      for (std::size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA) sos = i;
      ASSERT_GT(sos, 0u);
      EXPECT_EQ(file[sos + 5 + 2], c.chosen) << c.what << (optimize ? " optimal" : " standard");
      LjpegPicture pic;
      ASSERT_EQ(ReadLJPEG(file.data(), file.size(), pic), nullptr);
      for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ((*pic.raw8)[i], s[i]) << c.what;
    }
}

TEST(LjpegCodec, RestartsEveryIntervalWithTheMarkersInTurn) {
  const int w = 7, h = 21;
  Samples s = k5test::samplePicture(w, h, 3, 8);
  LjpegOptions options;
  options.restartRows = 2;
  FileBytes file = k5test::encodeFile(s, w, h, 3, 8, options);
  std::vector<int> markers;
  bool inScan = false;
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] != 0) {
      if (inScan && file[i + 1] != 0xD9) markers.push_back(file[i + 1]);
      if (file[i + 1] == 0xDA) inScan = true;
    }
  // Before rows 2, 4, ... 20: ten markers, RST0 to RST7 and then RST0 again.
  EXPECT_EQ(markers, (std::vector<int>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0, 0xD1}));
  LjpegPicture pic;
  ASSERT_EQ(ReadLJPEG(file.data(), file.size(), pic), nullptr);
  ASSERT_TRUE(pic.raw24);
  for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ((*pic.raw24)[i], s[i]) << i;

  // A marker out of turn is corrupt data, and so is one that is missing.
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xD3) {
      FileBytes wrong = file;
      wrong[i + 1] = 0xD4;
      EXPECT_STREQ(ReadLJPEG(wrong.data(), wrong.size(), pic), "Error: Corrupt JPEG data.  Exiting...");
      EXPECT_FALSE(pic.raw24);
      FileBytes missing = file;
      missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(i), missing.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      EXPECT_NE(ReadLJPEG(missing.data(), missing.size(), pic), nullptr);
      break;
    }
}

TEST(LjpegCodec, CountsForAllSevenPredictorsAgreeWithCountsForFewer) {
  // All seven candidates in order take the quick way; a shorter list the plain one.
  for (int precision : {8, 16})
    for (int n : {1, 3}) {
      const int w = 37, h = 9;
      Samples s = k5test::samplePicture(w, h, n, precision, 5);
      CompressInfo c;
      c.imageWidth = w;
      c.imageHeight = h;
      c.dataPrecision = precision;
      c.numComponents = c.compsInScan = n;
      c.compInfo.resize(static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) {
        c.compInfo[static_cast<std::size_t>(k)].dcTblNo = static_cast<std::int16_t>(k % 2);
        c.curCompInfo[static_cast<std::size_t>(k)] = &c.compInfo[static_cast<std::size_t>(k)];
      }
      c.mcuTable = s.data();
      FrequencyCounts all = FreqCountAllSelValue(c);
      c.psvSet = {1, 2, 3};
      FrequencyCounts first = FreqCountAllSelValue(c);
      c.psvSet = {4, 5, 6, 7};
      FrequencyCounts rest = FreqCountAllSelValue(c);
      for (int j = 0; j < 7; ++j) {
        const auto& want = j < 3 ? first.counts[static_cast<std::size_t>(j)] : rest.counts[static_cast<std::size_t>(j - 3)];
        EXPECT_EQ(all.counts[static_cast<std::size_t>(j)], want) << "predictor " << j + 1 << ", precision " << precision << ", " << n;
      }
      std::int64_t total = 0;
      for (int t = 0; t < kTables; ++t)
        for (auto v : all.counts[3][static_cast<std::size_t>(t)]) total += v;
      EXPECT_EQ(total, static_cast<std::int64_t>(s.size()));
    }
}
