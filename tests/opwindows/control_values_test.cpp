// The operation window's control values without the window: the fields Apply packs, entry fields
// validated as they lose the focus, their start texts, list items and slider marks. The kinds the
// window's own table does not use ("ENT2", "ENTF", "COMB", "SPIN") come from a small table here.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "opwindows/control_values.h"

using namespace k5;

namespace {

using Fields = std::vector<std::string>;

ControlStates numbers(std::initializer_list<std::pair<int, long>> list) {
  ControlStates s;
  for (auto [id, n] : list) s[id].number = n;
  return s;
}

TEST(Packing, EachOperationSendsItsFieldsInOrder) {
  struct Case {
    const char* key;
    ControlStates states;
    Fields fields;
  } cases[] = {
      {"brightness", numbers({{101, 37}}), {"37"}},
      {"contrast", numbers({{101, 100}}), {"100"}},
      {"enhance", numbers({{101, 0}}), {"0"}},
      {"hueAndSaturation", numbers({{101, 0}, {102, 50}, {103, 100}}), {"-1.000000", "0.000000", "1.000000"}},
      {"gammaAdjustment", numbers({{101, 17}}), {"1.700000"}},
      {"gammaAdjustment", numbers({{101, 40}}), {"4.000000"}},
      // Truncated, not rounded; 100 gives 256, not 255.
      {"threshold", numbers({{101, 100}, {102, 1}}), {"256", "1"}},
      {"threshold", numbers({{101, 1}, {102, 0}}), {"2", "0"}},
      {"threshold", numbers({{101, 50}, {102, 0}}), {"128", "0"}},
      // The button named "horizontal" (id 102) shows "Vertical".
      {"mirror", numbers({{101, 1}, {102, 0}}), {"0"}},
      {"mirror", numbers({{101, 0}, {102, 1}}), {"1"}},
      // "Partial" only, whatever "Base" holds.
      {"negate", numbers({{101, 200}, {102, 1}}), {"1"}},
      {"inverse", {}, {}},
      {"equalize", {}, {}},
      {"sharpen", {}, {}},
      {"rotate", {}, {}},
      {"unknown", numbers({{101, 5}}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(packedFields(c.key, c.states), c.fields) << c.key;

  ControlStates entries;
  entries[101].text = "10";
  entries[102].text = "240";
  EXPECT_EQ(packedFields("histogramEqualization", entries), (Fields{"10", "240"}));
  // An entry's text goes as it stands.
  entries[101].text = "1x";
  EXPECT_EQ(packedFields("histogramEqualization", entries), (Fields{"1x", "240"}));
  // A control without a state counts as 0.
  EXPECT_EQ(packedFields("threshold", {}), (Fields{"0", "0"}));
}

TEST(Packing, FieldsGoFromTheStartOfTheBlockAndLeaveTheRestAsItWas) {
  WindowArgumentBlock block{};
  EXPECT_EQ(writeFields(block, {"37"}), 1u);
  EXPECT_EQ(std::string(block.data(), 3), std::string("37\0", 3));
  block.fill('x');
  EXPECT_EQ(writeFields(block, {"10", "240"}), 2u);
  EXPECT_EQ(std::string(block.data(), 8), std::string("10\0" "240\0x", 8));
  // Nothing to write leaves the block alone.
  EXPECT_EQ(writeFields(block, {}), 0u);
  EXPECT_EQ(block[0], '1');
  // A field that would not fit whole is left out, with the ones behind it.
  block.fill('y');
  EXPECT_EQ(writeFields(block, {std::string(250, 'a'), "12345", "1"}), 1u);
  EXPECT_EQ(block[250], '\0');
  EXPECT_EQ(block[251], 'y');
  EXPECT_EQ(writeFields(block, {std::string(255, 'b')}), 1u);
  EXPECT_EQ(block[255], '\0');
  EXPECT_EQ(writeFields(block, {std::string(256, 'c')}), 0u);
}

// Rows of a small table of our own for the kinds the window's table does not use.
const OperationRow kBase{"t", "ENTR", 101, nullptr, "Base:", nullptr, "tBase", "tbas", "0 255"};
const OperationRow kTenths{"t", "ENTF", 102, nullptr, "Amount:", nullptr, "tAmount", "tams", "0 10"};
const OperationRow kNoRange{"t", "ENTR", 103, nullptr, nullptr, nullptr, "tFree", "tfre", nullptr};
const OperationRow kSecond{"t", "ENT2", 104, nullptr, nullptr, nullptr, "tSecond", "tsec", "-50 50"};
const OperationRow kWide{"t", "ENTR", 105, nullptr, nullptr, nullptr, "tWide", "twid", "0 -881"};
const OperationRow kSigned{"t", "ENTF", 106, nullptr, nullptr, nullptr, "tSigned", "tsig", "-2 2"};
const OperationRow kHuge{"t", "ENTF", 110, nullptr, nullptr, nullptr, "tHuge", "thug", "0 777777777777.7778"};

TEST(Entries, AreClampedToTheirRangeWhenTheyLoseTheFocus) {
  struct Case {
    const OperationRow* row;
    const char* typed;
    const char* shown;
  } cases[] = {
      {&kBase, "300", "255"},   {&kBase, "-5", "0"},       {&kBase, "abc", "0"},     {&kBase, "12abc", "12"},
      {&kBase, "", "0"},        {&kBase, "  42", "42"},    {&kBase, "+7", "7"},      {&kBase, "7.9", "7"},
      {&kBase, "99999999999999999999999", "255"},          {&kBase, "-99999999999999999999", "0"},
      {&kTenths, "3.47", "3.4"}, {&kTenths, "12", "10.0"}, {&kTenths, "-1", "0.0"},  {&kTenths, "x", "0.0"},
      {&kTenths, "0.05", "0.0"}, {&kTenths, "9.99", "9.9"}, {&kTenths, ".5", "0.5"}, {&kTenths, "1e1", "10.0"},
      {&kTenths, "nan", "0.0"}, {&kTenths, "inf", "10.0"}, {&kTenths, "1e999", "10.0"},
      // Beyond the digits a double holds, a shown number still reads back as itself.
      {&kHuge, "777777777777.7", "777777777777.7"}, {&kHuge, "1e99", "777777777777.7"},
      // The sign stays in front of a value below zero.
      {&kSigned, "-0.5", "-0.5"}, {&kSigned, "-1.25", "-1.2"}, {&kSigned, "-0.04", "0.0"}, {&kSigned, "-9", "-2.0"},
      {&kSecond, "-60", "-50"}, {&kSecond, "49", "49"},
      // Without a range the text is kept as typed.
      {&kNoRange, "12abc", "12abc"}, {&kNoRange, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(validatedEntryText(*c.row, c.typed, 70, 70), c.shown) << c.typed;
  // An upper-bound code counts against the source image.
  EXPECT_EQ(validatedEntryText(kWide, "1000", 640, 480), "640");
  EXPECT_EQ(validatedEntryText(kWide, "1000", 70, 70), "70");
}

TEST(Entries, StartWithTheStoredTextOrHalfTheSpan) {
  const std::string stored = "17";
  EXPECT_EQ(entryStartText(kBase, &stored, 70, 70), "17");
  // Half the span, not the middle of the range.
  EXPECT_EQ(entryStartText(kBase, nullptr, 70, 70), "127");
  EXPECT_EQ(entryStartText(kSecond, nullptr, 70, 70), "50");
  EXPECT_EQ(entryStartText(kTenths, nullptr, 70, 70), "5.0");
  EXPECT_EQ(entryStartText(kSigned, nullptr, 70, 70), "2.0");
  EXPECT_EQ(entryStartText(kWide, nullptr, 640, 480), "320");
  EXPECT_EQ(entryStartText(kWide, nullptr, 70, 70), "35");
  EXPECT_EQ(entryStartText(kNoRange, nullptr, 70, 70), "");
  const OperationRow odd{"t", "ENTF", 107, nullptr, nullptr, nullptr, "tOdd", "todd", "0 3"};
  EXPECT_EQ(entryStartText(odd, nullptr, 70, 70), "1.5");
  const OperationRow small{"t", "ENTF", 108, nullptr, nullptr, nullptr, "tSmall", "tsma", "0 1.3"};
  EXPECT_EQ(entryStartText(small, nullptr, 70, 70), "0.6");
  // Bounds at the ends of a long: half their span is still a long.
  const OperationRow huge{"t", "ENTR", 109, nullptr, nullptr, nullptr, "tHuge", "thug",
                          "-9223372036854775807 9223372036854775807"};
  EXPECT_EQ(entryStartText(huge, nullptr, 70, 70), "9223372036854775807");
  EXPECT_EQ(sliderTickCount(huge), INT_MAX);
}

TEST(Entries, ReadNumbersAsTheRuntimeLibraryDoes) {
  EXPECT_EQ(leadingInteger("12abc"), 12);
  EXPECT_EQ(leadingInteger(" \t-3x"), -3);
  EXPECT_EQ(leadingInteger("--3"), 0);
  EXPECT_EQ(leadingInteger("abc"), 0);
  EXPECT_EQ(leadingReal("3.47xyz"), 3.47);
  EXPECT_EQ(leadingReal("-.5"), -0.5);
  EXPECT_EQ(leadingReal("1e-999"), 0.0);
  EXPECT_EQ(leadingReal("+-1"), 0.0);
  EXPECT_EQ(sixDecimals(1.7), "1.700000");
  EXPECT_EQ(sixDecimals(-1), "-1.000000");
}

TEST(Lists, AreTheRangeCutAtEachBar) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(listItems("Low|Middle|High"), (Items{"Low", "Middle", "High"}));
  EXPECT_EQ(listItems("a||b"), (Items{"a", "", "b"}));
  EXPECT_EQ(listItems("|a"), (Items{"", "a"}));
  // A bar at the very end adds no item.
  EXPECT_EQ(listItems("a|b|"), (Items{"a", "b"}));
  EXPECT_EQ(listItems("one"), (Items{"one"}));
  EXPECT_TRUE(listItems("").empty());
  EXPECT_TRUE(listItems(nullptr).empty());
}

TEST(Sliders, HaveATickForEveryValueAndMarksOfTwoLengths) {
  const OperationRow percent{"b", "SLID", 101, "percent", "Percent:", nullptr, "brightnessAmount", "bras", "0 100"};
  const OperationRow gamma{"g", "SLID", 101, "amount", "Amount:", nullptr, "gammaAdjustmentAmount", "gmas", "0 40"};
  const OperationRow hue{"h", "SLID", 101, "hue", "Hue:", nullptr, "hueAndSaturationHue", "hshs", "0 100"};
  const OperationRow offset{"o", "SLID", 101, nullptr, nullptr, nullptr, "oAmount", "oams", "5 9"};
  EXPECT_EQ(sliderTickCount(percent), 101);
  EXPECT_EQ(sliderTickCount(gamma), 41);
  EXPECT_EQ(sliderTickCount(offset), 5);
  EXPECT_EQ(sliderTickCount(OperationRow{"x", "SLID", 1, nullptr, nullptr, nullptr, "x", "x", "9 5"}), 1);

  auto lengths = [](const OperationRow& row) {
    std::vector<int> l(static_cast<std::size_t>(sliderTickCount(row)), 0);
    for (auto [tick, length] : sliderMarks(row)) l[static_cast<std::size_t>(tick)] = length;
    return l;
  };
  std::vector<int> p = lengths(percent);
  for (int t = 0; t <= 100; ++t) EXPECT_EQ(p[static_cast<std::size_t>(t)], t == 0 || t == 100 ? 3 : t % 2 == 0 ? 1 : 0) << t;
  std::vector<int> g = lengths(gamma);
  for (int t = 0; t <= 40; ++t) EXPECT_EQ(g[static_cast<std::size_t>(t)], t == 17 ? 3 : t == 10 || t == 21 ? 1 : 0) << t;
  std::vector<int> h = lengths(hue);
  EXPECT_EQ(h[50], 3);
  EXPECT_EQ(h[48], 1);
  EXPECT_EQ(h[49], 0);
  EXPECT_TRUE(sliderMarks(offset).empty());

  // A stored tick outside the scale is brought onto it; 0 leaves the arm at the start.
  EXPECT_EQ(sliderStartTick(37, 101), 37);
  EXPECT_EQ(sliderStartTick(300, 101), 100);
  EXPECT_EQ(sliderStartTick(-4, 101), 0);
  EXPECT_EQ(sliderStartTick(0, 101), 0);
}

}  // namespace
