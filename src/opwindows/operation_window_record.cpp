/*
 * Writes and reads the two blocks that keep an operation window in an objects file, and turns
 * stored texts back into control positions. Both directions describe a block as a list of rows
 * closed by end() and leave the chunk work to _library. Each reader peeks at the record kind
 * first, so another record gives Refused before any chunk is loaded. diskTagRows picks the table
 * rows whose tags a control block carries, and storedTick, storedIndex and storedSelection then
 * fit each text read to its control.
 */
#include "opwindows/operation_window_record.h"

#include <algorithm>

#include "opwindows/control_values.h"

namespace k5 {

namespace {

// Every tag of the table is a text tag; a tag of another form would make the chunk writer take the
// value for a number or a block, so such a row is neither written nor read.
bool isTextTag(const std::string& tag) { return tag.size() == 4 && tag[3] == 's'; }

}  // namespace

ChunkError writeOperationWindowBlock(std::FILE* file, const OperationWindowBlock& b) {
  if (!file || !_library) return ChunkError::WriteFailed;
  // The rows take addresses, so the fields of the const block are copied into locals that last
  // until saveData returns.
  std::int32_t version = 1, x = b.x, y = b.y, w = b.width, h = b.height;
  std::string kind = b.kind.substr(0, kMaxRecordKind);
  LibraryDiskData rows[] = {LibraryDiskData::mark("OPWx", "OPW_"), LibraryDiskData::integer("VERl", &version),
                            LibraryDiskData::text("KINs", &kind),  LibraryDiskData::integer("WIXl", &x),
                            LibraryDiskData::integer("WIYl", &y),  LibraryDiskData::integer("WIWl", &w),
                            LibraryDiskData::integer("WIHl", &h),  LibraryDiskData::mark("ENDx", "OPWE"),
                            LibraryDiskData::end()};
  return _library->saveData(file, rows);
}

OperationRecordResult readOperationWindowBlock(std::FILE* file, OperationWindowBlockRead& out, ChunkError* errorOut) {
  out = OperationWindowBlockRead{};
  if (errorOut) *errorOut = ChunkError::None;
  if (!file || !_library || peekRecordKind(file) != "OPW_") return OperationRecordResult::Refused;
  std::int32_t version = 0, x = 0, y = 0, w = 0, h = 0;
  std::string kind;
  // The order matters: the found tests below address these rows by position, 2 to 5 for x, y,
  // width and height.
  LibraryDiskData rows[] = {LibraryDiskData::integer("VERl", &version), LibraryDiskData::text("KINs", &kind, kMaxRecordKind),
                            LibraryDiskData::integer("WIXl", &x),       LibraryDiskData::integer("WIYl", &y),
                            LibraryDiskData::integer("WIWl", &w),       LibraryDiskData::integer("WIHl", &h),
                            LibraryDiskData::end()};
  ChunkError error = _library->loadData(file, rows);
  // What was read before a failure is kept: the window comes back as far as the record holds.
  out.kind = kind;
  // A chunk that was not found leaves its optional empty, so a missing coordinate differs from a
  // stored 0.
  if (rows[2].found) out.x = x;
  if (rows[3].found) out.y = y;
  if (rows[4].found) out.width = w;
  if (rows[5].found) out.height = h;
  if (error != ChunkError::None) {
    if (errorOut) *errorOut = error;
    return OperationRecordResult::Damaged;
  }
  return OperationRecordResult::Read;
}

ChunkError writeControlBlock(std::FILE* file, const std::vector<ControlRecordValue>& values) {
  if (!file || !_library) return ChunkError::WriteFailed;
  std::vector<std::string> texts;
  // One text per value, even for a tag that is left out below, so texts[i] belongs to values[i].
  // The list is complete before the rows take addresses into it.
  texts.reserve(values.size());
  for (const ControlRecordValue& v : values) texts.push_back(v.text.substr(0, kMaxRecordValue));
  std::vector<LibraryDiskData> rows;
  // Three more than the values: the opening mark, the closing mark and the end row.
  rows.reserve(values.size() + 3);
  rows.push_back(LibraryDiskData::mark("OP2x", "OP2_"));
  for (std::size_t i = 0; i < values.size(); ++i)
    if (isTextTag(values[i].tag)) rows.push_back(LibraryDiskData::text(values[i].tag.c_str(), &texts[i]));
  rows.push_back(LibraryDiskData::mark("ENDx", "OP2E"));
  rows.push_back(LibraryDiskData::end());
  return _library->saveData(file, rows.data());
}

OperationRecordResult readControlBlock(std::FILE* file, std::vector<ControlRecordValue>& values, ChunkError* errorOut) {
  if (errorOut) *errorOut = ChunkError::None;
  // Cleared before the checks, so a Refused read leaves no text of an earlier one behind.
  for (ControlRecordValue& v : values) v.text.clear();
  if (!file || !_library || peekRecordKind(file) != "OP2_") return OperationRecordResult::Refused;
  std::vector<LibraryDiskData> rows;
  rows.reserve(values.size() + 1);
  for (ControlRecordValue& v : values)
    if (isTextTag(v.tag)) rows.push_back(LibraryDiskData::text(v.tag.c_str(), &v.text, kMaxRecordValue));
  rows.push_back(LibraryDiskData::end());
  ChunkError error = _library->loadData(file, rows.data());
  if (error != ChunkError::None) {
    if (errorOut) *errorOut = error;
    return OperationRecordResult::Damaged;
  }
  return OperationRecordResult::Read;
}

std::vector<const OperationRow*> diskTagRows(std::string_view key, OperationRows table) {
  // The pointers lead into the caller's table and hold only as long as its rows do.
  std::vector<const OperationRow*> rows;
  for (std::size_t i : operationWalk(key, table))
    if (table[i].diskTag) rows.push_back(&table[i]);
  return rows;
}

int storedTick(std::string_view text, int ticks) {
  const long n = leadingInteger(text);
  // With 41 ticks "57" gives 40 and "-3" gives 0. The inner max keeps the upper limit at 0 when
  // ticks is 0, since clamp needs limits in order.
  return static_cast<int>(std::clamp<long>(n, 0, std::max(ticks, 1) - 1));
}

int storedIndex(std::string_view text, int items) {
  const long n = leadingInteger(text);
  // With 3 items "7" gives 2, the last item.
  return static_cast<int>(std::clamp<long>(n, 0, std::max(items, 1) - 1));
}

bool storedSelection(std::string_view text) { return leadingInteger(text) != 0; }

std::string operationRecordErrorText(ChunkError error) {
  return std::string("Operation window record not read whole: ") + chunkErrorText(error);
}

}  // namespace k5
