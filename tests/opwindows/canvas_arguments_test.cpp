// The numbers the parameter canvases send, from whatever their fields hold.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "opwindows/canvas_arguments.h"

namespace k5 {
namespace {

// The number is first held to -360..360, then a negative one gets 360 added: -90 gives 270, while
// -400 becomes -360 and so 0. 360 itself stays 360.
TEST(CanvasArguments, TheAngleIsHeldToATurnAndSentBetween0And360) {
  const struct {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"30", "30.000000"},    {"-90", "270.000000"}, {"400", "360.000000"}, {"-400", "0.000000"},
      {"-360", "0.000000"},   {"abc", "0.000000"},   {"", "0.000000"},      {"1e400", "360.000000"},
      {"-1e400", "0.000000"}, {"nan", "0.000000"},   {"-0", "0.000000"},    {"12.5abc", "12.500000"},
      {" 45", "45.000000"},   {"-0.5", "359.500000"},
  };
  // The typed text is printed in quotes, so a failure on the empty string or on a leading blank
  // can be recognised.
  for (const auto& c : cases) EXPECT_EQ(rotationAngleField(c.typed), c.sent) << '"' << c.typed << '"';
}

TEST(CanvasArguments, NumberFieldsReadAsIntegersAndAreHeldToTheirRange) {
  EXPECT_EQ(clampedEntryNumber("", 0, 360), 0);
  EXPECT_EQ(clampedEntryNumber("abc", 0, 360), 0);
  EXPECT_EQ(clampedEntryNumber("400", 0, 360), 360);
  EXPECT_EQ(clampedEntryNumber("-5", 0, 1000), 0);
  EXPECT_EQ(clampedEntryNumber("77.9", 0, 100), 77);
  EXPECT_EQ(clampedEntryNumber("99999999999999999999", 0, 100), 100);
  EXPECT_EQ(clampedEntryNumber("-99999999999999999999", -5, 100), -5);
  // Integer reading stops at the "e", leaving 1, whereas the angle field reads the exponent and
  // ends at its upper limit.
  EXPECT_EQ(clampedEntryNumber("1e400", 0, 100), 1);
}

}  // namespace
}  // namespace k5
