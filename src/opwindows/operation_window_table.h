#pragma once
// The operation window's vocabulary: one static table of rows from which the window becomes the
// dialog of one of twenty operations. Each operation is a run of rows with the same key, its "WIND"
// row first (the dialog's title and the engine name), then one row per control, label or space.
//
// The engine has a table of its own (image/operation_table.h: names, fields and routines); this one
// says what the window shows and where it keeps each value. Every consumer walks an operation's rows
// from the last back to the "WIND" row, so the N-th control row met owns the window's control N.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// One row of the table. A text field may be absent (null). The end row has every field absent.
struct OperationRow {
  const char* key = nullptr;          // operation key ("brightness"); absent in the end row
  const char* kind = nullptr;         // four characters: "WIND", "SLID", "  60", "_ROT", ...
  int controlId = 0;                  // window id of the row's control, 0 without one
  const char* controlName = nullptr;  // the control's name for scripts
  const char* label = nullptr;        // label text at the left of the control
  const char* text = nullptr;         // "WIND": the title; "RADI", "CHEC": the button's text
  const char* settingKey = nullptr;   // "WIND": the engine name; controls: the setting's key
  const char* diskTag = nullptr;      // the value's tag in an objects file
  const char* range = nullptr;        // "lo hi", reals for "ENTF", "a|b|c" for "COMB" and "SPIN"
};

// A table: rows of operations followed by the end row.
using OperationRows = std::span<const OperationRow>;

// The operation window's table: 54 rows and the end row.
OperationRows operationWindowTable();

// The index of the first row whose key is the text (exactly, with case): the operation's "WIND"
// row; the end row's index when no row has the key.
std::size_t findOperationRow(std::string_view key, OperationRows table = operationWindowTable());
bool isEndRow(const OperationRow& row);

// The operation's rows from its last row back to its "WIND" row; empty for a key without rows.
std::vector<std::size_t> operationWalk(std::string_view key, OperationRows table = operationWindowTable());

// Row kinds.
bool kindIs(const OperationRow& row, std::string_view kind);
// "CHEC", "RADI", "ENTR", "ENT2", "ENTF", "SLID", "COMB", "SPIN": the rows the walkers count.
bool isControlRow(const OperationRow& row);
bool isEntryRow(const OperationRow& row);  // "ENTR", "ENT2", "ENTF"
// "_DIO", "_DIR", "_SEP", "_MER", "_CRO", "_MGR", "_ROT".
bool isCanvasRow(const OperationRow& row);
// A kind whose first character is a blank: a vertical space of that many pixels ("  60" is 60).
std::optional<int> spaceOf(const OperationRow& row);
// Whether the operation's dialog holds a parameter canvas.
bool hasCanvasRow(std::string_view key, OperationRows table = operationWindowTable());

// The control rows in walk order: element N is the row of the window's control N.
std::vector<std::size_t> controlRows(std::string_view key, OperationRows table = operationWindowTable());

// Bounds of a "SLID", "ENTR" or "ENT2" range ("0 255"), and of an "ENTF" one in reals; none when the
// text is not two numbers.
struct IntBounds {
  long lo = 0, hi = 0;
};
struct RealBounds {
  double lo = 0, hi = 0;
};
std::optional<IntBounds> intBounds(const char* range);
std::optional<RealBounds> realBounds(const char* range);

// Upper-bound codes: −881 the source image's width, −882 its height, −883 the smaller and −884 the
// larger of the two, −885 the smaller and −886 the larger of their integer halves. Any other
// bound is itself.
long upperBoundFor(long hi, int width, int height);
double upperBoundFor(double hi, int width, int height);
// The bounds with a code replaced by the image's size, and the upper bound raised to the lower one
// when it lies below it.
IntBounds resolvedBounds(IntBounds bounds, int width, int height);
RealBounds resolvedBounds(RealBounds bounds, int width, int height);

}  // namespace k5
