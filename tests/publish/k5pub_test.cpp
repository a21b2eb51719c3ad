// k5pub on a database folder of the catalogue store: files catalogued, a list exported, read back
// into a second database, the counts of a report, the exit codes, and no database at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/os/files.h"
#include "support/temp_dir.h"

// Runs the k5pub program as a child process and judges it from outside, by its standard output,
// its exit status and the files it leaves. The helper waits for each child to end, so the commands
// of a test run strictly one after another. They share nothing in memory: what one command stored
// reaches the next through the database folder and the list files in the test's temporary folder.
// The order of calls within a test therefore matters, while the tests do not depend on each other.
extern char** environ;

namespace {

struct Outcome {
  // Stays -1 when the pipe or the spawn fails or a signal ends the child; a real exit status is 0
  // to 255, so the two can't be confused.
  int code = -1;
  std::string out;
};

// Runs k5pub with the arguments; its standard output and exit status.
Outcome k5pub(const std::vector<std::string>& args) {
  std::vector<std::string> all = {K5PUB_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of "all", so that vector must not change or go away before the
  // spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome outcome;
  int pipe[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as descriptor 1
  // doesn't inherit the flag and survives.
  if (pipe2(pipe, O_CLOEXEC) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  char buffer[4096];
  // Drains the pipe before waiting, since a child with more output than the pipe holds would block
  // forever if waited for first. The read ends with 0 only because the parent has closed its own
  // write end.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    outcome.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  if (spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
  return outcome;
}

TEST(K5pub, ExportsAListThatImportsIntoAnotherDatabase) {
  k5test::TempDir dir;
  const std::string db = dir.file("db"), other = dir.file("other"), list = dir.file("files.bbs");
  const std::string cat = dir.file("cat.gif"), pic = dir.file("my pic.gif"), bare = dir.file("bare.gif");
  // The three pictures are never created; the command gets by with their paths.
  ASSERT_EQ(k5pub({"catalogue", db, cat, pic, bare}).code, 0);
  ASSERT_TRUE(pf::writeFileAtomic(list, "cat.gif A cat on a mat\n\"my pic.gif\" Two words\n"));
  Outcome imported = k5pub({"bbs-import", db, list, "bbsImportOnlyNew=0"});
  EXPECT_EQ(imported.code, 0);
  EXPECT_EQ(imported.out, "Import complete.  Total of 2 file names read and used.\n");

  Outcome report = k5pub({"bbs-report", db, cat, pic, bare});
  EXPECT_EQ(report.code, 0);
  // Two of the three paths have a description, but "my pic.gif" holds a space, so the last count
  // is 1 here and 2 in the later report with bbsFileSkipSpaces=0.
  EXPECT_EQ(report.out, "3 2 1\n") << "the window's defaults skip names with spaces";

  ASSERT_TRUE(pf::writeFileAtomic(dir.file("paths"), cat + "\n" + pic + "\n" + bare + "\n"));
  // Writes over the list imported above: with bbsFileAppend=0 its two old lines must be gone, and
  // bbsFileQuoteNames=1 quotes even names without a space.
  Outcome exported = k5pub({"bbs-export", db, list, "bbsFileAppend=0", "bbsFileQuoteNames=1", "bbsFileSkipSpaces=0",
                            "bbsFileSaveNoDesc=1", "--", "@" + dir.file("paths")});
  EXPECT_EQ(exported.code, 0);
  EXPECT_EQ(exported.out, "Export done.  Total of three  file names saved.\n");
  EXPECT_EQ(pf::readFile(list).value_or(""), "\"cat.gif\" A cat on a mat\n\"my pic.gif\" Two words\n\"bare.gif\" no description\n");

  // The list goes into a database that knows the same names in another folder.
  ASSERT_EQ(k5pub({"catalogue", other, "/elsewhere/cat.gif", "/elsewhere/my pic.gif", "/elsewhere/bare.gif"}).code, 0);
  imported = k5pub({"bbs-import", other, list});
  EXPECT_EQ(imported.code, 0);
  EXPECT_EQ(imported.out, "Import complete.  Of 3 total file names, 2 were used and 1 was skipped.\n");
  // A third folder that was never catalogued: the descriptions are found by file name alone.
  report = k5pub({"bbs-report", other, "bbsFileSkipSpaces=0", "/x/cat.gif", "/x/my pic.gif", "/x/bare.gif"});
  EXPECT_EQ(report.out, "3 2 2\n");
}

TEST(K5pub, ErrorsExitWithOneAndBadArgumentsWithTwo) {
  k5test::TempDir dir;
  const std::string db = dir.file("db"), list = dir.file("files.bbs");
  ASSERT_EQ(k5pub({"catalogue", db, dir.file("cat.gif")}).code, 0);
  Outcome none = k5pub({"bbs-export", "-", list, dir.file("cat.gif")});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "You must be connected to a database to use this action.\n");
  EXPECT_FALSE(pf::fileExists(list));
  // Relies on the refused export above having left no list behind.
  Outcome missing = k5pub({"bbs-import", db, list});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "File not found.\n");
  // The second line has no blank to part a name from a description, so the import stops there,
  // after the first line was stored.
  ASSERT_TRUE(pf::writeFileAtomic(list, "cat.gif Kept\nno-blank\n"));
  Outcome bad = k5pub({"bbs-import", db, list});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "File contains bad data; action stopped.\n");
  Outcome kept = k5pub({"bbs-export", db, dir.file("out.bbs"), dir.file("cat.gif")});
  EXPECT_EQ(kept.code, 0);
  EXPECT_EQ(pf::readFile(dir.file("out.bbs")).value_or(""), "cat.gif Kept\n") << "lines before the bad one stay stored";
  EXPECT_EQ(k5pub({"bbs-export", db, dir.file("no/such/folder.bbs"), dir.file("cat.gif")}).out, "Could not save to file.\n");

  EXPECT_EQ(k5pub({"bbs-report", db, "bbsFileNoSuchKey=1", "x.gif"}).code, 2);
  // The list still holds its bad line, which would give 1; the 2 shows that the setting's value is
  // checked before the list is read.
  EXPECT_EQ(k5pub({"bbs-import", db, list, "bbsImportOnlyNew=2"}).code, 2);
  EXPECT_EQ(k5pub({"bbs-export", db, list}).code, 2);
  EXPECT_EQ(k5pub({"publish"}).code, 2);
  EXPECT_EQ(k5pub({"bbs-report", dir.file("empty"), "x.gif"}).code, 1) << "a folder without a database is refused";
}

}  // namespace

namespace {

TEST(K5pub, WebWritesTheCatalogueAndPrintsItsMessages) {
  k5test::TempDir dir;
  const std::string db = dir.file("db"), site = dir.file("site"), list = dir.file("list");
  // The database folder is only made, not filled by "catalogue", and "web" accepts it.
  ASSERT_TRUE(pf::makeFolder(db) && pf::makeFolder(site));
  for (const char* name : {"index.htm", "sub.htm", "item.htm", "page.htm"})
    ASSERT_TRUE(pf::writeFileAtomic(dir.file(name), "K5::content"));
  // 2 × 2 pixels of three bytes each make the 12 sample bytes.
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("a.ppm"), std::string("P6\n2 2\n255\n") + std::string(12, 'x')));
  ASSERT_TRUE(pf::writeFileAtomic(list, dir.file("a.ppm") + "\n" + dir.file("missing.ppm") + "\n"));
  std::vector<std::string> settings = {"webSavePath=" + site,           "webIndexSource=" + dir.file("index.htm"),
                                       "webSubSource=" + dir.file("sub.htm"), "webItemSource=" + dir.file("item.htm"),
                                       "webPageSource=" + dir.file("page.htm")};
  std::vector<std::string> args = {"web", db};
  args.insert(args.end(), settings.begin(), settings.end());
  args.push_back("@" + list);
  Outcome made = k5pub(args);
  EXPECT_EQ(made.code, 0);
  // An image that can't be read is reported but doesn't fail the run: the exit code stays 0 and
  // the pages are still written.
  EXPECT_EQ(made.out, "Icons could not be made for 1 images (the first: " + dir.file("missing.ppm") + ").\nDone.\n");
  EXPECT_TRUE(pf::fileExists(site + "/a.ppm.png"));
  EXPECT_TRUE(pf::fileExists(site + "/page2.htm"));

  // Index 1 is the database argument; "-" stands for no database, and the rest of the command
  // stays as it was.
  args[1] = "-";
  Outcome none = k5pub(args);
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "You must be connected to a database to use this action.\n");
  EXPECT_EQ(k5pub({"web", db, "webNoSuchKey=1", dir.file("a.ppm")}).code, 2);
}

}  // namespace
