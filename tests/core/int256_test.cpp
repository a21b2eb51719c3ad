#include "core/int256.h"

#include <gtest/gtest.h>

using namespace k5;

namespace {
INT256 counterOf(unsigned long long v) {
  INT256 c;
  for (int i = 0; i < 4; ++i) c.limb[i] = static_cast<std::uint16_t>(v >> (16 * i));
  return c;
}
}  // namespace

TEST(Int256, AddingCarriesAcrossLimbs) {
  INT256 c;
  add256(c, 200000);
  EXPECT_EQ(c.limb[0], 3392);
  EXPECT_EQ(c.limb[1], 3);
  INT256 full;
  for (int i = 0; i < 4; ++i) full.limb[i] = 0xFFFF;
  add256i(full, 1);
  EXPECT_EQ(full.limb[0], 0);
  EXPECT_EQ(full.limb[3], 0);
  EXPECT_EQ(full.limb[4], 1);
}

TEST(Int256, CountersInWordsOfTheirLargestUnit) {
  struct Case {
    unsigned long long value;
    const char* words;
  } cases[] = {
      {0, "zero bytes"},
      {1023, "one thousand twenty three bytes"},
      {1024, "one kilobytes"},
      {3ull * (1 << 20) + 5, "three megabytes"},
      {3ull * (1 << 30) / 2, "one gigabytes"},
      {1ull << 50, "one petrabytes"},
      {120ull << 20, "one hundred twenty megabytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(sprint256(counterOf(c.value)), c.words) << c.value;
  INT256 big;
  big.limb[4] = 1;  // 2^64
  EXPECT_EQ(sprint256(big), "unknown");
}

TEST(Int256, NumbersInWords) {
  struct Case {
    long long n;
    const char* words;
  } cases[] = {
      {45, "fourty five "},
      {18, "eightteen "},
      {11000, "eleven thousand "},
      {20999, "twenty thousand nine hundred ninety nine "},
      {21000, "twenty one thousand "},
      {100000, "one hundred thousand "},
      {1234567, "one million two hundred thirty four thousand five hundred sixty seven "},
      {-12, "minus twelve "},
      {0, "zero "},
  };
  for (const auto& c : cases) EXPECT_EQ(sprint256i(c.n, ""), c.words) << c.n;
  EXPECT_EQ(sprint256i(2, "files"), "two files");
  EXPECT_EQ(sprint256i(2, "unknown"), "unknown");
  std::string text = "Total: ";
  strcat256(text, 7);
  EXPECT_EQ(text, "Total: seven ");
}
