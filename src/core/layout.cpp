/*
 * Computes where windows and controls go, as plain arithmetic on rectangles; applying the results
 * is left to the caller. One group of functions places, clamps or cascades whole windows inside an
 * area. Another follows controls through a resize: rememberWidgetAt records a control's rectangle,
 * ratios and window size, and relaidRect turns that record and a new window size into a new
 * rectangle. Since y grows upwards, holding a top edge still while a height changes means moving
 * y. No state is kept between calls.
 */
#include "core/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace k5 {

pf::Point placedPosition(const pf::Rect& w, const pf::Rect& area, bool keepX) {
  int x = w.x, y = w.y;
  if (!keepX && x + w.width > area.right()) x = std::max(area.x + 3, area.right() - w.width);
  // Leaves a 3-pixel gap at the top. In an area 600 high from y 0, a window 600 high at y 10 gets
  // -3 here, which the next test raises to 0.
  if (y + w.height > area.top()) y = area.top() - w.height - 3;
  // Never below the bottom edge: a window that fits starts on the screen.
  if (y < area.y && w.height <= area.height) y = area.y;
  return {x, y};
}

pf::Rect ontoScreen(const pf::Rect& w, const pf::Rect& area) {
  pf::Rect r = w;
  // The left edge is tested after the right one, so a window wider than the area ends up with its
  // left edge showing.
  if (r.right() > area.right()) r.x = area.right() - r.width;
  if (r.x < area.x) r.x = area.x;
  if (r.top() > area.top()) r.y = area.top() - r.height;  // keeps the top edge reachable
  if (r.y < area.y && r.height <= area.height) r.y = area.y;
  return r;
}

pf::Rect fittedInto(const pf::Rect& stored, const pf::Rect& area, pf::Size minimum) {
  // Works in 64 bits so that edge sums of extreme stored numbers cannot overflow. std::clamp needs
  // lo <= hi, hence the inner max: with a minimum width of 400 in an area 300 wide the width
  // becomes 400 and x the area's left edge.
  auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return static_cast<int>(std::clamp(v, lo, std::max(lo, hi))); };
  pf::Rect r;
  r.width = clamp(stored.width, minimum.width, area.width);
  r.height = clamp(stored.height, minimum.height, area.height);
  r.x = clamp(stored.x, area.x, std::int64_t{area.x} + area.width - r.width);
  r.y = clamp(stored.y, area.y, std::int64_t{area.y} + area.height - r.height);
  return r;
}

pf::Point cascadedPosition(const pf::Rect& w, const std::vector<pf::Rect>& others, const pf::Rect& area, int step) {
  pf::Rect at = w;
  auto taken = [&](const pf::Rect& r) {
    return std::any_of(others.begin(), others.end(), [&](const pf::Rect& o) {
      return std::abs(o.x - r.x) * 2 < step && std::abs(o.top() - r.top()) * 2 < step;
    });
  };
  // Every place that a step reaches is tried once at most: the search ends.
  const int tries = static_cast<int>(others.size()) * 2 + 2;
  // With a step of 20, a corner 9 pixels off in both directions counts as taken (18 < 20) and one
  // 10 off as free. When the tries run out, the last place is used even if taken.
  for (int i = 0; i < tries && taken(at); ++i) {
    at.x += step;
    at.y -= step;
    if (at.right() > area.right() || at.y < area.y) {
      at.x = area.x;
      at.y = area.top() - at.height;
    }
  }
  return at.position();
}

std::optional<std::string> brandedTitle(std::string_view title) {
  // The length test comes first: it keeps both substr calls in range and leaves at least one
  // character to show. "abcdeQZ:Disk" becomes "Vorn K5 Disk"; the 8th character is dropped
  // whatever it is.
  if (title.size() < 9 || title.substr(5, 2) != "QZ") return std::nullopt;
  return "Vorn K5 " + std::string(title.substr(8));
}

std::optional<pf::Rect> enlargedRect(const pf::Rect& w, pf::Size min) {
  if (w.width >= min.width && w.height >= min.height) return std::nullopt;
  int width = std::max(min.width, w.width), height = std::max(min.height, w.height);
  // A window at y 100, 50 high, with a minimum of 80 moves to y 70, so its top stays at 150.
  return pf::Rect{w.x, w.y + w.height - height, width, height};
}

std::optional<pf::Rect> correctedEntryField(const pf::Rect& f) {
  // Negative for a field that is too low: height 30 gives d = 8 and raises y by 4, height 18 gives
  // d = -4 and lowers y by 2.
  int d = f.height - 22;
  if (d == 0) return std::nullopt;
  return pf::Rect{f.x + 2, f.y + d / 2, f.width - 4, 22};
}

bool isWindowName(std::string_view name) { return !name.empty() && name.size() <= kMaxWindowName; }

RememberedWidget rememberWidgetAt(const pf::Rect& c, pf::Size window, std::string_view anchor, std::string_view tag) {
  RememberedWidget node;
  // An empty anchor keeps the default "XX", which matches no branch of relaidRect, so such a
  // control stays where it is.
  if (!anchor.empty()) node.anchor = anchor;
  if (!tag.empty()) node.tag = tag;
  node.rect = c;
  node.window = window;
  // A window not laid out yet has no size: its controls then follow by distances only.
  auto ratio = [](int part, int whole) { return whole ? static_cast<float>(part) / static_cast<float>(whole) : 0.0f; };
  node.xRatio = ratio(c.x, window.width);
  node.yRatio = ratio(c.y, window.height);
  node.widthRatio = ratio(c.width, window.width);
  node.heightRatio = ratio(c.height, window.height);
  return node;
}

Relaid relaidRect(const RememberedWidget& node, const pf::Rect& p, pf::Size window) {
  // Growth is measured from the size stored in the node, which is not updated here: the caller
  // must store the new size and rectangle after a pass, or the next pass adds the same growth
  // again.
  const int dw = window.width - node.window.width, dh = window.height - node.window.height;
  auto scaled = [&](float ratio) { return static_cast<int>(std::trunc(static_cast<float>(window.width) * ratio)); };
  const std::string& a = node.anchor;
  Relaid out{p, false, false};
  if (a == "NW" || a == "NW.cb" || a == "NW.ivc") {
    out.rect.y = p.y + dh;
    out.realize = a == "NW.ivc";
  } else if (a == "SE" || a == "SE.ivc") {
    out.rect.x = p.x + dw;
    out.realize = a == "SE.ivc";
  } else if (a == "NE") {
    out.rect.x = p.x + dw;
    out.rect.y = p.y + dh;
  } else if (a == "WWH" || a == "WWH.iv") {
    out.rect.width = p.width + dw;
    out.rect.height = p.height + dh;
  } else if (a == "WH") {
    out.rect.height = p.height + dh;
  } else if (a == "SWW") {
    out.rect.width = p.width + dw;
  } else if (a == "NWW") {
    // Unlike the other branches, this one starts from the remembered rectangle, not from the
    // present one.
    out.rect = {node.rect.x, node.rect.y + dh, node.rect.width + dw, node.rect.height};
  } else if (a == "EH") {
    out.rect = {p.x + dw, p.y, p.width, p.height + dh};
  } else if (a == "ER") {
    out.rect.x = scaled(node.xRatio);
  } else if (a == "EWRH" || a == "WWRH") {
    out.rect = {scaled(node.xRatio), p.y, scaled(node.widthRatio), p.height + dh};
  } else if (a == "SWWR") {
    out.rect = {scaled(node.xRatio), p.y, scaled(node.widthRatio), p.height};
  } else if (a == "NWWR") {
    out.rect = {scaled(node.xRatio), p.y + dh, scaled(node.widthRatio), p.height};
  }
  out.changed = out.rect != p;
  return out;
}

int closest_rgb8(const unsigned char* palette, int red, int green, int blue) {
  int best = 255;
  long bestDistance = -1;
  // Running downwards with a strict comparison is what lets the highest index win a tie.
  for (int i = 255; i >= 0; --i) {
    long dr = red - palette[i], dg = green - palette[256 + i], db = blue - palette[512 + i];
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

InfoBarLayout infoBarLayout(int frameWidth, int borderWidth, int infoX) {
  InfoBarLayout l{};
  l.barWidth = frameWidth - 2 * borderWidth;
  l.canvasWidth = l.barWidth - 8;
  l.labelX = l.canvasWidth - 212;
  l.valueX = l.canvasWidth - 109;
  l.infoWidth = l.labelX - infoX - 10;
  return l;
}

}  // namespace k5
