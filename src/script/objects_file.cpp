#include "script/objects_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

#include "core/priority.h"
#include "core/status.h"
#include "image/image_keeper.h"
#include "platform/os/loop.h"

namespace k5 {

namespace {

std::vector<ObjectsClass>& classes() {
  static std::vector<ObjectsClass> all;
  return all;
}

// The order in which a collapse writes the classes.
const char* const kCollapseOrder[] = {"editorWindow", "operationsWindow", "imageHolderWindow", "scriptWindow"};

const ObjectsClass* classOfKind(const std::string& kind) {
  for (const auto& c : classes())
    if (c.kind == kind) return &c;
  return nullptr;
}

// Windows already posted a close, by registry serial (serials are never given twice): a second
// `delete` goes on to the next window rather than to one that is about to go.
std::mutex closingMutex;
std::set<std::uint32_t> closing;

bool isClosing(std::uint32_t serial) {
  std::lock_guard<std::mutex> lock(closingMutex);
  return closing.count(serial) != 0;
}

void postClose(const std::string& className, void* object, std::uint32_t serial) {
  {
    std::lock_guard<std::mutex> lock(closingMutex);
    closing.insert(serial);
  }
  bool posted = pf::post([className, object, serial] {
    {
      std::lock_guard<std::mutex> lock(closingMutex);
      closing.erase(serial);
    }
    // The window may have closed meanwhile: only the one that was asked is closed.
    if (!_library || _library->serialOf(object) != serial) return;
    if (const ObjectsClass* c = objectsClassOf(className); c && c->close) c->close(object);
  });
  if (!posted) {
    std::lock_guard<std::mutex> lock(closingMutex);
    closing.erase(serial);
  }
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string withPath(const char* format, const std::string& path) {
  std::string text = format;
  text.replace(text.find("%s"), 2, path);
  return text;
}

void status(const std::string& text) { setItems(nullptr, text.c_str()); }

}  // namespace

void registerObjectsClass(ObjectsClass entry) {
  auto& all = classes();
  auto it = std::find_if(all.begin(), all.end(), [&](const ObjectsClass& c) { return c.className == entry.className; });
  if (it != all.end())
    *it = std::move(entry);
  else
    all.push_back(std::move(entry));
}

void unregisterObjectsClass(const std::string& className) {
  auto& all = classes();
  all.erase(std::remove_if(all.begin(), all.end(), [&](const ObjectsClass& c) { return c.className == className; }),
            all.end());
}

const ObjectsClass* objectsClassOf(const std::string& className) {
  for (const auto& c : classes())
    if (c.className == className) return &c;
  return nullptr;
}

std::string collapseFailedText(const std::string& path) {
  return withPath("The objects file %s could not be written.", path);
}
std::string openFailedText(const std::string& path) { return withPath("The objects file %s could not be opened.", path); }
std::string olderFormatText(const std::string& path) {
  return withPath("%s is an objects file of an older format and cannot be read.", path);
}
std::string damagedFileText(const std::string& path, ChunkError error) {
  return withPath("The objects file %s is damaged (", path) + chunkErrorText(error) +
         "); the windows before it were restored.";
}

bool collapseAs(const std::string& path, void* editor) {
  if (!_library) return false;
  // Written beside the target and renamed onto it whole: a failure midway keeps the old file.
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  // One left by a run that ended midway under the same process number is of no use to anybody.
  std::remove(temporary.c_str());
  std::FILE* file = std::fopen(temporary.c_str(), "wbx");
  if (!file) {
    showUserMessage(kObjectsMessageTitle, collapseFailedText(path));
    return false;
  }
  setPriority("Collapse");
  bool ok = std::fwrite("XXXX", 1, 4, file) == 4;
  _library->clearSignatures();
  _library->beginFileIdentities();
  for (const char* className : kCollapseOrder) {
    if (editor && std::strcmp(className, "editorWindow") != 0) break;
    const ObjectsClass* c = objectsClassOf(className);
    if (!c || !c->save) continue;
    for (void* object : _library->items(className)) {
      if (!ok) break;
      if (editor && object != editor) continue;
      if (c->collapses && !c->collapses(object)) continue;
      status("Collapsing " + c->scriptName + ".");
      c->save(object, file);
      ok = std::ferror(file) == 0;
    }
  }
  _library->endFileIdentities();
  ok = std::fflush(file) == 0 && ok && std::ferror(file) == 0;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  setPriority("MainInterface");
  if (!ok) showUserMessage(kObjectsMessageTitle, collapseFailedText(path));
  return ok;
}

int ResurrectResult::exitCode() const {
  switch (end) {
    case End::Done: return 0;
    case End::UnknownObject: return 3;
    default: return 1;
  }
}

std::string ResurrectResult::statusText() const {
  switch (end) {
    case End::UnknownObject: return "Resurrect done. (stopped by unknown object)";
    case End::Damaged: return "Resurrect done. (stopped by damaged object)";
    case End::Done: return "Resurrect done.";
    default: return "";
  }
}

ResurrectResult resurrect(const std::string& path) {
  std::FILE* file = _library ? std::fopen(path.c_str(), "rb") : nullptr;
  if (!file) {
    ResurrectResult result;
    result.end = ResurrectResult::End::Unopenable;
    showUserMessage(kObjectsMessageTitle, openFailedText(path));
    return result;
  }
  ResurrectResult result = resurrectFrom(file, path);
  std::fclose(file);
  return result;
}

ResurrectResult resurrectFrom(std::FILE* file, const std::string& path) {
  ResurrectResult result;
  if (!file || !_library) return result;
  char header[4];
  if (std::fread(header, 1, 4, file) == 4 && std::memcmp(header, "QZO1", 4) == 0) {
    result.end = ResurrectResult::End::Refused;
    showUserMessage(kObjectsMessageTitle, olderFormatText(path));
    return result;
  }
  setPriority("Resurrect");
  std::fseek(file, 0, SEEK_END);
  const long end = std::ftell(file);
  std::fseek(file, std::min<long>(end, 4), SEEK_SET);
  _library->takeReadDamage();

  std::vector<void*> made;
  auto damaged = [&](ChunkError error) {
    result.end = ResurrectResult::End::Damaged;
    result.damage = error;
  };
  for (;;) {
    while (loadImageKeeperAt(file)) {
    }
    if (ChunkError e = _library->takeReadDamage(); e != ChunkError::None) {
      damaged(e);
      break;
    }
    const std::string kind = peekRecordKind(file);
    const long at = std::ftell(file);
    if (kind.empty()) {
      // Less than a record's first chunk left: the file was cut inside it.
      if (at >= 0 && at < end) damaged(ChunkError::EndOfFile);
      break;
    }
    const ObjectsClass* c = classOfKind(kind);
    if (!c || !c->read) {
      result.end = ResurrectResult::End::UnknownObject;
      break;
    }
    status("Resurrect " + c->scriptName + ".");
    ReadWindow w = c->read(file);
    ChunkError e = _library->takeReadDamage();
    // A reader that took nothing would read the same record for ever.
    if (e == ChunkError::None && (!w.whole || std::ftell(file) <= at)) e = ChunkError::UnknownKind;
    if (e != ChunkError::None || !w.window) {
      // Not opened half-read: the window goes, and with it the keepers that only it took.
      if (w.window && c->drop) c->drop(w.window);
      damaged(e == ChunkError::None ? ChunkError::MissingRecord : e);
      break;
    }
    if (c->show) c->show(w.window);
    result.opened.push_back(c->scriptName);
    made.push_back(w.window);
  }
  // The windows made register as they are made, the file's first the oldest; the file holds each
  // class newest first. Put back in the file's order, they are written again as they were read.
  for (auto it = made.rbegin(); it != made.rend(); ++it) _library->bringToFront(*it);

  status(result.statusText());
  _library->clearSignatures();
  releaseKeepersReadFrom(file);
  _library->takeReadDamage();
  setPriority("MainInterface");
  if (result.end == ResurrectResult::End::Damaged)
    showUserMessage(kObjectsMessageTitle, damagedFileText(path, result.damage));
  return result;
}

std::optional<std::string> closeItem(const std::string& name) {
  if (!_library) return std::string("0 No matching object found.");
  struct Match {
    std::string className;
    void* object = nullptr;
    std::uint32_t serial = 0;
  } match;
  for (const auto& c : classes())
    if (c.closeNamed && c.closeNamed(name)) return std::nullopt;
  _library->walk([&](const library::Item& item) {
    const ObjectsClass* c = objectsClassOf(item.className);
    const bool closable = c && c->close && !isClosing(item.serial);
    // An operation window answers to its script class name ("Blur") first.
    bool matches = closable && c->scriptClassName && c->scriptClassName(item.object) == name;
    // Only windows close: an image keeper of that name is passed over.
    if (!matches) matches = closable && (equalIgnoringCase(item.className, name) || item.objectName == name);
    if (matches) match = {item.className, item.object, item.serial};
    return matches;
  });
  if (!match.object) return std::string("0 No matching object found.");
  postClose(match.className, match.object, match.serial);
  return std::nullopt;
}

int libraryDoAction(const std::string& name) {
  if (name != "killAll" || !_library) return 0;
  for (const auto& item : _library->snapshot()) {
    const ObjectsClass* c = objectsClassOf(item.className);
    if (c && c->close && !isClosing(item.serial)) postClose(item.className, item.object, item.serial);
  }
  return 0;
}

}  // namespace k5
