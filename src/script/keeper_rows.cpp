/*
 * Carries out script calls on an image: small actions unpack the arguments of a MethodCall, work
 * on the target's keeper and return either nothing or an error text. Pixel reads go through
 * scriptPixel and darkening through mergeDark, while the painted elements first pass paintPlane,
 * which limits the size and makes the image 24-bit. Scripts count rows from the top but the planes
 * are stored bottom-up, so y is flipped on the way in. Painting and merging change only the
 * planes; putRaster is called by blank and refresh. installImageKeeperRows binds the actions to
 * their names and has to run before scripts do.
 */
#include "script/keeper_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/image_keeper.h"
#include "operations/patterns/element_drawers.h"
#include "script/methods.h"

namespace k5 {

namespace {

// The cast is unchecked, so an action using it may only be bound to a row whose target object is
// an image_keeper.
image_keeper& keeperOf(MethodCall& c) { return *static_cast<image_keeper*>(c.object); }

// Negative sizes become 0 before the conversion, since -1 would turn into a huge unsigned number,
// and the product is formed in size_t so that it does not overflow an int.
std::size_t pixelCount(const image_keeper& k) {
  return static_cast<std::size_t>(std::max(k.width(), 0)) * static_cast<std::size_t>(std::max(k.height(), 0));
}

// Clears whichever planes the keeper has: colour and palette go to 0, opacity to its maximum, so
// the result is opaque black. The palette is cleared too, so an 8-bit image shows black for any
// index. putRaster comes last, once the planes hold their new values.
std::optional<std::string> blank(MethodCall& c) {
  image_keeper& k = keeperOf(c);
  if (Bytes* p = k.mutableRaw8()) std::fill(p->begin(), p->end(), std::uint8_t{0});
  if (Bytes* p = k.mutableRgb()) std::fill(p->begin(), p->end(), std::uint8_t{0});
  if (Bytes* p = k.mutableRaw24()) std::fill(p->begin(), p->end(), std::uint8_t{0});
  if (Words* p = k.mutableRaw48()) std::fill(p->begin(), p->end(), std::uint16_t{0});
  if (Bytes* p = k.mutableAlpha8()) std::fill(p->begin(), p->end(), std::uint8_t{255});
  if (Words* p = k.mutableAlpha16()) std::fill(p->begin(), p->end(), std::uint16_t{0xFFFF});
  k.putRaster();
  return std::nullopt;
}

std::optional<std::string> refresh(MethodCall& c) {
  keeperOf(c).putRaster();
  return std::nullopt;
}

std::optional<std::string> copyOf(MethodCall& c) {
  auto* copy = new image_keeper();
  if (!copy->clone(keeperOf(c), true, true)) {
    // The copy has not been handed to the call yet, so it must be released here or it would leak.
    image_keeper::release(copy);
    return std::string("0 Not enough memory to copy the image.");
  }
  c.giveImageKeeper(copy);
  return std::nullopt;
}

std::optional<std::string> load(MethodCall& c) {
  keeperOf(c).load(c.s(0), false, false);
  return std::nullopt;
}

std::optional<std::string> width(MethodCall& c) {
  c.giveInteger(keeperOf(c).width());
  return std::nullopt;
}
std::optional<std::string> height(MethodCall& c) {
  c.giveInteger(keeperOf(c).height());
  return std::nullopt;
}
// Tells the bits per sample, not per pixel: 16 with a 48-bit plane, otherwise 8, even when there
// is no colour plane.
std::optional<std::string> depth(MethodCall& c) {
  c.giveInteger(keeperOf(c).raw48() ? 16 : 8);
  return std::nullopt;
}
std::optional<std::string> alphaDepth(MethodCall& c) {
  c.giveInteger(keeperOf(c).alpha16() ? 16 : 8);
  return std::nullopt;
}

template <int Channel>
std::optional<std::string> pixel(MethodCall& c) {
  c.giveInteger(scriptPixel(keeperOf(c), c.i(0), c.i(1), Channel));
  return std::nullopt;
}

std::optional<std::string> mergeDarkRow(MethodCall& c) {
  mergeDark(keeperOf(c), *c.k(0), c.i(1), false);
  return std::nullopt;
}
std::optional<std::string> mergeDarkBlankRow(MethodCall& c) {
  mergeDark(keeperOf(c), *c.k(0), c.i(1), c.i(2) != 0);
  return std::nullopt;
}

// The drawers wrap their footprint (4·size²) around the image, so a size far beyond the image
// would only repaint the same pixels for hours.
constexpr std::int64_t kFootprintPerPixel = 64;

// The keeper made 24-bit and its plane, or null when the size is too large (then *error is set)
// or the image has no pixels to paint.
std::uint8_t* paintPlane(MethodCall& c, std::int64_t size, std::optional<std::string>& error) {
  image_keeper& k = keeperOf(c);
  // Example: a 100 x 100 image allows 64 * 10000 = 640000, so size 400 (4 * 160000) just passes
  // and 401 (643204) is refused. The test comes before only24, so a refused call leaves the
  // image's format as it was.
  if (4 * size * size > kFootprintPerPixel * static_cast<std::int64_t>(pixelCount(k))) {
    error = "0 Pattern size too large for this image.";
    return nullptr;
  }
  k.only24();
  Bytes* plane = k.mutableRaw24();
  // Null without an error text makes the callers skip the drawer and report success.
  if (!plane || plane->size() < pixelCount(k) * 3 || pixelCount(k) == 0) return nullptr;
  return plane->data();
}

// With height 100, the script's y 0 becomes row 99 and y 99 becomes row 0. Nothing is clamped
// here, so a centre outside the image stays outside.
int rowOf(MethodCall& c, int y) { return keeperOf(c).height() - 1 - y; }
float unit(std::int32_t v) { return static_cast<float>(v) / 255.0f; }

std::optional<std::string> paintLoop(MethodCall& c) {
  std::optional<std::string> error;
  if (std::uint8_t* p = paintPlane(c, c.i(2), error))
    pattern_loop(p, keeperOf(c).width(), keeperOf(c).height(), c.i(0), rowOf(c, c.i(1)), c.i(2), c.f(3), c.f(7),
                 unit(c.i(4)), unit(c.i(5)), unit(c.i(6)));
  return error;
}
std::optional<std::string> paintPulsar(MethodCall& c) {
  std::optional<std::string> error;
  // pattern_pulsar takes the float argument 3 before the size, the reverse of pattern_loop, so the
  // two calls can't be copied from each other.
  if (std::uint8_t* p = paintPlane(c, c.i(2), error))
    pattern_pulsar(p, keeperOf(c).width(), keeperOf(c).height(), c.i(0), rowOf(c, c.i(1)), c.f(3), c.i(2),
                   unit(c.i(4)), unit(c.i(5)), unit(c.i(6)));
  return error;
}
// The drawer's ring (an integer) takes the script's flare and its width the script's ring: the
// arguments go over in the drawer's order.
std::optional<std::string> paintRadialStar(MethodCall& c) {
  std::optional<std::string> error;
  if (std::uint8_t* p = paintPlane(c, c.i(2), error))
    pattern_radial_star(p, keeperOf(c).width(), keeperOf(c).height(), c.i(0), rowOf(c, c.i(1)), c.f(3), c.i(2),
                        c.i(5), unit(c.i(6)), unit(c.i(7)), unit(c.i(8)), c.f(4));
  return error;
}
std::optional<std::string> paintSphere(MethodCall& c) {
  std::optional<std::string> error;
  if (std::uint8_t* p = paintPlane(c, std::max(c.i(2), 1), error))
    pattern_sphere(p, keeperOf(c).width(), keeperOf(c).height(), c.i(0), rowOf(c, c.i(1)), c.i(2), c.i(3),
                   unit(c.i(5)), unit(c.i(6)), unit(c.i(7)), c.i(4), c.f(8));
  return error;
}
std::optional<std::string> paintStar(MethodCall& c) {
  std::optional<std::string> error;
  if (std::uint8_t* p = paintPlane(c, c.i(2), error))
    pattern_star(p, keeperOf(c).width(), keeperOf(c).height(), c.i(0), rowOf(c, c.i(1)), c.i(2), c.i(3),
                 unit(c.i(4)), unit(c.i(5)), unit(c.i(6)));
  return error;
}

}  // namespace

int scriptPixel(const image_keeper& k, int x, int y, int channel) {
  int w = k.width(), h = k.height();
  if (w <= 0 || h <= 0) return channel == 4 ? 255 : 0;
  x = std::clamp(x, 0, w - 1);
  int row = h - 1 - std::clamp(y, 0, h - 1);
  // Example: in a 4 x 3 image, (1, 0) gives row 2 and i = 2 * 4 + 1 = 9; x = -5 would be read as
  // 0.
  std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  if (channel == 4) {
    // The 16-bit plane wins; a plane too short for i is passed over, down to the opaque default.
    if (k.alpha16() && i < k.alpha16()->size()) return (*k.alpha16())[i] >> 8;
    if (k.alpha8() && i < k.alpha8()->size()) return (*k.alpha8())[i];
    return 255;
  }
  int rgb[3] = {0, 0, 0};
  // The deepest plane decides alone: if it is too short for the pixel, the colour stays 0 and the
  // other planes are not tried. Samples of 48-bit images are returned unscaled.
  if (k.raw48()) {
    if (3 * i + 2 < k.raw48()->size())
      for (int n = 0; n < 3; ++n) rgb[n] = (*k.raw48())[3 * i + static_cast<std::size_t>(n)];
  } else if (k.raw24()) {
    if (3 * i + 2 < k.raw24()->size())
      for (int n = 0; n < 3; ++n) rgb[n] = (*k.raw24())[3 * i + static_cast<std::size_t>(n)];
  } else if (k.raw8() && i < k.raw8()->size()) {
    std::uint8_t index = (*k.raw8())[i];
    const Plane8& palette = k.rgb();
    // The palette holds 256 reds, then 256 greens, then 256 blues: index 5 reads entries 5, 261
    // and 517. Without a full palette the index itself serves as a grey value.
    for (int n = 0; n < 3; ++n)
      rgb[n] = palette && palette->size() >= kPaletteSize ? (*palette)[256 * static_cast<std::size_t>(n) + index] : index;
  }
  return channel == 3 ? greyOf(rgb[0], rgb[1], rgb[2]) : rgb[channel];
}

void mergeDark(image_keeper& destination, const image_keeper& source, int percent, bool whiteFirst) {
  destination.only24();
  Bytes* out = destination.mutableRaw24();
  if (!out) return;
  if (whiteFirst) std::fill(out->begin(), out->end(), std::uint8_t{255});
  float w = static_cast<float>(percent) / 100.0f;
  std::size_t n = std::min(pixelCount(destination), out->size() / 3);

  // The source planes are looked up only after the destination was converted, so a keeper merged
  // with itself is read as it is now. The preference here is 24, 8, then 48 bits, unlike
  // scriptPixel, which starts with 48.
  const Bytes* s24 = source.raw24() ? source.raw24().get() : nullptr;
  const Bytes* s8 = !s24 && source.raw8() ? source.raw8().get() : nullptr;
  const Words* s48 = !s24 && !s8 && source.raw48() ? source.raw48().get() : nullptr;
  const Bytes* palette = source.rgb() && source.rgb()->size() >= kPaletteSize ? source.rgb().get() : nullptr;
  // Without a source plane this is 0 and the loop does not run, which is why its last branch can
  // rely on s48 being set. Pixels past the shorter image keep their value.
  std::size_t available = std::min(pixelCount(source), s24 ? s24->size() / 3 : s8 ? s8->size() : s48 ? s48->size() / 3 : 0);
  n = std::min(n, available);

  std::uint8_t* d = out->data();
  for (std::size_t i = 0; i < n; ++i) {
    int from[3];
    if (s24) {
      for (int c = 0; c < 3; ++c) from[c] = (*s24)[3 * i + static_cast<std::size_t>(c)];
    } else if (s8) {
      std::uint8_t index = (*s8)[i];
      for (int c = 0; c < 3; ++c) from[c] = palette ? (*palette)[256 * static_cast<std::size_t>(c) + index] : index;
    } else {
      for (int c = 0; c < 3; ++c) from[c] = (*s48)[3 * i + static_cast<std::size_t>(c)] >> 8;
    }
    for (int c = 0; c < 3; ++c) {
      std::uint8_t& sample = d[3 * i + static_cast<std::size_t>(c)];
      // Example at 50 percent: sample 200 against 100 gives 150 and is stored; against 240 it
      // gives 220, which is not darker, so 200 stays. The percentage is not limited, hence the
      // clamp: at 200 percent, 100 against 20 gives -60, stored as 0.
      float v = static_cast<float>(sample) * (1.0f - w) + static_cast<float>(from[c]) * w;
      if (v < static_cast<float>(sample)) sample = static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
    }
  }
}

void installImageKeeperRows() {
  setMethodAction("ik.blank", blank);
  setMethodAction("ik.refresh", refresh);
  setMethodAction("ik.copyOf", copyOf);
  setMethodAction("ik.load", load);
  setMethodAction("ik.width", width);
  setMethodAction("ik.height", height);
  // The template numbers are scriptPixel's channel numbers, so a change to either must be made in
  // both.
  setMethodAction("ik.pixelRed", pixel<0>);
  setMethodAction("ik.pixelGreen", pixel<1>);
  setMethodAction("ik.pixelBlue", pixel<2>);
  setMethodAction("ik.pixelGray", pixel<3>);
  setMethodAction("ik.pixelAlpha", pixel<4>);
  setMethodAction("ik.depth", depth);
  setMethodAction("ik.alphaDepth", alphaDepth);
  setMethodAction("ik.mergeDark", mergeDarkRow);
  setMethodAction("ik.mergeDarkBlank", mergeDarkBlankRow);
  setMethodAction("ik.loop", paintLoop);
  setMethodAction("ik.pulsar", paintPulsar);
  setMethodAction("ik.radialStar", paintRadialStar);
  setMethodAction("ik.sphere", paintSphere);
  setMethodAction("ik.star", paintStar);
}

}  // namespace k5
