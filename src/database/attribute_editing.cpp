#include "database/attribute_editing.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "database/bit_manager.h"

namespace k5 {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

constexpr AttributeDialogMode kModes[] = {
    {"beAdd", 1, "Enter Attribute name to be added.", "Attribute:", nullptr, false, "addOK"},
    {"beRename", 2, "Enter the new attribute name.", "Attribute:", nullptr, false, "renameOK"},
    {"beDelete", 3, "Enter \"DESTROY IT\" to delete item.", "Attribute:", "DESTROY IT", true, "deleteOK"},
    {"beDeletes", 3, "Enter \"DESTROY THEM\" to delete items.", "Verify:", "DESTROY THEM", true, "deleteOK"},
    {"beReset", 4, "Enter \"WIPE IT\" to reset item.", "Verify:", "WIPE IT", true, "resetOK"},
    {"beResets", 4, "Enter \"WIPE THEM\" to reset items.", "Verify:", "WIPE THEM", true, "resetOK"},
};

}  // namespace

void AttributeEditor::load() {
  entries_.clear();
  if (!bits_) return;
  // The user attributes follow the system ones.
  int first = static_cast<int>(bits_->getSysAttributeList().size());
  entries_.reserve(static_cast<std::size_t>(bits_->count() - first));
  for (int i = first; i < bits_->count(); ++i) entries_.push_back({bits_->name(i), bits_->defaultValue(i) != 0});
}

int AttributeEditor::indexOf(std::string_view name) const {
  for (int i = count(); i-- > 0;)
    if (entries_[static_cast<std::size_t>(i)].name == name) return i;
  return -1;
}

bool AttributeEditor::isNewNameAcceptible(std::string_view name) const {
  if (name.empty() || name[0] == '_' || name.size() > kMaxName) return false;
  for (int i = count(); i-- > 0;)
    if (equalsIgnoringCase(entries_[static_cast<std::size_t>(i)].name, name)) return false;
  return true;
}

bool AttributeEditor::add(std::string_view name, bool defaultValue) {
  if (full()) return false;
  entries_.push_back({std::string(name.substr(0, kMaxName)), defaultValue});
  if (bits_) bits_->addAttribute(entries_.back().name, defaultValue ? 1 : 0);
  return true;
}

void AttributeEditor::rename(int i, std::string_view name) {
  if (i < 0 || i >= count()) return;
  AttributeEntry& e = entries_[static_cast<std::size_t>(i)];
  std::string to(name.substr(0, kMaxName));
  if (bits_) bits_->renameAttribute(e.name, to);
  e.name = std::move(to);
}

void AttributeEditor::remove(int i) {
  if (i < 0 || i >= count()) return;
  if (bits_) bits_->removeAttribute(entries_[static_cast<std::size_t>(i)].name);
  entries_.erase(entries_.begin() + i);
}

void AttributeEditor::reset(int i) {
  if (i < 0 || i >= count() || !bits_) return;
  const AttributeEntry& e = entries_[static_cast<std::size_t>(i)];
  bits_->setAllBits(e.name, e.defaultValue ? 1 : 0);
}

void AttributeEditor::setDefault(int i, bool value) {
  if (i < 0 || i >= count()) return;
  AttributeEntry& e = entries_[static_cast<std::size_t>(i)];
  e.defaultValue = value;
  if (bits_) bits_->modifyAttribute(e.name, value ? 1 : 0);
}

bool AttributeEditor::up(int i) {
  if (i <= 0 || i >= count()) return false;
  if (bits_) bits_->moveAttributeBackward(entries_[static_cast<std::size_t>(i)].name);
  std::swap(entries_[static_cast<std::size_t>(i)], entries_[static_cast<std::size_t>(i) - 1]);
  return true;
}

bool AttributeEditor::down(int i) {
  if (i < 0 || i + 1 >= count()) return false;
  if (bits_) bits_->moveAttributeForward(entries_[static_cast<std::size_t>(i)].name);
  std::swap(entries_[static_cast<std::size_t>(i)], entries_[static_cast<std::size_t>(i) + 1]);
  return true;
}

AttributeControls attributeControls(int selectedCount, int first, int count, bool firstDefault) {
  AttributeControls c;
  if (selectedCount <= 0) {
    c.add = true;
  } else if (selectedCount == 1) {
    c.rename = c.remove = c.reset = true;
    c.selectedEnabled = true;
    c.selectedChecked = firstDefault;
    c.topUp = first > 0;
    c.downBottom = first < count - 1;
  } else {
    c.remove = c.reset = true;
  }
  return c;
}

const AttributeDialogMode* attributeDialogMode(std::string_view action) {
  for (const AttributeDialogMode& m : kModes)
    if (action == m.action) return &m;
  return nullptr;
}

bool confirmationTyped(const AttributeDialogMode& mode, std::string_view text) { return mode.word && text == mode.word; }

}  // namespace k5
