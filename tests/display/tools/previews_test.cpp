#include "display/tools/previews.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace k5;
using Kind = PreviewStep::Kind;

namespace {

struct Fig {
  int tool = 1, state = 2;
  FloatPoint a{10, 10}, b{0, 0}, p{20, 10};
  int numerator = 1, denominator = 1;
  PreviewSettings s;
  std::vector<pf::Point> points;
  std::string text;

  Preview operator()() const {
    FigureState f{tool, state, a, b, &points, text};
    ZoomView v{float(numerator) / float(denominator), numerator, denominator, 100};
    return buildPreview(f, p, v, s);
  }
};

std::vector<Kind> kinds(const Preview& p) {
  std::vector<Kind> k;
  for (const auto& s : p.steps) k.push_back(s.kind);
  return k;
}

}  // namespace

TEST(Previews, InfoTextsOfEveryTool) {
  struct Case {
    int tool, state;
    FloatPoint a, b, p;
    std::optional<std::string> info;
  } cases[] = {
      {1, 2, {10, 10}, {}, {20.7f, 15.2f}, "10 x 10 - 20 x 15"},
      {3, 2, {10, 10}, {}, {20.7f, 15.2f}, "10 x 10 - 20 x 15"},
      {9, 2, {10, 10}, {}, {5, 5}, "10 x 10 - 5 x 5"},
      {1, 1, {10, 10}, {}, {5, 5}, std::nullopt},
      {4, 2, {10, 10}, {}, {13, 14}, "10 x 10 r 5"},
      {7, 3, {10, 10}, {}, {13, 14}, "10 x 10 r 5"},
      {8, 3, {10, 10}, {}, {13, 14}, "10 x 10 r 5"},
      {6, 3, {10, 10}, {}, {13, 14}, "10 x 10 r 5"},
      // Start 0°, the pointer at 90°: 57.295779 degrees to the radian makes it a shade under 90.
      {6, 2, {0, 0}, {10, 0}, {0, 7}, "0 x 0 r 10 ac 0.0 89.9"},
      // The same direction twice: the full circle.
      {7, 2, {0, 0}, {10, 0}, {20, 0}, "0 x 0 r 10 ac 0.0 360.0"},
      {8, 2, {0, 0}, {0, 10}, {-5, 5}, "0 x 0 r 10 ac 89.9 44.9"},
      {12, 2, {0, 0}, {}, {3, 4}, "0 x 0 r 5 ac 53.1"},
      {11, 2, {0, 0}, {}, {3, 4}, std::nullopt},
      {5, 2, {10, 10}, {}, {13, 6}, "10 x 10 rx 3 ry 4"},
      {10, 1, {10, 10}, {}, {13, 6}, std::nullopt},
      {18, 2, {10, 10}, {}, {13, 6}, std::nullopt},
  };
  for (const Case& c : cases) {
    Fig r;
    r.tool = c.tool;
    r.state = c.state;
    r.a = c.a;
    r.b = c.b;
    r.p = c.p;
    EXPECT_EQ(r().info, c.info) << c.tool << " in state " << c.state;
  }
}

TEST(Previews, RowsCountFromTheTopWithUpperLeft) {
  Fig r;
  r.a = {10, 20};
  r.p = {30.6f, 40.2f};
  EXPECT_EQ(r().info, "10 x 20 - 30 x 40");
  r.s.rowsFromBottom = false;
  // 99 − 40: the row the pointer is in, counted from the top.
  EXPECT_EQ(r().info, "10 x 79 - 30 x 59");
  EXPECT_EQ(rowLabel(0.5f, 100, false), 99);
  EXPECT_EQ(rowLabel(99.9f, 100, false), 0);
}

TEST(Previews, FiguresAtTheZoom) {
  Fig r;
  r.p = {20.7f, 15.2f};
  Preview line = r();
  ASSERT_EQ(line.steps.size(), 1u);
  EXPECT_EQ(line.steps[0].points, (std::vector<pf::Point>{{10, 10}, {21, 15}}));

  Fig c;
  c.tool = 4;
  c.numerator = 4;
  c.p = {15, 10};
  Preview circle = c();
  ASSERT_EQ(kinds(circle), std::vector<Kind>{Kind::Ellipse});
  EXPECT_EQ(circle.steps[0].points[0], (pf::Point{42, 42}));
  EXPECT_EQ(circle.steps[0].rx, 22);
  EXPECT_EQ(circle.steps[0].ry, 22);

  Fig rect;
  rect.tool = 9;
  rect.p = {5.2f, 20.9f};
  EXPECT_EQ(rect().steps[0].points, (std::vector<pf::Point>{{5, 10}, {10, 21}}));

  Fig arc;
  arc.tool = 6;
  arc.a = {0, 0};
  arc.b = {10, 0};
  arc.p = {20, 0};
  Preview full = arc();
  ASSERT_EQ(kinds(full), std::vector<Kind>{Kind::Arc});
  EXPECT_EQ(full.steps[0].points, (std::vector<pf::Point>{{-10, -10}, {11, 11}}));
  EXPECT_EQ(full.steps[0].sweep, 360);

  Fig chord = arc;
  chord.tool = 8;
  EXPECT_EQ(kinds(chord()), (std::vector<Kind>{Kind::Chord, Kind::PenWidth, Kind::Line}));

  Fig oval;
  oval.tool = 5;
  oval.p = {13, 6};
  Preview o = oval();
  EXPECT_EQ(kinds(o), (std::vector<Kind>{Kind::Ellipse, Kind::PenWidth, Kind::Line, Kind::Line, Kind::Line, Kind::Line}));
  EXPECT_EQ(o.steps[0].rx, 3);
  EXPECT_EQ(o.steps[0].ry, 4);
  EXPECT_EQ(o.steps[2].points, (std::vector<pf::Point>{{7, 6}, {14, 6}}));
  EXPECT_EQ(o.steps[4].points, (std::vector<pf::Point>{{14, 15}, {7, 15}}));
}

TEST(Previews, PenFollowsTheZoom) {
  Fig r;
  r.s.penWidth = 3;
  r.numerator = 4;
  EXPECT_EQ(r().penWidth, 12);
  r.numerator = 1;
  r.denominator = 3;
  r.s.penWidth = 2;
  EXPECT_EQ(r().penWidth, 0);  // thinner than a pixel: one pixel is drawn
  r.denominator = 1;
  r.s.penWidth = 1 << 20;
  EXPECT_EQ(r().penWidth, kMaxPreviewPenWidth);
  r.s.penStyle = 2;
  r.s.penEnding = 1;
  r.s.penJoint = 2;
  Preview p = r();
  EXPECT_EQ(p.penType, 2);
  EXPECT_EQ(p.lineEnd, 1);
  EXPECT_EQ(p.lineJoin, 2);
}

TEST(Previews, PolygonsUseEveryCorner) {
  Fig r;
  r.tool = 10;
  r.state = 1;
  Preview single = r();
  ASSERT_EQ(single.steps.size(), 1u);
  EXPECT_EQ(single.steps[0].points, (std::vector<pf::Point>{{20, 10}}));
  for (int i = 0; i < 120; ++i) r.points.push_back({i, i % 7});
  Preview all = r();
  ASSERT_EQ(all.steps[0].points.size(), 121u);
  EXPECT_EQ(all.steps[0].points[119], (pf::Point{119, 119 % 7}));
  EXPECT_EQ(all.steps[0].points.back(), (pf::Point{20, 10}));
}

TEST(Previews, RegularPolygonsAndStars) {
  Fig r;
  r.tool = 11;
  r.a = {0, 0};
  r.p = {10, 0};
  r.s.polygonSides = 2;
  Preview triangle = r();
  ASSERT_EQ(triangle.steps[0].points.size(), 3u);
  // The first corner points at the pointer: 0.5 + 10.5.
  EXPECT_EQ(triangle.steps[0].points[0], (pf::Point{11, 0}));
  r.s.polygonSides = 4;
  r.s.polygonInset = 50;
  Preview inset = r();
  ASSERT_EQ(inset.steps[0].points.size(), 8u);
  EXPECT_EQ(inset.steps[0].points[1], (pf::Point{4, 4}));  // the inset corner at 45°
  r.s.polygonSides = 100000;
  EXPECT_EQ(r().steps[0].points.size(), size_t(kMaxPolygonCorners));
  r.s.polygonInset = 0;
  EXPECT_EQ(r().steps[0].points.size(), size_t(kMaxPolygonCorners));

  Fig star = r;
  star.tool = 12;
  star.s.starPoints = 6;  // steps of 180°: a line through the centre
  Preview line = star();
  ASSERT_EQ(line.steps[0].points.size(), 6u);
  EXPECT_EQ(line.steps[0].points[0], line.steps[0].points[2]);
  EXPECT_EQ(line.steps[0].points[1], line.steps[0].points[3]);
  EXPECT_NE(line.steps[0].points[0], line.steps[0].points[1]);
  star.s.starPoints = 5000;
  EXPECT_EQ(star().steps[0].points.size(), size_t(kMaxStarPoints));
}

TEST(Previews, PieStyles) {
  Fig r;
  r.tool = 7;
  r.state = 3;
  r.p = {20, 10};
  EXPECT_EQ(kinds(r()), (std::vector<Kind>{Kind::Line, Kind::Ellipse}));
  r.s.pieWedgeStyle = 4;
  r.s.penWidth = 0;
  Preview marker = r();
  ASSERT_EQ(kinds(marker), (std::vector<Kind>{Kind::Ellipse, Kind::PenWidth, Kind::Wedge}));
  // With a pen of width 0 the gap is its first step, 0.01 rad.
  double l = 10;
  pf::Point from{int(10.5 + l * std::cos(-0.01)), int(10.5 + l * std::sin(-0.01))};
  EXPECT_EQ(marker.steps[2].points, (std::vector<pf::Point>{from, {10, 10}, {20, 10}}));

  r.state = 2;
  r.a = {0, 0};
  r.b = {10, 0};
  r.p = {0, 10};
  r.s.penJoint = 1;
  r.s.pieWedgeStyle = 0;
  EXPECT_EQ(kinds(r()), std::vector<Kind>{Kind::Pie});
  r.s.pieWedgeStyle = 1;
  Preview joined = r();
  ASSERT_EQ(kinds(joined), (std::vector<Kind>{Kind::Arc, Kind::LineEnd, Kind::LineJoin, Kind::Polyline, Kind::LineEnd,
                                              Kind::LineJoin}));
  EXPECT_EQ(joined.steps[2].value, 2);
  EXPECT_EQ(joined.steps[5].value, 1);  // back to the setting
  EXPECT_EQ(joined.steps[3].points, (std::vector<pf::Point>{{10, 0}, {0, 0}, {0, 10}}));
  r.s.pieWedgeStyle = 4;
  r.s.penWidth = 2;
  EXPECT_EQ(kinds(r()), (std::vector<Kind>{Kind::Arc, Kind::PenWidth, Kind::Wedge, Kind::Wedge}));
  r.s.pieWedgeStyle = 7;
  Preview none = r();
  EXPECT_TRUE(none.steps.empty());
  EXPECT_TRUE(none.info.has_value());
}

TEST(Previews, TextAtTheZoomAndAngle) {
  Fig r;
  r.tool = 19;
  r.numerator = 2;
  r.text = "one\ntwo\r\n";
  r.a = {10, 20};
  r.s.fontSize = 14;
  r.s.fontAngle = 0;
  r.state = 1;
  EXPECT_TRUE(r().empty());
  r.state = 2;
  Preview t = r();
  EXPECT_EQ(t.info, "10 x 20");
  ASSERT_TRUE(t.font);
  EXPECT_EQ(t.font->points, 29);
  EXPECT_EQ(t.font->direction, (pf::Point{1000, 0}));
  EXPECT_EQ(t.textLines, (std::vector<std::string>{"one", "two"}));
  // The blank lines of a CR LF file vanish from the preview as they do from the painted text.
  r.text = "first\r\n\r\n\r\nsecond line\r\n";
  EXPECT_EQ(r().textLines, (std::vector<std::string>{"first", "second line"}));
  r.text = "one\ntwo\r\n";
  ASSERT_EQ(t.steps.size(), 1u);
  EXPECT_DOUBLE_EQ(t.steps[0].fx, 21);
  EXPECT_DOUBLE_EQ(t.steps[0].fy, 41);
  EXPECT_EQ(textLineStarts(21, 41, 0, 17, 3), (std::vector<pf::Point>{{21, 41}, {21, 24}, {21, 7}}));
  r.s.fontAngle = 90;
  EXPECT_EQ(r().font->direction, (pf::Point{0, 999}));
  std::vector<pf::Point> up = textLineStarts(21.5, 41.5, 2 * 3.1415926 * 90 / 360, 10, 2);
  EXPECT_EQ(up[0], (pf::Point{21, 41}));
  EXPECT_EQ(up[1].y, 41);
}
