#pragma once
// The Configure Devices and Media window owns three small dialogs (define drive, define removable
// media, define transfer directory). The window and the dialogs are built apart, so they meet here:
// the window implements DeviceDialogOwner, the dialogs' module installs a DeviceDialogs.

namespace pf {
class Window;
}

namespace k5 {

// What a define dialog asks of the window that opened it.
class DeviceDialogOwner {
 public:
  virtual ~DeviceDialogOwner() = default;
  // The window's name checks: target and name of a new drive-table entry; device (may be null)
  // and name of a new medium.
  virtual bool isNewDeviceNameAcceptible(const char* target, const char* name) = 0;
  virtual bool isNewMediaNameAcceptible(const char* device, const char* name) = 0;
  // "updateDevices", "updateMedias", "updateTransferDirectory".
  virtual int doAction(const char* name) = 0;
  // The window the dialogs stand beside (their parent for placing and closing).
  virtual pf::Window* ownerWindow() = 0;
};

// Opens the dialog, or brings the open one to the front (one of each at a time).
class DeviceDialogs {
 public:
  virtual ~DeviceDialogs() = default;
  virtual void openDefineDrive(DeviceDialogOwner& owner) = 0;             // "addDevice"
  virtual void openDefineMedia(DeviceDialogOwner& owner) = 0;             // "addMedia"
  virtual void openDefineTransferDirectory(DeviceDialogOwner& owner) = 0; // "defineTransferDirectory"
  // The owner is closing: its open dialogs close with it.
  virtual void ownerClosing(DeviceDialogOwner& owner) = 0;
};

// Null until the dialogs' module installs itself; the window then says "... is not built yet.".
DeviceDialogs* deviceDialogs();
void setDeviceDialogs(DeviceDialogs* dialogs);

}  // namespace k5
