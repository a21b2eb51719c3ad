// Times our PNG and GIF paths on one file, for bench/png_gif.sh, which times netpbm's tools beside it.
//
//   png_gif_bench png-decode FILE RUNS       the PNG reader into planes
//   png_gif_bench png-encode PPM RUNS OUT    a 24-bit picture to PNG at level 9 (None, Sub, Paeth),
//                                            the encoder alone writing into an open file
//   png_gif_bench png-save PPM RUNS OUT      the same through the writer entry: a temporary file,
//                                            flushed to the disk and renamed over OUT
//   png_gif_bench gif-decode FILE RUNS       the GIF reader into raw8 and its palette
//   png_gif_bench palette PPM OUT            the picture in 256 colours (3 bits red and green, 2 blue,
//                                            with ordered dither), as PPM,
//                                            for an outside GIF encoder
// Prints the best time of RUNS in seconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "best_time.h"
#include "formats/formats.h"
#include "formats/png.h"
#include "platform/os/files.h"
#include "raster/records.h"

using namespace k5;

using bench::best;

namespace {

struct Picture {
  int width = 0, height = 0;
  Plane8 rgb;
};

// A P6 file of maxval 255, the only kind the benchmark makes.
std::optional<Picture> readPpm(const std::string& path) {
  auto bytes = pf::readFile(path);
  if (!bytes) return std::nullopt;
  int w = 0, h = 0, maxval = 0, used = 0;
  if (std::sscanf(bytes->c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return std::nullopt;
  std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  std::size_t at = static_cast<std::size_t>(used) + 1;
  if (bytes->size() < at + n) return std::nullopt;
  Picture p{w, h, std::make_shared<Bytes>(bytes->begin() + static_cast<std::ptrdiff_t>(at),
                                          bytes->begin() + static_cast<std::ptrdiff_t>(at + n))};
  return p;
}

int fail(const char* what) {
  std::fprintf(stderr, "png_gif_bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: png-decode FILE RUNS | png-encode|png-save PPM RUNS OUT | gif-decode FILE RUNS | palette PPM OUT");
  std::string command = argv[1], in = argv[2];
  if (command == "palette") {
    auto p = readPpm(in);
    if (!p) return fail("cannot read the picture");
    Bytes& rgb = *p->rgb;
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    auto level = [](int v, int threshold, int levels) {
      int step = 255 / (levels - 1);
      int q = std::min(levels - 1, (v + threshold * step / 16) / step);
      return static_cast<std::uint8_t>(q * 255 / (levels - 1));
    };
    for (int y = 0; y < p->height; ++y)
      for (int x = 0; x < p->width; ++x) {
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p->width) + static_cast<std::size_t>(x)) * 3;
        int t = kBayer[y % 4][x % 4];
        rgb[i] = level(rgb[i], t, 8);
        rgb[i + 1] = level(rgb[i + 1], t, 8);
        rgb[i + 2] = level(rgb[i + 2], t, 4);
      }
    // A picture rarely holds every combination; the first pixels of the top row show all 256.
    for (int c = 0; c < 256 && c < p->width; ++c) {
      auto i = static_cast<std::size_t>(c) * 3;
      rgb[i] = static_cast<std::uint8_t>((c >> 5) * 255 / 7);
      rgb[i + 1] = static_cast<std::uint8_t>((c >> 2 & 7) * 255 / 7);
      rgb[i + 2] = static_cast<std::uint8_t>((c & 3) * 255 / 3);
    }
    std::string head = "P6\n" + std::to_string(p->width) + " " + std::to_string(p->height) + "\n255\n";
    std::string body(rgb.begin(), rgb.end());
    return pf::writeFileAtomic(argv[3], head + body) ? 0 : fail("cannot write the picture");
  }
  int runs = std::max(1, std::atoi(argv[3]));
  const char* error = nullptr;
  double t = 0;
  if (command == "png-decode" || command == "gif-decode") {
    auto reader = command == "png-decode" ? png_import_main : gif_import_main;
    t = best(runs, [&] {
      AsyncLoadData r;
      r.sync = true;
      error = reader(in, r);
    });
  } else if ((command == "png-encode" || command == "png-save") && argc > 4) {
    auto p = readPpm(in);
    if (!p) return fail("cannot read the picture");
    bool save = command == "png-save";
    t = best(runs, [&] {
      AsyncSaveData r;
      r.sync = true;
      r.width = p->width;
      r.height = p->height;
      r.raw24 = p->rgb;
      if (save) {
        error = png_export_main(argv[4], r);
        return;
      }
      r.file = std::fopen(argv[4], "wb");
      error = r.file ? WritePNG(r) : "cannot create the file";
      if (r.file && std::fclose(r.file) != 0 && !error) error = "cannot write the file";
    });
  } else {
    return fail("unknown command");
  }
  if (error) return fail(error);
  std::printf("%.4f\n", t);
  return 0;
}
