#pragma once
// Convolution kernels of the named filters: the program's fixed tables and the kernels built from an
// operation's fields. A kernel is n × n integers row by row; the first row weights the plane row
// below the pixel (rows are stored bottom-up).

#include <span>
#include <vector>

namespace k5 {

// What the shared convolution step of a task computes: nothing (no first kernel), one kernel, or
// two kernels combined as a gradient magnitude.
struct KernelState {
  int n = 3;
  std::vector<int> first, second;
  bool absolute = false;  // the edge detectors' flag; the convolution is the same either way
  bool empty() const { return first.empty(); }
};

namespace kernels {

// The fixed tables, 3 × 3 unless said otherwise.
extern const int kSharpen[9], kSmooth[9], kLaplacian[9];
extern const int kDifference3[3][9], kDifference5[3][25];
extern const int kSobel[2][9], kKirsch[2][9], kPrewitt[2][9];
extern const int kGradient[8][9], kEmboss[8][9];

// Every fixed table with its name and size, for checks that cover them all.
struct NamedKernel {
  const char* name;
  int n;
  std::span<const int> values;
};
std::vector<NamedKernel> allFixed();

// Builders. Each takes a size the operation has already brought into its range (3 or 5; 3, 5 or 7
// for shatter) and returns n × n values.
std::vector<int> shatter(int n, bool diagonal);
std::vector<int> blur(int n, int variant);
std::vector<int> unblur(int n, int variant);
std::vector<int> lowPass(int n, int centre, bool cross);
std::vector<int> highPass(int n, int centre, int neighbour);
std::vector<int> fixed(std::span<const int> values);

}  // namespace kernels
}  // namespace k5
