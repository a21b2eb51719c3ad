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

std::vector<Mount> mounts() {
  std::function<std::optional<std::string>()> read;
  {
    std::lock_guard lock(sourceMutex);
    read = source;
  }
  auto text = read ? read() : readFileHead("/proc/self/mountinfo", 1 << 22);
  return text ? parseMountInfo(*text) : std::vector<Mount>{};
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

std::vector<std::string> readUserMountPoints() {
  std::vector<std::string> points;
  for (const auto& m : mounts()) {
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
  // A folder picker asks at every step. The table is read again only when the system says it
  // changed: the mount table's file signals a change to poll.
  static std::mutex mutex;
  static int watch = -2;
  static std::vector<std::string> cached;
  std::vector<std::string> points;
  {
    std::lock_guard lock(mutex);
    if (watch == -2) watch = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    bool changed = true;
    if (watch >= 0) {
      pollfd p{watch, POLLPRI, 0};
      changed = cached.empty() || (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLPRI)) != 0);
    }
    if (changed) cached = readUserMountPoints();
    points = cached;
  }
  std::string home = homeFolder();
  if (std::find(points.begin(), points.end(), home) == points.end()) points.push_back(home);
  return points;
}

std::string mountPointOf(const std::string& path) {
  std::string best = "/";
  for (const auto& m : mounts()) {
    const std::string& p = m.mountPoint;
    bool inside = path == p || (path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
                                (p.back() == '/' || path[p.size()] == '/'));
    if (inside && p.size() > best.size()) best = p;
  }
  return best;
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
