// k5grid --bench, the grid benchmark's whole process, run as the benchmark runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "platform/os/files.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

namespace {

// status holds the wait status that pclose returns, not an exit code. It stays -1 if the pipe
// could not be opened, which on Linux also fails the WIFEXITED check.
struct BenchRun {
  int status = -1;
  std::map<std::string, std::string> figures;  // its "name value" lines
};

// The output is read to its end before pclose, which waits for the process and gives its status.
// Errors are sent away so that they cannot mix with the figures, and the quotes let paths hold
// spaces. A run stopped by the limit shows up as timeout's exit code 124.
BenchRun runBench(const std::string& folder, const std::string& db) {
  // The limit only keeps a hang from holding the suite: the run takes a second or two.
  const std::string command = "QT_QPA_PLATFORM=offscreen timeout 120 " + std::string(K5GRID_PATH) + " '" + folder +
                              "' '" + db + "' --bench 2>/dev/null";
  BenchRun run;
  std::FILE* out = ::popen(command.c_str(), "r");
  if (!out) return run;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  run.status = ::pclose(out);
  std::istringstream lines(text);
  std::string name, value;
  while (lines >> name >> value) run.figures[name] = value;
  return run;
}

}  // namespace

TEST(K5gridBench, EndsOnAnEmptyFolderAndOnAFolderThatFitsOneScreen) {
  k5test::TempDir dir;
  const std::string empty = dir.file("empty"), few = dir.file("few");
  ASSERT_TRUE(pf::makeFolder(empty));
  ASSERT_TRUE(pf::makeFolder(few));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(k5test::writePpm(few + "/p" + std::to_string(i) + ".ppm", 40, 30, std::vector<std::uint8_t>(40 * 30 * 3, 90)));

  // Each run has its own database folder, so the second cannot find anything left by the first.
  BenchRun none = runBench(empty, dir.file("db1"));
  ASSERT_TRUE(WIFEXITED(none.status) && WEXITSTATUS(none.status) == 0) << "status " << none.status;
  // Reading a missing figure with [] yields an empty string, which fails the comparison. The time
  // differs from run to run, so only its presence is checked.
  EXPECT_EQ(none.figures["files"], "0");
  EXPECT_TRUE(none.figures.count("all_ms"));

  BenchRun three = runBench(few, dir.file("db2"));
  ASSERT_TRUE(WIFEXITED(three.status) && WEXITSTATUS(three.status) == 0) << "status " << three.status;
  EXPECT_EQ(three.figures["files"], "3");
  EXPECT_TRUE(pf::fileExists(dir.file("db2/icons/p2.qzi"))) << "every thumbnail is written before it reports";
}
