#pragma once
// Selection networks that find the middle element of 9 or 25 values: Batcher's odd-even merge sort
// for the next power of two, cut to n wires (the missing wires count as values above all others, so
// every comparator that touches them changes nothing), then pruned back from the middle output to
// the comparators it depends on. A network sorts, or selects, every input when it does so for every
// input of zeros and ones; the tests check all 2^n of them.
//
// The median filter runs them on keys (grey << 16 | scan index), which are all different, so the
// element a network selects is exactly the one a stable sort by grey puts at index n / 2.

#include <array>
#include <cstddef>

namespace k5 {

struct Comparator {
  unsigned char lo, hi;  // after it: the smaller value on wire lo, the larger on wire hi
  bool lowUsed, highUsed;  // whether a later comparator or the output reads that wire
};

struct SelectionNetwork {
  std::array<Comparator, 256> comparators{};
  std::size_t size = 0;
  int wires = 0, output = 0;
};

constexpr SelectionNetwork middleSelection(int n) {
  int p2 = 1;
  while (p2 < n) p2 *= 2;
  std::array<Comparator, 1024> all{};
  std::size_t count = 0;
  for (int p = 1; p < p2; p *= 2)
    for (int k = p; k >= 1; k /= 2)
      for (int j = k % p; j + k < p2; j += 2 * k)
        for (int i = 0; i < k && i + j + k < p2; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
            all[count++] = Comparator{static_cast<unsigned char>(i + j), static_cast<unsigned char>(i + j + k), true,
                                      true};
  // Back from the output: a comparator none of whose wires is read later is left out.
  std::array<bool, 64> live{};
  const int output = n / 2;
  live[static_cast<std::size_t>(output)] = true;
  std::array<bool, 1024> kept{};
  for (std::size_t c = count; c-- > 0;) {
    Comparator& cmp = all[c];
    cmp.lowUsed = live[cmp.lo];
    cmp.highUsed = live[cmp.hi];
    if (cmp.lowUsed || cmp.highUsed) {
      kept[c] = true;
      live[cmp.lo] = live[cmp.hi] = true;
    }
  }
  SelectionNetwork net;
  net.wires = n;
  net.output = output;
  for (std::size_t c = 0; c < count; ++c)
    if (kept[c]) net.comparators[net.size++] = all[c];
  return net;
}

inline constexpr SelectionNetwork kMedianOf9 = middleSelection(9);
inline constexpr SelectionNetwork kMedianOf25 = middleSelection(25);

}  // namespace k5
