#pragma once
// Objects files: "Collapse" writes the open editors, operation windows, image holders and script
// windows with their images into one file, "Resurrect" makes them again from it. Headless: every
// window class that goes into a file registers what the file needs of it (ObjectsClass), so the
// reading loop knows windows only through those entries.
//
// The file is the header "XXXX" and records, one after the other; the kind of the record at a
// position lies 8 bytes further on. Keeper records ("IK__") stand before the first record that
// names them; a window record is followed by the records of its canvases.
//
// The registry-wide operations on registered windows live here as well: closing by name (the
// script's `delete`) and "killAll".

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/library.h"

namespace k5 {

// A window made from its record.
struct ReadWindow {
  void* window = nullptr;  // null when none could be made
  bool whole = false;      // its record and the records after it were read as they were written
};

struct ObjectsClass {
  std::string className;   // the registry's class name: "editorWindow"
  std::string kind;        // its record's kind: "EW__"
  std::string scriptName;  // its name in the status texts: "EditorWindow"
  // Whether the object goes into a collapse (an editor only while it shows an image); null: always.
  std::function<bool(void* object)> collapses;
  // Writes the object's record and the records that follow it.
  std::function<void(void* object, std::FILE* file)> save;
  // Makes a window of the class (its resurrect id, class defaults, initialised, deleting itself when
  // closed) that reads its record at the file's position; not shown yet.
  std::function<ReadWindow(std::FILE* file)> read;
  std::function<void(void* object)> show;  // placed inside the desktop and shown
  std::function<void(void* object)> drop;  // destroyed unshown: it was not read whole
  // Closes the window; on the presentation thread, the window still registered.
  std::function<void(void* object)> close;
  // The script class name of an operation window ("BlurWindow"); asked on the script thread while
  // the registry is locked, so it touches nothing but the window's own constant state.
  std::function<std::string(void* object)> scriptClassName;
  // In place of that: the class closes its newest window of the script class name itself, from any
  // thread (true when it asked one to close). Asked before the registry's walk.
  std::function<bool(const std::string& name)> closeNamed;
};

// Adds the class, in place of an entry of the same class name.
void registerObjectsClass(ObjectsClass entry);
void unregisterObjectsClass(const std::string& className);
const ObjectsClass* objectsClassOf(const std::string& className);

// The status texts and messages of collapse and resurrect.
constexpr const char* kObjectsMessageTitle = "Vorn Objects";
std::string collapseFailedText(const std::string& path);    // "The objects file %s could not be written."
std::string openFailedText(const std::string& path);        // "The objects file %s could not be opened."
std::string olderFormatText(const std::string& path);       // "%s is an objects file of an older format ..."
std::string damagedFileText(const std::string& path, ChunkError error);

// Writes every collapsed window into the file, or with an editor given that editor alone. The file
// is written beside the target and renamed onto it when whole, so a failure leaves an existing file
// as it was; then the message box says so and the result is false.
bool collapseAs(const std::string& path, void* editor = nullptr);

struct ResurrectResult {
  enum class End { Done, UnknownObject, Damaged, Refused, Unopenable };
  End end = End::Done;
  std::vector<std::string> opened;  // the script names of the windows made, in order
  ChunkError damage = ChunkError::None;
  int exitCode() const;  // k5objects: 0 read to the end, 3 stopped at an unknown record, 1 otherwise
  // "Resurrect done." and what stopped it.
  std::string statusText() const;
};
// Makes the windows of the file beside the open ones. The end of the loop goes to the info bar
// ("Resurrect done." and the rest); a refusal or damage is said in a message box too.
ResurrectResult resurrect(const std::string& path);
// The same from a file open for reading at its start; path names it in the messages.
ResurrectResult resurrectFrom(std::FILE* file, const std::string& path);

// The script's `delete`: posts a close to the newest window that the name designates; null or the
// script error. Safe on any thread.
std::optional<std::string> closeItem(const std::string& name);
// "killAll": every registered editor, image holder, operation and script window is posted a close.
// Other names do nothing. The result is 0.
int libraryDoAction(const std::string& name);

}  // namespace k5
