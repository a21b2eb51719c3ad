#include "core/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

#include "platform/os/files.h"
#include "platform/os/mounts.h"

namespace k5 {

DriveTable* _driveTable = nullptr;
std::string (*_iconFolder)() = nullptr;

std::shared_mutex& databaseGate() {
  static std::shared_mutex gate;
  return gate;
}

namespace {

// Length of the drive part including its ':' (0 when the path has none).
std::size_t driveLength(std::string_view path) {
  if (path.empty() || path[0] == '/') return 0;
  std::size_t colon = path.find(':');
  if (colon == std::string_view::npos) return 0;
  std::size_t slash = path.find('/');
  return slash == std::string_view::npos || colon < slash ? colon + 1 : 0;
}

std::size_t nameStart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) return slash + 1;
  return driveLength(path);
}

}  // namespace

bool hasDrivePart(std::string_view path) { return driveLength(path) != 0; }

std::string fileName(std::string_view path) { return std::string(path.substr(nameStart(path))); }

std::string filePath(std::string_view path) { return std::string(path.substr(0, nameStart(path))); }

std::string drivePath(std::string_view path) {
  if (std::size_t n = driveLength(path)) return std::string(path.substr(0, n));
  std::string absolute = !path.empty() && path[0] == '/' ? std::string(path) : fullName(pf::currentFolder(), path);
  return pf::mountPointOf(absolute);
}

std::string fullName(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (out.back() != '/' && !(out.back() == ':' && driveLength(out) == out.size())) out += '/';
  while (!name.empty() && name.front() == '/' && out.back() == '/') name.remove_prefix(1);
  out += name;
  return out;
}

bool isQzi(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && std::tolower(static_cast<unsigned char>(end[1])) == 'q' &&
         std::tolower(static_cast<unsigned char>(end[2])) == 'z' && std::tolower(static_cast<unsigned char>(end[3])) == 'i';
}

std::string qziName(std::string_view path) {
  std::string name = fileName(path);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name + ".qzi";
}

std::string qziClashName(std::string_view path) {
  std::uint32_t hash = 2166136261u;  // FNV-1a: short, stable across runs and builds
  for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
  std::string name = qziName(path);
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "~%08x", static_cast<unsigned>(hash));
  return name.insert(name.size() - 4, suffix);
}

namespace {

// Where the owner comment lies in a thumbnail's first bytes: the comment segment first after the
// start of image, or after one JFIF header (thumbnails of earlier builds). Returns the offset and
// length of its body, or nullopt when the head says there is none; the body may run past the head.
struct CommentAt {
  std::size_t offset = 0, length = 0;
};
std::optional<CommentAt> ownerCommentIn(std::string_view b) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() < 6 || at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
  std::size_t i = 2;
  for (int segment = 0; segment < 2 && i + 4 <= b.size(); ++segment) {
    if (at(i) != 0xFF) return std::nullopt;
    int marker = at(i + 1);
    std::size_t length = at(i + 2) * 256u + at(i + 3);
    if (length < 2) return std::nullopt;
    if (marker == 0xFE) return CommentAt{i + 4, length - 2};
    // Only a JFIF header may stand before the comment; it is short and wholly in the head.
    if (marker != 0xE0 || segment > 0 || i + 2 + length > b.size()) return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

std::string ownerFrom(std::string_view body) {
  std::string_view prefix(kQziOwnerPrefix);
  if (body.substr(0, prefix.size()) != prefix) return {};
  body.remove_prefix(prefix.size());
  return std::string(body.substr(0, body.find('\0')));
}

constexpr std::string_view kStampWords = "made from ";

std::optional<PictureStamp> stampFrom(std::string_view body) {
  if (ownerFrom(body).empty()) return std::nullopt;
  std::size_t nul = body.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  std::string text(body.substr(nul + 1));
  if (text.compare(0, kStampWords.size(), kStampWords) != 0) return std::nullopt;
  long long size = 0, seconds = 0, nanoseconds = 0;
  int used = 0;
  if (std::sscanf(text.c_str() + kStampWords.size(), "%lld bytes modified %lld.%9lld%n", &size, &seconds, &nanoseconds,
                  &used) != 3 ||
      static_cast<std::size_t>(used) + kStampWords.size() != text.size() || size < 0)
    return std::nullopt;
  // A time the system could not have written (past what nanoseconds in 64 bits hold) is no stamp.
  constexpr long long kLimit = 9'000'000'000LL;
  if (nanoseconds < 0 || nanoseconds > 999'999'999 || seconds < -kLimit || seconds > kLimit) return std::nullopt;
  return PictureStamp{size, seconds * 1000000000 + nanoseconds};
}

// The owner comment's body; "" when the file is missing, is no JPEG or has none.
std::string qziCommentBody(const std::string& qziPath) {
  // Enough for the start of image, a JFIF header and the comment of an ordinary path; a longer path
  // takes a second read of exactly its comment's end.
  constexpr std::size_t kHead = 160;
  auto head = pf::readFileHead(qziPath, kHead);
  if (!head) return {};
  auto comment = ownerCommentIn(*head);
  if (!comment) return {};
  std::size_t end = comment->offset + comment->length;
  if (end > head->size() && head->size() == kHead) {
    head = pf::readFileHead(qziPath, end);
    if (!head) return {};
  }
  if (end > head->size()) return {};
  return head->substr(comment->offset, comment->length);
}

std::string_view commentBodyOf(std::string_view b) {
  auto comment = ownerCommentIn(b);
  if (!comment || comment->length > b.size() - comment->offset) return {};
  return b.substr(comment->offset, comment->length);
}

}  // namespace

std::string qziOwnerOf(std::string_view b) { return ownerFrom(commentBodyOf(b)); }

std::string qziOwner(const std::string& qziPath) { return ownerFrom(qziCommentBody(qziPath)); }

std::optional<PictureStamp> qziStampOf(std::string_view b) { return stampFrom(commentBodyOf(b)); }

std::optional<PictureStamp> qziStamp(const std::string& qziPath) { return stampFrom(qziCommentBody(qziPath)); }

std::optional<PictureStamp> pictureStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return PictureStamp{static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string qziComment(std::string_view owner, const std::optional<PictureStamp>& stamp) {
  std::string text = std::string(kQziOwnerPrefix) + std::string(owner);
  if (!stamp) return text;
  // Times before 1970 are kept as a negative second and a positive fraction, as the system does.
  long long seconds = stamp->modifiedNs / 1000000000, fraction = stamp->modifiedNs % 1000000000;
  if (fraction < 0) {
    fraction += 1000000000;
    --seconds;
  }
  char words[96];
  std::snprintf(words, sizeof words, "%.*s%lld bytes modified %lld.%09lld", static_cast<int>(kStampWords.size()),
                kStampWords.data(), static_cast<long long>(stamp->size), seconds, fraction);
  text += '\0';
  text += words;
  return text;
}

bool thumbnailIsCurrent(const std::string& qziPath, const std::string& picturePath) {
  auto picture = pictureStamp(picturePath);
  if (!picture) return true;
  if (auto made = qziStamp(qziPath)) return *made == *picture;
  auto thumbnail = pictureStamp(qziPath);
  return !thumbnail || picture->modifiedNs <= thumbnail->modifiedNs;
}

std::string iconFullName(std::string_view path) {
  std::string folder = _iconFolder ? _iconFolder() : std::string();
  std::string key = databaseName(path);
  std::string clash = fullName(folder, qziClashName(key));
  if (pf::fileExists(clash)) return clash;
  std::string plain = fullName(folder, qziName(key));
  std::string owner = qziOwner(plain);
  return owner.empty() || owner == key || databaseName(owner) == key ? plain : clash;
}

std::string databaseName(std::string_view path) {
  if (!_driveTable || path.empty() || path[0] != '/') return std::string(path);
  auto holder = _driveTable->driveHolding(std::string(path));
  if (!holder) return std::string(path);
  return unresolveName(path, holder->device, holder->target);
}

ResolvedPath resolvePath(std::string_view path, bool checkMedium) {
  ResolvedPath r;
  r.path = std::string(path);
  std::shared_lock gate(databaseGate());
  if (!_driveTable) return r;
  std::size_t n = driveLength(path);
  if (n == 0) return r;
  std::string drive(path.substr(0, n));
  auto end = _driveTable->findEndDrive(drive);
  if (!end) return r;
  if (checkMedium) {
    auto medium = _driveTable->mediumName(drive);
    if (medium && end->currentMedium != *medium) {
      r.inserted = false;
      return r;
    }
  }
  r.device = drive;
  r.target = end->target;
  r.path = fullName(end->target, path.substr(n));
  if (path.size() == n) r.path = end->target;
  return r;
}

std::string unresolveName(std::string_view resolved, std::string_view device, std::string_view target) {
  if (device.empty() || !_driveTable) return std::string(resolved);
  if (resolved.substr(0, target.size()) != target) return std::string(resolved);
  std::string_view rest = resolved.substr(target.size());
  // "/mnt/cd" must not claim "/mnt/cdrom/x".
  if (!rest.empty() && rest.front() != '/' && !target.empty() && target.back() != '/') return std::string(resolved);
  std::string out(device);
  if (!target.empty() && target.back() == '/' && !rest.empty() && rest.front() != '/') out += '/';
  out += rest;
  return out;
}

bool match_tiny(std::string_view text, std::string_view pattern) {
  // Greedy matching with a return to the last run wildcard: each wildcard is tried against longer
  // and longer runs only once, so the cost stays at text length × pattern length.
  std::size_t t = 0, p = 0;
  std::size_t runPattern = std::string_view::npos, runText = 0;
  auto wildcardLength = [&](std::size_t at) -> std::size_t {
    if (pattern[at] == '*') return 1;
    if (pattern[at] == '#') return at + 1 < pattern.size() ? 2 : 1;
    return 0;
  };
  while (t < text.size()) {
    if (p < pattern.size()) {
      if (std::size_t w = wildcardLength(p)) {
        p += w;
        runPattern = p;
        runText = t;
        continue;
      }
      if (pattern[p] == '?' || pattern[p] == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (runPattern == std::string_view::npos) return false;
    p = runPattern;
    t = ++runText;
  }
  while (p < pattern.size()) {
    std::size_t w = wildcardLength(p);
    if (!w) return false;
    p += w;
  }
  return true;
}

TinyPattern::TinyPattern(std::string_view pattern) {
  const std::size_t lead = std::min(pattern.find_first_not_of('*'), pattern.size());
  const std::string_view rest = pattern.substr(lead);
  // rest starts with no '*', so its trailing run of them is all of its '*'s at the end.
  const std::size_t kept = rest.empty() ? 0 : rest.find_last_not_of('*') + 1;
  const std::string_view run = rest.substr(0, kept);
  if (run.find_first_of("*?#") != std::string_view::npos) {
    pattern_ = pattern;
    return;
  }
  literal_ = run;
  const bool trail = kept < rest.size();
  form_ = lead == 0 ? (trail ? Form::Start : Form::Exact) : (trail ? Form::Inside : Form::End);
}

bool TinyPattern::matches(std::string_view text) const {
  switch (form_) {
    case Form::Exact: return text == literal_;
    case Form::Start: return text.starts_with(literal_);
    case Form::End: return text.ends_with(literal_);
    case Form::Inside: return text.find(literal_) != std::string_view::npos;
    case Form::General: break;
  }
  return match_tiny(text, pattern_);
}

std::string validUtf8(std::string_view s) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      ok = k == 1 ? (d >= lo && d <= hi) : (d >= 0x80 && d <= 0xBF);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

}  // namespace k5
