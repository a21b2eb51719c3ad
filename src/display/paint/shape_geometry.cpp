#include "display/paint/shape_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/options.h"
#include "display/tools/angles.h"

namespace k5 {

namespace {

int trunc(double v) { return static_cast<int>(v); }

int intSetting(const char* key, int lo, int hi, int missing) {
  if (!_options || !_options->find(key)) return missing;
  return std::clamp(_options->getInt(key), lo, hi);
}

constexpr int kMaxCorners = 1000;
constexpr int kMaxPolygonPoints = 99;

// Tool numbers of the press dispatch.
enum Tool {
  kLine = 1, kStarLine = 2, kConnectedLine = 3, kCircle = 4, kOval = 5, kArc = 6, kPie = 7, kChord = 8,
  kRectangle = 9, kPolygon = 10, kTruePolygon = 11, kTrueStar = 12, kFreehand = 14, kWindow = 18, kText = 19,
  kPaintSelection = 20,
};

struct Builder {
  ShapePlan& plan;
  int f;
  int half;
  pf::Point map(double x, double y) const { return {trunc(f * x) + half, trunc(f * y) + half}; }
  pf::Point mapInt(pf::Point p) const { return {f * p.x + half, f * p.y + half}; }
  void add(ShapeStep::Kind kind, int on, std::vector<pf::Point> points = {}) {
    ShapeStep s;
    s.kind = kind, s.on = on, s.points = std::move(points);
    plan.steps.push_back(std::move(s));
  }
  void value(ShapeStep::Kind kind, int on, int v) {
    ShapeStep s;
    s.kind = kind, s.on = on, s.value = v;
    plan.steps.push_back(s);
  }
  void curve(ShapeStep::Kind kind, int on, pf::Point a, pf::Point b, double start, double sweep) {
    ShapeStep s;
    s.kind = kind, s.on = on, s.points = {a, b}, s.start = start, s.sweep = sweep;
    plan.steps.push_back(s);
  }
  void rect(int x1, int y1, int x2, int y2) {
    plan.x1 = std::min(x1, x2), plan.x2 = std::max(x1, x2);
    plan.y1 = std::min(y1, y2), plan.y2 = std::max(y1, y2);
  }
  void around(pf::Point c, int rx, int ry) { rect(c.x - rx, c.y - ry, c.x + rx, c.y + ry); }
};

double distance(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }

pf::Point onCircle(pf::Point a, double r, double radians) {
  return {trunc(a.x + r * std::cos(radians)), trunc(a.y + r * std::sin(radians))};
}

void planArcs(Builder& b, const ShapeRequest& q, const ShapeSettings& s) {
  const pf::Point A{trunc(q.ax), trunc(q.ay)}, B{trunc(q.bx), trunc(q.by)}, C{trunc(q.cx), trunc(q.cy)};
  const int r = trunc(distance(q.ax, q.ay, q.bx, q.by));
  const double start = directionAngle(A, B);
  double sweep = directionAngle(A, C) - start;
  if (sweep <= 0) sweep += 360;
  auto square = [&](int radius) {
    return std::pair{b.mapInt({A.x - radius, A.y - radius}), b.mapInt({A.x + radius, A.y + radius})};
  };
  b.around(A, r, r);
  auto [lo, hi] = square(r);
  if (q.tool == kArc) {
    // The fill surface fills the segment between the arc and its chord; the outline is the arc.
    b.value(ShapeStep::DrawOp, ShapeStep::kFill, 1);
    b.curve(ShapeStep::Chord, ShapeStep::kFill, lo, hi, start, sweep);
    b.value(ShapeStep::DrawOp, ShapeStep::kFill, 2);
    b.curve(ShapeStep::Arc, ShapeStep::kBoth, lo, hi, start, sweep);
    return;
  }
  if (q.tool == kChord) {
    b.curve(ShapeStep::Chord, ShapeStep::kBoth, lo, hi, start, sweep);
    return;
  }
  const int style = s.pieWedgeStyle;
  if (style == 0) {
    b.curve(ShapeStep::Pie, ShapeStep::kBoth, lo, hi, start, sweep);
  } else if (style >= 1 && style <= 3) {
    b.curve(ShapeStep::Pie, ShapeStep::kFill, lo, hi, start, sweep);
    b.curve(ShapeStep::Arc, ShapeStep::kLine, lo, hi, start, sweep);
    b.value(ShapeStep::LineEnd, ShapeStep::kLine, 0);
    b.value(ShapeStep::LineJoin, ShapeStep::kLine, 3 - style);
    const pf::Point E = onCircle(A, r, (start + sweep) * kPi / 180);
    b.add(ShapeStep::Polyline, ShapeStep::kBoth, {b.mapInt(B), b.mapInt(A), b.mapInt(E)});
    if (style == 1) b.plan.x1 -= s.penWidth, b.plan.y1 -= s.penWidth, b.plan.x2 += s.penWidth, b.plan.y2 += s.penWidth;
  } else if (style == 4) {
    const int r4 = r + s.penWidth;
    b.around(A, r4, r4);
    std::tie(lo, hi) = square(r4);
    b.value(ShapeStep::DrawOp, ShapeStep::kFill, 1);
    b.curve(ShapeStep::Arc, ShapeStep::kLine, lo, hi, start, sweep);
    const double s0 = start * kPi / 180;
    double delta = 0;
    pf::Point P = onCircle(A, r4, s0);
    for (int i = 0; i < 100 && distance(P.x, P.y, B.x, B.y) < s.penWidth; ++i) {
      delta += 0.01;
      P = onCircle(A, r4, s0 + delta);
    }
    // The filled pie leaves the same gap at both radii.
    const double gap = delta * kDegreesPerRadian;
    if (sweep - 2 * gap > 0) b.curve(ShapeStep::Pie, ShapeStep::kFill, lo, hi, start + gap, sweep - 2 * gap);
    const double e0 = (start + sweep) * kPi / 180;
    const pf::Point S = onCircle(A, r4, s0), E = onCircle(A, r4, e0), Q = onCircle(A, r4, e0 - delta);
    b.value(ShapeStep::DrawOp, ShapeStep::kLine, 2);
    b.value(ShapeStep::PenWidth, ShapeStep::kLine, 1);
    b.add(ShapeStep::Polygon, ShapeStep::kBoth, {b.mapInt(S), b.mapInt(A), b.mapInt(P)});
    b.add(ShapeStep::Polygon, ShapeStep::kBoth, {b.mapInt(Q), b.mapInt(A), b.mapInt(E)});
  }
}

void planCorners(Builder& b, const ShapeRequest& q, const ShapeSettings& s) {
  const pf::Point A{trunc(q.ax), trunc(q.ay)};
  const int r = trunc(distance(q.ax, q.ay, q.press.x, q.press.y));
  double theta = directionAngle(A, q.press);
  const double ff = b.f, fh = b.f / 2.0;
  std::vector<pf::Point> corners;
  auto corner = [&](double rho, bool wholeHalf) {
    const double x = ff * (A.x + rho * qz_cos(theta)) + (wholeHalf ? b.half : fh);
    const double y = ff * (A.y + rho * qz_sin(theta)) + (wholeHalf ? b.half : fh);
    corners.push_back({trunc(x), trunc(y)});
  };
  auto advance = [&](double step) {
    theta += step;
    if (theta >= 360) theta -= 360;
  };
  if (q.tool == kTruePolygon) {
    const int n = s.polygonSides, inset = s.polygonInset;
    if (inset) {
      const int r2 = trunc(r * (1 - inset / 100.0));
      for (int i = 0; i < 2 * n; ++i) {
        corner(i % 2 ? r2 : r, true);
        advance(360.0 / (2 * n));
      }
    } else {
      for (int i = 0; i < n; ++i) {
        corner(r, false);
        advance(360.0 / n);
      }
    }
  } else {
    const int n = s.starPoints;
    for (int i = 0; i < n; ++i) {
      corner(r, false);
      advance((360.0 / n) * (n / 2));
    }
  }
  b.add(ShapeStep::Polygon, ShapeStep::kBoth, std::move(corners));
  b.around(A, r, r);
}

}  // namespace

ShapeSettings readShapeSettings() {
  ShapeSettings s;
  s.toolsAntiAlias = intSetting("toolsAntiAlias", -1000000, 1000000, 0) != 0;
  s.textAntiAlias = intSetting("textAntiAlias", -1000000, 1000000, 0) != 0;
  s.textAntiAliasSmooth = intSetting("textAntiAliasSmooth", -1000000, 1000000, 0) != 0;
  s.penStyle = intSetting("penStyle", 0, 4, 0);
  s.penEnding = intSetting("penEnding", 0, 2, 0);
  s.penJoint = intSetting("penJoint", 0, 2, 0);
  s.penWidth = std::clamp(static_cast<int>(_penWidth.load()), 0, 1000);
  s.pieWedgeStyle = intSetting("pieWedgeStyle", -1000000, 1000000, 0);
  s.polygonSides = intSetting("polygonSides", 3, kMaxCorners, 3);
  s.polygonInset = intSetting("polygonInset", -1000, 1000, 0);
  s.starPoints = intSetting("starPoints", 3, kMaxCorners, 5);
  s.textBold = intSetting("textBold", -1000000, 1000000, 0) != 0;
  s.textItalic = intSetting("textItalic", -1000000, 1000000, 0) != 0;
  s.textUnderscore = intSetting("textUnderscore", -1000000, 1000000, 0) != 0;
  s.foregroundOpacity = intSetting("foregroundOpacity", 0, 100, 100);
  if (_options) {
    const std::string angle = _options->get("fontAngle", "0.0");
    s.fontAngle = std::strtod(angle.c_str(), nullptr);
    if (!std::isfinite(s.fontAngle)) s.fontAngle = 0;
    if (!_options->find("fontName")) _options->set("fontName", "Helvetica");
    s.fontName = _options->get("fontName", "Helvetica");
    if (!_options->find("fontSize") || _options->getInt("fontSize") == 0) _options->set("fontSize", 14L);
    s.fontSize = std::clamp(_options->getInt("fontSize"), 1, 1000);
  }
  return s;
}

ShapePlan planShape(const ShapeRequest& q, const ShapeSettings& s, int W, int H) {
  ShapePlan plan;
  if (W <= 0 || H <= 0) return plan;
  if (q.tool == kText) plan.f = s.textAntiAlias && s.textAntiAliasSmooth ? 3 : 1;
  else if (q.tool != kPaintSelection) plan.f = s.toolsAntiAlias ? 3 : 1;
  Builder b{plan, plan.f, plan.f / 2};
  plan.drawn = true;
  const pf::Point A{trunc(q.ax), trunc(q.ay)};
  int grow = s.penWidth + 2;
  switch (q.tool) {
    case kLine:
    case kStarLine:
    case kConnectedLine:
      b.add(ShapeStep::Line, ShapeStep::kBoth, {b.map(q.ax, q.ay), b.mapInt(q.press)});
      b.rect(A.x, A.y, q.press.x, q.press.y);
      break;
    case kCircle: {
      const int r = trunc(distance(q.ax, q.ay, q.bx, q.by));
      ShapeStep e;
      e.kind = ShapeStep::Ellipse, e.points = {b.mapInt(A)}, e.rx = e.ry = plan.f * r;
      plan.steps.push_back(e);
      b.around(A, r, r);
      break;
    }
    case kOval: {
      const int rx = std::abs(trunc(q.bx - q.ax)), ry = std::abs(trunc(q.by - q.ay));
      ShapeStep e;
      e.kind = ShapeStep::Ellipse, e.points = {b.mapInt(A)};
      e.rx = plan.f * rx + b.half, e.ry = plan.f * ry + b.half;
      plan.steps.push_back(e);
      b.around(A, rx, ry);
      break;
    }
    case kRectangle: {
      const pf::Point B{trunc(q.bx), trunc(q.by)};
      const pf::Point lo{std::min(A.x, B.x), std::min(A.y, B.y)}, hi{std::max(A.x, B.x), std::max(A.y, B.y)};
      b.add(ShapeStep::Box, ShapeStep::kBoth, {b.mapInt(lo), b.mapInt(hi)});
      b.rect(lo.x, lo.y, hi.x, hi.y);
      break;
    }
    case kWindow:
      b.add(ShapeStep::Box, ShapeStep::kFill, {b.mapInt({0, 0}), b.mapInt({W - 1, H - 1})});
      b.rect(0, 0, W - 1, H - 1);
      plan.lineSurface = false;
      break;
    case kPaintSelection: {
      const pf::Point lo{std::min(q.bandX1, q.bandX2), std::min(q.bandY1, q.bandY2)};
      const pf::Point hi{std::max(q.bandX1, q.bandX2), std::max(q.bandY1, q.bandY2)};
      b.value(ShapeStep::PenWidth, ShapeStep::kFill, 1);
      b.add(ShapeStep::Box, ShapeStep::kFill, {lo, hi});
      b.value(ShapeStep::PenWidth, ShapeStep::kFill, s.penWidth);
      b.rect(lo.x, lo.y, hi.x, hi.y);
      plan.lineSurface = false;
      break;
    }
    case kArc:
    case kPie:
    case kChord: planArcs(b, q, s); break;
    case kPolygon: {
      std::vector<pf::Point> pts;
      int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
      for (std::size_t i = 0; i < q.points.size() && i < kMaxPolygonPoints; ++i) {
        const pf::Point p = q.points[i];
        pts.push_back(b.mapInt(p));
        if (i == 0) x1 = x2 = p.x, y1 = y2 = p.y;
        x1 = std::min(x1, p.x), x2 = std::max(x2, p.x), y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
      }
      if (pts.empty()) {
        plan.drawn = false;
        return plan;
      }
      b.add(ShapeStep::Polygon, ShapeStep::kBoth, std::move(pts));
      b.rect(x1, y1, x2, y2);
      break;
    }
    case kTruePolygon:
    case kTrueStar: planCorners(b, q, s); break;
    case kFreehand: {
      if (q.points.empty()) {
        plan.drawn = false;
        return plan;
      }
      int x1 = q.points[0].x, x2 = x1, y1 = q.points[0].y, y2 = y1;
      for (std::size_t i = 0; i < q.points.size(); ++i) {
        const pf::Point p = q.points[i];
        x1 = std::min(x1, p.x), x2 = std::max(x2, p.x), y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
        if (i > 0) b.add(ShapeStep::Line, ShapeStep::kBoth, {b.mapInt(q.points[i - 1]), b.mapInt(p)});
      }
      if (q.points.size() == 1) b.add(ShapeStep::Line, ShapeStep::kBoth, {b.mapInt(q.points[0]), b.mapInt(q.points[0])});
      b.rect(x1, y1, x2, y2);
      break;
    }
    case kText: {
      const double a = 2 * kPi * s.fontAngle / 360;
      ShapeText& t = plan.text;
      t.lines = toolTextLines(q.text);
      t.face = s.fontName;
      t.points = plan.f * s.fontSize;
      t.bold = s.textBold, t.italic = s.textItalic, t.underscore = s.textUnderscore;
      t.direction = {trunc(1000 * std::cos(a)), trunc(1000 * std::sin(a))};
      t.angle = a;
      b.add(ShapeStep::Text, ShapeStep::kLine, {b.map(q.ax, q.ay)});
      std::size_t longest = 1;
      for (const std::string& line : t.lines) longest = std::max(longest, line.size());
      const std::size_t n = std::max(longest, t.lines.size() + 1);
      const double rText = std::min(static_cast<double>(n) * 1.5 * plan.f * s.fontSize, 1e7);
      b.around(A, trunc(rText), trunc(rText));
      plan.fillSurface = false;
      break;
    }
    default: plan.drawn = false; return plan;
  }
  // Mitre tips reach past half the pen: the miter limit lets them go twice the pen's width out.
  if (s.penJoint == 2 || (q.tool == kPie && s.pieWedgeStyle == 1)) grow += 2 * s.penWidth;
  plan.x1 = std::clamp(plan.x1 - grow, 0, W - 1), plan.y1 = std::clamp(plan.y1 - grow, 0, H - 1);
  plan.x2 = std::clamp(plan.x2 + grow, 0, W - 1), plan.y2 = std::clamp(plan.y2 + grow, 0, H - 1);
  return plan;
}

}  // namespace k5
