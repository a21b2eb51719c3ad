// A walk of moves and copies across file systems, killed at random instants: every file stays whole
// at its source or its target, never short under its name, and the next start finds the queues in
// step and no temporary left. The walk runs as the window runs it: copies in batches flushed once,
// done lines leaving the queues a few at a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <vector>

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

TEST(TransferKill, MovesAndCopiesAcrossDevicesSurviveAKillAtAnyInstant) {
  k5test::TempDir queues, from;
  std::string shm = "/dev/shm/k5kill." + std::to_string(::getpid());
  ASSERT_TRUE(pf::makeFolder(shm));
  if (!twoDevices(from.path(), shm)) {
    ::rmdir(shm.c_str());
    GTEST_SKIP() << "the temporary folder and /dev/shm are on one device";
  }
  // The first half is moved, the second copied.
  const std::size_t sizes[] = {0, 1, 4096, 1 << 20, 3 << 20, 8 << 20, 32 << 20, 100, 2 << 20, 5 << 20,
                               0, 7, 1 << 20, 4 << 20, 16 << 20, 300, 2 << 20, 6 << 20, 1 << 16, 9 << 20};
  const int n = static_cast<int>(std::size(sizes));
  auto name = [](int i) { return "/f" + std::to_string(i) + ".jpg"; };
  auto moved = [&](int i) { return i < n / 2; };
  unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < n; ++i) {
      pf::removeFile(shm + name(i));
      ASSERT_TRUE(pf::writeFileAtomic(from.path() + name(i), contentOf(i, sizes[i])));
    }
    for (int q = 0; q < transferer::kQueues; ++q) pf::removeFile(queues.file(transferer::queueFileName(q)));
    {
      transferer t(queues.path());
      for (int i = 0; i < n; ++i) {
        std::string a = from.path() + name(i), b = shm + name(i);
        if (moved(i))
          t.moveFile(a.c_str(), b.c_str());
        else
          t.copyFile(a.c_str(), b.c_str());
      }
    }
    int delayMs = static_cast<int>(random() % 500);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      transferer t(queues.path());
      TransferWalk walk(TransferWalk::Action::Perform, t.entries());
      std::atomic<bool> stop{false};
      std::vector<std::uint64_t> done;
      walk.run(stop, [&](const WalkOutcome& o) {
        if (!o.done) return;
        done.push_back(o.id);
        if (done.size() >= 3) {
          t.remove(done, false);
          done.clear();
          t.saveNow();
        }
      });
      t.remove(done, false);
      t.saveNow();
      _exit(0);
    }
    pf::sleepMs(delayMs);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delayMs) + " ms");
    for (int i = 0; i < n; ++i) {
      auto atSource = pf::readFile(from.path() + name(i)), atTarget = pf::readFile(shm + name(i));
      if (moved(i)) {
        EXPECT_TRUE(atSource || atTarget) << name(i) << " is gone";
      } else {
        EXPECT_TRUE(atSource) << name(i) << ": a copy's source went";
      }
      if (atSource) {
        EXPECT_EQ(*atSource, contentOf(i, sizes[i])) << name(i) << " short at its source";
      }
      if (atTarget) {
        EXPECT_EQ(*atTarget, contentOf(i, sizes[i])) << name(i) << " short under its name";
      }
    }
    // The next start: the queues in step, no marker or temporary, and the rest of the walk finishes.
    transferer t(queues.path());
    EXPECT_FALSE(pf::fileExists(queues.file("vfl.commit")));
    for (int first : {int(transferer::MoveSources), int(transferer::CopySources)}) {
      EXPECT_EQ(t.queue(first).count(), t.queue(first + 1).count());
      EXPECT_EQ(t.queue(first).count(), t.queue(first + 2).count());
    }
    for (const auto& e : pf::listFolder(shm).value_or(std::vector<pf::FolderEntry>{}))
      EXPECT_EQ(e.name.find(".k5-"), std::string::npos) << "a temporary stayed: " << e.name;
    for (const auto& e : t.entries()) EXPECT_TRUE(TransferWalk::performLine(e).done) << e.source;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(pf::fileExists(from.path() + name(i)), !moved(i)) << name(i);
      EXPECT_EQ(pf::readFile(shm + name(i)).value_or("<missing>"), contentOf(i, sizes[i])) << name(i);
    }
  }
  for (int i = 0; i < n; ++i) pf::removeFile(shm + name(i));
  ::rmdir(shm.c_str());
}
