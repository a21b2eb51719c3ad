#include "platform/os/mounts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "platform/os/files.h"

namespace pf {

namespace {

// mountinfo escapes blanks, tabs, line feeds and backslashes as three octal digits.
std::string unescapeOctal(std::string_view field) {
  auto isOct = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOct(field[i + 1]) && isOct(field[i + 2]) && isOct(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<std::string_view> splitBlanks(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::vector<Mount> parseMountInfo(std::string_view text) {
  std::vector<Mount> result;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    auto fields = splitBlanks(line);
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3 || dash - fields.begin() < 6) continue;
    Mount m;
    m.mountPoint = unescapeOctal(fields[4]);
    m.fsType = unescapeOctal(*(dash + 1));
    m.source = unescapeOctal(*(dash + 2));
    std::string_view options = fields[5];
    m.readOnly = options == "ro" || options.substr(0, 3) == "ro,";
    if (m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    result.push_back(std::move(m));
  }
  return result;
}

namespace {
std::mutex sourceMutex;
std::function<std::optional<std::string>()> source;
}  // namespace

void setMountInfoSource(std::function<std::optional<std::string>()> fn) {
  std::lock_guard lock(sourceMutex);
  source = std::move(fn);
}

namespace {

// The system's table as last read. A grid asks for the mount point of every file it catalogues and
// a folder picker for the mount points at every step, while the table rarely changes: it is read
// again only when the system says it changed (the table's file signals a change to poll, once per
// change for each open file). `generation` counts the reads.
struct SystemTable {
  std::mutex mutex;
  int watch = -2;
  std::uint64_t generation = 0;
  std::vector<Mount> table;
};

SystemTable& systemTable() {
  static SystemTable t;
  return t;
}

// Runs fn on the current table under the table's lock; a test's source is read every time.
template <class Fn>
auto withMounts(Fn fn) {
  std::function<std::optional<std::string>()> read;
  {
    std::lock_guard lock(sourceMutex);
    read = source;
  }
  if (read) {
    auto text = read();
    std::vector<Mount> table = text ? parseMountInfo(*text) : std::vector<Mount>{};
    return fn(table, std::uint64_t{0});
  }
  SystemTable& t = systemTable();
  std::lock_guard lock(t.mutex);
  if (t.watch == -2) t.watch = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  bool changed = t.generation == 0 || t.watch < 0;
  if (!changed) {
    pollfd p{t.watch, POLLPRI, 0};
    changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLPRI)) != 0;
  }
  if (changed) {
    auto text = readFileHead("/proc/self/mountinfo", 1 << 22);
    t.table = text ? parseMountInfo(*text) : std::vector<Mount>{};
    ++t.generation;
  }
  return fn(t.table, t.generation);
}

}  // namespace

std::vector<Mount> mounts() {
  return withMounts([](const std::vector<Mount>& table, std::uint64_t) { return table; });
}

bool isMountPoint(const std::string& path, const std::vector<Mount>& table) {
  auto trimmed = [](std::string_view p) {
    if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return p;
  };
  std::string_view p = trimmed(path);
  if (p.empty()) return false;
  for (const Mount& m : table)
    if (trimmed(m.mountPoint) == p) return true;
  return false;
}

bool isMountPoint(const std::string& path) { return isMountPoint(path, mounts()); }

bool isPseudoFileSystem(std::string_view t) {
  static constexpr std::string_view kPseudo[] = {
      "proc",      "sysfs",     "cgroup",  "cgroup2",     "devpts",  "devtmpfs", "mqueue",
      "debugfs",   "tracefs",   "securityfs", "pstore",   "bpf",     "autofs",   "hugetlbfs",
      "configfs",  "fusectl",   "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs",
      "ramfs",     "overlay",   "squashfs", "fuse.gvfsd-fuse", "fuse.portal"};
  for (auto p : kPseudo)
    if (t == p) return true;
  return false;
}

namespace {

std::vector<std::string> userPointsOf(const std::vector<Mount>& table) {
  std::vector<std::string> points;
  for (const auto& m : table) {
    if (isPseudoFileSystem(m.fsType)) continue;
    if (m.mountPoint.rfind("/proc", 0) == 0 || m.mountPoint.rfind("/sys", 0) == 0 ||
        m.mountPoint.rfind("/dev", 0) == 0 || (m.mountPoint.rfind("/run", 0) == 0 && m.fsType == "tmpfs"))
      continue;
    if (std::find(points.begin(), points.end(), m.mountPoint) == points.end()) points.push_back(m.mountPoint);
  }
  return points;
}

}  // namespace

std::vector<std::string> userMountPoints() {
  static std::mutex mutex;
  static std::uint64_t madeFrom = 0;
  static std::vector<std::string> cached;
  std::vector<std::string> points = withMounts([](const std::vector<Mount>& table, std::uint64_t generation) {
    std::lock_guard lock(mutex);
    if (generation == 0) return userPointsOf(table);  // a test's table
    if (generation != madeFrom) {
      cached = userPointsOf(table);
      madeFrom = generation;
    }
    return cached;
  });
  std::string home = homeFolder();
  if (std::find(points.begin(), points.end(), home) == points.end()) points.push_back(home);
  return points;
}

std::string mountPointOf(const std::string& path) {
  return withMounts([&](const std::vector<Mount>& table, std::uint64_t) {
    const std::string* best = nullptr;
    for (const auto& m : table) {
      const std::string& p = m.mountPoint;
      bool inside = path == p || (path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
                                  (p.back() == '/' || path[p.size()] == '/'));
      if (inside && p.size() > (best ? best->size() : 1)) best = &p;
    }
    return best ? *best : std::string("/");
  });
}

std::optional<FileSystemInfo> fileSystemInfo(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return std::nullopt;
  FileSystemInfo info;
  info.readOnly = (st.f_flag & ST_RDONLY) != 0;
  info.totalBytes = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
  info.freeBytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  return info;
}

}  // namespace pf
