// `k5img op`, the command line every operation family is tried and timed through.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "image/operation_table.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// Drives the k5img program as a shell user would and checks its exit codes, its printed lists and
// the files it writes. k5img() builds a quoted command and hands back a Result, while the fixture
// supplies a small input picture in a temporary directory and reads outputs back as samples. Each
// test runs the command first and then looks at the files, so a successful exit code has to be
// established before an output is read. Pixel checks compare with the input's own bytes or with a
// second run under other options.
struct Result {
  // Stays -1 if the pipe cannot be opened or the command does not exit normally, which matches
  // none of the codes the tests expect.
  int code = -1;
  std::string out;
};

// Runs k5img with the arguments (each quoted) and returns its exit code and standard output.
Result k5img(const std::vector<std::string>& args) {
  // The quotes keep a name with spaces, such as Histogram Equalization, as one argument. An
  // argument must not contain a single quote itself, because that would end the quoting.
  std::string command = "'" + k5test::k5img() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>/dev/null";
  Result r;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    // The output has to be read to its end before this call, since pclose waits for the command,
    // and a command with a full pipe would not finish.
    int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

// GoogleTest builds a new fixture for every test, so each starts from a freshly written input.
class K5imgOp : public ::testing::Test {
 protected:
  void SetUp() override {
    picture = k5test::testPicture(w, h);
    // A fatal failure here keeps the test body from running without its input.
    ASSERT_TRUE(k5test::writePpm(in(), w, h, picture));
  }
  std::string in() const { return dir.file("in.ppm"); }
  std::string out(const std::string& name = "out.ppm") const { return dir.file(name); }
  k5test::Netpbm read(const std::string& path) const {
    auto p = k5test::readNetpbm(path);
    // A file that cannot be read has already failed the test at this point. This matters to
    // callers that loop over the samples, because the empty picture returned would let such a loop
    // end without a single check.
    EXPECT_TRUE(p) << path;
    return p ? *p : k5test::Netpbm{};
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }

  // The sides differ, so code that swaps width and height does not go unnoticed.
  const int w = 23, h = 17;
  std::vector<std::uint8_t> picture;
  k5test::TempDir dir;
};

}  // namespace

TEST_F(K5imgOp, ListsEveryNameInTableOrderWithWhatItDoes) {
  Result r = k5img({"op", "--list"});
  ASSERT_EQ(r.code, 0);
  std::istringstream lines(r.out);
  std::string line;
  std::size_t k = 0;
  const auto& table = operationTable();
  while (std::getline(lines, line)) {
    // Keeps table[k] in bounds if the program prints more lines than the table has entries.
    ASSERT_LT(k, table.size());
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(line.substr(0, tab), table[k].name);
    const std::string status = line.substr(tab + 1);
    // Every routine is written: no name is left "not available".
    EXPECT_TRUE(status == "computes" || status == "no effect") << line;
    const std::string name = line.substr(0, tab);
    if (name == "Negate" || name == "Rotate90" || name == "Histogram Equalization") {
      EXPECT_EQ(status, "computes") << name;
    }
    if (name == "Rotate") {
      EXPECT_EQ(status, "no effect");
    }
    ++k;
  }
  // The loop alone would accept a list that stops early. The number has to be changed whenever an
  // operation is added or removed.
  EXPECT_EQ(k, 107u);
}

TEST_F(K5imgOp, RefusesWhatItCannotDoAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    // 2 stands for a command line that is refused, 1 for an input file that cannot be read.
    int code;
  } cases[] = {
      {{"op", in(), out(), "No Such Operation"}, 2},
      {{"op", "--bogus", in(), out(), "Negate"}, 2},
      {{"op", "--rect", "5,5,2,8", in(), out(), "Negate"}, 2},      // x2 below x1
      {{"op", "--rect", "1,2,3", in(), out(), "Negate"}, 2},        // three numbers
      {{"op", "--rect", "100,0,120,5", in(), out(), "Negate"}, 2},  // wholly outside
      {{"op", "--threads", "0", in(), out(), "Negate"}, 2},
      {{"op", "--seed", "x", in(), out(), "Negate"}, 2},
      {{"op", "--set", "noequals", in(), out(), "Negate"}, 2},
      {{"op", in(), out("out.nowriter"), "Negate"}, 2},
      {{"op", in(), out(), "Negate", std::string(300, '1')}, 2},  // more than a block holds
      {{"op", dir.file("missing.ppm"), out(), "Negate"}, 1},
      {{"op", in(), out()}, 2},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(k5img(c.args).code, c.code) << shown;
    // All cases share these output paths, so a file written by one would also fail the ones after
    // it.
    EXPECT_FALSE(exists(out())) << shown;
    EXPECT_FALSE(exists(out("out.nowriter"))) << shown;
  }
}

TEST_F(K5imgOp, ComputesTheWholeImageOrOneRectangleInTheEnginesCoordinates) {
  ASSERT_EQ(k5img({"op", in(), out(), "Negate"}).code, 0);
  const k5test::Netpbm whole = read(out());
  ASSERT_EQ(whole.width, w);
  ASSERT_EQ(whole.maxval, 255);
  // Samples are interleaved and start with the file's top row, the same layout as picture, so one
  // index serves both.
  for (std::size_t i = 0; i < picture.size(); ++i) ASSERT_EQ(whole.samples[i], 255 - picture[i]);
  // Row 0 is the bottom row: the rectangle's rows 2..4 are the file's rows h-1-4 .. h-1-2.
  ASSERT_EQ(k5img({"op", "--rect", "3,2,9,4", in(), out("part.ppm"), "Negate"}).code, 0);
  const k5test::Netpbm part = read(out("part.ppm"));
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // Turns a file row into the engine's row, counted from the bottom. With h = 17 the
        // rectangle's rows 2 to 4 are file rows 14 down to 12.
        const int y = h - 1 - row;
        const std::size_t i = static_cast<std::size_t>((row * w + x) * 3 + c);
        const bool inside = x >= 3 && x <= 9 && y >= 2 && y <= 4;
        // Outside the rectangle the output must still hold the input's bytes.
        ASSERT_EQ(part.samples[i], inside ? 255 - picture[i] : picture[i]) << x << "," << y;
      }
  // A rectangle reaching past the image is clipped to it, as the engine clips.
  ASSERT_EQ(k5img({"op", "--rect", "-5,-5,1000,1000", in(), out("clipped.ppm"), "Negate"}).code, 0);
  // Only a rectangle with no pixel inside the image is refused; one that overlaps it is cut to
  // size.
  EXPECT_EQ(read(out("clipped.ppm")).samples, whole.samples);
}

TEST_F(K5imgOp, TheSameBytesOnEveryCoreCountAndWithASeed) {
  const std::vector<std::vector<std::string>> operations = {
      {"Equalize"}, {"Histogram Equalization", "10", "200"}, {"Rotate90", "1"}, {"Gamma Adjustment", "1.8"}};
  for (const auto& op : operations) {
    std::vector<std::string> one = {"op", "--threads", "1", in(), out("one.ppm")};
    std::vector<std::string> all = {"op", "--seed", "12345", in(), out("all.ppm")};
    // The name and its fields go last, because whatever follows the output path is taken as
    // belonging to the operation.
    one.insert(one.end(), op.begin(), op.end());
    all.insert(all.end(), op.begin(), op.end());
    ASSERT_EQ(k5img(one).code, 0) << op[0];
    ASSERT_EQ(k5img(all).code, 0) << op[0];
    EXPECT_EQ(read(out("one.ppm")).samples, read(out("all.ppm")).samples) << op[0];
  }
}

TEST_F(K5imgOp, FieldsAfterTheNameEvenWhenTheyLookLikeOptions) {
  // "-1" after IN is a field: Threshold with level -1 turns every pixel white.
  ASSERT_EQ(k5img({"op", in(), out(), "Threshold", "-1"}).code, 0);
  for (auto s : read(out()).samples) ASSERT_EQ(s, 255);
  // A name that computes nothing by design writes IN and says so.
  ASSERT_EQ(k5img({"op", in(), out("same.ppm"), "Rotate", "30"}).code, 0);
  EXPECT_EQ(read(out("same.ppm")).samples, read(in()).samples);
}

TEST_F(K5imgOp, DeepResultsStayDeepAndGreyResultsAreGreymaps) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w * h));
  // The cast wraps at 256, so the values run through the range several times over the 391 pixels.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(k5test::writePgm(dir.file("grey.pgm"), w, h, grey));
  ASSERT_EQ(k5img({"op", dir.file("grey.pgm"), out("grey_out.ppm"), "Negate"}).code, 0);
  const k5test::Netpbm g = read(out("grey_out.ppm"));
  EXPECT_EQ(g.depth, 1) << "an 8-bit grey result is a greymap";
  for (std::size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(g.samples[i], 255 - grey[i]);

  // A 16-bit greymap arrives as a 48-bit picture and leaves as one, in PPM and in PNG.
  std::vector<std::uint8_t> deep;  // two bytes a sample, high byte first
  // The two bytes of a sample always differ: 7 becomes 7, 248, which reads as 2040.
  for (std::uint8_t v : grey) deep.insert(deep.end(), {v, static_cast<std::uint8_t>(255 - v)});
  ASSERT_TRUE(k5test::writePgm(dir.file("deep.pgm"), w, h, deep, 65535));
  ASSERT_EQ(k5img({"op", dir.file("deep.pgm"), out("deep_out.ppm"), "Mirror", "1"}).code, 0);
  const k5test::Netpbm d = read(out("deep_out.ppm"));
  EXPECT_EQ(d.maxval, 65535);
  ASSERT_EQ(k5img({"op", dir.file("deep.pgm"), out("deep_out.png"), "Mirror", "1"}).code, 0);
  Result info = k5img({"info", out("deep_out.png")});
  EXPECT_NE(info.out.find(" 48"), std::string::npos) << info.out;
}

TEST_F(K5imgOp, RandomFactorsAreTheSameForASeedOnEveryCoreCount) {
  for (const std::vector<std::string>& op :
       std::vector<std::vector<std::string>>{{"Flicker", "1", "60"}, {"Pixel Draw", "40"}}) {
    // Options are placed before the input path, where they are still read as options and not as
    // fields.
    auto runWith = [&](const std::vector<std::string>& options, const std::string& name) {
      std::vector<std::string> args = {"op"};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), {in(), out(name)});
      args.insert(args.end(), op.begin(), op.end());
      EXPECT_EQ(k5img(args).code, 0) << op[0];
      return read(out(name)).samples;
    };
    const auto seeded = runWith({"--seed", "77"}, "a.ppm");
    EXPECT_EQ(runWith({"--seed", "77", "--threads", "1"}, "b.ppm"), seeded) << op[0];
    EXPECT_NE(runWith({"--seed", "78"}, "c.ppm"), seeded) << op[0];
    // Without a seed two runs still agree, so the default must not depend on the time or on the
    // number of threads.
    EXPECT_EQ(runWith({}, "d.ppm"), runWith({"--threads", "1"}, "e.ppm")) << op[0];
  }
  // The examples of a shell user.
  EXPECT_EQ(k5img({"op", in(), out(), "Hue and Saturation", "0.2", "0.5", "0"}).code, 0);
  // Only the exit code is checked here, which shows that the fields are accepted, not what they
  // compute.
  EXPECT_EQ(k5img({"op", in(), out(), "Streak", "40", "1", "0", "80", "1", "0", "0", "1"}).code, 0);
}
