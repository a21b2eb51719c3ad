// The fourteen convolution names as a task runs them: the kernel each name and its fields choose,
// the flat levels each divisor keeps or loses, the border scaling, and the names and fields that
// compute nothing. (The convolution step itself is tested against its definition in
// tests/image/convolution_test.cpp.)
#include <gtest/gtest.h>

#include "image/operation_table.h"
#include "neighbourhood_pictures.h"

using namespace k5;
using namespace k5::optest;

namespace {

KernelState kernelOf(const char* name, std::vector<std::string> fields) {
  const OperationEntry* op = findOperation(name);
  EXPECT_NE(op, nullptr) << name;
  return op ? op->plan(readFields(*op, blockOf(fields)), TaskRectangle{}).kernel : KernelState{};
}

}  // namespace

TEST(ConvolutionNames, AFlatPictureUnderEveryDivisor) {
  // The scale is single precision in a double product: where the float nearest 1 / divisor lies
  // below it, a flat 100 comes out as 99 (a product in single precision would give 100).
  struct Case {
    const char* name;
    const char* size;
    const char* type;
    int divisor;
    int level;
  } cases[] = {
      {"Blur", "3", "0", 16, 100},    {"Blur", "3", "1", 9, 100},    {"Blur", "3", "2", 17, 100},
      {"Blur", "3", "3", 25, 99},     {"Blur", "5", "0", 32, 100},   {"Blur", "5", "1", 25, 99},
      {"Blur", "5", "2", 49, 99},     {"Blur", "5", "3", 73, 99},    {"Unblur", "3", "0", 0, 0},
      {"Unblur", "3", "1", 1, 100},   {"Unblur", "3", "2", -7, 100}, {"Unblur", "3", "3", -15, 100},
      {"Unblur", "5", "0", 1, 100},   {"Unblur", "5", "1", 1, 100},  {"Unblur", "5", "2", -23, 100},
      {"Unblur", "5", "3", -47, 99},
  };
  const Picture flat = filled(11, 11, Depth::Rgb24, [](int, int, int) { return 100; });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.size + "/" + c.type);
    const KernelState k = kernelOf(c.name, {c.size, c.type});
    int sum = 0;
    for (int v : k.first) sum += v;
    EXPECT_EQ(sum, c.divisor);
    const Picture out = runOn(c.name, {c.size, c.type}, flat);
    EXPECT_EQ(out.at(5, 5, 0), c.level);
    EXPECT_EQ(out.at(5, 5, 2), c.level);
  }
  // A flat corner under Blur type 0: its 4 taps weigh 11, scaled by 9/4 and divided by 16.
  for (int v : {64, 100, 200}) {
    const Picture level = filled(5, 5, Depth::Rgb24, [v](int, int, int) { return v; });
    EXPECT_EQ(runOn("Blur", {"3", "0"}, level).at(0, 0, 1), std::min(255, 11 * v * 9 / 64)) << v;
    EXPECT_EQ(runOn("Blur", {"3", "1"}, level).at(4, 4, 1), v) << "equal entries keep a flat corner";
  }
}

TEST(ConvolutionNames, SizesTypesAndDirectionsChooseTheKernels) {
  const Picture noise = randomPicture(17, 13, Depth::Rgb24, 21);
  // Blur takes sizes 3 and 5 only; Shatter 3, 5 and 7.
  EXPECT_EQ(kernelOf("Blur", {"4", "0"}).n, 3);
  EXPECT_EQ(kernelOf("Blur", {"7", "0"}).n, 3);
  EXPECT_TRUE(runOn("Blur", {"4", "2"}, noise) == runOn("Blur", {"3", "2"}, noise));
  EXPECT_TRUE(runOn("Blur", {"7", "2"}, noise) == runOn("Blur", {"3", "2"}, noise));
  EXPECT_EQ(kernelOf("Shatter", {"7", "0"}).n, 7);
  EXPECT_EQ(kernelOf("Shatter", {"6", "0"}).n, 3);
  // Shatter scatters a lone pixel over four cells: the vertical pair at distance 1, the horizontal
  // pair at the window's edge (a quarter each: divisor 4).
  const Picture dot = filled(21, 21, Depth::Rgb24, [](int x, int y, int) { return x == 10 && y == 10 ? 200 : 0; });
  for (int n : {5, 7}) {
    const Picture out = runOn("Shatter", {std::to_string(n), "0"}, dot);
    int lit = 0;
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 21; ++x) lit += out.at(x, y, 0) != 0;
    EXPECT_EQ(lit, 4) << n;
    EXPECT_EQ(out.at(10 + n / 2, 10, 0), 50) << n;
    EXPECT_EQ(out.at(10 - n / 2, 10, 0), 50) << n;
    EXPECT_EQ(out.at(10, 11, 0), 50) << n;
    EXPECT_EQ(out.at(10, 9, 0), 50) << n;
    const Picture diagonal = runOn("Shatter", {std::to_string(n), "1"}, dot);
    EXPECT_EQ(diagonal.at(10 + n / 2, 10 + n / 2, 0), 50) << n;
    EXPECT_EQ(diagonal.at(10 - n / 2, 10 - n / 2, 0), 50) << n;
  }
  // High-Pass 5: every entry the neighbour weight but the four corners (0) and the centre.
  const KernelState high = kernelOf("High-Pass Spacial", {"5", "40", "-2"});
  ASSERT_EQ(high.first.size(), 25u);
  for (int i : {0, 4, 20, 24}) EXPECT_EQ(high.first[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(high.first[12], 40);
  EXPECT_EQ(high.first[1], -2);
  // Difference type 3 takes type 0's kernel.
  EXPECT_EQ(kernelOf("Edge Detect (Difference)", {"3", "3"}).first, kernelOf("Edge Detect (Difference)", {"3", "0"}).first);
  EXPECT_EQ(kernelOf("Edge Detect (Difference)", {"5", "3"}).first, kernelOf("Edge Detect (Difference)", {"5", "0"}).first);
  // "Unblur" is matched in any case.
  const Picture unblurred = runOn("Unblur", {"3", "2"}, noise);
  EXPECT_TRUE(runOn("unblur", {"3", "2"}, noise) == unblurred);
  EXPECT_TRUE(runOn("UNBLUR", {"3", "2"}, noise) == unblurred);
}

TEST(ConvolutionNames, DirectionEightAndOtherKernellessFieldsComputeNothing) {
  const Picture noise = randomPicture(9, 7, Depth::Rgb24, 22);
  const Picture earlier = randomPicture(9, 7, Depth::Rgb24, 23);
  for (const char* name : {"Edge Detect (Gradient)", "Emboss (Directional)"})
    for (const char* direction : {"8", "-1"}) {
      TaskRun run = runTaskOn(name, blockOf({"3", direction}), noise, &earlier, wholeOf(noise), 0);
      EXPECT_EQ(run.outcome, TaskOutcome::NothingToCompute) << name << " " << direction;
      EXPECT_TRUE(pictureOf(*run.working) == earlier) << name << " " << direction;
    }
  for (int d = 0; d < 8; ++d)
    EXPECT_EQ(runTaskOn("Emboss (Directional)", blockOf({"3", std::to_string(d)}), noise, nullptr, wholeOf(noise), 0).outcome,
              TaskOutcome::Computed);
}
