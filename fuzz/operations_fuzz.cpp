// Argument blocks reach the routines from windows, canvases and scripts: every routine that computes
// takes any block on small 8-, 24- and 48-bit pictures without undefined behaviour, and its result
// keeps the picture's size (the quarter turn's swapped), or, for the effects that grow the canvas
// around the shape, holds the whole picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/argument_block.h"
#include "image/image_keeper.h"
#include "image/operation_table.h"
#include "image/perform_task.h"
#include "raster/planes.h"

namespace {

k5::image_keeper& picture(int kind) {
  static k5::image_keeper* pictures[3] = {};
  if (!pictures[kind]) {
    constexpr int w = 5, h = 3;
    auto* k = new k5::image_keeper;
    k5::Planes p;
    if (kind == 0) {
      p.raw8 = k5::newPlane8(w * h);
      p.rgb = k5::newPlane8(k5::kPaletteSize);
      for (std::size_t i = 0; i < p.raw8->size(); ++i) (*p.raw8)[i] = static_cast<std::uint8_t>(i * 37);
      for (std::size_t i = 0; i < p.rgb->size(); ++i) (*p.rgb)[i] = static_cast<std::uint8_t>(i * 11);
    } else if (kind == 1) {
      p.raw24 = k5::newPlane8(w * h * 3);
      for (std::size_t i = 0; i < p.raw24->size(); ++i) (*p.raw24)[i] = static_cast<std::uint8_t>(i * 53);
    } else {
      p.raw48 = k5::newPlane16(w * h * 3);
      for (std::size_t i = 0; i < p.raw48->size(); ++i) (*p.raw48)[i] = static_cast<std::uint16_t>(i * 4099);
    }
    p.alpha8 = k5::newPlane8(w * h, 200);
    k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
    pictures[kind] = k;
  }
  return *pictures[kind];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fields can ask for canvases of any size (a shadow a billion pixels away, a glow of radius 1500 is
  // ten million pixels of distances): refusing planes over 4 MiB keeps each input cheap under the
  // sanitizers, as the readers' targets do.
  static const bool installed = (k5::installOperationRoutines(), k5::planeByteLimit() = std::int64_t{4} << 20, true);
  (void)installed;
  if (size == 0) return 0;
  // The first byte picks the operation and the rectangle, the rest is the block.
  const auto& table = k5::operationTable();
  const k5::OperationEntry& op = table[data[0] % table.size()];
  const k5::ArgumentBlock block =
      k5::ArgumentBlock::fromBytes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  // Some fields set the amount of honest work, not only its outcome: the pair filters repeat their
  // pass as often as asked (a picture need not settle), and a pattern draws at least one element of
  // the asked size, wrapped around the picture, whatever the picture's size. Two billion passes or
  // one loop 35000 pixels wide take hours under the sanitizers; those fields stay small here.
  const bool pairFilter = op.name == "Disolve" || op.name == "Disolve Blurred" || op.name == "Similarity" ||
                          op.name == "Highlight Difference";
  if (pairFilter || op.family == k5::Family::Pattern) {
    k5::FieldReader fields(block);
    for (std::size_t k = 0; k < 16; ++k) {
      int v = 0;
      // A field that reads no number still counts: the fields are taken by position.
      if (fields.readInt(v) && (pairFilter ? k == 1 && v > 1000 : v > 1000 || v < -1000)) return 0;
    }
  }
  for (int kind = 0; kind < 3; ++kind) {
    k5::image_keeper& source = picture(kind);
    const int w = source.width(), h = source.height();
    const bool part = (data[0] & 0x80) != 0;
    k5::AsyncTaskData record;
    record.name = std::string(op.name);
    record.args = block;
    record.source = k5::taskSnapshot(source);
    record.working = k5::taskSnapshot(source);
    record.work.currentSource = record.source.get();
    record.work.working = record.working.get();
    record.work.task = record.work.result =
        part ? k5::TaskRectangle{1, 1, 3, 1, w, h} : k5::TaskRectangle{0, 0, w - 1, h - 1, w, h};
    record.work.threads = 1;
    if (k5::runTask(record) != k5::TaskOutcome::Computed) continue;
    const k5::TaskRectangle& r = record.work.result;
    const bool grows = op.name == "Drop Shadow" || op.name == "Glow" || op.name == "Surround";
    if (grows ? r.width < w || r.height < h : static_cast<long>(r.width) * r.height != static_cast<long>(w) * h)
      std::abort();
    if (r.x1 < 0 || r.y1 < 0 || r.x2 >= r.width || r.y2 >= r.height || r.x1 > r.x2 || r.y1 > r.y2) std::abort();
  }
  return 0;
}
