#include "display/tools/angles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "display/tools/drawing_tools.h"
#include "support/temp_dir.h"

using namespace k5;

TEST(Angles, DegreeSineCosineAndDirection) {
  struct Case {
    double a, sin, cos;
  } cases[] = {{-30, -0.5, std::cos(330 / 57.295779)}, {370, std::sin(10 / 57.295779), std::cos(10 / 57.295779)},
               {90, 1, 0}, {0, 0, 1}, {360, 0, 1},
               // Only one turn is taken off: 800 is divided as 440.
               {800, std::sin(440 / 57.295779), std::cos(440 / 57.295779)}};
  for (const Case& c : cases) {
    EXPECT_NEAR(qz_sin(c.a), c.sin, 1e-6) << c.a;
    EXPECT_NEAR(qz_cos(c.a), c.cos, 1e-6) << c.a;
  }
  struct Dir {
    pf::Point p, q;
    double degrees;
  } dirs[] = {{{0, 0}, {0, -1}, 270}, {{0, 0}, {0, 0}, 0}, {{5, 5}, {4, 5}, 180}, {{0, 0}, {1, 1}, 45},
              {{0, 0}, {1, 0}, 0}, {{3, 3}, {3, 9}, 90}, {{0, 0}, {10, -1}, 360 - std::atan(0.1) * 57.295779}};
  for (const Dir& d : dirs) {
    double a = directionAngle(d.p, d.q);
    EXPECT_NEAR(a, d.degrees, 1e-4);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 360);
  }
}

TEST(Angles, TextLinesAreCutAsPainted) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\n\n\ntwo", {"one", "two"}},
      {"one\r\ntwo\r", {"one", "two"}},
      {"\n\fjust\f", {"just"}},
      {std::string("ab\0cd", 5), {"ab"}},
      {"", {}},
      {"\r\nx", {"x"}},  // a blank CR LF line vanishes too
      {"one\r\n\r\n\r\ntwo\r\n", {"one", "two"}},
      {std::string(300, 'w') + "\nend", {std::string(300, 'w'), "end"}},  // long lines stay whole
  };
  for (const Case& c : cases) EXPECT_EQ(toolTextLines(c.text), c.lines) << c.text;
}

TEST(Angles, TextFileIsReadSafely) {
  k5test::TempDir dir(true);
  EXPECT_EQ(readToolText(), "");  // missing
  {
    std::ofstream("text.dat") << "Hello\nWorld";
  }
  EXPECT_EQ(readToolText(), "Hello\nWorld");
  {
    std::ofstream f("text.dat", std::ios::binary);
    f << std::string(5000, 'a');
  }
  EXPECT_EQ(readToolText().size(), kToolTextBytes);
  {
    std::ofstream f("text.dat", std::ios::binary);
    f << std::string("up to\0 here", 11);
  }
  EXPECT_EQ(readToolText(), "up to");
  {
    std::ofstream f("text.dat", std::ios::binary);
    f << "caf\xC3\xA9 \xFF\xC3 \xED\xA0\x80!";
  }
  EXPECT_EQ(readToolText(), "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!");
  // A FIFO is never waited on, a folder gives nothing.
  std::remove("text.dat");
  ASSERT_EQ(mkfifo("text.dat", 0600), 0);
  EXPECT_EQ(readToolText(), "");
  std::remove("text.dat");
  mkdir("text.dat", 0700);
  EXPECT_EQ(readToolText(), "");
}

TEST(Angles, RemovePad8MakesRowsTight) {
  std::uint8_t rows[24];
  for (int i = 0; i < 24; ++i) rows[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(removePad8(rows, 5, 3), 3);
  const std::uint8_t expect[15] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20};
  EXPECT_TRUE(std::equal(expect, expect + 15, rows));
  std::uint8_t aligned[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  removePad8(aligned, 4, 2);
  EXPECT_EQ(aligned[7], 8);
}
