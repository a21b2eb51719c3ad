#pragma once
// A file read and written at given offsets (64-bit), for stores that change records in place.
//
// Every write of this class and of AtomicFile passes one program-wide counter, so a test can make
// write n fail (as a full disk would) or tear it (half of it reaches the file, then every later write
// fails, as if the program had died there).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pf {

class RandomAccessFile {
 public:
  enum class Mode { Read, Update, Create };  // Create: opened for update, made when missing

  RandomAccessFile() = default;
  ~RandomAccessFile();
  RandomAccessFile(RandomAccessFile&& other) noexcept;
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  bool open(const std::string& path, Mode mode);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  std::optional<std::int64_t> size() const;
  // Reads up to size bytes at offset; the number read (short at the end of the file), -1 on error.
  std::int64_t readAt(std::int64_t offset, void* data, std::size_t size) const;
  // True only when all of size bytes were read.
  bool readFully(std::int64_t offset, void* data, std::size_t size) const {
    return readAt(offset, data, size) == static_cast<std::int64_t>(size);
  }
  // Asks the system to start reading these bytes into memory, without waiting: reads scattered over
  // a large file, asked for together first, reach the disk side by side instead of one after another.
  void willNeed(std::int64_t offset, std::size_t size) const;
  bool writeAt(std::int64_t offset, const void* data, std::size_t size);
  bool truncate(std::int64_t length);
  bool sync();  // the data on disk (fdatasync)

 private:
  int fd_ = -1;
  std::string path_;
};

// Syncs a folder, so a file just renamed into it or created in it survives a power cut.
bool syncFolder(const std::string& folder);

// Whether syncs (RandomAccessFile::sync, syncFolder, AtomicFile::commit) wait for the disk. Always on
// in the program; a fuzz target, whose files are thrown away after each input, turns it off so that
// an input costs no wait for a disk and no helper thread that would only wait for one.
void setDiskSyncs(bool on);
bool diskSyncs();

namespace faults {
enum class Kind { Fail, Tear };
// Arms the hook: the n-th write from now (1 = the next one) fails or tears. 0 disarms it.
void armWrite(long n, Kind kind);
void disarm();
// The writes passed since the hook was last armed or disarmed.
long writesSeen();
// True after a torn write: every write fails until the hook is disarmed.
bool dead();
// Called by every write: how much of size bytes the writer may write (size, a torn part, or 0 with
// false returned when the write must fail).
bool admit(std::size_t size, std::size_t& allowed);
}  // namespace faults

}  // namespace pf
