#include "image/kernels.h"

namespace k5::kernels {

const int kSharpen[9] = {-1, -1, -1, -1, 36, -1, -1, -1, -1};
const int kSmooth[9] = {1, 1, 1, 1, 2, 1, 1, 1, 1};
const int kLaplacian[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};

const int kDifference3[3][9] = {
    {0, -1, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0, -1, 1, 0, 0, 0, 0},
    {0, 0, -1, 0, 1, 0, 0, 0, 0},
};
const int kDifference5[3][25] = {
    {0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

const int kSobel[2][9] = {{1, 2, 1, 0, 0, 0, -1, -2, -1}, {1, 0, -1, 2, 0, -2, 1, 0, -1}};
const int kKirsch[2][9] = {{5, 5, 5, -3, 0, -3, -3, -3, -3}, {-3, -3, 5, -3, 0, 5, -3, -3, 5}};
const int kPrewitt[2][9] = {{-1, -1, -1, 0, 0, 0, 1, 1, 1}, {1, 0, -1, 1, 0, -1, 1, 0, -1}};

const int kGradient[8][9] = {
    {1, 1, 1, 1, -2, 1, -1, -1, -1},  {1, 1, 1, -1, -2, 1, -1, -1, 1}, {-1, 1, 1, -1, -2, 1, -1, 1, 1},
    {-1, -1, 1, -1, -2, 1, 1, 1, 1},  {-1, -1, -1, 1, -2, 1, 1, 1, 1}, {1, -1, -1, 1, -2, -1, 1, 1, 1},
    {1, 1, -1, 1, -2, -1, 1, 1, -1},  {1, 1, 1, 1, -2, -1, 1, -1, -1},
};
const int kEmboss[8][9] = {
    {1, 1, 1, 0, -2, 0, -1, -1, -1},  {0, 1, 1, -1, -2, 1, -1, -1, 0}, {-1, 0, 1, -1, -2, 1, -1, 0, 1},
    {-1, -1, 0, -1, -2, 1, 0, 1, 1},  {-1, -1, -1, 0, -2, 0, 1, 1, 1}, {0, -1, -1, 1, -2, -1, 1, 1, 0},
    {1, 0, -1, 1, -2, -1, 1, 0, -1},  {1, 1, 0, 1, -2, -1, 0, -1, -1},
};

std::vector<NamedKernel> allFixed() {
  std::vector<NamedKernel> all = {{"Sharpen", 3, kSharpen}, {"Smooth", 3, kSmooth}, {"Laplacian", 3, kLaplacian}};
  for (int v = 0; v < 3; ++v) all.push_back({"Difference 3", 3, kDifference3[v]});
  for (int v = 0; v < 3; ++v) all.push_back({"Difference 5", 5, kDifference5[v]});
  for (int i = 0; i < 2; ++i) {
    all.push_back({"Sobel", 3, kSobel[i]});
    all.push_back({"Kirsch", 3, kKirsch[i]});
    all.push_back({"Prewitt", 3, kPrewitt[i]});
  }
  for (int d = 0; d < 8; ++d) {
    all.push_back({"Gradient", 3, kGradient[d]});
    all.push_back({"Emboss", 3, kEmboss[d]});
  }
  return all;
}

std::vector<int> fixed(std::span<const int> values) { return {values.begin(), values.end()}; }

std::vector<int> shatter(int n, bool diagonal) {
  std::vector<int> k(static_cast<std::size_t>(n * n), 0);
  auto set = [&](int i) { k[static_cast<std::size_t>(i)] = 1; };
  if (diagonal) {
    set(0), set(n - 1), set(n * n - n), set(n * n - 1);
  } else {
    // The vertical pair touches the centre while the horizontal pair sits at the ends of the centre
    // row; for n = 3 both are the four neighbours.
    int c = n * n / 2;
    set(c - n), set(c + n), set(c - n / 2), set(c + n / 2);
  }
  return k;
}

std::vector<int> blur(int n, int variant) {
  static const int cell[4] = {1, 1, 2, 3}, centre[4] = {8, 1, 1, 1};
  std::vector<int> k(static_cast<std::size_t>(n * n), cell[variant]);
  k[static_cast<std::size_t>(n * n / 2)] = centre[variant];
  return k;
}

std::vector<int> unblur(int n, int variant) {
  static const int cell[4] = {-1, -1, -2, -3}, centre3[4] = {8, 9, 9, 9};
  std::vector<int> k(static_cast<std::size_t>(n * n), cell[variant]);
  k[static_cast<std::size_t>(n * n / 2)] = n == 3 ? centre3[variant] : 25;
  return k;
}

std::vector<int> lowPass(int n, int centre, bool cross) {
  std::vector<int> k(static_cast<std::size_t>(n * n), 1);
  int c = n * n / 2;
  k[static_cast<std::size_t>(c)] = centre;
  if (cross)
    for (int i : {c - n, c - 1, c + 1, c + n}) k[static_cast<std::size_t>(i)] = centre / 2;
  return k;
}

std::vector<int> highPass(int n, int centre, int neighbour) {
  std::vector<int> k(static_cast<std::size_t>(n * n), n == 3 ? 0 : neighbour);
  int c = n * n / 2;
  if (n == 3) {
    for (int i : {c - 3, c - 1, c + 1, c + 3}) k[static_cast<std::size_t>(i)] = neighbour;
  } else {
    for (int i : {0, n - 1, n * n - n, n * n - 1}) k[static_cast<std::size_t>(i)] = 0;
  }
  k[static_cast<std::size_t>(c)] = centre;
  return k;
}

}  // namespace k5::kernels
