// k5opw against k5img op: an operation window's Apply leaves the editor's image as the engine makes it
// from the fields the window packs, for every dialog whose operation computes, and a second Apply
// starts again
// from the picture as it was when the window was first applied.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/netpbm.h"
#include "support/temp_dir.h"

namespace {

// What one child process left behind. The code stays -1 when the shell could not be started or did
// not exit normally, so a test that expects 0, 1 or 2 fails then too.
struct Result {
  int code = -1;
  std::string out;
};

// env: assignments put before the command ("NAME='value' ").
Result run(const std::string& program, const std::vector<std::string>& args, const std::string& env = {}) {
  // The single quotes keep an argument with spaces, such as "Gamma Adjustment", one word for the
  // shell. An argument must therefore hold no single quote itself.
  std::string command = env + "'" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  // Only standard output reaches the result, so messages on standard error can't upset the tests
  // that compare the output text exactly.
  command += " 2>/dev/null";
  Result r;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    // The output is read to its end before pclose waits for the child; waiting first could block
    // both sides once the pipe is full.
    int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

class K5opw : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so each test can count on a 40 by 30
  // picture at in().
  void SetUp() override { ASSERT_TRUE(k5test::writePpm(in(), 40, 30, k5test::testPicture(40, 30))); }
  std::string in() const { return dir.file("in.ppm"); }
  // Gives an empty list for a file that can't be read. Two unreadable files would then compare as
  // equal, so the expectation in here is what makes such a test fail.
  std::vector<std::uint16_t> samples(const std::string& path) const {
    auto p = k5test::readNetpbm(path);
    EXPECT_TRUE(p) << path;
    return p ? p->samples : std::vector<std::uint16_t>{};
  }
  k5test::TempDir dir;
};

TEST_F(K5opw, ApplyGivesWhatTheEngineGivesForTheWindowsFields) {
  // The settings are in the units of the window's controls, op in those of the engine, so the
  // pairs pin the conversion. Gamma 17 becomes 1.7, a tenth; hue 20 becomes (20 - 50) / 50 = -0.6
  // and saturation 60 becomes 0.2; threshold 50 becomes 256 * 50 / 100 = 128, and 100 becomes 256.
  struct Case {
    const char* key;
    std::vector<std::string> settings;
    std::vector<std::string> op;  // k5img op's NAME and fields
  } cases[] = {
      {"brightness", {"brightnessAmount=37"}, {"Brightness", "37"}},
      {"contrast", {"contrastAmount=60"}, {"Contrast", "60"}},
      {"enhance", {"enhancePercent=30"}, {"Enhance", "30"}},
      {"gammaAdjustment", {"gammaAdjustmentAmount=17"}, {"Gamma Adjustment", "1.700000"}},
      {"hueAndSaturation",
       {"hueAndSaturationHue=20", "hueAndSaturationSaturation=60", "hueAndSaturationLightness=50"},
       {"Hue and Saturation", "-0.600000", "0.200000", "0.000000"}},
      {"threshold", {"thresholdAmount=50", "thresholdPrimary=1"}, {"Threshold", "128", "1"}},
      {"threshold", {"thresholdAmount=100"}, {"Threshold", "256", "0"}},
      {"mirror", {"mirrorVertical=1"}, {"Mirror", "1"}},
      {"mirror", {"mirrorHorizontal=1"}, {"Mirror", "0"}},
      {"inverse", {}, {"Negate"}},
      {"histogramEqualization",
       {"histogramEqualizationLow=10", "histogramEqualizationHigh=240"},
       {"Histogram Equalization", "10", "240"}},
      {"equalize", {}, {"Equalize"}},
      {"grayscale", {}, {"Grayscale"}},
      {"sharpen", {}, {"Sharpen"}},
      {"smooth", {}, {"Smooth"}},
  };
  // Numbers the output files, since threshold and mirror come twice and their keys would give the
  // same name again.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string ours = dir.file("opw" + std::to_string(n) + ".ppm");
    // The increment stands in the second name only, so both files of a case carry the same number.
    const std::string theirs = dir.file("op" + std::to_string(n++) + ".ppm");
    std::vector<std::string> args = {c.key, in()};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    // The program takes its arguments in order: the settings must come before --apply, and --save
    // after it, or the saved picture would lack them.
    args.insert(args.end(), {"--apply", "--save", ours});
    ASSERT_EQ(run(K5OPW_PATH, args).code, 0);
    std::vector<std::string> op = {"op", in(), theirs};
    op.insert(op.end(), c.op.begin(), c.op.end());
    const int engine = run(k5test::k5img(), op).code;
    if (engine == 3) {
      // The operation's routine is not there yet: the window's Apply changes nothing either.
      EXPECT_EQ(samples(ours), samples(in()));
      continue;
    }
    ASSERT_EQ(engine, 0);
    EXPECT_EQ(samples(ours), samples(theirs));
    // Without this the comparison above would also pass if neither program had changed the
    // picture.
    EXPECT_NE(samples(ours), samples(in()));
  }
}

TEST_F(K5opw, ASecondApplyStartsFromTheSamePicture) {
  const std::string ours = dir.file("twice.ppm"), theirs = dir.file("once.ppm");
  // Applies 90 and then 10. If the second Apply went on from the first one's result, the saved
  // picture would carry both changes and differ from the engine's single 10 below.
  Result r = run(K5OPW_PATH, {"brightness", in(), "brightnessAmount=90", "--apply", "brightnessAmount=10", "--apply",
                              "--save", ours, "--times"});
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("open_ms "), std::string::npos);
  // One line for each Apply.
  const auto first = r.out.find("apply_ms "), second = r.out.find("apply_ms ", first + 1);
  // Covers a missing first line as well: first + 1 then wraps to 0, the search runs from the start
  // again and finds nothing.
  EXPECT_NE(second, std::string::npos);
  EXPECT_EQ(r.out.find("apply_ms ", second + 1), std::string::npos);
  EXPECT_NE(r.out.find("copies_planes 0"), std::string::npos);
  ASSERT_EQ(run(k5test::k5img(), {"op", in(), theirs, "Brightness", "10"}).code, 0);
  EXPECT_EQ(samples(ours), samples(theirs));
}

// Exit code 2 stands for a command line that is refused, here down to a --save name with an
// unknown ending; 1 stands for a picture that can't be read.
TEST_F(K5opw, BadArgumentsAreRefused) {
  EXPECT_EQ(run(K5OPW_PATH, {}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", in(), "--bogus"}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", in(), "--save", dir.file("out.unknown")}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", dir.file("missing.png"), "--apply"}).code, 1);
  // This file exists and has a picture's ending, so the refusal below must come from its content.
  std::FILE* f = std::fopen(dir.file("junk.png").c_str(), "wb");
  std::fputs("not a picture at all", f);
  std::fclose(f);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", dir.file("junk.png"), "--apply"}).code, 1);
  // An unknown key opens the bare window, whose Apply runs nothing: the picture stays.
  const std::string out = dir.file("same.ppm");
  // Differs from the known key only in its capital B, so it also pins that keys are matched by
  // case.
  EXPECT_EQ(run(K5OPW_PATH, {"Brightness", in(), "--apply", "--save", out}).code, 0);
  EXPECT_EQ(samples(out), samples(in()));
}

TEST_F(K5opw, TheRotateCanvasTurnsAQuarterAsImageMagickDoes) {
  const std::string square = dir.file("square.ppm"), ours = dir.file("turned.ppm"), theirs = dir.file("im.ppm");
  // A square keeps its size in a quarter turn, so the result fits the 33 by 33 destination
  // exactly.
  ASSERT_TRUE(k5test::writePpm(square, 33, 33, k5test::testPicture(33, 33)));
  // An --image value is either a picture file, as for source, or a size for an empty image, as for
  // dest.
  Result r = run(K5OPW_PATH, {"rotate", "--image", "source=" + square, "--image", "dest=33x33", "--text", "angle=90",
                              "--apply", "--write", "dest=" + ours, "--times"});
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("apply_ms "), std::string::npos);
  // "command -v" is built into the shell, so it has to go through /bin/sh. The skip leaves the
  // test at this point, but the checks above have already counted.
  if (run("/bin/sh", {"-c", "command -v convert-im6.q16"}).code != 0) GTEST_SKIP() << "no convert-im6.q16";
  ASSERT_EQ(run("convert-im6.q16", {square, "-rotate", "90", theirs}).code, 0);
  EXPECT_EQ(samples(ours), samples(theirs));
  EXPECT_NE(samples(ours), samples(square));
}

// Code 2 is for an option that doesn't fit the window: an image or text name the rotate canvas
// lacks, a missing "=", or --image for a dialog without such a canvas. Code 1 is for a fitting
// name whose image can't be made, such as a missing file or a width of 0.
TEST_F(K5opw, CanvasOptionsRefuseWhatTheCanvasLacks) {
  EXPECT_EQ(run(K5OPW_PATH, {"rotate", "--image", "red=8x8"}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"rotate", "--text", "x=3"}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"rotate", "--image", "source"}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", in(), "--image", "source=8x8"}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"rotate", "--image", "source=" + dir.file("missing.png")}).code, 1);
  EXPECT_EQ(run(K5OPW_PATH, {"rotate", "--image", "source=0x8"}).code, 1);
  // A placeholder is no image to write.
  EXPECT_EQ(run(K5OPW_PATH, {"cropper", "--write", "dest=" + dir.file("none.ppm")}).code, 1);
}

TEST_F(K5opw, LeavesNoSettingsFileBehindHoweverItEnds) {
  const std::filesystem::path temp = dir.file("temp");
  std::filesystem::create_directory(temp);
  // The trailing space is needed, because run() puts this text directly before the quoted program
  // name.
  const std::string env = "TMPDIR='" + temp.string() + "' ";
  // This and the next run end on an option that stands last without a value; the third run ends
  // normally.
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", in(), "--threads"}, env).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", in(), "--save"}, env).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", in(), "brightnessAmount=37", "--apply"}, env).code, 0);
  // (The toolkit may make its runtime folder there.)
  for (const auto& entry : std::filesystem::directory_iterator(temp))
    EXPECT_NE(entry.path().filename().string().rfind("k5opw.", 0), 0u) << entry.path();
}

}  // namespace

namespace {

// A file that can't be opened gives an empty string, so callers check the size or the content
// before relying on it.
std::string fileBytes(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

}  // namespace

TEST_F(K5opw, RecordsLoadsCallsAndNames) {
  EXPECT_EQ(run(K5OPW_PATH, {"--valid-name", "HueandSaturationWindow"}).out, "hueAndSaturation\n");
  EXPECT_EQ(run(K5OPW_PATH, {"--valid-name", "Brightness Window"}).out, "none\n");

  const std::string record = dir.file("brightness.rec"), again = dir.file("again.rec");
  // The record is written when --record is reached, before the calls: it holds 37 although a later
  // call sets 100. A refused call prints its error line and the next one still runs, so the exit
  // code is 0. The prefixes i, f, s and k give each argument its type.
  Result r = run(K5OPW_PATH, {"brightness", "--at", "27,500", "brightnessAmount=37", "--record", record, "--call",
                              "setPercent", "i:101", "--call", "setPercent", "f:2.5", "--call", "setPercent", "i:100",
                              "--call", "apply", "s:now", "--call", "setSource", "k:" + in()});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "0 Set method of this control expects a value in range of 0..100.\n"
            "0 Set method of this control requires an Integer value.\n"
            "ok\n"
            "0 Apply method requires no arguments.\n"
            "ok\n");
  const std::string bytes = fileBytes(record);
  // Numbers are little-endian and the escapes octal: \12 is 10, the length of "brightness", and
  // \33 is 27, the x from --at. The length is passed because the text holds zero bytes, at which a
  // plain C string would end.
  const std::string head("OPWx\4\0\0\0OPW_VERl\1\0\0\0KINs\12\0\0\0brightnessWIXl\33\0\0\0WIYl\364\1\0\0", 48);
  ASSERT_GT(bytes.size(), head.size());
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // The literal is split before 37, or the compiler would read \037 as one octal escape. Its ten
  // bytes are four of tag, four of length and two of value.
  EXPECT_NE(bytes.find(std::string("bras\2\0\0\0" "37", 10)), std::string::npos);

  // Made from the record, the window writes the same blocks again.
  ASSERT_EQ(run(K5OPW_PATH, {"--load", record, "--record", again}).code, 0);
  // "IK__" is the value of a chunk whose tag and length take the eight bytes before it, so this is
  // the size of the window and control blocks without the previews.
  const std::size_t blocks = bytes.find("IK__") - 8;
  EXPECT_EQ(fileBytes(again).substr(0, blocks), bytes.substr(0, blocks));

  // A canvas kind: its methods answer through the window, its previews follow the window's in the
  // record, and a window made from it writes the same blocks and previews' count.
  const std::string cropper = dir.file("cropper.rec"), cropperAgain = dir.file("cropper2.rec");
  r = run(K5OPW_PATH, {"cropper", "--call", "setSource", "k:" + in(), "--call", "setOrigin", "i:10", "i:20", "--call",
                       "setOrigin", "i:10", "--call", "SetOrigin", "--record", cropper});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "ok\nok\n0 Set method requires two Integer arguments.\n"
            "0 Method not recognized by operations window object.\n");
  ASSERT_EQ(run(K5OPW_PATH, {"--load", cropper, "--record", cropperAgain}).code, 0);
  const std::string c1 = fileBytes(cropper), c2 = fileBytes(cropperAgain);
  // Counts the opening marks of the preview records: two for the window's own previews and two for
  // the cropper's canvas make 4.
  auto ivcs = [](const std::string& b) {
    std::size_t n = 0;
    for (std::size_t at = b.find("IVC_"); at != std::string::npos; at = b.find("IVC_", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(ivcs(c1), 4u);
  EXPECT_EQ(ivcs(c2), 4u);
  EXPECT_EQ(c2.size(), c1.size());

  // A missing file and one that holds no window record give 1; an unknown argument prefix and a
  // position without its y give 2.
  EXPECT_EQ(run(K5OPW_PATH, {"--load", dir.file("missing.rec")}).code, 1);
  EXPECT_EQ(run(K5OPW_PATH, {"--load", in()}).code, 1);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", "--call", "setPercent", "x:1"}).code, 2);
  EXPECT_EQ(run(K5OPW_PATH, {"brightness", "--at", "27"}).code, 2);
}
