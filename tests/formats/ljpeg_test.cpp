// The lossless JPEG reader and writer: the layout written, the planes read, scans, bad input, and
// the way from a keeper's load and save.
#include <gtest/gtest.h>

#include <thread>

#include "core/library.h"
#include "core/options.h"
#include "core/priority.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/ljpeg.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "ljpeg_fixtures.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

using namespace k5;
using k5test::FileBytes;
using k5test::JpegBuilder;
using k5test::Samples;

namespace {

std::string asText(const FileBytes& b) { return std::string(b.begin(), b.end()); }
FileBytes asBytes(const std::string& s) { return FileBytes(s.begin(), s.end()); }

// Hands back the reader's own result: null on success, otherwise the error text.
const char* decode(const FileBytes& file, LjpegPicture& pic) { return ReadLJPEG(file.data(), file.size(), pic); }

// Turns the reader's result into a string that compares directly with an expected text; a
// successful read gives "". On failure it also checks that none of the three planes was set, so
// callers need not look at the picture.
std::string errorOf(const FileBytes& file) {
  LjpegPicture pic;
  const char* e = decode(file, pic);
  if (e) {
    EXPECT_FALSE(pic.raw8 || pic.raw24 || pic.raw48) << "a failed read hands over no planes";
  }
  return e ? e : "";
}

// The markers of a file outside its scan data, in order.
std::vector<int> markersOf(const FileBytes& f) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i + 1 < f.size()) {
    // Only 0xFF followed by something other than 0x00 or 0xFF counts as a marker. In scan data, FF
    // 00 is a stuffed data byte, and a run of FF is fill, so both are stepped over one byte at a
    // time.
    if (f[i] != 0xFF || f[i + 1] == 0 || f[i + 1] == 0xFF) {
      ++i;
      continue;
    }
    int m = f[i + 1];
    out.push_back(m);
    i += 2;
    // SOI, EOI and the restart markers D0 to D7 stand alone; for the others, i now points at a
    // two-byte length that counts itself, so adding it lands on the next marker. After SOS this
    // skips the scan header only, and the coded data is then walked by the test above. A restart
    // marker in it would show up in the result. Such a marker must have its length bytes present,
    // so use this on complete files.
    if (m != 0xD8 && m != 0xD9 && (m < 0xD0 || m > 0xD7)) i += static_cast<std::size_t>(f[i] << 8 | f[i + 1]);
  }
  return out;
}

// Gives the offset of the first match at or after from, or npos when there is none. Callers add
// fixed offsets to the result, so it must be a real position before they index with it.
std::size_t find(const FileBytes& f, std::initializer_list<int> what, std::size_t from = 0) {
  std::vector<std::uint8_t> w;
  for (int v : what) w.push_back(static_cast<std::uint8_t>(v));
  auto it = std::search(f.begin() + static_cast<std::ptrdiff_t>(from), f.end(), w.begin(), w.end());
  return it == f.end() ? std::string::npos : static_cast<std::size_t>(it - f.begin());
}

// What a save hands the writer: planes top-down.
AsyncSaveData saveRecord(int w, int h, int precision) {
  AsyncSaveData r;
  r.sync = true;
  r.width = w;
  r.height = h;
  r.ljpegPrecision = precision;
  return r;
}

// Keeps the low byte of each sample, so the picture passed in should be made with a precision of
// at most 8.
Plane8 plane24(const Samples& s) {
  auto p = std::make_shared<Bytes>();
  for (auto v : s) p->push_back(static_cast<std::uint8_t>(v));
  return p;
}
Plane16 plane48(const Samples& s) { return std::make_shared<Words>(s.begin(), s.end()); }

}  // namespace

TEST(Ljpeg, TheWriterWritesTheFixedLayout) {
  k5test::TempDir dir;
  const int w = 5, h = 3;
  Samples s = k5test::samplePicture(w, h, 3, 8);
  for (bool optimize : {false, true}) {
    AsyncSaveData r = saveRecord(w, h, 8);
    r.raw24 = plane24(s);
    r.optimizeLjpegHuffman = optimize;
    std::string path = dir.file(optimize ? "o.ljpg" : "s.ljpg");
    ASSERT_EQ(ljpeg_export_main(path, r), nullptr);
    FileBytes f = asBytes(pf::readFile(path).value());
    EXPECT_EQ(r.bytesWritten, static_cast<std::int64_t>(f.size()));
    EXPECT_EQ(r.percent, 100);
    // The first 21 bytes are SOI (2), the SOF3 marker (2) and its segment of 0x11 = 17 bytes:
    // length 2, precision 1, height 2, width 2, count 1, and three bytes for each of three
    // components. Height 3 comes before width 5.
    FileBytes head(f.begin(), f.begin() + 21);
    EXPECT_EQ(head, (FileBytes{0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x11, 8, 0, 3, 0, 5, 3, 0, 0x11, 0, 1, 0x11, 0, 2, 0x11, 0}));
    // Optimized tables are built per component, hence three DHT segments; the standard table is
    // written once and shared by all three components.
    std::vector<int> expected = optimize ? std::vector<int>{0xD8, 0xC3, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}
                                         : std::vector<int>{0xD8, 0xC3, 0xC4, 0xDA, 0xD9};
    EXPECT_EQ(markersOf(f), expected) << "no JFIF, quantisation or restart segment";
    // The DHT segments name tables 0, 1, 2 in turn; the scan gives each component its own.
    std::size_t dht = find(f, {0xFF, 0xC4});
    ASSERT_NE(dht, std::string::npos);
    // Behind the marker come two length bytes, the table number at offset 4 and 16 counts from
    // offset 5, one for each code length. Their sum is the number of symbol bytes, so the length
    // must be 2 + 1 + 16 + symbols = 19 + symbols.
    int symbols = 0;
    for (int l = 0; l < 16; ++l) symbols += f[dht + 5 + static_cast<std::size_t>(l)];
    EXPECT_EQ(f[dht + 2] << 8 | f[dht + 3], 19 + symbols);
    EXPECT_EQ(f[dht + 4], 0);
    std::size_t sos = find(f, {0xFF, 0xDA});
    // The scan header takes 14 bytes: the marker, then a length of 12 = 2 + 1 + 3 * 2 + 3. Byte 11
    // is the predictor, right after the three pairs of component id and table.
    FileBytes scan(f.begin() + static_cast<std::ptrdiff_t>(sos), f.begin() + static_cast<std::ptrdiff_t>(sos) + 14);
    // The writer picks the predictor itself here, so it is only checked to lie in 1 to 7 and then
    // copied into the expected header. The table number sits in the high four bits of its byte:
    // 0x10 is table 1 and 0x20 is table 2.
    int ss = scan[11];
    EXPECT_GE(ss, 1);
    EXPECT_LE(ss, 7);
    FileBytes want = optimize ? FileBytes{0xFF, 0xDA, 0, 12, 3, 0, 0x00, 1, 0x10, 2, 0x20, static_cast<std::uint8_t>(ss), 0, 0}
                              : FileBytes{0xFF, 0xDA, 0, 12, 3, 0, 0x00, 1, 0x00, 2, 0x00, static_cast<std::uint8_t>(ss), 0, 0};
    EXPECT_EQ(scan, want);
    EXPECT_EQ(f[f.size() - 2], 0xFF);
    EXPECT_EQ(f.back(), 0xD9);
  }
}

TEST(Ljpeg, SavedSamplesKeepTheirTopBits) {
  k5test::TempDir dir;
  const int w = 9, h = 7;
  // The cases cross both source depths with precisions on either side of 8. The plane read back
  // depends on the precision alone: a 48-bit source saved at 8 returns as 24-bit, and a 24-bit
  // source saved at 12 returns as 48-bit.
  struct Case {
    bool from48;
    int precision;
    bool optimize;
  } cases[] = {{false, 8, false}, {false, 5, false}, {false, 2, true}, {false, 8, true}, {true, 12, false},
               {true, 16, false}, {true, 16, true},  {true, 9, true},  {true, 8, false},  {false, 12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.from48 ? "48-bit" : "24-bit") << " precision " << c.precision
                                    << (c.optimize ? " optimal" : " standard"));
    Samples s = k5test::samplePicture(w, h, 3, c.from48 ? 16 : 8, 3);
    AsyncSaveData r = saveRecord(w, h, c.precision);
    r.optimizeLjpegHuffman = c.optimize;
    if (c.from48)
      r.raw48 = plane48(s);
    else
      r.raw24 = plane24(s);
    std::string path = dir.file("t.ljpg");
    ASSERT_EQ(ljpeg_export_main(path, r), nullptr);
    FileBytes f = asBytes(pf::readFile(path).value());
    // Two bytes of SOI, two of the SOF3 marker and two of length put the precision at offset 6.
    EXPECT_EQ(f[6], c.precision);
    LjpegPicture pic;
    ASSERT_EQ(decode(f, pic), nullptr);
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    for (std::size_t i = 0; i < s.size(); ++i) {
      // The sample as 16 bits, cut to the precision, then widened to the plane read back.
      unsigned wide = c.from48 ? s[i] : s[i] * 257u;
      // Clears the bits below the precision: at 12, 0xABCD becomes 0xABC0. An 8-bit sample was
      // first multiplied by 257, which repeats its byte, so 0xAB counts as 0xABAB and fills the
      // lower bits too.
      unsigned kept = (wide >> (16 - c.precision)) << (16 - c.precision);
      // Above 8 bits the reader returns 16-bit samples with the kept bits at the top; up to 8 it
      // returns bytes, which are the upper half of the same value.
      if (c.precision > 8) {
        ASSERT_TRUE(pic.raw48);
        ASSERT_EQ((*pic.raw48)[i], kept) << i;
      } else {
        ASSERT_TRUE(pic.raw24);
        ASSERT_EQ((*pic.raw24)[i], kept >> 8) << i;
      }
    }
  }
  // With precision 5 a sample of 255 reads back as 248.
  AsyncSaveData r = saveRecord(1, 1, 5);
  // Worked through: 255 * 257 = 65535, shifted right by 11 is 31, shifted back is 63488, and its
  // upper byte is 248.
  r.raw24 = plane24({255, 255, 255});
  ASSERT_EQ(ljpeg_export_main(dir.file("w.ljpg"), r), nullptr);
  LjpegPicture pic;
  ASSERT_EQ(decode(asBytes(pf::readFile(dir.file("w.ljpg")).value()), pic), nullptr);
  EXPECT_EQ(*pic.raw24, (Bytes{248, 248, 248}));
}

TEST(Ljpeg, EveryPrecisionAndPredictorRoundTrips) {
  const int w = 13, h = 6;
  for (int components : {1, 3})
    for (int precision = 2; precision <= 16; ++precision)
      for (int psv = 1; psv <= 7; ++psv)
        for (bool optimize : {false, true}) {
          SCOPED_TRACE(testing::Message() << components << " components, precision " << precision << ", predictor " << psv
                                          << (optimize ? ", optimal" : ", standard"));
          // The predictor doubles as the seed, so the noisy parts of the picture differ from one
          // predictor to the next.
          Samples s = k5test::samplePicture(w, h, components, precision, static_cast<unsigned>(psv));
          LjpegOptions options;
          options.optimize = optimize;
          // With a single candidate the writer has no choice to make, so each of the seven
          // predictors is really used, even where another would give a smaller file.
          options.predictors = {psv};
          FileBytes f = k5test::encodeFile(s, w, h, components, precision, options);
          std::size_t sos = find(f, {0xFF, 0xDA});
          // The predictor follows the marker (2), the length (2), the count (1) and two bytes per
          // component: offset 7 for one component, 11 for three.
          ASSERT_EQ(f[sos + 5 + 2 * static_cast<std::size_t>(components)], psv);
          LjpegPicture pic;
          ASSERT_EQ(decode(f, pic), nullptr);
          for (std::size_t i = 0; i < s.size(); ++i) {
            std::size_t pixel = i / static_cast<std::size_t>(components);
            // Samples come back aligned to the top of their plane, so they are shifted down before
            // the comparison. Grey above 8 bits is stored as three samples a pixel, which is why
            // the index is 3 * pixel; with one component i % 1 is 0 and the first of the three is
            // read, with three components the index is simply i.
            unsigned got;
            if (precision > 8)
              got = (*pic.raw48)[3 * pixel + i % static_cast<std::size_t>(components)] >> (16 - precision);
            else if (components == 1)
              got = (*pic.raw8)[pixel] >> (8 - precision);
            else
              got = (*pic.raw24)[i] >> (8 - precision);
            ASSERT_EQ(got, s[i]) << i;
          }
        }
}

TEST(Ljpeg, OneComponentFilesReadAsGreyAtEveryPrecision) {
  const int w = 4, h = 3;
  for (int precision : {2, 5, 8, 9, 12, 16}) {
    SCOPED_TRACE(precision);
    Samples s = k5test::samplePicture(w, h, 1, precision);
    FileBytes f = k5test::encodeFile(s, w, h, 1, precision);
    LjpegPicture pic;
    ASSERT_EQ(decode(f, pic), nullptr);
    if (precision <= 8) {
      // An 8-bit grey image, its samples scaled to the full 8 bits, not left dark.
      ASSERT_TRUE(pic.raw8);
      // Grey of up to 8 bits must come as indices into a grey palette, with no colour plane beside
      // it.
      EXPECT_FALSE(pic.raw24 || pic.raw48);
      ASSERT_TRUE(pic.palette);
      EXPECT_EQ(*pic.palette, *greyRamp());
      // Scaling is a plain shift that fills the low bits with zeros: at precision 2 the largest
      // sample 3 becomes 3 << 6 = 192, not 255.
      for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ((*pic.raw8)[i], s[i] << (8 - precision)) << i;
    } else {
      // Deeper grey keeps every bit: three equal 16-bit samples.
      ASSERT_TRUE(pic.raw48);
      EXPECT_FALSE(pic.raw8);
      for (std::size_t i = 0; i < s.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ((*pic.raw48)[3 * i + static_cast<std::size_t>(c)], s[i] << (16 - precision)) << i;
    }
  }
}

TEST(Ljpeg, APointTransformShiftsTheSamplesBack) {
  const int w = 6, h = 4;
  Samples s = k5test::samplePicture(w, h, 1, 6);  // six bits of an eight-bit image
  JpegBuilder b;
  // The frame announces 8 bits and the scan a point transform of 2, so the coded samples have 6
  // bits. Precision, predictor 5 and transform 2 are given both to the headers and to scanData;
  // they must agree or the data decodes to other values.
  b.soi().sof3(8, h, w, {7}).dhtStandard().sos({7}, 5, 2).append(k5test::scanData(s, w, h, 1, 8, 5, 2)).eoi();
  LjpegPicture pic;
  ASSERT_EQ(decode(b.b, pic), nullptr);
  // The reader undoes the transform by shifting left: the largest six-bit sample 63 returns as
  // 252.
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ((*pic.raw8)[i], s[i] << 2) << i;
}

TEST(Ljpeg, ComponentsInSeparateScansMakeOneColourImage) {
  const int w = 7, h = 5;
  Samples s = k5test::samplePicture(w, h, 3, 12);
  // Codes one component of the picture as a scan of its own. The predictor passed here has to be
  // the same as in the sos call in front of the data.
  auto scanOf = [&](int c, int psv) { return k5test::scanData(k5test::plane(s, 3, c), w, h, 1, 12, psv); };
  auto check = [&](const FileBytes& f) {
    LjpegPicture pic;
    ASSERT_EQ(decode(f, pic), nullptr);
    ASSERT_TRUE(pic.raw48);
    for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ((*pic.raw48)[i], s[i] << 4) << i;
  };
  {
    SCOPED_TRACE("three scans, last component first");
    JpegBuilder b;
    b.soi().sof3(12, h, w, {10, 11, 12}).dhtStandard();
    // Scans are matched to the frame by component id, not by order: id 12 is the third component,
    // id 10 the first. Each scan has its own predictor, and a table segment between two scans must
    // be accepted as well.
    b.sos({12}, 2).append(scanOf(2, 2)).sos({10}, 7).append(scanOf(0, 7)).dhtStandard().sos({11}, 1).append(scanOf(1, 1)).eoi();
    check(b.b);
  }
  {
    SCOPED_TRACE("two components, then one");
    Samples two;
    // Takes the first two samples of each pixel and drops the third, which gives the interleaved
    // order a two-component scan needs.
    for (std::size_t i = 0; i < s.size(); i += 3) two.insert(two.end(), {s[i], s[i + 1]});
    JpegBuilder b;
    b.soi().sof3(12, h, w, {1, 2, 3}).dhtStandard();
    b.sos({1, 2}, 4).append(k5test::scanData(two, w, h, 2, 12, 4)).sos({3}, 6).append(scanOf(2, 6));
    // A further scan of a component already read is passed over.
    testing::internal::CaptureStderr();
    // The repeated scan holds only zeros, so if it replaced the second component, the comparison
    // in check would fail.
    b.sos({2}, 1).append(k5test::scanData(Samples(static_cast<std::size_t>(w * h), 0), w, h, 1, 12, 1)).eoi();
    check(b.b);
    std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("Warning: multiple scans detected in JPEG file\n"), std::string::npos) << diagnostics;
  }
  {
    SCOPED_TRACE("a component without its scan");
    JpegBuilder b;
    b.soi().sof3(12, h, w, {1, 2, 3}).dhtStandard().sos({1}, 1).append(scanOf(0, 1)).sos({2}, 1).append(scanOf(1, 1)).eoi();
    EXPECT_EQ(errorOf(b.b), "Missing scan for component 3");
  }
}

TEST(Ljpeg, ImagesOfOtherComponentCountsAreRefused) {
  const int w = 3, h = 2;
  for (int n : {2, 4}) {
    Samples s = k5test::samplePicture(w, h, n, 8);
    // Headers, table and scan data all fit the component count, so the count itself is the only
    // reason left for the refusal.
    JpegBuilder b;
    // The ids are passed as a braced list whose length is fixed in the source, so each count needs
    // a call of its own.
    if (n == 2)
      b.soi().sof3(8, h, w, {1, 2});
    else
      b.soi().sof3(8, h, w, {1, 2, 3, 4});
    b.dhtStandard();
    if (n == 2)
      b.sos({1, 2}, 1);
    else
      b.sos({1, 2, 3, 4}, 1);
    b.append(k5test::scanData(s, w, h, n, 8, 1)).eoi();
    EXPECT_EQ(errorOf(b.b), "Unsupported number of components " + std::to_string(n));
  }
}

TEST(Ljpeg, SegmentsThatDoNotMatterArePassedOver) {
  const int w = 5, h = 4;
  Samples s = k5test::samplePicture(w, h, 1, 8);
  FileBytes data = k5test::scanData(s, w, h, 1, 8, 4);
  JpegBuilder b;
  b.soi();
  // The length 7 is given because the text contains a zero byte, at which a string made from the
  // bare literal would end.
  b.segment(0xE0, asBytes(std::string("JFIF\0\1\2", 7)));
  // Quantisation values that look like markers: read as markers they would end the image early.
  b.segment(0xDB, FileBytes{0x00, 0xFF, 0xD9, 0xFF, 0xC4, 0x00, 0x02, 0xFF, 0xDA});
  b.segment(0xFE, asBytes("a comment"));
  // A restart interval of 0 means no restarts, so the data is coded without restart markers.
  b.sof3(8, h, w, {1}).dhtStandard().dri(0).sos({1}, 4).append(data).eoi();
  testing::internal::CaptureStderr();
  LjpegPicture pic;
  EXPECT_EQ(decode(b.b, pic), nullptr);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(pic.raw8);
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ((*pic.raw8)[i], s[i]) << i;
}

TEST(Ljpeg, AnUndefinedPredictorIsReportedOnce) {
  // One sample a row: every sample is predicted from the one above, whatever Ss says.
  const int w = 1, h = 40;
  Samples s = k5test::samplePicture(w, h, 1, 8);
  JpegBuilder b;
  // The header says predictor 9 while the data is coded with 1. That still decodes, because the
  // first sample of a row takes its prediction from above and here each row has just that one
  // sample.
  b.soi().sof3(8, h, w, {1}).dhtStandard().sos({1}, 9).append(k5test::scanData(s, w, h, 1, 8, 1)).eoi();
  testing::internal::CaptureStderr();
  LjpegPicture pic;
  EXPECT_EQ(decode(b.b, pic), nullptr);
  // Compares the whole output, not a part of it, so a second warning from any of the 40 rows would
  // fail the test.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Undefined PSV\n");
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ((*pic.raw8)[i], s[i]) << i;
}

TEST(Ljpeg, BadFilesGetTheirErrorTexts) {
  const int w = 6, h = 5;
  Samples s = k5test::samplePicture(w, h, 1, 8);
  FileBytes data = k5test::scanData(s, w, h, 1, 8, 1);
  // The callback gets the builder itself, so a case can also overwrite a byte afterwards. For a
  // segment placed right after SOI, b[6] is the first byte of its body: 2 for SOI, 2 for the
  // marker, 2 for the length. In a DHT that byte holds the table class and number.
  auto build = [&](const std::function<void(JpegBuilder&)>& f) {
    JpegBuilder b;
    f(b);
    return b.b;
  };
  // The valid start shared by the cases whose error lies further on: SOI, a one-component frame
  // and standard table 0.
  auto frame = [&](JpegBuilder& b) { b.soi().sof3(8, h, w, {1}).dhtStandard(); };
  // In scan data FF 00 stands for the byte FF, so the decoder sees 320 one bits in a row. A code
  // made only of ones is not assigned in a JPEG table.
  FileBytes ones;
  for (int i = 0; i < 40; ++i) ones.insert(ones.end(), {0xFF, 0x00});
  // The same picture with a restart every two rows. It is used once without a DRI segment, as an
  // error, and once with the right one at the end of the test.
  FileBytes restarted = k5test::scanData(s, w, h, 1, 8, 1, 0, 2);

  // Each case is one file and the exact text it must give. Where a file has more than one flaw,
  // the text also fixes which check comes first.
  struct Case {
    const char* what;
    FileBytes file;
    std::string error;
  } cases[] = {
      {"nothing", {}, "Not a JPEG file"},
      {"another format", asBytes("GIF89a"), "Not a JPEG file"},
      {"no frame", build([](JpegBuilder& b) { b.soi().eoi(); }), "Unsupported SOF marker type 0xd9"},
      {"only the start", build([](JpegBuilder& b) { b.soi(); }), "Unsupported SOF marker type 0xd9"},
      {"a baseline frame", build([&](JpegBuilder& b) { b.soi().sof(0xC0, 8, h, w, {1}); }), "Unsupported SOF marker type 0xc0"},
      {"a progressive frame", build([&](JpegBuilder& b) { b.soi().sof(0xC2, 8, h, w, {1}); }), "Unsupported SOF marker type 0xc2"},
      {"precision 1", build([&](JpegBuilder& b) { b.soi().sof3(1, h, w, {1}); }), "Unsupported JPEG data precision"},
      {"precision 17", build([&](JpegBuilder& b) { b.soi().sof3(17, h, w, {1}); }), "Unsupported JPEG data precision"},
      {"no width", build([&](JpegBuilder& b) { b.soi().sof3(8, h, 0, {1}); }), "Empty JPEG image (DNL not supported)"},
      {"no components", build([&](JpegBuilder& b) { b.soi().sof3(8, h, w, {}); }), "Empty JPEG image (DNL not supported)"},
      {"frame length", build([&](JpegBuilder& b) { b.soi().segment(0xC3, {8, 0, 5, 0, 6, 1, 1, 0x11, 0, 0}); }), "Bogus SOF length"},
      {"frame cut short", build([&](JpegBuilder& b) { b.soi().bytes({0xFF, 0xC3, 0, 11, 8, 0, 5, 0, 6, 1, 1}); }), "Bogus marker length"},
      {"subsampled", build([&](JpegBuilder& b) { b.soi().sof(0xC3, 8, h, w, {1}, 0x21).dhtStandard().sos({1}, 1).append(data).eoi(); }),
       "Error: Downsampling is not supported."},
      {"table number 5", build([&](JpegBuilder& b) { b.soi().segment(0xC4, FileBytes(17, 0)).b[6] = 5; }), "Bogus DHT index 5"},
      {"an AC table", build([&](JpegBuilder& b) { b.soi().segment(0xC4, FileBytes(17, 0)).b[6] = 0x10; }), "Bogus DHT index 16"},
      {"too many symbols",
       build([&](JpegBuilder& b) {
         // The body is the table number and 16 counts. One count byte holds at most 255, so two
         // are used: 200 + 100 = 300 symbols, more than the 256 a table can have. All 300 bytes
         // are present, so the total alone is wrong.
         FileBytes body(17, 0);
         body[16] = 200;
         body[15] = 100;
         body.resize(17 + 300);
         b.soi().segment(0xC4, body);
       }),
       "Bogus DHT counts"},
      {"symbols beyond the segment",
       build([&](JpegBuilder& b) {
         // Announces three symbols of code length 2 but supplies one byte, so the counts reach
         // past the end of the segment.
         FileBytes body(17, 0);
         body[2] = 3;
         body.push_back(0);
         b.soi().segment(0xC4, body);
       }),
       "Bogus DHT counts"},
      {"a table without its counts", build([&](JpegBuilder& b) { b.soi().segment(0xC4, {0, 1, 2}); }), "Bogus DHT length"},
      {"counts that are no code",
       build([&](JpegBuilder& b) {
         // Three codes of length 1 cannot exist, since one bit tells only two apart. The symbols
         // are all there and the total is small, so only a check of the code itself finds this; a
         // complete scan follows.
         FileBytes body(17, 0);
         body[1] = 3;
         body.insert(body.end(), {0, 1, 2});
         b.soi().sof3(8, h, w, {1}).segment(0xC4, body).sos({1}, 1).append(data).eoi();
       }),
       "Bogus DHT counts"},
      {"restart length", build([&](JpegBuilder& b) { b.soi().segment(0xDD, {0, 6, 0}); }), "Bogus length in DRI"},
      {"restarts within a row", build([&](JpegBuilder& b) { frame(b); b.dri(w + 1).sos({1}, 1).append(data).eoi(); }),
       "Restart interval is not a whole number of rows"},
      {"restarts shorter than a row", build([&](JpegBuilder& b) { frame(b); b.dri(w - 1).sos({1}, 1).append(data).eoi(); }),
       "Restart interval is not a whole number of rows"},
      {"a restart missing",
       build([&](JpegBuilder& b) { frame(b); b.dri(2 * w).sos({1}, 1).append(data).eoi(); }),
       "Error: Corrupt JPEG data.  Exiting..."},
      {"scan of no component", build([&](JpegBuilder& b) { frame(b); b.segment(0xDA, {0, 1, 0, 0}); }), "Bogus SOS length"},
      {"scan of five components", build([&](JpegBuilder& b) { frame(b); b.segment(0xDA, {5, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0}); }),
       "Bogus SOS length"},
      {"scan length", build([&](JpegBuilder& b) { frame(b); b.segment(0xDA, {1, 1, 0, 1, 0, 0, 0}); }), "Bogus SOS length"},
      {"scan cut short", build([&](JpegBuilder& b) { frame(b); b.bytes({0xFF, 0xDA, 0, 8, 1, 1}); }), "Bogus marker length"},
      {"unknown component", build([&](JpegBuilder& b) { frame(b); b.sos({9}, 1).append(data).eoi(); }), "Invalid component number in SOS"},
      {"component twice",
       build([&](JpegBuilder& b) { b.soi().sof3(8, h, w, {1, 2, 3}).dhtStandard().sos({1, 1}, 1).append(data).eoi(); }),
       "Invalid component number in SOS"},
      {"undefined table", build([&](JpegBuilder& b) { frame(b); b.sos({1}, 1, 0, 2).append(data).eoi(); }),
       "Error: Use of undefined Huffman table"},
      {"no table at all", build([&](JpegBuilder& b) { b.soi().sof3(8, h, w, {1}).sos({1}, 1).append(data).eoi(); }),
       "Error: Use of undefined Huffman table"},
      {"no scan", build([&](JpegBuilder& b) { frame(b); b.eoi(); }), "Empty JPEG file"},
      {"no scan nor end", build([&](JpegBuilder& b) { frame(b); }), "Empty JPEG file"},
      {"segment beyond the end", build([&](JpegBuilder& b) { b.soi().bytes({0xFF, 0xE1, 0x70, 0x00, 1, 2, 3}); }), "Bogus marker length"},
      {"segment length 1", build([&](JpegBuilder& b) { b.soi().bytes({0xFF, 0xE1, 0x00, 0x01, 1, 2, 3}); }), "Bogus marker length"},
      {"a code that is in no table", build([&](JpegBuilder& b) { frame(b); b.sos({1}, 1).append(ones).eoi(); }),
       "Corrupt JPEG data: bad Huffman code"},
      {"data cut short by the end marker",
       build([&](JpegBuilder& b) {
         frame(b);
         // Keeps the first half of the scan data and then sets EOI, so the decoder meets a marker
         // while it still needs samples.
         b.sos({1}, 1).append(FileBytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2))).eoi();
       }),
       "Premature end of JPEG file"},
      {"a huge picture in a small file", build([&](JpegBuilder& b) { b.soi().sof3(8, 60000, 60000, {1}).dhtStandard().sos({1}, 1).append(data).eoi(); }),
       "Premature end of JPEG file"},
      {"restarts of a file without them", build([&](JpegBuilder& b) { frame(b); b.sos({1}, 1).append(restarted).eoi(); }),
       "Premature end of JPEG file"},
  };
  for (const auto& c : cases) {
    // Googletest allows one stderr capture at a time, so each capture is ended before the next
    // case starts. The text is dropped because only the returned error counts here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf(c.file), c.error) << c.what;
    testing::internal::GetCapturedStderr();
  }

  // The same data with its restart interval reads well.
  JpegBuilder good;
  frame(good);
  // The interval counts units of one pixel for a single component, so 2 * w = 12 stands for the
  // two rows passed to scanData. This shows that the data is sound and the failures above come
  // from the headers around it.
  good.dri(2 * w).sos({1}, 1).append(restarted).eoi();
  EXPECT_EQ(errorOf(good.b), "");
}

TEST(Ljpeg, EveryCutOfAFileFailsOrGivesThePicture) {
  const int w = 11, h = 7;
  Samples s = k5test::samplePicture(w, h, 3, 12);
  FileBytes f = k5test::encodeFile(s, w, h, 3, 12);
  testing::internal::CaptureStderr();
  // Runs from the empty file to the complete one, both included.
  for (std::size_t n = 0; n <= f.size(); ++n) {
    // A copy of its own makes the buffer end exactly at the cut, so a read beyond it does not
    // quietly find the remaining bytes of the full file.
    FileBytes cut(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
    LjpegPicture pic;
    // An error is a fine answer to a cut file. If the reader reports success, though, the picture
    // must be complete and right, not partly filled.
    if (decode(cut, pic)) continue;
    ASSERT_TRUE(pic.raw48) << n;
    for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ((*pic.raw48)[i], s[i] << 4) << "cut at " << n;
  }
  // Bytes changed anywhere never crash the reader.
  for (std::size_t i = 0; i < f.size(); ++i)
    for (int v : {0x00, 0xFF, 0x80}) {
      FileBytes bad = f;
      bad[i] = static_cast<std::uint8_t>(v);
      LjpegPicture pic;
      // The result is ignored on purpose: a changed byte in the scan data may still decode, only
      // to a different picture.
      decode(bad, pic);
    }
  testing::internal::GetCapturedStderr();
}

TEST(Ljpeg, TheWriterRefusesWhatNoFileCanHold) {
  k5test::TempDir dir;
  for (int precision : {-3, 0, 1, 17, 24}) {
    AsyncSaveData r = saveRecord(2, 2, precision);
    // Twelve samples fill a 2 by 2 picture of three components, so size and plane are valid and
    // the precision is the only thing to refuse.
    r.raw24 = plane24(Samples(12, 7));
    EXPECT_STREQ(ljpeg_export_main(dir.file("p.ljpg"), r), "Unsupported JPEG data precision") << precision;
    EXPECT_FALSE(pf::fileExists(dir.file("p.ljpg")));
  }
  // No plane is set, so this text can only come from a check of the size made before the samples
  // are needed.
  AsyncSaveData wide = saveRecord(70000, 1, 8);
  EXPECT_STREQ(WriteLJPEG("", wide), "Maximum image dimension for JFIF is 65535 pixels");
  // Size and precision are valid but there is no plane, which is reported with the text for
  // invalid dimensions.
  AsyncSaveData none = saveRecord(2, 2, 8);
  EXPECT_STREQ(ljpeg_export_main(dir.file("n.ljpg"), none), kInvalidDimensions);
  EXPECT_TRUE(pf::listFolder(dir.path()).value().empty()) << "no temporary file is left";
}

namespace {

// A "JPEG" reader that knows only the lossless process's message, for as long as the real one is
// not in the table.
const char* losslessOnlyJpegReader(const std::string&, AsyncLoadData&) { return "Unsupported JPEG process: SOF type 0xc3"; }

// Kept outside the fixture because recordMessage is a free function and has no fixture to write
// to; SetUp empties it so that messages do not carry over between tests.
std::vector<std::string> userMessages;
void recordMessage(const std::string&, const std::string& text, int) { userMessages.push_back(text); }

// Sets up the global library, options and command handler that a keeper works with, and takes them
// down again. The globals point at members of the fixture, so they are valid only between SetUp
// and TearDown.
class LjpegKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    const FormatEntry* jpeg = findFormat("JPEG");
    // The entry is copied before registerFormat may replace it, so that TearDown can put it back.
    // If there was none, an entry without reader and writer is what gets registered at the end.
    saved_ = jpeg ? *jpeg : FormatEntry{"JPEG", nullptr, nullptr};
    if (!jpeg || !jpeg->reader) registerFormat({"JPEG", losslessOnlyJpegReader, saved_.writer});
    ASSERT_TRUE(pf::writeFileAtomic("mformats", "0 short 0xffd8 JPEG JPEG File Interchange Format\n"));
    _options = &options;
    _library = &lib;
    _exec = &exec;
    registerImageEventHandlers(exec);
    _userMessageSink = recordMessage;
    userMessages.clear();
    options.set("imageAlphaOnDemand", "None");
  }
  void TearDown() override {
    // Waits for pending events before the globals are cleared, since a handler that runs later
    // would find null pointers.
    pf::test::pump([] { return pendingEventCount() == 0; });
    registerFormat(saved_);
    _exec = nullptr;
    _library = nullptr;
    _options = nullptr;
    _userMessageSink = nullptr;
  }
  // Declared first and therefore destroyed last, after the options, the library and the handler.
  k5test::TempDir dir{true};
  ZazOptions options;
  library lib;
  TaskCommandHandler exec;
  FormatEntry saved_{};
};

}  // namespace

TEST_F(LjpegKeeper, ALosslessFileLoadsThroughTheJpegReadersAndSavesAtThePrecisionSet) {
  const int w = 4, h = 3;
  Samples s = k5test::samplePicture(w, h, 3, 8);
  ASSERT_TRUE(pf::writeFileAtomic("in.jpg", asText(k5test::encodeFile(s, w, h, 3, 8))));
  image_keeper k;
  // The file is named .jpg, so the JPEG reader gets it first; the format name checked below shows
  // that the lossless reader took over.
  k.load("in.jpg", false, true);
  ASSERT_EQ(k.fileFormatName(), "LJPEG");
  ASSERT_EQ(k.width(), w);
  ASSERT_TRUE(k.raw24());
  // The file's top row is the keeper's last.
  for (int x = 0; x < w * 3; ++x) EXPECT_EQ((*k.raw24())[static_cast<std::size_t>((h - 1) * w * 3 + x)], s[static_cast<std::size_t>(x)]);

  // Precision 12: the 24-bit image goes out as 48-bit samples, rows top-down.
  options.set("ljpegPrecision", 12);
  k.setFileName("out12.ljpg");
  k.doAction("saveSync");
  EXPECT_TRUE(userMessages.empty());
  LjpegPicture pic;
  ASSERT_EQ(decode(asBytes(pf::readFile("out12.ljpg").value()), pic), nullptr);
  EXPECT_EQ(pic.precision, 12);
  ASSERT_TRUE(pic.raw48);
  // For a sample of 0xAB the expected value is 0xABAB with its low four bits cleared, 0xABA0. The
  // index is the same on both sides, so the save must have turned the keeper's rows back to
  // top-down.
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ((*pic.raw48)[i], ((s[i] * 257u) >> 4) << 4) << i;

  // No precision set: 8, and the setting is written.
  options.del("ljpegPrecision");
  k.setFileName("out8.ljpg");
  k.doAction("saveSync");
  // The option was deleted above, so the 8 can only have been put there by the save.
  EXPECT_EQ(options.getInt("ljpegPrecision"), 8);
  ASSERT_EQ(decode(asBytes(pf::readFile("out8.ljpg").value()), pic), nullptr);
  ASSERT_TRUE(pic.raw24);
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ((*pic.raw24)[i], s[i]) << i;

  // A precision no file can have: the save fails and says so.
  options.set("ljpegPrecision", 20);
  k.setFileName("out20.ljpg");
  k.doAction("saveSync");
  // The list was not cleared in between, so a single message also proves that the save at
  // precision 8 reported nothing.
  EXPECT_EQ(userMessages, (std::vector<std::string>{"File could not be saved."}));
  EXPECT_FALSE(pf::fileExists("out20.ljpg"));
}

TEST_F(LjpegKeeper, ADeepGreyFileLoadsAsA48BitImage) {
  const int w = 3, h = 2;
  Samples s = k5test::samplePicture(w, h, 1, 16);
  ASSERT_TRUE(pf::writeFileAtomic("grey.jpg", asText(k5test::encodeFile(s, w, h, 1, 16))));
  image_keeper k;
  k.load("grey.jpg", false, true);
  ASSERT_EQ(k.fileFormatName(), "LJPEG");
  ASSERT_TRUE(k.raw48());
  // (h - 1) * w * 3 is the first pixel of the keeper's last row, which is the file's top row, and
  // + 1 picks the second of its three equal samples. At 16 bits nothing is shifted.
  EXPECT_EQ((*k.raw48())[static_cast<std::size_t>((h - 1) * w * 3 + 1)], s[0]);
}

TEST_F(LjpegKeeper, AMissingFileLeavesBothLocksFree) {
  AsyncLoadData r;
  r.sync = true;
  EXPECT_STREQ(ljpeg_import_main("no such file.ljpg", r), kCanNotAccessFile);
  AsyncLoadData bad;
  bad.sync = true;
  // After SOI there is no further FF byte, so the search for a frame runs to the end of the data
  // and is reported as the end marker 0xd9.
  ASSERT_TRUE(pf::writeFileAtomic("bad.ljpg", "\xff\xd8 not much"));
  EXPECT_STREQ(ljpeg_import_main("bad.ljpg", bad), "Unsupported SOF marker type 0xd9");
  // The token is set even though the load fails.
  EXPECT_EQ(bad.token, "LJPEG");
  EXPECT_FALSE(bad.raw24 || bad.raw48 || bad.raw8);
  bool free = false;
  // The locks are tried from a second thread because a try_lock by a thread that already holds the
  // lock tells nothing: it is undefined for a plain mutex and succeeds for a recursive one.
  std::thread other([&] {
    if (badLoaderSemaphore.try_lock()) {
      // The inner lock is tried only while the outer one is held, and each is released only if it
      // was taken, so the check leaves both as it found them.
      if (badSaverSemaphore.try_lock()) {
        free = true;
        badSaverSemaphore.unlock();
      }
      badLoaderSemaphore.unlock();
    }
  });
  // The join comes before free is read, so the other thread's write to it is complete and visible.
  other.join();
  EXPECT_TRUE(free);
}
