// Times our JPEG paths on one file, for bench/jpeg.sh, which times libjpeg-turbo's tools beside it.
//
//   jpeg_bench decode FILE RUNS          the 8-bit reader into planes
//   jpeg_bench encode PPM RUNS OUT       planes (bottom-up, as the save worker hands them) to JPEG q90
//   jpeg_bench thumbnail FILE RUNS DIR   a thumbnail-mode load: decode, row turn, reduction, signature
//                                        sums, database record and the .qzi written into DIR
// Prints the best time of RUNS in seconds.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "best_time.h"
#include "core/library.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/task_command_handler.h"
#include "formats/formats.h"
#include "image/catalogue.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/files.h"

using namespace k5;

using bench::best;

namespace {

struct BenchDatabase : LoadCatalogue {
  std::string icons;
  void addBytesRead(const std::string&, std::int64_t) override {}
  void addBytesWrite(const std::string&, std::int64_t) override {}
  std::optional<FileFacts> noteLoaded(const std::string&, bool) override { return std::nullopt; }
  std::string iconFolder() override { return icons; }
  std::int32_t addDirectory(const std::string&) override { return 1; }
  std::int32_t findFileOI(const std::string&) override { return 0; }
  std::string fileDesc(std::int32_t) override { return ""; }
  void addFile(const ZazDiskFile&) override {}
};
BenchDatabase database;

bool readPpm(const std::string& path, int& w, int& h, Plane8& rgb) {
  auto bytes = pf::readFile(path);
  if (!bytes) return false;
  int maxval = 0, used = 0;
  if (std::sscanf(bytes->c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return false;
  std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  std::size_t at = static_cast<std::size_t>(used) + 1;
  if (bytes->size() < at + n) return false;
  rgb = std::make_shared<Bytes>(bytes->begin() + static_cast<std::ptrdiff_t>(at), bytes->begin() + static_cast<std::ptrdiff_t>(at + n));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: jpeg_bench decode FILE RUNS | encode PPM RUNS OUT | thumbnail FILE RUNS DIR\n");
    return 2;
  }
  std::string mode = argv[1], file = argv[2];
  int runs = std::atoi(argv[3]);
  ZazOptions options;
  _options = &options;
  library registry;
  _library = &registry;
  TaskCommandHandler exec;
  _exec = &exec;
  registerImageEventHandlers(exec);
  double seconds = 0;

  if (mode == "decode") {
    seconds = best(runs, [&] {
      AsyncLoadData r;
      r.sync = true;
      if (jpeg_import_main(file, r)) std::exit(1);
    });
  } else if (mode == "encode" && argc > 4) {
    AsyncSaveData s;
    s.sync = true;
    s.quality = 90;
    s.rowsBottomUp = true;
    if (!readPpm(file, s.width, s.height, s.raw24)) return 1;
    turnRows(*s.raw24, s.width, s.height, 3);
    seconds = best(runs, [&] {
      if (jpeg_export_main(argv[4], s)) std::exit(1);
    });
  } else if (mode == "thumbnail" && argc > 4) {
    database.icons = argv[4];
    _catalogue = &database;
    _iconFolder = [] { return database.icons; };
    std::string qzi = iconFullName(file);
    seconds = best(runs, [&] {
      pf::removeFile(qzi);
      image_keeper k;
      k.load(file, true, true);
      if (k.width() != 140 || !pf::fileExists(qzi)) std::exit(1);
      discardPendingEvents();
    });
  } else {
    return 2;
  }
  std::printf("%.4f\n", seconds);
  return 0;
}
