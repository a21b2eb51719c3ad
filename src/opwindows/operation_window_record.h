#pragma once
// The operation window's record in an objects file, without the window: the window block ("OPW_")
// and the control block ("OP2_") that follows it. The previews' records and the parameter canvas's
// come after them and are the canvases' own. Headless.
//
//   window block   "OPWx" 4 "OPW_"  "VERl" 1  "KINs" n kind  "WIXl" x  "WIYl" y  "WIWl" width
//                  "WIHl" height  "ENDx" 4 "OPWE"
//   control block  "OP2x" 4 "OP2_"  one "s" chunk per row of the operation with a disk tag, in walk
//                  order (the last row first)  "ENDx" 4 "OP2E"
//
// x and y are the frame's lower-left corner on the desktop, y counted upwards.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/library.h"
#include "opwindows/operation_window_table.h"

namespace k5 {

// What the record has room for: a kind of 31 characters and value texts of 49. Longer texts from a
// damaged file are cut; longer ones are never written.
constexpr std::size_t kMaxRecordKind = 31;
constexpr std::size_t kMaxRecordValue = 49;

struct OperationWindowBlock {
  std::string kind;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};
ChunkError writeOperationWindowBlock(std::FILE* file, const OperationWindowBlock& block);

// What a window block read back holds. The version is read and compared with nothing; the stored
// width and height are read but the window does not use them.
struct OperationWindowBlockRead {
  std::string kind;  // empty when the chunk is missing
  std::optional<std::int32_t> x, y, width, height;
};
enum class OperationRecordResult { Read, Refused, Damaged };
// A record of another kind is left alone (Refused, the position unchanged); a record cut short or
// with a length past the file is Damaged with its chunk error.
OperationRecordResult readOperationWindowBlock(std::FILE* file, OperationWindowBlockRead& out,
                                               ChunkError* error = nullptr);

// One value of the control block: its four-character tag and its text.
struct ControlRecordValue {
  std::string tag;
  std::string text;
};
ChunkError writeControlBlock(std::FILE* file, const std::vector<ControlRecordValue>& values);
// Fills the text of each value whose tag the block holds, whatever the order of its chunks; chunks
// of tags not asked for are skipped; a value the block lacks keeps an empty text.
OperationRecordResult readControlBlock(std::FILE* file, std::vector<ControlRecordValue>& values,
                                       ChunkError* error = nullptr);

// The operation's rows that have a disk tag, in walk order.
std::vector<const OperationRow*> diskTagRows(std::string_view key, OperationRows table = operationWindowTable());

// What a stored value sets, brought onto the control: a slider's tick within 0 … ticks − 1, a list's
// index within its items (0 for an empty list). The text is read as the entries read numbers (no
// number is 0).
int storedTick(std::string_view text, int ticks);
int storedIndex(std::string_view text, int items);
bool storedSelection(std::string_view text);

// The status-board line for an operation window record that was not read whole.
std::string operationRecordErrorText(ChunkError error);

}  // namespace k5
