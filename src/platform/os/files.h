#pragma once
// Files and folders. Paths are native POSIX text (UTF-8 bytes, '/' separators).

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// Writes a file that must never be seen half-written: the bytes go to a temporary file in the same
// folder, which is flushed to disk and renamed over the target. On any failure the target is left as
// it was and the temporary file is removed.
class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();  // abandons the temporary file unless commit() succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool open();                 // creates the temporary file
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  bool commit();               // fsync, close, rename over the target
  void abandon();
  int fd() const { return fd_; }
  const std::string& tempPath() const { return temp_; }
  bool failed() const { return failed_; }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
};

bool writeFileAtomic(const std::string& path, std::string_view bytes);

// The temporary file of a write that replaces its target: a new hidden file ".NAME.XXXXXX" in the
// target's folder, open for reading and writing. When the target exists it has the target's
// permissions; otherwise the system's 0666 less the process's umask. The umask is never changed
// (another thread may be making a file meanwhile). The descriptor, -1 with errno on failure.
int createTempBeside(const std::string& target, std::string* temp);
// Gives the temporary file the permissions of the target it is about to replace, when there is one
// (it may have come or changed while the temporary file was written).
void giveReplacedMode(int fd, const std::string& target);
std::optional<std::string> readFile(const std::string& path);
// Reads at most maxBytes from the start of a file.
std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes);
// The same for a regular file only: a FIFO, socket or device is opened without waiting and refused.
std::optional<std::string> readRegularFileHead(const std::string& path, std::size_t maxBytes);

enum class FileResult { Ok, SourceMissing, TargetExists, Failed, CopiedSourceKept };

// What a copy or move did, with the errno of the step that failed (0 when none did).
// CopiedSourceKept: a move across file systems copied the file whole but could not remove the
// original; the target is complete and the original is still there.
struct FileOutcome {
  FileResult result = FileResult::Failed;
  int error = 0;
  bool ok() const { return result == FileResult::Ok; }
};

// Copies and moves take regular files only (or links to them); neither ever replaces an existing
// target (also a dangling link). A copy is written into a hidden temporary beside the target
// (partialNameFor), with the source's mode, times and (as root) owner, flushed, checked against the
// source (which must not change meanwhile) and only then given its name: a kill leaves the target
// absent or whole, never short. A failure removes the temporary and never touches the source.
FileOutcome copyFile(const std::string& from, const std::string& to);
// A rename on one file system; across file systems a copy as above, then the source is unlinked.
FileOutcome moveFile(const std::string& from, const std::string& to);

// Many copies (and moves across file systems) with the same guarantees as copyFile and moveFile, but
// one flush of each file system covers the batch: every file is copied into its temporary and
// checked; commit flushes them all, names them without replacing, flushes the names and only then
// unlinks the sources of moves. A kill before the commit ends leaves only temporaries (and sources).
class CopyBatch {
 public:
  CopyBatch() = default;
  ~CopyBatch();  // removes the temporaries of files never committed
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;

  // A copy, or a move (on one file system a rename, done at once). staged: the file waits in its
  // temporary and commit gives its outcome; otherwise the outcome returned is final.
  FileOutcome add(const std::string& from, const std::string& to, bool move, bool* staged);
  // The outcomes of the staged files, in the order they were added; the batch is empty afterwards.
  std::vector<FileOutcome> commit();
  bool empty() const { return staged_.empty(); }
  std::size_t count() const { return staged_.size(); }
  std::int64_t bytes() const { return bytes_; }

 private:
  struct Staged {
    std::string from, to, temp;
    bool move;
    struct ::stat source;  // as the copy read it; a change before the naming fails the file
    dev_t device;          // the temporary's file system
  };
  std::vector<Staged> staged_;
  std::int64_t bytes_ = 0;
};
// The temporary a copy to this target is written to before it gets its name.
std::string partialNameFor(const std::string& target);
// Removes a temporary that a killed copy to this target left behind.
void removePartial(const std::string& target);
// Flushes the file system that holds the path (one call covers a batch of copies).
bool syncFileSystem(const std::string& path);

bool fileExists(const std::string& path);
// Whether a new file can be made in the folder: an unnamed file (O_TMPFILE) where the file system
// offers one, else a fresh unique name removed at once. No existing file is opened or touched.
bool canCreateFileIn(const std::string& folder);
bool isFolder(const std::string& path);
// What changes when a folder's entries change (one made, removed or renamed in it): the folder's
// identity and its modification and change times. The system keeps times to a clock tick, so two
// changes within one tick may leave the same stamp: now() says how old a stamp is.
struct FolderStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FolderStamp&) const = default;
  static std::int64_t now();  // the clock the stamps are taken from, in nanoseconds
};
std::optional<FolderStamp> folderStamp(const std::string& path);
std::optional<std::int64_t> fileSize(const std::string& path);
bool removeFile(const std::string& path);
bool makeFolder(const std::string& path);  // with missing parents
std::string currentFolder();
std::string homeFolder();
std::string tempFolder();

struct FolderEntry {
  std::string name;
  bool folder = false;
  bool hidden = false;  // the name begins with '.'
  std::int64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// How much a listing learns of each entry: Full reads every entry's size and time; Types takes the
// kind of entry from the folder itself and looks further only at links and entries of unknown kind
// (size and modified stay 0).
enum class FolderDetail { Full, Types };

// Regular files and folders of a folder (symbolic links followed; no FIFOs, sockets, devices), in the
// order the file system gives them, without "." and "..". nullopt when the folder cannot be read.
std::optional<std::vector<FolderEntry>> listFolder(const std::string& path, FolderDetail detail = FolderDetail::Full);
// The same, handed one by one to f (the entry is reused between calls); false when the folder
// cannot be read, with errno saying why.
// With stamp, the folder's stamp as it was opened, before its entries were read (nullopt when it
// cannot be read): a listing and its stamp then cost one look-up of the path, not two.
bool scanFolder(const std::string& path, FolderDetail detail, const std::function<void(const FolderEntry&)>& f,
                std::optional<FolderStamp>* stamp = nullptr);

}  // namespace pf
