// Perform of batched moves and copies beside `mv -n` and `cp -n` (plus `sync -f` of the target, for
// the same durability) on the same files: one device (the working folder's) and across (it and
// /dev/shm, both ways). Medians of 3 runs, ours and theirs alternating; plain ratios printed.
//   batch_transfer_bench [files] [bytes per file]     (defaults: 1000 files of 1 MiB)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "database/transfer_walk.h"
#include "database/transferer.h"
#include "platform/os/files.h"

using namespace k5;

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void fill(const std::string& folder, int files, std::size_t bytes) {
  pf::makeFolder(folder);
  std::string data(bytes, 'k');
  for (int i = 0; i < files; ++i) pf::writeFileAtomic(folder + "/f" + std::to_string(i) + ".jpg", data);
}

void clear(const std::string& folder) {
  std::string command = "rm -rf '" + folder + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

// Ours: queue every file, perform the walk line by line, drop done lines in batches, save the queues
// now and then and at the end.
double ours(const std::string& from, const std::string& to, int files, bool move, const std::string& queues) {
  auto start = std::chrono::steady_clock::now();
  transferer t(queues);
  for (int i = 0; i < files; ++i) {
    std::string name = "/f" + std::to_string(i) + ".jpg";
    if (move)
      t.moveFile((from + name).c_str(), (to + name).c_str());
    else
      t.copyFile((from + name).c_str(), (to + name).c_str());
  }
  auto lastSave = std::chrono::steady_clock::now();
  std::vector<std::uint64_t> done;
  for (const auto& e : t.entries()) {
    if (TransferWalk::performLine(e).done) done.push_back(e.id);
    if (std::chrono::steady_clock::now() - lastSave > std::chrono::milliseconds(500)) {
      t.remove(done);
      done.clear();
      lastSave = std::chrono::steady_clock::now();
    }
  }
  t.remove(done, false);
  t.saveNow();
  return seconds(std::chrono::steady_clock::now() - start);
}

double theirs(const std::string& from, const std::string& to, bool move) {
  std::string command = std::string(move ? "mv -n '" : "cp -n '") + from + "'/* '" + to + "'/ && sync -f '" + to + "'";
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return seconds(std::chrono::steady_clock::now() - start);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::size_t bytes = argc > 2 ? static_cast<std::size_t>(std::atoll(argv[2])) : (1u << 20);
  std::string here = pf::currentFolder() + "/batch_bench." + std::to_string(::getpid());
  std::string shm = "/dev/shm/batch_bench." + std::to_string(::getpid());
  std::string queues = here + "/queues";
  pf::makeFolder(queues);
  struct Case {
    const char* name;
    std::string from, to;
    bool move;
  } cases[] = {
      {"move, one device", here + "/a", here + "/b", true},
      {"copy, one device", here + "/a", here + "/b", false},
      {"move, to /dev/shm", here + "/a", shm + "/b", true},
      {"move, from /dev/shm", shm + "/a", here + "/b", true},
      {"copy, to /dev/shm", here + "/a", shm + "/b", false},
  };
  std::printf("%d files of %zu bytes\n", files, bytes);
  for (const Case& c : cases) {
    std::vector<double> a, b;
    for (int run = 0; run < 3; ++run) {
      for (int who = 0; who < 2; ++who) {
        clear(c.from);
        clear(c.to);
        fill(c.from, files, bytes);
        pf::makeFolder(c.to);
        std::system("sync");
        bool oursFirst = run % 2 == 0;
        if ((who == 0) == oursFirst)
          a.push_back(ours(c.from, c.to, files, c.move, queues));
        else
          b.push_back(theirs(c.from, c.to, c.move));
      }
    }
    double ma = median(a), mb = median(b);
    std::printf("%-22s ours %.3f s  %s %.3f s  ratio %.2f\n", c.name, ma, c.move ? "mv -n" : "cp -n", mb, ma / mb);
  }
  clear(here);
  clear(shm);
  return 0;
}
