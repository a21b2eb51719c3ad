#pragma once
// The drive table: named devices (fixed, removable, read-only removable), logical assigns (a name
// that stands for another entry) and removable media (recorded with the device they are used in),
// each with 256-bit counters of the bytes read from and written to it. A device's target is the
// absolute mount point it stands for; a medium is recognised by the signature file "QZ.SIG" in the
// root of its device.
//
// drives.dat holds the records one after the other, 2,112 bytes each (little-endian): name, target
// and current medium (256 bytes each, NUL-terminated), type, a reserved word, a scratch word, then the
// read and written counters as sixteen 16-bit words each, and zeros.
//
// Workers resolve paths through the table while the presentation thread changes it: every operation
// takes the table's lock, and lookups for workers hand out copies.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/int256.h"
#include "core/paths.h"

namespace k5 {

enum DriveType : std::int32_t { kFixedDrive = 1, kRemovableDrive = 2, kReadOnlyRemovable = 3, kAssign = 4, kMedium = 5 };

struct DriveRecord {
  std::string name;     // never ends in ':'
  std::string target;   // a device's mount point; an assign's or a medium's entry name
  std::string currentMedium;  // a removable device's medium now in it ("" when none is known)
  std::int32_t type = kFixedDrive;
  std::int32_t reserved = 0;
  INT256 bytesRead, bytesWritten;
};

class ZazDriveManager : public DriveTable {
 public:
  static constexpr std::size_t kRecordSize = 2112;
  static constexpr std::size_t kTextSize = 256;
  static constexpr std::size_t kSignatureLimit = 4096;

  ZazDriveManager() = default;
  // Reads drives.dat of the folder; nullptr and the reason in *error when it is damaged.
  static std::unique_ptr<ZazDriveManager> load(const std::string& folder, std::string* error);

  DriveRecord addDrive(std::string_view name, std::string_view target, std::int32_t type, std::int32_t reserved = 0);
  void removeDrive(int index);
  int removeDrive(std::string_view name);
  int findDriveIdx(std::string_view name) const;
  std::optional<DriveRecord> findDrive(std::string_view name) const;
  std::optional<DriveRecord> findDrive(int index) const;
  // The device record a name finally stands for, following assigns and media; nullopt for a name not
  // in the table and for targets that run in a circle.
  std::optional<DriveRecord> findEndRecord(std::string_view name) const;
  // Reads the signature of the medium in a device. Without one and not quiet, the media query hook
  // asks the user.
  int mediaChange(std::string_view device, bool quiet);
  void setCurrentMedium(std::string_view device, std::string_view medium);
  void addBytesRead(std::string_view path, std::uint64_t bytes);
  void addBytesWrite(std::string_view path, std::uint64_t bytes);
  // Writes drives.dat; false when it could not be written.
  bool flushData(const std::string& folder) const;
  std::string bytes() const;  // drives.dat as a flush writes it

  int count() const;
  std::size_t capacity() const;
  std::string statusLine() const;

  // DriveTable
  std::optional<EndDrive> findEndDrive(const std::string& drive) override;
  std::optional<std::string> mediumName(const std::string& drive) override;

  // Asks the user for the name of the medium in a device (the media query dialog).
  static std::function<void(const std::string& device)>& mediaQueryHook();

 private:
  int findLocked(std::string_view name) const;
  std::optional<DriveRecord> endLocked(std::string_view name) const;
  void addBytes(std::string_view path, std::uint64_t bytes, bool written);

  mutable std::recursive_mutex mutex_;
  std::vector<DriveRecord> records_;
};

// Adds a byte count of any size (files pass 4 GiB) to a 256-bit counter.
void add256wide(INT256& counter, std::uint64_t n);

// Reads a regular file of at most maxBytes without following it into a FIFO or a device; nullopt
// when the path is no regular file, cannot be read or is longer (then *tooLong is set).
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool* tooLong = nullptr);
// The same into a caller's buffer: at most size bytes of a regular file; the number read.
std::optional<std::size_t> readRegularFileInto(const std::string& path, void* buffer, std::size_t size);
// A whole regular file of at most maxBytes into the memory place(size) hands out for it (null: none
// can be had); the number of bytes read, nullopt as readRegularFile.
std::optional<std::size_t> readRegularFileTo(const std::string& path, std::size_t maxBytes,
                                             const std::function<char*(std::size_t)>& place, bool* tooLong = nullptr);

}  // namespace k5
