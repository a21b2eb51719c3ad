/*
 * Checks how one side's pixel and percent fields follow each other when the user leaves either of
 * them. fillEmptyPixels sets up a RescaleAxis from the image size; then pixelsLeft or percentLeft
 * parses its own field, clamps and rewrites it, and derives the other field's text. Each handler
 * updates only its own remembered number, from which the next relative entry counts, so the order
 * of edits matters.
 */
#include "opwindows/rescale_fields.h"

#include <gtest/gtest.h>

using namespace k5;

namespace {

RescaleAxis opened(int size) {
  RescaleAxis a;
  fillEmptyPixels(a, size);
  return a;
}

struct PixelCase {
  const char* typed;
  const char* pixels;
  const char* percent;
};

struct PercentCase {
  int size;
  const char* typed;
  const char* percent;
  const char* pixels;
};

}  // namespace

TEST(RescaleFields, OpeningShowsTheImageSizeAndAHundredPercent) {
  RescaleAxis width = opened(640), height = opened(480);
  EXPECT_EQ(width.pixels, "640");
  EXPECT_EQ(width.percent, "100.0");
  EXPECT_EQ(width.rememberedPixels, 640);
  EXPECT_EQ(height.pixels, "480");

  // A pixel field that holds something is left alone; a percent field with a number fills it.
  RescaleAxis typed;
  typed.pixels = "77";
  fillEmptyPixels(typed, 640);
  EXPECT_EQ(typed.pixels, "77");
  RescaleAxis half;
  // Half of 641 is 320.5, and the fraction is dropped.
  half.percent = "50.0";
  fillEmptyPixels(half, 641);
  EXPECT_EQ(half.pixels, "320");
  EXPECT_EQ(half.percent, "50.0");
}

TEST(RescaleFields, APixelFieldLeftNormalisesItsValueAndShowsItsShare) {
  // A sign makes the entry relative to the remembered 640, and a percent sign makes it a share of
  // that. Results are held between 1 and 30000: "-700" gives -60 and so 1. The share is truncated,
  // not rounded: 650 of 640 is 101.56, shown as 101.5.
  const PixelCase cases[] = {
      {"320", "320", "50.0"},   {"+10", "650", "101.5"},  {"-10%", "576", "90.0"}, {"+50%", "960", "150.0"},
      {"-700", "1", "0.1"},     {"0", "1", "0.1"},        {"40000", "30000", "4687.5"},
      {"1", "1", "0.1"},        {"abc", "1", "0.1"},      {"-5", "635", "99.2"},   {"+", "640", "100.0"},
      {" 33x", "33", "5.1"},    {"99999999999999", "30000", "4687.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    RescaleAxis a = opened(640);
    a.pixels = c.typed;
    pixelsLeft(a, 640);
    EXPECT_EQ(a.pixels, c.pixels);
    EXPECT_EQ(a.percent, c.percent);
    EXPECT_EQ(a.rememberedPixels, pixelsIn(c.pixels));
    EXPECT_FLOAT_EQ(a.rememberedPercent, 100.0f);  // only the percent field's own handler changes it
  }
}

TEST(RescaleFields, APercentFieldLeftNormalisesItsValueAndSetsThePixels) {
  // Percentages are held between 0 and 10000, and the pixels follow without the pixel field's own
  // limits, hence 0 and 64000. The pixels come from the shortened percentage: 33.2 of 1000 is 332.
  const PercentCase cases[] = {
      {640, "50", "50.0", "320"},      {1000, "33.3", "33.2", "332"},  // a float slightly below 33.3
      {640, "abc", "0.0", "0"},        {640, "20000", "10000.0", "64000"},
      {640, "+10", "110.0", "704"},    {640, "-10%", "90.0", "576"},   {640, "+50%", "150.0", "960"},
      {640, "-200", "0.0", "0"},       {640, "nan", "0.0", "0"},       {640, "inf", "10000.0", "64000"},
      {640, "+1e30", "10000.0", "64000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    RescaleAxis a = opened(c.size);
    a.percent = c.typed;
    percentLeft(a, c.size);
    EXPECT_EQ(a.percent, c.percent);
    EXPECT_EQ(a.pixels, c.pixels);
    EXPECT_EQ(a.rememberedPixels, c.size);  // not changed by the percent field
  }
}

TEST(RescaleFields, RelativeEntriesCountFromWhatTheirOwnFieldLastAccepted) {
  RescaleAxis a = opened(640);
  a.percent = "50";
  percentLeft(a, 640);
  EXPECT_EQ(a.pixels, "320");
  a.pixels = "+10";  // from the 640 the pixel field itself accepted, not the 320 shown
  pixelsLeft(a, 640);
  EXPECT_EQ(a.pixels, "650");

  // A tenth of 50 is added, giving 55; "+10" without the percent sign would add ten points.
  a.percent = "+10%";  // from the remembered 50.0
  percentLeft(a, 640);
  EXPECT_EQ(a.percent, "55.0");
  EXPECT_FLOAT_EQ(a.rememberedPercent, 55.0f);

  // A remembered 0.01 is shown and remembered as 0.0.
  a.percent = "0";
  percentLeft(a, 640);
  EXPECT_FLOAT_EQ(a.rememberedPercent, 0.0f);
}

TEST(RescaleFields, ASideWithoutPixelsKeepsItsPercentText) {
  RescaleAxis a = opened(0);
  EXPECT_EQ(a.pixels, "0");
  a.pixels = "50";
  // With a size of 0 no share can be worked out, so the typed pixels and the old percent text both
  // stay.
  pixelsLeft(a, 0);
  EXPECT_EQ(a.pixels, "50");
  EXPECT_EQ(a.percent, "100.0");
}

TEST(RescaleFields, PercentTextTruncatesBothParts) {
  // Rounding would show 13.0 here.
  EXPECT_EQ(percentText(12.96f), "12.9");
  EXPECT_EQ(percentText(100.0f), "100.0");
  EXPECT_EQ(percentText(0.01f), "0.0");
  EXPECT_EQ(percentText(4687.5f), "4687.5");
}
