// Lossless JPEG reader and writer: the file's markers and segments, and the entries of the table.
#include "formats/ljpeg.h"

#include <cstdio>

#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

using ljpg::CodecError;
using ljpg::CompressInfo;
using ljpg::DecompressInfo;
using ljpg::fail;
using ljpg::failf;

namespace {

enum Marker : int {
  kSOF0 = 0xC0, kSOF1 = 0xC1, kSOF3 = 0xC3, kDHT = 0xC4, kSOF5 = 0xC5, kSOF7 = 0xC7, kJPG = 0xC8,
  kSOF9 = 0xC9, kSOF11 = 0xCB, kSOF13 = 0xCD, kSOF15 = 0xCF, kRST0 = 0xD0, kRST7 = 0xD7,
  kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kDQT = 0xDB, kDRI = 0xDD, kTEM = 0x01,
};

// ---- Reading --------------------------------------------------------------------------------------

// The next marker from the reading position on. The end of the file counts as the end of the image,
// so every search ends, and a file that stops early meets the messages of a missing frame or scan.
int nextMarker(DecompressInfo& d) {
  for (;;) {
    while (d.pos < d.size && d.data[d.pos] != 0xFF) ++d.pos;
    while (d.pos < d.size && d.data[d.pos] == 0xFF) ++d.pos;
    if (d.pos >= d.size) return kEOI;
    int c = d.data[d.pos++];
    if (c != 0) return c;
  }
}

// The body of the segment that begins at the reading position (its two-byte length first); the
// reading position moves past it.
ByteReader segment(DecompressInfo& d) {
  if (d.size - d.pos < 2) fail("Bogus marker length");
  std::size_t length = static_cast<std::size_t>(d.data[d.pos] << 8 | d.data[d.pos + 1]);
  if (length < 2 || length > d.size - d.pos) fail("Bogus marker length");
  ByteReader body(d.data + d.pos + 2, length - 2);
  d.pos += length;
  return body;
}

void getDht(DecompressInfo& d) {
  ByteReader in = segment(d);
  while (in.left() > 0) {
    if (in.left() < 17) fail("Bogus DHT length");
    int index = in.u8();
    std::uint8_t bits[17] = {};
    int count = 0;
    for (int l = 1; l <= 16; ++l) {
      bits[l] = in.u8();
      count += bits[l];
    }
    if (count > 256) fail("Bogus DHT counts");
    if (static_cast<std::size_t>(count) > in.left()) fail("Bogus DHT counts");
    std::uint8_t values[256];
    in.bytes(values, static_cast<std::size_t>(count));
    if (index & 0x10) std::fputs("Huffman table for lossless JPEG is not defined.\n", stderr);
    if (index < 0 || index > 3) failf("Bogus DHT index %d", index);
    // A later table of the same number replaces the contents.
    ljpg::AddHuffTable(d.dcHuffTblPtrs[static_cast<std::size_t>(index)], bits, values);
  }
}

void getDri(DecompressInfo& d) {
  if (d.size - d.pos < 2) fail("Bogus marker length");
  if ((d.data[d.pos] << 8 | d.data[d.pos + 1]) != 4) fail("Bogus length in DRI");
  ByteReader in = segment(d);
  d.restartInterval = in.u16be();
}

// Reads tables and other segments up to the next frame, scan or image marker, which it returns.
int processTables(DecompressInfo& d) {
  for (;;) {
    int c = nextMarker(d);
    switch (c) {
      case kSOF0: case kSOF1: case 0xC2: case kSOF3: case kSOF5: case 0xC6: case kSOF7: case kJPG:
      case kSOF9: case 0xCA: case kSOF11: case kSOF13: case 0xCE: case kSOF15: case kSOI: case kEOI: case kSOS:
        return c;
      case kDHT:
        getDht(d);
        break;
      case kDQT:
        // Quantisation tables mean nothing to the lossless process; the segment is passed over.
        std::fputs("Not a lossless JPEG file.\n", stderr);
        segment(d);
        break;
      case kDRI:
        getDri(d);
        break;
      case kTEM: case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case kRST7:
        std::fprintf(stderr, "Warning: unexpected marker 0x%02x\n", c);
        break;
      default:
        segment(d);
        break;
    }
  }
}

void ReadFileHeader(DecompressInfo& d) {
  if (d.size < 2 || d.data[0] != 0xFF || d.data[1] != kSOI) fail("Not a JPEG file");
  d.pos = 2;
  d.restartInterval = 0;
  int c = processTables(d);
  // The DCT processes' frames are not read as if they were lossless.
  if (c != kSOF3) failf("Unsupported SOF marker type 0x%02x", c);

  if (d.size - d.pos < 8) fail("Bogus marker length");
  std::size_t start = d.pos;
  ByteReader in(d.data + d.pos, d.size - d.pos);
  std::size_t length = in.u16be();
  d.dataPrecision = in.u8();
  d.imageHeight = in.u16be();
  d.imageWidth = in.u16be();
  d.numComponents = in.u8();
  if (d.imageHeight < 1 || d.imageWidth < 1 || d.numComponents < 1) fail("Empty JPEG image (DNL not supported)");
  if (d.dataPrecision < 2 || d.dataPrecision > 16) fail("Unsupported JPEG data precision");
  if (length != 8 + 3 * static_cast<std::size_t>(d.numComponents)) fail("Bogus SOF length");
  if (length > d.size - start) fail("Bogus marker length");
  for (int i = 0; i < d.numComponents; ++i) {
    ljpg::ComponentInfo ci;
    ci.componentIndex = static_cast<std::int16_t>(i);
    ci.componentId = in.u8();
    int sampling = in.u8();
    ci.hSampFactor = static_cast<std::int16_t>(sampling >> 4);
    ci.vSampFactor = static_cast<std::int16_t>(sampling & 15);
    in.u8();
    d.compInfo.push_back(ci);
  }
  d.pos = start + length;
}

// 1 when a scan header was read, 0 at the end of the image or another marker.
int ReadScanHeader(DecompressInfo& d) {
  int c = processTables(d);
  if (c == kEOI) return 0;
  if (c != kSOS) {
    std::fprintf(stderr, "Unexpected marker 0x%02x\n", c);
    return 0;
  }
  if (d.size - d.pos < 3) fail("Bogus SOS length");
  int length = d.data[d.pos] << 8 | d.data[d.pos + 1];
  int n = d.data[d.pos + 2];
  if (n < 1 || n > 4 || length != 6 + 2 * n) fail("Bogus SOS length");
  ByteReader in = segment(d);
  in.u8();
  d.compsInScan = n;
  for (int k = 0; k < n; ++k) {
    int id = in.u8();
    int tables = in.u8();
    ljpg::ComponentInfo* found = nullptr;
    for (auto& ci : d.compInfo)
      if (ci.componentId == id) {
        found = &ci;
        break;
      }
    if (!found) fail("Invalid component number in SOS");
    for (int j = 0; j < k; ++j)
      if (d.curCompInfo[static_cast<std::size_t>(j)] == found) fail("Invalid component number in SOS");
    d.curCompInfo[static_cast<std::size_t>(k)] = found;
    found->dcTblNo = static_cast<std::int16_t>(tables >> 4);
  }
  d.Ss = in.u8();
  in.u8();
  d.Pt = in.u8() & 15;
  return 1;
}

void warnExtraScans() {
  std::fputs("Warning: multiple scans detected in JPEG file\n", stderr);
  std::fputs("         not currently supported\n", stderr);
  std::fputs("         ignoring extra scans\n", stderr);
}

// Where the decoded rows of the scan go: each sample shifted back by the point transform and scaled
// from the file's precision to the width of the plane; a grey sample fills all three samples of a
// 48-bit pixel.
std::function<void(int, const std::uint16_t*)> rowWriter(LjpegPicture& pic, const DecompressInfo& d) {
  int n = d.compsInScan;
  int slot[ljpg::kMaxComponents] = {};
  for (int k = 0; k < n; ++k) slot[k] = d.curCompInfo[static_cast<std::size_t>(k)]->componentIndex;
  int pt = d.Pt;
  int P = d.dataPrecision;
  std::uint32_t mask = (1u << P) - 1;
  int up = (pic.raw48 ? 16 : 8) - P;
  int width = d.imageWidth;
  auto scale = [=](std::uint32_t v) { return ((v << pt) & mask) << up; };
  if (pic.raw8) {
    std::uint8_t* plane = pic.raw8->data();
    return [=](int y, const std::uint16_t* s) {
      std::uint8_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(scale(s[x]));
    };
  }
  if (pic.raw24) {
    std::uint8_t* plane = pic.raw24->data();
    return [=](int y, const std::uint16_t* s) {
      std::uint8_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < n; ++k) row[3 * x + slot[k]] = static_cast<std::uint8_t>(scale(s[x * n + k]));
    };
  }
  std::uint16_t* plane = pic.raw48->data();
  if (pic.components == 1)
    return [=](int y, const std::uint16_t* s) {
      std::uint16_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
      for (int x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<std::uint16_t>(scale(s[x]));
    };
  return [=](int y, const std::uint16_t* s) {
    std::uint16_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < n; ++k) row[3 * x + slot[k]] = static_cast<std::uint16_t>(scale(s[x * n + k]));
  };
}

// ---- Writing --------------------------------------------------------------------------------------

void putWord(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void WriteFileHeader(const CompressInfo& c, ljpg::BitSink& out) {
  if (c.imageWidth > 65535 || c.imageHeight > 65535) fail("Maximum image dimension for JFIF is 65535 pixels");
  std::vector<std::uint8_t> b = {0xFF, kSOI, 0xFF, kSOF3};
  putWord(b, static_cast<unsigned>(8 + 3 * c.numComponents));
  b.push_back(static_cast<std::uint8_t>(c.dataPrecision));
  putWord(b, static_cast<unsigned>(c.imageHeight));
  putWord(b, static_cast<unsigned>(c.imageWidth));
  b.push_back(static_cast<std::uint8_t>(c.numComponents));
  for (const auto& ci : c.compInfo) {
    b.push_back(static_cast<std::uint8_t>(ci.componentId));
    b.push_back(static_cast<std::uint8_t>(ci.hSampFactor << 4 | ci.vSampFactor));
    b.push_back(0);
  }
  if (c.restartInRows > 0) {
    b.insert(b.end(), {0xFF, kDRI, 0x00, 0x04});
    putWord(b, static_cast<unsigned>(c.restartInRows * c.imageWidth));
  }
  out.raw(b.data(), b.size());
}

void WriteScanHeader(CompressInfo& c, ljpg::BitSink& out) {
  std::vector<std::uint8_t> b;
  for (int k = 0; k < c.compsInScan; ++k) {
    int number = c.curCompInfo[static_cast<std::size_t>(k)]->dcTblNo;
    auto& table = c.dcHuffTblPtrs[static_cast<std::size_t>(number)];
    if (!table) failf("Huffman table 0x%02x was not defined", number);
    if (table->sentTable) continue;
    int n = table->symbolCount();
    b.insert(b.end(), {0xFF, kDHT});
    putWord(b, static_cast<unsigned>(19 + n));
    b.push_back(static_cast<std::uint8_t>(number));
    b.insert(b.end(), table->bits + 1, table->bits + 17);
    b.insert(b.end(), table->huffval, table->huffval + n);
    table->sentTable = true;
  }
  b.insert(b.end(), {0xFF, kSOS});
  putWord(b, static_cast<unsigned>(6 + 2 * c.compsInScan));
  b.push_back(static_cast<std::uint8_t>(c.compsInScan));
  for (int k = 0; k < c.compsInScan; ++k) {
    const auto* ci = c.curCompInfo[static_cast<std::size_t>(k)];
    b.push_back(static_cast<std::uint8_t>(ci->componentId));
    b.push_back(static_cast<std::uint8_t>(ci->dcTblNo << 4));
  }
  b.push_back(static_cast<std::uint8_t>(c.Ss));
  b.push_back(0);
  b.push_back(static_cast<std::uint8_t>(c.Pt));
  out.raw(b.data(), b.size());
}

void WriteFileTrailer(ljpg::BitSink& out) { out.raw({0xFF, kEOI}); }

// The codec's byte sink: the record's file. A failed write shows in the file's error flag, which the
// writer frame checks before it keeps the file.
void WriteJpegData(std::FILE* file, const std::uint8_t* bytes, std::size_t count) { std::fwrite(bytes, 1, count, file); }

}  // namespace

const char* ReadLJPEG(const std::uint8_t* data, std::size_t size, LjpegPicture& out) {
  out = LjpegPicture{};
  try {
    DecompressInfo d;
    d.data = data;
    d.size = size;
    ReadFileHeader(d);
    int nc = d.numComponents;
    if (nc != 1 && nc != 3) failf("Unsupported number of components %d", nc);
    if (!ReadScanHeader(d)) fail("Empty JPEG file");

    int P = d.dataPrecision;
    bool deep = P > 8;
    int bytesPerPixel = deep ? 6 : nc;
    std::size_t pixels = static_cast<std::size_t>(d.imageWidth) * static_cast<std::size_t>(d.imageHeight);
    // Every sample takes at least one bit: a file this small cannot hold this many.
    if (pixels > (size - d.pos) * 8) fail("Premature end of JPEG file");
    if (!dimensionsOk(d.imageWidth, d.imageHeight, bytesPerPixel)) fail(kInvalidDimensions);

    LjpegPicture pic;
    pic.width = d.imageWidth;
    pic.height = d.imageHeight;
    pic.precision = P;
    pic.components = nc;
    if (deep) {
      pic.raw48 = newPlane16(pixels * 3);
      if (!pic.raw48) fail(kOutOfMemory);
    } else if (nc == 1) {
      pic.raw8 = newPlane8(pixels);
      if (!pic.raw8) fail(kOutOfMemory);
      pic.palette = greyRamp();
    } else {
      pic.raw24 = newPlane8(pixels * 3);
      if (!pic.raw24) fail(kOutOfMemory);
    }

    std::vector<bool> done(static_cast<std::size_t>(nc), false);
    for (;;) {
      bool fresh = true;
      for (int k = 0; k < d.compsInScan; ++k)
        if (done[static_cast<std::size_t>(d.curCompInfo[static_cast<std::size_t>(k)]->componentIndex)]) fresh = false;
      if (!fresh) {
        // A component coded twice: the first scan stands.
        warnExtraScans();
      } else {
        ljpg::DecoderStructInit(d);
        ljpg::HuffDecoderInit(d);
        d.deliverRow = rowWriter(pic, d);
        ljpg::DecodeImage(d);
        for (int k = 0; k < d.compsInScan; ++k)
          done[static_cast<std::size_t>(d.curCompInfo[static_cast<std::size_t>(k)]->componentIndex)] = true;
      }

      bool all = true;
      for (bool b : done) all = all && b;
      if (all) {
        if (ReadScanHeader(d)) warnExtraScans();
        break;
      }
      if (!ReadScanHeader(d)) {
        for (int i = 0; i < nc; ++i)
          if (!done[static_cast<std::size_t>(i)]) failf("Missing scan for component %d", d.compInfo[static_cast<std::size_t>(i)].componentId);
      }
    }
    out = std::move(pic);
    return nullptr;
  } catch (const CodecError& e) {
    return e.text;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

const char* WriteLJPEGStream(const LjpegSamples& image, const LjpegOptions& options, const ljpg::ByteSink& sink) {
  try {
    if (image.precision < 2 || image.precision > 16) fail("Unsupported JPEG data precision");
    if (image.width > 65535 || image.height > 65535) fail("Maximum image dimension for JFIF is 65535 pixels");
    if (image.width < 1 || image.height < 1 || !image.samples) fail(kInvalidDimensions);
    if (image.components < 1 || image.components > ljpg::kMaxComponents) failf("Unsupported number of components %d", image.components);
    if (options.restartRows < 0 || static_cast<long long>(options.restartRows) * image.width > 65535)
      fail("Bogus length in DRI");

    CompressInfo c;
    c.imageWidth = image.width;
    c.imageHeight = image.height;
    c.dataPrecision = image.precision;
    c.numComponents = c.compsInScan = image.components;
    c.compInfo.resize(static_cast<std::size_t>(image.components));
    for (int i = 0; i < image.components; ++i) {
      auto& ci = c.compInfo[static_cast<std::size_t>(i)];
      ci.componentId = ci.componentIndex = static_cast<std::int16_t>(i);
      c.curCompInfo[static_cast<std::size_t>(i)] = &ci;
    }
    c.Pt = 0;
    c.restartInRows = options.restartRows;
    c.psvSet = options.predictors;
    if (c.psvSet.empty() || c.psvSet.size() > 7) fail("Undefined PSV");
    for (int v : c.psvSet)
      if (v < 1 || v > 7) fail("Undefined PSV");
    c.mcuTable = image.samples;
    ljpg::HuffEncoderInit(c);

    if (options.optimize) {
      for (int i = 0; i < image.components; ++i) c.compInfo[static_cast<std::size_t>(i)].dcTblNo = static_cast<std::int16_t>(i);
      ljpg::HuffOptimize(c);
    } else {
      ljpg::LoadStdHuffTables(c.dcHuffTblPtrs);
      for (int i = 0; i < image.components; ++i) ljpg::FixHuffTbl(*c.dcHuffTblPtrs[0]);
      if (c.psvSet.size() > 1)
        ljpg::StdPickSelValue(c);
      else
        c.Ss = c.psvSet[0];
    }

    ljpg::BitSink out(sink);
    WriteFileHeader(c, out);
    WriteScanHeader(c, out);
    ljpg::HuffEncode(c, out);
    ljpg::HuffEncoderTerm(out);
    WriteFileTrailer(out);
    out.flush();
    return nullptr;
  } catch (const CodecError& e) {
    return e.text;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

const char* WriteLJPEG(const std::string& /*path*/, AsyncSaveData& r) {
  int P = r.ljpegPrecision;
  if (P < 2 || P > 16) return "Unsupported JPEG data precision";
  if (r.width > 65535 || r.height > 65535) return "Maximum image dimension for JFIF is 65535 pixels";
  if (r.width < 1 || r.height < 1) return kInvalidDimensions;
  std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3;
  bool from48 = r.raw48 && r.raw48->size() >= n;
  bool from24 = !from48 && r.raw24 && r.raw24->size() >= n;
  if (!from48 && !from24) return kInvalidDimensions;

  // The samples at the file's precision: the top P bits of each 16-bit sample (an 8-bit sample
  // widened by × 257, so that precisions up to 8 keep its top bits as they stand). Sixteen bits of a
  // 48-bit plane are the samples as they stand.
  int down = 16 - P;
  std::vector<std::uint16_t> samples;
  const std::uint16_t* coded = from48 && down == 0 ? r.raw48->data() : nullptr;
  if (!coded) {
    try {
      samples.resize(n);
    } catch (const std::bad_alloc&) {
      return "Not enough memory for mcuTable";
    }
    if (from48) {
      const std::uint16_t* src = r.raw48->data();
      for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<std::uint16_t>(src[i] >> down);
    } else {
      const std::uint8_t* src = r.raw24->data();
      for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<std::uint16_t>((src[i] * 257u) >> down);
    }
    coded = samples.data();
  }

  LjpegSamples image{r.width, r.height, 3, P, coded};
  LjpegOptions options;
  options.optimize = r.optimizeLjpegHuffman != 0;
  std::FILE* file = r.file;
  return WriteLJPEGStream(image, options,
                          [file](const std::uint8_t* bytes, std::size_t count) { WriteJpegData(file, bytes, count); });
}

const char* ljpeg_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "LJPEG", FrameLock::None, [](AsyncLoadData& r) -> const char* {
    LjpegPicture pic;
    const char* error = ReadLJPEG(reinterpret_cast<const std::uint8_t*>(r.buffer.data()), r.buffer.size(), pic);
    if (error) return error;
    r.width = pic.width;
    r.height = pic.height;
    r.raw8 = pic.raw8;
    r.palette = pic.palette;
    r.raw24 = pic.raw24;
    r.raw48 = pic.raw48;
    r.depth = pic.raw48 ? 48 : pic.raw24 ? 24 : 8;
    return nullptr;
  });
}

const char* ljpeg_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Both, [&path](AsyncSaveData& r) { return WriteLJPEG(path, r); });
}

}  // namespace k5
