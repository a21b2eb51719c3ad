#pragma once
// The operation worker: one task of an image user, from its start on the presentation thread to its
// result handed back as event 5001.

#include <memory>
#include <string>

#include "core/master.h"
#include "image/argument_block.h"
#include "image/image_keeper.h"
#include "operations/routines.h"

namespace k5 {

class image_user;

enum class TaskOutcome {
  Computed,          // the result is in the task's working keeper
  UnknownName,       // no operation has the name (the special operations' canvases run such names)
  NotAvailable,      // the operation's routine does not exist yet
  NothingToCompute,  // the fields select no kernel or routine, no effect by design, or no pixel to read
  Failed,            // the routine ran out of memory
};

// The record of one task: made by image_user::perform on the presentation thread, run by
// perform_task and handed back as event 5001. Everything the worker reads is in the record and
// belongs to the task alone: copies of the name and the argument block, and private keepers that
// hold the planes of the source and of the working keeper as they were when the task started.
// Planes are shared until changed (planes.h), so the snapshots cost no copy, and a reload or a depth
// change of the source on the presentation thread cannot pull pixels from under the worker.
struct AsyncTaskData : EventRecord {
  image_user* user = nullptr;  // used only on the presentation thread
  int firstRow = 0, rowCount = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int percent = 0;

  std::string name;
  ArgumentBlock args;
  std::unique_ptr<image_keeper> source, working;
  OperationTask work;
  Planes sourceAtStart;       // the bound source's planes when the task started
  unsigned binding = 0;       // the user's binding when the task started
  TaskOutcome outcome = TaskOutcome::UnknownName;
};

// Computes the task: finds the operation by its name, reads its fields, builds its kernels and runs
// the convolution step or calls its routine. Touches nothing outside the record.
TaskOutcome runTask(AsyncTaskData& record);

// The thread body of a task: runTask, then the record goes back to the presentation thread as event
// 5001, whatever the outcome: every task ends in exactly one 5001.
void perform_task(std::unique_ptr<AsyncTaskData> record);

// A keeper private to a task: it holds the given keeper's planes (shared, not copied), has no
// observers and is not listed in the object registry, so no script or window ever finds it.
std::unique_ptr<image_keeper> taskSnapshot(const image_keeper& keeper);

}  // namespace k5
