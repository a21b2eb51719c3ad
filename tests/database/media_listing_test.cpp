// Folder listings: the listing itself, and folders on removable media with the medium check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <shared_mutex>
#include <thread>

#include "core/paths.h"
#include "database/directory.h"
#include "database/file_list.h"
#include "database/media_definitions.h"
#include "database/media_signature.h"
#include "platform/mount_testing.h"
#include "platform/os/files.h"
#include "platform/prompt_testing.h"
#include "support.h"

namespace k5 {
namespace {

using S = std::vector<std::string>;
using pf::Answer;

S namesOf(ZazDirectory& d) {
  if (!d.list()) return d.names();
  S out;
  for (int i = 0; i < d.list()->count(); ++i) out.emplace_back(d.list()->path(i));
  return out;
}

std::set<std::string> setOf(const S& v) { return {v.begin(), v.end()}; }

// ---- the listing itself

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"a.jpg", "b.gif", ".hidden.jpg"}) ASSERT_TRUE(pf::writeFileAtomic(dir.file(f), "x"));
    ASSERT_TRUE(pf::makeFolder(dir.file("sub")));
    ASSERT_TRUE(pf::makeFolder(dir.file(".dotfolder")));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("a.jpg", dir.file("link.jpg").c_str()), 0);
    ASSERT_EQ(symlink("sub", dir.file("linked").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("broken.jpg").c_str()), 0);
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("line\nbreak.jpg"), "x"));
  }
  std::string p(const std::string& name) const { return dir.path() + "/" + name; }
  k5test::TempDir dir;
};

TEST_F(Listing, KindsDotNamesLinksAndOddEntries) {
  struct Row {
    std::string folder;
    int kind;
    S expected;
  } rows[] = {
      {dir.path(), ZazDirectory::kFiles, {p("a.jpg"), p("b.gif"), p("link.jpg")}},
      {dir.path() + "/", ZazDirectory::kFiles, {p("a.jpg"), p("b.gif"), p("link.jpg")}},
      {dir.path() + "//sub/..", ZazDirectory::kFiles, {p("a.jpg"), p("b.gif"), p("link.jpg")}},
      {dir.path(), ZazDirectory::kFolders, {p("."), p(".."), p("sub"), p("linked")}},
      {dir.path(), 7, {p("."), p(".."), p("a.jpg"), p("b.gif"), p("link.jpg"), p("sub"), p("linked")}},
  };
  for (const Row& row : rows) {
    for (bool intoList : {true, false}) {
      ZazDirectory d(row.folder, row.kind, intoList);
      S got = namesOf(d);
      EXPECT_TRUE(d.listed());
      EXPECT_EQ(setOf(got), setOf(row.expected)) << row.folder << " kind " << row.kind;
      EXPECT_EQ(got.size(), row.expected.size()) << "no entry twice";
      if (row.kind != ZazDirectory::kFiles) {
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0], p("."));
        EXPECT_EQ(got[1], p("..")) << "the two come first";
      }
    }
  }
}

TEST_F(Listing, EmptyPathMissingFolderAndFileSystemOrder) {
  k5test::TempDir here(true);
  ASSERT_TRUE(pf::writeFileAtomic(here.file("one.jpg"), "x"));
  ZazDirectory current("");
  EXPECT_EQ(namesOf(current), (S{pf::currentFolder() + "/one.jpg"})) << "an empty path is the working folder, in full";
  ZazDirectory missing(dir.path() + "/none", ZazDirectory::kFolders);
  EXPECT_FALSE(missing.listed());
  EXPECT_TRUE(namesOf(missing).empty()) << "not even . and ..";
  auto entries = pf::listFolder(dir.path(), pf::FolderDetail::Types).value();
  S order;
  for (const auto& e : entries)
    if (!e.folder && !e.hidden && e.name.find('\n') == std::string::npos) order.push_back(p(e.name));
  ZazDirectory files(dir.path());
  EXPECT_EQ(namesOf(files), order) << "names come as the file system gives them";
}

TEST_F(Listing, ArrayModeGrowsByStepsOf1024) {
  k5test::TempDir many;
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(pf::writeFileAtomic(many.file("f" + std::to_string(i)), ""));
  ZazDirectory d(many.path(), ZazDirectory::kFiles, false);
  EXPECT_EQ(d.list(), nullptr);
  EXPECT_EQ(d.nameCount(), 2500);
  EXPECT_EQ(d.nameCapacity(), 3072u);
}

TEST(NormalFolder, LexicalAndRooted) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"/a/b/", "/a/b"},          {"/a//b/./c/..", "/a/b"},       {"/../..", "/"},
      {"PHOTOS1:", "PHOTOS1:/"},  {"PHOTOS1:/cats/", "PHOTOS1:/cats"}, {"PHOTOS1:cats", "PHOTOS1:/cats"},
      {"PHOTOS1:/../../etc", "PHOTOS1:/etc"},
  };
  for (const Row& r : rows) EXPECT_EQ(ZazDirectory::normalFolder(r.in), r.out) << r.in;
  EXPECT_EQ(ZazDirectory::normalFolder("x/../y"), pf::currentFolder() + "/y");
  std::string deep = "/" + std::string(5000, 'd');
  EXPECT_EQ(ZazDirectory::normalFolder(deep + "/"), deep) << "any length";
}

// ---- folders on removable media

class MediaListing : public k5test::DatabaseTest {
 protected:
  void SetUp() override {
    db = connect();
    ASSERT_TRUE(db);
    ASSERT_TRUE(pf::makeFolder(stick.file("cats")));
    ASSERT_TRUE(pf::writeFileAtomic(stick.file("cats/tabby.jpg"), "x"));
    ASSERT_TRUE(pf::makeFolder(stick.file("cats/kittens")));
    db->drives().addDrive("STICK", stick.path(), kRemovableDrive);
    db->drives().addDrive("PHOTOS1", "STICK", kMedium);
    catalogue.files->catalogue("PHOTOS1:/cats/seen.jpg");
    catalogue.files->catalogue("PHOTOS1:/cats/also.gif");
    catalogue.files->catalogue("PHOTOS1:/dogs/rex.jpg");
  }
  void TearDown() override {
    if (db) db->setWriteOnDestroy(false);
  }
  std::string current() { return db->drives().findDrive("STICK")->currentMedium; }
  S list(const std::string& folder, int kind = ZazDirectory::kFiles) {
    ZazDirectory d(folder, kind);
    return namesOf(d);
  }
  std::unique_ptr<ZazDatabase> db;
  k5test::TempDir stick;
  pf::test::MountTable mounts{{stick.path()}};
};

TEST_F(MediaListing, CurrentMediumListsWithoutAQuestion) {
  db->drives().setCurrentMedium("STICK", "PHOTOS1");
  int before = mounts.reads();
  EXPECT_EQ(list("PHOTOS1:/cats"), (S{"PHOTOS1:/cats/tabby.jpg"}));
  EXPECT_EQ(mounts.reads() - before, 1) << "one look at the mount table";
  EXPECT_EQ(setOf(list("PHOTOS1:/cats/", ZazDirectory::kFolders)),
            (std::set<std::string>{"PHOTOS1:/cats/.", "PHOTOS1:/cats/..", "PHOTOS1:/cats/kittens"}));
  EXPECT_EQ(list("PHOTOS1:/../../cats"), (S{"PHOTOS1:/cats/tabby.jpg"})) << "\"..\" stays on the medium";
  EXPECT_EQ(list("STICK:/cats"), (S{"STICK:/cats/tabby.jpg"})) << "the device itself is not checked";
}

TEST_F(MediaListing, InsertedAndCheckedBySignature) {
  struct Row {
    const char* file;     // signature file written on the medium, "" for none
    const char* content;
    bool listed;          // the medium checks out at the first OK
    const char* notice;   // what the user is told otherwise
    const char* medium;   // the device's current medium afterwards
  } rows[] = {
      {"QZ.SIG", "PHOTOS1", true, "", "PHOTOS1"},
      {"qz.sig", "PHOTOS1", true, "", "PHOTOS1"},
      {"QZ.SIG", "PHOTOS2", false, "Media incorrect.", "PHOTOS2"},
      {"", "", false, "Media unlabeled.", "OLD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.content);
    db->drives().setCurrentMedium("STICK", "OLD");
    pf::removeFile(stick.file("QZ.SIG"));
    pf::removeFile(stick.file("qz.sig"));
    if (*row.file) {
      ASSERT_TRUE(pf::writeFileAtomic(stick.file(row.file), row.content));
    }
    pf::test::Prompts prompts;
    prompts.message("Media change requested.", Answer::Ok);
    if (!row.listed)
      prompts.message(row.notice, Answer::Ok)
          .message("Media change requested.", Answer::Cancel)
          .message("Media not available.", Answer::No);
    S got = list("PHOTOS1:/cats");
    EXPECT_EQ(got, row.listed ? S{"PHOTOS1:/cats/tabby.jpg"} : S{});
    EXPECT_EQ(current(), row.medium);
    auto asked = prompts.asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], "message: Media change requested.: Please insert media PHOTOS1 into drive STICK:.");
    if (std::string(row.notice) == "Media incorrect.") {
      EXPECT_EQ(asked[1], "message: Media incorrect.: Media changed to PHOTOS2.");
    }
    if (std::string(row.notice) == "Media unlabeled.") {
      EXPECT_EQ(asked[1], "message: Media unlabeled.: Media does not have a QZ signature.");
    }
  }
}

TEST_F(MediaListing, AnUnmountedMountPointIsNoMedium) {
  db->drives().setCurrentMedium("STICK", "PHOTOS1");
  ASSERT_TRUE(pf::writeFileAtomic(stick.file("QZ.SIG"), "PHOTOS1"));
  mounts.unmount(stick.path());
  // The user puts the stick in; the desktop mounts it at the third look.
  mounts.mountAfterReads(stick.path(), 3);
  pf::test::Prompts prompts;
  prompts.message("Media change requested.", Answer::Ok);
  EXPECT_EQ(list("PHOTOS1:/cats"), (S{"PHOTOS1:/cats/tabby.jpg"}));
}

TEST_F(MediaListing, CancelDerivesOrEnds) {
  struct Row {
    int kind;
    Answer derive;
    S expected;
  } rows[] = {
      {ZazDirectory::kFiles, Answer::Yes, {"PHOTOS1:/cats/also.gif", "PHOTOS1:/cats/seen.jpg"}},
      {ZazDirectory::kFolders, Answer::Yes, {"PHOTOS1:/cats/also.gif", "PHOTOS1:/cats/seen.jpg"}},
      {ZazDirectory::kFiles, Answer::No, {}},
  };
  for (const Row& row : rows) {
    pf::test::Prompts prompts;
    prompts.message("Media change requested.", Answer::Cancel).message("Media not available.", row.derive);
    ZazDirectory d("PHOTOS1:/cats", row.kind);
    EXPECT_EQ(namesOf(d), row.expected) << "recorded files in name order, whatever the kind";
    EXPECT_FALSE(d.listed());
    EXPECT_EQ(d.derived(), row.derive == Answer::Yes);
    EXPECT_EQ(prompts.asked().back(),
              "message: Media not available.: Would you like K5 to derive directory content from what it has seen there before?");
  }
}

TEST_F(MediaListing, AssignsMissingDevicesAndNoDatabase) {
  // A medium recorded on an assign is read by the drive the assign leads to.
  db->drives().addDrive("USB", "STICK", kAssign);
  db->drives().addDrive("HOLIDAY", "USB", kMedium);
  db->drives().setCurrentMedium("STICK", "HOLIDAY");
  EXPECT_EQ(list("HOLIDAY:/cats"), (S{"HOLIDAY:/cats/tabby.jpg"}));
  db->drives().setCurrentMedium("STICK", "");
  ASSERT_TRUE(pf::writeFileAtomic(stick.file("QZ.SIG"), "HOLIDAY"));
  {
    pf::test::Prompts prompts;
    prompts.message("Media change requested.", Answer::Ok);
    EXPECT_EQ(list("HOLIDAY:/cats"), (S{"HOLIDAY:/cats/tabby.jpg"}));
    EXPECT_EQ(prompts.asked()[0], "message: Media change requested.: Please insert media HOLIDAY into drive USB:.");
    EXPECT_EQ(current(), "HOLIDAY");
  }
  db->drives().addDrive("ORPHAN", "NOWHERE", kMedium);
  EXPECT_EQ(list("ORPHAN:/cats"), S{}) << "no device: no question, nothing found";
  db.reset();
  EXPECT_EQ(list("PHOTOS1:/cats"), S{}) << "no database: no question, the path as it stands";
}

TEST_F(MediaListing, AWorkerWaitsForTheAnswerHoldingNoLock) {
  ZazDatabase* raw = db.get();
  raw->setWriteOnDestroy(false);
  int calls = 0;
  pf::setPromptAnswerer([&](const pf::PromptRequest&) {
    pf::PromptReply reply;
    if (++calls == 1) {
      // The answer changes the drive table and disconnects the database meanwhile.
      {
        std::unique_lock gate(databaseGate());
        raw->drives().setCurrentMedium("STICK", "ELSEWHERE");
      }
      db.reset();
      reply.answer = Answer::Cancel;
    } else {
      reply.answer = Answer::Yes;
    }
    return reply;
  });
  auto done = std::async(std::launch::async, [&] { return list("PHOTOS1:/cats"); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the listing hangs";
  EXPECT_EQ(done.get(), S{}) << "disconnected meanwhile: nothing derived";
  EXPECT_EQ(calls, 2);
  pf::test::failOnPrompts();
}

// ---- the signature file

TEST(MediaSignature, WrittenAsTheBareNameAndReplaced) {
  k5test::TempDir root;
  ASSERT_TRUE(writeMediaSignature(root.path(), "PHOTOS1:"));
  EXPECT_EQ(pf::readFile(root.file("QZ.SIG")).value(), "PHOTOS1") << "seven bytes, no colon, no line end";
  ASSERT_TRUE(writeMediaSignature(root.path(), "PHOTOS2"));
  EXPECT_EQ(pf::readFile(root.file("QZ.SIG")).value(), "PHOTOS2");
  EXPECT_EQ(readMediaSignature(root.path()), "PHOTOS2");
  EXPECT_FALSE(writeMediaSignature(root.file("missing"), "X"));
}

TEST(MediaSignature, BadInputIsReadSafely) {
  k5test::TempDir root;
  const std::string sig = root.file("QZ.SIG");
  struct Row {
    const char* what;
    std::function<void()> make;
    std::optional<std::string> token;
  } rows[] = {
      {"blanks around", [&] { pf::writeFileAtomic(sig, " \t\r\nPHOTOS1\r\n second"); }, "PHOTOS1"},
      {"empty", [&] { pf::writeFileAtomic(sig, ""); }, ""},
      {"300 bytes", [&] { pf::writeFileAtomic(sig, std::string(300, 'b')); }, std::string(255, 'b')},
      {"a NUL", [&] { pf::writeFileAtomic(sig, std::string("AB\0CD", 5)); }, "AB"},
      {"a folder", [&] { pf::makeFolder(sig); }, std::nullopt},
      {"a FIFO", [&] { mkfifo(sig.c_str(), 0600); }, std::nullopt},
      {"1 GB", [&] { pf::writeFileAtomic(sig, "BIG"); truncate(sig.c_str(), 1ll << 30); }, "BIG"},
  };
  for (const Row& row : rows) {
    std::filesystem::remove_all(sig);
    row.make();
    EXPECT_EQ(readMediaSignature(root.path()), row.token) << row.what;
  }
  std::filesystem::remove_all(sig);
  EXPECT_EQ(readMediaSignature(root.path()), std::nullopt) << "none";
  pf::writeFileAtomic(sig, "X");
  std::vector<pf::Mount> table = pf::parseMountInfo("5 1 8:1 / " + root.path() + " rw - ext4 /dev/x rw\n");
  EXPECT_EQ(readMountedSignature(root.path(), table), "X");
  EXPECT_EQ(readMountedSignature(root.path() + "/", table), "X");
  EXPECT_EQ(readMountedSignature(root.path(), {}), std::nullopt) << "not mounted";
  EXPECT_FALSE(signatureRootUsable(root.path() + "/sub/..", table));
  EXPECT_FALSE(signatureRootUsable("relative", table));
}

}  // namespace
}  // namespace k5

namespace k5 {
namespace {

// ---- the drive table's side of the define and media query dialogs

struct MediaDefinitions : ::testing::Test {
  MediaDefinitions() {
    drives.addDrive("FLOPPY", floppy.path(), kRemovableDrive);
    drives.addDrive("ZIP", zip.path(), kRemovableDrive);
    drives.addDrive("PHOTOS9", "ZIP", kMedium);
  }
  k5test::TempDir floppy, zip;
  pf::test::MountTable mounts{{floppy.path(), zip.path()}};
  ZazDriveManager drives;
};

TEST_F(MediaDefinitions, DefiningAMediumSignsItOnlyWhenMounted) {
  EXPECT_TRUE(defineMedium(drives, "FLOPPY", "PHOTOS1:", true));
  EXPECT_EQ(pf::readFile(floppy.file("QZ.SIG")).value(), "PHOTOS1");
  EXPECT_EQ(drives.findDrive("FLOPPY")->currentMedium, "PHOTOS1");
  auto medium = drives.findDrive("PHOTOS1");
  ASSERT_TRUE(medium);
  EXPECT_EQ(medium->type, kMedium);
  EXPECT_EQ(medium->target, "FLOPPY");

  EXPECT_FALSE(defineMedium(drives, "FLOPPY", "PHOTOS2", false)) << "No: nothing is written";
  EXPECT_EQ(pf::readFile(floppy.file("QZ.SIG")).value(), "PHOTOS1");
  EXPECT_TRUE(drives.findDrive("PHOTOS2")) << "defined all the same";

  mounts.unmount(floppy.path());
  EXPECT_FALSE(defineMedium(drives, "FLOPPY", "PHOTOS3", true)) << "an empty mount point is not signed";
  EXPECT_EQ(pf::readFile(floppy.file("QZ.SIG")).value(), "PHOTOS1");
  drives.addDrive("LOST", "NOWHERE", kAssign);
  EXPECT_FALSE(defineMedium(drives, "LOST", "PHOTOS4", true));
  EXPECT_TRUE(drives.findDrive("PHOTOS4"));
}

TEST_F(MediaDefinitions, MediaQueryReadsTheSignature) {
  drives.addDrive("PHOTOS1", "FLOPPY", kMedium);
  EXPECT_FALSE(checkMediaChange(drives, "FLOPPY")) << "no signature: the manual dialog";
  pf::writeFileAtomic(floppy.file("QZ.SIG"), "PHOTOS1");
  auto check = checkMediaChange(drives, "FLOPPY");
  ASSERT_TRUE(check);
  EXPECT_EQ(drives.findDrive("FLOPPY")->currentMedium, "PHOTOS1");
  EXPECT_EQ(mediaChangeTitle(*check), "Media change detected.");
  EXPECT_EQ(mediaChangeNotice(*check), "Media changed to PHOTOS1 based on QZ signature on media.");
  pf::writeFileAtomic(floppy.file("QZ.SIG"), "FOREIGN");
  check = checkMediaChange(drives, "FLOPPY");
  ASSERT_TRUE(check);
  EXPECT_EQ(drives.findDrive("FLOPPY")->currentMedium, "FOREIGN");
  EXPECT_EQ(mediaChangeTitle(*check), "Unknown media change detected.");
  EXPECT_EQ(mediaChangeNotice(*check),
            "QZ signature on media, \"FOREIGN\", is not a defined media name; please add it or remove foreign media from drive.");
}

TEST_F(MediaDefinitions, ManualAnswersStayWithTheirDrive) {
  drives.addDrive("PHOTOS1", "FLOPPY", kMedium);
  EXPECT_TRUE(manualMediumAcceptable(drives, "FLOPPY", "PHOTOS1"));
  EXPECT_TRUE(manualMediumAcceptable(drives, "FLOPPY", "FLOPPY"));
  EXPECT_FALSE(manualMediumAcceptable(drives, "FLOPPY", "PHOTOS9")) << "a medium of another drive";
  EXPECT_FALSE(manualMediumAcceptable(drives, "FLOPPY", "NONE"));
  takeManualMedium(drives, "FLOPPY", "FLOPPY");
  EXPECT_EQ(drives.findDrive("FLOPPY")->currentMedium, "") << "a drive's name changes nothing";
  takeManualMedium(drives, "FLOPPY", "PHOTOS9");
  EXPECT_EQ(drives.findDrive("FLOPPY")->currentMedium, "");
  takeManualMedium(drives, "FLOPPY", "PHOTOS1");
  EXPECT_EQ(drives.findDrive("FLOPPY")->currentMedium, "PHOTOS1");
}

TEST(DriveTargets, AbsoluteWithoutClimbing) {
  EXPECT_TRUE(isAbsoluteDriveTarget("/media/me/MY STICK"));
  EXPECT_TRUE(isAbsoluteDriveTarget("/" + std::string(254, 'x')));
  EXPECT_FALSE(isAbsoluteDriveTarget("/" + std::string(255, 'x')));
  EXPECT_FALSE(isAbsoluteDriveTarget("media/me"));
  EXPECT_FALSE(isAbsoluteDriveTarget("/media/../etc"));
  EXPECT_FALSE(isAbsoluteDriveTarget(""));
  EXPECT_EQ(driveTypeOfChoice(-1), kFixedDrive);
  EXPECT_EQ(driveTypeOfChoice(1), kAssign);
  EXPECT_EQ(driveTypeOfChoice(2), kReadOnlyRemovable);
  EXPECT_EQ(driveTypeOfChoice(3), kRemovableDrive);
}

}  // namespace
}  // namespace k5
