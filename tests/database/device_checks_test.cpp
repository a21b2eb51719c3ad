#include "database/device_checks.h"

#include <gtest/gtest.h>

using namespace k5;

namespace {

void fill(ZazDriveManager& m) {
  m.addDrive("HD", "/", kFixedDrive);
  m.addDrive("CAM", "/media/cam", kRemovableDrive);
  m.addDrive("CD", "/media/cd rom", kReadOnlyRemovable);
  m.addDrive("PICS", "CAM", kAssign);
  m.addDrive("HOLIDAY", "CAM", kMedium);
  m.addDrive("LOST", "NOWHERE", kMedium);
  m.addDrive("LOOP", "LOOP2", kAssign);
  m.addDrive("LOOP2", "LOOP", kAssign);
}

}  // namespace

TEST(DeviceChecks, NewDeviceNames) {
  ZazDriveManager m;
  fill(m);
  struct Case {
    const char* target;  // null: no target given
    const char* name;
    bool ok;
  } cases[] = {
      {nullptr, "PHOTOS", true},       {nullptr, "PHOTOS:", true},     {nullptr, "P", false},
      {nullptr, "_P", false},          {nullptr, "A B", false},        {nullptr, "A/B", false},
      {nullptr, "A\\B", false},        {nullptr, "A`B", false},        {nullptr, "A:B", false},
      {nullptr, "recover", false},     {nullptr, "Null:", false},      {nullptr, "k5", false},
      {nullptr, "CAM", false},         {nullptr, "CAM:", false},       {nullptr, "cam", true},
      {"/media/usb", "USB", true},     {"/", "ROOT", true},            {"/media/my stick", "STICK", true},
      {"/media/../etc", "X1", false},  {"/media/..", "X1", false},     {"/media/..x", "X1", true},
      {"CAM", "ALIAS", true},          {"C", "ALIAS", false},          {"_CAM", "ALIAS", false},
      {"CA M", "ALIAS", false},        {"CA`M", "ALIAS", false},       {"transit", "ALIAS", false},
      {"", "ALIAS", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isNewDeviceNameAcceptible(m, c.target, c.name), c.ok) << (c.target ? c.target : "(none)") << " " << c.name;
}

TEST(DeviceChecks, NewMediaNames) {
  ZazDriveManager m;
  fill(m);
  struct Case {
    const char* device;
    const char* name;
    bool ok;
  } cases[] = {
      {nullptr, "DISC1", true}, {"CAM", "DISC1", true},   {"CAM:", "DISC1", true}, {"NOPE", "DISC1", false},
      {nullptr, "D:", false},   {nullptr, "DI:", true},   {nullptr, "D", false},   {nullptr, "_D1", false},
      {nullptr, "D:1", false},  {nullptr, "D 1", false},  {nullptr, "Ident", false}, {nullptr, "HOLIDAY", false},
      {nullptr, "HOLIDAY:", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isNewMediaNameAcceptible(m, c.device, c.name), c.ok) << (c.device ? c.device : "(none)") << " " << c.name;
}

TEST(DeviceChecks, InformationTexts) {
  ZazDriveManager m;
  fill(m);
  m.addBytesRead("CAM:/a.jpg", 2048);
  const std::string zero = "zero bytes";
  struct Case {
    bool medium;
    const char* name;
    std::string text;
  } cases[] = {
      {false, "HD", "Physical drive HD: is defined at mount point /.  There has been " + zero + " read and " + zero +
                        " written to this drive."},
      {false, "CD", "Read-only removable drive CD: is defined at mount point /media/cd rom.  There has been " + zero +
                        " read and " + zero + " written to this drive."},
      {false, "PICS", "Assigned drive PICS: is defined at mount point /media/cam.  There has been two kilobytes read and " +
                          zero + " written to this drive and there has been " + zero + " read and " + zero +
                          " written using this assigned name."},
      {false, "LOOP", ""},
      {false, "GONE", ""},
      {true, "HOLIDAY", "Media HOLIDAY: is believed (generally) to be in drive CAM:.  There has been two kilobytes read and " +
                            zero + " written to this drive and there has been " + zero + " read and " + zero +
                            " written on this media."},
      {true, "LOST", "Media LOST: is believed not to be inserted in any drive.  There has been " + zero + " read and " +
                         zero + " written on to media."},
      {true, "GONE", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.medium ? mediaInfoText(m, c.name) : deviceInfoText(m, c.name), c.text) << c.name;
  EXPECT_EQ(deviceInfoText(m, "CAM").substr(0, 62), "Removable drive CAM: is defined at mount point /media/cam.  Th");
}

TEST(DeviceChecks, ButtonsAndExamination) {
  struct Case {
    bool device, media, deleteDevice, deleteMedia, examine;
  } cases[] = {{false, false, false, false, false},
               {true, false, true, false, true},
               {false, true, false, true, true},
               {true, true, true, true, true}};
  for (const Case& c : cases) {
    DeviceWindowButtons b = deviceWindowButtons(c.device, c.media);
    EXPECT_EQ(b.deleteDevice, c.deleteDevice);
    EXPECT_EQ(b.deleteMedia, c.deleteMedia);
    EXPECT_EQ(b.examineMediaChange, c.examine);
  }
  ZazDriveManager m;
  fill(m);
  EXPECT_EQ(deviceToExamine(m, "PICS", ""), "PICS");
  EXPECT_EQ(deviceToExamine(m, "", "HOLIDAY"), "CAM") << "a medium is examined in the device it is believed in";
  EXPECT_EQ(deviceToExamine(m, "", "LOST"), "");
  EXPECT_EQ(deviceToExamine(m, "", ""), "");
  EXPECT_EQ(mediaChangeReport(m, "CAM"), "Drive CAM: holds no known media.");
  m.setCurrentMedium("CAM", "HOLIDAY");
  EXPECT_EQ(mediaChangeReport(m, "PICS"), "Drive PICS: holds media HOLIDAY.");
  EXPECT_EQ(mediaChangeReport(m, "LOOP"), "Drive LOOP: leads to no device.");
  EXPECT_EQ(deleteDeviceTitle("CAM"), "Delete device \"CAM\".");
  EXPECT_EQ(deleteMediaTitle("HOLIDAY"), "Delete info on removable media \"HOLIDAY\".");
}
