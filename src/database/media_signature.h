#pragma once
// The signature file of a removable medium: "QZ.SIG" in the root of the file system the medium
// carries, holding the medium's name as one token, written "%s" (no terminator, no line end). The
// device that reads a medium is a drive-table entry whose target is the medium's mount point.
//
// A signature is only looked for while a file system is mounted at the target: an empty mount point
// is a plain folder of the file system above it, and signing it would label that one instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/mounts.h"

namespace k5 {

inline constexpr const char* kSignatureName = "QZ.SIG";
inline constexpr std::size_t kSignatureReadLimit = 4096;  // bytes read of a signature file
inline constexpr std::size_t kSignatureTokenLimit = 255;

// The first blank-delimited word of the bytes, at most 255 bytes of it.
std::string signatureToken(std::string_view bytes);
// The medium's name as the signature holds it: without one trailing ':'.
std::string signatureOf(std::string_view mediumName);

// Whether a target may hold a signature: an absolute path without a ".." step that is a mount point
// of the table.
bool signatureRootUsable(const std::string& target, const std::vector<pf::Mount>& table);

// The path of the signature file in a root: "QZ.SIG" itself when it is there, else the first entry
// whose name is "qz.sig" in any case (discs often show names in lower case); nullopt for none.
std::optional<std::string> findSignatureFile(const std::string& root);

// The token of the signature in a root. Only a regular file is read (a FIFO, a folder or a device
// never), and only its first 4 KiB. nullopt when the root holds none or it cannot be read; an empty
// file gives "".
std::optional<std::string> readMediaSignature(const std::string& root);
// The same, only while the root is usable under the table.
std::optional<std::string> readMountedSignature(const std::string& root, const std::vector<pf::Mount>& table);

// Writes the signature of a medium name into a root, replacing the one there; false when it could
// not be written (read-only medium, no such folder). The root must be usable (the caller checks).
bool writeMediaSignature(const std::string& root, std::string_view mediumName);

}  // namespace k5
