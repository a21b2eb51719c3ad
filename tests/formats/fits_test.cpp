#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <dirent.h>
#include <future>
#include <limits>

#include "formats/fits.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/reader_support.h"
#include "platform/os/files.h"

using namespace k5;
using namespace k5test;

namespace {

// A card with its value right-aligned to column 30, as fixed-format writers put it.
std::string card(std::string key, const std::string& value) {
  key.resize(8, ' ');
  std::string c = key + "= " + std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
  c.resize(80, ' ');
  return c;
}

std::string padded(std::string bytes, char fill = ' ') {
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, fill);
  return bytes;
}

std::string header(const std::vector<std::string>& cards) {
  std::string h;
  for (const auto& c : cards) h += c;
  std::string end = "END";
  end.resize(80, ' ');
  return padded(h + end);
}

std::string fitsFile(int bitpix, const std::vector<long long>& axes, const std::string& data) {
  std::vector<std::string> cards = {card("SIMPLE", "T"), card("BITPIX", std::to_string(bitpix)),
                                    card("NAXIS", std::to_string(axes.size()))};
  for (std::size_t i = 0; i < axes.size(); ++i) cards.push_back(card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i])));
  return header(cards) + padded(data, '\0');
}

std::string samples(int bitpix, const std::vector<double>& values) {
  std::string d;
  for (double v : values) switch (bitpix) {
      case 8: put8(d, static_cast<unsigned>(v)); break;
      case 16: put16be(d, static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); break;
      case 32: put32be(d, static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); break;
      case -32: put32be(d, std::bit_cast<std::uint32_t>(static_cast<float>(v))); break;
      case -64: {
        auto bits = std::bit_cast<std::uint64_t>(v);
        put32be(d, static_cast<std::uint32_t>(bits >> 32));
        put32be(d, static_cast<std::uint32_t>(bits));
        break;
      }
    }
  return d;
}

std::string samples64(const std::vector<std::int64_t>& values) {
  std::string d;
  for (auto v : values) {
    auto u = static_cast<std::uint64_t>(v);
    put32be(d, static_cast<std::uint32_t>(u >> 32));
    put32be(d, static_cast<std::uint32_t>(u));
  }
  return d;
}

std::vector<int> greys(const Decoded& d) {
  std::vector<int> out;
  for (int y = 0; y < d.record.height; ++y)
    for (int x = 0; x < d.record.width; ++x) out.push_back(rgbAt(d.record, x, y)[0]);
  return out;
}

}  // namespace

TEST(Fits, SamplesScaleBetweenTheSmallestAndTheLargestSoTheLargestIsWhite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int bitpix;
    std::string data;
    std::size_t count;
    std::vector<int> want;
  } cases[] = {
      {"bytes as they are", 8, samples(8, {0, 200, 17}), 3, {0, 200, 17}},
      {"16-bit around zero", 16, samples(16, {-100, 0, 100}), 3, {0, 127, 255}},
      {"16-bit full range", 16, samples(16, {0, 255}), 2, {0, 255}},
      {"all equal is black", 16, samples(16, {7, 7, 7}), 3, {0, 0, 0}},
      {"32-bit extremes", 32, samples(32, {-2147483648.0, 0, 2147483647.0}), 3, {0, 127, 255}},
      {"64-bit extremes", 64,
       samples64({std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::max()}), 3, {0, 127, 255}},
      {"float with a blank", -32, samples(-32, {nan, 1.0, 3.0, 2.0}), 4, {0, 0, 255, 127}},
      {"double extremes", -64, samples(-64, {-1e300, 1e300, 0}), 3, {0, 255, 127}},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeFITS, fitsFile(c.bitpix, {static_cast<long long>(c.count), 1}, c.data));
    ASSERT_EQ(d.error, nullptr) << c.what << ": " << d.error;
    EXPECT_EQ(greys(d), c.want) << c.what;
    EXPECT_EQ((*d.record.palette)[200], 200) << "a grey ramp";
  }
}

TEST(Fits, RowsAreStoredBottomFirst) {
  auto d = decode(DecodeFITS, fitsFile(8, {2, 3}, samples(8, {1, 2, 3, 4, 5, 6})));
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(greys(d), (std::vector<int>{5, 6, 3, 4, 1, 2}));
}

TEST(Fits, HeaderFaultsHaveTheirOwnTexts) {
  auto with = [](std::vector<std::string> cards) { return header(cards) + padded(std::string(16, '\0'), '\0'); };
  std::string simple = card("SIMPLE", "T"), bitpix = card("BITPIX", "8"), naxis2 = card("NAXIS", "2"),
              axis1 = card("NAXIS1", "4"), axis2 = card("NAXIS2", "4");
  std::string logicalInColumn29 = simple;
  std::swap(logicalInColumn29[29], logicalInColumn29[28]);
  std::string integerFromColumn31 = "BITPIX  =" + std::string(21, ' ') + " 8";
  integerFromColumn31.resize(80, ' ');
  std::string blankValue = "BITPIX  =";
  blankValue.resize(80, ' ');
  std::string noEnd = simple + bitpix + naxis2 + axis1 + axis2;
  struct Case {
    std::string file;
    std::string error;
  } cases[] = {
      {with({card("SIMPLE", "F"), bitpix, naxis2, axis1, axis2}), "Not a SIMPLE FITS file"},
      {with({logicalInColumn29, bitpix, naxis2, axis1, axis2}), "Keyword has bad logical value in FITS file"},
      {with({simple, card("BITPIX", "12"), naxis2, axis1, axis2}), "Bad BITPIX value in FITS file"},
      {with({simple, card("BITPIX", "8x"), naxis2, axis1, axis2}), "Keyword has bad integer value in FITS file"},
      {with({simple, integerFromColumn31, naxis2, axis1, axis2}), "Keyword has bad integer value in FITS file"},
      {with({simple, blankValue, naxis2, axis1, axis2}), "FITS file has missing keyword value"},
      {with({simple, card("BITPOX", "8"), naxis2, axis1, axis2}), "Keyword BITPIX not found in FITS file"},
      {with({simple, bitpix, card("NAXIS", "0")}), "FITS file does not contain an image"},
      {with({simple, bitpix, card("NAXIS", "1"), axis1}), "FITS file has fewer than two dimensions"},
      {with({simple, bitpix, card("NAXIS", "1000")}), "Bad NAXIS value in FITS file"},
      {with({simple, bitpix, card("NAXIS", "-1")}), "Bad NAXIS value in FITS file"},
      {with({simple, bitpix, naxis2, axis1, card("NAXIS2", "-4")}), "Bad NAXISn value in FITS file"},
      {with({simple, bitpix, naxis2, axis1, card("NAXIS2", "0")}), "FITS file does not contain an image"},
      {with({simple, bitpix, naxis2, axis1, card("NAXIS3", "4")}), "Keyword NAXIS2 not found in FITS file"},
      {with({simple, bitpix, card("NAXIS", "4"), axis1, axis2, card("NAXIS3", "1"), card("NAXIS4", "2")}),
       "FITS file has more than three dimensions"},
      {with({simple, bitpix, naxis2, axis1, card("NAXIS2", "70000")}), "Invalid image dimensions"},
      {padded(noEnd), "Unexpected eof in FITS file"},
      {noEnd, "Error reading FITS file"},
      {header({simple, bitpix, naxis2, axis1, axis2}), "short data"},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeFITS, c.file);
    ASSERT_NE(d.error, nullptr) << c.error;
    EXPECT_EQ(std::string(d.error), c.error);
    EXPECT_FALSE(d.record.raw8) << c.error << ": a header fault puts nothing into the record";
  }
  auto four = decode(DecodeFITS, with({simple, bitpix, card("NAXIS", "4"), axis1, axis2, card("NAXIS3", "1"), card("NAXIS4", "1")}));
  EXPECT_EQ(four.error, nullptr) << "a fourth axis of length 1 is no dimension";
}

TEST(Fits, AShortFileShowsItsMissingPartGreyButAFileThatLostMostOfItIsRefused) {
  std::string full = fitsFile(8, {4, 4}, samples(8, std::vector<double>(16, 9)));
  std::string head = full.substr(0, 2880);
  auto d = decode(DecodeFITS, head + std::string(12, '\x09'));
  ASSERT_EQ(d.error, nullptr) << d.error;
  // The bottom three rows came; the top row is missing.
  EXPECT_EQ(greys(d), (std::vector<int>{128, 128, 128, 128, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
  EXPECT_STREQ(decode(DecodeFITS, head + std::string(7, '\x09')).error, "short data");
  // Thousands of planes of a huge picture claimed by a few bytes: refused before anything is allocated.
  std::string huge = header({card("SIMPLE", "T"), card("BITPIX", "-64"), card("NAXIS", "3"), card("NAXIS1", "8000"),
                             card("NAXIS2", "8000"), card("NAXIS3", "2147483647")});
  EXPECT_STREQ(decode(DecodeFITS, huge + std::string(2880, '\0')).error, "short data");
}

TEST(Fits, AThreeAxisFileShowsItsFirstPlaneScaledOverAllAndWritesNoPlaneFiles) {
  TempDir dir(true);
  // Four planes of 2 × 1: the range runs over all of them.
  std::string file = fitsFile(16, {2, 1, 4}, samples(16, {0, 100, 50, 50, 50, 50, 200, 50}));
  ASSERT_TRUE(pf::writeFileAtomic("cube.fits", file));
  AsyncLoadData r;
  r.sync = true;
  ASSERT_EQ(fits_import_main("cube.fits", r), nullptr);
  EXPECT_EQ(r.token, "FITS");
  ASSERT_EQ(r.width, 2);
  ASSERT_EQ(r.height, 1);
  EXPECT_EQ((*r.raw8)[0], 0);
  EXPECT_EQ((*r.raw8)[1], 127);
  auto names = [](const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("xvpg", 0) == 0) found.push_back(e->d_name);
      closedir(d);
    }
    return found;
  };
  EXPECT_TRUE(names(".").empty());
  EXPECT_TRUE(names(pf::tempFolder()).empty());
}

TEST(Fits, LoadsRunSideBySideWithoutTheLoaderLockAndWithoutSharingState) {
  TempDir dir;
  std::string a = dir.file("a.fits"), b = dir.file("b.fits");
  ASSERT_TRUE(pf::writeFileAtomic(a, fitsFile(16, {64, 64}, samples(16, std::vector<double>(4096, 3)))));
  std::vector<double> ramp;
  for (int i = 0; i < 4096; ++i) ramp.push_back(i % 256);
  ASSERT_TRUE(pf::writeFileAtomic(b, fitsFile(-32, {64, 64}, samples(-32, ramp))));

  auto loads = [](std::string path, int expectFirst, int expectLast) {
    return [=] {
      for (int i = 0; i < 30; ++i) {
        AsyncLoadData r;
        r.sync = true;
        if (fits_import_main(path, r) || (*r.raw8)[64 * 63] != expectFirst || (*r.raw8)[63] != expectLast) return false;
      }
      return true;
    };
  };
  // Two loads at once, while another load holds the loader lock all the while.
  EXPECT_TRUE(runsWhileTheLoaderLockIsHeld([&] {
    auto first = std::async(std::launch::async, loads(a, 0, 0)), second = std::async(std::launch::async, loads(b, 0, 255));
    return first.get() && second.get();
  }));
}

TEST(FitsConformance, FilesOfTheOutsideWritersLoadAsTheirPictures) {
  for (const char* tool : {"pnmtofits", "vips", "pamdepth"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing";
  TempDir dir;
  const int w = 37, h = 23;
  std::vector<std::uint8_t> rgb = testPicture(w, h), grey, red;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    grey.push_back(static_cast<std::uint8_t>((rgb[i] + rgb[i + 1]) / 2));
    red.push_back(rgb[i]);
  }
  ASSERT_TRUE(writePgm(dir.file("in.pgm"), w, h, grey));
  ASSERT_TRUE(writePpm(dir.file("in.ppm"), w, h, rgb));
  std::string im = imagemagick(), in = dir.file("in.pgm"), inRgb = dir.file("in.ppm"), out = dir.file("out.fits"),
              v = dir.file("t.v");
  struct Case {
    const char* what;
    std::string command;
    const char* bitpix;
    const char* naxis;
    bool topRowFirst;  // netpbm writes the top row first, against the format's habit
    const std::vector<std::uint8_t>& want;
  } cases[] = {
      {"pnmtofits bytes", "pnmtofits " + in + " > " + out, "8", "2", true, grey},
      {"pnmtofits 16-bit", "pamdepth 65535 " + in + " | pnmtofits > " + out, "16", "2", true, grey},
      {"pnmtofits three axes", "pnmtofits " + inRgb + " > " + out, "8", "3", true, red},
      {"ImageMagick 16-bit", im + " " + in + " -depth 16 " + out, "16", "2", false, grey},
      {"ImageMagick float", im + " " + in + " -define quantum:format=floating-point -depth 32 " + out, "-32", "2", false, grey},
      {"ImageMagick double", im + " " + in + " -define quantum:format=floating-point -depth 64 " + out, "-64", "2", false, grey},
      {"vips bytes", "vips fitssave " + in + " " + out, "8", "2", false, grey},
      {"vips 16-bit", "vips cast " + in + " " + v + " ushort && vips fitssave " + v + " " + out, "16", "2", false, grey},
      {"vips 32-bit", "vips cast " + in + " " + v + " int && vips fitssave " + v + " " + out, "32", "2", false, grey},
      {"vips float", "vips cast " + in + " " + v + " float && vips fitssave " + v + " " + out, "-32", "2", false, grey},
      {"vips double", "vips cast " + in + " " + v + " double && vips fitssave " + v + " " + out, "-64", "2", false, grey},
      {"vips three axes", "vips cast " + inRgb + " " + v + " float && vips fitssave " + v + " " + out, "-32", "3", false, red},
  };
  for (const auto& c : cases) {
    std::remove(out.c_str());
    ASSERT_TRUE(run(c.command)) << c.what;
    std::string head = pf::readFileHead(out, 400).value_or("");
    ASSERT_EQ(head.substr(80, 30), card("BITPIX", c.bitpix).substr(0, 30)) << c.what;
    ASSERT_EQ(head.substr(160, 30), card("NAXIS", c.naxis).substr(0, 30)) << c.what;
    auto got = ours(dir, out);
    ASSERT_TRUE(got) << c.what;
    ASSERT_EQ(got->width, w);
    ASSERT_EQ(got->height, h);
    std::vector<std::uint8_t> want = c.topRowFirst ? flipRows(c.want, w, h, 1) : c.want;
    EXPECT_EQ(got->to8(), want) << c.what;
  }
}
