#include "formats/ce.h"

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr const char* kUnknownResolution = "Unknown resolution\n";
constexpr const char* kInvalidSize = "Invalid image size";
constexpr std::size_t kHeader = 14;
constexpr std::size_t kLowPixels = 320 * 200, kHighPixels = 640 * 480;

// The low resolution keeps six bits of each sample; they are widened again so that white stays white.
std::uint8_t widen6(std::uint8_t v) { return v > 63 ? 255 : static_cast<std::uint8_t>(v << 2 | v >> 4); }

}  // namespace

const char* DecodeCE(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  in.skip(4);  // "EYES"
  unsigned resolution = in.u16be();
  in.skip(8);  // tag
  if (!in.ok()) return kInvalidSize;
  const std::uint8_t* data = in.here();
  if (resolution == 0) {
    if (r.buffer.size() != kHeader + 3 * kLowPixels) return kInvalidSize;
    auto plane = newPlane8(3 * kLowPixels);
    if (!plane) return kOutOfMemory;
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < kLowPixels; ++i) (*plane)[3 * i + c] = widen6(data[c * kLowPixels + i]);
    r.width = 320;
    r.height = 200;
    r.raw24 = plane;
    return nullptr;
  }
  if (resolution == 1) {
    if (r.buffer.size() != kHeader + 2 * kHighPixels) return kInvalidSize;
    auto plane = newPlane8(3 * kHighPixels);
    if (!plane) return kOutOfMemory;
    for (std::size_t i = 0; i < kHighPixels; ++i) {
      unsigned word = static_cast<unsigned>(data[2 * i] << 8 | data[2 * i + 1]);
      (*plane)[3 * i] = static_cast<std::uint8_t>((word & 0x1F) << 3);
      (*plane)[3 * i + 1] = static_cast<std::uint8_t>((word >> 5 & 0x1F) << 3);
      (*plane)[3 * i + 2] = static_cast<std::uint8_t>((word >> 10 & 0x1F) << 3);
    }
    r.width = 640;
    r.height = 480;
    r.raw24 = plane;
    return nullptr;
  }
  return kUnknownResolution;
}

const char* WriteCE(AsyncSaveData& r) {
  bool low = r.width == 320 && r.height == 200, high = r.width == 640 && r.height == 480;
  if (!low && !high) return kInvalidDimensions;
  std::size_t n = low ? kLowPixels : kHighPixels;
  bool rgb = r.raw24 && r.raw24->size() >= 3 * n;
  if (!rgb && !(r.raw8 && r.raw8->size() >= n)) return "Unsupported image depth";
  Plane8 map = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
  auto sample = [&](std::size_t i, std::size_t c) -> unsigned {
    return rgb ? (*r.raw24)[3 * i + c] : (*map)[256 * c + (*r.raw8)[i]];
  };

  ByteWriter out(r.file);
  out.text("EYES");
  out.u16be(low ? 0 : 1);
  out.text("AMIGA QZ");
  if (low) {
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < n; ++i) out.u8(sample(i, c) >> 2);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      out.u16be(sample(i, 0) >> 3 | (sample(i, 1) >> 3) << 5 | (sample(i, 2) >> 3) << 10);
  }
  return out.ok() ? nullptr : kWriteFailed;
}

const char* ce_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "CE", FrameLock::None, DecodeCE);
}

const char* ce_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, WriteCE);
}

}  // namespace k5
