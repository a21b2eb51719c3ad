/*
 * Saves and loads a script window's record through tables of rows, each tying a chunk name to a
 * local variable. Writing copies the record into locals and hands the table to the library.
 * Reading lets the library fill the locals, and moves them to the result only after the whole load
 * succeeded.
 */
#include "script/script_record.h"

#include <vector>

namespace k5 {

ChunkError writeScriptRecord(std::FILE* file, const ScriptRecord& r) {
  if (!_library || !file) return ChunkError::WriteFailed;
  std::int32_t version = 1, self = static_cast<std::int32_t>(r.self), x = r.x, y = r.y, w = r.width, h = r.height;
  // Counts the terminating zero pushed below: the text "ab" gives 3.
  std::int32_t length = static_cast<std::int32_t>(r.text.size() + 1);
  std::vector<std::uint8_t> text(r.text.begin(), r.text.end());
  text.push_back(0);
  std::string fileName = r.fileName;
  LibraryDiskData rows[] = {LibraryDiskData::mark("SCRx", "SCR_"),   LibraryDiskData::integer("VERl", &version),
                            LibraryDiskData::integer("THSl", &self), LibraryDiskData::integer("WIXl", &x),
                            LibraryDiskData::integer("WIYl", &y),    LibraryDiskData::integer("WIWl", &w),
                            LibraryDiskData::integer("WIHl", &h),    LibraryDiskData::integer("SCLl", &length),
                            LibraryDiskData::bytes("SCRa", &text),   LibraryDiskData::text("FINs", &fileName),
                            LibraryDiskData::mark("ENDx", "SCRE"),   LibraryDiskData::end()};
  return _library->saveData(file, rows);
}

ScriptRecordResult readScriptRecord(std::FILE* file, ScriptRecordRead& out, ChunkError* errorOut) {
  // Cleared first, so a refused or damaged record leaves no values from an earlier read.
  out = ScriptRecordRead{};
  if (errorOut) *errorOut = ChunkError::None;
  // The kind is checked before anything is loaded; a refusal leaves the error at None, so callers
  // must look at the result too.
  if (!file || !_library || peekRecordKind(file) != "SCR_") return ScriptRecordResult::Refused;
  std::int32_t version = 0, self = 0, x = 0, y = 0, w = 0, h = 0, length = 0;
  std::vector<std::uint8_t> text;
  std::string fileName;
  LibraryDiskData rows[] = {LibraryDiskData::integer("VERl", &version), LibraryDiskData::integer("THSl", &self),
                            LibraryDiskData::integer("WIXl", &x),       LibraryDiskData::integer("WIYl", &y),
                            LibraryDiskData::integer("WIWl", &w),       LibraryDiskData::integer("WIHl", &h),
                            LibraryDiskData::integer("SCLl", &length),  LibraryDiskData::bytes("SCRa", &text),
                            LibraryDiskData::text("FINs", &fileName, kScriptFileNameMax), LibraryDiskData::end()};
  ChunkError error = _library->loadData(file, rows);
  if (error != ChunkError::None) {
    if (errorOut) *errorOut = error;
    return ScriptRecordResult::Damaged;
  }
  // The indexes are positions in the table above: 2 to 5 are WIXl, WIYl, WIWl and WIHl. A row
  // added or moved before them must change these numbers. With one of the four missing, none is
  // set.
  if (rows[2].found && rows[3].found && rows[4].found && rows[5].found) out.x = x, out.y = y, out.width = w, out.height = h;
  std::string t(text.begin(), text.end());
  // Without a zero, find gives npos and substr keeps the whole text.
  out.text = t.substr(0, t.find('\0'));
  out.fileName = fileName;
  return ScriptRecordResult::Read;
}

}  // namespace k5
