#pragma once
// The Database Image Attributes window, where the user adds, renames, deletes, reorders and resets the
// user attributes of the connected database and sets their defaults; and its small dialog that asks
// for a new name or a typed confirmation. Several windows may be open at once; each dialog belongs to
// the window that opened it and closes with it.

#include <memory>
#include <string>
#include <vector>

#include "database/attribute_editing.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazDatabaseAttributesAdd;

// The open comprehensive search, told when attribute names change. Null while none is open.
class ComprehensiveSearchLink {
 public:
  virtual ~ComprehensiveSearchLink() = default;
  virtual void doAction(const std::string& action) = 0;
};
extern ComprehensiveSearchLink* _LatchedComprehensiveSearch;

class ZazDatabaseAttributes : public pf::Frame {
 public:
  static constexpr int kId = 4400;
  static constexpr int kClientId = 32776;
  // Control ids: the window id plus these, in the order the controls are made.
  enum Control {
    kMoveBox = 1, kModifyBox, kDefaultBox, kValueBox, kList, kAdd, kRename, kDelete, kReset, kSelected, kTop, kUp,
    kDown, kBottom, kDone
  };
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Database Image Attributes"; }

  ZazDatabaseAttributes(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDatabaseAttributes() override;
  void initializePart();

  // Appends an attribute: a 256-byte record, the name then its default value in byte 255.
  int add(const char* record);
  // Whether the name may become a new attribute's; the name stays in newName either way.
  int isNewNameAcceptible(const char* name);
  int doAction(const std::string& action);

  // What a dialog reports at OK: its mode's action, the attributes selected when it opened, its text.
  void dialogDone(const std::string& action, const std::vector<std::string>& targets, const std::string& text);
  void dialogClosed(ZazDatabaseAttributesAdd* dialog);
  std::vector<std::string> selectedNames() const;

  pf::Window* control(int offset) const;
  pf::ListBox& list() const { return *list_; }
  pf::PushButton& button(int offset) const { return static_cast<pf::PushButton&>(*control(offset)); }
  pf::CheckBox& selectedBox() const { return *selected_; }
  const AttributeEditor& editor() const { return editor_; }
  const std::vector<ZazDatabaseAttributesAdd*>& dialogs() const { return dialogs_; }

  static int listGuard;

 private:
  void init();
  void uninit();
  void makeConnections();
  void openDialog(const char* mode);
  void addName(const std::string& name, bool defaultValue);
  void renameTo(const std::string& target, const std::string& name);
  void removeNames(const std::vector<std::string>& names);
  void resetNames(const std::vector<std::string>& names);
  void move(bool up);
  void moveToEnd(bool top);
  void tellViewer(const char* action);
  void tellSearch();
  void setControls();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> moveBox_, modifyBox_, defaultBox_, valueBox_;
  std::unique_ptr<pf::ListBox> list_;
  std::unique_ptr<pf::PushButton> add_, rename_, delete_, reset_, top_, up_, down_, bottom_, done_;
  std::unique_ptr<pf::CheckBox> selected_;
  std::unique_ptr<pf::ResizeHandler> resize_;
  AttributeEditor editor_;
  std::string newName_;
  std::vector<ZazDatabaseAttributesAdd*> dialogs_;
};

class ZazDatabaseAttributesAdd : public pf::Frame {
 public:
  static constexpr int kId = 4500;
  enum Control { kPrompt = 1, kEntry, kLabel, kOk, kCancel };
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Database Image Attribute Modify"; }

  ZazDatabaseAttributesAdd(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDatabaseAttributesAdd() override;
  void initializePart();
  void setOwnerAttrWindow(ZazDatabaseAttributes* owner);
  // The modes ("beAdd" ... "beResets"), "entryChanged", "OK".
  int doAction(const std::string& action);

  int dialogMode() const { return mode_ ? mode_->mode : 0; }
  const char* confirmationWord() const { return mode_ ? mode_->word : nullptr; }
  const std::vector<std::string>& targets() const { return targets_; }
  pf::Window* control(int offset) const;
  pf::EntryField& entry() const { return *entry_; }
  pf::PushButton& okButton() const { return *ok_; }
  std::string prompt() const { return prompt_->text(); }
  std::string label() const { return label_->text(); }

 private:
  void init();
  bool acceptable() const;

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::StaticText> prompt_, label_;
  std::unique_ptr<pf::EntryField> entry_;
  std::unique_ptr<pf::PushButton> ok_, cancel_;
  ZazDatabaseAttributes* owner_ = nullptr;
  const AttributeDialogMode* mode_ = nullptr;
  std::vector<std::string> targets_;
};

// Opens a new attributes window.
ZazDatabaseAttributes* openDatabaseAttributes();
// Closes every attributes window (the database is going).
void closeDatabaseAttributes();

}  // namespace k5
