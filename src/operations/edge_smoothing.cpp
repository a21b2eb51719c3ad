// Edge and smoothing effects on grey-level differences between neighbours: "Halo" gives every pixel
// the colour of the neighbour that contrasts with it most, "Emboss (Classic)" turns the picture into
// a grey relief along the diagonal stretched to white, and "AntiAlias" turns it grey and pulls every
// pixel lighter than its 3 × 3 mean down to that mean.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

// --- Halo ----------------------------------------------------------------------------------------

// The neighbours a pixel chooses from, in the order in which they are tried: border pixels have
// lists of their own. The picture is at least 2 × 2.
int haloCandidates(int x, int y, int w, int h, int cx[8], int cy[8]) {
  int n = 0;
  auto add = [&](int px, int py) { cx[n] = px, cy[n] = py, ++n; };
  const bool left = x == 0, right = x == w - 1, bottom = y == 0, top = y == h - 1;
  if (bottom && left) {
    add(1, 0), add(0, 1), add(1, 1);
  } else if (bottom && right) {
    add(w - 2, 0), add(w - 2, 1), add(w - 1, 1);
  } else if (top && right) {
    add(w - 2, h - 1), add(w - 1, h - 2), add(w - 2, h - 2);
  } else if (top && left) {
    add(0, h - 2), add(1, h - 2), add(1, h - 1);
  } else if (bottom) {
    add(x - 1, 0), add(x + 1, 0), add(x - 1, 1), add(x, 1), add(x + 1, 1);
  } else if (top) {
    add(x - 1, h - 1), add(x + 1, h - 1), add(x - 1, h - 2), add(x, h - 2), add(x + 1, h - 2);
  } else if (left) {
    add(1, y), add(1, y - 1), add(1, y + 1), add(0, y - 1), add(0, y + 1);
  } else if (right) {
    add(w - 2, y), add(w - 2, y + 1), add(w - 2, y - 1), add(w - 1, y - 1), add(w - 1, y + 1);
  } else {
    add(x - 1, y), add(x + 1, y), add(x, y - 1), add(x, y + 1), add(x - 1, y + 1), add(x + 1, y + 1), add(x - 1, y - 1),
        add(x + 1, y - 1);
  }
  return n;
}

// The pixels of the area take the source pixel (Spp samples of T) that the grey map picks for them:
// the first candidate whose grey differs most from the pixel's own.
template <int Spp, class T>
void haloPixels(const OperationTask& t, const TaskRectangle& area, const std::uint8_t* greys, int greyRow0,
                const T* in, T* out) {
  const int w = t.task.width, h = t.task.height;
  const std::ptrdiff_t gw = w;
  forRows(t, area.y1, area.y2, [=](int first, int last) {
    int cx[8], cy[8];
    for (int y = first; y <= last; ++y) {
      const std::uint8_t* g = greys + (y - greyRow0) * gw;
      const bool borderRow = y == 0 || y == h - 1;
      for (int x = area.x1; x <= area.x2; ++x) {
        const int own = g[x];
        std::ptrdiff_t pick;
        if (!borderRow && x > 0 && x < w - 1) {
          // An inner pixel: left, right, below, above, then the four diagonals.
          const std::ptrdiff_t offsets[8] = {-1, 1, -gw, gw, gw - 1, gw + 1, -gw - 1, -gw + 1};
          pick = offsets[0];
          int most = std::abs(own - g[x + offsets[0]]);
          for (int k = 1; k < 8; ++k) {
            const int d = std::abs(own - g[x + offsets[k]]);
            if (d > most) most = d, pick = offsets[k];
          }
          pick += static_cast<std::ptrdiff_t>(y) * w + x;
        } else {
          const int n = haloCandidates(x, y, w, h, cx, cy);
          int chosen = 0;
          int most = std::abs(own - greys[(cy[0] - greyRow0) * gw + cx[0]]);
          for (int k = 1; k < n; ++k) {
            const int d = std::abs(own - greys[(cy[k] - greyRow0) * gw + cx[k]]);
            if (d > most) most = d, chosen = k;
          }
          pick = static_cast<std::ptrdiff_t>(cy[chosen]) * w + cx[chosen];
        }
        const T* s = in + pick * Spp;
        T* o = out + (static_cast<std::ptrdiff_t>(y) * w + x) * Spp;
        for (int c = 0; c < Spp; ++c) o[c] = s[c];
      }
    }
  });
}

// The pixels of the area as the source has them (a picture too small for the neighbour lists).
template <int Spp, class T>
void copyArea(const OperationTask& t, const TaskRectangle& area, const T* in, T* out) {
  const std::size_t w = static_cast<std::size_t>(t.task.width);
  for (int y = area.y1; y <= area.y2; ++y) {
    const std::size_t at = (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(area.x1)) * Spp;
    std::copy_n(in + at, static_cast<std::size_t>(area.x2 - area.x1 + 1) * Spp, out + at);
  }
}

// A pixel's output depends on its neighbours, so a change reaches one pixel beyond the changed
// rectangle on every side: that widened rectangle is recomputed, border pixels in it by their own
// lists, and handed to the target whole.
void halo(OperationTask& t) {
  const TaskRectangle& r = t.task;
  const int w = r.width, h = r.height;
  const TaskRectangle area = widenedTo(r, r.x1 - 1, r.y1 - 1, r.x2 + 1, r.y2 + 1);
  t.result = area;
  const Rewrite how = coversImage(area) ? Rewrite::All : Rewrite::Part;
  const Depth depth = takeSourceDepth(t, how);
  if (depth == Depth::Indexed8) copyPalette(t);
  const bool tooSmall = w < 2 || h < 2;
  // The grey levels of the rows the area's pixels look at.
  const int row0 = std::max(area.y1 - 1, 0), row1 = std::min(area.y2 + 1, h - 1);
  std::vector<std::uint8_t> greys;
  if (!tooSmall) greys.resize(static_cast<std::size_t>(row1 - row0 + 1) * static_cast<std::size_t>(w));
  std::uint8_t* g = greys.data();
  const std::size_t rowLength = static_cast<std::size_t>(w);
  switch (depth) {
    case Depth::Indexed8: {
      const std::uint8_t* in = sourceIndices(t);
      const std::uint8_t* palette = t.working->rgb()->data();
      std::uint8_t* out = writableIndices(t, how);
      if (tooSmall) return copyArea<1>(t, area, in, out);
      std::uint8_t level[256];
      for (int i = 0; i < 256; ++i) level[i] = static_cast<std::uint8_t>(grey8(palette[i], palette[256 + i], palette[512 + i]));
      forRows(t, row0, row1, [=, &level](int first, int last) {
        for (std::size_t i = static_cast<std::size_t>(first) * rowLength; i < (static_cast<std::size_t>(last) + 1) * rowLength; ++i)
          g[i - static_cast<std::size_t>(row0) * rowLength] = level[in[i]];
      });
      return haloPixels<1>(t, area, g, row0, in, out);
    }
    case Depth::Rgb24: {
      const std::uint8_t* in = sourceRgb24(t);
      std::uint8_t* out = writableRgb24(t, how);
      if (tooSmall) return copyArea<3>(t, area, in, out);
      forRows(t, row0, row1, [=](int first, int last) {
        for (std::size_t i = static_cast<std::size_t>(first) * rowLength; i < (static_cast<std::size_t>(last) + 1) * rowLength; ++i)
          g[i - static_cast<std::size_t>(row0) * rowLength] =
              static_cast<std::uint8_t>(grey8(in[3 * i], in[3 * i + 1], in[3 * i + 2]));
      });
      return haloPixels<3>(t, area, g, row0, in, out);
    }
    case Depth::Rgb48: {
      const std::uint16_t* in = sourceRgb48(t);
      std::uint16_t* out = writableRgb48(t, how);
      if (tooSmall) return copyArea<3>(t, area, in, out);
      forRows(t, row0, row1, [=](int first, int last) {
        for (std::size_t i = static_cast<std::size_t>(first) * rowLength; i < (static_cast<std::size_t>(last) + 1) * rowLength; ++i)
          g[i - static_cast<std::size_t>(row0) * rowLength] =
              static_cast<std::uint8_t>((11 * in[3 * i] + 16 * in[3 * i + 1] + 5 * in[3 * i + 2]) >> 13);
      });
      return haloPixels<3>(t, area, g, row0, in, out);
    }
  }
}

// --- Emboss (Classic) ----------------------------------------------------------------------------

// The whole picture at every run: the diagonal relief of each channel around 128, made grey, then
// stretched so that its lightest grey becomes white. The border stays 128 before the stretch.
void emboss(OperationTask& t) {
  sourceOnly24(t);
  t.result = widenedTo(t.result, 0, 0, t.task.width - 1, t.task.height - 1);
  takeSourceDepth(t, Rewrite::All);
  const int w = t.task.width, h = t.task.height;
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, Rewrite::All);
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w) * 3;
  std::atomic<int> lightest{0};
  forRows(t, 0, h - 1, [=, &lightest](int first, int last) {
    int most = 0;
    for (int y = first; y <= last; ++y) {
      std::uint8_t* o = out + y * row;
      for (int x = 0; x < w; ++x, o += 3) {
        int grey = 128;
        if (y > 0 && y < h - 1 && x > 0 && x < w - 1) {
          const std::uint8_t* s = in + y * row + x * 3;
          int c[3];
          for (int k = 0; k < 3; ++k) {
            const int v = (s[3 + k] + s[row + k] + 2 * s[row + 3 + k] - 2 * s[-row - 3 + k] - s[-row + k] - s[-3 + k]) / 8;
            c[k] = std::clamp(128 + v, 0, 255);
          }
          grey = grey8(c[0], c[1], c[2]);
        }
        o[0] = o[1] = o[2] = static_cast<std::uint8_t>(grey);
        most = std::max(most, grey);
      }
    }
    int now = lightest.load();
    while (most > now && !lightest.compare_exchange_weak(now, most)) {
    }
  });
  const int a = std::max(lightest.load(), 1);
  std::uint8_t stretch[256];
  for (int b = 0; b < 256; ++b) stretch[b] = static_cast<std::uint8_t>(std::min(b * 255 / a, 255));
  const std::size_t n = pixelCount(t) * 3;
  forRows(t, 0, h - 1, [=, &stretch](int first, int last) {
    const std::size_t end = std::min(n, (static_cast<std::size_t>(last) + 1) * static_cast<std::size_t>(row));
    for (std::size_t i = static_cast<std::size_t>(first) * static_cast<std::size_t>(row); i < end; ++i) out[i] = stretch[out[i]];
  });
}

// --- AntiAlias -----------------------------------------------------------------------------------

bool isGreyRamp(const std::uint8_t* palette) {
  for (int i = 0; i < 256; ++i)
    if (palette[i] != i || palette[256 + i] != i || palette[512 + i] != i) return false;
  return true;
}

// Both the source and the working keeper become 8-bit grey, and the values compared are grey
// levels: an 8-bit picture keeps its indices with a greyed palette, so its levels are read through
// that palette, and a working keeper whose indices are not levels is given them with a grey ramp
// (and handed to the target whole, since every index changed).
void antialias(OperationTask& t) {
  sourceOnly8gs(t);
  workingOnly8gs(t);
  const TaskRectangle& r = t.task;
  takeSourceDepth(t, Rewrite::Part);
  const int w = r.width, h = r.height;
  const std::uint8_t* in = sourceIndices(t);
  const std::uint8_t* sourceLevels = sourcePalette(t);
  std::uint8_t* out = writableIndices(t, Rewrite::Part);
  if (!isGreyRamp(t.working->rgb()->data())) {
    const std::uint8_t* palette = t.working->rgb()->data();
    std::uint8_t level[256];
    for (int i = 0; i < 256; ++i) level[i] = palette[i];
    const std::size_t n = pixelCount(t);
    for (std::size_t i = 0; i < n; ++i) out[i] = level[out[i]];
    std::uint8_t* ramp = writablePalette(t, Rewrite::All);
    for (int i = 0; i < 256; ++i) ramp[i] = ramp[256 + i] = ramp[512 + i] = static_cast<std::uint8_t>(i);
    t.result = widenedTo(t.result, 0, 0, w - 1, h - 1);
  }
  const std::ptrdiff_t row = w;
  forRows(t, r.y1, r.y2, [=](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const int below = y > 0 ? 1 : 0, above = y < h - 1 ? 1 : 0;
      for (int x = r.x1; x <= r.x2; ++x) {
        const int leftward = x > 0 ? 1 : 0, rightward = x < w - 1 ? 1 : 0;
        int sum = 0;
        for (int dy = -below; dy <= above; ++dy)
          for (int dx = -leftward; dx <= rightward; ++dx) sum += sourceLevels[in[(y + dy) * row + x + dx]];
        const int n = (below + above + 1) * (leftward + rightward + 1);
        const float m = static_cast<float>(sum * 255) / static_cast<float>(n * 256);
        std::uint8_t& v = out[y * row + x];
        if (!(v < m)) v = static_cast<std::uint8_t>(static_cast<int>(m));
      }
    }
  });
}

}  // namespace

void installEdgeSmoothingRoutines() {
  installRoutine(RoutineId::halo, [](OperationTask& t, const RoutineArgs&) { halo(t); });
  installRoutine(RoutineId::emboss, [](OperationTask& t, const RoutineArgs&) { emboss(t); });
  installRoutine(RoutineId::antialias, [](OperationTask& t, const RoutineArgs&) { antialias(t); });
}

}  // namespace k5
