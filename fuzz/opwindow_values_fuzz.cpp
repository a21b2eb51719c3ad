// What a user types into an operation window's entry field, and the ranges and lists of its rows:
// the validated text is a number within the bounds that validates to itself again, and a range's
// list items put back together give the range.
//
// Input: a first line with the row's range, then the text typed; the first byte picks the kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "opwindows/control_values.h"

namespace {

const char* kKinds[] = {"ENTR", "ENT2", "ENTF"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* kind = kKinds[data[0] % 3];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto eol = rest.find('\n');
  std::string range(rest.substr(0, eol == std::string_view::npos ? rest.size() : eol));
  range = range.c_str();  // a row's range is a C string
  const std::string_view typed = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
  const k5::OperationRow row{"f", kind, 101, nullptr, nullptr, nullptr, "fuzzSetting", "fzzs", range.c_str()};
  const int w = data[0] * 37 + 1, h = data[0] * 11 + 1;

  const std::string shown = k5::validatedEntryText(row, typed, w, h);
  if (k5::validatedEntryText(row, shown, w, h) != shown) std::abort();
  if (k5::kindIs(row, "ENTF")) {
    if (auto b = k5::realBounds(row.range)) {
      const k5::RealBounds r = k5::resolvedBounds(*b, w, h);
      const double v = k5::leadingReal(shown);
      // Cut after one decimal, toward zero: within a tenth of the bounds.
      auto slack = [](double bound) { return 0.1 + 1e-9 * (bound < 0 ? -bound : bound); };
      if (!(v >= r.lo - slack(r.lo) && v <= r.hi + slack(r.hi))) std::abort();
    }
  } else if (auto b = k5::intBounds(row.range)) {
    const k5::IntBounds r = k5::resolvedBounds(*b, w, h);
    const long v = k5::leadingInteger(shown);
    if (v < r.lo || v > r.hi || std::to_string(v) != shown) std::abort();
  }
  (void)k5::entryStartText(row, nullptr, w, h);
  if (k5::sliderTickCount(row) < 1) std::abort();

  std::string joined;
  const auto items = k5::listItems(row.range);
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? "|" : "") + items[i];
  std::string expected = range;
  if (!expected.empty() && expected.back() == '|') expected.pop_back();
  if (joined != expected) std::abort();
  return 0;
}
