#pragma once
// The folder scans of a thumbnail grid. A scan lists a folder's files, or reads a virtual folder file
// (".qzv", one path a line), on a thread of its own and posts the list (5009) and then its end (5010);
// the task id in both tells the presentation thread whether the grid that asked still wants them.

#include <memory>
#include <string>
#include <string_view>

#include "core/event_handlers.h"
#include "database/file_list.h"

namespace k5 {

// What a scan hands the grid through 5009: the list, for a virtual folder whether its file exists
// but could not be read whole (the grid must not save over such a file), and what the user is told
// about it (also why a folder could not be read).
struct ScanList {
  ZazFileList list;
  bool unreadable = false;
  bool sorted = false;  // ordered by the list's own key on the scan thread
  std::string note;     // empty when the file was read whole
};

// The scan request travels to the scan thread and comes back as the record of 5010.
using list_task_request = ScanDoneEvent;

// A folder as the grid shows it: with exactly one trailing '/' ("" gives "/", "PHOTOS1:" gives
// "PHOTOS1:/").
std::string soleSourcePath(std::string_view path);
// A virtual folder file's name: ".qzv" appended unless it ends so already (in any letter case).
std::string virtualFolderPath(std::string_view path);

// Reads a virtual folder file into the scan's list, with its note and whether the file is to be
// left as it is: one that cannot be read (a folder, a pipe, no permission) or from which lines were
// skipped (binary, or longer than a path can be) would lose what it holds if it were written over.
// A missing file is a new virtual folder: an empty list, written later.
void loadVirtualFolder(const std::string& path, ScanList& into);

// The scan thread bodies.
void physical_list_task(std::unique_ptr<list_task_request> request);
void virtual_list_task(std::unique_ptr<list_task_request> request);
// Starts one on a thread of its own; when no thread can start, the scan runs here (its events still
// arrive through the queue).
void startListTask(bool virtualFolder, std::unique_ptr<list_task_request> request);

}  // namespace k5
