#pragma once
// The directory picker "Select a Directory": a drive list, the folder list of the current folder and
// the chosen path. It tells its owners (a directory browser, a selective add window) about the
// result with "pfOK" and "pfClosed", always the browser first; they read the path with directory().
// The logic is PickerPaths (picker_paths.h); this frame shows it.

#include <memory>
#include <string>

#include "browse/picker_paths.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

// What a picker's owner takes: "pfOK" when the user confirms, "pfClosed" when the picker closes for
// any reason while it still has the owner.
class PickerOwner {
 public:
  virtual ~PickerOwner() = default;
  virtual int doAction(const std::string& name) = 0;
};

class ZazDirectoryDialog : public pf::Frame {
 public:
  enum class OwnerKind { Browser, SelectiveAdd };
  static constexpr int kClientId = 32776;
  static int defaultId() { return 14800; }
  static std::string defaultTitle() { return "Select a Directory"; }
  static pf::Rect defaultFramingSpec();

  ZazDirectoryDialog(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDirectoryDialog() override;

  virtual void initializePart();
  // 'p' enables "Physical", 'd' "Named Devices", 'm' "Named Media"; other letters are skipped.
  void allowKinds(const std::string& letters);
  // Null clears the link.
  void setOwner(OwnerKind kind, PickerOwner* owner);
  PickerOwner* owner(OwnerKind kind) const { return kind == OwnerKind::Browser ? browser_ : adder_; }
  void setPath(const std::string& path);
  // The path the last confirmed picker chose; it stays after the picker has gone. Each picker keeps
  // its own chosen path until it reports it.
  static std::string directory();
  const std::string& chosen() const { return paths_.chosen(); }
  // "refresh", "deviceSelect", "deviceEnter", "directorySelect", "directoryEnter"; always 0.
  int doAction(const std::string& name);

  // Closes the picker once the current handler has returned, if it is still there then.
  void requestClose();

  // Browsers share one open picker, Selective Add windows another: the one a window of that kind
  // opened last, null once it has closed.
  static ZazDirectoryDialog*& shared(OwnerKind kind);
  // The kind's open picker loses its owner of that kind and closes; it reports nothing then.
  static void dropShared(OwnerKind kind);
  // Drops the kind's open picker and opens a new one ("pdm" kinds allowed) for the owner at the
  // path, which becomes the kind's open picker.
  static ZazDirectoryDialog* openShared(OwnerKind kind, PickerOwner* owner, const std::string& path);

  pf::ListBox& driveList() { return *drives_; }
  pf::ListBox& folderList() { return *folders_; }
  pf::EntryField& entry() { return *entry_; }
  pf::Window* control(int id);
  const PickerPaths& paths() const { return paths_; }

 private:
  void init();
  void uninit();
  void showLists();
  void clearSelection(pf::ListBox& list);
  void report(const std::string& action);

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::ListBox> drives_, folders_;
  std::unique_ptr<pf::PushButton> ok_, cancel_;
  std::unique_ptr<pf::CheckBox> physical_, virtual_, devices_, media_;
  std::unique_ptr<pf::StaticText> driveLabel_, folderLabel_;
  std::unique_ptr<pf::EntryField> entry_;
  PickerPaths paths_;
  PickerOwner* browser_ = nullptr;
  PickerOwner* adder_ = nullptr;
  bool clearing_ = false;  // the picker clears a list's selection itself: not the user's selection
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace k5
