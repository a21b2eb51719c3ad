#pragma once
// The Selective Add window: collects image paths from folders, one folder at a time, and hands the
// collected list to the window that opened it (a virtual browser, the image chooser or a
// slideshow). It never touches the database.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/directory_dialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

// The side of a window that opens a Selective Add window. The window calls adderExiting with the
// target list on "OK" (in list order, possibly empty), and with nullopt whenever it closes (also
// right after "OK"); the owner forgets its adder on every call. An owner that closes first deletes
// its adder, which then still calls adderExiting(nullopt) on it: the adder never outlives it.
class AdderOwner {
 public:
  enum class Kind { VirtualIconView, ImageChooser, Slideshow };
  virtual ~AdderOwner() = default;
  virtual void adderExiting(std::optional<std::vector<std::string>> list) = 0;
};

// The "Target" group box's text for an owner kind: "Virtual Icon View", "Image Chooser", "Slideshow".
std::string adderTargetName(AdderOwner::Kind kind);

class ZazIconViewVirtualAdd : public pf::Frame, public PickerOwner {
 public:
  static constexpr int kClientId = 32776;
  static constexpr pf::Colour kClientColour{204, 204, 204};  // pale grey
  static constexpr int kFolderLimit = 256;
  static int defaultId() { return 8900; }
  // The system's own title, misspelling included.
  static std::string defaultTitle() { return "Vorn QZ Seletive Add"; }
  static pf::Rect defaultFramingSpec();

  ZazIconViewVirtualAdd(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazIconViewVirtualAdd() override;

  virtual void initializePart();
  // Stores the owner and sets the "Target" group box's text to the kind's name.
  void setAdderOwner(AdderOwner* owner, AdderOwner::Kind kind);
  AdderOwner* adderOwner() const { return owner_; }

  // "sourcePath", "sourceSelectAll", "sourceUnselectAll", "add", "sub", "targetClear",
  // "targetRemove", "OK", "p/f", "pfOK", "pfClosed", "moved"; anything else does nothing. Always 0.
  int doAction(const std::string& name) override;

  pf::EntryField& folderField() { return *folder_; }
  pf::ListBox& sourceList() { return *source_; }
  pf::ListBox& targetList() { return *target_; }
  pf::GroupBox& targetBox() { return *targetBox_; }
  // The control with the id (8900 to 8917), or null.
  pf::Window* control(int id);
  pf::PushButton& button(int id);
  // The target entries in list order.
  std::vector<std::string> targets() const;

  // Shared by every Selective Add window: the folder its pickers open at (never saved) and the
  // picker one of them opened last.
  static std::string& lastFolder();
  static ZazDirectoryDialog* openPicker();

 private:
  struct Controls;
  void makeConnections();
  void scan();
  void handOver();
  void openPickerHere();
  void init();
  void uninit();

  AdderOwner* owner_ = nullptr;
  AdderOwner::Kind kind_ = AdderOwner::Kind::VirtualIconView;
  std::unique_ptr<Controls> controls_;
  pf::EntryField* folder_ = nullptr;
  pf::ListBox* source_ = nullptr;
  pf::ListBox* target_ = nullptr;
  pf::GroupBox* targetBox_ = nullptr;
};

// Opens a Selective Add window for the owner (auto-deleting, shown, Target set) and returns it, so
// the owner can delete it when it closes first.
ZazIconViewVirtualAdd* openSelectiveAdd(AdderOwner& owner, AdderOwner::Kind kind);

}  // namespace k5
