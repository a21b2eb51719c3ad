#pragma once
// Path texts and wildcard matching.
//
// Paths are native POSIX text with '/' separators. A path has a drive part only when it does not start
// with '/' and has a ':' before its first '/': names from the drive table keep the form NAME:rest
// ("PHOTOS1:/cats/tabby.jpg"), a bare "NAME:" is the root of that entry.

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace k5 {

// The characters after the last '/' (or after the drive part's ':'); the whole path when it has none.
std::string fileName(std::string_view path);
inline std::string qzUtilFileName(std::string_view path) { return fileName(path); }
// The folder part including its last separator ("" when the path has none).
std::string filePath(std::string_view path);
// The drive part "NAME:" of a path; for a path without one, the mount point that holds it (relative
// paths are taken from the working folder).
std::string drivePath(std::string_view path);
bool hasDrivePart(std::string_view path);
// Folder and name joined with one '/'. An empty folder gives the name alone.
std::string fullName(std::string_view folder, std::string_view name);
inline std::string fullUnixName(std::string_view folder, std::string_view name) { return fullName(folder, name); }
// 1 when the name has at least 4 characters and ends in ".qzi" in any case.
bool isQzi(std::string_view name);
// The file name with its extension replaced by ".qzi" (or ".qzi" appended when it has none).
std::string qziName(std::string_view path);
// The thumbnail path of an image in the connected database's icon folder. Thumbnails are named after
// the image's file name, so two images of one name (in two folders, or cat.jpg beside cat.png) would
// share one: the first keeps name.qzi, and an image whose name.qzi belongs to another image gets
// name~HASH.qzi, HASH naming its full path. Which image a thumbnail belongs to is written into the
// thumbnail itself (qziOwner); a thumbnail that does not say (an older one) serves whoever asks.
// Owners and hashes use the database's form of the path (databaseName), so a medium mounted
// elsewhere keeps its thumbnails. The browsers ask once per cell: a look-up reads only the comment
// segment at the head of the thumbnail.
std::string iconFullName(std::string_view path);
// The clash name name~HASH.qzi of an image.
std::string qziClashName(std::string_view path);
// The image a thumbnail was written for: the text of its JPEG comment that begins with
// kQziOwnerPrefix. The writer puts that comment first after the start of the image; a thumbnail of
// an earlier build may have its JFIF header before it. "" when the file is missing, is no JPEG or
// carries no such comment there.
inline constexpr const char* kQziOwnerPrefix = "Vorn K5 thumbnail of ";
std::string qziOwner(const std::string& qziPath);
std::string qziOwnerOf(std::string_view jpegBytes);

// What a picture file was when it was read: its size and modification time. A thumbnail carries the
// stamp of the file it was made from, after its owner and a NUL in the same comment (no path holds a
// NUL, and a reader that stops there still finds the owner); a file whose stamp differs now was
// replaced or changed since, and its thumbnail is made again.
struct PictureStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const PictureStamp&) const = default;
};
// The stamp of a regular file; nullopt when it cannot be looked at.
std::optional<PictureStamp> pictureStamp(const std::string& path);
// The comment a thumbnail of the image (in the database's form of its path) is written with.
std::string qziComment(std::string_view owner, const std::optional<PictureStamp>& stamp);
// The stamp written into a thumbnail's comment; nullopt when it carries none (an older thumbnail).
std::optional<PictureStamp> qziStamp(const std::string& qziPath);
std::optional<PictureStamp> qziStampOf(std::string_view jpegBytes);
// Whether a thumbnail still shows its picture: the picture's stamp is the one the thumbnail was made
// from, or, for a thumbnail that carries none, the picture was not modified after the thumbnail was
// written. A picture that cannot be looked at (a medium that is not in, a file gone) keeps its
// thumbnail: it is all there is to show.
bool thumbnailIsCurrent(const std::string& qziPath, const std::string& picturePath);

// What path resolution needs of the database's drive table.
class DriveTable {
 public:
  virtual ~DriveTable() = default;
  struct EndDrive {
    std::string target;          // the mount point where the entry's files are now
    std::string currentMedium;   // the name of the medium in it now ("" when none)
  };
  // The end drive of a drive name: the record reached by following assigns and media to a real
  // drive. nullopt when the name is not in the table.
  virtual std::optional<EndDrive> findEndDrive(const std::string& drive) = 0;
  // The medium's name when the drive name is a removable medium, else nullopt.
  virtual std::optional<std::string> mediumName(const std::string& drive) = 0;
  // The entry whose files an absolute path names: the drive name ("NAME:") and the mount point its
  // files are under now. nullopt when the path lies under no entry's mount point.
  struct Holder {
    std::string device;
    std::string target;
  };
  virtual std::optional<Holder> driveHolding(const std::string& /*path*/) { return std::nullopt; }
};
// The connected database's drive table, or null when no database is connected.
extern DriveTable* _driveTable;
// The connected database's icon folder ("" when none).
extern std::string (*_iconFolder)();
// Held shared by a worker around its use of the connected database's globals (_db, _catalogue,
// _driveTable, _iconFolder), and exclusively while they are swapped. resolvePath takes it itself.
std::shared_mutex& databaseGate();

struct ResolvedPath {
  std::string path;    // where the file is now (the given path when nothing resolved)
  std::string device;  // the drive name that was replaced ("" when none)
  std::string target;  // the mount point it was replaced by
  bool inserted = true;  // false: the path is on a removable medium that is not in its drive
};
// The path with its database drive replaced by where that drive is mounted now.
ResolvedPath resolvePath(std::string_view path, bool checkMedium);
// The reverse of resolvePath: the database's form of a path under the device's target. A path that
// does not lie under the target is returned unchanged.
std::string unresolveName(std::string_view resolved, std::string_view device, std::string_view target);

// The database's own form of a path: a path under a drive entry's mount point in that entry's
// "NAME:/rest" form (unresolveName); a path already in that form, or lying under no entry, or any
// path while no database is connected, unchanged.
std::string databaseName(std::string_view path);

// Wildcard matching of names: '?' stands for one character, '*' for any run of characters (also an
// empty one), and '#' together with the character after it likewise for any run; every other
// character is compared exactly. Runs in O(text × pattern) time at worst.
bool match_tiny(std::string_view text, std::string_view pattern);

// match_tiny with the pattern looked at once, for testing many texts against it. A pattern that is
// one literal run, alone or after and/or before runs of '*' ("cat", "cat*", "*cat", "*cat*"), is
// answered by comparing or searching for that run, which gives match_tiny's answer in a fraction
// of its time; any other pattern goes to match_tiny.
class TinyPattern {
 public:
  explicit TinyPattern(std::string_view pattern);
  bool matches(std::string_view text) const;

 private:
  enum class Form { Exact, Start, End, Inside, General };
  Form form_ = Form::General;
  std::string pattern_;  // the general form's whole pattern
  std::string literal_;  // the other forms' run
};

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD, one for each byte that starts none.
std::string validUtf8(std::string_view bytes);

}  // namespace k5
