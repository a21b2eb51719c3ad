#pragma once
// 256-bit byte counters (the read and written totals of every device and medium) and numbers in
// English words.

#include <cstdint>
#include <string>

namespace k5 {

// Sixteen 16-bit limbs, least significant first; stored as such in the database's drive records.
struct INT256 {
  std::uint16_t limb[16] = {};
};

void add256(INT256& counter, unsigned int n);
void add256i(INT256& counter, unsigned int n);  // n ≤ 65,535
// The counter as the count of its largest unit in words, e.g. "one hundred twenty megabytes".
std::string sprint256(const INT256& counter);
// n in words followed by the unit name; "unknown" for the unit "unknown".
std::string sprint256i(long long n, const std::string& unit);
// Appends n in words, each word followed by a blank, without a unit.
void strcat256(std::string& text, long long n);

}  // namespace k5
