// Decoding of one lossless scan: bits, Huffman symbols, differences, predictors and restarts.
#include <algorithm>
#include <cstdio>

#include "formats/ljpg/ljpg.h"

namespace k5::ljpg {

void BitSource::refill() {
  while (bits_ <= 56) {
    std::uint32_t c;
    if (marker_) {
      // The data of this interval ended at a marker: zero bits until it is read.
      c = 0;
      phantom_ = std::min(phantom_, bits_ + 1) + 8;
    } else if (pos_ >= size_) {
      // Past the end of the file: one-bits, which run into the unused all-ones code.
      c = 0xFF;
      phantom_ = std::min(phantom_, bits_ + 1) + 8;
    } else {
      c = data_[pos_];
      if (c == 0xFF) {
        if (pos_ + 1 < size_ && data_[pos_ + 1] == 0) {
          pos_ += 2;
        } else {
          // A marker: it stays unread for whoever looks for it next.
          marker_ = true;
          continue;
        }
      } else {
        ++pos_;
      }
    }
    buf_ = (buf_ << 8) | c;
    bits_ += 8;
  }
}

namespace {

// One difference: its Huffman symbol (the category), then that many extra bits.
inline int decodeDifference(BitSource& in, const HuffmanTable& t) {
  in.fill();
  std::uint32_t look = in.peek(8);
  int s;
  if (int known = t.numbits[look]) {
    in.drop(known);
    s = t.value[look];
  } else {
    std::uint32_t code16 = in.peek(16);
    int l = 9;
    std::int32_t code = 0;
    for (; l <= 16; ++l) {
      code = static_cast<std::int32_t>(code16 >> (16 - l));
      if (code <= t.maxcode[l]) break;
    }
    if (l > 16) fail("Corrupt JPEG data: bad Huffman code");
    if (code < t.mincode[l]) fail("Corrupt JPEG data: bad Huffman code");
    in.drop(l);
    s = t.huffval[t.valptr[l] + code - t.mincode[l]];
  }
  if (s == 0) return 0;
  if (s < 16) {
    int v = static_cast<int>(in.get(s));
    return v < (1 << (s - 1)) ? v + 1 - (1 << s) : v;
  }
  // Category 16 is the one difference 32768; anything above is no lossless category.
  if (s == 16) return 32768;
  fail("Corrupt JPEG data: bad Huffman code");
}

struct ScanState {
  BitSource in;
  const HuffmanTable* tables[kMaxComponents];
  int n;
  int width;
  int firstPrediction;
};

// A first row: the first sample from the mid-range value, every other from its left neighbour.
void DecodeFirstRow(ScanState& s, std::uint16_t* cur) {
  const int n = s.n;
  for (int k = 0; k < n; ++k)
    cur[k] = static_cast<std::uint16_t>(s.firstPrediction + decodeDifference(s.in, *s.tables[k]));
  for (int x = 1; x < s.width; ++x)
    for (int k = 0; k < n; ++k) {
      int i = x * n + k;
      cur[i] = static_cast<std::uint16_t>(cur[i - n] + decodeDifference(s.in, *s.tables[k]));
    }
}

template <int PSV>
void decodeRow(ScanState& s, std::uint16_t* cur, const std::uint16_t* prev) {
  const int n = s.n;
  for (int k = 0; k < n; ++k) cur[k] = static_cast<std::uint16_t>(prev[k] + decodeDifference(s.in, *s.tables[k]));
  for (int x = 1; x < s.width; ++x)
    for (int k = 0; k < n; ++k) {
      int i = x * n + k;
      int p = predict(PSV, cur[i - n], prev[i], prev[i - n]);
      cur[i] = static_cast<std::uint16_t>(p + decodeDifference(s.in, *s.tables[k]));
    }
}

void decodeRowWith(int psv, ScanState& s, std::uint16_t* cur, const std::uint16_t* prev) {
  switch (psv) {
    case 1: return decodeRow<1>(s, cur, prev);
    case 2: return decodeRow<2>(s, cur, prev);
    case 3: return decodeRow<3>(s, cur, prev);
    case 4: return decodeRow<4>(s, cur, prev);
    case 5: return decodeRow<5>(s, cur, prev);
    case 6: return decodeRow<6>(s, cur, prev);
    case 7: return decodeRow<7>(s, cur, prev);
    default: return decodeRow<0>(s, cur, prev);
  }
}

// Reads the restart marker that must come next.
void processRestart(DecompressInfo& info, BitSource& in) {
  if (in.ranOut()) fail("Premature end of JPEG file");
  std::size_t p = in.position();
  int marker = -1;
  while (p < info.size) {
    if (info.data[p++] != 0xFF) continue;
    while (p < info.size && info.data[p] == 0xFF) ++p;
    if (p >= info.size) break;
    int c = info.data[p++];
    if (c != 0) {
      marker = c;
      break;
    }
  }
  if (marker != 0xD0 + info.nextRestartNum) fail("Error: Corrupt JPEG data.  Exiting...");
  in.seek(p);
  in.reset();
  info.restartRowsToGo = info.restartInRows;
  info.nextRestartNum = (info.nextRestartNum + 1) & 7;
}

}  // namespace

void DecoderStructInit(DecompressInfo& info) {
  for (int i = 0; i < info.numComponents; ++i)
    if (info.compInfo[static_cast<std::size_t>(i)].hSampFactor != 1 ||
        info.compInfo[static_cast<std::size_t>(i)].vSampFactor != 1)
      fail("Error: Downsampling is not supported.");
  if (info.compsInScan < 1 || info.compsInScan > kMaxComponents) fail("Too many components for interleaved scan");
  info.MCUmembership = {};
  for (int i = 0; i < info.compsInScan; ++i) info.MCUmembership[static_cast<std::size_t>(i)] = i;
}

void HuffDecoderInit(DecompressInfo& info) {
  for (int k = 0; k < info.compsInScan; ++k) {
    int tbl = info.curCompInfo[static_cast<std::size_t>(k)]->dcTblNo;
    if (tbl < 0 || tbl >= kTables || !info.dcHuffTblPtrs[static_cast<std::size_t>(tbl)])
      fail("Error: Use of undefined Huffman table");
    FixHuffTbl(*info.dcHuffTblPtrs[static_cast<std::size_t>(tbl)]);
  }
  // Restarts are counted in rows, so an interval must be a whole number of them.
  if (info.restartInterval > 0 && (info.restartInterval % info.imageWidth) != 0)
    fail("Restart interval is not a whole number of rows");
  info.restartInRows = info.restartInterval / info.imageWidth;
  info.restartRowsToGo = info.restartInRows;
  info.nextRestartNum = 0;
}

void DecodeImage(DecompressInfo& info) {
  ScanState s{BitSource(info.data, info.size, info.pos), {}, info.compsInScan, info.imageWidth, 0};
  for (int k = 0; k < s.n; ++k)
    s.tables[k] = info.dcHuffTblPtrs[static_cast<std::size_t>(info.curCompInfo[static_cast<std::size_t>(k)]->dcTblNo)].get();
  int shift = info.dataPrecision - info.Pt - 1;
  s.firstPrediction = shift >= 0 && shift <= 31 ? 1 << shift : 0;
  if (info.Ss < 1 || info.Ss > 7) std::fputs("Warning: Undefined PSV\n", stderr);

  std::size_t rowSamples = static_cast<std::size_t>(info.imageWidth) * static_cast<std::size_t>(s.n);
  std::vector<std::uint16_t> mcuROW1, mcuROW2;
  try {
    mcuROW1.resize(rowSamples);
  } catch (const std::bad_alloc&) {
    fail("Not enough memory for mcuROW1");
  }
  try {
    mcuROW2.resize(rowSamples);
  } catch (const std::bad_alloc&) {
    fail("Not enough memory for mcuROW2");
  }
  std::uint16_t* prev = mcuROW1.data();
  std::uint16_t* cur = mcuROW2.data();

  bool restarts = info.restartInRows > 0;
  DecodeFirstRow(s, prev);
  if (restarts) --info.restartRowsToGo;
  if (s.in.ranOut()) fail("Premature end of JPEG file");
  info.deliverRow(0, prev);
  for (int y = 1; y < info.imageHeight; ++y) {
    if (restarts && info.restartRowsToGo == 0) {
      processRestart(info, s.in);
      DecodeFirstRow(s, cur);
      --info.restartRowsToGo;
    } else {
      if (restarts) --info.restartRowsToGo;
      decodeRowWith(info.Ss, s, cur, prev);
    }
    // Rows decoded from bits that the file does not hold are not the picture.
    if (s.in.ranOut()) fail("Premature end of JPEG file");
    info.deliverRow(y, cur);
    std::swap(prev, cur);
  }
  info.pos = s.in.position();
}

}  // namespace k5::ljpg
