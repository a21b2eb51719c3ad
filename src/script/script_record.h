#pragma once
// The script window's record in an objects file ("SCR_", 100 bytes and the text and file name):
//
//   "SCRx" "SCR_"   the kind           "SCLl"   the text's length + 1
//   "VERl" 1                           "SCRa"   the text and its terminating zero
//   "THSl" the window's identity       "FINs"   the script file name (no zero; may be empty)
//   "WIXl" "WIYl" "WIWl" "WIHl"        "ENDx" "SCRE"
//          the client rectangle in desktop coordinates (lower-left origin)
//
// Headless: the window fills a ScriptRecord to write and takes what a read gives.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/library.h"

namespace k5 {

constexpr std::size_t kScriptFileNameMax = 255;

struct ScriptRecord {
  std::uint32_t self = 0;  // the window's identity in the file
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::string text;
  std::string fileName;
};

ChunkError writeScriptRecord(std::FILE* file, const ScriptRecord& record);

struct ScriptRecordRead {
  // The rectangle when the record has all four of its numbers; else the window keeps its own.
  std::optional<std::int32_t> x, y, width, height;
  std::string text;      // empty without an "SCRa" chunk; ends at its first zero
  std::string fileName;  // cut to kScriptFileNameMax
};

// Reads the record at the file's position. A record of another kind is left alone (Refused, the
// position unchanged); one cut short or with a bad length is Damaged.
enum class ScriptRecordResult { Read, Refused, Damaged };
ScriptRecordResult readScriptRecord(std::FILE* file, ScriptRecordRead& out, ChunkError* error = nullptr);

}  // namespace k5
