#include <gtest/gtest.h>

#include "formats/format_frame.h"
#include "platform/os/files.h"
#include "support/temp_dir.h"

using namespace k5;

TEST(Detection, RulesFromTheSignatureTable) {
  std::string description;
  const char* rules =
      "-1 string GIF8 NEVER disabled line\n"
      "0 string GIF8 GIF Graphics Interchange Format\n"
      "0 short 0x01da IRIS hex rule\n"
      "0 short 474 IRISDEC decimal rule\n"
      "0 string GI EARLIER never reached for GIF8 files\n";
  EXPECT_EQ(matchSignature("GIF89a....", rules, description).value(), "GIF");
  EXPECT_EQ(description, "Graphics Interchange Format");
  EXPECT_EQ(matchSignature("\x01\xda\x01\x01", rules, description).value(), "IRIS");
  EXPECT_EQ(matchSignature("\x01\xda", "0 short 474 IRISDEC decimal\n", description).value(), "IRISDEC");
  EXPECT_FALSE(matchSignature("PNG", rules, description).has_value());
  EXPECT_EQ(description, "unknown");
  // A rule reaching past the end of a short file never matches on stale bytes.
  EXPECT_FALSE(matchSignature("G", "0 string GIF8 GIF x\n", description).has_value());
  EXPECT_FALSE(matchSignature(std::string("\x01", 1), "0 short 0x0100 X x\n", description).has_value());
  EXPECT_FALSE(matchSignature("GIF8", "-5 string GIF8 GIF x", description).has_value());
  // A rule on a last line without a line end still counts.
  EXPECT_EQ(matchSignature("GIF8", "0 string GIF8 GIF x", description).value(), "GIF");
}

TEST(Detection, TheShippedTableKnowsEveryFormatWithASignature) {
  k5test::TempDir dir(true);
  struct Case {
    std::string head;
    const char* token;
  } cases[] = {
      {"\xff\xd8\xff\xe0", "JPEG"}, {"GIF87a", "GIF"},          {"GIF89a", "GIF"},        {"\x89PNG\r\n", "PNG"},
      {"BM", "BMP"},                {"\x01\xda\x01\x01", "IRIS"}, {"SIMPLE  =", "FITS"},    {"FORM\0\0\0\0ILBM", "IFF"},
      {"VIEW", "PM"},               {"WEIV", "PM"},             {"\x59\xa6\x6a\x95", "SUNRAS"}, {"EYES", "CE"},
      {"P1\n", "PBM"},              {"P4\n", "PBM"},            {"P5\n", "PBM"},          {"P6\n", "PBM"},
      {"#define x_width 8", "XBM"}, {"/* XPM */", "XPM"},
      {std::string("\0\0\0\x64\0\0\0\x07", 8), "XWD"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(pf::writeFileAtomic("probe", c.head + std::string(64, 'z')));
    std::string description;
    auto token = ffformat("probe", description);
    ASSERT_TRUE(token.has_value()) << c.token;
    EXPECT_EQ(*token, c.token);
    EXPECT_NE(description, "unknown");
    EXPECT_EQ(description.find('\n'), std::string::npos);
  }
  std::string description;
  EXPECT_FALSE(ffformat("no such file", description).has_value());
  EXPECT_EQ(description, "unknown");
}
