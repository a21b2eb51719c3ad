#pragma once
// A script file is bytes; the script window edits text. Reading keeps what writing needs to give
// the bytes back: the line end the file used (CRLF stays CRLF, a new script writes LF) and its
// encoding (valid UTF-8 is shown as such, anything else is read and written as Latin-1).

#include <string>
#include <string_view>

namespace k5 {

struct ScriptFileForm {
  bool crlf = false;
  bool latin1 = false;
};

// The text to show (UTF-8, lines ended by LF) and the form the bytes had.
std::string decodeScriptFile(std::string_view bytes, ScriptFileForm* form);
// The bytes of the text in that form. A text with characters beyond Latin-1 is written as UTF-8,
// which loses none of them.
std::string encodeScriptFile(std::string_view text, const ScriptFileForm& form);

bool isValidUtf8(std::string_view bytes);

}  // namespace k5
