// canvas_bench: the image view's drawing beside QPainter and beside the plain formula, in one run.
//
// A 1920 × 1080 view in the middle of a 6000 × 4000 image (raw24, raw8 with a palette, raw48) at
// 10, 33, 100, 400 and 2500 %:
//   (a) mergeSquare alone, into one view-sized buffer;
//   (b) the canvas's whole normal-path draw into its surface (view geometry, composite, copy);
//   (c) QPainter::drawImage of the same source rectangle, nearest neighbour, into an RGB32 image
//       (RGB888, Indexed8 and RGBX64 sources made beforehand);
//   (d) the plain loop of the formula, one float division per axis and pixel.
// (a) is checked byte for byte against (d) in every case. Then thumbnail cells: a grid of 60 cells
// at 35, 70 and 140 pixels showing a 1 MP and a 24 MP raw24 + alpha8 image, one push, beside
// QPainter drawing the image into each fitted rectangle over white.
//
//   canvas_bench [runs]      (best of runs, default 5)

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "best_time.h"
#include "display/canvas/cell_draw.h"
#include "display/canvas/image_view_canvas.h"
#include "display/canvas/merge_square.h"
#include "display/canvas/view_geometry.h"
#include "display/plain_merge.h"
#include "image/image_keeper.h"
#include "platform/ui/frame.h"

using namespace k5;

namespace {

// Times the canvas code against QPainter on identical noise images and prints tables with the
// goals. main settles the run count first, since every timing reads it, then creates the
// QApplication and one frame that views and cells share. Each of those builds a keeper with
// makeImage, converts it once with qimageOf outside the timing, and attaches canvases to the
// keeper. A missed goal or a byte difference shows only in the output; the exit status stays 0.
int runs = 5;

// Returns seconds; the printing code multiplies by 1e3.
double best(const std::function<void()>& fn) { return bench::best(runs, fn); }

enum class Kind { Raw24, Raw8, Raw48 };
const char* kindName(Kind k) { return k == Kind::Raw24 ? "raw24" : k == Kind::Raw8 ? "raw8" : "raw48"; }

// Fills the planes with noise from a fixed seed, so each call with the same arguments in one build
// gives the same picture. Exactly one of raw24, raw8 or raw48 is set, which is how qimageOf tells
// the kinds apart.
std::unique_ptr<image_keeper> makeImage(Kind kind, int w, int h, bool alpha = false) {
  auto k = std::make_unique<image_keeper>();
  k->setWidth(w);
  k->setHeight(h);
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::uint32_t seed = 12345;
  // Advances the generator, wrapping at 32 bits, and returns bits 16 to 23 of the new state. The
  // seed 12345 becomes 3554416254, which gives 220 as the first byte.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, static_cast<std::uint8_t>(seed >> 16); };
  if (kind == Kind::Raw24) {
    auto p = newPlane8(n * 3);
    for (auto& b : *p) b = next();
    k->setRaw24(p);
  } else if (kind == Kind::Raw8) {
    auto p = newPlane8(n);
    for (auto& b : *p) b = next();
    auto pal = newPlane8(kPaletteSize);
    for (auto& b : *pal) b = next();
    k->setRaw8(p);
    k->setRgb(pal);
  } else {
    auto p = newPlane16(n * 3);
    // Two bytes per sample, so the values spread over the whole 16-bit range.
    for (auto& s : *p) s = static_cast<std::uint16_t>(next() << 8 | next());
    k->setRaw48(p);
  }
  if (alpha) {
    auto a = newPlane8(n);
    for (auto& b : *a) b = next();
    k->setAlpha8(a);
  }
  return k;
}

// The image as a top-down QImage of the source format QPainter would be handed.
QImage qimageOf(const image_keeper& k) {
  const int w = k.width(), h = k.height();
  if (k.raw24()) {
    QImage q(w, h, k.alpha8() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
      // The keeper's rows run bottom-up and QImage's top-down, so row 0 of a 4000-row image reads
      // row 3999. Copying by row also respects QImage's scan line padding.
      const std::uint8_t* s = k.raw24()->data() + static_cast<std::size_t>(h - 1 - y) * w * 3;
      if (!k.alpha8()) {
        std::memcpy(q.scanLine(y), s, static_cast<std::size_t>(w) * 3);
        continue;
      }
      const std::uint8_t* a = k.alpha8()->data() + static_cast<std::size_t>(h - 1 - y) * w;
      auto* o = reinterpret_cast<QRgb*>(q.scanLine(y));
      for (int x = 0; x < w; ++x) o[x] = qRgba(s[3 * x], s[3 * x + 1], s[3 * x + 2], a[x]);
    }
    return q;
  }
  if (k.raw8()) {
    QImage q(w, h, QImage::Format_Indexed8);
    QVector<QRgb> table(256);
    const std::uint8_t* pal = k.rgb()->data();
    // The palette is three runs of 256 bytes, red, green and blue, not interleaved triples.
    for (int c = 0; c < 256; ++c) table[c] = qRgb(pal[c], pal[256 + c], pal[512 + c]);
    q.setColorTable(table);
    for (int y = 0; y < h; ++y)
      std::memcpy(q.scanLine(y), k.raw8()->data() + static_cast<std::size_t>(h - 1 - y) * w, static_cast<std::size_t>(w));
    return q;
  }
  QImage q(w, h, QImage::Format_RGBX64);
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* s = k.raw48()->data() + static_cast<std::size_t>(h - 1 - y) * w * 3;
    auto* o = reinterpret_cast<std::uint16_t*>(q.scanLine(y));
    // Three samples become four; RGBX64 requires the unused fourth to be 65535.
    for (int x = 0; x < w; ++x) o[4 * x] = s[3 * x], o[4 * x + 1] = s[3 * x + 1], o[4 * x + 2] = s[3 * x + 2], o[4 * x + 3] = 65535;
  }
  return q;
}

// A minimal owner whose scroll position views sets before each zoom's draws; the other callbacks
// do nothing, and the window always counts as visible.
struct ScrolledOwner : CanvasOwner {
  int x = 0, y = 0;
  int scrollX() const override { return x; }
  int scrollY() const override { return y; }
  void setImageSize() override {}
  void onResize() override {}
  void doAction(const std::string&) override {}
  bool isVisible() const override { return true; }
  void bringToFront() override {}
  void closeWindow() override {}
};

void views(pf::Frame& frame) {
  const int W = 6000, H = 4000, VW = 1920, VH = 1080;
  std::printf("View 1920 x 1080 in the middle of a 6000 x 4000 image; times in ms, best of %d\n", runs);
  std::printf("%-6s %6s %9s %9s %9s %9s  %7s %7s  %s\n", "plane", "zoom", "(a)merge", "(b)draw", "(c)QPaint",
              "(d)plain", "b/c", "a/d", "a==d");
  bool allIdentical = true, bGoal = true, aGoal = true;
  for (Kind kind : {Kind::Raw24, Kind::Raw8, Kind::Raw48}) {
    auto k = makeImage(kind, W, H);
    QImage source = qimageOf(*k);
    QImage target(VW, VH, QImage::Format_RGB32);
    image_view_canvas canvas(7200, &frame, nullptr, {0, 0, VW, VH});
    ScrolledOwner owner;
    canvas.setOwnerEditorWindow(&owner);
    canvas.setImageKeeper(k.get());
    k->otherUsersPlusPlus();  // the bench's own hold: the canvas must not delete it
    for (int zoom : {10, 33, 100, 400, 2500}) {
      const float z = zoomFactorOf(zoom, 100);
      // Centres the view on the zoomed image. At 100 % that is 3000 - 960 = 2040 across and 2000 -
      // 540 = 1460 in y. At 10 % the image is about 600 wide, the result would be negative, and
      // the scroll stays at 0.
      owner.x = std::max(0, static_cast<int>(z * W) / 2 - VW / 2);
      owner.y = std::max(0, static_cast<int>(z * H) / 2 - VH / 2);
      canvas.setZoomLevel(static_cast<float>(zoom));
      const pf::Rect d = damagedView(z, W, H, 0, 0, W - 1, H - 1, owner.x, owner.y, VW, VH);
      const int padded = paddedWidthOf(d.width);
      // Rows are padded pixels apart, which may be more than d.width, so both buffers are sized by
      // the padded width.
      std::vector<std::uint8_t> ours(static_cast<std::size_t>(padded) * 3 * d.height),
          plain(static_cast<std::size_t>(padded) * 3 * d.height);
      MergeRequest r;
      r.rasterX = r.overlayX = d.x;
      r.rasterY = r.overlayY = d.y;
      r.numerator = zoom;
      r.drawWidth = d.width;
      r.paddedWidth = padded;
      r.drawHeight = d.height;
      r.base = k.get();
      const double a = best([&] { mergeSquare(r, ours.data()); });
      const double b = best([&] { canvas.showImage(1); });
      // The same source rectangle of the top-down image onto the same window rectangle.
      const QRectF from(d.x / z, H - (d.y + d.height) / z, d.width / z, d.height / z);
      const QRectF to(d.x - owner.x, VH - (d.y - owner.y) - d.height, d.width, d.height);
      const double c = best([&] {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(to, source, from);
      });
      const double dd = best([&] { k5test::plainMergeInto(plain.data(), *k, d.x, d.y, zoom, 100, d.width, padded, d.height); });
      bool identical = true;
      // Compares only the d.width drawn pixels of each row, leaving out the padding, and stops at
      // the first row that differs.
      for (int i = 0; i < d.height && identical; ++i)
        identical = std::memcmp(ours.data() + static_cast<std::size_t>(i) * padded * 3,
                                plain.data() + static_cast<std::size_t>(i) * padded * 3,
                                static_cast<std::size_t>(d.width) * 3) == 0;
      allIdentical = allIdentical && identical;
      bGoal = bGoal && b <= c;
      // Below 100 % the merge must only be no slower than the plain loop; from 100 % up it must
      // take at most half. Against 8 ms that means 8 ms at 33 % and 4 ms at 400 %.
      aGoal = aGoal && a <= dd && (zoom < 100 || a <= 0.5 * dd);
      std::printf("%-6s %5d%% %9.2f %9.2f %9.2f %9.2f  %7.2f %7.2f  %s\n", kindName(kind), zoom, a * 1e3, b * 1e3,
                  c * 1e3, dd * 1e3, b / c, a / dd, identical ? "yes" : "NO");
    }
    // The canvas lets go while the bench's hold still counts; dropping the hold first would let
    // the canvas delete a keeper that the unique_ptr owns.
    canvas.setImageKeeper(nullptr);
    k->otherUsersMinusMinus();
  }
  std::printf("goals: (b) <= 1.0 x (c) in all cases: %s; (a) <= 0.5 x (d) from 100 %% up and never slower: %s; "
              "(a) byte-identical to (d): %s\n\n",
              bGoal ? "met" : "MISSED", aGoal ? "met" : "MISSED", allIdentical ? "yes" : "NO");
}

void cells(pf::Frame& frame) {
  std::printf("Cells: a grid of 60 showing one raw24 + alpha8 image, one push; times in ms, best of %d\n", runs);
  std::printf("%5s %8s %9s %9s %7s\n", "cell", "image", "ours", "QPainter", "ratio");
  // One slot per cell size, in the order 35, 70, 140, for the closing comparison of the two
  // images.
  double oneMp[3] = {}, big[3] = {};
  struct Size {
    const char* name;
    int w, h;
  } sizes[] = {{"1 MP", 1224, 816}, {"24 MP", 6000, 4000}};
  for (const Size& s : sizes) {
    auto k = makeImage(Kind::Raw24, s.w, s.h, true);
    k->otherUsersPlusPlus();
    QImage source = qimageOf(*k);
    int index = 0;
    for (int cell : {35, 70, 140}) {
      std::vector<std::unique_ptr<image_view_canvas>> grid;
      for (int i = 0; i < 60; ++i) {
        // Ten columns by six rows with a gap of 4 pixels. The last cell at size 140 starts at
        // (1296, 720), so the whole grid fits the 1920 × 1080 frame.
        auto c = std::make_unique<image_view_canvas>(8000 + 100 * i, &frame, nullptr,
                                                     pf::Rect{(i % 10) * (cell + 4), (i / 10) * (cell + 4), cell, cell});
        c->setIs7070(1);
        c->set7070Size(cell, cell);
        c->setImageKeeper(k.get());
        grid.push_back(std::move(c));
      }
      // All 60 canvases hold this keeper, so a single call is timed for the whole grid, not one
      // per cell.
      const double ours = best([&] { k->putRaster(); });
      // The fit is worked out once, outside the timing, so QPainter's figure covers only filling
      // and drawing.
      const CellFit fit = fitCell(cell, cell, s.w, s.h);
      QImage target(10 * (cell + 4), 6 * (cell + 4), QImage::Format_RGB32);
      const double qt = best([&] {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (int i = 0; i < 60; ++i) {
          QRect r((i % 10) * (cell + 4), (i / 10) * (cell + 4), fit.width, fit.height);
          p.fillRect(r, Qt::white);
          p.drawImage(r, source);
        }
      });
      (s.w == 6000 ? big : oneMp)[index++] = ours;
      std::printf("%5d %8s %9.3f %9.3f %7.2f\n", cell, s.name, ours * 1e3, qt * 1e3, ours / qt);
      // Every canvas must be detached before the grid is destroyed and before the bench gives up
      // its hold below.
      for (auto& c : grid) c->setImageKeeper(nullptr);
    }
    k->otherUsersMinusMinus();
  }
  // The large image has about 24 times the pixels, so a ratio near 1 means the cost follows the
  // cells rather than the source. These ratios are printed without a verdict.
  std::printf("24 MP against 1 MP (goal: within 2 x): 35: %.2f, 70: %.2f, 140: %.2f\n", big[0] / oneMp[0],
              big[1] / oneMp[1], big[2] / oneMp[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
  // Must come before the QApplication, which reads the variable when constructed. The final 0
  // keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  pf::Frame frame(1, nullptr, {0, 0, 1920, 1080}, "bench");
  views(frame);
  cells(frame);
  return 0;
}
