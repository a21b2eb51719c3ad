/*
 * Turns the bytes of a script file into text for editing and back again. Decoding records the line
 * end and encoding it found in a ScriptFileForm, and encoding takes that form to choose how to
 * write. The UTF-8 check decides the encoding in both directions.
 */
#include "script/script_file.h"

#include <cstdint>

namespace k5 {

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    std::size_t n = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= bytes.size()) return false;
      const unsigned char t = static_cast<unsigned char>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      code = (code << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // The bytes C1 81 decode to 0x41 with n = 1, below kLeast[1] = 0x80, so they are refused.
    if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::string decodeScriptFile(std::string_view bytes, ScriptFileForm* form) {
  ScriptFileForm f;
  f.crlf = bytes.find("\r\n") != std::string_view::npos;
  f.latin1 = !isValidUtf8(bytes);
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Only a CR directly before an LF is dropped; a lone CR stays in the text.
    if (f.crlf && c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (f.latin1 && c >= 0x80) {
      // A Latin-1 byte is its own code point, split here into two UTF-8 bytes: E9 gives C3 A9.
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(c);
    }
  }
  if (form) *form = f;
  return text;
}

std::string encodeScriptFile(std::string_view text, const ScriptFileForm& form) {
  bool latin1 = form.latin1;
  if (latin1) {
    // Only two-byte sequences of U+0080 to U+00FF fit.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // Continuation bytes pass here, since this test looks only for lead bytes other than C2 and
      // C3. Stray or missing ones are left to the isValidUtf8 call below, so the merging loop can
      // rely on complete pairs.
      if (c >= 0x80 && c != 0xC2 && c != 0xC3 && (c & 0xC0) != 0x80) {
        latin1 = false;
        break;
      }
    }
    if (latin1 && !isValidUtf8(text)) latin1 = false;
  }
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' && form.crlf) {
      bytes += "\r\n";
    } else if (latin1 && (c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      // Undoes the split: C3 A9 gives C0 | 29 = E9.
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      ++i;
    } else {
      bytes += static_cast<char>(c);
    }
  }
  return bytes;
}

}  // namespace k5
