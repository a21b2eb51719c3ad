#include "database/database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <shared_mutex>
#include <thread>

#include "core/paths.h"
#include "core/shell_links.h"
#include "platform/os/files.h"
#include "platform/os/random_access_file.h"
#include "support.h"

using namespace k5;
using k5test::DatabaseTest;
using k5test::Messages;

namespace {

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::int64_t sizeOf(const std::string& path) { return pf::fileSize(path).value_or(-1); }

}  // namespace

TEST_F(DatabaseTest, ConnectingAnEmptyFolderAndFlushing) {
  forsoka board;
  auto db = connect();
  ASSERT_TRUE(db);
  EXPECT_EQ(_db, db.get());
  EXPECT_EQ(_catalogue, db.get());
  EXPECT_EQ(_driveTable, &db->drives());
  EXPECT_EQ(loc, dir.path());
  std::vector<std::string> want = {"DB::Directory Manager initialized.  (0 directories)",
                                   "DB::File Manager initialized.  (0 files)",
                                   "NET::Client Manager initialized.  (0 clients)",
                                   "DB::Bit Manager initialized.  (0 attrs, 0 bits)",
                                   "DB::Drive Manager initialized.  (0 drives)",
                                   "DB::Database Manager Initialized. [FDi_C__BDr]"};
  EXPECT_EQ(db->connectLines(), want);
  std::vector<std::string> shown;
  for (const auto& line : board.lines()) shown.push_back(line.text);
  EXPECT_EQ(shown, want);
  EXPECT_EQ(db->description(), "");
  EXPECT_EQ(db->iconPath(), "");
  EXPECT_TRUE(db->flushData().empty());
  EXPECT_EQ(sizeOf(dir.file("info.dat")), 776);
  EXPECT_EQ(sizeOf(dir.file("attrs.dat")), 512);
  EXPECT_EQ(sizeOf(dir.file("drives.dat")), 0);
  db.reset();
  EXPECT_EQ(_db, nullptr);
  EXPECT_EQ(_catalogue, nullptr);
  EXPECT_EQ(_driveTable, nullptr);
  EXPECT_EQ(_iconFolder, nullptr);
  EXPECT_EQ(loc, dir.path()) << "the folder stays after a disconnect";
}

TEST_F(DatabaseTest, InfoDatGoldenBytesAndRoundTrip) {
  auto db = connect();
  db->setDescription(std::string(600, 'd'));
  EXPECT_EQ(db->description().size(), 511u);
  db->setIconPath("/icons");
  catalogue.files->catalogue("/p/a.jpg");
  catalogue.files->catalogue("/p/b.jpg");
  db->bits().addAttribute("cats", 0);
  db->drives().addDrive("CD", "/mnt/cd", kRemovableDrive);
  EXPECT_TRUE(db->flushData().empty());
  std::string want(776, '\0');
  std::memset(want.data() + 4, 'd', 511);
  std::memcpy(want.data() + 516, "/icons", 6);
  want[772] = 2;
  EXPECT_EQ(pf::readFile(dir.file("info.dat")), want);
  EXPECT_EQ(db->bits().bitCount(), 2) << "the flush makes the sets hold every catalogued object";
  EXPECT_EQ(sizeOf(dir.file("atr00000.qza")), 1);
  db->setWriteOnDestroy(false);
  db.reset();
  auto again = connect();
  EXPECT_EQ(again->description(), std::string(511, 'd'));
  EXPECT_EQ(again->iconPath(), "/icons");
  EXPECT_EQ(_iconFolder(), "/icons");
  EXPECT_EQ(again->bits().getAttributeList(), (std::vector<std::string>{"cats"}));
  EXPECT_EQ(again->drives().count(), 1);
}

TEST_F(DatabaseTest, DamagedFilesRefuseTheConnectAndNothingIsWritten) {
  struct Case {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"attrs.dat", std::string(700, '\0')},
      {"drives.dat", std::string(2111, '\0')},
  };
  for (const auto& c : cases) {
    k5test::TempDir folder;
    ASSERT_TRUE(pf::writeFileAtomic(folder.file(c.file), c.bytes));
    ASSERT_TRUE(pf::writeFileAtomic(folder.file(".info.dat.AbC123"), "left over"));
    ConnectFailure failure;
    EXPECT_FALSE(ZazDatabase::connect(folder.path(), &failure));
    EXPECT_NE(failure.text.find(folder.file(c.file)), std::string::npos) << failure.text;
    // The lock file is the one thing made: the folder was held while it was read.
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{".info.dat.AbC123", c.file, "k5db.lock"}))
        << "nothing written or removed";
    EXPECT_EQ(_db, nullptr);
  }
}

TEST_F(DatabaseTest, AnUnreachableFolderIsReportedAndLeftovers) {
  ConnectFailure failure;
  EXPECT_FALSE(ZazDatabase::connect(dir.file("missing"), &failure));
  EXPECT_EQ(failure.text.substr(0, 37), "Could not access database directory.\n");
  EXPECT_NE(failure.text.find(dir.file("missing")), std::string::npos);
  EXPECT_NE(failure.text.find("No such file"), std::string::npos);

  for (const char* f : {".attrs.dat.x1Y2z3", ".atr00001.qza.abcdef", ".notours.dat.abcdef", "keep.txt"})
    ASSERT_TRUE(pf::writeFileAtomic(dir.file(f), "x"));
  auto db = connect();
  EXPECT_FALSE(pf::fileExists(dir.file(".attrs.dat.x1Y2z3")));
  EXPECT_FALSE(pf::fileExists(dir.file(".atr00001.qza.abcdef")));
  EXPECT_TRUE(pf::fileExists(dir.file(".notours.dat.abcdef")));
  EXPECT_TRUE(pf::fileExists(dir.file("keep.txt")));
}

TEST_F(DatabaseTest, AFolderInTheWayIsReportedAndTheRestWritten) {
  auto db = connect();
  ASSERT_TRUE(pf::makeFolder(dir.file("attrs.dat")));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("attrs.dat/x"), "x"));  // a full folder: rename fails even for root
  auto failed = db->flushData();
  EXPECT_EQ(failed, (std::vector<std::string>{dir.file("attrs.dat")}));
  EXPECT_EQ(sizeOf(dir.file("drives.dat")), 0);
  EXPECT_EQ(sizeOf(dir.file("info.dat")), 776);
  Messages::log().clear();
  reportFlushFailures(failed);
  ASSERT_EQ(Messages::log().size(), 1u);
  EXPECT_NE(Messages::log()[0].find(dir.file("attrs.dat")), std::string::npos);
  db->setWriteOnDestroy(false);
}

TEST_F(DatabaseTest, LoadsCountAccessAndBytes) {
  auto db = connect();
  db->drives().addDrive("PICS", dir.path(), kFixedDrive);
  ZazDiskFile r;
  r.setFileName("cat.jpg");
  r.setWidth(40);
  r.setHeight(30);
  db->addFile(r);
  std::int32_t oi = db->findFileOI("cat.jpg");
  ASSERT_NE(oi, 0);
  auto facts = db->noteLoaded("PICS:/cat.jpg", true);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 40);
  EXPECT_EQ(db->files().findFile(oi)->accessCount(), 1);
  EXPECT_FALSE(db->noteLoaded("/x/dog.jpg", true));
  db->addBytesRead("PICS:/cat.jpg", 70000);
  EXPECT_EQ(db->drives().findDrive("PICS")->bytesRead.limb[1], 1);
  EXPECT_FALSE(db->files().findFile(-5));
  EXPECT_FALSE(db->files().findFile(0x7FFFFFFF));
}

TEST(Clients, Registry) {
  struct Counting : ZazClientManager {
    std::vector<std::int32_t> seen;
    void onIterate(const ZazClient& c) override { seen.push_back(c.id); }
  } m;
  EXPECT_EQ(m.statusLine(), "NET::Client Manager initialized.  (0 clients)");
  for (std::int32_t id : {1, 2, 1}) m.addClient({"c" + std::to_string(id), id});
  m.iterate();
  EXPECT_EQ(m.seen, (std::vector<std::int32_t>{1, 2, 1}));
  m.seen.clear();
  m.iterateAllBut(1);
  EXPECT_EQ(m.seen, (std::vector<std::int32_t>{2}));
  m.removeClient(1);
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(m.findClient(2)->name, "c2");
  m.seen.clear();
  m.iterateOnly(7);
  EXPECT_TRUE(m.seen.empty());
  EXPECT_EQ(m.findClient(1), nullptr);
}

TEST_F(DatabaseTest, ConnectAndDisconnectBesideAResolvingWorker) {
  std::atomic<bool> stop{false};
  std::atomic<long> resolved{0};
  std::thread worker([&] {
    while (!stop) {
      ResolvedPath r = resolvePath("PICS:/a.jpg", true);
      if (r.path != "PICS:/a.jpg") ++resolved;
      ZazDirectory listing("PICS:/");
      // As the thumbnail loader does: the icon folder is read under the gate.
      std::shared_lock gate(databaseGate());
      (void)iconFullName("/x/cat.jpg");
    }
  });
  for (int i = 0; i < 200; ++i) {
    auto db = connect();
    db->drives().addDrive("PICS", dir.path(), kFixedDrive);
    db->setIconPath(dir.path());
    std::this_thread::yield();
    db->setWriteOnDestroy(i % 20 == 0);
    db.reset();
  }
  stop = true;
  worker.join();
  EXPECT_EQ(_driveTable, nullptr);
}

// A child process flushes in a loop and is killed at random instants: every later connect finds whole
// files, and attrs.dat names no missing bit file.
TEST_F(DatabaseTest, AKillAtAnyInstantLeavesEveryFileWhole) {
  std::mt19937 random(1226);
  for (int round = 0; round < 25; ++round) {
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      catalogueMaker() = [](const std::string&, std::string*) -> std::optional<CatalogueParts> { return memoryCatalogue(); };
      ConnectFailure failure;
      auto db = ZazDatabase::connect(dir.path(), &failure, false);
      if (!db) _exit(3);
      for (long n = 0;; ++n) {
        auto& bits = db->bits();
        bits.addAttribute("a" + std::to_string(n), static_cast<int>(n % 2));
        if (bits.count() > 5) bits.removeAttribute(bits.name(0));
        bits.setBit(bits.name(bits.count() - 1), bits.bitCount() + 700, 1);
        db->drives().addDrive("D" + std::to_string(n), "/", kFixedDrive);
        db->setDescription("round " + std::to_string(n));
        db->flushData();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;

    ConnectFailure failure;
    auto db = ZazDatabase::connect(dir.path(), &failure, false);
    ASSERT_TRUE(db) << failure.text;
    db->setWriteOnDestroy(false);
    auto info = sizeOf(dir.file("info.dat"));
    EXPECT_TRUE(info == 776 || info == -1) << info;
    EXPECT_EQ(sizeOf(dir.file("drives.dat")) % 2112 == 0 || sizeOf(dir.file("drives.dat")) == -1, true);
    for (int i = 0; i < db->bits().count(); ++i)
      EXPECT_GE(sizeOf(dir.file(db->bits().bitFileName(i))), (db->bits().bitCount() + 7) / 8) << db->bits().bitFileName(i);
    for (const std::string& name : folderNames(dir.path())) EXPECT_NE(name[0], '.') << "left-over temporary file " << name;
  }
}

// Two programs on one folder: the second connect is refused, names the folder, and leaves that
// program unconnected; the first program's records stay its own. A killed holder lets go.
TEST_F(DatabaseTest, AFolderHeldByAnotherProgramIsRefusedUntilThatProgramEnds) {
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    catalogueMaker() = [](const std::string&, std::string*) -> std::optional<CatalogueParts> { return memoryCatalogue(); };
    ConnectFailure failure;
    auto db = ZazDatabase::connect(dir.path(), &failure, false);
    char c = db ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) _exit(4);
    while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(db ? 0 : 3);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y') << "the other program connected first";

  ConnectFailure failure;
  EXPECT_FALSE(ZazDatabase::connect(dir.path(), &failure));
  EXPECT_EQ(failure.text.substr(0, failure.text.find('\n')), dir.path() + " is in use by another program.");

  // The program's own connect at start: the user is told, and it runs without a database.
  installDatabaseServices();
  EXPECT_FALSE(connectDatabase(dir.path()));
  EXPECT_EQ(_db, nullptr);
  ASSERT_EQ(Messages::log().size(), 1u);
  EXPECT_NE(Messages::log()[0].find(dir.path() + " is in use by another program."), std::string::npos) << Messages::log()[0];

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(hold[1]);
  auto db = ZazDatabase::connect(dir.path(), &failure);
  ASSERT_TRUE(db) << "the killed program's lock is gone: " << failure.text;

  // Within one program too, a folder is connected once at a time.
  EXPECT_FALSE(ZazDatabase::connect(dir.path(), &failure, false));
  EXPECT_NE(failure.text.find("is in use by another program"), std::string::npos);
  db.reset();
  EXPECT_TRUE(ZazDatabase::connect(dir.path(), &failure, false)) << "a disconnect lets go: " << failure.text;
}

// The "Database not saved" box names each file that could not be written once, as its full path.
TEST(DatabaseFlush, EveryFileThatCouldNotBeWrittenIsNamedOnceInFull) {
  k5test::TempDir dir;
  Messages messages;
  ConnectFailure failure;
  auto db = ZazDatabase::connect(dir.path(), &failure, false);
  ASSERT_TRUE(db) << failure.text;
  ASSERT_TRUE(db->flushData().empty());
  ZazDiskFile r;
  r.setFileName("cat.jpg");
  r.setDirectoryId(db->directories().addDirectory("/pics/"));
  ASSERT_NE(db->files().addFile(r), 0);
  // The catalogue's first write fails, and so does attrs.dat, which a folder stands in the way of.
  ASSERT_TRUE(pf::removeFile(dir.file("attrs.dat")));
  ASSERT_TRUE(pf::makeFolder(dir.file("attrs.dat")));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("attrs.dat/x"), "x"));
  pf::faults::armWrite(1, pf::faults::Kind::Fail);
  auto failed = db->flushData();
  pf::faults::disarm();
  ASSERT_GE(failed.size(), 2u);
  for (const std::string& f : failed) {
    EXPECT_EQ(f.rfind(dir.path() + "/", 0), 0u) << f;
    EXPECT_EQ(f.find(dir.path(), 1), std::string::npos) << "the folder twice: " << f;
  }
  EXPECT_EQ(failed.back(), dir.file("attrs.dat"));
  reportFlushFailures(failed);
  ASSERT_EQ(Messages::log().size(), 1u);
  EXPECT_EQ(Messages::log()[0].find(dir.path() + "/" + dir.path()), std::string::npos) << Messages::log()[0];
  std::filesystem::remove_all(dir.file("attrs.dat"));
  EXPECT_TRUE(db->flushData().empty()) << "the next flush writes everything";
  db->setWriteOnDestroy(false);
}
