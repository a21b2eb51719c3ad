#include "display/paint/shape_rendering.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/options.h"
#include "core/status.h"
#include "display/paint/painting.h"
#include "image/image_keeper.h"
#include "platform/gfx/coverage_surface.h"

namespace k5 {

namespace {

void play(pf::GC& gc, bool fillSurface, const ShapePlan& plan, const ShapeSettings& s) {
  const int bit = fillSurface ? ShapeStep::kFill : ShapeStep::kLine;
  pf::GC::Pen pen;
  pen.colour = {255, 255, 255};
  pen.type = s.penStyle;
  pen.width = plan.f * s.penWidth;
  pen.end = s.penEnding;
  pen.join = s.penJoint;
  gc.setPen(pen);
  gc.setFillColour({255, 255, 255});
  pf::GC::DrawOp op = fillSurface ? pf::GC::DrawOp::FillAndOutline : pf::GC::DrawOp::Outline;
  gc.setDrawOp(op);
  for (const ShapeStep& step : plan.steps) {
    if (!(step.on & bit)) continue;
    const auto& p = step.points;
    switch (step.kind) {
      case ShapeStep::Line:
        if (p.size() >= 2) gc.polyline({p[0], p[1]});
        break;
      case ShapeStep::Polyline:
        if (op != pf::GC::DrawOp::Outline) {
          gc.setDrawOp(pf::GC::DrawOp::Fill);
          gc.polygon(p, true);
          gc.setDrawOp(op);
        }
        if (op != pf::GC::DrawOp::Fill) gc.polyline(p);
        break;
      case ShapeStep::Polygon: gc.polygon(p, true); break;
      case ShapeStep::Box:
        if (p.size() >= 2) gc.box(p[0], p[1]);
        break;
      case ShapeStep::Ellipse:
        if (!p.empty()) gc.ellipse(p[0], step.rx, step.ry);
        break;
      case ShapeStep::Arc:
        if (p.size() >= 2 && op != pf::GC::DrawOp::Fill) gc.arc(p[0], p[1], step.start, step.sweep);
        break;
      case ShapeStep::Pie:
        if (p.size() >= 2) gc.pie(p[0], p[1], step.start, step.sweep);
        break;
      case ShapeStep::Chord:
        if (p.size() >= 2) gc.chord(p[0], p[1], step.start, step.sweep);
        break;
      case ShapeStep::Text: {
        if (p.empty()) break;
        const ShapeText& t = plan.text;
        pf::FontSpec font;
        font.face = t.face, font.points = t.points, font.bold = t.bold, font.italic = t.italic;
        font.underline = t.underscore, font.smooth = false;
        gc.setFont(font);
        const int h = gc.fontMetrics().lineSpacing();
        int dx = 0, dy = 0;
        for (const std::string& line : t.lines) {
          gc.drawString({p[0].x + dx, p[0].y + dy}, line, t.direction);
          dx = static_cast<int>(dx + h * std::sin(t.angle));
          dy = static_cast<int>(dy - h * std::cos(t.angle));
        }
        break;
      }
      case ShapeStep::PenWidth: pen.width = step.value, gc.setPen(pen); break;
      case ShapeStep::LineEnd: pen.end = step.value, gc.setPen(pen); break;
      case ShapeStep::LineJoin: pen.join = step.value, gc.setPen(pen); break;
      case ShapeStep::DrawOp:
        op = step.value == 0 ? pf::GC::DrawOp::Outline
                             : step.value == 1 ? pf::GC::DrawOp::Fill : pf::GC::DrawOp::FillAndOutline;
        gc.setDrawOp(op);
        break;
    }
  }
}

// Reduces the f × f blocks of the surface into rows y1..y2 of the rectangle's plane (row 0 is y1,
// `columns` samples a row).
void reduce(const pf::CoverageSurface& surface, int f, int columns, int y1, int y2, int planeY1, Bytes& plane) {
  for (int y = y1; y <= y2; ++y) {
    std::uint8_t* out = plane.data() + static_cast<std::size_t>(y - planeY1) * columns;
    const int sy = (y - y1) * f;
    if (f == 1) {
      const std::uint8_t* row = surface.row(sy);
      for (int x = 0; x < columns; ++x) out[x] = row[x] ? 255 : 0;
      continue;
    }
    // The block's rows fetched once per row of blocks, not once per block.
    const std::uint8_t* r0 = surface.row(sy);
    const std::uint8_t* r1 = surface.row(sy + 1);
    const std::uint8_t* r2 = surface.row(sy + 2);
    for (int x = 0; x < columns; ++x) {
      const int sx = x * 3;
      const int k = (r0[sx] != 0) + (r0[sx + 1] != 0) + (r0[sx + 2] != 0) + (r1[sx] != 0) + (r1[sx + 1] != 0) +
                    (r1[sx + 2] != 0) + (r2[sx] != 0) + (r2[sx + 1] != 0) + (r2[sx + 2] != 0);
      out[x] = static_cast<std::uint8_t>(coverageOf(k, 3));
    }
  }
}

// Narrows a text's affected rectangle (n · 1.5 · f · size around the anchor, which at large sizes
// covers most of the picture) to where its lines can really put pixels, so the coverage and the
// paint cover the text and not the picture. What is drawn is the same: the glyphs lie inside.
void fitText(ShapePlan& plan, const ShapeSettings& s, int W, int H) {
  // Only a plan that draws nothing but the text.
  if (plan.steps.size() != 1 || plan.steps[0].kind != ShapeStep::Text || plan.steps[0].points.empty()) return;
  const ShapeStep* step = &plan.steps[0];
  if (plan.text.lines.empty()) return;
  pf::CoverageSurface probe(1, 1);
  if (probe.isNull()) return;
  const ShapeText& t = plan.text;
  pf::FontSpec font;
  font.face = t.face, font.points = t.points, font.bold = t.bold, font.italic = t.italic;
  font.underline = t.underscore, font.smooth = false;
  pf::GC& gc = probe.gc();
  gc.setFont(font);
  const int h = gc.fontMetrics().lineSpacing();
  // The glyphs turn with the direction the strings are drawn along, the lines step with the angle.
  const double turn = std::atan2(static_cast<double>(t.direction.y), static_cast<double>(t.direction.x));
  const double c = std::cos(turn), sn = std::sin(turn);
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  int dx = 0, dy = 0;
  for (const std::string& line : t.lines) {
    const pf::Rect b = gc.stringBounds(line);
    for (int u : {b.x, b.right()})
      for (int v : {b.y, b.top()}) {
        const double x = step->points[0].x + dx + u * c - v * sn, y = step->points[0].y + dy + u * sn + v * c;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    dx = static_cast<int>(dx + h * std::sin(t.angle));
    dy = static_cast<int>(dy - h * std::cos(t.angle));
  }
  // A margin for hinting and emboldening, then the growth every shape's rectangle gets.
  const int f = plan.f, margin = 2 + t.points / (8 * f) + s.penWidth + 2;
  const double lo = -1e9, hi = 1e9;
  const int x1 = static_cast<int>(std::floor(std::clamp(minX, lo, hi) / f)) - margin;
  const int x2 = static_cast<int>(std::floor(std::clamp(maxX, lo, hi) / f)) + margin;
  const int y1 = static_cast<int>(std::floor(std::clamp(minY, lo, hi) / f)) - margin;
  const int y2 = static_cast<int>(std::floor(std::clamp(maxY, lo, hi) / f)) + margin;
  const int nx1 = std::max({plan.x1, x1, 0}), nx2 = std::min({plan.x2, x2, W - 1});
  const int ny1 = std::max({plan.y1, y1, 0}), ny2 = std::min({plan.y2, y2, H - 1});
  if (nx1 > nx2 || ny1 > ny2) return;  // off the picture: the rectangle stays, the coverage is empty
  plan.x1 = nx1, plan.x2 = nx2, plan.y1 = ny1, plan.y2 = ny2;
}

}  // namespace

ShapePlan planCoverage(const ShapeRequest& request, const ShapeSettings& settings, int width, int height) {
  ShapePlan plan = planShape(request, settings, width, height);
  if (plan.drawn) fitText(plan, settings, width, height);
  return plan;
}

bool renderCoverage(const ShapePlan& plan, const ShapeSettings& settings, const CoverageRender& where, Bytes* fill,
                    Bytes* line) {
  const int W = where.width, H = where.height, f = plan.f;
  if (!plan.drawn || W <= 0 || H <= 0) return true;
  const int x1 = plan.x1, x2 = plan.x2, y1 = plan.y1, y2 = plan.y2;
  if (x1 < 0 || y1 < 0 || x2 >= W || y2 >= H || x1 > x2 || y1 > y2) return true;
  const int columns = x2 - x1 + 1;
  const std::size_t pixels = static_cast<std::size_t>(columns) * static_cast<std::size_t>(y2 - y1 + 1);
  if (fill && fill->size() < pixels) fill = nullptr;
  if (line && line->size() < pixels) line = nullptr;
  if (!plan.fillSurface) fill = nullptr;
  if (!plan.lineSurface) line = nullptr;
  const long long perRow = static_cast<long long>(columns) * f * f;
  const int strip = static_cast<int>(std::max<long long>(1, where.stripBytes / std::max<long long>(perRow, 1)));
  for (int s1 = y1; s1 <= y2; s1 += strip) {
    const int s2 = std::min(y2, s1 + strip - 1);
    for (int which = 0; which < 2; ++which) {
      Bytes* plane = which == 0 ? fill : line;
      if (!plane) continue;
      pf::CoverageSurface surface(columns * f, (s2 - s1 + 1) * f);
      if (surface.isNull()) return false;
      surface.gc().setTranslation({-x1 * f, -s1 * f});
      play(surface.gc(), which == 0, plan, settings);
      surface.finish();
      reduce(surface, f, columns, s1, s2, y1, *plane);
    }
    if (s2 == y2) break;
  }
  // Where the fill's soft edge runs under the line, the line keeps the stronger of the two, so the
  // seam shows no gap of background.
  if (f == 3 && settings.foregroundOpacity != 0 && fill && line)
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t F = (*fill)[i], L = (*line)[i];
      if (F && L && F > L) (*line)[i] = F;
    }
  if (where.mask && where.mask->size() >= static_cast<std::size_t>(W) * static_cast<std::size_t>(H))
    for (int y = y1; y <= y2; ++y) {
      const std::uint8_t* m = where.mask->data() + static_cast<std::size_t>(y) * W + x1;
      const std::size_t row = static_cast<std::size_t>(y - y1) * columns;
      for (int x = 0; x < columns; ++x) {
        if (m[x]) continue;
        if (fill) (*fill)[row + x] = 0;
        if (line) (*line)[row + x] = 0;
      }
    }
  return true;
}

}  // namespace k5

namespace k5 {

void shapePainter(const ShapeRequest& request) {
  image_keeper* target = request.target;
  if (!target || target->width() <= 0 || target->height() <= 0) return;
  const int W = target->width(), H = target->height();
  const ShapeSettings settings = readShapeSettings();
  const ShapePlan plan = planCoverage(request, settings, W, H);
  if (!plan.drawn) return;
  const bool live = request.brushStroke && request.tool == kFreehandTool;
  auto fill = std::make_shared<image_keeper>(), line = std::make_shared<image_keeper>();
  if (!live) {
    // The coverage covers the affected rectangle only; the jobs carry where it lies.
    const int cw = plan.x2 - plan.x1 + 1, ch = plan.y2 - plan.y1 + 1;
    const std::size_t pixels = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
    Planes planes;
    planes.raw8 = newPlane8(pixels);
    Planes linePlanes;
    if (planes.raw8) linePlanes.raw8 = newPlane8(pixels);
    if (!linePlanes.raw8) {
      // Nothing was painted yet, and nothing will be.
      tellNotEnoughMemory(paintRefusedText());
      return;
    }
    CoverageRender where;
    where.width = W, where.height = H;
    // In mask editing the tools draw the selection itself, so it does not clip them.
    image_keeper* mask = request.editor && !_maskOn.load() ? request.editor->maskImageKeeper() : nullptr;
    if (mask && mask->width() == W && mask->height() == H && mask->raw8()) where.mask = mask->raw8().get();
    if (!renderCoverage(plan, settings, where, planes.raw8.get(), linePlanes.raw8.get())) {
      tellNotEnoughMemory(paintRefusedText());
      return;
    }
    fill->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, cw - 1, ch - 1, cw, ch, planes, true);
    line->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, cw - 1, ch - 1, cw, ch, linePlanes, true);
  }
  target->touch();
  start_paint(request.press.x, request.press.y, plan.x1, plan.y1, plan.x2, plan.y2, request.editor, target,
              request.brushStroke, request.tool, std::move(fill), std::move(line), {plan.x1, plan.y1}, nullptr);
}

}  // namespace k5
