#pragma once
// Delete, Delete All and Skip of the Confirm Delete window, without the window.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace k5 {

struct DeleteOutcome {
  int row = -1;
  std::string path;     // as listed
  bool removed = false;  // the file is gone: the line leaves the list and the queue
  std::string message;   // for the status board and the window's message line
};

// Removes one listed file (resolving its medium first). The database record is not touched: that
// is softDeleteRecord's, on the presentation thread.
DeleteOutcome deleteListedFile(int row, const std::string& path);

// Walks the rows from the last to the first (the order the list shrinks in), handing each outcome
// to sink; stops early when stop is set.
void runDeleteWalk(const std::vector<std::pair<int, std::string>>& rows, const std::atomic<bool>& stop,
                   const std::function<void(const DeleteOutcome&)>& sink);

// Soft-deletes the connected database's record of a deleted file: only a record of this file name
// whose folder is the file's own folder, so that a namesake elsewhere keeps its record. False when
// there is no database or no such record.
bool softDeleteRecord(const std::string& listedPath);

}  // namespace k5
