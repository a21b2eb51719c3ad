/*
 * Builds the planes of a new single-coloured image from a request, along with the helpers for
 * reading a side length and making palettes. buildNewImage clamps the sizes and colour, fills one
 * colour plane for the chosen depth and then adds an alpha plane. Each allocation reports failure
 * as a null plane, which stops the later ones and ends in an empty set of planes with an error
 * text.
 */
#include "options/new_image.h"

#include <algorithm>
#include <cstring>

#include "core/layout.h"

namespace k5 {

// Reads leading digits and ignores what follows: "12abc" gives 12 before the clamp, and text
// without digits gives 0, which is clamped too.
int newImageSide(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  // Capping at each digit keeps a long run of digits from overflowing.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min(value * 10 + (text[i] - '0'), 1000000L);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long>(value, kNewImageMinSide, kNewImageMaxSide));
}

Plane8 greyPalette() {
  Plane8 p = newPlane8(kPaletteSize);
  if (!p) return p;
  for (int i = 0; i < 256; ++i) (*p)[i] = (*p)[256 + i] = (*p)[512 + i] = static_cast<std::uint8_t>(i);
  return p;
}

Plane8 rgb332Palette() {
  Plane8 p = newPlane8(kPaletteSize);
  if (!p) return p;
  for (int b = 0; b < 4; ++b)
    for (int g = 0; g < 8; ++g)
      for (int r = 0; r < 8; ++r) {
        // Red varies fastest: r = 7, g = 0, b = 3 is entry 199. Steps of 36 end at 252, so the
        // last entry is (252, 252, 255).
        const int i = b * 64 + g * 8 + r;
        (*p)[i] = static_cast<std::uint8_t>(r * 36);
        (*p)[256 + i] = static_cast<std::uint8_t>(g * 36);
        (*p)[512 + i] = static_cast<std::uint8_t>(b * 85);
      }
  return p;
}

std::string notEnoughMemoryText(int width, int height) {
  return "Not enough memory for a new " + std::to_string(width) + " x " + std::to_string(height) + " image.";
}

namespace {

// Samples of three components a pixel, every pixel alike. A plane of one value is one fill; otherwise
// the plane grows a block at a time and each new block (cleared by the growth) takes a copy of the
// first one at once, while both are in the cache: the plane is written about once from memory's side.
template <class Sample>
std::shared_ptr<std::vector<Sample>> repeatedPixels(std::size_t pixels, Sample a, Sample b, Sample c) {
  try {
    return withMemoryGivenBack([&] {
      auto p = std::make_shared<std::vector<Sample>>();
      const std::size_t samples = pixels * 3;
      // Reserving everything first means the later resizes never move the buffer, so the advice
      // given for it stays valid.
      p->reserve(samples);
      pf::adviseHugePages(p->data(), samples * sizeof(Sample));
      if (a == b && b == c) {
        p->resize(samples, a);
        return p;
      }
      // A multiple of three, so every copied block starts on a pixel's first component. For 20000
      // pixels, 49152 samples are written first and 10848 copied.
      constexpr std::size_t kBlock = 3 * 16384;
      const std::size_t first = std::min(samples, kBlock);
      p->resize(first);
      for (std::size_t i = 0; i < first; i += 3) (*p)[i] = a, (*p)[i + 1] = b, (*p)[i + 2] = c;
      while (p->size() < samples) {
        const std::size_t at = p->size(), n = std::min(first, samples - at);
        p->resize(at + n);
        std::memcpy(p->data() + at, p->data(), n * sizeof(Sample));
      }
      return p;
    });
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

NewImage buildNewImage(const NewImageRequest& r) {
  NewImage out;
  const int w = std::clamp(r.width, kNewImageMinSide, kNewImageMaxSide), h = std::clamp(r.height, kNewImageMinSide, kNewImageMaxSide);
  out.width = w;
  out.height = h;
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const auto red = static_cast<std::uint8_t>(std::clamp(r.red, 0, 255)), green = static_cast<std::uint8_t>(std::clamp(r.green, 0, 255)),
             blue = static_cast<std::uint8_t>(std::clamp(r.blue, 0, 255));
  Planes& p = out.planes;
  bool ok = true;
  switch (r.depth) {
    case NewImageDepth::Bits8: {
      p.rgb = r.palette == NewImagePalette::Grey ? greyPalette() : rgb332Palette();
      ok = p.rgb != nullptr;
      if (ok) {
        const int index = closest_rgb8(p.rgb->data(), red, green, blue);
        p.raw8 = newPlane8(pixels, static_cast<std::uint8_t>(index));
        ok = p.raw8 != nullptr;
      }
      break;
    }
    case NewImageDepth::Bits24:
      p.raw24 = repeatedPixels<std::uint8_t>(pixels, red, green, blue);
      ok = p.raw24 != nullptr;
      break;
    case NewImageDepth::Bits48:
      // Multiplying by 257 repeats the byte in both halves of the sample: 255 becomes 65535 and
      // 128 becomes 32896.
      p.raw48 = repeatedPixels<std::uint16_t>(pixels, static_cast<std::uint16_t>(red * 257), static_cast<std::uint16_t>(green * 257),
                                              static_cast<std::uint16_t>(blue * 257));
      ok = p.raw48 != nullptr;
      break;
  }
  if (ok && r.alpha == NewImageAlpha::Bits16) {
    p.alpha16 = newPlane16(pixels, 65535);
    ok = p.alpha16 != nullptr;
  } else if (ok) {
    p.alpha8 = newPlane8(pixels, 255);
    ok = p.alpha8 != nullptr;
  }
  // Planes already made are dropped, so a caller never gets a partial image; width and height keep
  // their clamped values.
  if (!ok) {
    out.planes = Planes{};
    out.error = notEnoughMemoryText(w, h);
  }
  return out;
}

}  // namespace k5
