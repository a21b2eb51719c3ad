#pragma once
// The lossless JPEG codec: the Huffman-coded predictive process with frame type SOF3. Huffman tables
// and their derivation, the bit reader and writer, row-by-row decoding and encoding with the seven
// predictors and restart intervals, the choice of predictor by counted bits, optimal and standard
// tables. The file's markers and segments are read and written by formats/ljpeg.cpp.
//
// Samples are at most 16 bits. Differences are taken modulo 2^16, so every difference lies in
// -32767 .. 32768 and category 16 stands for 32768 alone, with no extra bits.
//
// Every failure ends the coding at once by throwing CodecError; the entry that started the coding
// turns it into its error text. All state lives in the objects of one coding, so codings on
// different threads do not meet (the entries still hold the loader and saver locks).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace k5::ljpg {

struct CodecError {
  const char* text;
};
[[noreturn]] void fail(const char* text);
// Fills the numbers into the text; the result lives until the next formatted error on this thread.
[[noreturn]] void failf(const char* format, int a, int b = 0);

constexpr int kMaxCategory = 16;
constexpr int kCountSlots = 257;  // categories 0..256; slot 256 reserves the all-ones code
constexpr int kMaxComponents = 4;  // in one scan
constexpr int kTables = 4;

struct ComponentInfo {
  std::int16_t componentId = 0;     // as in the file
  std::int16_t componentIndex = 0;  // position in the frame
  std::int16_t hSampFactor = 1;
  std::int16_t vSampFactor = 1;
  std::int16_t dcTblNo = 0;  // Huffman table of this component in the scan
};

struct HuffmanTable {
  std::uint8_t bits[17] = {};  // bits[l]: codes of length l; bits[0] is 0
  std::uint8_t huffval[256] = {};
  bool sentTable = false;  // written to the file already
  // Encoding: each symbol's code and its length (0: the symbol has no code).
  std::uint16_t ehufco[256] = {};
  std::uint8_t ehufsi[256] = {};
  // Decoding, as in ITU-T T.81 Annex F.
  std::uint16_t mincode[17] = {};
  std::int32_t maxcode[18] = {};
  std::int16_t valptr[17] = {};
  // For each 8-bit look-ahead value, the length of the code that begins it (0: longer than 8 bits)
  // and that code's symbol.
  std::uint8_t numbits[256] = {};
  std::uint8_t value[256] = {};

  int symbolCount() const;
};
using HuffmanTables = std::array<std::unique_ptr<HuffmanTable>, kTables>;

// Derives the codes and the decoding tables from bits and huffval. Counts that do not make a prefix
// code (more codes of a length than the lengths before leave room for) are "Bogus DHT counts".
void FixHuffTbl(HuffmanTable& table);
// Optimal code lengths for the counts of categories 0..256 (ITU-T T.81 Annex K.2), limited to 16
// bits, with the all-ones code left unused. Fills bits and huffval and derives the table.
void GenHuffCoding(HuffmanTable& table, const std::int64_t (&freq)[kCountSlots]);
// Allocates the table when missing, copies the counts and symbols and clears its sent flag.
void AddHuffTable(std::unique_ptr<HuffmanTable>& table, const std::uint8_t (&bits)[17], const std::uint8_t* values);
// Table 0: ITU-T T.81 Table K.3, table 1: Table K.4, each continued with one code per length for
// categories 12 to 16, so that every difference of every precision has a code.
void LoadStdHuffTables(HuffmanTables& tables);

// The prediction of a sample from its left (ra), upper (rb) and upper-left (rc) neighbours.
inline int predict(int psv, int ra, int rb, int rc) {
  switch (psv) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    case 7: return (ra + rb) >> 1;
    default: return 0;
  }
}

// A difference reduced modulo 2^16 into -32767 .. 32768.
inline int wrapDifference(int d) {
  int w = static_cast<std::int16_t>(static_cast<std::uint16_t>(d));
  return w == -32768 ? 32768 : w;
}
// The category of a difference: the bit length of its magnitude.
// (2|d| + 1 is never 0, so this needs no test for a zero difference, which the counting of every
// candidate predictor would otherwise pay for in mispredicted branches.)
inline int categoryOf(int d) {
  unsigned a = static_cast<unsigned>(d < 0 ? -d : d);
  return 31 - __builtin_clz(2 * a + 1);
}

// ---- Decoding -------------------------------------------------------------------------------------

// The bits of the entropy-coded data. Reads stuffed 0xFF 0x00 as one 0xFF; at a marker it stops,
// leaves the marker unread and feeds zero bits; past the end of the data it feeds one-bits. Bits fed
// in place of data are counted, so that a scan that needed them can be reported as cut short.
class BitSource {
 public:
  BitSource(const std::uint8_t* data, std::size_t size, std::size_t pos) : data_(data), size_(size), pos_(pos) {}

  // Makes at least 57 bits available.
  void fill() {
    if (bits_ > 56) return;
    refill();
  }
  // The next n bits (1 to 32) without taking them; fill() first.
  std::uint32_t peek(int n) const {
    return static_cast<std::uint32_t>(buf_ >> (bits_ - n)) & static_cast<std::uint32_t>((std::uint64_t{1} << n) - 1);
  }
  void drop(int n) { bits_ -= n; }
  std::uint32_t get(int n) {
    std::uint32_t v = peek(n);
    bits_ -= n;
    return v;
  }
  // Forgets the bits held (before a restart marker); the next byte read is the first not yet held.
  void reset() {
    buf_ = 0;
    bits_ = 0;
    phantom_ = 0;
    marker_ = false;
  }
  void seek(std::size_t pos) { pos_ = pos; }
  // Where reading goes on when the bits held are forgotten.
  std::size_t position() const { return pos_; }
  // True when bits that the data did not hold have been taken.
  bool ranOut() const { return phantom_ > bits_; }

 private:
  void refill();

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
  std::uint64_t buf_ = 0;  // the valid bits are the low bits_ bits
  int bits_ = 0;
  int phantom_ = 0;  // of the valid bits, how many were fed in place of data (the lowest ones)
  bool marker_ = false;
};

struct DecompressInfo {
  int imageWidth = 0, imageHeight = 0, dataPrecision = 0;
  std::vector<ComponentInfo> compInfo;  // the frame's components
  int numComponents = 0;
  std::array<ComponentInfo*, kMaxComponents> curCompInfo = {};  // the scan's components
  int compsInScan = 0;
  std::array<int, 10> MCUmembership = {};
  HuffmanTables dcHuffTblPtrs;
  int Ss = 0;  // predictor selection value
  int Pt = 0;  // point transform
  int restartInterval = 0;  // in MCUs, from the file; 0 = none
  int restartInRows = 0;
  int restartRowsToGo = 0;
  int nextRestartNum = 0;
  // Where the segments and the entropy-coded data are read.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  // Called with each decoded row: the scan's samples, compsInScan per pixel, shifted by nothing.
  std::function<void(int row, const std::uint16_t* samples)> deliverRow;
};

// Checks the sampling factors and fills the MCU membership.
void DecoderStructInit(DecompressInfo& info);
// Checks and derives the scan's tables and sets up restarts.
void HuffDecoderInit(DecompressInfo& info);
// Decodes every row of the scan from info.pos on and hands each to deliverRow; info.pos ends where
// the marker search goes on.
void DecodeImage(DecompressInfo& info);

// ---- Encoding -------------------------------------------------------------------------------------

// Where the bytes of a file go.
using ByteSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// Entropy-coded output: bits packed from the top, every 0xFF byte followed by 0x00, and bytes handed
// to the sink in large blocks.
class BitSink {
 public:
  explicit BitSink(ByteSink sink) : sink_(std::move(sink)) { buffer_.reserve(kBlock + 16); }
  ~BitSink() = default;
  BitSink(const BitSink&) = delete;
  BitSink& operator=(const BitSink&) = delete;

  // Puts the low `size` bits of value (size 0 to 31).
  void put(std::uint32_t value, int size) {
    acc_ = (acc_ << size) | (value & ((std::uint64_t{1} << size) - 1));
    count_ += size;
    if (count_ >= 32) emitWord();
  }
  // Completes the last byte with one-bits.
  void padToByte();
  // Bytes outside the entropy-coded data (markers and segments); only on a byte boundary.
  void raw(const std::uint8_t* bytes, std::size_t count);
  void raw(std::initializer_list<std::uint8_t> bytes) { raw(bytes.begin(), bytes.size()); }
  void flush();

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  void emitWord();
  void emitByte(std::uint8_t b) {
    buffer_.push_back(b);
    if (b == 0xFF) buffer_.push_back(0);
  }

  ByteSink sink_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t acc_ = 0;  // the pending bits are the low count_ bits
  int count_ = 0;
};

struct CompressInfo {
  int imageWidth = 0, imageHeight = 0, dataPrecision = 0;
  std::vector<ComponentInfo> compInfo;
  int numComponents = 0;
  std::array<ComponentInfo*, kMaxComponents> curCompInfo = {};
  int compsInScan = 0;
  std::array<int, 10> MCUmembership = {};
  HuffmanTables dcHuffTblPtrs;
  int Ss = 0;
  int Pt = 0;
  int restartInRows = 0;  // 0: no restart markers
  int restartRowsToGo = 0;
  int nextRestartNum = 0;
  // The image as the scan codes it: imageWidth × imageHeight pixels in raster order, compsInScan
  // samples each, already at the precision (and point transform) of the file.
  const std::uint16_t* mcuTable = nullptr;
  // The candidate predictors, in order of preference on equal cost.
  std::vector<int> psvSet = {1, 2, 3, 4, 5, 6, 7};
};

// Counts of difference categories, per candidate predictor and table number.
struct FrequencyCounts {
  std::vector<int> psvSet;
  // counts[candidate][table][category]
  std::vector<std::array<std::array<std::int64_t, kCountSlots>, kTables>> counts;
  std::array<bool, kTables> used = {};
};

void HuffEncoderInit(CompressInfo& info);
// Counts the category of every difference of the image for each candidate predictor.
FrequencyCounts FreqCountAllSelValue(const CompressInfo& info);
// The bits that the counts of one candidate cost with the given tables.
std::int64_t EmitBitsSum(const FrequencyCounts& counts, int candidate, const HuffmanTables& tables);
// Standard tables: the cheapest candidate becomes Ss (the earlier one on equal cost).
void StdPickSelValue(CompressInfo& info);
// Optimal tables: builds them for every candidate and keeps the cheapest candidate with its tables.
void HuffOptimize(CompressInfo& info);
// Codes every row of the image (and, with restarts, the restart markers between them).
void HuffEncode(CompressInfo& info, BitSink& out);
// Pads the last byte.
void HuffEncoderTerm(BitSink& out);

}  // namespace k5::ljpg
