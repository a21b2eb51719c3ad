#include "publish/web_icons.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "core/options.h"
#include "formats/conv24to8.h"
#include "formats/format_frame.h"
#include "opwindows/smooth_rescale.h"
#include "platform/os/files.h"
#include "publish/web_catalogue.h"
#include "raster/records.h"

namespace k5 {

namespace {

int setting(const char* key, int fallback) {
  if (!_options || !_options->find(key)) return fallback;
  return _options->getInt(key);
}

// The decoded picture as 24-bit rows, bottom row first (the keeper's order, which the resampler
// counts its sample positions from).
Plane8 colour24(AsyncLoadData& r) {
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  Plane8 out;
  if (r.raw24 && r.raw24->size() >= n * 3) {
    out = r.raw24;
  } else if (r.raw48 && r.raw48->size() >= n * 3) {
    out = newPlane8(n * 3);
    if (!out) return nullptr;
    const Words& in = *r.raw48;
    for (std::size_t i = 0; i < n * 3; ++i) (*out)[i] = static_cast<std::uint8_t>(in[i] >> 8);
  } else if (r.raw8 && r.raw8->size() >= n) {
    out = newPlane8(n * 3);
    if (!out) return nullptr;
    Plane8 palette = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
    const Bytes& p = *palette;
    const Bytes& in = *r.raw8;
    for (std::size_t i = 0; i < n; ++i) {
      (*out)[3 * i] = p[in[i]];
      (*out)[3 * i + 1] = p[256 + in[i]];
      (*out)[3 * i + 2] = p[512 + in[i]];
    }
  } else {
    return nullptr;
  }
  if (!r.rowsBottomUp) turnPlane(out, r.width, r.height, 3);
  return out;
}

bool decode(const std::string& path, const std::string& token, int reduceToSide, AsyncLoadData& r) {
  r.name = r.askedForName = path;
  r.reduceToSide = reduceToSide;
  r.bottomUpWanted = true;
  r.addOpacity = false;
  r.sync = true;
  try {
    if (readByToken(token, path, r)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return r.width > 0 && r.height > 0 && r.hasColourPlane();
}

// The writers' preparation of a save, for a 24-bit picture with bottom-up rows.
bool prepareSave(AsyncSaveData& s, const std::string& token, Plane8 rgb, int w, int h) {
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  s.token = token;
  s.width = w;
  s.height = h;
  s.alpha8 = newPlane8(n, 255);
  if (!s.alpha8) return false;
  s.durable = false;  // an icon can be made again
  // The run tells its own progress: thousands of icons do not each post theirs to the status board.
  s.sync = true;
  if (token == "GIF" || token == "XPM") {
    // These write palette indices only.
    s.raw8 = newPlane8(n);
    s.palette = newPlane8(kPaletteSize);
    if (!s.raw8 || !s.palette) return false;
    if (conv24to8(s.raw8->data(), rgb->data(), s.palette->data(), w, h, 256) != 0) return false;
    s.paletteBits = 8;
    s.colourClass = kColourPalette;
  } else {
    s.raw24 = std::move(rgb);
  }
  if (token == "JPEG") {
    s.quality = setting("jpegQuality", 80);
    s.smoothing = setting("jpegSmoothing", 0);
    s.jpegInterlace = setting("jpegInterlace", 0);
    s.optimizeJpegHuffman = setting("optimizeJpegHuffman", 0);
  } else if (token == "PNG") {
    s.pngInterlace = setting("pngInterlace", 0);
  } else if (token == "LJPEG") {
    s.ljpegPrecision = 8;
    s.optimizeLjpegHuffman = setting("optimizeLjpegHuffman", 0);
  }
  s.rowsBottomUp = token == "JPEG" || token == "PNG";
  if (!s.rowsBottomUp) {
    turnPlane(s.raw8, w, h, 1);
    turnPlane(s.raw24, w, h, 3);
    turnPlane(s.alpha8, w, h, 1);
  }
  return true;
}

}  // namespace

WebFormatDetector::WebFormatDetector() {
  if (auto rules = pf::readFile(dataFilePath("mformats"))) {
    rules_ = std::move(*rules);
    haveRules_ = true;
  }
}

std::string WebFormatDetector::token(const std::string& path) const {
  auto head = pf::readFileHead(path, 512);
  if (!head) return {};
  std::string description;
  if (haveRules_)
    if (auto token = matchSignature(*head, rules_, description)) return *token;
  // Formats without a signature of their own are known by their names, as the program's loads know them.
  static const std::pair<const char*, const char*> kByExtension[] = {
      {".PI1", "DEGAS"}, {".PI2", "DEGAS"}, {".PI3", "DEGAS"}, {".NEO", "NEO"},   {".TNY", "TINY"}, {".TN1", "TINY"},
      {".TN2", "TINY"},  {".TN3", "TINY"},  {".TN4", "TINY"},  {".TN5", "TINY"}, {".TN6", "TINY"}, {".TGA", "TARGA"}};
  for (const auto& [extension, token] : kByExtension) {
    const std::size_t n = std::strlen(extension);
    if (path.size() >= n && std::equal(path.end() - static_cast<std::ptrdiff_t>(n), path.end(), extension,
                                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
      return token;
  }
  return {};
}

bool webFormatWritable(const std::string& token) {
  if (token.empty() || token == "JPEG12") return false;
  const FormatEntry* entry = findFormat(token);
  return entry && entry->writer;
}

WebIconOutcome makeWebIcon(const std::string& source, const std::string& token, const std::string& target,
                           int boundWidth, int boundHeight, int threads) {
  if (token.empty() || !findFormat(token) || !findFormat(token)->reader) return WebIconOutcome::Unreadable;
  Plane8 icon;
  IconSize size;
  {
    AsyncLoadData r;
    // A scaled decode keeps both sides at least twice the icon's: the longer side's bound is at most
    // the larger of the two bounds, and the shorter side keeps the picture's proportions.
    if (!decode(source, token, 2 * std::max(boundWidth, boundHeight), r)) return WebIconOutcome::Unreadable;
    // The icon's shape is the file's, not that of a reduced decode.
    const int fullW = r.fullWidth > 0 ? r.fullWidth : r.width, fullH = r.fullHeight > 0 ? r.fullHeight : r.height;
    size = webIconSize(fullW, fullH, boundWidth, boundHeight);
    Plane8 rgb = colour24(r);
    if (!rgb) return WebIconOutcome::Unreadable;
    r.clearPlanes();
    try {
      icon = smoothRescale(rgb->data(), r.width, r.height, size.width, size.height, threads);
    } catch (const std::bad_alloc&) {
      icon = nullptr;
    }
    if (!icon) return WebIconOutcome::ResampleFailed;
  }
  const std::string writeAs = webFormatWritable(token) ? token : "PNG";
  AsyncSaveData s;
  s.name = target;
  if (!prepareSave(s, writeAs, std::move(icon), size.width, size.height)) return WebIconOutcome::SaveFailed;
  const char* error = nullptr;
  try {
    error = writeByToken(writeAs, target, s);
  } catch (const std::bad_alloc&) {
    error = kOutOfMemory;
  }
  return error ? WebIconOutcome::SaveFailed : WebIconOutcome::Made;
}

}  // namespace k5
