// PM pictures have no outside writer here: the files are made by the test.
#include <gtest/gtest.h>

#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/pm.h"
#include "formats/reader_support.h"
#include "platform/os/files.h"

using namespace k5;
using namespace k5test;

namespace {

constexpr unsigned kBytes = 0x8001, kIntegers = 0x8004;

std::string pmFile(int planes, int rows, int columns, int bands, unsigned format, const std::string& data,
                   bool littleEndian = false) {
  std::string f;
  auto put = [&](std::uint32_t v) { littleEndian ? put32le(f, v) : put32be(f, v); };
  for (std::uint32_t v : {0x56494557u, static_cast<std::uint32_t>(planes), static_cast<std::uint32_t>(rows),
                          static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(bands), format, 5u})
    put(v);
  return f + data + "notes";
}

std::string bytesOf(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) put8(s, static_cast<unsigned>(v));
  return s;
}

}  // namespace

TEST(Pm, EachDisplayableKindGivesItsPixels) {
  expectTopRows(DecodePM, {
      {"one plane of bytes is grey", pmFile(1, 1, 3, 1, kBytes, bytesOf({0, 128, 255})), false, {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},
      {"three planes are red, green, blue", pmFile(3, 1, 2, 1, kBytes, bytesOf({1, 2, 3, 4, 5, 6})), true, {{1, 3, 5}, {2, 4, 6}}},
      {"a fourth plane is not shown", pmFile(4, 1, 2, 1, kBytes, bytesOf({1, 2, 3, 4, 5, 6, 7, 8})), true, {{1, 3, 5}, {2, 4, 6}}},
      {"integers carry red, green and blue in their top bytes", pmFile(1, 1, 2, 1, kIntegers, bytesOf({0x11, 0x22, 0x33, 0x44, 9, 8, 7, 6})),
       true, {{0x11, 0x22, 0x33}, {9, 8, 7}}},
      {"the other byte order", pmFile(1, 1, 2, 1, kIntegers, bytesOf({0x44, 0x33, 0x22, 0x11, 6, 7, 8, 9}), true), true,
       {{0x11, 0x22, 0x33}, {9, 8, 7}}},
  });
}

TEST(Pm, RowsRunFromTheTopAndBothByteOrdersGiveOnePicture) {
  std::string data = bytesOf({1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26});
  auto big = decode(DecodePM, pmFile(3, 2, 3, 1, kBytes, data));
  auto little = decode(DecodePM, pmFile(3, 2, 3, 1, kBytes, data, true));
  ASSERT_EQ(big.error, nullptr);
  ASSERT_EQ(little.error, nullptr);
  EXPECT_EQ(big.record.width, 3);
  EXPECT_EQ(big.record.height, 2);
  EXPECT_EQ(rgbAt(big.record, 0, 1), (std::array<int, 3>{4, 14, 24}));
  EXPECT_EQ(*big.record.raw24, *little.record.raw24);
}

TEST(Pm, PicturesThatCannotBeShownAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  } cases[] = {
      {"two planes of bytes", pmFile(2, 1, 1, 1, kBytes, "ab"), "PM picture not in a displayable format."},
      {"two bands", pmFile(1, 1, 1, 2, kBytes, "ab"), "PM picture not in a displayable format."},
      {"two planes of integers", pmFile(2, 1, 1, 1, kIntegers, std::string(8, 'a')), "PM picture not in a displayable format."},
      {"integers without a plane", pmFile(0, 1, 1, 1, kIntegers, ""), "PM picture not in a displayable format."},
      {"an unknown pixel format", pmFile(1, 1, 1, 1, 0x8002, "a"), "PM picture not in a displayable format."},
      {"no magic", "VIEX" + pmFile(1, 1, 1, 1, kBytes, "a").substr(4), "Invalid Header Info"},
      {"a short header", pmFile(1, 1, 1, 1, kBytes, "a").substr(0, 20), "Invalid Header Info"},
      {"no rows", pmFile(1, 0, 4, 1, kBytes, "abcd"), "Invalid image dimensions"},
      {"negative columns", pmFile(1, 1, -4, 1, kBytes, "abcd"), "Invalid image dimensions"},
      {"a huge picture in a few bytes", pmFile(3, 8000, 8000, 1, kBytes, "abcd"), "File Corrupt"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    auto d = decode(DecodePM, c.file);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(d.error, c.error) << c.what;
    EXPECT_FALSE(d.record.raw8 || d.record.raw24) << c.what;
    if (std::string(c.error) == "PM picture not in a displayable format.") {
      EXPECT_EQ(said, "PM picture not in a displayable format.\n(ie, 1-plane PM_I, or 1-, 3-, or 4-plane PM_C)\n") << c.what;
    }
  }
}

TEST(Pm, AShortTailReadsAsZerosAndTheEntryReportsFailures) {
  std::string file = pmFile(1, 2, 4, 1, kBytes, bytesOf({9, 9, 9, 9, 9}));
  file.resize(file.size() - 5);  // no comment, and three samples missing
  auto d = decode(DecodePM, file);
  ASSERT_EQ(d.error, nullptr) << d.error;
  EXPECT_EQ(*d.record.raw8, (Bytes{9, 9, 9, 9, 9, 0, 0, 0}));

  TempDir dir;
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("bad.pm"), pmFile(2, 1, 1, 1, kBytes, "ab")));
  AsyncLoadData r;
  r.sync = true;
  testing::internal::CaptureStderr();
  EXPECT_STREQ(pm_import_main(dir.file("bad.pm"), r), "PM picture not in a displayable format.");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.token, "PM");
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("good.pm"), pmFile(1, 1, 3, 1, kBytes, bytesOf({0, 128, 255}))));
  auto got = ours(dir, dir.file("good.pm"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->samples, (std::vector<std::uint16_t>{0, 128, 255}));
}
