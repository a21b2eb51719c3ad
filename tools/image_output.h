#pragma once
// Writing an image keeper to a file as the developer tools do: by OUT's extension, as PNM or PAM
// through our own code, or through the writer of a format token (given, or OUT's extension's).

#include <optional>
#include <string>

namespace k5 {
class image_keeper;
}

namespace k5tools {

std::string extensionOf(const std::string& path);
// The writer's token of an extension ("jpg" gives "JPEG"); empty for one no writer has.
std::string tokenForExtension(const std::string& ext);

// The keeper's image top-down as PNM (P5 for 8-bit grey, P6 otherwise, maxval 65535 for 48 bits) or,
// with pam, PAM with its opacity. False when the file could not be written.
bool writeNetpbm(const k5::image_keeper& k, const std::string& path, bool pam);

// How OUT is written: as PNM/PAM by its extension, or by a writer's token.
struct Writer {
  bool netpbm = false, pam = false;
  std::string token;
};
// None when OUT's extension names no writer and no token is given.
std::optional<Writer> writerFor(const std::string& out, const std::string& token);

// 0 written, 1 the write failed. A writer's save runs synchronously, through the keeper's "saveSync".
int writeImage(k5::image_keeper& keeper, const std::string& out, const Writer& writer);

}  // namespace k5tools
