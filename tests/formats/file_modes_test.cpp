// The files the program writes keep the user's umask: the writers never change it, not even for an
// instant, so that files made meanwhile on other threads get the modes the user asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/format_frame.h"
#include "platform/os/files.h"
#include "support/temp_dir.h"

namespace {

// The process's umask as the kernel reports it; reading it with umask() would change it for an
// instant itself.
int processUmask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
  return -1;
}

int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Where fsync costs nothing, so the threads make many files in a short time.
std::string scratchParent() { return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string(); }

}  // namespace

TEST(FileModes, SixteenThreadsWritingKeepTheUmaskAndEveryFileItsMode) {
  if (processUmask() < 0) GTEST_SKIP() << "no Umask line in /proc/self/status";
  const mode_t before = umask(027);
  std::string pattern = scratchParent() + "/k5modes.XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const std::string folder = pattern;
  // Files that are replaced keep their own modes.
  const std::string privateFile = folder + "/private.dat", sharedFile = folder + "/shared.dat";
  ASSERT_TRUE(pf::writeFileAtomic(privateFile, "x"));
  ASSERT_TRUE(pf::writeFileAtomic(sharedFile, "x"));
  ASSERT_EQ(chmod(privateFile.c_str(), 0600), 0);
  ASSERT_EQ(chmod(sharedFile.c_str(), 0664), 0);

  constexpr int kThreads = 16, kFiles = 150;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        std::string path = folder + "/t" + std::to_string(t) + "_" + std::to_string(i);
        bool ok;
        if (t % 2 == 0) {
          ok = pf::writeFileAtomic(path + ".dat", "bytes");
        } else {
          // The image writers' frame, as the thumbnail and save workers run it.
          k5::AsyncSaveData record;
          record.durable = false;
          ok = k5::runWriter(path + ".img", record, k5::FrameLock::None, [](k5::AsyncSaveData& r) -> const char* {
                 std::fputs("picture", r.file);
                 return nullptr;
               }) == nullptr;
        }
        if (i % 10 == 0) ok = pf::writeFileAtomic(t % 4 < 2 ? privateFile : sharedFile, "again") && ok;
        if (!ok) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  const int after = processUmask();
  umask(before);

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(after, 027) << "the process's umask changed under the writers";
  int files = 0, wrong = 0;
  std::string firstWrong;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string path = e.path().string();
    if (path == privateFile || path == sharedFile) continue;
    ++files;
    if (modeOf(path) != 0640 && wrong++ == 0) firstWrong = path + " has mode " + std::to_string(modeOf(path));
  }
  EXPECT_EQ(files, kThreads * kFiles) << "no temporary file is left behind";
  EXPECT_EQ(wrong, 0) << "new files are 0666 less the umask 027; " << firstWrong;
  EXPECT_EQ(modeOf(privateFile), 0600);
  EXPECT_EQ(modeOf(sharedFile), 0664);
  std::filesystem::remove_all(folder);
}

// A file that replaces another is never more open than it, not even while it is being written.
TEST(FileModes, TheTemporaryFileOfAReplacementHasTheTargetsModeFromTheStart) {
  k5test::TempDir dir;
  const std::string target = dir.file("secret.dat");
  ASSERT_TRUE(pf::writeFileAtomic(target, "old"));
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  pf::AtomicFile file(target);
  ASSERT_TRUE(file.open());
  EXPECT_EQ(modeOf(file.tempPath()), 0600);
  ASSERT_TRUE(file.write("new"));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(modeOf(target), 0600);
  EXPECT_EQ(pf::readFile(target).value_or(""), "new");
}
