// paint_bench: a finished shape's coverage and painting, do_paint, blendPixel and the brushes, timed
// in memory; bench/paint_vs_tools.sh runs it beside ImageMagick and libvips and prints the ratios.
// Each figure is the median of several runs, in milliseconds, one "name value" line each.
//
//   paint_bench [runs [memory|shapes|bands|blends|brushes]]
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/random15.h"
#include "display/paint/blend_pixel.h"
#include "display/paint/brush_engine.h"
#include "display/paint/painting.h"
#include "display/paint/shape_rendering.h"
#include "display/tools/drawing_tools.h"
#include "image/image_keeper.h"

using namespace k5;

namespace {

int runs = 5;

double ms(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(const std::function<void()>& fn, int n = runs) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) t.push_back(ms(fn));
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void out(const std::string& name, double v) { std::printf("%s %.4f\n", name.c_str(), v); }

std::unique_ptr<image_keeper> keeper(int w, int h, int depth) {
  auto k = std::make_unique<image_keeper>();
  Planes p;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  if (depth == 8) p.raw8 = std::make_shared<Bytes>(n, 0);
  if (depth == 24) {
    p.raw24 = std::make_shared<Bytes>(n * 3);
    for (std::size_t i = 0; i < p.raw24->size(); ++i) (*p.raw24)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  }
  if (depth == 48) {
    p.raw48 = std::make_shared<Words>(n * 3);
    for (std::size_t i = 0; i < p.raw48->size(); ++i) (*p.raw48)[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
  }
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

std::unique_ptr<image_keeper> keeperOf(int w, int h, std::shared_ptr<Bytes> plane) {
  auto k = std::make_unique<image_keeper>();
  Planes p;
  p.raw8 = std::move(plane);
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

ShapeRequest figure(const char* what, int W, int H) {
  ShapeRequest r;
  const float cx = W / 2.0f, cy = H / 2.0f;
  r.ax = cx, r.ay = cy;
  if (!std::strcmp(what, "circle")) r.tool = tool::kCircle, r.bx = cx, r.by = cy + 200;
  if (!std::strcmp(what, "star")) r.tool = tool::kTrueStar, r.bx = cx + 300, r.by = cy;
  if (!std::strcmp(what, "text")) r.tool = tool::kText, r.text = "The quick brown fox\njumps over\nthe lazy dog";
  r.press = {static_cast<int>(r.bx), static_cast<int>(r.by)};
  if (r.tool == tool::kText) r.press = {static_cast<int>(cx) - 300, static_cast<int>(cy)};
  return r;
}

// Press to painted: the plan, the two coverage planes of the affected rectangle rendered and painted
// into a 24-bit image (the job dispatch's queue hops are not in it). The whole-surface figure renders
// the whole image into image-sized planes, the reference the rectangle stands against.
void shapes() {
  Painting painting;
  const int sizes[3][2] = {{1000, 1000}, {3000, 2000}, {6000, 4000}};
  for (auto& sz : sizes) {
    const int W = sz[0], H = sz[1];
    const int mp = W * H / 1000000;
    auto image = keeper(W, H, 24);
    for (const char* what : {"circle", "star", "text"})
      for (int aa = 0; aa < 2; ++aa) {
        ShapeSettings s;
        s.toolsAntiAlias = s.textAntiAlias = s.textAntiAliasSmooth = aa;
        s.fontSize = 48;
        s.fontName = "DejaVu Sans";
        s.penWidth = 1;
        const ShapeRequest r = figure(what, W, H);
        auto press = [&](bool whole) {
          ShapePlan plan = planCoverage(r, s, W, H);
          if (whole) plan.x1 = 0, plan.y1 = 0, plan.x2 = W - 1, plan.y2 = H - 1;
          const int cw = plan.x2 - plan.x1 + 1, ch = plan.y2 - plan.y1 + 1;
          const std::size_t n = static_cast<std::size_t>(cw) * ch;
          auto fill = std::make_shared<Bytes>(n, 0), line = std::make_shared<Bytes>(n, 0);
          CoverageRender where;
          where.width = W, where.height = H;
          renderCoverage(plan, s, where, fill.get(), line.get());
          auto f = keeperOf(cw, ch, fill), l = keeperOf(cw, ch, line);
          painting.do_paint(nullptr, nullptr, plan.x1, plan.y1, plan.x2, plan.y2, f.get(), l.get(), plan.x1, plan.y1,
                            image.get(), 0, 0, 1);
        };
        const std::string name = std::string("shape_") + what + "_aa" + std::to_string(aa) + "_" + std::to_string(mp);
        press(false);  // warm: the font, the surfaces' first pages
        out(name, median([&] { press(false); }, 2 * runs + 1));
        if (mp == 24) out(name + "_whole", median([&] { press(true); }, 3));
      }
  }
}

// A /proc/self/status figure in kB ("VmRSS", "VmHWM").
long statusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string k;
  long v = -1;
  while (status >> k) {
    if (k == std::string(key) + ":") {
      status >> v;
      return v;
    }
    status.ignore(1 << 20, '\n');
  }
  return v;
}

// The extra memory of an AA press to painted on a 24 MP image: the peak resident size during the press
// less the resident size before it, beside the two coverage planes of the affected rectangle. The heap's
// freed pages go back first and the peak is reset (Linux "clear_refs" 5), so each press starts level.
void memory() {
  Painting painting;
  const int W = 6000, H = 4000;
  auto image = keeper(W, H, 24);
  for (const char* what : {"circle", "star", "text"}) {
    ShapeSettings s;
    s.toolsAntiAlias = s.textAntiAlias = s.textAntiAliasSmooth = 1;
    s.fontSize = 48;
    s.fontName = "DejaVu Sans";
    s.penWidth = 1;
    const ShapeRequest r = figure(what, W, H);
    std::size_t planes = 0;
    auto press = [&] {
      ShapePlan plan = planCoverage(r, s, W, H);
      const int cw = plan.x2 - plan.x1 + 1, ch = plan.y2 - plan.y1 + 1;
      const std::size_t n = static_cast<std::size_t>(cw) * ch;
      planes = 2 * n;
      auto fill = std::make_shared<Bytes>(n, 0), line = std::make_shared<Bytes>(n, 0);
      CoverageRender where;
      where.width = W, where.height = H;
      renderCoverage(plan, s, where, fill.get(), line.get());
      auto f = keeperOf(cw, ch, fill), l = keeperOf(cw, ch, line);
      painting.do_paint(nullptr, nullptr, plan.x1, plan.y1, plan.x2, plan.y2, f.get(), l.get(), plan.x1, plan.y1,
                        image.get(), 0, 0, 1);
    };
    long growth = 0;
    for (int run = 0; run < 3; ++run) {  // the first run also loads the font and the surfaces' code
      malloc_trim(0);
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      const long before = statusKb("VmRSS");
      press();
      const long peak = statusKb("VmHWM");
      growth = std::max(growth, peak - before);
    }
    out(std::string("mem_") + what + "_24", growth / 1024.0);
    out(std::string("memplanes_") + what + "_24", planes / 1048576.0);
  }
}

// do_paint of a 1000 × 1000 band beside the plain mix loop it amounts to.
void bands() {
  const int W = 1000, H = 1000;
  const std::size_t n = static_cast<std::size_t>(W) * H;
  auto cov = std::make_shared<Bytes>(n), zero = std::make_shared<Bytes>(n, 0);
  for (std::size_t i = 0; i < n; ++i) (*cov)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 11);
  auto fill = keeperOf(W, H, cov), line = keeperOf(W, H, zero);
  static auto pattern = [] {
    auto p = std::make_shared<PatternImage>();
    p->width = 8, p->height = 8;
    for (int i = 0; i < 64 * 3; ++i) p->rgb.push_back(static_cast<std::uint8_t>(i * 37));
    return std::shared_ptr<const PatternImage>(p);
  }();
  PatternSource withPattern;
  withPattern.hasFillBitmap = [] { return true; };
  withPattern.fillImage = [] { return pattern; };
  for (int depth : {24, 48})
    for (int opacity : {100, 50})
      for (int pat = 0; pat < 2; ++pat) {
        _options->set("foregroundOpacity", static_cast<long>(opacity));
        Painting painting(pat ? withPattern : PatternSource{});
        auto image = keeper(W, H, depth);
        const std::string name = "band_" + std::to_string(depth) + "_" + std::to_string(opacity) + "_" +
                                 (pat ? "pattern" : "colour");
        out(name, median([&] {
              painting.do_paint(nullptr, nullptr, 0, 0, W - 1, H - 1, fill.get(), line.get(), 0, 0, image.get(), 0, 0, 1);
            }));
      }
  // The plain loops: colour c mixed into each sample by coverage × opacity.
  for (int depth : {24, 48})
    for (int opacity : {100, 50}) {
      Bytes p8(n * 3, 7);
      Words p16(n * 3, 7);
      const int c[3] = {255, 128, 0};
      const std::string name = "mixloop_" + std::to_string(depth) + "_" + std::to_string(opacity);
      out(name, median([&] {
            for (std::size_t i = 0; i < n; ++i) {
              const double a = (*cov)[i] / 255.0 * opacity / 100.0;
              if (!(*cov)[i]) continue;
              for (int k = 0; k < 3; ++k) {
                if (depth == 24)
                  p8[i * 3 + k] = static_cast<std::uint8_t>(c[k] * a + p8[i * 3 + k] * (1 - a));
                else
                  p16[i * 3 + k] = static_cast<std::uint16_t>(c[k] * 257 * a + p16[i * 3 + k] * (1 - a));
              }
            }
          }));
      std::fprintf(stderr, "%d\n", p8[n / 2] + p16[n / 2]);
    }
}

void blends() {
  const int calls = 10000000;
  std::vector<std::uint8_t> pix(3 * 4096), col(3 * 4096);
  for (std::size_t i = 0; i < pix.size(); ++i) pix[i] = static_cast<std::uint8_t>(i * 131), col[i] = static_cast<std::uint8_t>(i * 71);
  for (int mode : {3, 4, 10, 11, 12}) {
    Random15 random(1);
    std::uint8_t o[3];
    unsigned sum = 0;
    out("blend_" + std::to_string(mode), median([&] {
          for (int i = 0; i < calls; ++i) {
            const int j = (i & 4095) * 3;
            blendPixel(o, &col[j], &pix[j], 0.75f, mode, random);
            sum += o[0];
          }
        }, 3));
    std::fprintf(stderr, "%u\n", sum);
  }
}

void brushes() {
  const int sizes[2][2] = {{1000, 1000}, {6000, 4000}};
  const struct { int kind; const char* tool; } kinds[] = {
      {0, nullptr}, {1, "charcoal"}, {2, "waterMarker"}, {5, "blur"}, {7, "colorBurn"}};
  for (auto& sz : sizes) {
    const int W = sz[0], H = sz[1], mp = W * H / 1000000;
    auto image = keeper(W, H, 24);
    for (auto& k : kinds)
      for (int r : {1, 10, 50}) {
        if (k.tool) _options->set("penTool", k.tool);
        else _options->del("penTool");
        _options->set("penWidth", static_cast<long>(2 * r));
        BrushEngine brush;
        brush.init();
        BrushEngine::Target t{image.get()};
        const float y = H / 2.0f;
        float x = 100;
        const double start = ms([&] { brush.realTimeDraw(t, x, y, x + 1, y, kFreehandTool); });
        x += 1;
        const std::string name = "brush_" + std::to_string(k.kind) + "_r" + std::to_string(r) + "_" + std::to_string(mp);
        out(name, median([&] {
              brush.realTimeDraw(t, x, y, x + 100, y, kFreehandTool);
              x += 100;
              if (x > W - 200) x = 100;
            }, 7));
        if (r == 10) out("brushstart_" + std::to_string(k.kind) + "_" + std::to_string(mp), start);
      }
    // To new memory, as the stroke's snapshot is.
    out("planecopy_" + std::to_string(mp), median([&] { Bytes copy(*image->raw24()); std::fprintf(stderr, "%d\n", copy[7]); }));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ZazOptions options;
  _options = &options;
  options.set("foregroundRed", 255L), options.set("foregroundGreen", 128L), options.set("foregroundBlue", 0L);
  options.set("borderRed", 0L), options.set("borderGreen", 0L), options.set("borderBlue", 255L);
  options.set("foregroundOpacity", 100L), options.set("borderOpacity", 100L), options.set("lineOpacity", 100L);
  options.set("drawEffectStrength", 50L);
  // A second argument runs one part only: memory, shapes, bands, blends or brushes.
  const std::string only = argc > 2 ? argv[2] : "";
  // First, while the heap is still small.
  if (only.empty() || only == "memory") memory();
  if (only.empty() || only == "shapes") shapes();
  if (only.empty() || only == "bands") bands();
  if (only.empty() || only == "blends") blends();
  if (only.empty() || only == "brushes") brushes();
  return 0;
}
