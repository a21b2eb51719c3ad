// Any bytes as a whole objects file through the reading loop of resurrect, with window classes that
// read their records as the windows do, through the real headless record readers: an editor record
// and its canvas, a holder record and its cells, a script record. Whatever ends the loop, no keeper
// is bound twice as an overlay and none is left over once every window has gone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/library.h"
#include "core/status.h"
#include "display/canvas/canvas_record.h"
#include "display/editor/editor_record.h"
#include "display/viewers/holder_layout.h"
#include "image/image_keeper.h"
#include "script/objects_file.h"
#include "script/script_record.h"

#include "canvas_bindings.h"

using namespace k5;

namespace {

// A window as the reader sees it: the keepers its canvases bound, one hold on each.
struct Window {
  std::vector<image_keeper*> held;
  ~Window() {
    for (image_keeper* k : held) {
      k->otherUsersMinusMinus();
      image_keeper::release(k);
    }
  }
};
std::vector<Window*> windows;
std::vector<image_keeper*> overlays;

// A canvas's keeper records and its own, as image_view_canvas::loadAt reads them.
bool readCanvas(std::FILE* f, Window& w) {
  while (loadImageKeeperAt(f)) {
  }
  CanvasRecordRead canvas;
  RecordRead r = readCanvasRecord(f, canvas);
  if (r == RecordRead::Refused) _library->noteReadDamage(ChunkError::MissingRecord);
  if (r != RecordRead::Read) return false;
  for (image_keeper* k : fuzzcheck::checkedBindings(canvas, overlays)) {
    k->otherUsersPlusPlus();
    w.held.push_back(k);
  }
  return true;
}

ReadWindow made(Window* w, bool whole) {
  windows.push_back(w);
  return {w, whole};
}

void registerClasses() {
  ObjectsClass editor;
  editor.className = "editorWindow";
  editor.kind = "EW__";
  editor.scriptName = "EditorWindow";
  editor.read = [](std::FILE* f) {
    auto* w = new Window;
    EditorRecordRead r;
    bool whole = readEditorRecord(f, r) == EditorRecordResult::Read && readCanvas(f, *w);
    return made(w, whole);
  };
  ObjectsClass holder;
  holder.className = "imageHolderWindow";
  holder.kind = "IHW_";
  holder.scriptName = "ImageHolderWindow";
  holder.read = [](std::FILE* f) {
    auto* w = new Window;
    HolderRecordRead r;
    bool whole = readHolderRecord(f, r) == HolderRecordResult::Read;
    for (std::size_t i = 0; whole && i < r.cellCount; ++i) whole = readCanvas(f, *w);
    return made(w, whole);
  };
  ObjectsClass script;
  script.className = "scriptWindow";
  script.kind = "SCR_";
  script.scriptName = "ScriptWindow";
  script.read = [](std::FILE* f) {
    ScriptRecordRead r;
    bool whole = readScriptRecord(f, r) == ScriptRecordResult::Read;
    if (r.fileName.size() > kScriptFileNameMax) std::abort();
    return made(new Window, whole);
  };
  for (ObjectsClass* c : {&editor, &holder, &script}) {
    c->drop = [](void* o) {
      auto* w = static_cast<Window*>(o);
      std::erase(windows, w);
      delete w;
    };
    registerObjectsClass(*c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool registered = (registerClasses(), _userMessageSink = [](const std::string&, const std::string&, int) {}, true);
  (void)registered;
  planeByteLimit() = 1 << 20;
  library registry;
  _library = &registry;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return 0;
  resurrectFrom(f, "fuzz.qzo");
  std::fclose(f);
  for (Window* w : windows) delete w;
  windows.clear();
  overlays.clear();
  // Every keeper read went with its windows or at the end of the reading.
  if (!registry.items("imageKeeper").empty()) std::abort();
  _library = nullptr;
  return 0;
}
