#pragma once
// The small dialogs of drives and media: Define Drive (9100), Define Removable Media (9200) and
// Define Transfer Directory (9300), which the Configure Devices and Media window opens and owns, and
// the two media queries, Media Query (13200, from "Media Changed...") and its manual form (13300,
// also opened when a device's medium carries no signature). What they do to the drive table is in
// database/media_definitions.h; these are their windows.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class DeviceDialogOwner;

// What the five dialogs share: a frame in bold 9-point type with a canvas client, closing itself
// after its own handlers have returned.
class SmallDialog : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  SmallDialog(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~SmallDialog() override;
  pf::Canvas* clientCanvas() { return client_.get(); }
  // Closes the dialog once the current handler has returned.
  void closeSoon();
  // Runs fn (an action) on the button's press.
  void onClick(pf::PushButton& button, std::function<void()> fn);
  void onEvent(pf::Window& control, const char* event, std::function<void()> fn);

 protected:
  std::unique_ptr<pf::Canvas> client_;
  std::shared_ptr<bool> alive_;
};

class ZazDefineRemovableDeviceWindow : public SmallDialog {
 public:
  static constexpr int defaultId = 9100;
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Define Drive"; }
  ZazDefineRemovableDeviceWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDefineRemovableDeviceWindow() override;
  void setOwnerPart(DeviceDialogOwner* owner) { ownerPart_ = owner; }
  DeviceDialogOwner* ownerPart() const { return ownerPart_; }
  void initializePart();
  int doAction(const std::string& name);

  pf::EntryField& targetField() { return *target_; }
  pf::EntryField& nameField() { return *name_; }
  pf::ComboBox& typeBox() { return *type_; }
  pf::PushButton& defineButton() { return *define_; }
  pf::PushButton& cancelButton() { return *cancel_; }

 private:
  bool acceptable();
  DeviceDialogOwner* ownerPart_ = nullptr;
  std::unique_ptr<pf::StaticText> targetLabel_, nameLabel_, typeLabel_;
  std::unique_ptr<pf::EntryField> target_, name_;
  std::unique_ptr<pf::PushButton> define_, cancel_;
  std::unique_ptr<pf::ComboBox> type_;
};

class ZazDefineRemovableMediaWindow : public SmallDialog {
 public:
  static constexpr int defaultId = 9200;
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Define Removable Media"; }
  ZazDefineRemovableMediaWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDefineRemovableMediaWindow() override;
  void setOwnerPart(DeviceDialogOwner* owner) { ownerPart_ = owner; }
  DeviceDialogOwner* ownerPart() const { return ownerPart_; }
  void initializePart();
  int doAction(const std::string& name);

  pf::ComboBox& deviceBox() { return *device_; }
  pf::EntryField& nameField() { return *name_; }
  pf::StaticText& signatureText() { return *signature_; }
  pf::PushButton& defineButton() { return *define_; }
  pf::PushButton& cancelButton() { return *cancel_; }

 private:
  bool acceptable();
  DeviceDialogOwner* ownerPart_ = nullptr;
  std::unique_ptr<pf::StaticText> deviceLabel_, nameLabel_, signatureLabel_, signature_;
  std::unique_ptr<pf::ComboBox> device_;
  std::unique_ptr<pf::EntryField> name_;
  std::unique_ptr<pf::PushButton> define_, cancel_;
};

class ZazDefineTransferDirectoryWindow : public SmallDialog {
 public:
  static constexpr int defaultId = 9300;
  static constexpr int kMaxText = 256;
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Define Transfer Directory"; }
  ZazDefineTransferDirectoryWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDefineTransferDirectoryWindow() override;
  void setOwnerPart(DeviceDialogOwner* owner) { ownerPart_ = owner; }
  DeviceDialogOwner* ownerPart() const { return ownerPart_; }
  void initializePart();
  int doAction(const std::string& name);

  pf::EntryField& folderField() { return *folder_; }
  pf::PushButton& defineButton() { return *define_; }
  pf::PushButton& cancelButton() { return *cancel_; }

 private:
  DeviceDialogOwner* ownerPart_ = nullptr;
  std::unique_ptr<pf::StaticText> label_;
  std::unique_ptr<pf::EntryField> folder_;
  std::unique_ptr<pf::PushButton> define_, cancel_;
};

class ZazMediaQuery : public SmallDialog {
 public:
  static constexpr int defaultId = 13200;
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Media Query"; }
  ZazMediaQuery(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazMediaQuery() override;
  void initializePart();
  // "OK" returns 1 when a signature was read.
  int doAction(const std::string& name);

  pf::ListBox& deviceList() { return *list_; }
  pf::PushButton& checkButton() { return *check_; }
  pf::PushButton& cancelButton() { return *cancel_; }

 private:
  std::unique_ptr<pf::StaticText> label_;
  std::unique_ptr<pf::PushButton> check_, cancel_;
  std::unique_ptr<pf::ListBox> list_;
};

class ZazMediaQueryAsk : public SmallDialog {
 public:
  static constexpr int defaultId = 13300;
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Media Query (Manual/No signature)"; }
  ZazMediaQueryAsk(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazMediaQueryAsk() override;
  void initializePart();
  void setDeviceName(const std::string& device);
  const std::string& deviceName() const { return device_; }
  int doAction(const std::string& name);

  pf::EntryField& nameField() { return *name_; }
  pf::PushButton& okButton() { return *ok_; }
  pf::PushButton& cancelButton() { return *cancel_; }

 private:
  std::string device_;
  std::unique_ptr<pf::StaticText> label_;
  std::unique_ptr<pf::EntryField> name_;
  std::unique_ptr<pf::PushButton> ok_, cancel_;
};

// The open define dialogs, null when none.
extern ZazDefineRemovableDeviceWindow* _removableDeviceWindow;
extern ZazDefineRemovableMediaWindow* _removableMediaWindow;
extern ZazDefineTransferDirectoryWindow* _transferDirectoryWindow;

// The media queries open now, oldest first (any number of each may be open).
std::vector<ZazMediaQuery*> openMediaQueries();
std::vector<ZazMediaQueryAsk*> openManualMediaQueries();

// Opens a new Media Query, or the manual one for a device (at the front).
ZazMediaQuery* openMediaQuery();
ZazMediaQueryAsk* openManualMediaQuery(const std::string& device);

// Installs the define dialogs for the devices window, "Media Changed..." and the drive table's
// question for a medium without a signature.
void installMediaDialogs();

}  // namespace k5
