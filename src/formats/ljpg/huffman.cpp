// Huffman tables of the lossless codec: derivation, optimal tables and the standard tables.
#include <cstdio>
#include <limits>

#include "formats/ljpg/ljpg.h"

namespace k5::ljpg {

void fail(const char* text) { throw CodecError{text}; }

void failf(const char* format, int a, int b) {
  thread_local char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  throw CodecError{text};
}

int HuffmanTable::symbolCount() const {
  int n = 0;
  for (int l = 1; l <= 16; ++l) n += bits[l];
  return n;
}

void FixHuffTbl(HuffmanTable& t) {
  int total = t.symbolCount();
  if (total > 256) fail("Bogus DHT counts");

  // Code lengths in order, then the codes: consecutive within a length, doubled when it grows.
  std::uint8_t huffsize[257];
  std::uint16_t huffcode[257];
  int p = 0;
  for (int l = 1; l <= 16; ++l)
    for (int i = 0; i < t.bits[l]; ++i) huffsize[p++] = static_cast<std::uint8_t>(l);
  huffsize[p] = 0;
  std::uint32_t code = 0;
  int size = huffsize[0];
  p = 0;
  while (huffsize[p]) {
    while (huffsize[p] == size) {
      huffcode[p++] = static_cast<std::uint16_t>(code);
      ++code;
    }
    // A length whose codes do not fit in it is no prefix code: its last code would collide.
    if (code > (std::uint32_t{1} << size)) fail("Bogus DHT counts");
    code <<= 1;
    ++size;
  }

  for (auto& s : t.ehufsi) s = 0;
  for (int k = 0; k < p; ++k) {
    t.ehufco[t.huffval[k]] = huffcode[k];
    t.ehufsi[t.huffval[k]] = huffsize[k];
  }

  p = 0;
  for (int l = 1; l <= 16; ++l) {
    if (t.bits[l]) {
      t.valptr[l] = static_cast<std::int16_t>(p);
      t.mincode[l] = huffcode[p];
      p += t.bits[l];
      t.maxcode[l] = huffcode[p - 1];
    } else {
      t.valptr[l] = 0;
      t.mincode[l] = 0;
      t.maxcode[l] = -1;
    }
  }
  t.maxcode[17] = 0xFFFFF;

  for (auto& n : t.numbits) n = 0;
  for (int k = 0; k < p; ++k) {
    int l = huffsize[k];
    if (l > 8) break;
    int first = huffcode[k] << (8 - l);
    int last = first | ((1 << (8 - l)) - 1);
    for (int v = first; v <= last; ++v) {
      t.numbits[v] = static_cast<std::uint8_t>(l);
      t.value[v] = t.huffval[k];
    }
  }
}

void GenHuffCoding(HuffmanTable& t, const std::int64_t (&counts)[kCountSlots]) {
  std::int64_t freq[kCountSlots];
  int codesize[kCountSlots] = {};
  int others[kCountSlots];
  for (int i = 0; i < kCountSlots; ++i) {
    freq[i] = counts[i];
    others[i] = -1;
  }
  // The reserved symbol takes the all-ones code, so no code is all ones.
  freq[256] = 1;

  for (;;) {
    // The smallest and the second-smallest nonzero counts; on equal counts the later symbol.
    int c1 = -1, c2 = -1;
    std::int64_t v = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < kCountSlots; ++i)
      if (freq[i] && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    v = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < kCountSlots; ++i)
      if (freq[i] && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    if (c2 < 0) break;

    freq[c1] += freq[c2];
    freq[c2] = 0;
    ++codesize[c1];
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codesize[c1];
    }
    others[c1] = c2;
    ++codesize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codesize[c2];
    }
  }

  int bits[33] = {};
  for (int i = 0; i < kCountSlots; ++i)
    if (codesize[i]) {
      if (codesize[i] > 32) failf("Huffman code size table overflow: codesize[%d]=%d", i, codesize[i]);
      ++bits[codesize[i]];
    }

  // No code longer than 16 bits (Figure K.3): a pair of the longest codes becomes one code a bit
  // shorter and a prefix for two codes at a shorter length that has codes.
  for (int i = 32; i > 16; --i)
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  // The reserved code is one of the longest (counts of nothing at all leave a table of no codes).
  int i = 16;
  while (i > 0 && bits[i] == 0) --i;
  if (i > 0) bits[i] -= 1;

  for (int l = 0; l <= 16; ++l) t.bits[l] = static_cast<std::uint8_t>(l == 0 ? 0 : bits[l]);
  int p = 0;
  for (int l = 1; l <= 32; ++l)
    for (int s = 0; s < 256; ++s)
      if (codesize[s] == l && p < 256) t.huffval[p++] = static_cast<std::uint8_t>(s);
  t.sentTable = false;
  FixHuffTbl(t);
}

void AddHuffTable(std::unique_ptr<HuffmanTable>& table, const std::uint8_t (&bits)[17], const std::uint8_t* values) {
  if (!table) table = std::make_unique<HuffmanTable>();
  int n = 0;
  for (int l = 0; l <= 16; ++l) {
    table->bits[l] = l == 0 ? 0 : bits[l];
    n += table->bits[l];
  }
  for (int k = 0; k < n && k < 256; ++k) table->huffval[k] = values[k];
  table->sentTable = false;
}

void LoadStdHuffTables(HuffmanTables& tables) {
  // Table K.3 (luminance DC) has codes of 2 to 9 bits for categories 0 to 11; K.4 (chrominance DC)
  // of 2 to 11 bits. Each goes on with one code per length for categories 12 to 16; the all-ones
  // code of the longest length stays free.
  static const std::uint8_t kLumBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  static const std::uint8_t kChromBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  static const std::uint8_t kValues[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  AddHuffTable(tables[0], kLumBits, kValues);
  AddHuffTable(tables[1], kChromBits, kValues);
}

}  // namespace k5::ljpg
