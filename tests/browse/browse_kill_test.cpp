// The walk of a new user, killed at seeded instants: a child connects a database through the
// selector, scans a folder of 200 pictures into a grid (catalogue records and thumbnail files),
// updates the database's information twice and scans again, in a loop. After every kill the
// database connects and keeps the catalogue's invariant, info.dat and the settings are an old or a
// new version, every thumbnail file is a whole JPEG, and no probe file is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "database/catalogue_support.h"
#include "database/database.h"
#include "database/info_file.h"
#include "database/selector_state.h"
#include "support/browse_support.h"

using namespace k5;

namespace {

[[noreturn]] void child(const std::string& db, const std::string& icons, const std::string& images) {
  ZazOptions options;
  options.load("options");
  options.set("multitasking", 0L);
  TaskCommandHandler exec;
  _options = &options;
  _exec = &exec;
  registerImageEventHandlers(exec);
  installShellEventHandlers(exec);
  installDatabaseServices();
  _userMessageSink = [](const std::string&, const std::string&, int) { _exit(5); };
  k5test::RecordingView view;
  view.canvas = {1600, 3200};  // every picture has a cell on screen
  for (long n = 0;; ++n) {
    if (!selectorOnOK({db, "d" + std::to_string(n), icons, true}, &options)) _exit(6);
    view.setSoleSourceDirectory(images);
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 10000);
    for (int k = 0; k < 2; ++k)
      if (!selectorOnOK({db, "d" + std::to_string(n) + "u" + std::to_string(k), icons, true}, &options)) _exit(7);
  }
}

bool wholeJpeg(const std::string& path) {
  auto bytes = pf::readFile(path);
  return bytes && bytes->size() > 4 && bytes->compare(0, 2, "\xFF\xD8") == 0 &&
         bytes->compare(bytes->size() - 2, 2, "\xFF\xD9") == 0;
}

}  // namespace

TEST(BrowseKill, AKillAtAnyInstantOfTheWalkLeavesEverythingWhole) {
  k5test::TempDir dir(true);
  std::string db = dir.file("db"), icons = dir.file("icons"), images = dir.file("pictures");
  for (const std::string& f : {db, icons, images}) ASSERT_TRUE(pf::makeFolder(f));
  for (int i = 0; i < 200; ++i) {
    int w = 20 + i % 17, h = 12 + i % 11;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3), static_cast<std::uint8_t>(i));
    ASSERT_TRUE(k5test::writePpm(fullName(images, "p" + std::to_string(i) + ".ppm"), w, h, rgb));
  }
  std::mt19937 random(1226);
  int thumbnails = 0;
  // A slow machine (a sanitizer build under load) may not get far in the first hundred short
  // windows; later rounds then wait longer, so the kills also land in the thick of the scan.
  for (int round = 0; round < 100 || (thumbnails <= 20 && round < 160); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) child(db, icons, images);
    unsigned window = round < 100 ? 150000 : 1500000;
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + random() % window));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);

    if (pf::fileExists(fullName(db, "info.dat"))) {
      auto bytes = pf::readFile(fullName(db, "info.dat"));
      ASSERT_TRUE(bytes);
      ASSERT_EQ(bytes->size(), DatabaseInfo::kSize);
      DatabaseInfo info = parseDatabaseInfo(*bytes);
      EXPECT_TRUE(info.description.empty() || info.description[0] == 'd') << info.description;
    }
    if (pf::fileExists(fullName(db, "files.dat"))) {
      ASSERT_EQ(k5test::catalogueInvariant(db), "");
    }
    ZazOptions options;
    options.load("options");
    auto startup = options.get("startupDB");
    EXPECT_TRUE(!startup || *startup == db);
    thumbnails = 0;
    for (const std::string& f : {db, icons, images})
      for (const auto& e : std::filesystem::directory_iterator(f)) {
        std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("k5probe"), std::string::npos) << name;
        if (isQzi(name)) {
          ++thumbnails;
          EXPECT_TRUE(wholeJpeg(e.path().string())) << name;
        }
      }
  }
  EXPECT_GT(thumbnails, 20) << "the children got some work done";
  ConnectFailure failure;
  auto again = ZazDatabase::connect(db, &failure, false);
  ASSERT_TRUE(again) << failure.text;
  EXPECT_GT(again->fileCount(), 20);
  again->setWriteOnDestroy(false);
}
