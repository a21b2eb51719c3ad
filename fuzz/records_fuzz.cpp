// Any bytes as the windows' part of an objects file: keeper records, canvas records, editor records
// and image holder records in any order. Whatever a canvas record binds must be a keeper read from the
// same bytes, each at most once as an overlay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/library.h"
#include "display/canvas/canvas_record.h"
#include "display/editor/editor_record.h"
#include "display/viewers/holder_layout.h"
#include "image/image_keeper.h"

#include "canvas_bindings.h"

using namespace k5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  planeByteLimit() = 1 << 20;
  library registry;
  _library = &registry;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return 0;
  std::vector<image_keeper*> owned;
  for (int records = 0; records < 64; ++records) {
    bool progressed = false;
    while (loadImageKeeperAt(f)) progressed = true;
    CanvasRecordRead canvas;
    RecordRead c = readCanvasRecord(f, canvas);
    if (c == RecordRead::Read) fuzzcheck::checkedBindings(canvas, owned);
    EditorRecordRead editor;
    EditorRecordResult e = readEditorRecord(f, editor);
    if (editor.width && *editor.width <= 0) std::abort();
    HolderRecordRead holder;
    HolderRecordResult h = readHolderRecord(f, holder);
    progressed = progressed || c != RecordRead::Refused || e != EditorRecordResult::Refused ||
                 h != HolderRecordResult::Refused;
    if (!progressed) break;
  }
  std::fclose(f);
  for (void* k : registry.items("imageKeeper")) delete static_cast<image_keeper*>(k);
  _library = nullptr;
  return 0;
}
