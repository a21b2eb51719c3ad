#pragma once
// The named colours: the text file "colors", one colour a line (red, green and blue in decimal, then
// the name), read into a table that answers which colour has a name and which name a colour has.
// The file is edited outside the program; nothing here writes it. The colour port and the colour
// wheel button make a manager of their own for each look-up, so every look-up reads the file anew.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

struct ZazColor {
  static constexpr std::size_t kNameBytes = 31;
  char name[kNameBytes + 1] = {};
  // As read from the file; the program's colours use 0..255, so users clamp them (component()).
  std::int16_t red = 0, green = 0, blue = 0;
};

// A stored component as the program uses it: limited to 0..255.
inline int component(std::int16_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// Cuts a name to at most max bytes without splitting a UTF-8 character.
std::string_view cutName(std::string_view name, std::size_t max = ZazColor::kNameBytes);

class ZazColorManager {
 public:
  static constexpr std::size_t kFirstCapacity = 1024;
  static constexpr std::size_t kCapacityStep = 128;

  // Reads "colors" from where the program's data files are (the working folder first); without the
  // file the table stays empty.
  ZazColorManager();
  // Reads the bytes of such a file.
  explicit ZazColorManager(std::string_view fileBytes);
  virtual ~ZazColorManager() = default;
  ZazColorManager(const ZazColorManager&) = delete;
  ZazColorManager& operator=(const ZazColorManager&) = delete;

  // Appends an entry, its name cut to 31 bytes; duplicates are kept.
  void add(std::string_view name, int red, int green, int blue);
  // The first entry in file order with exactly these components; never null: without one, a shared
  // entry whose name is empty (only its name is meant to be read).
  const ZazColor* find(int red, int green, int blue) const;
  // The first entry of exactly this name; null for a null name, for "unnamed" and when none has it.
  const ZazColor* find(const char* name) const;
  const ZazColor* find(const std::string& name) const { return find(name.c_str()); }

  // Calls onIterate for every entry, last to first.
  virtual void onIterate(ZazColor* color) { (void)color; }
  virtual void iterate();

  std::size_t count() const { return table_.size(); }
  // The table's size in entries as it grows: 1,024 at first, 128 more whenever it fills.
  std::size_t capacity() const { return capacity_; }
  const ZazColor& at(std::size_t i) const { return table_[i]; }

 private:
  void read(std::string_view bytes);

  std::vector<ZazColor> table_;
  std::size_t capacity_ = kFirstCapacity;
};

// The file's name and where it is found.
constexpr const char* kColorsFile = "colors";
std::string colorsFilePath();

// The table made at the program's start, while the main window exists.
extern ZazColorManager* _colors;

}  // namespace k5
