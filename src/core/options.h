#pragma once
// The settings store: every setting of the program as a named text value with its number.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/threads.h"

namespace k5 {

class ZazOptions {
 public:
  // Longest key and value the settings file holds; longer ones are not written and not read back.
  static constexpr std::size_t kMaxKey = 31;
  static constexpr std::size_t kMaxValue = 255;

  ZazOptions() = default;

  // Reads the named file from the working folder, or "options.dat" when it cannot be opened (and then
  // every later save goes to "options.dat" too). Damaged lines are skipped.
  void load(const std::string& fileName = "options");
  // Reads settings from the bytes of a settings file (the part of load that needs no file).
  void loadBytes(std::string_view bytes);
  // Writes the file the settings came from, atomically. Returns false when it could not be written.
  bool save();
  bool flush() { return save(); }
  std::string bytes() const;  // the file's contents as save would write them

  // Copies: another thread's set can never pull a text from under its reader.
  std::optional<std::string> get(const std::string& key) const;
  std::string get(const std::string& key, const std::string& fallback) const;
  long getLong(const std::string& key) const;
  int getInt(const std::string& key) const { return static_cast<int>(getLong(key)); }
  bool find(const std::string& key) const;

  // An empty text is ignored: the setting keeps its old value (callers hand over fields a user may
  // have left empty). Use del to remove a setting.
  void set(const std::string& key, const std::string& text);
  void set(const std::string& key, const char* text) { set(key, std::string(text ? text : "")); }
  // The numeric forms also refresh the cached drawing globals.
  void set(const std::string& key, long value);
  void set(const std::string& key, int value) { set(key, static_cast<long>(value)); }
  void setInt(const std::string& key, long value) { set(key, value); }
  void del(const std::string& key);

  // Settings oldest first, as the file holds them.
  std::vector<std::pair<std::string, std::string>> entries() const;
  bool usedFallback() const { return fallback_; }
  const std::string& fileName() const { return fileName_; }

 private:
  struct Setting {
    std::string key;
    std::string text;
    long number = 0;
  };
  void setLocked(const std::string& key, const std::string& text);
  void refreshCachedGlobals();

  mutable pf::RecursiveMutex mutex_;
  std::vector<Setting> settings_;  // oldest first
  std::string fileName_ = "options";
  bool fallback_ = false;
};

extern ZazOptions* _options;

// Drawing settings mirrored for the drawing code: borderRed, borderGreen, borderBlue, penWidth,
// lineOpacity (percent; kDefaultLineOpacity while the setting is missing).
constexpr std::int32_t kDefaultLineOpacity = 100;
extern std::atomic<std::int32_t> _red, _green, _blue, _penWidth, _lineOpacity;

}  // namespace k5
