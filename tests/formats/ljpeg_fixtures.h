#pragma once
// Small lossless JPEG files for the tests: pictures of every precision, a builder that puts markers
// and segments together by hand, and coded scan data from the codec.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/ljpeg.h"
#include "formats/ljpg/ljpg.h"

namespace k5test {

using Samples = std::vector<std::uint16_t>;
using FileBytes = std::vector<std::uint8_t>;

// Gradients, noise, and jumps between 0 and the largest sample, so that every category appears at
// every precision (at 16 bits also differences that wrap around 2^16).
inline Samples samplePicture(int width, int height, int components, int precision, unsigned seed = 1) {
  Samples s(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(components));
  unsigned max = (1u << precision) - 1;
  unsigned r = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) {
        r = r * 1103515245u + 12345u;
        unsigned v;
        switch ((x / 5 + y / 3 + c) % 4) {
          case 0: v = (static_cast<unsigned>(x * 37 + y * 11 + c * 5) * (max / 64 + 1)) & max; break;
          case 1: v = (r >> 8) & max; break;
          case 2: v = ((x + y) & 1) ? max : 0; break;
          default: v = (max / 2 + ((r >> 12) & 7)) & max; break;
        }
        s[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
              static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(v);
      }
  return s;
}

inline FileBytes encodeFile(const Samples& s, int width, int height, int components, int precision,
                            const k5::LjpegOptions& options = {}, const char** error = nullptr) {
  FileBytes out;
  k5::LjpegSamples image{width, height, components, precision, s.data()};
  const char* e = k5::WriteLJPEGStream(image, options, [&](const std::uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); });
  if (error) *error = e;
  return out;
}

// PGM or PPM, one or two bytes a sample, for the outside tools.
inline bool writePnm(const std::string& path, int width, int height, int components, int maxval, const Samples& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P%d\n%d %d\n%d\n", components == 1 ? 5 : 6, width, height, maxval);
  for (std::uint16_t v : s) {
    if (maxval > 255) std::fputc(v >> 8, f);
    std::fputc(v & 0xFF, f);
  }
  return std::fclose(f) == 0;
}

// Coded scan data (no markers around it, but the restart markers inside) of an interleaved picture,
// every component with the standard table 0.
inline FileBytes scanData(const Samples& s, int width, int height, int n, int precision, int psv, int pt = 0,
                          int restartRows = 0) {
  using namespace k5::ljpg;
  FileBytes out;
  CompressInfo c;
  c.imageWidth = width;
  c.imageHeight = height;
  c.dataPrecision = precision;
  c.numComponents = c.compsInScan = n;
  c.compInfo.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) c.curCompInfo[static_cast<std::size_t>(k)] = &c.compInfo[static_cast<std::size_t>(k)];
  c.Ss = psv;
  c.Pt = pt;
  c.restartInRows = restartRows;
  c.mcuTable = s.data();
  LoadStdHuffTables(c.dcHuffTblPtrs);
  FixHuffTbl(*c.dcHuffTblPtrs[0]);
  HuffEncoderInit(c);
  BitSink sink([&](const std::uint8_t* b, std::size_t count) { out.insert(out.end(), b, b + count); });
  HuffEncode(c, sink);
  HuffEncoderTerm(sink);
  return out;
}

// One component of an interleaved picture.
inline Samples plane(const Samples& s, int components, int which) {
  Samples out;
  for (std::size_t i = static_cast<std::size_t>(which); i < s.size(); i += static_cast<std::size_t>(components)) out.push_back(s[i]);
  return out;
}

// Puts a file together segment by segment.
struct JpegBuilder {
  FileBytes b;
  JpegBuilder& bytes(std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  JpegBuilder& append(const FileBytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  JpegBuilder& word(int v) { return bytes({v >> 8, v & 0xFF}); }
  JpegBuilder& soi() { return bytes({0xFF, 0xD8}); }
  JpegBuilder& eoi() { return bytes({0xFF, 0xD9}); }
  // A segment with its length in front of the body.
  JpegBuilder& segment(int marker, const FileBytes& body) {
    bytes({0xFF, marker});
    word(static_cast<int>(body.size()) + 2);
    return append(body);
  }
  JpegBuilder& sof(int marker, int precision, int height, int width, std::initializer_list<int> ids, int sampling = 0x11) {
    FileBytes body = {static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                      static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(ids.size())};
    for (int id : ids) body.insert(body.end(), {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(sampling), 0});
    return segment(marker, body);
  }
  JpegBuilder& sof3(int precision, int height, int width, std::initializer_list<int> ids) {
    return sof(0xC3, precision, height, width, ids);
  }
  // The standard table 0 under the given number.
  JpegBuilder& dhtStandard(int number = 0) {
    k5::ljpg::HuffmanTables t;
    k5::ljpg::LoadStdHuffTables(t);
    FileBytes body = {static_cast<std::uint8_t>(number)};
    body.insert(body.end(), t[0]->bits + 1, t[0]->bits + 17);
    body.insert(body.end(), t[0]->huffval, t[0]->huffval + t[0]->symbolCount());
    return segment(0xC4, body);
  }
  JpegBuilder& sos(std::initializer_list<int> ids, int psv, int pt = 0, int table = 0) {
    FileBytes body = {static_cast<std::uint8_t>(ids.size())};
    for (int id : ids) body.insert(body.end(), {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(table << 4)});
    body.insert(body.end(), {static_cast<std::uint8_t>(psv), 0, static_cast<std::uint8_t>(pt)});
    return segment(0xDA, body);
  }
  JpegBuilder& dri(int interval) { return segment(0xDD, {static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)}); }
};

}  // namespace k5test
