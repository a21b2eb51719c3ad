/*
 * Keeps a list of mount points and hands it out as mountinfo text through setMountInfoSource() for
 * as long as the table lives. The source calls read(), which counts the read, adds a pending mount
 * that is due and then renders with text(); calling text() directly does neither.
 */
#include "platform/mount_testing.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/mounts.h"

namespace pf::test {

namespace {

// mountinfo writes blanks, tabs, line feeds and backslashes of a path as octal escapes.
std::string escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char buffer[5];
      // A blank becomes \040: four characters and the closing zero fill the buffer.
      std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned char>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

MountTable::MountTable(std::vector<std::string> points) {
  for (auto& p : points) points_.push_back({std::move(p), false});
  setMountInfoSource([this] { return std::optional<std::string>(read()); });
}

MountTable::~MountTable() { setMountInfoSource({}); }

void MountTable::mount(const std::string& point, bool readOnly) {
  std::lock_guard lock(mutex_);
  points_.push_back({point, readOnly});
}

void MountTable::unmount(const std::string& point) {
  std::lock_guard lock(mutex_);
  std::erase_if(points_, [&](const Point& p) { return p.path == point; });
}

void MountTable::mountAfterReads(const std::string& point, int reads) {
  std::lock_guard lock(mutex_);
  pending_ = point;
  // After 3 reads, asking for 2 more makes the fifth read the first to show the point.
  pendingAt_ = reads_.load() + reads;
}

std::string MountTable::text() const {
  std::lock_guard lock(mutex_);
  std::string out = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  int id = 100;
  for (const Point& p : points_)
    out += std::to_string(id++) + " 22 8:17 / " + escaped(p.path) + (p.readOnly ? " ro" : " rw") +
           ",relatime shared:2 - ext4 /dev/sdb1 rw\n";
  return out;
}

std::string MountTable::read() {
  int n = ++reads_;
  {
    std::lock_guard lock(mutex_);
    if (pendingAt_ >= 0 && n >= pendingAt_) {
      points_.push_back({pending_, false});
      pendingAt_ = -1;
    }
  }
  // text() locks the same mutex, so the lock above must be released first.
  return text();
}

}  // namespace pf::test
