// A child process answers typed folders and connects, creates and updates a database through the
// selector in a loop, and is killed at seeded instants. Afterwards the folder connects and keeps the
// catalogue's invariant, info.dat and the settings file are each an old or a new version, and no
// probe file is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "catalogue_support.h"
#include "core/options.h"
#include "core/status.h"
#include "database/database.h"
#include "database/info_file.h"
#include "database/selector_state.h"

using namespace k5;

namespace {

[[noreturn]] void child(const std::string& folder, const std::string& icons) {
  installDatabaseServices();
  _userMessageSink = [](const std::string&, const std::string&, int) { _exit(5); };
  ZazOptions options;
  options.load("options");
  for (long n = 0;; ++n) {
    selectorOnName(folder, icons, true);
    // "Create and Connect" or "Select and Connect", then "Update Info" twice.
    for (int k = 0; k < 3; ++k)
      if (!selectorOnOK({folder, "d" + std::to_string(n * 3 + k), icons, n % 2 == 0}, &options)) _exit(6);
    disconnectDatabase();
  }
}

}  // namespace

TEST(SelectorKill, AKillAtAnyInstantLeavesTheDatabaseAndTheSettingsWhole) {
  k5test::TempDir dir(true);
  std::string folder = dir.file("db"), icons = dir.file("icons");
  ASSERT_TRUE(pf::makeFolder(folder));
  ASSERT_TRUE(pf::makeFolder(icons));
  std::mt19937 random(2612);
  int connected = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) child(folder, icons);
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);

    if (pf::fileExists(fullName(folder, "info.dat"))) {
      ++connected;
      auto bytes = pf::readFile(fullName(folder, "info.dat"));
      ASSERT_TRUE(bytes);
      ASSERT_EQ(bytes->size(), DatabaseInfo::kSize) << "info.dat is an old or a new version, never a part";
      DatabaseInfo info = parseDatabaseInfo(*bytes);
      EXPECT_TRUE(info.description.empty() || info.description[0] == 'd') << info.description;
      EXPECT_TRUE(info.iconPath.empty() || info.iconPath == icons);
    }
    if (pf::fileExists(fullName(folder, "files.dat"))) {
      EXPECT_EQ(k5test::catalogueInvariant(folder), "");
    }
    ZazOptions options;
    options.load("options");
    auto startup = options.get("startupDB");
    EXPECT_TRUE(!startup || *startup == folder);
    for (const std::string& f : {folder, icons})
      for (const auto& e : std::filesystem::directory_iterator(f)) {
        std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("k5probe"), std::string::npos) << name;
        EXPECT_NE(name, "qz.tmp");
      }
  }
  EXPECT_GT(connected, 50) << "the children got some work done";
  // The folder still connects, and the connect clears what a killed write left behind.
  ConnectFailure failure;
  auto db = ZazDatabase::connect(folder, &failure);
  ASSERT_TRUE(db) << failure.text;
  db->setWriteOnDestroy(false);
}
