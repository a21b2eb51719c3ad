// Encoding of one lossless scan: the bit writer, predictor selection by counted bits, optimal
// tables and the coding of every row.
#include "formats/ljpg/ljpg.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace k5::ljpg {

void BitSink::emitWord() {
  auto word = static_cast<std::uint32_t>(acc_ >> (count_ - 32));
  count_ -= 32;
  // Most words hold no 0xFF byte and go out in one piece.
  std::uint32_t inverted = ~word;
  bool hasFF = ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
  if (!hasFF) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                         static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    buffer_.insert(buffer_.end(), b, b + 4);
  } else {
    emitByte(static_cast<std::uint8_t>(word >> 24));
    emitByte(static_cast<std::uint8_t>(word >> 16));
    emitByte(static_cast<std::uint8_t>(word >> 8));
    emitByte(static_cast<std::uint8_t>(word));
  }
  if (buffer_.size() >= kBlock) flush();
}

void BitSink::padToByte() {
  // Seven one-bits complete any partial byte; what is left over is not a whole byte and goes.
  acc_ = (acc_ << 7) | 0x7F;
  count_ += 7;
  while (count_ >= 8) {
    emitByte(static_cast<std::uint8_t>(acc_ >> (count_ - 8)));
    count_ -= 8;
  }
  acc_ = 0;
  count_ = 0;
}

void BitSink::raw(const std::uint8_t* bytes, std::size_t count) {
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (buffer_.size() >= kBlock) flush();
}

void BitSink::flush() {
  if (!buffer_.empty()) sink_(buffer_.data(), buffer_.size());
  buffer_.clear();
}

namespace {

// The difference of a sample from its prediction, modulo 2^16.
inline int differenceOf(int sample, int prediction) { return wrapDifference(sample - prediction); }

inline void encodeDifference(BitSink& out, const HuffmanTable& t, int d) {
  int s = categoryOf(d);
  int size = t.ehufsi[s];
  if (size == 0) [[unlikely]]
    fail("Huffman table has no code for a difference");
  // The extra bits: the low s bits of d, or of d - 1 when d is negative; none for category 16
  // (and none, trivially, for 0).
  int extraBits = s & 15;
  std::uint32_t extra = static_cast<std::uint32_t>(d + (d >> 31)) & ((1u << extraBits) - 1);
  out.put((static_cast<std::uint32_t>(t.ehufco[s]) << extraBits) | extra, size + extraBits);
}

struct RowCoder {
  const HuffmanTable* tables[kMaxComponents];
  int n;
  int width;
  int firstPrediction;
};

void EncodeFirstRow(const RowCoder& c, BitSink& out, const std::uint16_t* cur) {
  for (int k = 0; k < c.n; ++k) encodeDifference(out, *c.tables[k], differenceOf(cur[k], c.firstPrediction));
  for (int x = 1; x < c.width; ++x)
    for (int k = 0; k < c.n; ++k) {
      int i = x * c.n + k;
      encodeDifference(out, *c.tables[k], differenceOf(cur[i], cur[i - c.n]));
    }
}

template <int PSV>
void encodeRow(const RowCoder& c, BitSink& out, const std::uint16_t* cur, const std::uint16_t* prev) {
  const int n = c.n;
  for (int k = 0; k < n; ++k) encodeDifference(out, *c.tables[k], differenceOf(cur[k], prev[k]));
  for (int x = 1; x < c.width; ++x)
    for (int k = 0; k < n; ++k) {
      int i = x * n + k;
      encodeDifference(out, *c.tables[k], differenceOf(cur[i], predict(PSV, cur[i - n], prev[i], prev[i - n])));
    }
}

void encodeRowWith(int psv, const RowCoder& c, BitSink& out, const std::uint16_t* cur, const std::uint16_t* prev) {
  switch (psv) {
    case 1: return encodeRow<1>(c, out, cur, prev);
    case 2: return encodeRow<2>(c, out, cur, prev);
    case 3: return encodeRow<3>(c, out, cur, prev);
    case 4: return encodeRow<4>(c, out, cur, prev);
    case 5: return encodeRow<5>(c, out, cur, prev);
    case 6: return encodeRow<6>(c, out, cur, prev);
    case 7: return encodeRow<7>(c, out, cur, prev);
    default: fail("Undefined PSV");
  }
}

int firstPredictionOf(int precision, int pt) {
  int shift = precision - pt - 1;
  return shift >= 0 && shift <= 31 ? 1 << shift : 0;
}

std::size_t rowSamples(const CompressInfo& info) {
  return static_cast<std::size_t>(info.imageWidth) * static_cast<std::size_t>(info.compsInScan);
}

int tableOf(const CompressInfo& info, int k) { return info.curCompInfo[static_cast<std::size_t>(k)]->dcTblNo; }

// Category counts of one row: [table][candidate][category].
using RowCounts = std::uint32_t[kTables][7][kMaxCategory + 1];
constexpr int kStride = kMaxCategory + 1;

inline int categoryOfWrapped(int d) { return categoryOf(static_cast<std::int16_t>(static_cast<std::uint16_t>(d))); }

// Counts, for the samples from `from` to `to` of a row, the category of their differences under
// each candidate predictor. A category does not change when -32768 stands for 32768, so the
// difference is only cut to 16 bits.
void countSamples(const std::uint16_t* cur, const std::uint16_t* prev, int from, int to, int n, const int* tbl,
                  const int* psv, int m, RowCounts& counts) {
  for (int i = from; i < to; ++i) {
    int ra = cur[i - n], rb = prev[i], rc = prev[i - n], v = cur[i];
    std::uint32_t* c = &counts[tbl[i % n]][0][0];
    for (int j = 0; j < m; ++j) ++c[j * kStride + categoryOfWrapped(v - predict(psv[j], ra, rb, rc))];
  }
}

#if defined(__SSE2__)
// The same for all seven predictors in order, eight samples at a time in 16-bit lanes: the
// differences wrap modulo 2^16 there as they must, and the halved differences of predictors 5 to 7
// are formed without the 17th bit. The category is the exponent of the magnitude as a float.
int countSamplesAllSeven(const std::uint16_t* cur, const std::uint16_t* prev, int from, int to, int n, const int* tbl,
                         RowCounts& counts) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32(126);
  alignas(16) std::int16_t cats[7][8];
  auto categories = [&](__m128i d, std::int16_t* out) {
    __m128i sign = _mm_srai_epi16(d, 15);
    __m128i a = _mm_sub_epi16(_mm_xor_si128(d, sign), sign);  // |d|, 32768 for -32768
    __m128i lo = _mm_unpacklo_epi16(a, zero), hi = _mm_unpackhi_epi16(a, zero);
    __m128i elo = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(lo)), 23), bias);
    __m128i ehi = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(hi)), 23), bias);
    // 0 converts to the exponent 0, which leaves -126: category 0.
    __m128i c = _mm_max_epi16(_mm_packs_epi32(elo, ehi), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(out), c);
  };
  int i = from;
  int k = from % n;
  for (; i + 8 <= to; i += 8) {
    auto load = [](const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i v = load(cur + i), ra = load(cur + i - n), rb = load(prev + i), rc = load(prev + i - n);
    // floor((x - y) / 2) = (x >> 1) - (y >> 1) - (~x & y & 1)
    auto halfDifference = [&](__m128i x, __m128i y) {
      __m128i borrow = _mm_and_si128(_mm_andnot_si128(x, y), one);
      return _mm_sub_epi16(_mm_sub_epi16(_mm_srli_epi16(x, 1), _mm_srli_epi16(y, 1)), borrow);
    };
    categories(_mm_sub_epi16(v, ra), cats[0]);
    categories(_mm_sub_epi16(v, rb), cats[1]);
    categories(_mm_sub_epi16(v, rc), cats[2]);
    categories(_mm_sub_epi16(v, _mm_sub_epi16(_mm_add_epi16(ra, rb), rc)), cats[3]);
    categories(_mm_sub_epi16(v, _mm_add_epi16(ra, halfDifference(rb, rc))), cats[4]);
    categories(_mm_sub_epi16(v, _mm_add_epi16(rb, halfDifference(ra, rc))), cats[5]);
    // (a + b) >> 1 without the carry: (a & b) + ((a ^ b) >> 1)
    categories(_mm_sub_epi16(v, _mm_add_epi16(_mm_and_si128(ra, rb), _mm_srli_epi16(_mm_xor_si128(ra, rb), 1))), cats[6]);
    for (int t = 0; t < 8; ++t) {
      std::uint32_t* c = &counts[tbl[k]][0][0];
      for (int j = 0; j < 7; ++j) ++c[j * kStride + cats[j][t]];
      if (++k == n) k = 0;
    }
  }
  return i;
}
#endif

// Counts every sample of a row but the first pixel's.
void countRow(const std::uint16_t* cur, const std::uint16_t* prev, int w, int n, const int* tbl, const int* psv, int m,
              bool allSeven, RowCounts& counts) {
  int from = n, to = w * n;
#if defined(__SSE2__)
  if (allSeven) from = countSamplesAllSeven(cur, prev, from, to, n, tbl, counts);
#else
  (void)allSeven;
#endif
  countSamples(cur, prev, from, to, n, tbl, psv, m, counts);
}

}  // namespace

void HuffEncoderInit(CompressInfo& info) {
  info.restartRowsToGo = info.restartInRows;
  info.nextRestartNum = 0;
  info.MCUmembership = {};
  for (int i = 0; i < info.compsInScan; ++i) info.MCUmembership[static_cast<std::size_t>(i)] = i;
}

FrequencyCounts FreqCountAllSelValue(const CompressInfo& info) {
  FrequencyCounts fc;
  fc.psvSet = info.psvSet;
  int m = static_cast<int>(fc.psvSet.size());
  if (m < 1 || m > 7) fail("Undefined PSV");
  for (int v : fc.psvSet)
    if (v < 1 || v > 7) fail("Undefined PSV");
  try {
    fc.counts.resize(static_cast<std::size_t>(m));
  } catch (const std::bad_alloc&) {
    fail("Not enough memory for frequency counts");
  }
  for (auto& perTable : fc.counts)
    for (auto& c : perTable) c.fill(0);
  const int n = info.compsInScan, w = info.imageWidth, h = info.imageHeight;
  int tbl[kMaxComponents];
  for (int k = 0; k < n; ++k) {
    tbl[k] = tableOf(info, k);
    fc.used[static_cast<std::size_t>(tbl[k])] = true;
  }

  // Differences that do not depend on the predictor (the first row, the first column) count for
  // every candidate alike.
  std::array<std::array<std::int64_t, kCountSlots>, kTables> common{};
  const std::uint16_t* img = info.mcuTable;
  std::size_t row = rowSamples(info);
  int first = firstPredictionOf(info.dataPrecision, info.Pt);
  for (int k = 0; k < n; ++k) ++common[static_cast<std::size_t>(tbl[k])][static_cast<std::size_t>(categoryOf(differenceOf(img[k], first)))];
  for (int x = 1; x < w; ++x)
    for (int k = 0; k < n; ++k) {
      int i = x * n + k;
      ++common[static_cast<std::size_t>(tbl[k])][static_cast<std::size_t>(categoryOf(differenceOf(img[i], img[i - n])))];
    }

  // The candidates' own counts, per table, in small arrays of categories 0..16 for speed; 32-bit
  // counts for one row at a time, added up after each row.
  std::array<std::array<std::array<std::int64_t, kMaxCategory + 1>, 7>, kTables> own{};
  RowCounts rowCounts{};
  int psv[7];
  for (int j = 0; j < m; ++j) psv[j] = fc.psvSet[static_cast<std::size_t>(j)];
  bool allSeven = m == 7;
  for (int j = 0; j < m; ++j) allSeven = allSeven && psv[j] == j + 1;
  for (int y = 1; y < h; ++y) {
    const std::uint16_t* cur = img + row * static_cast<std::size_t>(y);
    const std::uint16_t* prev = cur - row;
    for (int k = 0; k < n; ++k) ++common[static_cast<std::size_t>(tbl[k])][static_cast<std::size_t>(categoryOf(differenceOf(cur[k], prev[k])))];
    countRow(cur, prev, w, n, tbl, psv, m, allSeven, rowCounts);
    for (int t = 0; t < kTables; ++t)
      for (int j = 0; j < m; ++j)
        for (int c = 0; c <= kMaxCategory; ++c) {
          own[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)][static_cast<std::size_t>(c)] += rowCounts[t][j][c];
          rowCounts[t][j][c] = 0;
        }
  }
  for (int j = 0; j < m; ++j)
    for (int t = 0; t < kTables; ++t)
      for (int s = 0; s < kCountSlots; ++s)
        fc.counts[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] =
            common[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] +
            (s <= kMaxCategory ? own[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)][static_cast<std::size_t>(s)] : 0);
  return fc;
}

std::int64_t EmitBitsSum(const FrequencyCounts& fc, int candidate, const HuffmanTables& tables) {
  std::int64_t sum = 0;
  for (int t = 0; t < kTables; ++t) {
    if (!fc.used[static_cast<std::size_t>(t)] || !tables[static_cast<std::size_t>(t)]) continue;
    const auto& counts = fc.counts[static_cast<std::size_t>(candidate)][static_cast<std::size_t>(t)];
    const HuffmanTable& table = *tables[static_cast<std::size_t>(t)];
    for (int s = 0; s <= kMaxCategory; ++s) {
      sum += counts[static_cast<std::size_t>(s)] * table.ehufsi[s];
      // Extra bits: as many as the category, except category 16, which has none.
      if (s < kMaxCategory) sum += counts[static_cast<std::size_t>(s)] * s;
    }
  }
  return sum;
}

void StdPickSelValue(CompressInfo& info) {
  FrequencyCounts fc = FreqCountAllSelValue(info);
  int best = 0;
  std::int64_t bestCost = EmitBitsSum(fc, 0, info.dcHuffTblPtrs);
  for (int j = 1; j < static_cast<int>(fc.psvSet.size()); ++j) {
    std::int64_t cost = EmitBitsSum(fc, j, info.dcHuffTblPtrs);
    if (cost < bestCost) {
      bestCost = cost;
      best = j;
    }
  }
  info.Ss = fc.psvSet[static_cast<std::size_t>(best)];
}

void HuffOptimize(CompressInfo& info) {
  FrequencyCounts fc = FreqCountAllSelValue(info);
  auto build = [&](int candidate, HuffmanTables& tables) {
    for (int t = 0; t < kTables; ++t) {
      if (!fc.used[static_cast<std::size_t>(t)]) continue;
      auto& table = tables[static_cast<std::size_t>(t)];
      if (!table) table = std::make_unique<HuffmanTable>();
      std::int64_t freq[kCountSlots];
      const auto& counts = fc.counts[static_cast<std::size_t>(candidate)][static_cast<std::size_t>(t)];
      for (int s = 0; s < kCountSlots; ++s) freq[s] = counts[static_cast<std::size_t>(s)];
      GenHuffCoding(*table, freq);
    }
    return EmitBitsSum(fc, candidate, tables);
  };
  int best = 0;
  std::int64_t bestCost = build(0, info.dcHuffTblPtrs);
  HuffmanTables second;
  for (int j = 1; j < static_cast<int>(fc.psvSet.size()); ++j) {
    std::int64_t cost = build(j, second);
    if (cost < bestCost) {
      bestCost = cost;
      best = j;
      std::swap(info.dcHuffTblPtrs, second);
    }
  }
  info.Ss = fc.psvSet[static_cast<std::size_t>(best)];
  for (auto& t : info.dcHuffTblPtrs)
    if (t) t->sentTable = false;
}

void HuffEncode(CompressInfo& info, BitSink& out) {
  RowCoder c{{}, info.compsInScan, info.imageWidth, firstPredictionOf(info.dataPrecision, info.Pt)};
  for (int k = 0; k < c.n; ++k) {
    const auto& table = info.dcHuffTblPtrs[static_cast<std::size_t>(tableOf(info, k))];
    if (!table) failf("Huffman table 0x%02x was not defined", tableOf(info, k));
    c.tables[k] = table.get();
  }
  std::size_t row = rowSamples(info);
  bool restarts = info.restartInRows > 0;
  const std::uint16_t* img = info.mcuTable;
  EncodeFirstRow(c, out, img);
  if (restarts) --info.restartRowsToGo;
  for (int y = 1; y < info.imageHeight; ++y) {
    const std::uint16_t* cur = img + row * static_cast<std::size_t>(y);
    if (restarts && info.restartRowsToGo == 0) {
      out.padToByte();
      out.raw({0xFF, static_cast<std::uint8_t>(0xD0 + info.nextRestartNum)});
      info.nextRestartNum = (info.nextRestartNum + 1) & 7;
      info.restartRowsToGo = info.restartInRows - 1;
      EncodeFirstRow(c, out, cur);
    } else {
      if (restarts) --info.restartRowsToGo;
      encodeRowWith(info.Ss, c, out, cur, cur - row);
    }
  }
}

void HuffEncoderTerm(BitSink& out) {
  out.padToByte();
  out.flush();
}

}  // namespace k5::ljpg
