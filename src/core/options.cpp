#include "core/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/master.h"
#include "platform/os/files.h"

namespace k5 {

ZazOptions* _options = nullptr;
std::atomic<std::int32_t> _red{0}, _green{0}, _blue{0}, _penWidth{0}, _lineOpacity{kDefaultLineOpacity};

namespace {

long parseNumber(const std::string& text) {
  errno = 0;
  long n = std::strtol(text.c_str(), nullptr, 10);
  return n;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

void ZazOptions::load(const std::string& fileName) {
  {
    pf::Guard<pf::RecursiveMutex> lock(mutex_);
    settings_.clear();
    fileName_ = fileName;
    fallback_ = false;
  }
  auto bytes = pf::readFile(fileName);
  if (!bytes) {
    pf::Guard<pf::RecursiveMutex> lock(mutex_);
    fallback_ = true;
    bytes = pf::readFile("options.dat");
  }
  if (bytes) loadBytes(*bytes);
  refreshCachedGlobals();
}

void ZazOptions::loadBytes(std::string_view bytes) {
  pf::Guard<pf::RecursiveMutex> lock(mutex_);
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = bytes.find('\n', pos);
    // A last line without its line feed may be cut short by a crash; it is not read.
    if (end == std::string_view::npos) break;
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;

    // Line ends of other systems, and up to two stray control codes, do not belong to the value.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    for (int i = 0; i < 2 && !line.empty() && static_cast<unsigned char>(line.back()) <= 13; ++i)
      line.remove_suffix(1);

    std::size_t k = 0;
    while (k < line.size() && isBlank(line[k])) ++k;
    std::size_t keyStart = k;
    while (k < line.size() && !isBlank(line[k])) ++k;
    std::string_view key = line.substr(keyStart, k - keyStart);
    if (key.empty() || key.size() > kMaxKey || key.find('\0') != std::string_view::npos) continue;
    while (k < line.size() && isBlank(line[k])) ++k;

    std::string value(line.substr(k, kMaxValue));
    value.resize(std::min(value.size(), value.find('\0')));
    std::replace(value.begin(), value.end(), '`', ' ');
    setLocked(std::string(key), value);
  }
}

std::string ZazOptions::bytes() const {
  pf::Guard<pf::RecursiveMutex> lock(mutex_);
  std::string out;
  for (const auto& s : settings_) {
    // A key the reader would not take back is not written.
    if (s.key.empty() || s.key.size() > kMaxKey ||
        std::any_of(s.key.begin(), s.key.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
      continue;
    std::string text = s.text.substr(0, kMaxValue);
    // Blanks travel as backquotes; so do control codes, which the reader would take for a line end
    // or cut from the end of the line.
    for (char& c : text)
      if (static_cast<unsigned char>(c) <= ' ') c = '`';
    out += s.key;
    out += ' ';
    out += text;
    out += '\n';
  }
  return out;
}

bool ZazOptions::save() {
  pf::Guard<pf::RecursiveMutex> lock(mutex_);
  return pf::writeFileAtomic(fallback_ ? std::string("options.dat") : fileName_, bytes());
}

std::optional<std::string> ZazOptions::get(const std::string& key) const {
  pf::Guard<pf::RecursiveMutex> lock(mutex_);
  for (const auto& s : settings_)
    if (s.key == key) return s.text;
  return std::nullopt;
}

std::string ZazOptions::get(const std::string& key, const std::string& fallback) const {
  auto v = get(key);
  return v ? *v : fallback;
}

long ZazOptions::getLong(const std::string& key) const {
  pf::Guard<pf::RecursiveMutex> lock(mutex_);
  for (const auto& s : settings_)
    if (s.key == key) return s.number;
  return 0;
}

bool ZazOptions::find(const std::string& key) const { return get(key).has_value(); }

void ZazOptions::setLocked(const std::string& key, const std::string& text) {
  if (text.empty()) return;
  for (auto& s : settings_) {
    if (s.key == key) {
      s.text = text;
      s.number = parseNumber(text);
      return;
    }
  }
  settings_.push_back(Setting{key, text, parseNumber(text)});
}

void ZazOptions::set(const std::string& key, const std::string& text) {
  if (text.empty()) return;
  {
    pf::Guard<pf::RecursiveMutex> lock(mutex_);
    setLocked(key, text);
  }
  if ((key == "borderBlue" || key == "foregroundBlue") && _master) _master->doAction("updateSample");
}

void ZazOptions::set(const std::string& key, long value) {
  set(key, std::to_string(value));
  auto v = static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
  if (key == "borderRed") _red = v;
  else if (key == "borderGreen") _green = v;
  else if (key == "borderBlue") _blue = v;
  else if (key == "penWidth") _penWidth = v;
  else if (key == "lineOpacity") _lineOpacity = v;
}

void ZazOptions::del(const std::string& key) {
  {
    pf::Guard<pf::RecursiveMutex> lock(mutex_);
    auto it = std::find_if(settings_.begin(), settings_.end(), [&](const Setting& s) { return s.key == key; });
    if (it == settings_.end()) return;
    settings_.erase(it);
  }
  if (key == "borderRed" || key == "borderGreen" || key == "borderBlue" || key == "penWidth" || key == "lineOpacity")
    refreshCachedGlobals();
}

std::vector<std::pair<std::string, std::string>> ZazOptions::entries() const {
  pf::Guard<pf::RecursiveMutex> lock(mutex_);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : settings_) out.emplace_back(s.key, s.text);
  return out;
}

void ZazOptions::refreshCachedGlobals() {
  auto v = [this](const char* key) { return static_cast<std::int32_t>(std::clamp<long>(getLong(key), INT32_MIN, INT32_MAX)); };
  _red = v("borderRed");
  _green = v("borderGreen");
  _blue = v("borderBlue");
  _penWidth = v("penWidth");
  // A missing opacity is full, as the foreground and border opacities are.
  _lineOpacity = find("lineOpacity") ? v("lineOpacity") : kDefaultLineOpacity;
}

}  // namespace k5
