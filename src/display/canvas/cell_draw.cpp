#include "display/canvas/cell_draw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/image_keeper.h"

namespace k5 {

namespace {

// The colour and opacity of one keeper, read pixel by pixel with every index checked.
class PixelReader {
 public:
  PixelReader(const Planes& k, int width) : width_(width) {
    if (k.raw24) raw24_ = k.raw24.get();
    else if (k.raw48) raw48_ = k.raw48.get();
    else if (k.raw8) raw8_ = k.raw8.get();
    if (raw8_ && k.rgb && k.rgb->size() >= kPaletteSize) palette_ = k.rgb->data();
    if (k.alpha8) alpha8_ = k.alpha8.get();
    else if (k.alpha16) alpha16_ = k.alpha16.get();
  }
  bool hasColour() const { return raw24_ || raw48_ || raw8_; }

  // Red, green, blue of pixel (u, v); false outside the plane.
  bool colour(int u, int v, std::uint8_t rgb[3]) const {
    const std::size_t p = index(u, v);
    if (raw24_) {
      if (3 * p + 2 >= raw24_->size()) return false;
      rgb[0] = (*raw24_)[3 * p], rgb[1] = (*raw24_)[3 * p + 1], rgb[2] = (*raw24_)[3 * p + 2];
    } else if (raw48_) {
      if (3 * p + 2 >= raw48_->size()) return false;
      for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((*raw48_)[3 * p + c] >> 8);
    } else if (raw8_) {
      if (p >= raw8_->size()) return false;
      const std::uint8_t i = (*raw8_)[p];
      if (palette_)
        rgb[0] = palette_[i], rgb[1] = palette_[256 + i], rgb[2] = palette_[512 + i];
      else
        rgb[0] = rgb[1] = rgb[2] = i;
    } else {
      return false;
    }
    return true;
  }
  // The opacity 0 .. 1, and its grey; opaque without an opacity plane or past its end.
  float alpha(int u, int v, std::uint8_t* grey) const {
    const std::size_t p = index(u, v);
    if (alpha8_ && p < alpha8_->size()) {
      *grey = (*alpha8_)[p];
      return (*alpha8_)[p] / 255.0f;
    }
    if (alpha16_ && p < alpha16_->size()) {
      *grey = static_cast<std::uint8_t>((*alpha16_)[p] >> 8);
      return (*alpha16_)[p] / 65535.0f;
    }
    *grey = 255;
    return 1.0f;
  }

 private:
  std::size_t index(int u, int v) const {
    return static_cast<std::size_t>(v) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(u);
  }
  int width_;
  const Bytes* raw24_ = nullptr;
  const Words* raw48_ = nullptr;
  const Bytes* raw8_ = nullptr;
  const std::uint8_t* palette_ = nullptr;
  const Bytes* alpha8_ = nullptr;
  const Words* alpha16_ = nullptr;
};

inline std::uint8_t overWhite(std::uint8_t c, float a) {
  return static_cast<std::uint8_t>(static_cast<float>(c) * a + (1.0f - a) * 255.0f);
}

// overWhite for every 8-bit opacity and colour, made once with the same arithmetic.
const std::uint8_t* overWhiteTable() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 256);
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(a) * 256 + c] = overWhite(static_cast<std::uint8_t>(c), static_cast<float>(a) / 255.0f);
    return t;
  }();
  return table.data();
}

template <int B>
inline void put(std::uint8_t* o, const std::uint8_t rgb[3]) {
  o[0] = rgb[2], o[1] = rgb[1], o[2] = rgb[0];
  if constexpr (B == 4) o[3] = 255;
}

inline std::uint8_t* rowOf(const PixelRows& t, int i) { return t.bottom + t.step * static_cast<std::ptrdiff_t>(i); }

// Column and row samples of the cell, computed once per draw.
std::vector<int> steps(int count, float step, int offset, int limit) {
  std::vector<int> t(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float q = static_cast<float>(i) * step - static_cast<float>(offset);
    t[static_cast<std::size_t>(i)] = q > -1.0f && q < static_cast<float>(limit) ? std::min(static_cast<int>(q), limit - 1) : -1;
  }
  return t;
}

// Whether a row of an image as wide as the cell is opaque throughout (no opacity plane, or all 255).
inline bool plainRow(const std::uint8_t* alpha, int imageWidth, int cellWidth) {
  if (imageWidth != cellWidth) return false;
  if (!alpha) return true;
  std::uint8_t all = 255;
  for (int i = 0; i < cellWidth; ++i) all &= alpha[i];
  return all == 255;
}

template <int B>
inline void copyRow(const std::uint8_t* rgb, int n, std::uint8_t* out) {
  for (int i = 0; i < n; ++i, rgb += 3, out += B) {
    if constexpr (B == 4) {
      const std::uint32_t pixel = 0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
      std::memcpy(out, &pixel, 4);
    } else {
      out[0] = rgb[2], out[1] = rgb[1], out[2] = rgb[0];
    }
  }
}

// The common thumbnail: a 24-bit image with an 8-bit opacity (or none), drawn over white through the
// table, rows checked once. False when the keeper is of another kind.
template <int B>
bool drawRaw24Cell(const CellFit& fit, const Planes& k, int width, const std::vector<int>& cols,
                   const std::vector<int>& rows, bool imageShown, const PixelRows& t) {
  if (!k.raw24 || (!k.alpha8 && k.alpha16)) return false;
  const std::uint8_t* table = overWhiteTable();
  const Bytes& colour = *k.raw24;
  const Bytes* alpha = k.alpha8 ? k.alpha8.get() : nullptr;
  const std::size_t w = static_cast<std::size_t>(width);
  // Only an image far larger than the caches gains from fetching ahead.
  const bool fetchAhead = colour.size() > (std::size_t{16} << 20);
  for (int row = 0; row < fit.height; ++row) {
    std::uint8_t* o = rowOf(t, row);
    const int v = rows[static_cast<std::size_t>(row)];
    const bool colourRow = v >= 0 && (static_cast<std::size_t>(v) + 1) * w * 3 <= colour.size();
    const bool alphaRow = alpha && v >= 0 && (static_cast<std::size_t>(v) + 1) * w <= alpha->size();
    const std::uint8_t* c = colourRow ? colour.data() + static_cast<std::size_t>(v) * w * 3 : nullptr;
    const std::uint8_t* a = alphaRow ? alpha->data() + static_cast<std::size_t>(v) * w : nullptr;
    // A reduced big image touches a new cache line with every sample: the next row's are fetched
    // while this one is drawn.
    const int next = row + 1 < fit.height ? rows[static_cast<std::size_t>(row) + 1] : -1;
    if (fetchAhead && next > v && (static_cast<std::size_t>(next) + 1) * w * 3 <= colour.size()) {
      const std::uint8_t* nc = colour.data() + static_cast<std::size_t>(next) * w * 3;
      const std::uint8_t* na = alphaRow && (static_cast<std::size_t>(next) + 1) * w <= alpha->size()
                                   ? alpha->data() + static_cast<std::size_t>(next) * w
                                   : nullptr;
      for (int u : cols)
        if (u >= 0) {
          __builtin_prefetch(nc + static_cast<std::size_t>(u) * 3);
          if (na) __builtin_prefetch(na + u);
        }
    }
    // A thumbnail drawn at its own size, opaque, is a row copy: the usual grid cell, kept free of
    // the per-pixel look-ups below.
    if (imageShown && c && v >= 0 && plainRow(a, width, fit.width)) {
      copyRow<B>(c, fit.width, o);
      continue;
    }
    for (int col = 0; col < fit.width; ++col, o += B) {
      const int u = cols[static_cast<std::size_t>(col)];
      std::uint8_t rgb[3] = {255, 255, 255};
      if (u >= 0 && v >= 0) {
        const std::uint8_t opacity = a ? a[u] : 255;
        if (!imageShown) {
          rgb[0] = rgb[1] = rgb[2] = opacity;
        } else if (c) {
          const std::uint8_t* p = c + static_cast<std::size_t>(u) * 3;
          if (opacity == 255) {
            // Opaque, the common case: over white is the colour itself.
            rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
          } else {
            const std::uint8_t* line = table + static_cast<std::size_t>(opacity) * 256;
            rgb[0] = line[p[0]], rgb[1] = line[p[1]], rgb[2] = line[p[2]];
          }
        }
      }
      put<B>(o, rgb);
    }
  }
  return true;
}

// Any keeper, pixel by pixel through the reader: colour over white (or the opacity as grey) where
// the tables name a pixel, white elsewhere.
template <int B>
void drawSampled(const PixelReader& reader, const std::vector<int>& cols, const std::vector<int>& rows,
                 bool imageShown, const PixelRows& t) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    std::uint8_t* o = rowOf(t, static_cast<int>(row));
    const int v = rows[row];
    for (int u : cols) {
      std::uint8_t rgb[3] = {255, 255, 255}, grey = 255;
      if (u >= 0 && v >= 0) {
        const float a = reader.alpha(u, v, &grey);
        if (!imageShown) {
          rgb[0] = rgb[1] = rgb[2] = grey;
        } else if (reader.colour(u, v, rgb)) {
          for (auto& c : rgb) c = overWhite(c, a);
        }
      }
      put<B>(o, rgb);
      o += B;
    }
  }
}

template <int B>
bool drawCellInto(const CellFit& fit, const Planes& keeper, int width, int height, bool imageShown,
                  const PixelRows& t) {
  if (!t.bottom || width <= 0 || height <= 0) return false;
  PixelReader reader(keeper, width);
  if (!reader.hasColour()) return false;
  const std::vector<int> cols = steps(fit.width, fit.stepX, 0, width), rows = steps(fit.height, fit.stepY, 0, height);
  if (!drawRaw24Cell<B>(fit, keeper, width, cols, rows, imageShown, t)) drawSampled<B>(reader, cols, rows, imageShown, t);
  return true;
}

template <int B>
bool drawLayerPreviewInto(const CellFit& bigFit, const image_keeper& layer, int fx, int fy, const PixelRows& t) {
  const int width = layer.width(), height = layer.height();
  if (!t.bottom || width <= 0 || height <= 0) return false;
  PixelReader reader(layer.planes(), width);
  if (!reader.hasColour()) return false;
  drawSampled<B>(reader, steps(bigFit.width, bigFit.stepX, fx, width), steps(bigFit.height, bigFit.stepY, fy, height),
                 true, t);
  return true;
}

}  // namespace

CellFit fitCell(int cellWidth, int cellHeight, int width, int height) {
  CellFit f;
  cellWidth = std::max(cellWidth, 1), cellHeight = std::max(cellHeight, 1);
  if (width <= 0 || height <= 0) return f;
  const long long w = width, h = height;
  f.width = width < height ? static_cast<int>(cellHeight * w / h) : cellWidth;
  f.height = height < width ? static_cast<int>(cellWidth * h / w) : cellHeight;
  f.width = std::max(f.width, 1), f.height = std::max(f.height, 1);
  f.paddedWidth = (f.width + 15) / 16 * 16;
  f.stepX = static_cast<float>(width) / static_cast<float>(f.width);
  f.stepY = static_cast<float>(height) / static_cast<float>(f.height);
  return f;
}

bool drawCell(const CellFit& fit, const Planes& planes, int width, int height, bool imageShown,
              const PixelRows& target) {
  if (target.bytesPerPixel == 4) return drawCellInto<4>(fit, planes, width, height, imageShown, target);
  if (target.bytesPerPixel == 3) return drawCellInto<3>(fit, planes, width, height, imageShown, target);
  return false;
}

bool drawCell(const CellFit& fit, const image_keeper& keeper, int width, int height, bool imageShown,
              const PixelRows& target) {
  return drawCell(fit, keeper.planes(), width, height, imageShown, target);
}

std::optional<CellPicture> renderCell(int cellWidth, int cellHeight, const Planes& planes, int width, int height,
                                      bool imageShown, std::vector<std::uint8_t> buffer) {
  CellPicture p;
  p.fit = fitCell(cellWidth, cellHeight, width, height);
  p.width = width;
  p.height = height;
  p.imageShown = imageShown;
  p.pixels = std::move(buffer);
  p.pixels.resize(static_cast<std::size_t>(p.fit.width) * static_cast<std::size_t>(p.fit.height) * 4);
  const PixelRows rows{p.pixels.data(), static_cast<std::ptrdiff_t>(p.fit.width) * 4, 4};
  if (!drawCell(p.fit, planes, width, height, imageShown, rows)) return std::nullopt;
  return p;
}

bool CellPicture::copyTo(const PixelRows& t) const {
  if (t.bytesPerPixel != 4 || !t.bottom) return false;
  const std::size_t row = static_cast<std::size_t>(fit.width) * 4;
  for (int i = 0; i < fit.height; ++i)
    std::memcpy(t.bottom + t.step * static_cast<std::ptrdiff_t>(i), pixels.data() + row * static_cast<std::size_t>(i), row);
  return true;
}

bool drawCell(const CellFit& fit, const image_keeper& keeper, int width, int height, bool imageShown,
              std::uint8_t* out) {
  return drawCell(fit, keeper, width, height, imageShown,
                  PixelRows{out, static_cast<std::ptrdiff_t>(fit.paddedWidth) * 3, 3});
}

bool drawLayerPreview(const CellFit& bigFit, const image_keeper& layer, int fx, int fy, const PixelRows& target) {
  if (target.bytesPerPixel == 4) return drawLayerPreviewInto<4>(bigFit, layer, fx, fy, target);
  if (target.bytesPerPixel == 3) return drawLayerPreviewInto<3>(bigFit, layer, fx, fy, target);
  return false;
}

bool drawLayerPreview(const CellFit& bigFit, const image_keeper& layer, int fx, int fy, std::uint8_t* out) {
  return drawLayerPreview(bigFit, layer, fx, fy, PixelRows{out, static_cast<std::ptrdiff_t>(bigFit.paddedWidth) * 3, 3});
}

pf::Rect cellPlacement(pf::Point home, int cellWidth, int cellHeight, const CellFit& fit) {
  return {home.x + (cellWidth - fit.width) / 2, home.y + (cellHeight - fit.height) / 2, fit.width, fit.height};
}

}  // namespace k5
