#include "platform/os/mounts.h"

#include <gtest/gtest.h>

#include "platform/mount_testing.h"

TEST(MountInfo, ParsesEscapedMountPointsOptionalFieldsAndReadOnlyFlags) {
  const char* text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
      "40 22 11:0 / /media/user/MY\\040DISC ro,nosuid master:3 shared:9 - iso9660 /dev/sr0 ro\n"
      "garbage line\n"
      "41 22 8:17 / /mnt/back\\134slash rw - vfat /dev/sdb1 rw";
  auto mounts = pf::parseMountInfo(text);
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[0].fsType, "ext4");
  EXPECT_FALSE(mounts[0].readOnly);
  EXPECT_EQ(mounts[2].mountPoint, "/media/user/MY DISC");
  EXPECT_EQ(mounts[2].fsType, "iso9660");
  EXPECT_EQ(mounts[2].source, "/dev/sr0");
  EXPECT_TRUE(mounts[2].readOnly);
  EXPECT_EQ(mounts[3].mountPoint, "/mnt/back\\slash");
  EXPECT_TRUE(pf::isPseudoFileSystem(mounts[1].fsType));
  EXPECT_FALSE(pf::isPseudoFileSystem(mounts[2].fsType));
}

TEST(MountInfo, TheLiveTableHoldsTheRootAndAttachedFileSystemsAnswer) {
  auto all = pf::mounts();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(pf::mountPointOf("/"), "/");
  EXPECT_TRUE(pf::fileSystemInfo("/").has_value());
  EXPECT_GT(pf::fileSystemInfo("/")->totalBytes, 0u);
  EXPECT_FALSE(pf::fileSystemInfo("/no/such/mount/point").has_value());
  auto points = pf::userMountPoints();
  ASSERT_FALSE(points.empty());
  for (const auto& p : points) EXPECT_NE(p.rfind("/proc", 0), 0u) << p;
}

TEST(MountInfo, MountPointsExactlyAndATableOfTheTestsOwn) {
  auto table = pf::parseMountInfo("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                  "40 22 11:0 / /media/user/MY\\040DISC ro - iso9660 /dev/sr0 ro\n");
  EXPECT_TRUE(pf::isMountPoint("/media/user/MY DISC", table));
  EXPECT_TRUE(pf::isMountPoint("/media/user/MY DISC/", table));
  EXPECT_TRUE(pf::isMountPoint("/", table));
  EXPECT_FALSE(pf::isMountPoint("/media/user", table)) << "a folder under a mount point is none";
  EXPECT_FALSE(pf::isMountPoint("/media/user/MY DISC/sub", table));
  EXPECT_FALSE(pf::isMountPoint("", table));
  {
    pf::test::MountTable fake({"/media/me/MY STICK"});
    EXPECT_TRUE(pf::isMountPoint("/media/me/MY STICK")) << "blanks survive the escapes";
    fake.unmount("/media/me/MY STICK");
    EXPECT_FALSE(pf::isMountPoint("/media/me/MY STICK"));
    fake.mountAfterReads("/media/me/LATER", 2);
    EXPECT_FALSE(pf::isMountPoint("/media/me/LATER"));
    EXPECT_TRUE(pf::isMountPoint("/media/me/LATER")) << "mounted at the second read";
    EXPECT_EQ(fake.reads(), 4);
  }
  EXPECT_FALSE(pf::isMountPoint("/media/me/LATER")) << "the real table again";
}
