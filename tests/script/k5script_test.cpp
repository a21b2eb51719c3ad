// The headless runner: every row of the script table through k5script, the rows of one loop
// setting in one run of the tool, all files at once.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script_table.h"
#include "support/temp_dir.h"

namespace {

// The tests run the k5script program as a child process and compare its exit status, standard
// output and standard error with expected lines. The first test groups the table rows by loop
// setting, writes each source to a file of its own and passes a whole group in one command. byFile
// then sorts the prefixed lines back to the file they came from. The second test covers a single
// file, a missing file and the loop limit.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A final newline ends the last line and adds no empty one, while empty lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct ToolRun {
  int status = -1;
  std::string out, err;
};

ToolRun runTool(const k5test::TempDir& dir, const std::string& arguments) {
  ToolRun r;
  std::string command = std::string(K5SCRIPT_PATH) + " " + arguments + " >" + dir.file("out") + " 2>" + dir.file("err");
  int status = std::system(command.c_str());
  // A tool that dies by a signal gives -1, which no test expects.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readAll(dir.file("out"));
  r.err = readAll(dir.file("err"));
  return r;
}

// The lines of each file's run, by the prefix "N: " the tool puts before them.
std::map<int, std::vector<std::string>> byFile(const std::string& text) {
  std::map<int, std::vector<std::string>> out;
  for (const std::string& line : linesOf(text)) {
    std::size_t colon = line.find(": ");
    out[std::stoi(line.substr(0, colon))].push_back(line.substr(colon + 2));
  }
  return out;
}

}  // namespace

TEST(K5script, EveryRowOfTheTableGivesItsStatusLinesAndErrorText) {
  // Key 0 stands for rows without a loop setting; their run gets no scriptMaxLoop argument.
  std::map<long, std::vector<k5test::ScriptRow>> bySetting;
  for (k5test::ScriptRow& row : k5test::scriptRows()) bySetting[row.maxLoop.value_or(0)].push_back(std::move(row));
  for (auto& [setting, rows] : bySetting) {
    // A second, empty file makes every group's lines carry their prefix.
    rows.push_back({"", {}, {}, "done", {}});
    k5test::TempDir dir;
    std::string arguments = setting ? "scriptMaxLoop=" + std::to_string(setting) : "";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string file = dir.file(std::to_string(i + 1) + ".qzs");
      writeAll(file, rows[i].source);
      arguments += " " + file;
    }
    ToolRun run = runTool(dir, arguments);
    bool anyFailed = false;
    auto out = byFile(run.out), err = byFile(run.err);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const k5test::ScriptRow& row = rows[i];
      SCOPED_TRACE(row.source.substr(0, 100));
      std::vector<std::string> expectOut = row.status, expectErr;
      if (row.result == "done") {
        expectOut.push_back("Execution complete.");
      } else {
        anyFailed = true;
        expectOut.push_back("Execution failed.");
        // The added newline counts when the text already ends in one: linesOf then also gives the
        // empty last line.
        expectErr = linesOf(row.result + "\n");
      }
      // A file that wrote nothing has no entry; operator[] makes an empty one, which equals an
      // empty expectation.
      EXPECT_EQ(out[static_cast<int>(i + 1)], expectOut);
      EXPECT_EQ(err[static_cast<int>(i + 1)], expectErr);
    }
    EXPECT_EQ(run.status, anyFailed ? 1 : 0);
  }
}

TEST(K5script, OneFileHasNoPrefixAndAnUnreadableFileStopsEverything) {
  k5test::TempDir dir;
  writeAll(dir.file("a.qzs"), "ScriptWindow.print(\"hello\"); x = 1");
  ToolRun run = runTool(dir, dir.file("a.qzs"));
  EXPECT_EQ(run.status, 1);
  // "hello" is printed although the second statement is malformed, so the first runs before the
  // second is refused.
  EXPECT_EQ(run.out, "hello\nExecution failed.\n");
  EXPECT_EQ(run.err, "ScriptWindow.print ( \"hello\" ) ; x = 1 \n"
                     "                                       ^\n"
                     "Line 1 - Expected ';' to terminate statement.\n");
  run = runTool(dir, dir.file("a.qzs") + " " + dir.file("missing.qzs"));
  EXPECT_EQ(run.status, 2);
  // The readable file would have printed "hello"; the empty output shows that none of it ran.
  EXPECT_EQ(run.out, "");
  // Settings come from the command line only.
  writeAll(dir.file("b.qzs"), "n = 0; while (n < 5) n = n + 1; ScriptWindow.print(n);");
  // The body runs five times and the condition is tested six times. A limit of 6 still fails and 7
  // passes, which fixes the exact boundary.
  EXPECT_EQ(runTool(dir, "scriptMaxLoop=6 " + dir.file("b.qzs")).status, 1);
  EXPECT_EQ(runTool(dir, "scriptMaxLoop=7 " + dir.file("b.qzs")).out, "5\nExecution complete.\n");
}
