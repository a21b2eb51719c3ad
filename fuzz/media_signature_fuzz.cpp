// QZ.SIG as found on a medium, and the mount table's text it is read under.
#include <cstdint>
#include <string>

#include "database/media_signature.h"
#include "db_fuzz_support.h"
#include "platform/os/mounts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  k5fuzz::putFile("QZ.SIG", bytes);
  auto token = k5::readMediaSignature(k5fuzz::scratchFolder());
  if (!token || token->size() > k5::kSignatureTokenLimit) __builtin_trap();
  if (token->find_first_of(" \t\r\n") != std::string::npos) __builtin_trap();
  if (*token != k5::signatureToken(bytes.substr(0, k5::kSignatureReadLimit))) __builtin_trap();
  // The same bytes as a mount table: whatever it names is a mount point.
  auto table = pf::parseMountInfo(bytes);
  for (const pf::Mount& m : table)
    if (!pf::isMountPoint(m.mountPoint, table)) __builtin_trap();
  (void)k5::signatureRootUsable(k5fuzz::scratchFolder(), table);
  return 0;
}
