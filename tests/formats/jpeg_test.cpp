// JPEG: our readers and writers beside libjpeg-turbo's cjpeg and djpeg (the same library, so 8-bit
// pixels must agree exactly) and libjpeg-tools' jpeg (an independent codec, for 12-bit samples).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>

#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/jpeg.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "formats/reader_support.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

using namespace k5;
using namespace k5test;

namespace {

struct FrameInfo {
  int marker = 0, precision = 0, components = 0;
  bool comment = false;
};

// The first frame header (SOFn) of a JPEG file, and whether a comment comes before it.
FrameInfo frameOf(const std::string& path) {
  FrameInfo info;
  std::string b = pf::readFile(path).value_or("");
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  for (std::size_t i = 2; i + 9 < b.size();) {
    if (at(i) != 0xFF) return info;
    int marker = at(i + 1);
    std::size_t length = at(i + 2) * 256u + at(i + 3);
    if (marker == 0xFE) info.comment = true;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      info.marker = marker;
      info.precision = at(i + 4);
      info.components = at(i + 9);
      return info;
    }
    i += 2 + length;
  }
  return info;
}

std::unique_ptr<AsyncLoadData> readJpeg(const std::string& path, const char** error) {
  auto r = std::make_unique<AsyncLoadData>();
  r->sync = true;
  *error = readByToken("JPEG", path, *r);
  return r;
}

// A save record as the save worker hands it to the JPEG writers: the keeper's rows, bottom-up.
AsyncSaveData saveRecord(int w, int h, const std::vector<std::uint8_t>& topDownRgb) {
  AsyncSaveData s;
  s.sync = true;
  s.width = w;
  s.height = h;
  s.rowsBottomUp = true;
  s.quality = 90;
  auto plane = std::make_shared<Bytes>(topDownRgb);
  turnRows(*plane, w, h, 3);
  s.raw24 = plane;
  return s;
}

bool writePpm16(const std::string& path, int w, int h, const std::vector<std::uint16_t>& rgb, int maxval) {
  std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
  for (auto v : rgb) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  }
  return pf::writeFileAtomic(path, out);
}

// 12-bit samples of a picture with gradients and edges.
std::vector<std::uint16_t> picture12(int w, int h) {
  std::vector<std::uint16_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      rgb.push_back(static_cast<std::uint16_t>(x * 4095 / (w - 1)));
      rgb.push_back(static_cast<std::uint16_t>(y * 4095 / (h - 1)));
      rgb.push_back(static_cast<std::uint16_t>(((x / 8 + y / 8) % 2) ? 3800 : 300));
    }
  return rgb;
}

int maxDifference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
  if (a.size() != b.size()) return 1 << 20;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

double meanDifference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

std::vector<std::uint16_t> samples(const Bytes& plane) { return {plane.begin(), plane.end()}; }

class Jpeg : public ::testing::Test {
 protected:
  void TearDown() override {
    discardPendingEvents();
    setJpegPixelLimit(0);
  }
  TempDir dir;
  std::string file(const std::string& name) { return dir.file(name); }
  static bool haveLibjpegTools() { return haveTool("cjpeg") && haveTool("djpeg"); }
};

}  // namespace

TEST_F(Jpeg, FilesFromCjpegDecodeExactlyAsDjpegDecodesThem) {
  if (!haveLibjpegTools()) GTEST_SKIP() << "cjpeg/djpeg missing";
  const int w = 97, h = 61;  // not a multiple of the block size, so edge blocks are partial
  ASSERT_TRUE(writePpm(file("in.ppm"), w, h, testPicture(w, h)));
  struct Case {
    const char* name;
    const char* options;
    int marker, components;
  } cases[] = {
      {"baseline", "-quality 85", 0xC0, 3},
      {"progressive", "-progressive", 0xC2, 3},
      {"grey", "-grayscale", 0xC0, 1},
      {"restart markers", "-restart 1", 0xC0, 3},
      {"restart every block", "-restart 1b -sample 1x1", 0xC0, 3},
      {"optimised tables", "-optimize -quality 40", 0xC0, 3},
      {"arithmetic coding", "-arithmetic", 0xC9, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string jpg = file("t.jpg"), ref = file("ref.pnm");
    ASSERT_TRUE(run("cjpeg " + std::string(c.options) + " -outfile " + jpg + " " + file("in.ppm")));
    ASSERT_EQ(frameOf(jpg).marker, c.marker);
    ASSERT_TRUE(run("djpeg -pnm -outfile " + ref + " " + jpg));
    auto expected = readNetpbm(ref).value();
    const char* error = nullptr;
    auto r = readJpeg(jpg, &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(r->token, "JPEG");
    ASSERT_EQ(r->width, w);
    ASSERT_EQ(r->height, h);
    if (c.components == 1) {
      ASSERT_TRUE(r->raw8);
      EXPECT_FALSE(r->raw24);
      EXPECT_EQ(r->depth, 8);
      EXPECT_EQ(*r->palette, *greyRamp());
      EXPECT_EQ(samples(*r->raw8), expected.samples);
    } else {
      ASSERT_TRUE(r->raw24);
      EXPECT_FALSE(r->raw8);
      EXPECT_EQ(samples(*r->raw24), expected.samples);
    }
  }
}

TEST_F(Jpeg, OurFilesAreCjpegsFilesAndTheFirstFileRowIsTheKeepersLastRow) {
  if (!haveLibjpegTools()) GTEST_SKIP() << "cjpeg/djpeg missing";
  const int w = 40, h = 33;
  auto picture = testPicture(w, h);
  for (int x = 0; x < w * 3 * 16; ++x) picture[static_cast<std::size_t>(x)] = 255;  // a white band on top
  ASSERT_TRUE(writePpm(file("in.ppm"), w, h, picture));
  struct Case {
    const char* name;
    int progressive, optimise, smoothing, marker;
    const char* cjpeg;
  } cases[] = {{"baseline", 0, 0, 0, 0xC0, "-quality 90"},
               {"progressive", 1, 0, 0, 0xC2, "-quality 90 -progressive"},
               {"optimised", 0, 1, 0, 0xC0, "-quality 90 -optimize"},
               {"smoothed", 0, 0, 50, 0xC0, "-quality 90 -smooth 50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AsyncSaveData s = saveRecord(w, h, picture);
    s.jpegInterlace = c.progressive;
    s.optimizeJpegHuffman = c.optimise;
    s.smoothing = c.smoothing;
    std::string jpg = file("ours.jpg");
    ASSERT_EQ(jpeg_export_main(jpg, s), nullptr);
    EXPECT_GT(s.bytesWritten, 0);
    FrameInfo frame = frameOf(jpg);
    EXPECT_EQ(frame.marker, c.marker);
    EXPECT_EQ(frame.precision, 8);
    EXPECT_EQ(frame.components, 3);
    ASSERT_TRUE(run("cjpeg " + std::string(c.cjpeg) + " -outfile " + file("theirs.jpg") + " " + file("in.ppm")));
    EXPECT_EQ(pf::readFile(jpg), pf::readFile(file("theirs.jpg"))) << "the same library with the same settings";
    ASSERT_TRUE(run("djpeg -pnm -outfile " + file("back.ppm") + " " + jpg));
    auto back = readNetpbm(file("back.ppm")).value();
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    EXPECT_GE(back.samples[0], 240) << "the file starts with the picture's top row";
    EXPECT_LT(meanDifference(back.samples, samples(Bytes(picture.begin(), picture.end()))), 12);
    const char* error = nullptr;
    auto ours = readJpeg(jpg, &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(samples(*ours->raw24), back.samples) << "our reader and djpeg agree on our file";
  }
}

TEST_F(Jpeg, WriterOptionsChangeTheFileAsAsked) {
  const int w = 64, h = 64;
  auto picture = testPicture(w, h);
  auto sizeWith = [&](auto change) {
    AsyncSaveData s = saveRecord(w, h, picture);
    change(s);
    EXPECT_EQ(jpeg_export_main(file("o.jpg"), s), nullptr);
    return pf::readFile(file("o.jpg")).value_or("");
  };
  std::string plain = sizeWith([](AsyncSaveData&) {});
  std::string low = sizeWith([](AsyncSaveData& s) { s.quality = 10; });
  std::string optimised = sizeWith([](AsyncSaveData& s) { s.optimizeJpegHuffman = 1; });
  std::string smooth = sizeWith([](AsyncSaveData& s) { s.smoothing = 80; });
  std::string outOfRange = sizeWith([](AsyncSaveData& s) {
    s.quality = 500;
    s.smoothing = -3;
  });
  std::string best = sizeWith([](AsyncSaveData& s) { s.quality = 100; });
  EXPECT_LT(low.size(), plain.size());
  EXPECT_LT(optimised.size(), plain.size());
  EXPECT_NE(smooth, plain);
  EXPECT_EQ(outOfRange, best) << "quality is clamped to 100, smoothing to 0";
}

TEST_F(Jpeg, GreyPicturesAreWrittenWithOneComponentUnlessOnePixelHasColour) {
  const int w = 20, h = 10;
  std::vector<std::uint8_t> grey(w * h * 3);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>((i / 3) * 7);
  AsyncSaveData s = saveRecord(w, h, grey);
  ASSERT_EQ(jpeg_export_main(file("g.jpg"), s), nullptr);
  EXPECT_EQ(frameOf(file("g.jpg")).components, 1);
  const char* error = nullptr;
  auto back = readJpeg(file("g.jpg"), &error);
  ASSERT_EQ(error, nullptr);
  ASSERT_TRUE(back->raw8);

  grey[3 * (w * h - 1) + 2] ^= 1;  // one pixel, last in the file
  AsyncSaveData c = saveRecord(w, h, grey);
  ASSERT_EQ(jpeg_export_main(file("c.jpg"), c), nullptr);
  EXPECT_EQ(frameOf(file("c.jpg")).components, 3);
}

TEST_F(Jpeg, TwelveBitFilesOfTheJpegToolLoadThroughTheTwelveBitReader) {
  if (!haveTool("jpeg")) GTEST_SKIP() << "libjpeg-tools' jpeg missing";
  const int w = 48, h = 40;
  auto picture = picture12(w, h);
  ASSERT_TRUE(writePpm16(file("in.ppm"), w, h, picture, 4095));
  ASSERT_TRUE(run("jpeg -q 95 " + file("in.ppm") + " " + file("t12.jpg") + " >/dev/null"));
  ASSERT_EQ(frameOf(file("t12.jpg")).precision, 12);

  AsyncLoadData eight;
  eight.sync = true;
  EXPECT_STREQ(jpeg_import_main(file("t12.jpg"), eight), "Unsupported JPEG data precision 12");
  EXPECT_EQ(eight.token, "JPEG");

  const char* error = nullptr;
  auto r = readJpeg(file("t12.jpg"), &error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(r->token, "JPEG");
  ASSERT_TRUE(r->raw48);
  EXPECT_FALSE(r->raw24);
  EXPECT_EQ(r->depth, 48);
  ASSERT_TRUE(run("jpeg " + file("t12.jpg") + " " + file("ref.ppm") + " >/dev/null"));
  auto ref = readNetpbm(file("ref.ppm")).value();
  ASSERT_EQ(ref.maxval, 4095);
  std::vector<std::uint16_t> ours;
  for (auto v : *r->raw48) {
    EXPECT_EQ(v & 15, 0) << "12-bit samples are shifted left by 4";
    ours.push_back(static_cast<std::uint16_t>(v >> 4));
  }
  EXPECT_LE(maxDifference(ours, ref.samples), 16) << "two codecs, two inverse transforms";
  EXPECT_LT(meanDifference(ours, picture), 160);
}

TEST_F(Jpeg, OurTwelveBitFilesDecodeInTheJpegToolAndBackInOurs) {
  const int w = 48, h = 40;
  auto picture = picture12(w, h);
  AsyncSaveData s;
  s.sync = true;
  s.width = w;
  s.height = h;
  s.rowsBottomUp = true;
  s.quality = 95;
  auto plane = std::make_shared<Words>();
  for (auto v : picture) plane->push_back(static_cast<std::uint16_t>(v << 4 | 0xF));
  turnRows(*plane, w, h, 3);
  s.raw48 = plane;
  ASSERT_EQ(writeByToken("JPEG", file("o12.jpg"), s), nullptr) << "a 48-bit plane picks the 12-bit writer";
  FrameInfo frame = frameOf(file("o12.jpg"));
  EXPECT_EQ(frame.precision, 12);
  EXPECT_EQ(frame.components, 3);

  const char* error = nullptr;
  auto back = readJpeg(file("o12.jpg"), &error);
  ASSERT_EQ(error, nullptr);
  std::vector<std::uint16_t> ours;
  for (auto v : *back->raw48) ours.push_back(static_cast<std::uint16_t>(v >> 4));
  EXPECT_LT(meanDifference(ours, picture), 160) << "about as close as 8-bit samples at this quality";

  if (!haveTool("jpeg")) GTEST_SKIP() << "libjpeg-tools' jpeg missing";
  ASSERT_TRUE(run("jpeg " + file("o12.jpg") + " " + file("theirs.ppm") + " >/dev/null"));
  auto theirs = readNetpbm(file("theirs.ppm")).value();
  ASSERT_EQ(theirs.maxval, 4095);
  EXPECT_LE(maxDifference(theirs.samples, ours), 16) << "two codecs, two inverse transforms";
}

TEST_F(Jpeg, TwelveBitSamplesKeepTheirRangeBothWays) {
  // Flat pictures survive the transform exactly, so the sample conversions show plainly.
  struct Case {
    std::uint16_t in;
    std::uint16_t back;
  } cases[] = {{65535, 65520}, {15, 0}, {16, 16}, {32768, 32768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    AsyncSaveData s;
    s.sync = true;
    s.width = 16;
    s.height = 8;
    s.rowsBottomUp = true;
    s.quality = 100;
    s.raw48 = std::make_shared<Words>(16 * 8 * 3, c.in);
    (*s.raw48)[0] = static_cast<std::uint16_t>(c.in ^ 0x10);  // one sample apart keeps it colour
    ASSERT_EQ(jpeg12_export_main(file("f.jpg"), s), nullptr);
    const char* error = nullptr;
    auto r = readJpeg(file("f.jpg"), &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ((*r->raw48)[16 * 8 * 3 - 1], c.back);
  }
  // A grey 48-bit picture is one component; grey output fills all three samples.
  AsyncSaveData g;
  g.sync = true;
  g.width = g.height = 8;
  g.quality = 100;
  g.raw48 = std::make_shared<Words>(8 * 8 * 3, 4096);
  ASSERT_EQ(jpeg12_export_main(file("g.jpg"), g), nullptr);
  EXPECT_EQ(frameOf(file("g.jpg")).components, 1);
  const char* error = nullptr;
  auto r = readJpeg(file("g.jpg"), &error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(*r->raw48, Words(8 * 8 * 3, 4096));
}

TEST_F(Jpeg, FourComponentFilesBecomeRgb) {
  if (!haveTool(imagemagick())) GTEST_SKIP() << "ImageMagick missing";
  const int w = 32, h = 24;
  ASSERT_TRUE(writePpm(file("in.ppm"), w, h, testPicture(w, h)));
  ASSERT_TRUE(run(imagemagick() + " " + file("in.ppm") + " -colorspace CMYK -quality 95 " + file("cmyk.jpg")));
  ASSERT_EQ(frameOf(file("cmyk.jpg")).components, 4);
  ASSERT_TRUE(run(imagemagick() + " " + file("cmyk.jpg") + " -colorspace sRGB " + file("ref.ppm")));
  auto ref = readNetpbm(file("ref.ppm")).value();
  const char* error = nullptr;
  auto r = readJpeg(file("cmyk.jpg"), &error);
  ASSERT_EQ(error, nullptr);
  ASSERT_TRUE(r->raw24) << "not a grey plane four times as wide";
  EXPECT_FALSE(r->raw8);
  ASSERT_EQ(r->raw24->size(), static_cast<std::size_t>(w * h * 3));
  EXPECT_LE(maxDifference(samples(*r->raw24), ref.samples), 3);
}

TEST(JpegInks, AdobeFilesStoreInksInverted) {
  unsigned rgb[3];
  cmykToRgb(255, 0, 255, 255, 255, true, rgb);  // inverted: 255 is no ink, 0 full ink
  EXPECT_EQ(rgb[0], 255u);
  EXPECT_EQ(rgb[1], 0u);
  EXPECT_EQ(rgb[2], 255u);
  cmykToRgb(0, 0, 0, 128, 255, false, rgb);  // plain: half black
  EXPECT_EQ(rgb[0], 127u);
  cmykToRgb(4095, 4095, 0, 4095, 4095, true, rgb);
  EXPECT_EQ(rgb[0], 4095u);
  EXPECT_EQ(rgb[2], 0u);
}

TEST_F(Jpeg, FailuresGiveTheirOwnTexts) {
  // A frame header is enough for the library to name what it refuses.
  const std::string lossless("\xFF\xD8\xFF\xC3\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 15);
  ASSERT_TRUE(pf::writeFileAtomic(file("lossless.jpg"), lossless));
  ASSERT_TRUE(pf::writeFileAtomic(file("junk.jpg"), std::string("\xFF\xD8\xFF\xDBjunk that is no table", 24)));
  ASSERT_TRUE(pf::writeFileAtomic(file("empty.jpg"), ""));
  struct Case {
    const char* file;
    ReaderEntry reader;
    const char* error;
  } cases[] = {
      {"missing.jpg", jpeg_import_main, "Could not access file"},
      {"missing.jpg", jpeg12_import_main, "Could not access file"},
      {"lossless.jpg", jpeg_import_main, "Unsupported JPEG process: SOF type 0xc3"},
      {"junk.jpg", jpeg_import_main, "Jpeg load failed"},
      {"junk.jpg", jpeg12_import_main, "JPEG load failed."},
      {"empty.jpg", jpeg_import_main, "Jpeg load failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    AsyncLoadData r;
    r.sync = true;
    r.raw24 = std::make_shared<Bytes>(3);  // whatever a record held before is not kept
    EXPECT_STREQ(c.reader(file(c.file), r), c.error);
    EXPECT_EQ(r.token, "JPEG") << "a failed reader still names its format";
    EXPECT_FALSE(r.hasColourPlane());
    EXPECT_EQ(r.percent, 100);
  }
  // The load worker goes on to the lossless reader, which has its own word on this file without data.
  const char* error = nullptr;
  readJpeg(file("lossless.jpg"), &error);
  ASSERT_NE(error, nullptr);
  EXPECT_STRNE(error, "Unsupported JPEG process: SOF type 0xc3");

  AsyncSaveData s = saveRecord(4, 4, testPicture(4, 4));
  EXPECT_STREQ(jpeg_export_main(file("no/such/folder/x.jpg"), s), "Can't open file");
  EXPECT_STREQ(jpeg12_export_main(file("x.jpg"), s), "Jpeg save failed") << "no 48-bit plane to write";
  EXPECT_FALSE(pf::fileExists(file("x.jpg")));
  AsyncSaveData wide = saveRecord(1, 1, testPicture(1, 1));
  wide.width = 70000;
  wide.raw24 = std::make_shared<Bytes>(70000 * 3);
  EXPECT_STREQ(jpeg_export_main(file("wide.jpg"), wide), "Jpeg save failed") << "beyond what JPEG can hold";
  EXPECT_FALSE(pf::fileExists(file("wide.jpg"))) << "a failed save leaves no file behind";
}

TEST_F(Jpeg, DamagedFilesDecodeWhatTheyHoldOrFailCleanly) {
  const int w = 64, h = 48;
  AsyncSaveData s = saveRecord(w, h, testPicture(w, h));
  ASSERT_EQ(jpeg_export_main(file("whole.jpg"), s), nullptr);
  std::string whole = pf::readFile(file("whole.jpg")).value();
  for (std::size_t cut : {whole.size() - 2, whole.size() / 2, std::size_t{200}, std::size_t{20}, std::size_t{3}}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(pf::writeFileAtomic(file("cut.jpg"), whole.substr(0, cut)));
    const char* error = nullptr;
    auto r = readJpeg(file("cut.jpg"), &error);
    if (!error) {
      ASSERT_TRUE(r->raw24);
      EXPECT_EQ(r->raw24->size(), static_cast<std::size_t>(w * h * 3));
    } else {
      EXPECT_STREQ(error, "Jpeg load failed");
    }
  }
  // A file that claims a picture larger than the limit is refused before its planes are made.
  std::string huge = whole;
  huge[huge.find("\xFF\xC0") + 5] = '\x7F';  // height 0x7F30
  ASSERT_TRUE(pf::writeFileAtomic(file("huge.jpg"), huge));
  setJpegPixelLimit(1 << 20);
  AsyncLoadData r;
  r.sync = true;
  EXPECT_STREQ(jpeg_import_main(file("huge.jpg"), r), "Invalid image dimensions");
  EXPECT_FALSE(r.hasColourPlane());
}

TEST_F(Jpeg, ThumbnailLoadsDecodeAtTheSmallestScaleThatKeepsEnoughPixels) {
  AsyncSaveData s = saveRecord(1200, 800, testPicture(1200, 800));
  ASSERT_EQ(jpeg_export_main(file("big.jpg"), s), nullptr);
  struct Case {
    int reduceToSide, width, height;
  } cases[] = {{0, 1200, 800}, {280, 300, 200}, {100, 150, 100}, {600, 600, 400}, {601, 1200, 800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reduceToSide);
    AsyncLoadData r;
    r.sync = true;
    r.reduceToSide = c.reduceToSide;
    ASSERT_EQ(jpeg_import_main(file("big.jpg"), r), nullptr);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.fullWidth, c.width == 1200 ? 0 : 1200);
    EXPECT_EQ(r.fullHeight, c.width == 1200 ? 0 : 800);
    EXPECT_EQ(r.raw24->size(), static_cast<std::size_t>(c.width * c.height * 3));
  }
}

TEST_F(Jpeg, ReadersReportZeroAndAHundredPercentOnlyWhenNotSynchronous) {
  AsyncSaveData s = saveRecord(8, 8, testPicture(8, 8));
  ASSERT_EQ(jpeg_export_main(file("p.jpg"), s), nullptr);
  struct Case {
    bool sync;
    int startPercent;
    std::size_t events;
  } cases[] = {{false, 50, 2}, {false, 0, 1}, {true, 50, 0}};
  for (const auto& c : cases) {
    discardPendingEvents();
    AsyncLoadData r;
    r.sync = c.sync;
    r.percent = c.startPercent;
    ASSERT_EQ(jpeg_import_main(file("p.jpg"), r), nullptr);
    EXPECT_EQ(r.percent, 100);
    EXPECT_EQ(pendingEventCount(), c.events);
  }
}

namespace {

class JpegKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    _options = &options;
    _library = &lib;
    _exec = &exec;
    registerImageEventHandlers(exec);
    _userMessageSink = [](const std::string&, const std::string&, int) {};
  }
  void TearDown() override {
    discardPendingEvents();
    _exec = nullptr;
    _library = nullptr;
    _options = nullptr;
    _userMessageSink = nullptr;
  }
  TempDir dir{true};
  ZazOptions options;
  library lib;
  TaskCommandHandler exec;
};

}  // namespace

TEST_F(JpegKeeper, LoadsTurnRowsAndSavesChooseTheWriterByDepth) {
  const int w = 24, h = 16;
  auto picture = testPicture(w, h);
  AsyncSaveData s;
  s.sync = true;
  s.width = w;
  s.height = h;
  s.quality = 100;
  s.raw24 = std::make_shared<Bytes>(picture);  // top-down rows, as a writer that is told so
  ASSERT_EQ(jpeg_export_main("a.jpg", s), nullptr);

  image_keeper k;
  k.load("a.jpg", false, true);
  ASSERT_TRUE(k.raw24());
  EXPECT_EQ(k.fileFormatName(), "JPEG");
  // The keeper's last row is the picture's top row: red rises from left to right, green from the
  // top down.
  const Bytes& p = *k.raw24();
  std::size_t top = static_cast<std::size_t>((h - 1) * w * 3);
  EXPECT_LT(p[top + 1], 20);
  EXPECT_GT(p[1], 230);

  // A 48-bit image is written with 12-bit samples only when the setting allows it.
  k.only48();
  struct Case {
    int allow, precision;
  } cases[] = {{1, 12}, {0, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allow);
    options.set("allow12bitJpeg", c.allow);
    k.setFileName(c.allow ? "deep.jpg" : "flat.jpg");
    k.setFileFormatName("JPEG");
    k.doAction("saveSync");
    FrameInfo frame = frameOf(k.fileName());
    EXPECT_EQ(frame.precision, c.precision);
    image_keeper back;
    back.load(k.fileName(), false, true);
    EXPECT_EQ(back.raw48() != nullptr, c.allow == 1) << "12-bit files come back through the 12-bit reader";
    EXPECT_EQ(back.width(), w);
  }
  EXPECT_EQ(options.getInt("jpegQuality"), 80) << "the first JPEG save stores the default quality";
}

TEST_F(Jpeg, AHeaderPromisingMorePixelsThanItsFileCanDescribeIsRefusedBeforeAnyPlaneIsMade) {
  // Small files of each kind, written by our writers.
  AsyncSaveData base = saveRecord(32, 16, testPicture(32, 16));
  ASSERT_EQ(jpeg_export_main(file("base.jpg"), base), nullptr);
  AsyncSaveData progressive = saveRecord(32, 16, testPicture(32, 16));
  progressive.jpegInterlace = 1;
  ASSERT_EQ(jpeg_export_main(file("progressive.jpg"), progressive), nullptr);
  AsyncSaveData deep;
  deep.sync = true;
  deep.width = 32;
  deep.height = 16;
  deep.quality = 90;
  deep.raw48 = std::make_shared<Words>(32 * 16 * 3, 30000);
  ASSERT_EQ(jpeg12_export_main(file("deep.jpg"), deep), nullptr);

  // The frame header's height and width, wherever its marker (baseline, extended, progressive) is.
  auto withSize = [&](const char* name, unsigned width, unsigned height) {
    std::string bytes = *pf::readFile(file(name));
    std::size_t at = std::string::npos;
    for (const char* sof : {"\xFF\xC0", "\xFF\xC1", "\xFF\xC2"}) at = std::min(at, bytes.find(sof));
    EXPECT_NE(at, std::string::npos);
    bytes[at + 5] = static_cast<char>(height >> 8);
    bytes[at + 6] = static_cast<char>(height & 0xFF);
    bytes[at + 7] = static_cast<char>(width >> 8);
    bytes[at + 8] = static_cast<char>(width & 0xFF);
    std::string out = std::string("sized-") + std::to_string(width) + "x" + std::to_string(height) + "-" + name;
    EXPECT_TRUE(pf::writeFileAtomic(file(out), bytes));
    return out;
  };
  struct Case {
    const char* file;
    unsigned width, height;
    const char* error;  // null: loads (the missing data reads as grey)
  } cases[] = {
      {"base.jpg", 65000, 65000, "Invalid image dimensions"},
      {"base.jpg", 4000, 3000, "Invalid image dimensions"},
      {"progressive.jpg", 30000, 20000, "Invalid image dimensions"},
      {"deep.jpg", 65000, 65000, "Invalid image dimensions"},
      {"deep.jpg", 6000, 4000, "Invalid image dimensions"},
      // Pictures of up to 65,536 pixels are always allowed, and so is what the bytes can hold.
      {"base.jpg", 256, 256, nullptr},
      {"progressive.jpg", 32, 16, nullptr},
      {"deep.jpg", 128, 128, nullptr},
  };
  for (const auto& c : cases) {
    std::string name = withSize(c.file, c.width, c.height);
    SCOPED_TRACE(name);
    AsyncLoadData r;
    r.sync = true;
    const char* error = readByToken("JPEG", file(name), r);
    if (c.error) {
      EXPECT_STREQ(error, c.error);
      EXPECT_FALSE(r.hasColourPlane());
    } else {
      EXPECT_EQ(error, nullptr) << error;
      EXPECT_EQ(r.width, static_cast<int>(c.width));
      EXPECT_EQ(r.height, static_cast<int>(c.height));
    }
  }
}

TEST_F(Jpeg, EightBitReadsAndWritesRunSideBySideWithTheSameBytesAsOneAtATime) {
  const int w = 120, h = 90, n = 8;
  std::vector<std::string> serial(n), parallel(n);
  std::vector<std::vector<std::uint8_t>> decodedSerial(n), decodedParallel(n);
  auto job = [&](int i, std::vector<std::string>& bytes, std::vector<std::vector<std::uint8_t>>& decoded,
                 const std::string& tag) {
    AsyncSaveData s = saveRecord(w, h, testPicture(w, h));
    (*s.raw24)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 30);  // each file its own
    std::string jpg = file(tag + std::to_string(i) + ".jpg");
    if (jpeg_export_main(jpg, s) != nullptr) return false;
    bytes[static_cast<std::size_t>(i)] = pf::readFile(jpg).value_or("");
    const char* error = nullptr;
    auto r = readJpeg(jpg, &error);
    if (error || !r->raw24) return false;
    decoded[static_cast<std::size_t>(i)] = *r->raw24;
    return true;
  };
  for (int i = 0; i < n; ++i) ASSERT_TRUE(job(i, serial, decodedSerial, "s"));
  // With the loader lock held elsewhere, as a load of another format would, nothing here waits.
  ASSERT_TRUE(runsWhileTheLoaderLockIsHeld([&] {
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < n; ++i) runs.push_back(std::async(std::launch::async, job, i, std::ref(parallel), std::ref(decodedParallel), "p"));
    bool ok = true;
    for (auto& r : runs) ok = r.get() && ok;
    return ok;
  }));
  EXPECT_EQ(parallel, serial);
  EXPECT_EQ(decodedParallel, decodedSerial);
}
