/*
 * Computes one image operation from a self-contained record and posts the record back with its
 * outcome. runTask looks the name up in the operation table, decodes the argument block with that
 * entry, and lets the entry's plan choose between a convolution and a routine.
 */
#include "image/perform_task.h"

#include <new>

#include "core/library.h"
#include "core/task_command_handler.h"
#include "image/convolution.h"
#include "image/operation_table.h"

namespace k5 {

std::unique_ptr<image_keeper> taskSnapshot(const image_keeper& keeper) {
  auto copy = std::make_unique<image_keeper>();
  if (_library) _library->remove(copy.get());
  int w = keeper.width(), h = keeper.height();
  copy->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, keeper.planes(), true);
  copy->setWidth(w);
  copy->setHeight(h);
  copy->setDepth(keeper.depth());
  return copy;
}

TaskOutcome runTask(AsyncTaskData& record) {
  OperationTask& task = record.work;
  task.percent = 0;
  if (!task.currentSource || !task.working) return TaskOutcome::NothingToCompute;
  const OperationEntry* op = findOperation(record.name);
  if (!op) return TaskOutcome::UnknownName;
  FieldValues fields = readFields(*op, record.args);
  Plan plan = op->plan(fields, task.task);
  try {
    // Kernels are tested first, so a plan holding both kernels and a routine only convolves.
    if (plan.convolves())
      return convolve(plan.kernel, *task.currentSource, *task.working, task.task, task.threads)
                 ? TaskOutcome::Computed
                 : TaskOutcome::NothingToCompute;
    if (plan.callsRoutine()) {
      // Tested before the lookup, so a routine without effect reports NothingToCompute rather than
      // NotAvailable.
      if (routineHasNoEffect(plan.routine)) return TaskOutcome::NothingToCompute;
      RoutineFn fn = routine(plan.routine);
      if (!fn) return TaskOutcome::NotAvailable;
      fn(task, plan.args);
      return TaskOutcome::Computed;
    }
  } catch (const std::bad_alloc&) {
    return TaskOutcome::Failed;
  } catch (const NothingToCompute&) {
    return TaskOutcome::NothingToCompute;
  }
  return TaskOutcome::NothingToCompute;
}

void perform_task(std::unique_ptr<AsyncTaskData> record) {
  // The outcome is stored before the move, after which this thread no longer owns the record.
  record->outcome = runTask(*record);
  _master_postEvent(kEventTaskDone, std::move(record));
}

}  // namespace k5
