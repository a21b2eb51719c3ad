/*
 * Holds the one installed DeviceDialogs pointer, which starts null and isn't owned here.
 */
#include "database/windows/device_dialogs.h"

namespace k5 {

namespace {
DeviceDialogs* installed = nullptr;
}

DeviceDialogs* deviceDialogs() { return installed; }
void setDeviceDialogs(DeviceDialogs* dialogs) { installed = dialogs; }

}  // namespace k5
