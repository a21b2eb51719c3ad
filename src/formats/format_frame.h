#pragma once
// What every format reader and writer shares: the frame around each decoder and encoder (locks,
// whole-file reading, progress reports, error texts), the table of format tokens, and format detection
// by the signature table "mformats".

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raster/records.h"

namespace k5 {

// A reader decodes the file at `path` into the record; null on success, else a static error text.
// A decoder's error does not undo what it produced: planes it made stay in the record.
using ReaderEntry = const char* (*)(const std::string& path, AsyncLoadData& record);
// A writer writes the record's image to `path`; null on success, else a static error text.
using WriterEntry = const char* (*)(const std::string& path, AsyncSaveData& record);

// The program-wide locks a frame holds around its coder. Every reader of ours keeps its state in its
// own call (its tables and buffers in the record or on the stack, libpng's and libjpeg's in objects
// of their own, error texts per thread), so readers take none and a folder of any format decodes on
// every core; the loader lock stays for the system's own bitmap loader, whose state is not ours.
enum class FrameLock { None, Loader, Saver, Both };

// The reader frame: takes the lock, reads the whole file into record.buffer (cursor 0), clears the
// record's size and planes, runs the decoder, sets the token, frees the buffer and reports 100 %.
const char* runReader(const std::string& path, AsyncLoadData& record, const char* token, FrameLock lock,
                      const std::function<const char*(AsyncLoadData&)>& decoder);

// An open file that a streaming reader reads itself, at the offsets it needs.
struct StreamFile {
  int fd = -1;
  std::int64_t size = 0;
  // Reads n bytes at offset into out; false when the file has fewer.
  bool readAt(void* out, std::size_t n, std::int64_t offset) const;
};
// A reader that reads its rows straight from the file into its planes, with no whole-file buffer
// beside them: it returns kUseWholeFile for files it leaves to the buffer decoder. The frame tells it
// by its address, so it is one array for the whole program: pointers to equal literals from two
// sources need not be equal (they are not under AddressSanitizer).
inline constexpr char kUseWholeFile[] = "(whole file)";
using StreamDecoder = const char* (*)(const StreamFile& file, AsyncLoadData& record);

// The reader frame of runReader, but the stream decoder is tried first on the open file; only when
// it passes does the whole file go into record.buffer for the buffer decoder.
const char* runStreamingReader(const std::string& path, AsyncLoadData& record, const char* token, FrameLock lock,
                               StreamDecoder stream, const std::function<const char*(AsyncLoadData&)>& decoder);

// The writer frame: takes the lock, opens a temporary file beside the target as record.file, runs the
// encoder, and only when it succeeded and every byte reached the disk renames the file over the
// target: a failed save never destroys the file it was to replace. Records the bytes written and
// reports 100 %.
const char* runWriter(const std::string& path, AsyncSaveData& record, FrameLock lock,
                      const std::function<const char*(AsyncSaveData&)>& encoder);

// Progress of a decoder or encoder that works row by row: p = rowsDone × 100 / rows. Posts a report
// when the whole percentage changes, never for a synchronous request.
void loadProgress(AsyncLoadData& record, long long rowsDone, long long rows);
void saveProgress(AsyncSaveData& record, long long rowsDone, long long rows);
void setLoadPercent(AsyncLoadData& record, int percent);
void setSavePercent(AsyncSaveData& record, int percent);

// The size check every reader makes before it allocates: refuses sizes whose planes memory cannot hold.
inline bool dimensionsOk(long long width, long long height, int bytesPerPixel = 3) {
  return planeFits(width, height, bytesPerPixel);
}

// Run-length data that can skip pixels (BMP's end-of-row and delta codes) or share rows (the IRIS
// row table) can describe a picture of any size in a few bytes. Such a picture may have at most this
// many pixels for each byte of its data; 0 lifts the cap. Runs alone reach 127 pixels a byte: the
// default leaves room for what skipping and sharing save. Tests and fuzz targets may set it.
inline std::atomic<std::int64_t>& runLengthPixelsPerByte() {
  static std::atomic<std::int64_t> limit{1024};
  return limit;
}
inline bool runLengthFits(long long width, long long height, std::size_t dataBytes) {
  const std::int64_t cap = runLengthPixelsPerByte().load(std::memory_order_relaxed);
  if (cap <= 0) return true;
  return width * height <= cap * static_cast<std::int64_t>(dataBytes);
}

// The table of formats.
struct FormatEntry {
  const char* token;
  ReaderEntry reader;  // null: no reader of our own (the token is only a name)
  WriterEntry writer;  // null: read only
};
const std::vector<FormatEntry>& formatTable();
// Adds a format to the table (tests use it for fakes); a token already present is replaced.
void registerFormat(const FormatEntry& entry);
const FormatEntry* findFormat(const std::string& token);
// The readers that are tried for a token in turn: JPEG falls back to the 12-bit and lossless
// readers on the library's messages. Returns the final error (null on success).
const char* readByToken(const std::string& token, const std::string& path, AsyncLoadData& record);
const char* writeByToken(const std::string& token, const std::string& path, AsyncSaveData& record);

// Format detection: matches the file's first 512 bytes against the rules of "mformats". Returns the
// token of the first rule that matches and sets `description` (at most 63 characters, without its
// line end); nullopt and the description "unknown" when none does.
std::optional<std::string> ffformat(const std::string& path, std::string& description);
// The same over bytes already read and rules already loaded (the part that needs no file).
std::optional<std::string> matchSignature(std::string_view head, std::string_view rules, std::string& description);
// Where the program's data files ("mformats", "rgb.txt") are: the working folder first, then the
// installed data folder, then the source tree's resources when run from a build folder.
std::string dataFilePath(const std::string& name);

}  // namespace k5
