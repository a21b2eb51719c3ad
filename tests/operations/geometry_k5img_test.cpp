// The displacement, texture and painterly operations through `k5img op`: each computes, the same
// bytes as the engine in process, on one core and on all; `--set interpolation=…` reaches the task.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>

#include "maps.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

using namespace k5;
using namespace k5::optest;

namespace {

// Runs the program through the shell and returns its exit code, or -1 if it did not exit normally.
// Quoting keeps names with spaces, such as Bottle Bottom, in one argument; the arguments must not
// contain a single quote themselves.
int k5img(const std::vector<std::string>& args) {
  std::string command = "'" + k5test::k5img() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A PPM's picture with row 0 at the bottom, as the engine holds it.
Picture pictureOfFile(const std::string& path) {
  // The expectation records a failed read but does not stop, so the check below returns an empty
  // picture before n is dereferenced.
  auto n = k5test::readNetpbm(path);
  EXPECT_TRUE(n) << path;
  Picture p;
  if (!n) return p;
  p.w = n->width, p.h = n->height, p.depth = Depth::Rgb24;
  p.samples.resize(n->samples.size());
  // File row 0 goes to the last picture row: with 64 rows, row 0 lands on 63 and row 63 on 0.
  // Samples within a row keep their order.
  for (int row = 0; row < p.h; ++row)
    for (int i = 0; i < p.w * 3; ++i)
      p.samples[static_cast<std::size_t>((p.h - 1 - row) * p.w * 3 + i)] = n->samples[static_cast<std::size_t>(row * p.w * 3 + i)];
  return p;
}

}  // namespace

TEST(GeometryK5img, EveryNameComputesTheEnginesBytesOnEveryCoreCount) {
  k5test::TempDir dir;
  const int w = 97, h = 64;
  const std::string in = dir.file("in.ppm");
  ASSERT_TRUE(k5test::writePpm(in, w, h, k5test::testPicture(w, h)));
  // Reading the input back from the file gives the in-process run the same pixels and row order as
  // the program's input.
  const Picture picture = pictureOfFile(in);
  const std::vector<std::vector<std::string>> operations = {
      {"Swirl", "90", "48", "32"},
      {"Spiral", "48", "32", "1", "1", "2", "1"},
      {"Bump", "40", "48", "32"},
      {"Pinch", "50", "48", "32", "0"},
      {"Bottle Bottom", "1", "300", "1"},
      {"Unwrapped Horizon", "48", "32", "2", "0", "1"},
      {"Waves", "48", "32", "1", "3", "20", "0", "0", "0", "0"},
      {"Laid Print", "1", "0"},
      {"Tiled Distortion", "4", "3", "1"},
      {"Anamorph", "20", "60", "0", "1"},
      {"Creep", "1", "8", "8"},
      {"Kool Koi", "35"},
      {"Picasso", "8", "8", "5"},
      {"Oilyfy", "5"},
      {"Motion Blur", "8", "0", "1", "1", "4"},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op[0]);
    const std::vector<std::string> fields(op.begin() + 1, op.end());
    // The empty setting leaves out the option altogether, which tests the program's default.
    for (const char* setting : {"", "nearestNeighbor", "bilinear"}) {
      std::vector<std::string> one = {"op", "--threads", "1"}, all = {"op"};
      if (*setting) {
        one.insert(one.end(), {"--set", std::string("interpolation=") + setting});
        all.insert(all.end(), {"--set", std::string("interpolation=") + setting});
      }
      // The command line is built in order: options, input, output, operation name, then its
      // fields.
      one.insert(one.end(), {in, dir.file("one.ppm")});
      all.insert(all.end(), {in, dir.file("all.ppm")});
      one.insert(one.end(), op.begin(), op.end());
      all.insert(all.end(), op.begin(), op.end());
      // Both output files are reused in each round, so a failed run must stop the test before an
      // older result is compared.
      ASSERT_EQ(k5img(one), 0);
      ASSERT_EQ(k5img(all), 0);
      const Picture out = pictureOfFile(dir.file("one.ppm"));
      EXPECT_TRUE(out == pictureOfFile(dir.file("all.ppm"))) << setting;
      // The engine in process, with the setting as the task takes it.
      const int interpolation = std::string(setting) == "nearestNeighbor" ? 1 : 2;
      OpRun run = runOp(op[0], fields, picture, picture, wholeOf(picture), {.interpolation = interpolation});
      EXPECT_TRUE(out == pictureOf(*run.working)) << setting;
    }
  }
  // Nearest neighbour shows only the source's colours; the default smooths.
  ASSERT_EQ(k5img({"op", "--set", "interpolation=nearestNeighbor", in, dir.file("near.ppm"), "Swirl", "300", "48", "32"}), 0);
  ASSERT_EQ(k5img({"op", in, dir.file("smooth.ppm"), "Swirl", "300", "48", "32"}), 0);
  // Holds each distinct colour of the input as a triple, so that single channels matching by
  // chance do not count.
  std::set<std::vector<int>> colours;
  for (std::size_t i = 0; i < picture.samples.size(); i += 3)
    colours.insert({picture.samples[i], picture.samples[i + 1], picture.samples[i + 2]});
  // Counts the pixels of p whose colour does not occur in the input. A routine that merely moves
  // pixels gives 0, while mixing neighbours creates new triples.
  auto outside = [&](const Picture& p) {
    int n = 0;
    for (std::size_t i = 0; i < p.samples.size(); i += 3)
      n += colours.count({p.samples[i], p.samples[i + 1], p.samples[i + 2]}) == 0;
    return n;
  };
  EXPECT_EQ(outside(pictureOfFile(dir.file("near.ppm"))), 0);
  EXPECT_GT(outside(pictureOfFile(dir.file("smooth.ppm"))), 0);
}
