/*
 * Drives PickerPaths over a real temporary folder tree and compares its current folder, chosen
 * path, entry text and listings() count. Selecting changes only the chosen path and entry text;
 * entering normally moves as well and may read the folder. The fixture feeds entry texts back into
 * edited(), so the picker must tell its own changes from typing. The listings() count shows
 * whether a folder was read or an earlier listing reused. The path functions and pickerDrives are
 * also tested on their own.
 */
#include "browse/picker_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "database/support.h"
#include "platform/os/files.h"
#include "platform/os/mounts.h"

using namespace k5;

namespace {

class PickerPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mixed case shows that the order ignores case, since by bytes D would come before c; the
    // last name is not UTF-8 and must keep its bytes.
    for (const char* f : {"a/b/c", "a/b/D", "a/b/e", "a/b/\xff\xfe"}) ASSERT_TRUE(pf::makeFolder(dir.file(f)));
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("a/b/f.txt"), "a file"));
    // The window's entry field notifies every change, its own too.
    picker.entrySink = [this](const std::string& text) {
      entry = text;
      picker.edited(text);
    };
  }
  // Gives -1 for a name not listed, which directoryEnter takes as nothing selected, so a missing
  // row shows up only in the checks after the call.
  int row(const std::string& name) const {
    const auto& f = picker.folders();
    auto it = std::find(f.begin(), f.end(), name);
    return it == f.end() ? -1 : static_cast<int>(it - f.begin());
  }
  int driveRow(const std::string& name) const {
    const auto& d = picker.drives();
    auto it = std::find(d.begin(), d.end(), name);
    return it == d.end() ? -1 : static_cast<int>(it - d.begin());
  }
  // This is also the working folder, which the empty-path test relies on to find a.
  k5test::TempDir dir{true};
  PickerPaths picker;
  std::string entry;
};

}  // namespace

TEST(PickerFolderTexts, DrivesJoinsAndParents) {
  struct Case {
    std::string in, drive, parent;
  };
  // driveFolder completes the slashes and leaves dots alone; parentFolder resolves them first. For
  // /a/./b/../c/ the dot goes and b cancels with .., leaving /a/c, whose parent is /a/. A root,
  // with or without a drive name, is its own parent.
  const Case cases[] = {
      {"/", "/", "/"},
      {"/media/usb", "/media/usb/", "/media/"},
      {"/a/b/", "/a/b/", "/a/"},
      {"PICS:", "PICS:/", "PICS:/"},
      {"PICS:/", "PICS:/", "PICS:/"},
      {"PICS:/x/y/", "PICS:/x/y/", "PICS:/x/"},
      {"/a/./b/../c/", "/a/./b/../c/", "/a/"},
      {"/..", "/../", "/"},
      {"/a/b", "/a/b/", "/a/"},
      {"/a//b/", "/a//b/", "/a/"},
      {"/a/.b/", "/a/.b/", "/a/"},
      {"/a/b/..", "/a/b/../", "/"},
      {"/a/b/.", "/a/b/./", "/a/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driveFolder(c.in), c.drive) << c.in;
    EXPECT_EQ(parentFolder(c.in), c.parent) << c.in;
  }
  std::string here = pf::currentFolder();
  EXPECT_EQ(parentFolder(""), parentFolder(here)) << "an empty folder is the working folder";
  EXPECT_EQ(parentFolder("rel/x"), here + "/rel/");
  EXPECT_EQ(joinFolder("", "x"), here + "/x");
  EXPECT_EQ(joinFolder("PICS:", "x"), "PICS:/x");
  EXPECT_EQ(joinFolder("/a/", "x"), "/a/x");
}

TEST_F(PickerPathsTest, SelectingShowsOpeningMovesAndOwnEditsDoNotRefresh) {
  const std::string b = dir.file("a/b/");
  picker.setPath(b);
  EXPECT_EQ(picker.listings(), 1) << "setPath's own edit and its refresh are one listing";
  EXPECT_EQ(entry, b);
  EXPECT_EQ(picker.chosen(), b);
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", "..", "c", "D", "e", "\xff\xfe"}));

  picker.directorySelect(row("."));
  EXPECT_EQ(entry, b);
  EXPECT_EQ(picker.chosen(), b);
  picker.directorySelect(row("c"));
  EXPECT_EQ(entry, b + "c/");
  EXPECT_EQ(picker.chosen(), b + "c/");
  EXPECT_EQ(picker.current(), b) << "a selection does not move";
  picker.directorySelect(row("\xff\xfe"));
  EXPECT_EQ(picker.chosen(), b + "\xff\xfe/") << "the path keeps the name's bytes";
  picker.directorySelect(row(".."));
  EXPECT_EQ(picker.chosen(), dir.file("a/"));
  // The selections wrote to the entry field, which called edited() again; typed text would have
  // listed anew, as the end of this test shows.
  EXPECT_EQ(picker.listings(), 1);

  picker.directoryEnter(row("."));
  EXPECT_EQ(picker.listings(), 1) << "opening \".\" changes nothing";
  picker.directoryEnter(row(".."));
  EXPECT_EQ(picker.current(), dir.file("a/"));
  EXPECT_EQ(entry, dir.file("a/"));
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", "..", "b"}));
  EXPECT_EQ(picker.listings(), 2);
  // b was listed before, but the fixture has only just made it, so its timestamp is too recent to
  // rely on and it is read again.
  picker.directoryEnter(row("b"));
  EXPECT_EQ(picker.current(), b);
  EXPECT_EQ(picker.listings(), 3);
  picker.directoryEnter(-1);
  EXPECT_EQ(picker.listings(), 4) << "opening with nothing selected lists again";

  // Typing makes the text the chosen path and lists the current folder again, without moving.
  picker.edited("/typed/elsewhere");
  EXPECT_EQ(picker.chosen(), "/typed/elsewhere");
  EXPECT_EQ(picker.current(), b);
  EXPECT_EQ(picker.listings(), 5);
}

// A walk comes back to each folder above by "..": a folder not changed since it was listed is not
// listed again, one that changed is, and so is one changed too lately for its stamp to tell.
TEST_F(PickerPathsTest, AFolderComeBackToIsListedAgainOnlyWhenItChanged) {
  namespace fs = std::filesystem;
  // Ten seconds puts the modification time well outside the last second, in which a stamp cannot
  // show a further change.
  auto age = [](const std::string& folder) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::seconds(10));
  };
  const std::string a = dir.file("a/");
  for (const char* f : {"a", "a/b"}) age(dir.file(f));
  picker.setPath(a);
  picker.directoryEnter(row("b"));
  picker.directoryEnter(row(".."));
  EXPECT_EQ(picker.listings(), 2) << "a came back to unchanged";
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", "..", "b"}));
  picker.directoryEnter(row("b"));
  EXPECT_EQ(picker.listings(), 2);

  ASSERT_TRUE(pf::makeFolder(dir.file("a/new")));
  picker.directoryEnter(row(".."));
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", "..", "b", "new"}));
  EXPECT_EQ(picker.listings(), 3);
  picker.refresh();
  EXPECT_EQ(picker.listings(), 4) << "changed within the last second: listed every time";
  age(dir.file("a"));
  // The aged stamp differs from the stored one, so the first refresh reads the folder; the second
  // finds it unchanged and old enough, giving 5 and not 6.
  picker.refresh();
  picker.refresh();
  EXPECT_EQ(picker.listings(), 5);

  // Another folder put in its place is listed afresh, however old it is.
  ASSERT_TRUE(pf::makeFolder(dir.file("other/x")));
  age(dir.file("other"));
  // A rename leaves a folder's own modification time alone, so the path a now has an old stamp but
  // other contents.
  fs::rename(dir.file("a"), dir.file("old"));
  fs::rename(dir.file("other"), dir.file("a"));
  picker.refresh();
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", "..", "x"}));
  EXPECT_EQ(picker.listings(), 6);
}

TEST_F(PickerPathsTest, RootsWorkingFolderAndUnreadableFolders) {
  picker.setPath("/");
  picker.directoryEnter(row(".."));
  EXPECT_EQ(picker.current(), "/");
  EXPECT_EQ(entry, "/") << "\"..\" at the root stays there";

  picker.setPath("");
  EXPECT_NE(row("a"), -1) << "an empty folder lists the working folder";
  picker.directorySelect(row("a"));
  EXPECT_EQ(picker.chosen(), dir.file("a/"));

  // A path that cannot be listed, missing or a plain file, still offers "." and "..", so there is
  // a way back up.
  picker.setPath(dir.file("missing"));
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", ".."}));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("plain"), "x"));
  picker.setPath(dir.file("plain"));
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", ".."}));
}

TEST_F(PickerPathsTest, DrivesAreMountPointsThenTickedKindsOfTheDriveTable) {
  std::vector<std::string> mounts = pf::userMountPoints();
  EXPECT_EQ(pickerDrives({true, true, true}), mounts) << "without a database only mount points";

  k5test::Messages messages;
  k5test::MemoryCatalogueScope catalogue;
  ConnectFailure failure;
  auto db = ZazDatabase::connect(dir.path(), &failure);
  ASSERT_TRUE(db);
  // FIX points at the temporary folder so that it can be opened below; ASN, an assign, appears in
  // none of the expected lists.
  db->drives().addDrive("FIX", dir.path(), kFixedDrive);
  db->drives().addDrive("REM", "/mnt/rem", kRemovableDrive);
  db->drives().addDrive("ROM", "/mnt/rom", kReadOnlyRemovable);
  db->drives().addDrive("ASN", "FIX", kAssign);
  db->drives().addDrive("DISC", "REM", kMedium);
  // Mount points come first whatever is ticked; the three flags then add fixed, removable
  // (read-only ones too) and medium names.
  auto withMounts = [&](std::vector<std::string> names) {
    std::vector<std::string> out = mounts;
    out.insert(out.end(), names.begin(), names.end());
    return out;
  };
  EXPECT_EQ(pickerDrives({}), mounts);
  EXPECT_EQ(pickerDrives({true, false, false}), withMounts({"FIX:"}));
  EXPECT_EQ(pickerDrives({false, true, false}), withMounts({"REM:", "ROM:"}));
  EXPECT_EQ(pickerDrives({false, false, true}), withMounts({"DISC:"}));
  EXPECT_EQ(pickerDrives({true, true, true}), withMounts({"FIX:", "REM:", "ROM:", "DISC:"}));

  // Opening a named drive shows NAME:/ and lists where it is mounted; ".." stays at its root.
  picker.setKinds({true, false, false});
  picker.setPath(dir.file("a/b/"));
  picker.deviceSelect(driveRow("FIX:"));
  EXPECT_EQ(entry, "FIX:/");
  EXPECT_EQ(picker.current(), dir.file("a/b/"));
  // Entering keeps the bare FIX: as the current folder while the chosen path is FIX:/, and going
  // into a then gives FIX:/a/. The second ".." below stays at FIX:/ instead of leaving for the
  // folder above the mount.
  picker.deviceEnter(driveRow("FIX:"));
  EXPECT_EQ(picker.current(), "FIX:");
  EXPECT_EQ(picker.chosen(), "FIX:/");
  picker.directoryEnter(row("a"));
  EXPECT_EQ(picker.current(), "FIX:/a/");
  EXPECT_EQ(picker.folders(), (std::vector<std::string>{".", "..", "b"}));
  picker.directoryEnter(row(".."));
  picker.directoryEnter(row(".."));
  EXPECT_EQ(picker.current(), "FIX:/");
  picker.deviceEnter(driveRow("/"));
  EXPECT_EQ(picker.current(), "/");
  EXPECT_EQ(entry, "/");
  db->setWriteOnDestroy(false);
}
