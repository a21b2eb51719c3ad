// k5db, the catalogue from the command line: its commands, answers and exit codes, and two programs
// on one database folder (the second is refused until the first ends, killed or not).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/paths.h"
#include "database/database.h"
#include "platform/os/files.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

// Runs the k5db program as a child process and checks its output, its error text and its exit
// code. A Process starts the program with pipes on both outputs; finish reads them to their end,
// waits for the child and gives an Outcome. A test can also leave a Process running, wait for a
// line of its output and meanwhile start others on the same folder. The answers keep to three
// codes: 0 for success, 1 for a command that failed or found nothing, 2 for wrong usage.
extern char** environ;

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Reads until read gives 0, which happens once no process holds the write end any more. A read
// broken off by a signal is tried again; another error ends the loop with the text gathered so
// far.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// A running k5db whose output comes through pipes.
struct Process {
  pid_t pid = -1;
  int out = -1, err = -1;

  explicit Process(const std::vector<std::string>& args) {
    std::vector<std::string> all = {K5DB_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, so they are taken only after the last insert,
    // which could have moved the strings. posix_spawn needs the null pointer at the end of the
    // list.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int o[2], e[2];
    // O_CLOEXEC keeps the pipe ends themselves out of the child. The copies made on descriptors 1
    // and 2 do not carry the flag, so they alone stay open in it.
    if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_adddup2(&actions, e[1], 2);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    // The parent now closes its own copies of the write ends. If it kept one open, readAll would
    // wait forever for an end of output that cannot come.
    posix_spawn_file_actions_destroy(&actions);
    ::close(o[1]);
    ::close(e[1]);
    out = o[0];
    err = e[0];
  }
  ~Process() {
    // The test for a positive pid matters: kill with -1 would signal every process this user may
    // signal. finish sets pid to -1 after its wait, so a child already collected is not signalled
    // again.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
  }
  // Reads standard output up to and including the line that starts with the text.
  std::string readThroughLine(const std::string& start) {
    std::string text;
    char c;
    // Takes one byte at a time, so nothing behind the wanted line is consumed and finish can still
    // read the rest. If the output ends first, the text so far is returned and the caller has to
    // check for the line.
    while (::read(out, &c, 1) == 1) {
      text += c;
      if (c == '\n') {
        // The search starts before the newline just read, to find the one that ended the line
        // before. With "a\nbc\n" it starts at 3, finds 1, and the line is "bc\n".
        auto from = text.rfind('\n', text.size() - 2);
        std::string line = text.substr(from == std::string::npos ? 0 : from + 1);
        if (line.rfind(start, 0) == 0) break;
      }
    }
    return text;
  }
  Outcome finish() {
    Outcome r;
    r.out = readAll(out);
    r.err = readAll(err);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    // A child ended by a signal gets 128 plus the signal's number, as in a shell: SIGKILL, 9,
    // gives 137.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
  }
};

Outcome k5db(const std::vector<std::string>& args) { return Process(args).finish(); }

constexpr const char* kConnected = "DB::Database Manager Initialized.";

struct K5db : ::testing::Test {
  k5test::TempDir dir;
  // Must be declared after dir, since members are initialised in that order and this one uses it.
  // The path is only a name at first; k5db create makes the folder.
  std::string db = dir.file("db");
  std::string picture(const std::string& name, int w, int h) {
    std::string path = dir.file(name);
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(k5test::writePpm(path, w, h, k5test::testPicture(w, h)));
    return path;
  }
};

}  // namespace

TEST_F(K5db, CommandsAnswerWithPathsAndExitCodes) {
  ASSERT_TRUE(pf::makeFolder(dir.file("pics")));
  std::string cat = picture("pics/cat.ppm", 300, 200), dog = picture("pics/dog.ppm", 40, 90);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("pics/notes.txt"), "not a picture"));

  Outcome r = k5db({"find", db, "cat.ppm"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("holds no database"), std::string::npos) << r.err;
  EXPECT_FALSE(pf::fileExists(db)) << "only create makes a database";

  ASSERT_EQ(k5db({"create", db}).code, 0);
  EXPECT_TRUE(pf::fileExists(dir.file("db/info.dat")));
  EXPECT_TRUE(pf::isFolder(dir.file("db/icons")));
  EXPECT_EQ(k5db({"create", db}).code, 1) << "an existing database is not made again";

  r = k5db({"add", db, cat, dog});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(pf::fileExists(dir.file("db/icons/cat.qzi"))) << "the thumbnail is written as a Scan writes it";
  EXPECT_TRUE(pf::fileExists(dir.file("db/icons/dog.qzi")));
  // Both paths fail, each for its own reason, and both reasons are looked for: the first failure
  // must not end the command before the second path is tried.
  r = k5db({"add", db, dir.file("pics/notes.txt"), dir.file("pics/missing.ppm")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("notes.txt: not catalogued"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing.ppm: no such file"), std::string::npos) << r.err;

  r = k5db({"find", db, "cat.ppm"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, cat + "\n");
  r = k5db({"find", db, "cow.ppm"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cow.ppm: not catalogued"), std::string::npos) << r.err;

  r = k5db({"search", db, "*.ppm"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, cat + "\n" + dog + "\n");
  r = k5db({"search", db, "d*"});
  EXPECT_EQ(r.out, dog + "\n");
  EXPECT_EQ(k5db({"search", db, "x*"}).code, 1);

  r = k5db({"check", db});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(kConnected), std::string::npos) << "the connect's report: " << r.out;
  EXPECT_NE(r.out.find("2 files, no fault found."), std::string::npos) << r.out;

  // The record is the program's own: the data layer finds the file, its size and its folder.
  {
    k5::ConnectFailure failure;
    // Connects within the test program itself, which then holds the folder. The block has to end
    // before the next k5db command, or that command would be refused.
    auto d = k5::ZazDatabase::connect(db, &failure, false);
    ASSERT_TRUE(d) << failure.text;
    auto rec = d->files().findFile(d->findFileOI("cat.ppm"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->width(), 300);
    EXPECT_EQ(rec->height(), 200);
    EXPECT_EQ(d->directories().findDirectory(rec->directoryId()).value_or(""), dir.file("pics/"));
    // A damaged database: an attribute whose bit file is gone.
    d->bits().addAttribute("cats", 1);
    ASSERT_TRUE(d->flushData().empty());
    // The flush above has already put everything on disk, so the object can end without writing
    // again.
    d->setWriteOnDestroy(false);
  }
  ASSERT_TRUE(pf::removeFile(dir.file("db/atr00000.qza")));
  r = k5db({"check", db});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("atr00000.qza"), std::string::npos) << r.err;

  // Wrong usage: no command, missing arguments, one too many, a hold time that is no number or is
  // negative, and an unknown command. Each must give 2 and the usage text, apart from the 1 of a
  // command that ran and failed.
  struct Case {
    std::vector<std::string> args;
  } bad[] = {{{}}, {{"create"}}, {{"find", db}}, {{"search", db}}, {{"add", db}}, {{"check", db, "x"}},
             {{"connect", db, "soon"}}, {{"connect", db, "-1"}}, {{"erase", db}}};
  for (const Case& c : bad) {
    r = k5db(c.args);
    EXPECT_EQ(r.code, 2) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_NE(r.err.find("usage: k5db"), std::string::npos);
  }
}

// Two programs on one folder: while one holds it, the other's connect is refused with the folder's
// name and that program goes on unconnected; the kernel frees a killed holder's lock.
TEST_F(K5db, ASecondProgramIsRefusedWhileTheFirstHoldsTheFolder) {
  ASSERT_EQ(k5db({"create", db}).code, 0);
  std::string cat = picture("cat.ppm", 50, 50);
  {
    Process holder({"connect", db, "600"});
    ASSERT_GT(holder.pid, 0);
    // The holder starts at its own pace. Its connect line is the sign that it has the folder; a
    // command started earlier might get there first.
    std::string report = holder.readThroughLine(kConnected);
    ASSERT_NE(report.find(kConnected), std::string::npos) << report;

    for (const char* command : {"find", "add", "check"}) {
      std::vector<std::string> args = {command, db};
      if (std::string(command) != "check") args.push_back(std::string(command) == "add" ? cat : "cat.ppm");
      Outcome r = k5db(args);
      EXPECT_EQ(r.code, 1) << command;
      EXPECT_NE(r.err.find(db + " is in use by another program."), std::string::npos) << command << ": " << r.err;
    }
    k5::ConnectFailure failure;
    EXPECT_FALSE(k5::ZazDatabase::connect(db, &failure, false));
    EXPECT_NE(failure.text.find(db + " is in use by another program."), std::string::npos) << failure.text;

    kill(holder.pid, SIGKILL);
    // Waits until the killed process is really gone, so the add below cannot run against a lock
    // that is still held.
    Outcome ended = holder.finish();
    EXPECT_EQ(ended.code, 128 + SIGKILL);
  }
  Outcome r = k5db({"add", db, cat});
  EXPECT_EQ(r.code, 0) << "the killed program's lock went with it: " << r.err;

  // A hold ended by SIGTERM flushes and lets go as a disconnect does.
  Process holder({"connect", db, "600"});
  // Without this wait SIGTERM could arrive before the hold has begun, and the exit code would say
  // nothing about how a hold ends.
  holder.readThroughLine(kConnected);
  kill(holder.pid, SIGTERM);
  EXPECT_EQ(holder.finish().code, 0);
  r = k5db({"find", db, "cat.ppm"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, cat + "\n");
}

// A record damaged behind a whole index: the check reads every record after the connect, says what
// disagreed and was made anew from the records, and fails; the next check finds the catalogue whole.
TEST_F(K5db, CheckSaysWhatTheReadAfterTheConnectMended) {
  ASSERT_TRUE(pf::makeFolder(dir.file("pics")));
  std::string cat = picture("pics/cat.ppm", 30, 20), dog = picture("pics/dog.ppm", 20, 30);
  ASSERT_EQ(k5db({"create", db}).code, 0);
  ASSERT_EQ(k5db({"add", db, cat, dog}).code, 0);
  std::string dat = pf::readFile(dir.file("db/files.dat")).value_or("");
  // The closing zero is part of the search, so only a name that ends there matches.
  std::size_t at = dat.find(std::string("cat.ppm\0", 8));
  ASSERT_NE(at, std::string::npos);
  // One letter changes and the length stays, so the record is still well formed. The index goes on
  // saying cat.ppm, and only a comparison with the record shows the difference.
  dat[at + 1] = 'u';  // cut.ppm
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("db/files.dat"), dat));

  Outcome r = k5db({"check", db});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("files.idx does not match files.dat in 1 entries: they are made anew from the records"), std::string::npos) << r.out;
  r = k5db({"check", db});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // No picture cut.ppm was ever written, so this path comes from the catalogue alone: the folder
  // and the name in the changed record.
  r = k5db({"find", db, "cut.ppm"});
  EXPECT_EQ(r.out, dir.file("pics/cut.ppm") + "\n") << "the record is the truth";
  EXPECT_EQ(k5db({"find", db, "cat.ppm"}).code, 1);
}
