#pragma once
// What the Database Image Attributes window and its name and confirmation dialog decide without a
// window: the window's table of user attributes kept in step with the bit sets of the connected
// database, the name rules, which controls a selection enables, and the dialog's modes with their
// typed confirmations.

#include <string>
#include <string_view>
#include <vector>

namespace k5 {

class ZazBitManager;

struct AttributeEntry {
  std::string name;  // the stored bytes, whatever their encoding
  bool defaultValue = false;
};

// Every change goes to the table and, while a database is connected (bits not null), to its bit sets.
// Entries are addressed by position in the table, which is the list's order.
class AttributeEditor {
 public:
  // An attribute's name record keeps 254 bytes and a NUL.
  static constexpr std::size_t kMaxName = 254;
  static constexpr int kMaxAttributes = 512;
  static constexpr const char* kFullText = "A database holds at most 512 user attributes.";

  explicit AttributeEditor(ZazBitManager* bits = nullptr) : bits_(bits) {}
  // Reads the user attributes of the bit sets, in their order (nothing without a database).
  void load();
  void setBits(ZazBitManager* bits) { bits_ = bits; }
  ZazBitManager* bits() const { return bits_; }

  int count() const { return static_cast<int>(entries_.size()); }
  const AttributeEntry& entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  // -1 when no entry has exactly this name.
  int indexOf(std::string_view name) const;
  bool full() const { return count() >= kMaxAttributes; }

  // Not empty, not a system name ('_' first), not longer than a record keeps, and no listed name in
  // any letter case (the own name included).
  bool isNewNameAcceptible(std::string_view name) const;

  // Appends; false (nothing changed) when the table is full.
  bool add(std::string_view name, bool defaultValue);
  void rename(int i, std::string_view name);
  void remove(int i);
  // Every image takes the attribute's default value.
  void reset(int i);
  void setDefault(int i, bool value);
  // Swap with the previous or next entry; nothing at the list's ends.
  bool up(int i);
  bool down(int i);

 private:
  ZazBitManager* bits_;
  std::vector<AttributeEntry> entries_;
};

// The attributes window's controls for a selection (count selected, first the first selected index).
struct AttributeControls {
  bool add = false, rename = false, remove = false, reset = false;
  bool selectedEnabled = false, selectedChecked = false;
  bool topUp = false, downBottom = false;
};
AttributeControls attributeControls(int selectedCount, int first, int count, bool firstDefault);

// The dialog's modes ("beAdd", "beRename", "beDelete", "beDeletes", "beReset", "beResets").
struct AttributeDialogMode {
  const char* action;
  int mode;               // 1 add, 2 rename, 3 delete, 4 reset
  const char* prompt;
  const char* label;      // "Attribute:" or "Verify:"
  const char* word;       // the confirmation to type; null for a name
  bool warning;           // prompt and OK in the warning colour
  const char* ownerAction;  // what OK sends the owner
};
// Null for an unknown action name.
const AttributeDialogMode* attributeDialogMode(std::string_view action);
// Whether OK may be pressed: the exact word when the mode has one, else an acceptable new name.
bool confirmationTyped(const AttributeDialogMode& mode, std::string_view text);

}  // namespace k5
