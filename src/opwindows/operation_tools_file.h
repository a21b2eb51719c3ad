#pragma once
// The text layout file "operations" of the operation tool palette, read without a window. Every
// function here is pure and bounded: it looks at no more of the text than it is given, whatever the
// bytes.
//
//   first line          ignored
//   RC|name|...         an operation: "RC", one separator, its name up to "|"; the rest of the line
//                       is ignored
//      KK xxx ttt www hhh iii :value:label|
//                       one control record a line, indented by three: a two-letter kind, a
//                       separator, five three-digit fields each followed by a separator (x, top
//                       from the top of the area, width, height, id), then ":" value ":" label "|"
//      EL ...           ends the operation's records
//   EF                  (in the first column) ends the file
//
// A record is followed by the next line, whatever its label; the records of one operation are
// indented alike.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// The limits of what the palette takes from the file.
constexpr std::size_t kPaletteTextLimit = 2047;  // a text read up to "|"
constexpr std::size_t kPaletteNameLimit = 63;    // an operation's name
constexpr std::size_t kPaletteImageIds = 63;     // an image button's bitmaps
constexpr int kPaletteControls = 16;             // controls of one operation, captions included

// The names of the operations, in file order, for the palette's list.
std::vector<std::string> paletteOperationNames(std::string_view text);

struct PaletteRecord {
  std::string kind;  // "RB", "CB", "EF", "IB", "YB", "GB"
  int x = 0, top = 0, width = 0, height = 0, id = 0;
  std::string value;  // "w/2" and "h/2" read as empty
  std::string label;  // without trailing blanks
};
// The number of controls a record builds: a caption and the control for "EF", "IB" and "YB".
int paletteControlsOf(const PaletteRecord& record);

// The records of the named operation up to its "EL", as far as they can be read: a record that is
// cut short or lacks the ":" after its fields ends the list, and records beyond the 16 controls are
// left out. None when no header has the name.
std::optional<std::vector<PaletteRecord>> paletteRecords(std::string_view text, std::string_view name);

// A field of three characters as the palette reads it: 100 · (c1 − '0') + 10 · (c2 − '0') + (c3 − '0').
int paletteField(std::string_view three);

// The value of an image button: a one-digit count N, a separator, N four-digit bitmap ids each
// followed by a separator, and the one-digit index of the first bitmap shown.
struct ImageButtonValue {
  std::vector<int> ids;
  int index = 0;
};
ImageButtonValue imageButtonValue(std::string_view value);
// The value of a cycle button: a one-digit count N, a separator, N texts each ended by ",", then the
// one-digit index of the first text shown.
struct CycleButtonValue {
  std::vector<std::string> texts;
  int index = 0;
};
CycleButtonValue cycleButtonValue(std::string_view value);

}  // namespace k5
