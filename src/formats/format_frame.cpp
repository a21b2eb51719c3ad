#include "formats/format_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/priority.h"
#include "core/task_command_handler.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

class FrameGuard {
 public:
  explicit FrameGuard(FrameLock lock) : lock_(lock) {
    if (lock_ == FrameLock::Loader || lock_ == FrameLock::Both) badLoaderSemaphore.lock();
    if (lock_ == FrameLock::Saver || lock_ == FrameLock::Both) badSaverSemaphore.lock();
  }
  ~FrameGuard() {
    if (lock_ == FrameLock::Saver || lock_ == FrameLock::Both) badSaverSemaphore.unlock();
    if (lock_ == FrameLock::Loader || lock_ == FrameLock::Both) badLoaderSemaphore.unlock();
  }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  FrameLock lock_;
};

void postProgress(int eventId, const EventRecord& record, const std::string& name, image_keeper* keeper, int percent,
                  bool sync) {
  if (sync) return;
  auto copy = std::make_unique<ProgressRecord>();
  copy->boardKey = record.boardKey;
  copy->name = name;
  copy->keeper = keeper;
  copy->percent = percent;
  copy->sync = sync;
  _master_postEvent(static_cast<std::uint32_t>(eventId), std::move(copy));
}

}  // namespace

void setLoadPercent(AsyncLoadData& r, int percent) {
  if (percent == r.percent) return;
  r.percent = percent;
  postProgress(kEventLoadProgress, r, r.name, r.keeper, percent, r.sync);
}

void setSavePercent(AsyncSaveData& r, int percent) {
  if (percent == r.percent) return;
  r.percent = percent;
  postProgress(kEventSaveProgress, r, r.name, r.original, percent, r.sync);
}

void loadProgress(AsyncLoadData& r, long long rowsDone, long long rows) {
  if (rows > 0) setLoadPercent(r, static_cast<int>(rowsDone * 100 / rows));
}

void saveProgress(AsyncSaveData& r, long long rowsDone, long long rows) {
  if (rows > 0) setSavePercent(r, static_cast<int>(rowsDone * 100 / rows));
}

const char* runReader(const std::string& path, AsyncLoadData& record, const char* token, FrameLock lock,
                      const std::function<const char*(AsyncLoadData&)>& decoder) {
  const char* result;
  {
    FrameGuard guard(lock);
    auto bytes = pf::readFile(path);
    if (!bytes) return kCanNotAccessFile;
    record.buffer = std::move(*bytes);
    record.cursor = 0;
    record.length = static_cast<std::int64_t>(record.buffer.size());
    record.width = record.height = 0;
    record.clearPlanes();
    result = decoder(record);
  }
  record.token = token;
  record.buffer.clear();
  record.buffer.shrink_to_fit();
  record.cursor = 0;
  setLoadPercent(record, 100);
  return result;
}

bool StreamFile::readAt(void* out, std::size_t n, std::int64_t offset) const {
  auto* at = static_cast<char*>(out);
  while (n > 0) {
    ssize_t got = ::pread(fd, at, n, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

const char* runStreamingReader(const std::string& path, AsyncLoadData& record, const char* token, FrameLock lock,
                               StreamDecoder stream, const std::function<const char*(AsyncLoadData&)>& decoder) {
  const char* result;
  {
    FrameGuard guard(lock);
    StreamFile file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return kCanNotAccessFile;
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(file.fd);
      file.fd = -1;
    } else {
      file.size = st.st_size;
    }
    record.cursor = 0;
    record.length = file.size;
    record.width = record.height = 0;
    record.clearPlanes();
    result = file.fd >= 0 ? stream(file, record) : kUseWholeFile;
    if (file.fd >= 0) ::close(file.fd);
    // By its text: each source file may hold its own copy of the literal.
    if (result && std::strcmp(result, kUseWholeFile) == 0) {
      record.width = record.height = 0;
      record.clearPlanes();
      auto bytes = pf::readFile(path);
      if (!bytes) return kCanNotAccessFile;
      record.buffer = std::move(*bytes);
      record.length = static_cast<std::int64_t>(record.buffer.size());
      result = decoder(record);
    }
  }
  record.token = token;
  record.buffer.clear();
  record.buffer.shrink_to_fit();
  record.cursor = 0;
  setLoadPercent(record, 100);
  return result;
}

const char* runWriter(const std::string& path, AsyncSaveData& record, FrameLock lock,
                      const std::function<const char*(AsyncSaveData&)>& encoder) {
  const char* result = nullptr;
  {
    FrameGuard guard(lock);
    std::string temp;
    int fd = pf::createTempBeside(path, &temp);
    if (fd < 0) return kCanNotCreateFile;
    record.file = fdopen(fd, "wb+");
    if (!record.file) {
      ::close(fd);
      ::unlink(temp.c_str());
      return kCanNotCreateFile;
    }
    result = encoder(record);
    if (!result && (std::fflush(record.file) != 0 || std::ferror(record.file))) result = kWriteFailed;
    long end = std::ftell(record.file);
    record.bytesWritten = end > 0 ? end : 0;
    if (!result && record.durable && fsync(fileno(record.file)) != 0) result = kWriteFailed;
    if (!result) pf::giveReplacedMode(fileno(record.file), path);
    if (std::fclose(record.file) != 0 && !result) result = kWriteFailed;
    record.file = nullptr;
    if (!result && std::rename(temp.c_str(), path.c_str()) != 0) result = kCanNotCreateFile;
    if (result) {
      ::unlink(temp.c_str());
      record.bytesWritten = 0;
    }
  }
  setSavePercent(record, 100);
  return result;
}

const FormatEntry* findFormat(const std::string& token) {
  for (const auto& entry : formatTable())
    if (token == entry.token) return &entry;
  return nullptr;
}

const char* readByToken(const std::string& token, const std::string& path, AsyncLoadData& record) {
  const FormatEntry* entry = findFormat(token);
  if (!entry || !entry->reader || token == "LJPEG" || token == "JPEG12") return kUnknownFormat;
  const char* error = entry->reader(path, record);
  if (token != "JPEG") return error;
  // The 8-bit library names what it cannot do; the 12-bit and lossless readers take over.
  if (error && std::strcmp(error, "Unsupported JPEG data precision 12") == 0) {
    if (const FormatEntry* j12 = findFormat("JPEG12"); j12 && j12->reader) error = j12->reader(path, record);
  }
  if (error && std::strcmp(error, "Unsupported JPEG process: SOF type 0xc3") == 0) {
    if (const FormatEntry* lj = findFormat("LJPEG"); lj && lj->reader) error = lj->reader(path, record);
  }
  return error;
}

const char* writeByToken(const std::string& token, const std::string& path, AsyncSaveData& record) {
  if (token == "JPEG" && record.raw48) {
    if (const FormatEntry* j12 = findFormat("JPEG12"); j12 && j12->writer) return j12->writer(path, record);
    return kUnknownFormat;
  }
  const FormatEntry* entry = findFormat(token);
  if (!entry || !entry->writer || token == "JPEG12") return kUnknownFormat;
  return entry->writer(path, record);
}

std::string dataFilePath(const std::string& name) {
  if (pf::fileExists(name)) return name;
  std::string exe(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n > 0) {
    exe.resize(static_cast<std::size_t>(n));
    std::string folder = exe.substr(0, exe.rfind('/'));
    for (const char* rel : {"/../share/vorn-k5/", "/"}) {
      std::string candidate = folder + rel + name;
      if (pf::fileExists(candidate)) return candidate;
    }
  }
#ifdef K5_DATA_DIR
  if (std::string candidate = std::string(K5_DATA_DIR) + "/" + name; pf::fileExists(candidate)) return candidate;
#endif
#ifdef K5_SOURCE_RESOURCES
  if (std::string candidate = std::string(K5_SOURCE_RESOURCES) + "/" + name; pf::fileExists(candidate)) return candidate;
#endif
  return name;
}

namespace {

std::string_view nextWord(std::string_view& line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  std::string_view word = line.substr(start, i - start);
  line.remove_prefix(i);
  return word;
}

}  // namespace

std::optional<std::string> matchSignature(std::string_view head, std::string_view rules, std::string& description) {
  description = "unknown";
  while (!rules.empty()) {
    std::size_t end = rules.find('\n');
    std::string_view line = rules.substr(0, end);
    rules = end == std::string_view::npos ? std::string_view{} : rules.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view offsetText = nextWord(line);
    if (offsetText.empty()) continue;
    char* stop = nullptr;
    std::string offsetCopy(offsetText);
    long offset = std::strtol(offsetCopy.c_str(), &stop, 10);
    if (stop == offsetCopy.c_str() || *stop || offset < 0) continue;
    std::string_view kind = nextWord(line);
    std::string_view value = nextWord(line);
    std::string_view token = nextWord(line);
    if (kind.empty() || value.empty() || token.empty() || value.size() > 31 || token.size() > 31) continue;

    bool matched = false;
    auto at = static_cast<std::size_t>(offset);
    if (kind == "short") {
      if (at + 2 <= head.size()) {
        unsigned n = static_cast<unsigned char>(head[at]) * 256u + static_cast<unsigned char>(head[at + 1]);
        std::string v(value);
        long want = value.size() > 1 && (value[1] == 'x' || value[1] == 'X') ? std::strtol(v.c_str(), nullptr, 16)
                                                                              : std::strtol(v.c_str(), nullptr, 10);
        matched = (static_cast<unsigned>(want) & 0xFFFFu) == n;
      }
    } else if (kind == "string") {
      matched = at + value.size() <= head.size() && head.substr(at, value.size()) == value;
    }
    if (!matched) continue;

    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    description = std::string(line.substr(i, 63));
    return std::string(token);
  }
  return std::nullopt;
}

std::optional<std::string> ffformat(const std::string& path, std::string& description) {
  description = "unknown";
  auto head = pf::readFileHead(path, 512);
  if (!head) return std::nullopt;
  auto rules = pf::readFile(dataFilePath("mformats"));
  if (!rules) return std::nullopt;
  return matchSignature(*head, *rules, description);
}

}  // namespace k5
