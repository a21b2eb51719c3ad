#pragma once
// The named operations: for each name, what it does, the fields of its argument block with their
// types, defaults and ranges, and how the fields become the call of its pixel routine (or the kernel
// of the shared convolution step). The task worker, the operation window and the script methods all
// read this table; nobody repeats it by hand.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/argument_block.h"
#include "image/kernels.h"
#include "operations/routines.h"

namespace k5 {

enum class FieldKind { Int, Real, Word };

// How a value outside a field's range is treated.
enum class FieldRule {
  None,       // no range is known
  Advisory,   // the range the windows offer; other values pass on unchanged
  Clamp,      // brought to the nearest end of the range
  Fallback,   // replaced by the field's default
  OneOf,      // replaced by the default unless it is one of the choices
};

struct FieldEntry {
  std::string_view name;
  FieldKind kind = FieldKind::Int;
  double fallback = 0;  // when the field is missing or does not parse, and for Fallback and OneOf
  FieldRule rule = FieldRule::None;
  double lo = 0, hi = 0;
  std::span<const int> choices = {};
};

// Where an operation's values come from.
enum class BlockForm {
  Fields,    // NUL-ended fields in order
  CharFlag,  // one flag: 1 when the block begins with the character "1"
  Digit,     // one window size: the first field as a decimal integer
};

enum class Family { Convolution, Neighbourhood, EdgeStatistics, ToneAndColour, Geometry, Alpha, Pattern };

struct FieldValue {
  int i = 0;
  float r = 0;
  std::string w;
  bool given = false;  // the field was there and parsed
};

struct FieldValues {
  std::vector<FieldValue> values;
  int i(std::size_t k) const { return k < values.size() ? values[k].i : 0; }
  float r(std::size_t k) const { return k < values.size() ? values[k].r : 0.0f; }
  const std::string& w(std::size_t k) const;
};

// What one task computes: a routine with its arguments, the kernels of the convolution step, or
// nothing (a variant that selects no kernel or routine).
struct Plan {
  RoutineId routine = RoutineId::count;
  RoutineArgs args;
  KernelState kernel;
  bool callsRoutine() const { return routine != RoutineId::count; }
  bool convolves() const { return !kernel.empty(); }
  bool computesNothing() const { return !callsRoutine() && !convolves(); }
};

struct OperationEntry {
  std::string_view name;
  std::string_view description;
  Family family;
  BlockForm form = BlockForm::Fields;
  std::vector<FieldEntry> fields;
  bool anyCase = false;  // the name is matched without regard to case
  // Turns the decoded fields into the task's work; the rectangle gives the image size for the
  // fields that are clamped to it.
  Plan (*plan)(const FieldValues& fields, const TaskRectangle& image) = nullptr;
};

// Every named operation, in the order the worker compares them.
const std::vector<OperationEntry>& operationTable();
// The operation of that name (exact case, but for the names matched in any case), or null.
const OperationEntry* findOperation(std::string_view name);
// The fields of the block as the operation reads them, with its defaults and ranges applied.
FieldValues readFields(const OperationEntry& op, const ArgumentBlock& block);

}  // namespace k5
