/*
 * Finds, reads and writes the signature file in a medium's root. The mount-table check is a
 * separate step: readMountedSignature makes it before reading, while readMediaSignature and
 * writeMediaSignature take the root as given. Reading goes from finding the file through a bounded
 * read to cutting out one token; writing stores the medium's name without its final colon.
 */
#include "database/media_signature.h"

#include <dirent.h>
#include <strings.h>

#include "core/paths.h"
#include "database/drive_manager.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

// NUL counts as blank, so zero padding after a name ends the token.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0'; }

bool climbs(const std::string& target) {
  std::size_t at = 0;
  while (at <= target.size()) {
    std::size_t end = target.find('/', at);
    if (end == std::string::npos) end = target.size();
    if (target.compare(at, end - at, "..") == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::string signatureToken(std::string_view bytes) {
  std::size_t a = 0;
  while (a < bytes.size() && blank(bytes[a])) ++a;
  // For " DISK1\r\n", a stops at 1 and b at 6, which gives "DISK1". Input that is empty or all
  // blank gives "".
  std::size_t b = a;
  while (b < bytes.size() && !blank(bytes[b]) && b - a < kSignatureTokenLimit) ++b;
  return std::string(bytes.substr(a, b - a));
}

std::string signatureOf(std::string_view mediumName) {
  // Only one colon goes: "DISK1:" becomes "DISK1", and "DISK1::" keeps one.
  if (!mediumName.empty() && mediumName.back() == ':') mediumName.remove_suffix(1);
  return std::string(mediumName);
}

bool signatureRootUsable(const std::string& target, const std::vector<pf::Mount>& table) {
  return !target.empty() && target[0] == '/' && !climbs(target) && pf::isMountPoint(target, table);
}

std::optional<std::string> findSignatureFile(const std::string& root) {
  std::string exact = fullName(root, kSignatureName);
  // The exact name wins over other spellings and saves listing the folder.
  if (pf::fileExists(exact)) return exact;
  std::optional<std::string> found;
  if (DIR* dir = opendir(root.c_str())) {
    while (dirent* d = readdir(dir))
      if (strcasecmp(d->d_name, kSignatureName) == 0) {
        found = fullName(root, d->d_name);
        break;
      }
    closedir(dir);
  }
  return found;
}

std::optional<std::string> readMediaSignature(const std::string& root) {
  auto file = findSignatureFile(root);
  if (!file) return std::nullopt;
  char head[kSignatureReadLimit];
  // Just the *got bytes filled here are parsed; the rest of head is uninitialized.
  auto got = readRegularFileInto(*file, head, sizeof head);
  if (!got) return std::nullopt;
  return signatureToken(std::string_view(head, *got));
}

std::optional<std::string> readMountedSignature(const std::string& root, const std::vector<pf::Mount>& table) {
  if (!signatureRootUsable(root, table)) return std::nullopt;
  return readMediaSignature(root);
}

bool writeMediaSignature(const std::string& root, std::string_view mediumName) {
  if (!pf::isFolder(root)) return false;
  return pf::writeFileAtomic(fullName(root, kSignatureName), signatureOf(mediumName));
}

}  // namespace k5
