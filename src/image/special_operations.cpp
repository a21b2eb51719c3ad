// The operations between several keepers of an image user's slots, computed at once on the thread
// that pushed the change: displacement by a map, channel split and combination, cropping, rotation
// by any angle and merging through a mask.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/parallel_rows.h"

namespace k5 {

namespace {

constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::size_t pixelsOf(const image_keeper& k) {
  return static_cast<std::size_t>(std::max(k.width(), 0)) * static_cast<std::size_t>(std::max(k.height(), 0));
}

struct Rgb {
  int r = 0, g = 0, b = 0;  // 16-bit samples
};

// Reads a keeper's pixels as 16-bit samples. "Any plane" reading takes the palette colour of an
// 8-bit plane, then lets a 24-bit and then a 48-bit plane override it; "colour plane" reading takes
// the 24-bit plane, else the 48-bit one. The planes are held for as long as the reader lives, and a
// plane too small for the keeper's size is treated as missing.
class Reader {
 public:
  Reader(const image_keeper& k, bool anyPlane) : w_(k.width()), h_(k.height()) {
    std::size_t n = pixelsOf(k);
    if (anyPlane && k.raw8() && k.raw8()->size() >= n && k.rgb() && k.rgb()->size() >= kPaletteSize) {
      raw8_ = k.raw8();
      rgb_ = k.rgb();
    }
    if (k.raw24() && k.raw24()->size() >= 3 * n) raw24_ = k.raw24();
    if (k.raw48() && k.raw48()->size() >= 3 * n) raw48_ = k.raw48();
    if (!anyPlane && raw24_) raw48_.reset();
    if (k.alpha8() && k.alpha8()->size() >= n) alpha8_ = k.alpha8();
    if (k.alpha16() && k.alpha16()->size() >= n) alpha16_ = k.alpha16();
  }
  bool ok() const { return raw8_ || raw24_ || raw48_; }
  int width() const { return w_; }
  int height() const { return h_; }
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x); }
  Rgb at(std::size_t i) const {
    Rgb c;
    if (raw8_) {
      int v = (*raw8_)[i];
      c = {(*rgb_)[static_cast<std::size_t>(v)] * 257, (*rgb_)[256 + static_cast<std::size_t>(v)] * 257,
           (*rgb_)[512 + static_cast<std::size_t>(v)] * 257};
    }
    if (raw24_) c = {(*raw24_)[3 * i] * 257, (*raw24_)[3 * i + 1] * 257, (*raw24_)[3 * i + 2] * 257};
    if (raw48_) c = {(*raw48_)[3 * i], (*raw48_)[3 * i + 1], (*raw48_)[3 * i + 2]};
    return c;
  }
  int gray(int x, int y) const {
    Rgb c = at(index(x, y));
    return (11 * (c.r >> 8) + 16 * (c.g >> 8) + 5 * (c.b >> 8)) >> 5;
  }
  // Opacity as 16 bits; a keeper without an alpha plane is opaque.
  int alpha(std::size_t i) const {
    if (alpha8_) return (*alpha8_)[i] * 257;
    if (alpha16_) return (*alpha16_)[i];
    return 65535;
  }

 private:
  int w_, h_;
  Plane8 raw8_, rgb_, raw24_, alpha8_;
  Plane16 raw48_, alpha16_;
};

// Writes an output keeper's 24-bit plane, else its 48-bit plane (made 24- or 48-bit first), and its
// alpha plane when it has one: an alpha plane it lacks is never made.
class Writer {
 public:
  explicit Writer(image_keeper& k) : w_(k.width()), h_(k.height()) {
    std::size_t n = pixelsOf(k);
    if (k.raw24() && k.raw24()->size() >= 3 * n)
      raw24_ = k.mutableRaw24();
    else if (k.raw48() && k.raw48()->size() >= 3 * n)
      raw48_ = k.mutableRaw48();
    if (k.alpha8() && k.alpha8()->size() >= n)
      alpha8_ = k.mutableAlpha8();
    else if (k.alpha16() && k.alpha16()->size() >= n)
      alpha16_ = k.mutableAlpha16();
  }
  bool ok() const { return raw24_ || raw48_; }
  bool deep() const { return raw48_ != nullptr; }
  int max() const { return deep() ? 65535 : 255; }
  int width() const { return w_; }
  int height() const { return h_; }
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x); }
  void put(std::size_t i, Rgb c) {
    if (raw24_) {
      (*raw24_)[3 * i] = static_cast<std::uint8_t>(c.r >> 8);
      (*raw24_)[3 * i + 1] = static_cast<std::uint8_t>(c.g >> 8);
      (*raw24_)[3 * i + 2] = static_cast<std::uint8_t>(c.b >> 8);
    } else if (raw48_) {
      (*raw48_)[3 * i] = static_cast<std::uint16_t>(c.r);
      (*raw48_)[3 * i + 1] = static_cast<std::uint16_t>(c.g);
      (*raw48_)[3 * i + 2] = static_cast<std::uint16_t>(c.b);
    }
  }
  // Samples in the output's own depth.
  void putSamples(std::size_t i, int r, int g, int b) {
    if (raw24_) {
      (*raw24_)[3 * i] = static_cast<std::uint8_t>(r);
      (*raw24_)[3 * i + 1] = static_cast<std::uint8_t>(g);
      (*raw24_)[3 * i + 2] = static_cast<std::uint8_t>(b);
    } else if (raw48_) {
      (*raw48_)[3 * i] = static_cast<std::uint16_t>(r);
      (*raw48_)[3 * i + 1] = static_cast<std::uint16_t>(g);
      (*raw48_)[3 * i + 2] = static_cast<std::uint16_t>(b);
    }
  }
  void putAlpha(std::size_t i, int a16) {
    if (alpha8_) (*alpha8_)[i] = static_cast<std::uint8_t>(a16 >> 8);
    if (alpha16_) (*alpha16_)[i] = static_cast<std::uint16_t>(a16);
  }
  // A 16-bit sample in the output's depth.
  int sample(int v16) const { return deep() ? v16 : v16 >> 8; }

 private:
  int w_, h_;
  Bytes* raw24_ = nullptr;
  Words* raw48_ = nullptr;
  Bytes* alpha8_ = nullptr;
  Words* alpha16_ = nullptr;
};

int clampInt(double v, int lo, int hi) {
  if (!(v > lo)) return lo;  // also catches not-a-number
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// Runs row(y) for y1..y2 across the cores; bands are kept to some tens of thousands of pixels so a
// brush-sized push stays on the calling thread.
template <class Row>
void rows(int y1, int y2, int width, int threads, Row row) {
  if (y2 < y1) return;
  const int minRows = std::max(1, 32768 / std::max(width, 1));
  if (y2 - y1 + 1 <= minRows || threads == 1) {
    for (int y = y1; y <= y2; ++y) row(y);
    return;
  }
  parallelRows(y1, y2, threads, minRows, [&](int first, int last) {
    for (int y = first; y <= last; ++y) row(y);
  });
}

struct Box {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  void add(int x, int y) {
    if (x2 < x1) {
      x1 = x2 = x, y1 = y2 = y;
      return;
    }
    x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
  }
};

// The map-driven displacements: where each pixel of the rectangle takes its colour from (pull) or
// sends it to (push). The map tiles the image.
template <class Where>
void displace(image_keeper& source, const image_keeper& map, image_keeper& output, int x1, int y1, int x2, int y2,
              bool push, int threads, Where where) {
  Reader src(source, false), m(map, true);
  if (!src.ok() || !m.ok() || m.width() <= 0 || m.height() <= 0) return;
  Writer out(output);
  if (!out.ok()) return;
  const int W = src.width(), H = src.height();
  Box pushed{x1, y1, x2, y2};
  auto target = [&](int x, int y) {
    int v = m.gray(x % m.width(), y % m.height());
    auto [fx, fy] = where(x, y, v);
    return std::pair{clampInt(std::trunc(fx), 0, W - 1), clampInt(std::trunc(fy), 0, H - 1)};
  };
  if (push) {
    // Pixels pushed to the same place overwrite each other in row order, so this stays on one thread.
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        auto [px, py] = target(x, y);
        out.put(out.index(px, py), src.at(src.index(x, y)));
        pushed.add(px, py);
      }
  } else {
    rows(y1, y2, x2 - x1 + 1, threads, [&](int y) {
      for (int x = x1; x <= x2; ++x) {
        auto [px, py] = target(x, y);
        out.put(out.index(x, y), src.at(src.index(px, py)));
      }
    });
  }
  // Pushed pixels can land outside the rectangle: the observers are told about all of them.
  output.putRaster(static_cast<UserObserver*>(nullptr), pushed.x1, pushed.y1, pushed.x2, pushed.y2);
}

}  // namespace

const char* specialOutcomeText(SpecialOutcome o) {
  switch (o) {
    case SpecialOutcome::done: return "";
    case SpecialOutcome::reentered: return "the operation is already under way.";
    case SpecialOutcome::noImage: return "an image is missing.";
    case SpecialOutcome::placeholder: return "an image is missing (the placeholder is shown).";
    case SpecialOutcome::sizesDiffer: return "the images differ in size.";
    case SpecialOutcome::wrongTrigger: return "the changed image is not one the operation reads.";
    case SpecialOutcome::loop: return "the destination is also a source.";
    case SpecialOutcome::unknownName: return "the operation is not known.";
  }
  return "";
}

namespace {

enum class Kind { none, displace, split, combine, cropper, rotate, merger };

Kind kindOf(std::string_view name) {
  if (equalNoCase(name, "OffsetDisplace") || equalNoCase(name, "RadialDisplace")) return Kind::displace;
  if (equalNoCase(name, "SplitRGB") || equalNoCase(name, "SplitCYM")) return Kind::split;
  if (equalNoCase(name, "CombineRGB") || equalNoCase(name, "CombineCYM")) return Kind::combine;
  if (equalNoCase(name, "Cropper")) return Kind::cropper;
  if (equalNoCase(name, "Rotate")) return Kind::rotate;
  if (equalNoCase(name, "Merger")) return Kind::merger;
  return Kind::none;
}

SpecialOutcome presence(const image_keeper* k) {
  if (!k) return SpecialOutcome::noImage;
  if (k->isQZ()) return SpecialOutcome::placeholder;
  return SpecialOutcome::done;
}

}  // namespace

std::vector<image_keeper*> image_user::outputKeepers() const {
  std::vector<image_keeper*> out;
  auto add = [&](image_keeper* k) {
    if (k && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  };
  switch (kindOf(name_)) {
    case Kind::displace: add(slots_[2]); break;
    case Kind::split: add(slots_[1]), add(slots_[2]), add(slots_[3]); break;
    case Kind::combine:
    case Kind::cropper:
    case Kind::rotate:
    case Kind::merger: add(slots_[0]); break;
    case Kind::none:
      // An ordinary binding whose target is its own source writes in place: no edge to follow.
      if (target_ != source_) add(target_);
      if (result_ != source_) add(result_ == target_ ? nullptr : result_);
      break;
  }
  return out;
}

std::vector<image_keeper*> image_user::inputKeepers() const {
  std::vector<image_keeper*> in;
  auto add = [&](image_keeper* k) {
    if (k && std::find(in.begin(), in.end(), k) == in.end()) in.push_back(k);
  };
  switch (kindOf(name_)) {
    case Kind::displace: add(slots_[0]), add(slots_[1]); break;
    case Kind::split: add(slots_[0]); break;
    case Kind::combine:
    case Kind::merger: add(slots_[1]), add(slots_[2]), add(slots_[3]); break;
    case Kind::cropper:
    case Kind::rotate: add(slots_[1]); break;
    case Kind::none: add(source_); break;
  }
  return in;
}

bool image_user::bindingLoops() const {
  const std::vector<image_keeper*> in = inputKeepers();
  auto isInput = [&](const image_keeper* k) { return std::find(in.begin(), in.end(), k) != in.end(); };
  std::vector<image_keeper*> todo = outputKeepers(), seen;
  while (!todo.empty()) {
    image_keeper* k = todo.back();
    todo.pop_back();
    if (isInput(k)) return true;
    if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
    seen.push_back(k);
    for (UserObserver* o : k->users()) {
      auto* u = dynamic_cast<image_user*>(o);
      if (!u || u == this) continue;
      const std::vector<image_keeper*> uin = u->inputKeepers();
      if (std::find(uin.begin(), uin.end(), k) == uin.end()) continue;  // k is not what u reads
      for (image_keeper* next : u->outputKeepers())
        if (next != k) todo.push_back(next);
    }
  }
  return false;
}

SpecialOutcome image_user::performSpecial(image_keeper* k, int x1, int y1, int x2, int y2) {
  // A conversion below pushes the whole image of a slot back to this user; the computation under
  // way already covers it.
  if (inSpecial_) return SpecialOutcome::reentered;
  const Kind kind = kindOf(name_);
  if (kind == Kind::none) return SpecialOutcome::unknownName;
  image_keeper* s0 = slots_[0];
  image_keeper* s1 = slots_[1];
  image_keeper* s2 = slots_[2];
  image_keeper* s3 = slots_[3];
  auto need = [&](std::initializer_list<image_keeper*> keepers) {
    for (image_keeper* s : keepers)
      if (SpecialOutcome o = presence(s); o != SpecialOutcome::done) return o;
    return SpecialOutcome::done;
  };
  SpecialOutcome missing = SpecialOutcome::done;
  switch (kind) {
    case Kind::displace:
    case Kind::split:
    case Kind::combine:
    case Kind::merger: missing = need({s0, s1, s2}); break;
    case Kind::cropper:
    case Kind::rotate: missing = need({s0, s1}); break;
    case Kind::none: break;
  }
  if (missing == SpecialOutcome::done && kind != Kind::displace && kind != Kind::cropper && kind != Kind::rotate)
    missing = need({s3});
  if (missing != SpecialOutcome::done) return missing;
  const bool fromS0 = kind == Kind::displace || kind == Kind::split;
  const bool fromS1 = kind == Kind::cropper || kind == Kind::rotate;
  if ((fromS0 && k != s0) || (fromS1 && k != s1) || (!fromS0 && !fromS1 && k != s1 && k != s2 && k != s3))
    return SpecialOutcome::wrongTrigger;
  if (kind == Kind::split || kind == Kind::combine || kind == Kind::merger) {
    for (image_keeper* s : {s1, s2, s3})
      if (s->width() != s0->width() || s->height() != s0->height()) return SpecialOutcome::sizesDiffer;
  }
  if (kind == Kind::displace && (s2->width() != s0->width() || s2->height() != s0->height()))
    return SpecialOutcome::sizesDiffer;
  if (bindingLoops()) return SpecialOutcome::loop;
  // The pushed rectangle, clipped to the keeper that pushed it.
  if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1) return SpecialOutcome::done;
  x2 = std::min(x2, k->width() - 1);
  y2 = std::min(y2, k->height() - 1);
  if (x2 < x1 || y2 < y1) return SpecialOutcome::done;
  inSpecial_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inSpecial_};
  FieldReader fields(args_);
  auto field = [&]() {
    int v = 0;
    fields.readInt(v);
    return v;
  };
  const int threads = threads_;

  if (kind == Kind::displace) {
    s0->only24or48();
    s2->only24or48();
    if (equalNoCase(name_, "OffsetDisplace")) {
      const int a1 = field(), s1v = field(), a2 = field(), s2v = field(), anchor = field(), push = field();
      const double t1 = a1 / 360.0 * kPi * 2, t2 = a2 / 360.0 * kPi * 2;
      const double sin1 = std::sin(t1), cos1 = std::cos(t1), sin2 = std::sin(t2), cos2 = std::cos(t2);
      displace(*s0, *s1, *s2, x1, y1, x2, y2, push != 0, threads, [&](int x, int y, int v) {
        int e = std::abs(v - 128);
        double d1 = static_cast<double>(std::int64_t{e} * s1v) / 128, d2 = static_cast<double>(std::int64_t{e} * s2v) / 128;
        bool bright = v >= 128;
        if (anchor != 0)
          return bright ? std::pair{x + sin1 * d1, y + cos1 * d1} : std::pair{x + sin2 * d2, y + cos2 * d2};
        // Without an anchor both displacements act at once: the white one minus the black one, and
        // the other way round for dark map pixels.
        double dx = sin1 * d1 - sin2 * d2, dy = cos1 * d1 - cos2 * d2;
        return bright ? std::pair{x + dx, y + dy} : std::pair{x - dx, y - dy};
      });
    } else {
      const int angle = field(), strength = field(), mode = field(), push = field();
      const int cx = s0->width() / 2, cy = s0->height() / 2;
      auto wrap = [](double phi) {
        float v = static_cast<float>(phi);
        if (v >= 0 && v <= static_cast<float>(kTwoPi)) return static_cast<double>(v);
        return static_cast<double>(v < 0 ? v + static_cast<float>(kTwoPi) : v - static_cast<float>(kTwoPi));
      };
      auto t = [&](double degrees) { return wrap(degrees / 360 * kPi * 2); };
      // A mode outside 0 to 3 moves pixels outwards, as mode 0 does.
      const int m = mode >= 0 && mode <= 3 ? mode : 0;
      displace(*s0, *s1, *s2, x1, y1, x2, y2, push != 0, threads, [&](int x, int y, int v) {
        double dx = x - cx, dy = y - cy;
        double r = std::sqrt(dx * dx + dy * dy);
        double a = std::trunc(std::atan2(dy, dx) * 360 / kTwoPi);
        double theta, k2 = 1;
        if (m <= 1) {
          theta = t(angle + a);
          k2 = m == 0 ? 1 + (v / 255.0) * strength / 100 : 1 - (v / 255.0) * strength / 100;
        } else {
          double q = static_cast<double>(std::int64_t{strength} * angle) / 100 * v / 255;
          theta = t(m == 2 ? a + q : a - q);
        }
        return std::pair{cx + std::cos(theta) * r * k2, cy + std::sin(theta) * r * k2};
      });
    }
    return SpecialOutcome::done;
  }

  if (kind == Kind::split) {
    const bool splitRgb = equalNoCase(name_, "SplitRGB");
    for (image_keeper* s : {s0, s1, s2, s3}) s->only24or48();
    Reader src(*s0, false);
    Writer red(*s1), green(*s2), blue(*s3);
    if (!src.ok() || !red.ok() || !green.ok() || !blue.ok()) return SpecialOutcome::noImage;
    rows(y1, y2, x2 - x1 + 1, threads, [&](int y) {
      for (int x = x1; x <= x2; ++x) {
        std::size_t i = src.index(x, y);
        Rgb c = src.at(i);
        if (splitRgb) {
          red.putSamples(i, red.sample(c.r), 0, 0);
          green.putSamples(i, 0, green.sample(c.g), 0);
          blue.putSamples(i, 0, 0, blue.sample(c.b));
        } else {
          // Cyan, yellow and magenta inks on white: each output keeps the one channel its ink absorbs.
          red.putSamples(i, red.sample(c.r), red.max(), red.max());
          green.putSamples(i, green.max(), green.max(), green.sample(c.b));
          blue.putSamples(i, blue.max(), blue.sample(c.g), blue.max());
        }
      }
    });
    for (image_keeper* s : {s1, s2, s3}) s->putRaster(static_cast<UserObserver*>(nullptr), x1, y1, x2, y2);
    return SpecialOutcome::done;
  }

  if (kind == Kind::combine) {
    const bool combineRgb = equalNoCase(name_, "CombineRGB");
    for (image_keeper* s : {s0, s1, s2, s3}) s->only24or48();
    Reader a(*s1, false), b(*s2, false), c(*s3, false);
    Writer out(*s0);
    if (!a.ok() || !b.ok() || !c.ok() || !out.ok()) return SpecialOutcome::noImage;
    rows(y1, y2, x2 - x1 + 1, threads, [&](int y) {
      for (int x = x1; x <= x2; ++x) {
        std::size_t i = out.index(x, y);
        if (combineRgb)
          out.put(i, {a.at(i).r, b.at(i).g, c.at(i).b});
        else  // slot 1 cyan, slot 2 yellow, slot 3 magenta
          out.put(i, {a.at(i).r, c.at(i).g, b.at(i).b});
      }
    });
    s0->putRaster(static_cast<UserObserver*>(nullptr), x1, y1, x2, y2);
    return SpecialOutcome::done;
  }

  if (kind == Kind::cropper) {
    s0->only24or48();
    const int X = field(), T = field();
    const std::int64_t W0 = s0->width(), H0 = s0->height(), H1 = s1->height();
    // The crop's bottom row in the source: T rows below the source's top row, H0 rows high.
    const std::int64_t Y = H1 - H0 - T;
    Reader src(*s1, true);
    Writer out(*s0);
    if (!src.ok() || !out.ok()) return SpecialOutcome::noImage;
    const std::int64_t cx1 = std::max<std::int64_t>(x1, X), cx2 = std::min<std::int64_t>({x2, X + W0 - 1, src.width() - 1});
    const std::int64_t cy1 = std::max<std::int64_t>(y1, Y), cy2 = std::min<std::int64_t>({y2, Y + H0 - 1, src.height() - 1});
    if (cx2 < cx1 || cy2 < cy1) return SpecialOutcome::done;
    rows(static_cast<int>(cy1), static_cast<int>(cy2), static_cast<int>(cx2 - cx1 + 1), threads, [&](int y) {
      for (std::int64_t x = cx1; x <= cx2; ++x) {
        std::size_t i = src.index(static_cast<int>(x), y);
        std::size_t o = out.index(static_cast<int>(x - X), static_cast<int>(y - Y));
        out.put(o, src.at(i));
        out.putAlpha(o, src.alpha(i));
      }
    });
    s0->putRaster(static_cast<UserObserver*>(nullptr), static_cast<int>(cx1 - X), static_cast<int>(cy1 - Y),
                  static_cast<int>(cx2 - X), static_cast<int>(cy2 - Y));
    return SpecialOutcome::done;
  }

  if (kind == Kind::rotate) {
    s0->only24or48();
    float angle = 0;
    fields.readFloat(angle);
    const double theta = angle / 360.0 * kPi * 2;
    Reader src(*s1, true);
    Writer out(*s0);
    if (!src.ok() || !out.ok()) return SpecialOutcome::noImage;
    const int W0 = out.width(), H0 = out.height(), W1 = src.width(), H1 = src.height();
    const int cx0 = W0 / 2, cy0 = H0 / 2, cxs = W1 / 2, cys = H1 / 2;
    const double c = std::cos(theta), s = std::sin(theta);
    // Where output pixel (x, y) takes its colour from; false when that lies outside the source.
    // The rule turns the pixel's polar angle: r · cos(θ + a) and r · sin(θ + a), truncated. The
    // same point is c · dx − s · dy and s · dx + c · dy, with the same a: the two computations
    // differ by far less than 1e-9 for any size an image can have, so wherever the quick one lies
    // further than 1e-7 from a whole number both truncate alike. Only the few that lie closer take
    // the polar form, and the bytes stay those of the rule.
    auto clearOfWhole = [](double v) {
      double f = v - std::floor(v);
      return f > 1e-7 && f < 1 - 1e-7;
    };
    auto sourcePoint = [&](int x, int y, int& sx, int& sy) {
      double dx = x - cx0, dy = y - cy0;
      // Truncated, but not a hair below a whole number: the sine and cosine of exact angles come
      // out a little short, and 0.9999999 would otherwise shift whole rows at 0 degrees.
      double gx = c * dx - s * dy + cxs + 1e-6, gy = s * dx + c * dy + cys + 1e-6;
      if (!clearOfWhole(gx) || !clearOfWhole(gy)) {
        double phi = x == cx0 && y == cy0 ? 0 : std::atan2(dy, dx);
        double rho = std::sqrt(dx * dx + dy * dy);
        gx = std::cos(theta + phi) * rho + cxs + 1e-6;
        gy = std::sin(theta + phi) * rho + cys + 1e-6;
      }
      double fx = std::trunc(gx), fy = std::trunc(gy);
      if (!(fx >= 0 && fx < W1 && fy >= 0 && fy < H1)) return false;
      sx = static_cast<int>(fx), sy = static_cast<int>(fy);
      return true;
    };
    const bool whole = x1 == 0 && y1 == 0 && x2 == W1 - 1 && y2 == H1 - 1;
    if (whole) {
      // The whole output is recomputed from the whole source, so no pixel keeps a value of an
      // earlier angle; output pixels whose source position lies outside the source are black and
      // transparent.
      rows(0, H0 - 1, W0, threads, [&](int y) {
        for (int x = 0; x < W0; ++x) {
          std::size_t o = out.index(x, y);
          int sx, sy;
          if (sourcePoint(x, y, sx, sy)) {
            std::size_t i = src.index(sx, sy);
            out.put(o, src.at(i));
            out.putAlpha(o, src.alpha(i));
          } else {
            out.put(o, {});
            out.putAlpha(o, 0);
          }
        }
      });
      s0->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, W0 - 1, H0 - 1);
      return SpecialOutcome::done;
    }
    // A partial push changes only the output pixels whose source point lies in the rectangle: they
    // lie in the rectangle turned the other way about the centres, widened by a pixel or two for
    // the truncation.
    double lox = 1e300, hix = -1e300, loy = 1e300, hiy = -1e300;
    for (double sx : {static_cast<double>(x1 - cxs), static_cast<double>(x2 + 1 - cxs)})
      for (double sy : {static_cast<double>(y1 - cys), static_cast<double>(y2 + 1 - cys)}) {
        double dx = c * sx + s * sy, dy = -s * sx + c * sy;
        lox = std::min(lox, dx), hix = std::max(hix, dx), loy = std::min(loy, dy), hiy = std::max(hiy, dy);
      }
    const int bx1 = clampInt(std::floor(lox) + cx0 - 2, 0, W0 - 1), bx2 = clampInt(std::ceil(hix) + cx0 + 2, 0, W0 - 1);
    const int by1 = clampInt(std::floor(loy) + cy0 - 2, 0, H0 - 1), by2 = clampInt(std::ceil(hiy) + cy0 + 2, 0, H0 - 1);
    if (W0 <= 0 || H0 <= 0 || bx2 < bx1 || by2 < by1) return SpecialOutcome::done;
    rows(by1, by2, bx2 - bx1 + 1, threads, [&](int y) {
      for (int x = bx1; x <= bx2; ++x) {
        int sx, sy;
        if (!sourcePoint(x, y, sx, sy) || sx < x1 || sx > x2 || sy < y1 || sy > y2) continue;
        std::size_t o = out.index(x, y), i = src.index(sx, sy);
        out.put(o, src.at(i));
        out.putAlpha(o, src.alpha(i));
      }
    });
    s0->putRaster(static_cast<UserObserver*>(nullptr), bx1, by1, bx2, by2);
    return SpecialOutcome::done;
  }

  // Merger.
  s0->only24or48();
  Reader a(*s1, true), b(*s2, true), m(*s3, true);
  Writer out(*s0);
  if (!a.ok() || !b.ok() || !m.ok() || !out.ok()) return SpecialOutcome::noImage;
  // A white mask gives all of the first image, a black one all of the second.
  const double full = 3.0 * out.max();
  rows(y1, y2, x2 - x1 + 1, threads, [&](int y) {
    for (int x = x1; x <= x2; ++x) {
      std::size_t i = out.index(x, y);
      Rgb ca = a.at(i), cb = b.at(i), cm = m.at(i);
      double t = (out.sample(cm.r) + out.sample(cm.g) + out.sample(cm.b)) / full;
      auto mix = [&](int va, int vb) { return static_cast<int>(out.sample(va) * t + out.sample(vb) * (1 - t)); };
      out.putSamples(i, mix(ca.r, cb.r), mix(ca.g, cb.g), mix(ca.b, cb.b));
    }
  });
  s0->putRaster(static_cast<UserObserver*>(nullptr), x1, y1, x2, y2);
  return SpecialOutcome::done;
}

}  // namespace k5
