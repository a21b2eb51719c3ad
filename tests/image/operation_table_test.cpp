/*
 * Checks how an operation's name and a block of text fields become a plan: a routine with typed
 * arguments, a convolution kernel, or nothing to compute. A lookup finds the table entry,
 * readFields splits the block as that entry wants it, and the entry's plan function turns the
 * fields and the image rectangle into the result. No routine is run and no pixel is touched, so
 * the expected values are arguments after defaults, clamping, scaling and reordering. The tests
 * share constant data alone and can run in any order.
 */
#include "image/operation_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace k5;

namespace {

// An image of 100 × 80 pixels whose last column and row are 99 and 79. The centre tests rely on
// this: an x of 500 comes back as 99.
const TaskRectangle kImage{0, 0, 99, 79, 100, 80};

// An unknown name is recorded as a failure and yields an empty plan, so the test goes on without a
// null dereference. ASSERT_NE would not compile here, since it returns nothing from a function
// that has a result.
Plan planOf(std::string_view name, const ArgumentBlock& block, const TaskRectangle& image = kImage) {
  const OperationEntry* op = findOperation(name);
  EXPECT_NE(op, nullptr) << name;
  if (!op) return {};
  return op->plan(readFields(*op, block), image);
}

// The type has to match exactly: asking for a float where the plan holds an int fails, with no
// conversion. A bad index or type yields T{}, which may equal an expected 0, but the failure is
// already recorded by then.
template <class T>
T arg(const Plan& p, std::size_t k) {
  EXPECT_LT(k, p.args.size());
  if (k >= p.args.size()) return T{};
  const T* v = std::get_if<T>(&p.args[k]);
  EXPECT_NE(v, nullptr) << "argument " << k << " has another type";
  return v ? *v : T{};
}

// One letter per argument, in order: an int, a float and a double give "ifd". What is neither int
// nor float counts as d.
std::string signatureOf(const RoutineArgs& args) {
  std::string s;
  for (const auto& a : args) s += std::holds_alternative<int>(a) ? 'i' : std::holds_alternative<float>(a) ? 'f' : 'd';
  return s;
}

}  // namespace

TEST(OperationTable, HoldsTheHundredAndSevenNamesOnceEach) {
  std::set<std::string_view> names;
  for (const OperationEntry& op : operationTable()) {
    EXPECT_TRUE(names.insert(op.name).second) << op.name;
    EXPECT_FALSE(op.description.empty()) << op.name;
    EXPECT_NE(op.plan, nullptr) << op.name;
  }
  EXPECT_EQ(names.size(), 107u);
}

TEST(OperationTable, EveryNameParsesAnyBlockIntoTheArgumentsItsRoutineTakes) {
  // Whatever block arrives (none, empty, short, garbage, huge numbers, full), every operation gets
  // the arguments of its routine in their types, or its kernels, or nothing; never a crash.
  std::string huge;
  // Thirty fields, each closed by a zero byte, alternating between the largest and the smallest
  // 32-bit int. Clamping or negating them carelessly would overflow.
  for (int k = 0; k < 30; ++k) huge += std::string(k % 2 ? "-2147483648" : "2147483647") + '\0';
  // A default block and one made from an empty string are separate cases. 1e400 is beyond a
  // double, nan parses as a real but is no usable number, and the 256 nines form one field that
  // has no terminator and fits no int.
  const ArgumentBlock blocks[] = {
      ArgumentBlock(),
      ArgumentBlock::fromBytes(""),
      ArgumentBlock::fromFields({"1"}),
      ArgumentBlock::fromFields({"x", "y", "", "-", "1e400", "nan"}),
      ArgumentBlock::fromBytes(huge),
      ArgumentBlock::fromBytes(std::string(256, '9')),
      ArgumentBlock::fromFields({"5", "2", "3", "1", "0", "7", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
                                 "1", "1", "1"}),
  };
  for (const OperationEntry& op : operationTable())
    for (const ArgumentBlock& block : blocks) {
      Plan p = op.plan(readFields(op, block), kImage);
      if (p.callsRoutine()) {
        // Comparing the strings checks the number of arguments and the type of each in one step. A
        // plan that neither calls a routine nor convolves passes both branches, since computing
        // nothing is a valid answer.
        EXPECT_EQ(signatureOf(p.args), routineSignature(p.routine)) << op.name << " → " << routineName(p.routine);
      } else if (p.convolves()) {
        int n = p.kernel.n;
        EXPECT_TRUE(n == 3 || n == 5 || n == 7) << op.name;
        EXPECT_EQ(p.kernel.first.size(), static_cast<std::size_t>(n * n)) << op.name;
        EXPECT_TRUE(p.kernel.second.empty() || p.kernel.second.size() == p.kernel.first.size()) << op.name;
        EXPECT_EQ(op.family, Family::Convolution) << op.name;
      }
    }
}

TEST(OperationTable, NamesAreExactSaveUnblur) {
  EXPECT_NE(findOperation("Blur"), nullptr);
  EXPECT_EQ(findOperation("blur"), nullptr);
  EXPECT_EQ(findOperation("Blur "), nullptr);
  EXPECT_NE(findOperation("unblur"), nullptr);
  EXPECT_NE(findOperation("UNBLUR"), nullptr);
  // Compares the pointers, so both spellings have to lead to the same entry and not to two alike.
  EXPECT_EQ(findOperation("unblur"), findOperation("Unblur"));
  EXPECT_NE(findOperation("Rotate"), nullptr);
  for (const char* special : {"OffsetDisplace", "Cropper", "Merger", "Combine", "Split", "SplitRGB", ""})
    EXPECT_EQ(findOperation(special), nullptr) << special;
}

TEST(OperationTable, CharacterFlagsAndWindowSizes) {
  struct Case {
    const char* name;
    ArgumentBlock block;
    RoutineId routine;
    // Expected argument 0 after defaults and clamping. Window sizes are held to 1 to 31, so "1000"
    // gives 31 and "-4" gives 1; an even size such as 12 is left as it is. Spatial masks run from
    // 0 to 3.
    int value;
  } cases[] = {
      {"Mirror", ArgumentBlock::fromFields({"1"}), RoutineId::mirror, 1},
      {"Mirror", ArgumentBlock::fromFields({"0"}), RoutineId::mirror, 0},
      {"Mirror", ArgumentBlock::fromBytes("1xyz"), RoutineId::mirror, 1},
      {"Mirror", ArgumentBlock::fromBytes(""), RoutineId::mirror, 0},
      {"Mirror", ArgumentBlock(), RoutineId::mirror, 0},
      {"Rotate90", ArgumentBlock::fromFields({"1"}), RoutineId::rotate90, 1},
      {"Median", ArgumentBlock::fromFields({"5"}), RoutineId::median, 5},
      {"Median", ArgumentBlock::fromFields({"12"}), RoutineId::median, 12},   // the whole number counts
      {"Median", ArgumentBlock::fromFields({"a"}), RoutineId::median, 3},     // not a size: the default
      {"Median", ArgumentBlock(), RoutineId::median, 3},
      {"Minimum", ArgumentBlock::fromFields({"0"}), RoutineId::minimum, 1},
      {"Maximum", ArgumentBlock::fromFields({"-4"}), RoutineId::maximum, 1},
      {"Opening", ArgumentBlock::fromFields({"1000"}), RoutineId::opening, 31},
      {"Closing", ArgumentBlock::fromBytes("7"), RoutineId::closing, 7},
      // The statistical edge detectors' sizes are held to the same window, and the spatial masks to
      // the four there are.
      {"Edge Detect (Range)", ArgumentBlock::fromFields({"1000"}), RoutineId::range_edge_detect, 31},
      {"Edge Detect (Ledge)", ArgumentBlock::fromFields({"-3"}), RoutineId::ledge_edge_detect, 1},
      {"Edge Detect (Homogenity)", ArgumentBlock(), RoutineId::homogenity_edge_detect, 3},
      {"Edge Detect (Variance)", ArgumentBlock::fromFields({"0", "2"}), RoutineId::variance_edge_detect, 1},
      {"Spatial Erode", ArgumentBlock::fromFields({"9", "1", "1"}), RoutineId::spatial_erode, 3},
      {"Spatial Crack", ArgumentBlock::fromFields({"-1", "1", "1"}), RoutineId::spatial_crack, 0},
  };
  for (const auto& c : cases) {
    Plan p = planOf(c.name, c.block);
    EXPECT_EQ(p.routine, c.routine) << c.name;
    EXPECT_EQ(arg<int>(p, 0), c.value) << c.name << " \"" << c.block.bytes() << '"';
  }
}

TEST(OperationTable, ClampsConversionsAndChoicesOfTheTable) {
  auto block = [](std::initializer_list<std::string_view> f) { return ArgumentBlock::fromFields(f); };
  // Foil variant 3 computes nothing; 0, 1, 2 choose their routines.
  EXPECT_TRUE(planOf("Foil Pattern", block({"1", "0", "0", "0", "3"})).computesNothing());
  EXPECT_EQ(planOf("Foil Pattern", block({"1", "0", "0", "0", "0"})).routine, RoutineId::pattern_foil);
  EXPECT_EQ(planOf("Foil Pattern", block({"1", "0", "0", "0", "1"})).routine, RoutineId::pattern_foil2);
  EXPECT_EQ(planOf("Foil Pattern", block({"1", "0", "0", "0", "2"})).routine, RoutineId::pattern_cushions);
  EXPECT_EQ(arg<float>(planOf("Foil Pattern", block({"1", "0", "0", "0", "1"})), 4), 0.7853981f);
  // Bars: the orientation word.
  EXPECT_EQ(arg<int>(planOf("Bars Pattern", block({"1", "0", "0", "0", "Horizontal", "4"})), 5), 0);
  EXPECT_EQ(arg<int>(planOf("Bars Pattern", block({"1", "0", "0", "0", "horizontal", "4"})), 5), 1);
  EXPECT_EQ(arg<int>(planOf("Bars Pattern", block({"1", "0", "0", "0", "Horizontal", "4"})), 4), 4);
  // Strength scaling and inversion.
  EXPECT_EQ(arg<int>(planOf("Pinch", block({"25", "1", "1", "1"})), 2), -2);
  EXPECT_EQ(arg<int>(planOf("Pinch", block({"-2147483648", "1", "1", "1"})), 2), 214748364);
  // Bump scales without inverting: -19 / 10 is -1. Its strength is the first field but argument 2,
  // after the centre.
  EXPECT_EQ(arg<int>(planOf("Bump", block({"-19", "1", "1"})), 2), -1);
  // Centres are kept inside the image.
  Plan bump = planOf("Bump", block({"10", "500", "-3"}));
  EXPECT_EQ(arg<int>(bump, 0), 99);
  EXPECT_EQ(arg<int>(bump, 1), 0);
  // Spiral with only its centre: the reals default to 1.0; out-of-range reals are brought in.
  Plan spiral = planOf("Spiral", block({"150", "20"}));
  EXPECT_EQ(arg<int>(spiral, 0), 99);
  EXPECT_EQ(arg<int>(spiral, 1), 20);
  EXPECT_EQ(arg<float>(spiral, 2), 1.0f);
  EXPECT_EQ(arg<float>(spiral, 3), 1.0f);
  EXPECT_EQ(arg<float>(spiral, 4), 1.0f);
  // 11 is cut to 10 and -1 is raised to 0, but -0.5 in the fifth field gives 1.0 and not 0, so the
  // third real has a low end of its own.
  Plan spiral2 = planOf("Spiral", block({"1", "1", "11", "-1", "-0.5", "7"}));
  EXPECT_EQ(arg<float>(spiral2, 2), 10.0f);
  EXPECT_EQ(arg<float>(spiral2, 3), 0.0f);
  EXPECT_EQ(arg<float>(spiral2, 4), 1.0f);
  EXPECT_EQ(arg<int>(spiral2, 5), 1);
  EXPECT_EQ(arg<float>(planOf("Spiral", block({"1", "1", "1", "1", "12"})), 4), 10.0f);
  // Anamorph's 90 degrees.
  EXPECT_EQ(arg<double>(planOf("Anamorph", block({"1", "90"})), 1), 91.0);
  EXPECT_EQ(arg<double>(planOf("Anamorph", block({"1", "89"})), 1), 89.0);
  // Creep's windows.
  Plan creep = planOf("Creep", block({"1", "1", "10"}));
  // Pairs of argument index and expected value. Three fields make six arguments here, so the
  // routine's argument list can't be read off the block.
  for (auto [k, v] : {std::pair{0, 2}, {1, 10}, {2, 1}, {3, 5}, {4, 7}, {5, 1}}) EXPECT_EQ(arg<int>(creep, k), v) << k;
  // Kool Koi cells.
  EXPECT_EQ(arg<int>(planOf("Kool Koi", block({"9"})), 0), 1);
  EXPECT_EQ(arg<int>(planOf("Kool Koi", block({"25"})), 1), 3);
  // Grid's F7.
  const auto grid = [&](const char* f7) { return arg<int>(planOf("Grid Pattern", block({"1", "2", "3", "4", "5", "6", f7})), 6); };
  EXPECT_EQ(grid("99"), 100);
  EXPECT_EQ(grid("98"), 98);
  // Parquet's colours are all factors, colour 2's green (F9) too: unscaled it wrapped the panels' green.
  Plan parquet = planOf("Parquet Pattern", block({"1", "0", "0", "0", "255", "0", "0", "0", "51", "0", "0", "0", "0", "0",
                                                  "0", "255", "2", "0.5", "0.1", "0.2", "1"}));
  EXPECT_EQ(arg<float>(parquet, 4), 1.0f);
  EXPECT_EQ(arg<float>(parquet, 8), 0.2f);
  EXPECT_EQ(arg<float>(parquet, 15), 1.0f);
  EXPECT_EQ(arg<int>(parquet, 16), 2);
  EXPECT_EQ(arg<float>(parquet, 17), 0.5f);
  EXPECT_EQ(arg<int>(parquet, 20), 1);
  // Sine wave's counts.
  Plan sine = planOf("Sine Wave Pattern", block({"1", "2", "3", "4", "5", "6", "7", "255", "0", "51", "0", "2.5", "-3", "0.25"}));
  EXPECT_EQ(arg<float>(sine, 7), 1.0f);
  EXPECT_EQ(arg<float>(sine, 9), 0.2f);
  EXPECT_EQ(arg<int>(sine, 10), 1);
  EXPECT_EQ(arg<int>(sine, 11), 1);
  EXPECT_EQ(arg<float>(sine, 12), 2.5f);
  EXPECT_EQ(arg<float>(sine, 13), 0.25f);
  // Threshold: the window's 100 % (256) stays a gray level, -1 (all white) stays below every one;
  // the second field picks the routine.
  Plan threshold = planOf("Threshold", block({"256", "0"}));
  EXPECT_EQ(threshold.routine, RoutineId::threshold);
  EXPECT_EQ(arg<int>(threshold, 0), 255);
  EXPECT_EQ(arg<int>(planOf("Threshold", block({"-1"})), 0), -1);
  EXPECT_EQ(arg<int>(planOf("Threshold", block({"-7"})), 0), -1);
  EXPECT_EQ(planOf("Threshold", block({"128", "1"})).routine, RoutineId::threshold_primary);
  // Negate hands its "Partial" box on.
  EXPECT_EQ(arg<int>(planOf("Negate", block({"1"})), 0), 1);
  EXPECT_EQ(arg<int>(planOf("Negate", ArgumentBlock()), 0), 0);
  // Percent scalings and the reals of hue and saturation.
  EXPECT_EQ(arg<float>(planOf("Brightness", block({"100"})), 0), 255.0f);
  EXPECT_EQ(arg<float>(planOf("Brightness", block({"-40"})), 0), 0.0f) << "only the top of a channel is clamped";
  // Missing reals default to 0.0 here, unlike Spiral's, which default to 1.0.
  Plan hue = planOf("Hue and Saturation", block({"0.5"}));
  EXPECT_EQ(arg<float>(hue, 0), 0.5f);
  EXPECT_EQ(arg<float>(hue, 1), 0.0f);
  EXPECT_EQ(arg<float>(hue, 2), 0.0f);
  // Variance without a scale: the variance itself.
  EXPECT_EQ(arg<float>(planOf("Edge Detect (Variance)", block({"5"})), 1), 1.0f);
  // Reordered and fixed arguments.
  Plan enhance = planOf("Enhance", block({"40"}));
  EXPECT_EQ(arg<int>(enhance, 0), 3);
  EXPECT_EQ(arg<int>(enhance, 1), 40);
  // The routine takes the fields in reverse, 40 and 6 arriving as 6 and 40. Flicker below does the
  // same with 4 and 9 and adds a third argument.
  Plan disolve = planOf("Disolve", block({"40", "6"}));
  EXPECT_EQ(arg<int>(disolve, 0), 6);
  EXPECT_EQ(arg<int>(disolve, 1), 40);
  Plan flicker = planOf("Flicker", block({"4", "9"}));
  EXPECT_EQ(arg<int>(flicker, 0), 9);
  EXPECT_EQ(arg<int>(flicker, 1), 4);
  EXPECT_EQ(arg<float>(flicker, 2), 1.0f);
  EXPECT_EQ(planOf("Pixel Draw", block({"3"})).routine, RoutineId::flicker);
  Plan rods = planOf("Rods Pattern", block({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  // Nine fields make eleven arguments: the seventh moves ahead of the fifth and sixth, and the
  // eighth is handed over three times. Distinct field values make a mix-up visible.
  const int rodsExpected[] = {1, 2, 3, 4, 7, 5, 6, 8, 8, 8, 9};
  for (std::size_t k = 0; k < 11; ++k) EXPECT_EQ(arg<int>(rods, k), rodsExpected[k]) << k;
  Plan streak = planOf("Streak", block({"9", "2", "45", "50", "3", "0.5", "2", "0"}));
  EXPECT_EQ(streak.routine, RoutineId::streak_bw);
  EXPECT_EQ(arg<int>(streak, 3), 0);
  EXPECT_EQ(arg<int>(streak, 5), 1);
  // The fourth field picks the routine, 1 for the exterior outline and 0 for the interior one.
  EXPECT_EQ(planOf("Outline", block({"1", "2", "3", "1"})).routine, RoutineId::exterior_outline);
  EXPECT_EQ(planOf("Outline", block({"1", "2", "3", "0"})).routine, RoutineId::interior_outline);
  EXPECT_EQ(planOf("Bottle Bottom", block({"1", "128", "2"})).routine, RoutineId::bottle2);
  EXPECT_EQ(arg<float>(planOf("Bottle Bottom", block({"1", "128", "0"})), 0), 0.5f);
}

TEST(OperationTable, KernelChoices) {
  auto block = [](std::initializer_list<std::string_view> f) { return ArgumentBlock::fromFields(f); };
  // Blur with 4 and 9: size 3, variant 0.
  Plan blur = planOf("Blur", block({"4", "9"}));
  EXPECT_EQ(blur.kernel.n, 3);
  EXPECT_EQ(blur.kernel.first, (std::vector<int>{1, 1, 1, 1, 8, 1, 1, 1, 1}));
  EXPECT_FALSE(blur.kernel.absolute);
  // Sizes belong to the operation: 7 falls back to 3 for Blur but is kept for Shatter.
  EXPECT_EQ(planOf("Blur", block({"7", "1"})).kernel.n, 3);
  EXPECT_EQ(planOf("Shatter", block({"7", "1"})).kernel.n, 7);
  // Difference: variant 3 has no table of its own and takes variant 0's.
  Plan difference = planOf("Edge Detect (Difference)", block({"3", "3"}));
  EXPECT_EQ(difference.kernel.first, (std::vector<int>{0, -1, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_TRUE(difference.kernel.absolute);
  EXPECT_EQ(planOf("Edge Detect (Difference)", block({"5", "2"})).kernel.first[4], -1);
  // Directions outside 0..7 select no kernel.
  EXPECT_TRUE(planOf("Edge Detect (Gradient)", block({"3", "8"})).computesNothing());
  EXPECT_TRUE(planOf("Emboss (Directional)", block({"3", "-1"})).computesNothing());
  EXPECT_EQ(planOf("Emboss (Directional)", block({"99", "7"})).kernel.n, 3);
  EXPECT_TRUE(planOf("Edge Detect (Gradient)", block({"3", "2"})).kernel.absolute);
  // Sobel needs a pair of kernels, so the second one has to be filled even when no block arrives
  // and the defaults choose.
  EXPECT_FALSE(planOf("Edge Detect (Sobel)", ArgumentBlock()).kernel.second.empty());
  EXPECT_TRUE(planOf("Edge Detect (Laplacian)", ArgumentBlock()).kernel.absolute);
}
