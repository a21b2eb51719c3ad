// Any bytes as a settings file: the store must load what is sound and survive a save and a reload
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  k5::ZazOptions options;
  options.loadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string saved = options.bytes();
  k5::ZazOptions again;
  again.loadBytes(saved);
  if (again.bytes() != saved) std::abort();
  for (const auto& [key, value] : options.entries())
    if (key.size() > k5::ZazOptions::kMaxKey || value.empty() || value.size() > k5::ZazOptions::kMaxValue) std::abort();
  return 0;
}
