// Times conv24to8 on a PPM picture (one run per row, as the keeper passes an image) and writes the
// reduced picture as a PPM, so its result can be looked at or compared.
//
//   k5_conv24to8_bench IN.ppm [OUT.ppm]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/conv24to8.h"
#include "platform/os/files.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: k5_conv24to8_bench IN.ppm [OUT.ppm]\n");
    return 2;
  }
  auto file = pf::readFile(argv[1]);
  int w = 0, h = 0, maxval = 0, used = 0;
  if (!file || std::sscanf(file->c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255 || w <= 0 ||
      h <= 0 || file->size() < static_cast<std::size_t>(used) + 1 + static_cast<std::size_t>(w) * h * 3) {
    std::fprintf(stderr, "k5_conv24to8_bench: %s is not an 8-bit P6 file\n", argv[1]);
    return 1;
  }
  const auto* rgb = reinterpret_cast<const std::uint8_t*>(file->data() + used + 1);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h), palette(768);
  auto start = std::chrono::steady_clock::now();
  int result = k5::conv24to8(out.data(), rgb, palette.data(), w, h, 256);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result != 0) {
    std::fprintf(stderr, "k5_conv24to8_bench: the reduction failed\n");
    return 1;
  }
  std::printf("conv24to8 %dx%d: %.3f s\n", w, h, seconds);
  if (argc > 2) {
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.reserve(ppm.size() + out.size() * 3);
    for (std::uint8_t i : out) ppm.append({static_cast<char>(palette[i]), static_cast<char>(palette[256 + i]), static_cast<char>(palette[512 + i])});
    if (!pf::writeFileAtomic(argv[2], ppm)) return 1;
  }
  return 0;
}
