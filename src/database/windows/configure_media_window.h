#pragma once
// The Configure Devices and Media window: the drive table of the connected database (devices and
// assigns, removable media) and the transfer directory. One at a time; it deletes itself when closed.

#include <memory>
#include <string>
#include <vector>

#include "database/windows/device_dialogs.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazDriveManager;

class ZazConfigureRemovableMediaWindow : public pf::Frame, public DeviceDialogOwner {
 public:
  static constexpr int kId = 9000;
  static constexpr int kClientId = 32776;
  // Control ids are the window id plus these.
  enum Control {
    kInformationBox = 0, kTransferLabel, kMediaLabel, kDevicesLabel, kDeviceList, kAddDevice, kDeleteDevice,
    kMediaList, kAddMedia, kDeleteMedia, kTransferEntry, kDefine, kInformation, kExamine, kDismiss, kControls
  };
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Configure Devices and Media"; }

  ZazConfigureRemovableMediaWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazConfigureRemovableMediaWindow() override;
  void initializePart();

  int doAction(const char* name) override;
  int doAction(const std::string& name) { return doAction(name.c_str()); }
  bool isNewDeviceNameAcceptible(const char* target, const char* name) override;
  bool isNewMediaNameAcceptible(const char* device, const char* name) override;
  pf::Window* ownerWindow() override { return this; }

  pf::Window* control(int offset) const;
  pf::ListBox& deviceList() const { return *devices_; }
  pf::ListBox& mediaList() const { return *medias_; }
  pf::PushButton& button(int offset) const { return static_cast<pf::PushButton&>(*control(offset)); }
  std::string information() const { return info_->text(); }
  std::string transferDirectory() const { return transfer_->text(); }

 private:
  void init();
  void uninit();
  void makeConnections();
  void select(bool fromDevices);
  void deleteSelected(bool devices);
  void refreshInfo();
  void setButtons();
  ZazDriveManager* drives() const;

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> infoBox_;
  std::unique_ptr<pf::StaticText> labels_[3];
  std::unique_ptr<pf::ListBox> devices_, medias_;
  std::unique_ptr<pf::PushButton> addDevice_, deleteDevice_, addMedia_, deleteMedia_, define_, examine_, dismiss_;
  std::unique_ptr<pf::EntryField> transfer_;
  std::unique_ptr<pf::MultiLineEdit> info_;
  std::unique_ptr<pf::ResizeHandler> resize_;
  std::unique_ptr<pf::CommandHandler> commands_;
  bool selecting_ = false;
};

extern ZazConfigureRemovableMediaWindow* _configureRemovableMediaWindow;

// Opens the window, or brings the open one to the front.
void openConfigureRemovableMediaWindow();

}  // namespace k5
