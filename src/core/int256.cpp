/*
 * Counts bytes in a 256-bit number and writes amounts out in English words. Additions go in
 * through add256, which feeds add256i in pieces; sprint256 picks the largest unit that fits and
 * leaves the wording to sprint256i.
 */
#include "core/int256.h"

namespace k5 {

// Adds at the lowest limb and carries upwards until no carry is left; a carry out of the top limb
// is lost. With n up to 65535 the 32-bit sum cannot overflow.
void add256i(INT256& counter, unsigned int n) {
  std::uint32_t carry = n;
  for (auto& limb : counter.limb) {
    std::uint32_t sum = limb + carry;
    limb = static_cast<std::uint16_t>(sum & 0xFFFF);
    carry = sum >> 16;
    if (!carry) break;
  }
}

void add256(INT256& counter, unsigned int n) {
  // 70000 is added as 65535 and then 4465.
  while (n > 65535) {
    add256i(counter, 65535);
    n -= 65535;
  }
  add256i(counter, n);
}

namespace {

// The words' spellings are the program's own and stay as users have always seen them.
const char* const kOnes[20] = {"",        "one ",      "two ",      "three ",     "four ",
                               "five ",    "six ",      "seven ",    "eight ",     "nine ",
                               "ten ",     "eleven ",   "twelve ",   "thirteen ",  "fourteen ",
                               "fifteen ", "sixteen ",  "seventeen ", "eightteen ", "nineteen "};
const char* const kTens[10] = {"", "", "twenty ", "thirty ", "fourty ", "fifty ", "sixty ", "seventy ", "eighty ", "ninety "};

// Takes 0 to 999; 342 gives "three hundred fourty two ", and 0 adds nothing.
void belowThousand(std::string& out, unsigned n) {
  if (n >= 100) {
    out += kOnes[n / 100];
    out += "hundred ";
    n %= 100;
  }
  if (n >= 20) {
    out += kTens[n / 10];
    n %= 10;
  }
  out += kOnes[n];
}

void words(std::string& out, unsigned long long n) {
  static const char* const kScale[] = {"", "thousand ", "million ", "billion ", "trillion ", "quadrillion ",
                                       "quintillion "};
  // Seven groups of three digits hold any 64-bit value, which has at most 20 digits.
  unsigned groups[7] = {};
  int count = 0;
  while (n > 0) {
    groups[count++] = static_cast<unsigned>(n % 1000);
    n /= 1000;
  }
  for (int g = count - 1; g >= 0; --g) {
    // An empty group drops its scale word too: 1000002 gives "one million two ".
    if (groups[g] == 0) continue;
    belowThousand(out, groups[g]);
    out += kScale[g];
  }
}

}  // namespace

std::string sprint256i(long long n, const std::string& unit) {
  if (unit == "unknown") return "unknown";
  std::string out;
  if (n == 0) out += "zero ";
  // Negating as unsigned also works for the smallest long long, whose positive value does not fit
  // the signed type.
  unsigned long long magnitude = n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  if (n < 0) out += "minus ";
  words(out, magnitude);
  out += unit;
  return out;
}

void strcat256(std::string& text, long long n) { text += sprint256i(n, ""); }

std::string sprint256(const INT256& counter) {
  // Any limb from the fourth up means at least 2^64, reported as "unknown".
  for (int i = 4; i < 16; ++i)
    if (counter.limb[i]) return sprint256i(0, "unknown");
  std::uint64_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 16) | counter.limb[i];
  struct Unit {
    int shift;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{50, "petrabytes"}, {40, "terabytes"}, {30, "gigabytes"},
                                    {20, "megabytes"},  {10, "kilobytes"}, {0, "bytes"}};
  for (const auto& u : kUnits) {
    // Lower units take 10 bits each, while the top one keeps all the rest. Only the first field
    // that is not zero is worded, so 1536 gives "one kilobytes".
    std::uint64_t field = u.shift == 50 ? v >> 50 : (v >> u.shift) & 1023;
    if (field) return sprint256i(static_cast<long long>(field), u.name);
  }
  return sprint256i(0, "bytes");
}

}  // namespace k5
