#pragma once
// What the operation window's controls hold, without the window: the start state of each kind of
// control, the validation of entry fields when they lose the focus, and the fields that Apply packs
// into the operation's argument block.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opwindows/operation_window_table.h"

namespace k5 {

// --- Entry fields ("ENTR", "ENT2", "ENTF") -----------------------------------------------------------

// The text an entry field starts with: the stored setting when there is one; else, for a row with a
// range, half the span of its bounds (resolved against a width × height source image): "%d" of
// (hi − lo) / 2, or for "ENTF" the whole part and the tenth of (hi − lo) × 0.5; else empty.
std::string entryStartText(const OperationRow& row, const std::string* stored, int width, int height);

// What a field's text becomes when it loses the focus. With a range the text is read as a number
// (an integer, or for "ENTF" a real; leading blanks skipped, reading stops at the first character
// that does not belong to it, no number reads as 0), clamped to the bounds and written back: "%d",
// or for "ENTF" the "%f" text cut after its first decimal ("3.47" gives "3.4", "-0.5" stays
// "-0.5"). Without a range the text stays as typed.
std::string validatedEntryText(const OperationRow& row, std::string_view text, int width, int height);

// The number at the start of a text as the entries read it: 0 when there is none. Integers beyond
// the range of long are brought to its ends; a real that is not a number reads as 0.
long leadingInteger(std::string_view text);
double leadingReal(std::string_view text);

// A real as "%f" writes it, whatever the locale.
std::string sixDecimals(double value);

// --- Lists ("COMB", "SPIN") -----------------------------------------------------------------------------

// The items of a range: the text cut at each "|"; every part becomes an item, an empty one too, but
// the part behind the last bar only when it is not empty.
std::vector<std::string> listItems(const char* range);

// --- Sliders ("SLID") -----------------------------------------------------------------------------------

// hi − lo + 1 ticks, at least one; one tick for a range that is not two numbers.
int sliderTickCount(const OperationRow& row);
// The tick the arm starts on: the stored number when it is not 0, brought onto the scale.
int sliderStartTick(long stored, int ticks);
// The marks of the slider's scale, as (tick, length) pairs: for a range of exactly 0 to 100 every
// even tick length 1 and ticks 0 and 100 length 3; the gamma slider 10 and 21 length 1 and 17
// length 3; the three hue-and-saturation sliders 50 length 3. Later pairs override earlier ones.
std::vector<std::pair<int, int>> sliderMarks(const OperationRow& row);

// --- Apply: the argument block -------------------------------------------------------------------------

// The state of one control: a slider's tick, a check box's or radio button's selection (1 or 0), a
// drop-down list's index in number; an entry's or spin button's text in text.
struct ControlState {
  long number = 0;
  std::string text;
};
// The controls' states by control id.
using ControlStates = std::map<int, ControlState>;

// How one field of a block is made from a control's state.
enum class FieldMaking {
  Number,             // "%d" of the number
  Tenth,              // "%f" of the number ÷ 10
  FiftiethLessOne,    // "%f" of the number ÷ 50 − 1
  TimesTwoPointFiveSix,  // "%d" of the number × 2.56, cut toward zero
  Text,               // the text, unchanged
};
struct PackedField {
  int controlId = 0;
  FieldMaking making = FieldMaking::Number;
};
struct OperationPacking {
  const char* key = nullptr;
  std::vector<PackedField> fields;
};
using PackingTable = std::vector<OperationPacking>;

// The fields of every operation that sends some; operations not listed send none.
const PackingTable& operationPackingTable();

// The operation's fields, in order, from the states of its controls (a missing state counts as 0
// and an empty text).
std::vector<std::string> packedFields(std::string_view key, const ControlStates& states,
                                      const PackingTable& table = operationPackingTable());

// The operation window's argument block: 256 bytes, all NUL at first.
using WindowArgumentBlock = std::array<char, 256>;
// Writes the fields from the start of the block, each followed by one NUL; the bytes behind the
// last field keep what they held. A field that would not fit whole, with its NUL, is left out with
// every field after it. Returns the number of fields written.
std::size_t writeFields(WindowArgumentBlock& block, const std::vector<std::string>& fields);

}  // namespace k5
