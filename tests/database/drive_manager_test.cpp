#include "database/drive_manager.h"
#include "platform/mount_testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/os/files.h"
#include "support.h"

using namespace k5;

TEST(DriveManager, NamesAndEndDrives) {
  ZazDriveManager m;
  m.addDrive("A:", "/mnt/a", kFixedDrive);
  EXPECT_EQ(m.findDrive(0)->name, "A");
  EXPECT_EQ(m.findDriveIdx("A"), 0);
  EXPECT_EQ(m.findDriveIdx("A:"), 0);
  EXPECT_EQ(m.findDriveIdx("a"), -1) << "names compare with case";
  m.addDrive("F", "/media/f", kRemovableDrive);
  m.addDrive("M", "F", kMedium);
  m.addDrive("X", "M", kAssign);
  m.addDrive("P", "Q", kAssign);
  m.addDrive("Q", "P", kAssign);
  m.addDrive("SELF", "SELF:", kAssign);
  struct Case {
    const char* name;
    const char* end;  // "" for none
  } cases[] = {{"M", "F"}, {"X:", "F"}, {"F", "F"}, {"P", ""}, {"Q", ""}, {"SELF", ""}, {"none", ""}, {"m", ""}};
  for (const auto& c : cases) {
    auto end = m.findEndRecord(c.name);
    EXPECT_EQ(end ? end->name : std::string(), c.end) << c.name;
  }
  EXPECT_EQ(m.findEndDrive("X:")->target, "/media/f");
  EXPECT_EQ(m.mediumName("M:"), "M");
  EXPECT_FALSE(m.mediumName("F"));
  EXPECT_EQ(m.removeDrive("none"), -1);
  EXPECT_EQ(m.removeDrive("P:"), 0);
  EXPECT_EQ(m.findDriveIdx("Q"), 4);
}

TEST(DriveManager, CountersAndCapacity) {
  ZazDriveManager m;
  m.addDrive("CD1", "/mnt/cd", kRemovableDrive);
  m.addBytesRead("CD1:/a.jpg", 70000);
  auto r = m.findDrive("CD1");
  EXPECT_EQ(r->bytesRead.limb[0], 4464);
  EXPECT_EQ(r->bytesRead.limb[1], 1);
  m.addBytesWrite("CD1:/big.tif", std::uint64_t{5} << 32);  // past 4 GiB
  EXPECT_EQ(m.findDrive("CD1")->bytesWritten.limb[2], 5);
  m.addBytesRead("OTHER:/x", 5);
  m.addBytesRead("/plain/path", 5);
  INT256 all;
  for (auto& l : all.limb) l = 0xFFFF;
  add256wide(all, 1);
  for (auto l : all.limb) EXPECT_EQ(l, 0);
  INT256 a, b;
  add256wide(a, 123456789012ull);
  for (int i = 0; i < 1000; ++i) add256(b, 123456789u);
  add256wide(b, 12ull);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.limb[i], b.limb[i]) << "the same as steps of 65,535";
  ZazDriveManager growing;
  for (int i = 0; i < 32; ++i) growing.addDrive("D" + std::to_string(i), "/", kFixedDrive);
  EXPECT_EQ(growing.capacity(), 32u);
  growing.addDrive("D32", "/", kFixedDrive);
  EXPECT_EQ(growing.capacity(), 64u);
}

TEST(DriveManager, GoldenBytesAndDamagedFiles) {
  k5test::TempDir dir;
  ZazDriveManager m;
  m.addDrive("CD1", "/mnt/cd", kRemovableDrive);
  m.setCurrentMedium("CD1", "HOLS");
  m.addBytesRead("CD1:x", 70000);
  ASSERT_TRUE(m.flushData(dir.path()));
  std::string want(2112, '\0');
  std::memcpy(want.data(), "CD1", 3);
  std::memcpy(want.data() + 256, "/mnt/cd", 7);
  std::memcpy(want.data() + 512, "HOLS", 4);
  want[768] = 2;
  want[780] = static_cast<char>(4464 & 0xFF);
  want[781] = static_cast<char>(4464 >> 8);
  want[782] = 1;
  EXPECT_EQ(pf::readFile(dir.file("drives.dat")), want);
  std::string error;
  auto back = ZazDriveManager::load(dir.path(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->bytes(), want);
  EXPECT_EQ(back->statusLine(), "DB::Drive Manager initialized.  (1 drives)");

  std::string badType = want;
  badType[768] = 6;
  std::string unterminated = want;
  std::memset(unterminated.data(), 'N', 256);
  for (const auto& [bytes, reason] : std::vector<std::pair<std::string, std::string>>{
           {want + "x", "multiple of 2112"}, {badType, "type 6"}, {std::string(2112, '\0'), "type 0"}}) {
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("drives.dat"), bytes));
    EXPECT_FALSE(ZazDriveManager::load(dir.path(), &error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("drives.dat"), unterminated));
  auto cut = ZazDriveManager::load(dir.path(), &error);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->findDrive(0)->name.size(), 255u) << "text fields end at 255 characters";
}

TEST(DriveManager, MediaChangeReadsTheSignatureSafely) {
  k5test::TempDir dir;
  k5test::TempDir other;
  ZazDriveManager m;
  m.addDrive("CD", dir.path(), kRemovableDrive);
  m.addDrive("REL", "relative/folder", kRemovableDrive);
  m.addDrive("UP", other.path() + "/../" + fileName(other.path()), kRemovableDrive);
  m.addDrive("FIFO", other.path(), kRemovableDrive);
  std::vector<std::string> asked;
  ZazDriveManager::mediaQueryHook() = [&](const std::string& d) { asked.push_back(d); };
  pf::test::MountTable mounted({dir.path(), other.path()});

  ASSERT_TRUE(pf::writeFileAtomic(dir.file("QZ.SIG"), "  HOLIDAY  second word\n"));
  m.mediaChange("CD", true);
  EXPECT_EQ(m.findDrive("CD")->currentMedium, "HOLIDAY");
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("QZ.SIG"), std::string(5000, 'a')));
  m.mediaChange("CD", false);
  EXPECT_EQ(m.findDrive("CD")->currentMedium, std::string(255, 'a')) << "the first 4 KiB are read, the token cut";
  mounted.unmount(dir.path());
  m.mediaChange("CD", false);
  EXPECT_EQ(m.findDrive("CD")->currentMedium, "") << "an empty mount point holds no signature";
  EXPECT_EQ(asked, (std::vector<std::string>{"CD"}));
  mounted.mount(dir.path());
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("QZ.SIG"), std::string(300, 'b')));
  m.mediaChange("CD", true);
  EXPECT_EQ(m.findDrive("CD")->currentMedium.size(), 255u);

  ASSERT_TRUE(pf::writeFileAtomic(other.file("QZ.SIG"), "ESCAPED"));
  m.mediaChange("REL", true);
  m.mediaChange("UP", true);
  EXPECT_EQ(m.findDrive("REL")->currentMedium, "");
  EXPECT_EQ(m.findDrive("UP")->currentMedium, "") << "a target holding .. is never opened";
  pf::removeFile(other.file("QZ.SIG"));
  ASSERT_EQ(mkfifo(other.file("QZ.SIG").c_str(), 0600), 0);
  m.mediaChange("FIFO", true);  // must not hang
  EXPECT_EQ(m.findDrive("FIFO")->currentMedium, "");
  ZazDriveManager::mediaQueryHook() = nullptr;
}
