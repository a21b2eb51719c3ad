// A walk of moves across file systems, killed at random instants: every file stays whole at its
// source or its target, never short under its name, and the next start finds the queues in step
// and no temporary left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "database/transfer_walk.h"
#include "database/transferer.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// Two folders on two file systems: the temporary folder's and /dev/shm (a tmpfs).
bool twoDevices(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

std::string contentOf(int i, std::size_t size) { return std::string(size, static_cast<char>('a' + i)); }

}  // namespace

TEST(TransferKill, MovesAcrossDevicesSurviveAKillAtAnyInstant) {
  k5test::TempDir queues, from;
  std::string shm = "/dev/shm/k5kill." + std::to_string(::getpid());
  ASSERT_TRUE(pf::makeFolder(shm));
  if (!twoDevices(from.path(), shm)) {
    ::rmdir(shm.c_str());
    GTEST_SKIP() << "the temporary folder and /dev/shm are on one device";
  }
  const std::size_t sizes[] = {0, 1, 4096, 1 << 20, 3 << 20, 8 << 20, 32 << 20, 100, 2 << 20, 5 << 20};
  const int n = static_cast<int>(std::size(sizes));
  unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < n; ++i) {
      std::string name = "/f" + std::to_string(i) + ".jpg";
      pf::removeFile(shm + name);
      ASSERT_TRUE(pf::writeFileAtomic(from.path() + name, contentOf(i, sizes[i])));
    }
    for (int q = 0; q < transferer::kQueues; ++q) pf::removeFile(queues.file(transferer::queueFileName(q)));
    {
      transferer t(queues.path());
      for (int i = 0; i < n; ++i) {
        std::string name = "/f" + std::to_string(i) + ".jpg";
        t.moveFile((from.path() + name).c_str(), (shm + name).c_str());
      }
    }
    int delayMs = static_cast<int>(random() % 400);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      transferer t(queues.path());
      for (const auto& e : t.entries()) {
        WalkOutcome o = TransferWalk::performLine(e);
        if (o.done) {
          t.remove({e.id}, false);
          t.saveNow();
        }
      }
      _exit(0);
    }
    pf::sleepMs(delayMs);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delayMs) + " ms");
    for (int i = 0; i < n; ++i) {
      std::string name = "/f" + std::to_string(i) + ".jpg";
      auto atSource = pf::readFile(from.path() + name), atTarget = pf::readFile(shm + name);
      EXPECT_TRUE(atSource || atTarget) << name << " is gone";
      if (atSource) {
        EXPECT_EQ(*atSource, contentOf(i, sizes[i])) << name << " short at its source";
      }
      if (atTarget) {
        EXPECT_EQ(*atTarget, contentOf(i, sizes[i])) << name << " short under its name";
      }
    }
    // The next start: the queues in step, no marker or temporary, and the rest of the walk finishes.
    transferer t(queues.path());
    EXPECT_FALSE(pf::fileExists(queues.file("vfl.commit")));
    EXPECT_EQ(t.queue(transferer::MoveSources).count(), t.queue(transferer::MoveTargets).count());
    EXPECT_EQ(t.queue(transferer::MoveSources).count(), t.queue(transferer::MoveDirs).count());
    for (const auto& e : pf::listFolder(shm).value_or(std::vector<pf::FolderEntry>{}))
      EXPECT_EQ(e.name.find(".k5-"), std::string::npos) << "a temporary stayed: " << e.name;
    for (const auto& e : t.entries()) EXPECT_TRUE(TransferWalk::performLine(e).done) << e.source;
    for (int i = 0; i < n; ++i) {
      std::string name = "/f" + std::to_string(i) + ".jpg";
      EXPECT_FALSE(pf::fileExists(from.path() + name)) << name;
      EXPECT_EQ(pf::readFile(shm + name).value_or("<missing>"), contentOf(i, sizes[i])) << name;
    }
  }
  for (int i = 0; i < n; ++i) pf::removeFile(shm + "/f" + std::to_string(i) + ".jpg");
  ::rmdir(shm.c_str());
}
