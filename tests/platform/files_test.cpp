/*
 * Exercises the platform's file functions on real files: atomic writing, copying and moving one by
 * one or in a batch, folder listing, whole-file reading and the probe for a writable folder. Most
 * of the copy and move tests hold to one rule: a target name appears only once its contents are
 * whole, and a failure leaves neither that name nor the temporary from partialNameFor, and keeps
 * the source. Outcomes carry a result and a system error number, and both are checked. Moves are
 * aimed at /dev/shm or a tmpfs mounted for the test, because a rename cannot cross file systems
 * and the move then has to copy.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "support/temp_dir.h"

using k5test::TempDir;

// The inner block ends the AtomicFile's life without a commit, so its destructor has to drop what
// was written. The folder is counted at the end, after one abandoned and two completed writes, and
// must hold the target alone.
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

// The missing folder is not made on the way; the write reports failure.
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
  // The copy made above still stands at c and would make the move answer TargetExists, so it is
  // removed first.
  ASSERT_TRUE(pf::removeFile(c));
  EXPECT_EQ(pf::moveFile(a, c).result, pf::FileResult::Ok);
  EXPECT_FALSE(pf::fileExists(a));
  EXPECT_EQ(pf::readFile(c).value(), "alpha");
  // The move before took a away, and a missing source has a result of its own, apart from Failed.
  EXPECT_EQ(pf::moveFile(a, dir.file("d")).result, pf::FileResult::SourceMissing);
}

TEST(CopyAndMove, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  // /dev/shm is a different file system from the temporary folder on most machines; where it is not,
  // the rename path is taken and the result must be the same.
  if (!pf::isFolder("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  std::string from = dir.file("photo.raw");
  // The process number keeps test runs going on at the same time from meeting at one name in the
  // shared folder.
  std::string to = "/dev/shm/k5test-move-" + std::to_string(getpid());
  std::string bytes(200000, 'x');
  ASSERT_TRUE(pf::writeFileAtomic(from, bytes));
  ASSERT_EQ(pf::moveFile(from, to).result, pf::FileResult::Ok);
  EXPECT_FALSE(pf::fileExists(from));
  EXPECT_EQ(pf::readFile(to).value(), bytes);
  // This file lies outside the temporary folder, so it has to be removed here.
  pf::removeFile(to);
}

// What copies and moves must refuse, whatever stands at the source or the target.
TEST(CopyAndMove, RefuseHostileSourcesAndTargetsAndTouchNothing) {
  TempDir dir;
  std::string a = dir.file("a.jpg");
  ASSERT_TRUE(pf::writeFileAtomic(a, "alpha"));
  // Nobody writes to this FIFO, so a plain open for reading would wait for ever; the source's kind
  // must be known before such an open.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(pf::makeFolder(dir.file("folder/inner")));
  // A check that follows links finds nothing behind this name, yet the name is taken. It must
  // count as an existing target.
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("file"), "beta"));
  // One refusal, tried as a copy and as a move with the same expected result.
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
      // The error number is set for the TargetExists refusals too, not just for Failed.
      EXPECT_NE(r.error, 0) << c.what;
    }
  }
  // No case may have changed anything: sources and targets keep their contents, the folder keeps
  // its inner one, and the unused output names stay free.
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
  // Access time first, then modification time. The odd nanoseconds would be lost by a copy that
  // keeps whole seconds only.
  timespec times[2] = {{1000000000, 0}, {1200000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  // A copy killed half way left its temporary: the next copy does not trip over it.
  ASSERT_TRUE(pf::writeFileAtomic(pf::partialNameFor(b), "short"));
  ASSERT_EQ(pf::copyFile(a, b).result, pf::FileResult::Ok);
  struct stat st {};
  ASSERT_EQ(::stat(b.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  // Exactly the source's length: the five bytes of the leftover were replaced, not added to.
  EXPECT_EQ(st.st_size, 300000);
  EXPECT_FALSE(pf::fileExists(pf::partialNameFor(b)));
  EXPECT_TRUE(pf::fileExists(a));
}

TEST(CopyAndMove, AMoveAcrossFileSystemsThatCannotRemoveTheSourceSaysSo) {
  // Root may delete from a folder without write permission, so the removal would succeed and there
  // would be nothing to see.
  if (!pf::isFolder("/dev/shm") || geteuid() == 0) GTEST_SKIP() << "needs /dev/shm and a user without root's rights";
  TempDir dir;
  ASSERT_TRUE(pf::makeFolder(dir.file("locked")));
  std::string from = dir.file("locked/photo.jpg");
  ASSERT_TRUE(pf::writeFileAtomic(from, "pixels"));
  // Removing a file needs write permission on its folder, not on the file. With 0500 the source
  // can still be read and copied, but not unlinked.
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0500), 0);
  std::string to = "/dev/shm/k5test-kept-" + std::to_string(getpid());
  pf::FileOutcome r = pf::moveFile(from, to);
  ::chmod(dir.file("locked").c_str(), 0700);
  // Neither Ok nor Failed: the copy is complete under its new name and the source is still there,
  // with EACCES telling why it could not be removed.
  EXPECT_EQ(r.result, pf::FileResult::CopiedSourceKept);
  EXPECT_EQ(r.error, EACCES);
  EXPECT_EQ(pf::readFile(to).value(), "pixels");
  EXPECT_TRUE(pf::fileExists(from));
  pf::removeFile(to);
}

namespace {

// No file under the target's name and no temporary beside it.
void expectNothingAt(const std::string& target, const std::string& what) {
  EXPECT_FALSE(pf::fileExists(target)) << what << ": a file under the final name";
  EXPECT_FALSE(pf::fileExists(pf::partialNameFor(target))) << what << ": the temporary stayed";
}

// A tmpfs of its own (needs root): small, or read-only.
struct ScratchMount {
  // A constructor cannot skip the test, so a refusal is left in why with mounted still false. The
  // test must look at mounted before it uses point.
  explicit ScratchMount(const char* options, unsigned long flags = 0) {
    if (geteuid() != 0) {
      why = "mounting a tmpfs needs root";
      return;
    }
    point = dir.file("mnt");
    if (!pf::makeFolder(point) || ::mount("none", point.c_str(), "tmpfs", flags, options) != 0)
      why = std::string("the tmpfs was refused: ") + std::strerror(errno);
    else
      mounted = true;
  }
  ~ScratchMount() {
    // MNT_DETACH takes the mount out of the tree at once, even if something still has it open.
    // This body runs before the members are destroyed, so the mount is gone before dir is.
    if (mounted) ::umount2(point.c_str(), MNT_DETACH);
  }
  TempDir dir;
  std::string point, why;
  bool mounted = false;
};

}  // namespace

// A source that changes while it is copied gives no file under the target's name: the copy may be of
// neither state. Moves keep their source.
TEST(CopyAndMove, ASourceGrowingMidCopyFailsTheCheckAndKeepsTheSource) {
  TempDir dir;
  std::string other = "/dev/shm/k5test-grow-" + std::to_string(getpid());
  ASSERT_TRUE(pf::makeFolder(other));
  // 64 MiB, so that the copy lasts long enough for the writer thread to change the source in the
  // middle of it.
  const std::string original(64 << 20, 'g');
  for (bool move : {false, true}) {
    std::string from = dir.file(move ? "moved.raw" : "copied.raw");
    // Across file systems, so that the move copies too.
    std::string to = other + (move ? "/moved.raw" : "/copied.raw");
    ASSERT_TRUE(pf::writeFileAtomic(from, original));
    // The writer appends as soon as the copy's temporary appears, long before 64 MiB are copied.
    std::atomic<bool> appended{false};
    std::thread writer([&] {
      std::string temp = pf::partialNameFor(to);
      // Spins without sleeping to catch the temporary as early as possible. The bound ends the
      // loop if no copy ever starts, so the join below cannot hang.
      for (int spin = 0; spin < 20000000 && !pf::fileExists(temp); ++spin) {
      }
      int fd = ::open(from.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      appended = fd >= 0 && ::write(fd, "more", 4) == 4;
      if (fd >= 0) ::close(fd);
    });
    pf::FileOutcome r = move ? pf::moveFile(from, to) : pf::copyFile(from, to);
    // Joined before appended and the source's size are looked at, so the append is finished by
    // then.
    writer.join();
    // Without the append the checks below would prove nothing about a changing source, so a missed
    // start is reported as such.
    ASSERT_TRUE(appended) << "the writer never saw the copy start";
    const char* what = move ? "move" : "copy";
    EXPECT_EQ(r.result, pf::FileResult::Failed) << what;
    EXPECT_EQ(r.error, EAGAIN) << what;
    expectNothingAt(to, what);
    // The source keeps the original 67108864 bytes and the four appended ones, after the failed
    // move as well.
    EXPECT_EQ(pf::fileSize(from).value_or(-1), static_cast<std::int64_t>(original.size()) + 4) << what << ": the source";
  }
  // In a batch the check is made again before the names: a source written after its copy was made
  // keeps that copy from its name, and a move from losing the newer bytes with its source.
  {
    std::string a = dir.file("a.jpg"), b = dir.file("b.jpg");
    ASSERT_TRUE(pf::writeFileAtomic(a, "first"));
    ASSERT_TRUE(pf::writeFileAtomic(b, "second"));
    pf::CopyBatch batch;
    bool stagedA = false, stagedB = false;
    // The true asks for a move. The call makes the copy and sets the flag, but the final name and
    // the removal of the source wait for commit.
    ASSERT_TRUE(batch.add(a, other + "/a.jpg", true, &stagedA).ok());
    ASSERT_TRUE(batch.add(b, other + "/b.jpg", true, &stagedB).ok());
    ASSERT_TRUE(stagedA && stagedB);
    // Comes after the copy was staged and before commit: the staged copy holds the five bytes of
    // the old text, the source now thirteen.
    ASSERT_TRUE(pf::writeFileAtomic(a, "first, edited"));
    std::vector<pf::FileOutcome> results = batch.commit();
    // One outcome for each staged file, in the order they were added. The first failing does not
    // stop the second from getting its name and losing its source.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].result, pf::FileResult::Failed);
    EXPECT_EQ(results[0].error, EAGAIN);
    expectNothingAt(other + "/a.jpg", "edited source");
    EXPECT_EQ(pf::readFile(a).value_or(""), "first, edited");
    EXPECT_TRUE(results[1].ok());
    EXPECT_EQ(pf::readFile(other + "/b.jpg").value_or(""), "second");
    EXPECT_FALSE(pf::fileExists(b));
  }
  // The folder is in /dev/shm, outside the temporary one, so it is removed by hand.
  std::filesystem::remove_all(other);
}

// A target file system that fills up or refuses writes: the copy fails with the system's reason,
// leaves nothing at the target and never touches the source.
TEST(CopyAndMove, AFullOrReadOnlyTargetLeavesNothingAndKeepsTheSource) {
  TempDir dir;
  std::string big = dir.file("big.raw"), small = dir.file("small.jpg");
  // 3 MiB cannot fit the 2 MiB tmpfs below, while the 100000 bytes of the small file can.
  ASSERT_TRUE(pf::writeFileAtomic(big, std::string(3 << 20, 'b')));
  ASSERT_TRUE(pf::writeFileAtomic(small, std::string(100000, 's')));
  {
    // The block limits the mount's life: it is unmounted before the read-only one is made.
    ScratchMount full("size=2m");
    if (!full.mounted) GTEST_SKIP() << full.why;
    for (bool move : {false, true}) {
      const char* what = move ? "move to a full tmpfs" : "copy to a full tmpfs";
      std::string to = full.point + "/big.raw";
      pf::FileOutcome r = move ? pf::moveFile(big, to) : pf::copyFile(big, to);
      EXPECT_EQ(r.result, pf::FileResult::Failed) << what;
      EXPECT_EQ(r.error, ENOSPC) << what;
      expectNothingAt(to, what);
      EXPECT_EQ(pf::fileSize(big).value_or(-1), 3 << 20) << what << ": the source";
    }
    // In a batch the file that does not fit fails alone; the one before it is whole.
    pf::CopyBatch batch;
    bool staged = false;
    EXPECT_TRUE(batch.add(small, full.point + "/small.jpg", false, &staged).ok());
    EXPECT_TRUE(staged);
    // The flag is still true from the file before, so add has to write false into it when it
    // fails.
    pf::FileOutcome r = batch.add(big, full.point + "/big.raw", false, &staged);
    EXPECT_FALSE(staged);
    EXPECT_EQ(r.error, ENOSPC);
    std::vector<pf::FileOutcome> results = batch.commit();
    // The failure of the big file was already told by add. It was never staged, so commit gives an
    // outcome for the small one alone.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok());
    EXPECT_EQ(pf::fileSize(full.point + "/small.jpg").value_or(-1), 100000);
    expectNothingAt(full.point + "/big.raw", "the file that did not fit");
  }
  {
    // The small file would fit into 8 MiB, so the refusal can only come from the mount being
    // read-only.
    ScratchMount readOnly("size=8m", MS_RDONLY);
    if (!readOnly.mounted) GTEST_SKIP() << readOnly.why;
    for (bool move : {false, true}) {
      const char* what = move ? "move to a read-only tmpfs" : "copy to a read-only tmpfs";
      std::string to = readOnly.point + "/small.jpg";
      pf::FileOutcome r = move ? pf::moveFile(small, to) : pf::copyFile(small, to);
      EXPECT_EQ(r.result, pf::FileResult::Failed) << what;
      EXPECT_EQ(r.error, EROFS) << what;
      expectNothingAt(to, what);
      EXPECT_EQ(pf::fileSize(small).value_or(-1), 100000) << what << ": the source";
    }
  }
}

TEST(ListFolder, HoldsRegularFilesAndFoldersOnlyAndMarksHiddenNames) {
  TempDir dir;
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("image.jpg"), "12345"));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file(".hidden"), ""));
  ASSERT_TRUE(pf::makeFolder(dir.file("sub/deeper")));
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  auto entries = pf::listFolder(dir.path()).value();
  // Sorted by name so that the indices below hold whatever order the folder gives; a dot comes
  // before the letters.
  std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.name < y.name; });
  // Four things were made directly in the folder; the pipe is the one left out.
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
  // The link targets are relative, so they resolve inside the temporary folder itself.
  ASSERT_EQ(symlink("sub", dir.file("linked").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("broken").c_str()), 0);
  auto typed = pf::listFolder(dir.path(), pf::FolderDetail::Types).value();
  std::sort(typed.begin(), typed.end(), [](auto& x, auto& y) { return x.name < y.name; });
  // In order: .hidden, image.jpg, link.jpg, linked, sub. The two working links are listed under
  // their own names with the kind of what they point to; the broken link and the pipe are missing.
  ASSERT_EQ(typed.size(), 5u);
  EXPECT_EQ(typed[1].name, "image.jpg");
  EXPECT_EQ(typed[2].name, "link.jpg");
  EXPECT_FALSE(typed[2].folder);
  EXPECT_EQ(typed[3].name, "linked");
  EXPECT_TRUE(typed[3].folder);
  EXPECT_TRUE(typed[4].folder);
}

TEST(ListFolder, ReadsBigFoldersWholeAndStampsTheFolderItRead) {
  TempDir dir;
  // Far more names than one read of the folder's entries holds.
  const std::string longName(200, 'n');
  for (int i = 0; i < 1500; ++i) ASSERT_TRUE(pf::makeFolder(dir.file(longName + std::to_string(i))));
  std::optional<pf::FolderStamp> stamp;
  // Collects the names seen, so an entry lost between two reads of the folder brings the count
  // under 1500.
  std::set<std::string> seen;
  ASSERT_TRUE(pf::scanFolder(dir.path(), pf::FolderDetail::Types, [&](const pf::FolderEntry& e) {
    EXPECT_TRUE(e.folder);
    seen.insert(e.name);
  }, &stamp));
  EXPECT_EQ(seen.size(), 1500u);
  EXPECT_EQ(seen.count(longName + "1499"), 1u);
  ASSERT_TRUE(stamp.has_value());
  // The stamp handed out by the scan must equal one taken separately, as the folder has not
  // changed in between.
  EXPECT_EQ(stamp, pf::folderStamp(dir.path()));

  // The stamp still holds the value of the successful scan, so the failed one has to clear it;
  // otherwise a caller would take the old stamp for that of the missing folder.
  EXPECT_FALSE(pf::scanFolder(dir.file("missing"), pf::FolderDetail::Types, [](const pf::FolderEntry&) {}, &stamp));
  EXPECT_FALSE(stamp.has_value());
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("plain"), "x"));
  EXPECT_FALSE(pf::scanFolder(dir.file("plain"), pf::FolderDetail::Full, [](const pf::FolderEntry&) {}, &stamp));
}

TEST(ReadFile, ReadsBigFilesWholeAndFilesWithoutASize) {
  TempDir dir;
  std::string bytes(5 << 20, '\0');
  // The pattern repeats every 251 bytes, a prime that fits no power-of-two block size, so a block
  // lost, doubled or put in the wrong place shows up in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("big"), bytes));
  EXPECT_EQ(pf::readFile(dir.file("big")).value(), bytes);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("empty"), ""));
  // An empty file gives an empty string, not the missing value that stands for a failed read.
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
  // Mode 0500 lets the folder be entered and listed but no file be made in it.
  chmod(dir.file("locked").c_str(), 0500);
  EXPECT_TRUE(pf::canCreateFileIn(dir.path()));
  EXPECT_TRUE(pf::canCreateFileIn(dir.path() + "/"));
  EXPECT_FALSE(pf::canCreateFileIn(dir.file("plain")));
  EXPECT_FALSE(pf::canCreateFileIn(dir.file("missing")));
  EXPECT_FALSE(pf::canCreateFileIn(""));
  // Root is not held back by the mode, so the answer for the locked folder is checked for other
  // users only.
  if (geteuid() != 0) {
    EXPECT_FALSE(pf::canCreateFileIn(dir.file("locked")));
  }
  // Write permission is given back so that the folder can be cleaned up like the rest.
  chmod(dir.file("locked").c_str(), 0700);
  auto entries = pf::listFolder(dir.path()).value();
  // Just plain and locked: the probes of this folder, with and without the trailing slash, left no
  // file.
  EXPECT_EQ(entries.size(), 2u) << "a probe file was left behind";
  EXPECT_EQ(pf::readFile(dir.file("plain")).value(), "x");
}
