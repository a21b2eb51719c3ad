// Any bytes as the head of an image file against the shipped signature table, and as a signature
// table of their own: detection never reads past the bytes it has and keeps its texts short.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/format_frame.h"
#include "platform/os/files.h"

namespace {

std::string shippedRules;

void check(const std::optional<std::string>& token, const std::string& description) {
  if (description.size() > 63) std::abort();
  if (!token) {
    if (description != "unknown") std::abort();
    return;
  }
  if (token->empty() || token->size() > 31 || token->find_first_of(" \t\n") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  shippedRules = pf::readFile(k5::dataFilePath("mformats")).value_or("");
  if (shippedRules.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Detection sees at most the first 512 bytes of a file; the copy lets ASan catch a read past them.
  std::string head(reinterpret_cast<const char*>(data), size < 512 ? size : 512);
  std::string description;
  check(k5::matchSignature(head, shippedRules, description), description);
  std::string rules(reinterpret_cast<const char*>(data), size);
  check(k5::matchSignature(head, rules, description), description);
  check(k5::matchSignature(shippedRules.substr(0, size % 600), rules, description), description);
  return 0;
}
