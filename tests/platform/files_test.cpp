#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/temp_dir.h"

using k5test::TempDir;

TEST(AtomicFile, ReplacesOnlyOnCommitAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string target = dir.file("settings");
  ASSERT_TRUE(pf::writeFileAtomic(target, "old"));
  {
    pf::AtomicFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("new contents"));
    // Abandoned: destroyed without commit, as when a writer fails half-way.
  }
  EXPECT_EQ(pf::readFile(target).value(), "old");
  ASSERT_TRUE(pf::writeFileAtomic(target, "new contents"));
  EXPECT_EQ(pf::readFile(target).value(), "new contents");
  auto entries = pf::listFolder(dir.path()).value();
  ASSERT_EQ(entries.size(), 1u) << "a temporary file was left behind";
}

TEST(AtomicFile, FailsInAFolderThatDoesNotExist) {
  EXPECT_FALSE(pf::writeFileAtomic("/nonexistent-k5-folder/x", "data"));
}

TEST(CopyAndMove, NeverReplaceAnExistingTarget) {
  TempDir dir;
  std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
  ASSERT_TRUE(pf::writeFileAtomic(a, "alpha"));
  ASSERT_TRUE(pf::writeFileAtomic(b, "beta"));
  EXPECT_EQ(pf::copyFile(a, b).result, pf::FileResult::TargetExists);
  EXPECT_EQ(pf::moveFile(a, b).result, pf::FileResult::TargetExists);
  EXPECT_EQ(pf::readFile(b).value(), "beta");
  EXPECT_EQ(pf::copyFile(a, c).result, pf::FileResult::Ok);
  EXPECT_EQ(pf::readFile(c).value(), "alpha");
  ASSERT_TRUE(pf::removeFile(c));
  EXPECT_EQ(pf::moveFile(a, c).result, pf::FileResult::Ok);
  EXPECT_FALSE(pf::fileExists(a));
  EXPECT_EQ(pf::readFile(c).value(), "alpha");
  EXPECT_EQ(pf::moveFile(a, dir.file("d")).result, pf::FileResult::SourceMissing);
}

TEST(CopyAndMove, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  // /dev/shm is a different file system from the temporary folder on most machines; where it is not,
  // the rename path is taken and the result must be the same.
  if (!pf::isFolder("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  std::string from = dir.file("photo.raw");
  std::string to = "/dev/shm/k5test-move-" + std::to_string(getpid());
  std::string bytes(200000, 'x');
  ASSERT_TRUE(pf::writeFileAtomic(from, bytes));
  ASSERT_EQ(pf::moveFile(from, to).result, pf::FileResult::Ok);
  EXPECT_FALSE(pf::fileExists(from));
  EXPECT_EQ(pf::readFile(to).value(), bytes);
  pf::removeFile(to);
}

// What copies and moves must refuse, whatever stands at the source or the target.
TEST(CopyAndMove, RefuseHostileSourcesAndTargetsAndTouchNothing) {
  TempDir dir;
  std::string a = dir.file("a.jpg");
  ASSERT_TRUE(pf::writeFileAtomic(a, "alpha"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(pf::makeFolder(dir.file("folder/inner")));
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("file"), "beta"));
  struct Case {
    const char* what;
    std::string from, to;
    pf::FileResult expected;
  };
  const Case cases[] = {
      {"target a file", a, dir.file("file"), pf::FileResult::TargetExists},
      {"target a folder", a, dir.file("folder"), pf::FileResult::TargetExists},
      {"target a dangling link", a, dir.file("dangling"), pf::FileResult::TargetExists},
      {"source a FIFO (would hang an open)", dir.file("fifo"), dir.file("out1"), pf::FileResult::Failed},
      {"source a folder (would be renamed whole)", dir.file("folder"), dir.file("out2"), pf::FileResult::Failed},
      {"target folder missing", a, dir.file("missing/out3"), pf::FileResult::Failed},
  };
  for (const Case& c : cases) {
    for (bool move : {false, true}) {
      pf::FileOutcome r = move ? pf::moveFile(c.from, c.to) : pf::copyFile(c.from, c.to);
      EXPECT_EQ(r.result, c.expected) << c.what << (move ? " (move)" : " (copy)");
      EXPECT_NE(r.error, 0) << c.what;
    }
  }
  EXPECT_EQ(pf::readFile(a).value(), "alpha");
  EXPECT_EQ(pf::readFile(dir.file("file")).value(), "beta");
  EXPECT_TRUE(pf::isFolder(dir.file("folder/inner")));
  EXPECT_FALSE(pf::fileExists(dir.file("out1")));
  EXPECT_FALSE(pf::fileExists(dir.file("out2")));
  auto entries = pf::listFolder(dir.path());
  ASSERT_TRUE(entries.has_value());
  for (const auto& e : *entries) EXPECT_EQ(e.name.find(".k5-"), std::string::npos) << "a temporary stayed: " << e.name;
}

TEST(CopyAndMove, CopyKeepsModeAndTimesAndReplacesAKilledCopysLeftover) {
  TempDir dir;
  std::string a = dir.file("a.jpg"), b = dir.file("b.jpg");
  ASSERT_TRUE(pf::writeFileAtomic(a, std::string(300000, 'q')));
  ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
  timespec times[2] = {{1000000000, 0}, {1200000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  // A copy killed half way left its temporary: the next copy does not trip over it.
  ASSERT_TRUE(pf::writeFileAtomic(pf::partialNameFor(b), "short"));
  ASSERT_EQ(pf::copyFile(a, b).result, pf::FileResult::Ok);
  struct stat st {};
  ASSERT_EQ(::stat(b.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(st.st_size, 300000);
  EXPECT_FALSE(pf::fileExists(pf::partialNameFor(b)));
  EXPECT_TRUE(pf::fileExists(a));
}

TEST(CopyAndMove, AMoveAcrossFileSystemsThatCannotRemoveTheSourceSaysSo) {
  if (!pf::isFolder("/dev/shm") || geteuid() == 0) GTEST_SKIP() << "needs /dev/shm and a user without root's rights";
  TempDir dir;
  ASSERT_TRUE(pf::makeFolder(dir.file("locked")));
  std::string from = dir.file("locked/photo.jpg");
  ASSERT_TRUE(pf::writeFileAtomic(from, "pixels"));
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0500), 0);
  std::string to = "/dev/shm/k5test-kept-" + std::to_string(getpid());
  pf::FileOutcome r = pf::moveFile(from, to);
  ::chmod(dir.file("locked").c_str(), 0700);
  EXPECT_EQ(r.result, pf::FileResult::CopiedSourceKept);
  EXPECT_EQ(r.error, EACCES);
  EXPECT_EQ(pf::readFile(to).value(), "pixels");
  EXPECT_TRUE(pf::fileExists(from));
  pf::removeFile(to);
}

TEST(ListFolder, HoldsRegularFilesAndFoldersOnlyAndMarksHiddenNames) {
  TempDir dir;
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("image.jpg"), "12345"));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file(".hidden"), ""));
  ASSERT_TRUE(pf::makeFolder(dir.file("sub/deeper")));
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  auto entries = pf::listFolder(dir.path()).value();
  std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, ".hidden");
  EXPECT_TRUE(entries[0].hidden);
  EXPECT_EQ(entries[1].name, "image.jpg");
  EXPECT_EQ(entries[1].size, 5);
  EXPECT_FALSE(entries[1].folder);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].folder);
  EXPECT_FALSE(pf::listFolder(dir.file("missing")).has_value());

  // Typed from the folder itself: links are followed, broken ones and FIFOs left out.
  ASSERT_EQ(symlink("image.jpg", dir.file("link.jpg").c_str()), 0);
  ASSERT_EQ(symlink("sub", dir.file("linked").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("broken").c_str()), 0);
  auto typed = pf::listFolder(dir.path(), pf::FolderDetail::Types).value();
  std::sort(typed.begin(), typed.end(), [](auto& x, auto& y) { return x.name < y.name; });
  ASSERT_EQ(typed.size(), 5u);
  EXPECT_EQ(typed[1].name, "image.jpg");
  EXPECT_EQ(typed[2].name, "link.jpg");
  EXPECT_FALSE(typed[2].folder);
  EXPECT_EQ(typed[3].name, "linked");
  EXPECT_TRUE(typed[3].folder);
  EXPECT_TRUE(typed[4].folder);
}

TEST(ReadFile, ReadsBigFilesWholeAndFilesWithoutASize) {
  TempDir dir;
  std::string bytes(5 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("big"), bytes));
  EXPECT_EQ(pf::readFile(dir.file("big")).value(), bytes);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("empty"), ""));
  EXPECT_EQ(pf::readFile(dir.file("empty")).value(), "");
  // Files of the proc file system say they are empty and are not.
  EXPECT_NE(pf::readFile("/proc/self/status").value_or("").find("Name:"), std::string::npos);
  EXPECT_FALSE(pf::readFile(dir.path()).has_value()) << "a folder is not a file";
  EXPECT_FALSE(pf::readFile(dir.file("missing")).has_value());
}

TEST(CanCreateFileIn, AnswersForFoldersAndLeavesNothingBehind) {
  TempDir dir;
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("plain"), "x"));
  ASSERT_TRUE(pf::makeFolder(dir.file("locked")));
  chmod(dir.file("locked").c_str(), 0500);
  EXPECT_TRUE(pf::canCreateFileIn(dir.path()));
  EXPECT_TRUE(pf::canCreateFileIn(dir.path() + "/"));
  EXPECT_FALSE(pf::canCreateFileIn(dir.file("plain")));
  EXPECT_FALSE(pf::canCreateFileIn(dir.file("missing")));
  EXPECT_FALSE(pf::canCreateFileIn(""));
  if (geteuid() != 0) {
    EXPECT_FALSE(pf::canCreateFileIn(dir.file("locked")));
  }
  chmod(dir.file("locked").c_str(), 0700);
  auto entries = pf::listFolder(dir.path()).value();
  EXPECT_EQ(entries.size(), 2u) << "a probe file was left behind";
  EXPECT_EQ(pf::readFile(dir.file("plain")).value(), "x");
}
