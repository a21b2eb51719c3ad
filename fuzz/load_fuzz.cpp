// Any bytes as an image file through the whole load path: detection, the reader the signature table
// picks, the fall-backs, the row turn and the hand-over to the keeper. Whatever arrives in the keeper
// must hold the planes its size says.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/library.h"
#include "core/options.h"
#include "core/task_command_handler.h"
#include "image/image_keeper.h"
#include "image/load.h"

using namespace k5;

namespace {

struct Program {
  ZazOptions options;
  library registry;
  TaskCommandHandler exec;
  std::string folder;
  Program() {
    // The load writes its error note "msg.txt" into the working folder: keep that out of the tree.
    char pattern[] = "/tmp/k5fuzzload.XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    folder = pattern;
    _options = &options;
    _library = &registry;
    _exec = &exec;
    registerImageEventHandlers(exec);
    options.set("imageAlphaOnDemand", "None");
  }
};

Program* program = nullptr;

void checkPlanes(const image_keeper& k) {
  const std::size_t n = static_cast<std::size_t>(k.width()) * static_cast<std::size_t>(k.height());
  if (k.width() <= 0 || k.height() <= 0) std::abort();
  if (k.raw8() && (k.raw8()->size() < n || !k.rgb() || k.rgb()->size() < kPaletteSize)) std::abort();
  if (k.raw24() && k.raw24()->size() < 3 * n) std::abort();
  if (k.raw48() && k.raw48()->size() < 3 * n) std::abort();
  if (k.alpha8() && k.alpha8()->size() < n) std::abort();
  if (k.alpha16() && k.alpha16()->size() < n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  planeByteLimit() = 1 << 18;  // big enough for every code path, small enough to stay fast
  program = new Program;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = program->folder + "/input";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  image_keeper keeper;
  keeper.load(path, false, true);
  if (keeper.isBusy()) std::abort();
  checkPlanes(keeper);
  return 0;
}
