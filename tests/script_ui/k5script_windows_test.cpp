// k5script --windows as a developer runs it: status lines from Execute on, the error window's text
// on stderr, several files at once, --at stop, --resave keeping the bytes, and its exit codes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/files.h"
#include "support/temp_dir.h"

namespace {

// The status stays -1 when the tool was ended by a signal, so a crash matches none of the expected
// exit codes.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Output goes through two files in dir that the next call overwrites, so both are read back before
// returning. The arguments reach the shell unquoted, and a path with a blank would be split.
ToolRun runTool(const k5test::TempDir& dir, const std::string& arguments) {
  ToolRun r;
  const std::string command =
      std::string(K5SCRIPT_PATH) + " --windows " + arguments + " >" + dir.file("out") + " 2>" + dir.file("err");
  const int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = pf::readFile(dir.file("out")).value_or("");
  r.err = pf::readFile(dir.file("err")).value_or("");
  return r;
}

TEST(K5scriptWindows, RunsFilesInScriptWindows) {
  k5test::TempDir dir;
  const std::string good = dir.file("good.qzs"), bad = dir.file("bad.qzs");
  // printAppend adds to the status text already there, so after "made" the 7 shows as "made7" on a
  // line of its own.
  ASSERT_TRUE(pf::writeFileAtomic(good, "e = new EditorWindow;\nScriptWindow.print(\"made\");\nScriptWindow.printAppend(7);\n"));
  ASSERT_TRUE(pf::writeFileAtomic(bad, "x = 1;\nfoo;\n"));

  ToolRun one = runTool(dir, good);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "Executing program... (parsing)\nExecuting program...\nmade\nmade7\nExecution complete.\n");

  ToolRun failed = runTool(dir, bad);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "Executing program... (parsing)\nExecuting program...\nExecution failed.\n");
  EXPECT_NE(failed.err.find("Line 2 - "), std::string::npos) << failed.err;

  // With several files each line starts with the file's position, and one failed run is enough for
  // exit code 1 although the other completed.
  ToolRun both = runTool(dir, good + " " + bad);
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.out.find("1: Execution complete.\n"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("2: Execution failed.\n"), std::string::npos) << both.out;
  EXPECT_NE(both.err.find("2: Line 2 - "), std::string::npos) << both.err;

  ToolRun missing = runTool(dir, dir.file("none.qzs"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("could not be read"), std::string::npos) << missing.err;
}

TEST(K5scriptWindows, StopsARunAtATime) {
  k5test::TempDir dir;
  const std::string loop = dir.file("loop.qzs");
  ASSERT_TRUE(pf::writeFileAtomic(loop, "while (1 == 1) { ScriptWindow.print(\"going\"); }\n"));
  // A limit of -1 lets the loop go on until the stop arrives, so exit code 3 can only come from
  // the stop. Without the setting the same script fails with 1.
  ToolRun stopped = runTool(dir, "scriptMaxLoop=-1 --at 200 stop " + loop);
  EXPECT_EQ(stopped.status, 3) << stopped.err;
  EXPECT_NE(stopped.out.find("going\n"), std::string::npos);
  // 28 is the length of the expected last line with its newline.
  EXPECT_EQ(stopped.out.substr(stopped.out.size() - 28), "Execution stopped; Ready...\n");
  // The loop limit stands without the setting.
  ToolRun limited = runTool(dir, loop);
  EXPECT_EQ(limited.status, 1);
}

TEST(K5scriptWindows, ResaveKeepsTheBytes) {
  k5test::TempDir dir;
  const std::string in = dir.file("in.qzs"), out = dir.file("out.qzs");
  // The single byte e4 is not valid UTF-8 and the lines end in CR LF, so any conversion of the
  // text or its line ends on the way would show.
  const std::string bytes = "ScriptWindow.print(\"K\xe4se\");\r\nx = 1;\r\n";
  ASSERT_TRUE(pf::writeFileAtomic(in, bytes));
  ToolRun r = runTool(dir, "--resave " + out + " " + in);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pf::readFile(out), bytes);
  ToolRun refused = runTool(dir, "--resave " + dir.file("no/such/folder.qzs") + " " + in);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("could not be written"), std::string::npos) << refused.err;
}

}  // namespace
