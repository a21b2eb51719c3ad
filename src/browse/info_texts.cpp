/*
 * Turns file information and image properties into display strings, keeping no state between
 * calls.
 */
#include "browse/info_texts.h"

#include "core/paths.h"
#include "image/image_keeper.h"

namespace k5 {

std::string iconsInfoEntry(std::string_view fileInfo) {
  // The limit counts input bytes, so the blanks added below can make the result longer than
  // kFileInfoBytes.
  fileInfo = fileInfo.substr(0, kFileInfoBytes);
  std::string out;
  out.reserve(fileInfo.size() + 16);
  for (char c : fileInfo) {
    out += c;
    // "a\nb" becomes "a\n b"; a final line feed gets its blank too.
    if (c == '\n') out += ' ';
  }
  return out;
}

std::string iconsInfoText(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The separator goes before each entry but the first, so no entries give an empty text and one
    // entry comes back unchanged.
    if (i) text += '\n';
    text += entries[i];
  }
  return text;
}

InformationTexts informationTexts(const image_keeper& image) {
  InformationTexts t;
  auto orElse = [](std::string s, const char* fallback) { return s.empty() ? std::string(fallback) : s; };
  t.name = orElse(validUtf8(fileName(image.fileName())), "Untitled");
  t.format = orElse(image.fileFormatName(), "Unspecified");
  t.creator = orElse(image.fileCreator(), "Vorn QZ");
  // The depth follows the planes the image holds; an image holding none shows the depth it was
  // given rather than a made-up 48.
  int depth = image.raw8() ? 8 : image.raw24() ? 24 : image.raw48() ? 48 : image.depth();
  // A 640 by 480 image holding 24-bit planes gives "640x480x24".
  t.dimensions = std::to_string(image.width()) + "x" + std::to_string(image.height()) + "x" + std::to_string(depth);
  t.path = orElse(validUtf8(filePath(image.fileName())), "Unspecified");
  t.physical = t.path;
  return t;
}

}  // namespace k5
