#include "formats/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/format_frame.h"
#include "formats/formats.h"

// libpng reports errors by a long jump back to the decoder or encoder. No C++ object with a destructor
// may live in a frame that the jump leaves, so everything the coders make lives in a state record owned
// by their caller, and the functions that call setjmp keep no locals of their own across library calls.

namespace k5 {

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// ---------------------------------------------------------------------------------------------------
// Reading

// The file's bytes: a whole-file buffer, or the open file itself, read as libpng asks (size is then
// the file's length).
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  const StreamFile* file = nullptr;
  std::vector<std::uint8_t> ahead;  // the file's bytes from aheadAt on, read in large pieces
  std::size_t aheadAt = 0;
};

void readFromBuffer(png_structp png, png_bytep out, std::size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (n > s->size - s->pos) png_error(png, "the file ends early");
  if (s->file) {
    constexpr std::size_t kPiece = 1 << 18;
    if (s->pos < s->aheadAt || s->pos + n > s->aheadAt + s->ahead.size()) {
      std::size_t take = std::min(s->size - s->pos, std::max(n, kPiece));
      s->ahead.resize(take);
      s->aheadAt = s->pos;
      if (!s->file->readAt(s->ahead.data(), take, static_cast<std::int64_t>(s->pos))) png_error(png, "the file ends early");
    }
    std::memcpy(out, s->ahead.data() + (s->pos - s->aheadAt), n);
  } else {
    std::memcpy(out, s->data + s->pos, n);
  }
  s->pos += n;
}

// What libpng delivers per pixel once the transformations are set, and where it goes.
enum class Layout { Index8, Grey8, GreyAlpha8, Grey16, GreyAlpha16, Rgb8, Rgba8, Rgb16, Rgba16 };

int bytesPerPixel(Layout l) {
  switch (l) {
    case Layout::Index8:
    case Layout::Grey8: return 1;
    case Layout::GreyAlpha8:
    case Layout::Grey16: return 2;
    case Layout::Rgb8: return 3;
    case Layout::GreyAlpha16:
    case Layout::Rgba8: return 4;
    case Layout::Rgb16: return 6;
    case Layout::Rgba16: return 8;
  }
  return 1;
}

// Rows of these layouts are the plane's own rows: libpng writes them in place.
bool readsInPlace(Layout l) { return l == Layout::Index8 || l == Layout::Grey8 || l == Layout::Rgb8 || l == Layout::Rgb16; }

struct ReadState {
  AsyncLoadData* r = nullptr;
  Source source{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  Layout layout = Layout::Index8;
  int width = 0, height = 0, passes = 1;
  std::vector<std::uint8_t> rows;  // libpng's rows when they do not go straight into a plane
  const char* error = nullptr;     // set before a refusal that is not the library's
};

// The plane row of the file's row y: the same row, or counted from the bottom when the load wants
// the keeper's order.
std::size_t planeRowOf(const ReadState& s, int y) {
  return static_cast<std::size_t>(s.r->rowsBottomUp ? s.height - 1 - y : y);
}

std::uint8_t* planeRow(ReadState& s, int y) {
  auto w = static_cast<std::size_t>(s.width), yy = planeRowOf(s, y);
  switch (s.layout) {
    case Layout::Index8:
    case Layout::Grey8: return s.r->raw8->data() + yy * w;
    case Layout::Rgb8: return s.r->raw24->data() + yy * w * 3;
    case Layout::Rgb16: return reinterpret_cast<std::uint8_t*>(s.r->raw48->data() + yy * w * 3);
    default: return nullptr;
  }
}

// Moves one row of libpng's samples into the record's planes.
void splitRow(ReadState& s, const std::uint8_t* src, int y) {
  AsyncLoadData& r = *s.r;
  auto w = static_cast<std::size_t>(s.width);
  std::size_t at = planeRowOf(s, y) * w;
  switch (s.layout) {
    case Layout::GreyAlpha8: {
      std::uint8_t* grey = r.raw8->data() + at;
      std::uint8_t* alpha = r.alpha8->data() + at;
      for (std::size_t x = 0; x < w; ++x) {
        grey[x] = src[2 * x];
        alpha[x] = src[2 * x + 1];
      }
      break;
    }
    case Layout::Rgba8: {
      std::uint8_t* rgb = r.raw24->data() + at * 3;
      std::uint8_t* alpha = r.alpha8->data() + at;
      for (std::size_t x = 0; x < w; ++x) {
        rgb[3 * x] = src[4 * x];
        rgb[3 * x + 1] = src[4 * x + 1];
        rgb[3 * x + 2] = src[4 * x + 2];
        alpha[x] = src[4 * x + 3];
      }
      break;
    }
    case Layout::Grey16:
    case Layout::GreyAlpha16: {
      bool alpha = s.layout == Layout::GreyAlpha16;
      std::uint16_t* rgb = r.raw48->data() + at * 3;
      const std::size_t step = alpha ? 2 : 1;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint16_t v;
        std::memcpy(&v, src + 2 * step * x, 2);
        rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
        if (alpha) std::memcpy(r.alpha16->data() + at + x, src + 4 * x + 2, 2);
      }
      break;
    }
    case Layout::Rgba16: {
      std::uint16_t* rgb = r.raw48->data() + at * 3;
      std::uint16_t* alpha = r.alpha16->data() + at;
      for (std::size_t x = 0; x < w; ++x) {
        std::memcpy(rgb + 3 * x, src + 8 * x, 6);
        std::memcpy(alpha + x, src + 8 * x + 6, 2);
      }
      break;
    }
    default: break;
  }
}

// A transparency chunk on a palette, grey or RGB file becomes an opacity plane: the palette's entry
// alphas, or 0 where a pixel has the one transparent grey or colour.
void applyTransparency(ReadState& s, int fileDepth, int colourType) {
  png_bytep trans = nullptr;
  int count = 0;
  png_color_16p colour = nullptr;
  if (!png_get_valid(s.png, s.info, PNG_INFO_tRNS) || !png_get_tRNS(s.png, s.info, &trans, &count, &colour)) return;
  AsyncLoadData& r = *s.r;
  std::size_t n = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    if (!trans || count <= 0) return;
    std::uint8_t table[256];
    std::fill(std::begin(table), std::end(table), 255);
    std::copy_n(trans, std::min(count, 256), table);
    r.alpha8 = newPlane8(n);
    if (!r.alpha8) return;
    const std::uint8_t* idx = r.raw8->data();
    std::uint8_t* a = r.alpha8->data();
    for (std::size_t i = 0; i < n; ++i) a[i] = table[idx[i]];
  } else if (colourType == PNG_COLOR_TYPE_GRAY && colour) {
    if (fileDepth == 16) {
      r.alpha16 = newPlane16(n);
      if (!r.alpha16) return;
      const std::uint16_t* g = r.raw48->data();
      std::uint16_t* a = r.alpha16->data();
      for (std::size_t i = 0; i < n; ++i) a[i] = g[3 * i] == colour->gray ? 0 : 65535;
    } else {
      // Grey levels of fewer bits arrive scaled to 8 bits; so is the transparent one.
      unsigned top = (1u << fileDepth) - 1;
      unsigned level = (colour->gray & top) * 255 / top;
      r.alpha8 = newPlane8(n);
      if (!r.alpha8) return;
      const std::uint8_t* g = r.raw8->data();
      std::uint8_t* a = r.alpha8->data();
      for (std::size_t i = 0; i < n; ++i) a[i] = g[i] == level ? 0 : 255;
    }
  } else if (colourType == PNG_COLOR_TYPE_RGB && colour) {
    if (fileDepth == 16) {
      r.alpha16 = newPlane16(n);
      if (!r.alpha16) return;
      const std::uint16_t* p = r.raw48->data();
      std::uint16_t* a = r.alpha16->data();
      for (std::size_t i = 0; i < n; ++i)
        a[i] = p[3 * i] == colour->red && p[3 * i + 1] == colour->green && p[3 * i + 2] == colour->blue ? 0 : 65535;
    } else {
      r.alpha8 = newPlane8(n);
      if (!r.alpha8) return;
      const std::uint8_t* p = r.raw24->data();
      std::uint8_t* a = r.alpha8->data();
      for (std::size_t i = 0; i < n; ++i)
        a[i] = p[3 * i] == colour->red && p[3 * i + 1] == colour->green && p[3 * i + 2] == colour->blue ? 0 : 255;
    }
  }
}

// Allocates the record's planes for the layout. False when memory is short.
bool makePlanes(ReadState& s) {
  AsyncLoadData& r = *s.r;
  std::size_t n = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
  switch (s.layout) {
    case Layout::Index8:
    case Layout::Grey8: r.raw8 = newPlane8(n); return r.raw8 != nullptr;
    case Layout::GreyAlpha8:
      r.raw8 = newPlane8(n);
      r.alpha8 = newPlane8(n);
      return r.raw8 && r.alpha8;
    case Layout::Rgb8: r.raw24 = newPlane8(n * 3); return r.raw24 != nullptr;
    case Layout::Rgba8:
      r.raw24 = newPlane8(n * 3);
      r.alpha8 = newPlane8(n);
      return r.raw24 && r.alpha8;
    case Layout::Grey16:
    case Layout::Rgb16: r.raw48 = newPlane16(n * 3); return r.raw48 != nullptr;
    case Layout::GreyAlpha16:
    case Layout::Rgba16:
      r.raw48 = newPlane16(n * 3);
      r.alpha16 = newPlane16(n);
      return r.raw48 && r.alpha16;
  }
  return false;
}

void readPalette(ReadState& s, int colourType) {
  AsyncLoadData& r = *s.r;
  if (colourType != PNG_COLOR_TYPE_PALETTE) {
    r.palette = greyRamp();
    r.colourClass = kGreyPalette;
    return;
  }
  r.palette = newPlane8(kPaletteSize);
  if (!r.palette) return;
  r.colourClass = kGreyPalette;
  png_colorp entries = nullptr;
  int count = 0;
  if (!png_get_PLTE(s.png, s.info, &entries, &count) || !entries) return;
  Bytes& p = *r.palette;
  for (int i = 0; i < std::min(count, 256); ++i) {
    auto at = static_cast<std::size_t>(i);
    p[at] = entries[i].red;
    p[256 + at] = entries[i].green;
    p[512 + at] = entries[i].blue;
    if (entries[i].red != entries[i].green || entries[i].red != entries[i].blue) r.colourClass = kColourPalette;
  }
}

// The part of the decode during which libpng may jump back. Returns false when it did.
bool decodeWithLibrary(ReadState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &s.source, readFromBuffer);
  // Only the header, palette and transparency are used. The others are skipped unread: libpng
  // would allocate whatever length a damaged text or palette-suggestion chunk claims, up to 2 GB.
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(s.png, s.info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
  if (depth == 16 && kLittleEndian) png_set_swap(s.png);
  if (depth < 8) {
    // Only the levels are widened: a transparency chunk is read apart, so every pixel stays one byte.
    if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(s.png);
    png_set_packing(s.png);
  }
  s.passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);

  bool wide = depth == 16;
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE: s.layout = Layout::Index8; break;
    case PNG_COLOR_TYPE_GRAY: s.layout = wide ? Layout::Grey16 : Layout::Grey8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: s.layout = wide ? Layout::GreyAlpha16 : Layout::GreyAlpha8; break;
    case PNG_COLOR_TYPE_RGB: s.layout = wide ? Layout::Rgb16 : Layout::Rgb8; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: s.layout = wide ? Layout::Rgba16 : Layout::Rgba8; break;
    default: png_error(s.png, "unknown colour type");
  }
  if (png_get_rowbytes(s.png, s.info) != static_cast<std::size_t>(w) * static_cast<std::size_t>(bytesPerPixel(s.layout)))
    png_error(s.png, "unexpected row layout");

  // Deflate packs at most 1032 bytes into one: a picture larger than its file could hold is refused
  // before its planes are made, as is one whose planes memory cannot hold.
  int planeBytes = s.layout == Layout::Grey16 ? 6 : s.layout == Layout::GreyAlpha16 ? 8 : bytesPerPixel(s.layout);
  double packed = static_cast<double>(w) * depth * png_get_channels(s.png, s.info) / 8.0 * h;
  if (!dimensionsOk(w, h, planeBytes) || packed > 1040.0 * static_cast<double>(s.source.size) + 65536.0) {
    s.error = kInvalidDimensions;
    return false;
  }
  s.width = static_cast<int>(w);
  s.height = static_cast<int>(h);
  s.r->width = s.width;
  s.r->height = s.height;
  s.r->rowsBottomUp = s.r->bottomUpWanted;
  if (!makePlanes(s)) {
    s.error = kOutOfMemory;
    return false;
  }
  if (s.layout == Layout::Index8 || s.layout == Layout::Grey8 || s.layout == Layout::GreyAlpha8) readPalette(s, colourType);
  s.r->depth = s.r->raw8 ? 8 : s.r->raw24 ? 24 : 48;

  const long long total = static_cast<long long>(s.passes) * s.height;
  const auto rowBytes = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(bytesPerPixel(s.layout));
  const bool inPlace = readsInPlace(s.layout);
  // An interlaced file fills its rows over several passes, so rows that do not go straight into a
  // plane are kept whole until the last pass; otherwise one row at a time will do.
  if (!inPlace) s.rows.assign(s.passes > 1 ? rowBytes * static_cast<std::size_t>(s.height) : rowBytes, 0);
  for (int pass = 0; pass < s.passes; ++pass) {
    for (int y = 0; y < s.height; ++y) {
      std::uint8_t* row = inPlace ? planeRow(s, y)
                          : s.passes > 1 ? s.rows.data() + rowBytes * static_cast<std::size_t>(y) : s.rows.data();
      png_read_row(s.png, row, nullptr);
      if (!inPlace && s.passes == 1) splitRow(s, row, y);
      loadProgress(*s.r, static_cast<long long>(pass) * s.height + y + 1, total);
    }
  }
  if (!inPlace && s.passes > 1)
    for (int y = 0; y < s.height; ++y) splitRow(s, s.rows.data() + rowBytes * static_cast<std::size_t>(y), y);
  applyTransparency(s, depth, colourType);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Writing

struct WriteState {
  AsyncSaveData* r = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // The plane the rows come from: the deepest one the record holds.
  enum class Source { Index8, Rgb8, Rgb16 } source = Source::Rgb8;
  bool alpha = false;  // written as RGBA
  bool alpha16 = false;  // the 16-bit opacity plane is the one written
  int depth = 8;
  std::vector<std::uint8_t> row;  // one RGBA row
  png_color palette[256];
};

template <class T>
bool allOpaque(const std::vector<T>& plane, std::size_t n, T opaque) {
  std::size_t m = std::min(n, plane.size());
  const T* p = plane.data();
  for (std::size_t i = 0; i < m; ++i)
    if (p[i] != opaque) return false;
  return true;
}

// The plane row of the file's row y: the save hands the PNG writer the keeper's bottom-up rows.
std::size_t planeRowOf(const WriteState& s, int y) {
  return static_cast<std::size_t>(s.r->rowsBottomUp ? s.r->height - 1 - y : y);
}

// Builds row y of an RGBA file in out (native 16-bit samples).
void buildRgbaRow(const WriteState& s, int y, std::uint8_t* out) {
  const AsyncSaveData& r = *s.r;
  auto w = static_cast<std::size_t>(r.width);
  std::size_t at = planeRowOf(s, y) * w;
  std::uint8_t* out8 = out;
  auto* out16 = reinterpret_cast<std::uint16_t*>(out);
  auto alphaAt = [&](std::size_t x) -> unsigned {
    if (s.alpha16) return (*r.alpha16)[at + x];
    unsigned a = (*r.alpha8)[at + x];
    return s.depth == 16 ? a * 257 : a;
  };
  for (std::size_t x = 0; x < w; ++x) {
    unsigned red, green, blue;
    if (s.source == WriteState::Source::Rgb16) {
      const std::uint16_t* p = r.raw48->data() + 3 * (at + x);
      red = p[0], green = p[1], blue = p[2];
    } else {
      if (s.source == WriteState::Source::Rgb8) {
        const std::uint8_t* p = r.raw24->data() + 3 * (at + x);
        red = p[0], green = p[1], blue = p[2];
      } else {
        std::size_t i = (*r.raw8)[at + x];
        red = (*r.palette)[i], green = (*r.palette)[256 + i], blue = (*r.palette)[512 + i];
      }
      if (s.depth == 16) red *= 257, green *= 257, blue *= 257;
    }
    unsigned a = alphaAt(x);
    if (s.depth == 16) {
      out16[4 * x] = static_cast<std::uint16_t>(red);
      out16[4 * x + 1] = static_cast<std::uint16_t>(green);
      out16[4 * x + 2] = static_cast<std::uint16_t>(blue);
      out16[4 * x + 3] = static_cast<std::uint16_t>(a);
    } else {
      out8[4 * x] = static_cast<std::uint8_t>(red);
      out8[4 * x + 1] = static_cast<std::uint8_t>(green);
      out8[4 * x + 2] = static_cast<std::uint8_t>(blue);
      out8[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
  }
}

const std::uint8_t* planeRowToWrite(const WriteState& s, int y) {
  const AsyncSaveData& r = *s.r;
  auto w = static_cast<std::size_t>(r.width), yy = planeRowOf(s, y);
  switch (s.source) {
    case WriteState::Source::Index8: return r.raw8->data() + yy * w;
    case WriteState::Source::Rgb8: return r.raw24->data() + yy * w * 3;
    case WriteState::Source::Rgb16: return reinterpret_cast<const std::uint8_t*>(r.raw48->data() + yy * w * 3);
  }
  return nullptr;
}

// The part of the encode during which libpng may jump back. Returns false when it did.
bool encodeWithLibrary(WriteState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  AsyncSaveData& r = *s.r;
  png_init_io(s.png, r.file);
  png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
  png_set_compression_level(s.png, 9);
  png_set_compression_mem_level(s.png, 8);
  png_set_compression_strategy(s.png, 0);
  png_set_compression_window_bits(s.png, 15);
  png_set_compression_method(s.png, 8);

  int colourType = s.alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                   : s.source == WriteState::Source::Index8 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), s.depth,
               colourType, r.pngInterlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      auto at = static_cast<std::size_t>(i);
      s.palette[i] = {(*r.palette)[at], (*r.palette)[256 + at], (*r.palette)[512 + at]};
    }
    png_set_PLTE(s.png, s.info, s.palette, 256);
  }
  png_color_8 significant{};
  significant.red = significant.green = significant.blue = static_cast<png_byte>(s.depth);
  significant.alpha = s.alpha ? static_cast<png_byte>(s.depth) : 0;
  png_set_sBIT(s.png, s.info, &significant);
  png_write_info(s.png, s.info);
  if (s.depth == 16 && kLittleEndian) png_set_swap(s.png);

  int passes = png_set_interlace_handling(s.png);
  const long long total = static_cast<long long>(passes) * r.height;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < r.height; ++y) {
      const std::uint8_t* row;
      if (s.alpha) {
        buildRgbaRow(s, y, s.row.data());
        row = s.row.data();
      } else {
        row = planeRowToWrite(s, y);
      }
      png_write_row(s.png, row);
      saveProgress(r, static_cast<long long>(pass) * r.height + y + 1, total);
    }
  png_write_end(s.png, s.info);
  return true;
}

}  // namespace

namespace {

const char* decode(AsyncLoadData& record, Source source) {
  ReadState s;
  s.r = &record;
  s.source = std::move(source);
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!s.png) return kPngNoReadStruct;
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    png_destroy_read_struct(&s.png, nullptr, nullptr);
    return kPngNoInfoStruct;
  }
  bool ok = decodeWithLibrary(s);
  png_destroy_read_struct(&s.png, &s.info, nullptr);
  if (ok) return nullptr;
  return s.error ? s.error : kPngCouldNotRead;
}

// The file is read as libpng asks for it, with no whole-file buffer beside the planes.
const char* decodeStream(const StreamFile& file, AsyncLoadData& record) {
  if (record.percent != 0) setLoadPercent(record, 0);
  Source source{nullptr, static_cast<std::size_t>(file.size), 0, &file, {}, 0};
  return decode(record, std::move(source));
}

// ---------------------------------------------------------------------------------------------------
// Writing a large picture on all cores
//
// The one-thread path spends nearly all its time in deflate at level 9. Here bands of rows are
// filtered and compressed at once, each band a block of about 1 MiB of filtered bytes that is primed
// with the 32 KiB before it as its dictionary (so it loses almost nothing against one long stream)
// and ends on a byte boundary; the blocks, written in order, make one zlib stream whose Adler-32 is
// combined from theirs. The filters are the one-thread path's: None, Sub or Paeth, per row the one
// whose bytes have the least sum of absolute values, as libpng chooses.

constexpr std::size_t kWindowBytes = std::size_t{1} << 15;
std::atomic<unsigned> writerThreads{0};
std::atomic<std::size_t> blockBytes{kPngBlockBytes};

inline unsigned weight(std::uint8_t v) { return v < 128 ? v : 256u - v; }

inline std::uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters one row (`above` is null for the first) into out: the filter byte, then the bytes.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t bpp,
               std::uint8_t* out, std::uint8_t* spare) {
  std::size_t none = 0, sub = 0, best = 0;
  for (std::size_t i = 0; i < bytes; ++i) none += weight(row[i]);
  // Sub into out, Paeth into spare; the cheaper of the three is kept.
  for (std::size_t i = 0; i < bytes; ++i) {
    auto v = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
    out[1 + i] = v;
    sub += weight(v);
  }
  std::size_t paethSum = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    int a = i >= bpp ? row[i - bpp] : 0, b = above ? above[i] : 0, c = i >= bpp && above ? above[i - bpp] : 0;
    auto v = static_cast<std::uint8_t>(row[i] - paeth(a, b, c));
    spare[i] = v;
    paethSum += weight(v);
  }
  best = none;
  int filter = PNG_FILTER_VALUE_NONE;
  if (sub < best) best = sub, filter = PNG_FILTER_VALUE_SUB;
  if (paethSum < best) filter = PNG_FILTER_VALUE_PAETH;
  out[0] = static_cast<std::uint8_t>(filter);
  if (filter == PNG_FILTER_VALUE_NONE) std::memcpy(out + 1, row, bytes);
  if (filter == PNG_FILTER_VALUE_PAETH) std::memcpy(out + 1, spare, bytes);
}

struct Block {
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  std::size_t bytes = 0;  // filtered bytes it holds
  bool done = false;
  bool failed = false;
};

void putBigEndian32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

bool writeChunk(std::FILE* f, const char* type, const std::uint8_t* data, std::size_t n) {
  std::uint8_t head[8];
  putBigEndian32(head, static_cast<std::uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (n > 0) crc = crc32_z(crc, data, n);
  std::uint8_t tail[4];
  putBigEndian32(tail, static_cast<std::uint32_t>(crc));
  return std::fwrite(head, 1, 8, f) == 8 && (n == 0 || std::fwrite(data, 1, n, f) == n) &&
         std::fwrite(tail, 1, 4, f) == 4;
}

class ParallelWriter {
 public:
  ParallelWriter(const WriteState& s, int colourType, unsigned threads)
      : s_(s), r_(*s.r), colourType_(colourType), threads_(threads) {
    const std::size_t channels = s.alpha ? 4 : s.source == WriteState::Source::Index8 ? 1 : 3;
    bpp_ = channels * static_cast<std::size_t>(s.depth / 8);
    rowBytes_ = bpp_ * static_cast<std::size_t>(r_.width);
    rowsPerBlock_ = std::max<std::size_t>(1, blockBytes.load() / (rowBytes_ + 1));
    // The rows before a block whose filtered bytes make its dictionary.
    dictionaryRows_ = (kWindowBytes + rowBytes_) / (rowBytes_ + 1);
    const auto h = static_cast<std::size_t>(r_.height);
    blocks_.resize((h + rowsPerBlock_ - 1) / rowsPerBlock_);
  }

  const char* write() {
    std::FILE* f = r_.file;
    if (!writeHeader(f)) return kPngCreationFailure;
    std::vector<std::thread> workers;
    try {
      for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for still finish the work.
    }
    if (workers.empty()) work();
    bool ok = true;
    uLong adler = 1;
    static const std::uint8_t kZlibHeader[2] = {0x78, 0xDA};  // deflate, 32 KiB window, level 9
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      Block block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return blocks_[b].done; });
        block = std::move(blocks_[b]);
        written_ = b + 1;
      }
      room_.notify_all();
      ok = ok && !block.failed;
      if (!ok) continue;
      adler = adler32_combine(adler, block.adler, static_cast<z_off_t>(block.bytes));
      std::vector<std::uint8_t>& out = block.deflated;
      if (b == 0) out.insert(out.begin(), kZlibHeader, kZlibHeader + 2);
      if (b + 1 == blocks_.size()) {
        std::uint8_t end[4];
        putBigEndian32(end, static_cast<std::uint32_t>(adler));
        out.insert(out.end(), end, end + 4);
      }
      ok = writeChunk(f, "IDAT", out.data(), out.size());
      long long rows = static_cast<long long>(std::min((b + 1) * rowsPerBlock_, static_cast<std::size_t>(r_.height)));
      saveProgress(*s_.r, rows, r_.height);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      written_ = blocks_.size();
    }
    room_.notify_all();
    for (auto& t : workers) t.join();
    if (!ok || !writeChunk(f, "IEND", nullptr, 0)) return kPngCreationFailure;
    return nullptr;
  }

 private:
  bool writeHeader(std::FILE* f) {
    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::uint8_t ihdr[13];
    putBigEndian32(ihdr, static_cast<std::uint32_t>(r_.width));
    putBigEndian32(ihdr + 4, static_cast<std::uint32_t>(r_.height));
    ihdr[8] = static_cast<std::uint8_t>(s_.depth);
    ihdr[9] = static_cast<std::uint8_t>(colourType_);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
    auto d = static_cast<std::uint8_t>(s_.depth);
    std::uint8_t sbit[4] = {d, d, d, d};
    std::size_t sbitBytes = colourType_ == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    bool ok = std::fwrite(kSignature, 1, 8, f) == 8 && writeChunk(f, "IHDR", ihdr, 13) &&
              writeChunk(f, "sBIT", sbit, sbitBytes);
    if (ok && colourType_ == PNG_COLOR_TYPE_PALETTE) {
      std::uint8_t plte[768];
      for (std::size_t i = 0; i < 256; ++i) {
        plte[3 * i] = (*r_.palette)[i];
        plte[3 * i + 1] = (*r_.palette)[256 + i];
        plte[3 * i + 2] = (*r_.palette)[512 + i];
      }
      ok = writeChunk(f, "PLTE", plte, sizeof plte);
    }
    return ok;
  }

  // The file's row y as PNG bytes: 16-bit samples most significant byte first.
  void rawRow(int y, std::uint8_t* out) const {
    if (s_.alpha)
      buildRgbaRow(s_, y, out);
    else
      std::memcpy(out, planeRowToWrite(s_, y), rowBytes_);
    if (s_.depth == 16 && kLittleEndian)
      for (std::size_t i = 0; i + 1 < rowBytes_; i += 2) std::swap(out[i], out[i + 1]);
  }

  void work() {
    std::vector<std::uint8_t> rows[2], spare, filtered;
    z_stream z{};
    bool zReady = false;
    for (;;) {
      std::size_t b;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // No more than a few blocks wait to be written: their output stays small.
        room_.wait(lock, [&] { return stop_ || next_ < written_ + threads_ + 2; });
        if (stop_ || next_ >= blocks_.size()) break;
        b = next_++;
      }
      Block block;
      try {
        if (!zReady) {
          if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
          zReady = true;
          rows[0].resize(rowBytes_);
          rows[1].resize(rowBytes_);
          spare.resize(rowBytes_);
        }
        compress(b, z, rows, spare, filtered, block);
      } catch (const std::bad_alloc&) {
        block.failed = true;
      }
      block.done = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_[b] = std::move(block);
      }
      ready_.notify_all();
    }
    if (zReady) deflateEnd(&z);
  }

  void compress(std::size_t b, z_stream& z, std::vector<std::uint8_t> (&rows)[2], std::vector<std::uint8_t>& spare,
                std::vector<std::uint8_t>& filtered, Block& block) const {
    const auto h = static_cast<std::size_t>(r_.height);
    const std::size_t first = b * rowsPerBlock_, end = std::min(h, first + rowsPerBlock_);
    const std::size_t from = first > dictionaryRows_ ? first - dictionaryRows_ : 0;
    const std::size_t filteredRow = rowBytes_ + 1;
    bool haveAbove = false;
    auto filterNext = [&](std::size_t y, std::uint8_t* out) {
      std::uint8_t* row = rows[y & 1].data();
      rawRow(static_cast<int>(y), row);
      filterRow(row, haveAbove ? rows[(y + 1) & 1].data() : nullptr, rowBytes_, bpp_, out, spare.data());
      haveAbove = true;
    };
    if (from > 0) {
      rawRow(static_cast<int>(from - 1), rows[(from - 1) & 1].data());
      haveAbove = true;
    }
    // The filtered rows just before the block are its dictionary; the block's own rows go through
    // deflate one at a time, so a worker holds a row, not its block.
    deflateReset(&z);
    filtered.resize(std::max(first - from, std::size_t{1}) * filteredRow);
    for (std::size_t y = from; y < first; ++y) filterNext(y, filtered.data() + (y - from) * filteredRow);
    if (first > from) {
      const std::size_t bytes = (first - from) * filteredRow, n = std::min(bytes, kWindowBytes);
      deflateSetDictionary(&z, filtered.data() + bytes - n, static_cast<uInt>(n));
    }
    constexpr std::size_t kOutputStep = std::size_t{64} << 10;
    std::size_t used = 0;
    bool ok = true;
    auto pump = [&](int flush) {
      int result;
      do {
        if (block.deflated.size() - used < kOutputStep) block.deflated.resize(used + kOutputStep);
        z.next_out = block.deflated.data() + used;
        z.avail_out = static_cast<uInt>(block.deflated.size() - used);
        result = deflate(&z, flush);
        used = block.deflated.size() - z.avail_out;
      } while (z.avail_out == 0 && result == Z_OK);
      return result;
    };
    for (std::size_t y = first; y < end && ok; ++y) {
      filterNext(y, filtered.data());
      block.adler = adler32_z(block.adler, filtered.data(), filteredRow);
      block.bytes += filteredRow;
      z.next_in = filtered.data();
      z.avail_in = static_cast<uInt>(filteredRow);
      // Every block but the last ends with an empty stored block, on a byte boundary.
      int flush = y + 1 < end ? Z_NO_FLUSH : end == h ? Z_FINISH : Z_SYNC_FLUSH;
      int result = pump(flush);
      ok = flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
    }
    block.failed = !ok;
    block.deflated.resize(used);
    block.deflated.shrink_to_fit();
  }

  const WriteState& s_;
  const AsyncSaveData& r_;
  int colourType_;
  unsigned threads_;
  std::size_t bpp_ = 1, rowBytes_ = 0, rowsPerBlock_ = 1, dictionaryRows_ = 1;
  std::vector<Block> blocks_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::size_t next_ = 0, written_ = 0;
  bool stop_ = false;
};


}  // namespace

void setPngWriterThreads(unsigned threads, std::size_t bytesPerBlock) {
  writerThreads = threads;
  blockBytes = bytesPerBlock > 0 ? bytesPerBlock : kPngBlockBytes;
}

unsigned pngWriterThreads(std::size_t rawBytes, bool interlaced) {
  if (interlaced) return 1;
  if (unsigned forced = writerThreads.load()) return forced;
  if (rawBytes < kParallelPngBytes) return 1;
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? cores : 1;
}

const char* DecodePNG(AsyncLoadData& record) {
  return decode(record, Source{reinterpret_cast<const std::uint8_t*>(record.buffer.data()), record.buffer.size(), 0, nullptr, {}, 0});
}

const char* WritePNG(AsyncSaveData& record) {
  WriteState s;
  s.r = &record;
  const AsyncSaveData& r = record;
  if (r.width <= 0 || r.height <= 0 || !r.file) return kInvalidDimensions;
  std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  // A record may hold more than one colour plane; the deepest one is the image, for the colour type,
  // the bit depth and the rows alike.
  if (r.raw48 && r.raw48->size() >= n * 3)
    s.source = WriteState::Source::Rgb16;
  else if (r.raw24 && r.raw24->size() >= n * 3)
    s.source = WriteState::Source::Rgb8;
  else if (r.raw8 && r.raw8->size() >= n && r.palette && r.palette->size() >= kPaletteSize)
    s.source = WriteState::Source::Index8;
  else
    return kInvalidDimensions;

  // Opacity is written only when the image has some; of two opacity planes the one that is not
  // fully opaque is written, the 16-bit one when both are not.
  bool clear16 = r.alpha16 && r.alpha16->size() >= n && !allOpaque<std::uint16_t>(*r.alpha16, n, 65535);
  bool clear8 = !clear16 && r.alpha8 && r.alpha8->size() >= n && !allOpaque<std::uint8_t>(*r.alpha8, n, 255);
  s.alpha = clear16 || clear8;
  s.alpha16 = clear16;
  s.depth = s.source == WriteState::Source::Rgb16 || clear16 ? 16 : 8;
  if (s.alpha) {
    try {
      s.row.assign(static_cast<std::size_t>(r.width) * (s.depth == 16 ? 8 : 4), 0);
    } catch (const std::bad_alloc&) {
      return kPngOutOfMemory;
    }
  }

  const std::size_t rawBytes = n * (s.alpha ? 4 : s.source == WriteState::Source::Index8 ? 1 : 3) *
                              static_cast<std::size_t>(s.depth / 8);
  if (unsigned threads = pngWriterThreads(rawBytes, r.pngInterlace != 0); threads > 1) {
    int colourType = s.alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                     : s.source == WriteState::Source::Index8 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    try {
      ParallelWriter writer(s, colourType, threads);
      return writer.write();
    } catch (const std::bad_alloc&) {
      return kPngOutOfMemory;
    }
  }

  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!s.png) return kPngOutOfMemory;
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    png_destroy_write_struct(&s.png, nullptr);
    return kPngOutOfMemory;
  }
  bool ok = encodeWithLibrary(s);
  png_destroy_write_struct(&s.png, &s.info);
  return ok ? nullptr : kPngCreationFailure;
}

const char* png_import_main(const std::string& path, AsyncLoadData& record) {
  return runStreamingReader(path, record, "PNG", FrameLock::None, decodeStream, [](AsyncLoadData& r) {
    if (r.percent != 0) setLoadPercent(r, 0);
    return DecodePNG(r);
  });
}

const char* png_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Both, WritePNG);
}

}  // namespace k5
