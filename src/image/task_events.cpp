// The presentation thread's handlers of the operation and painting events.

#include "core/shell_links.h"
#include "core/task_command_handler.h"
#include "image/image_user.h"
#include "image/paint_job.h"
#include "image/perform_task.h"

namespace k5 {

namespace {

// Routes finished tasks, progress reports and painting results to the code that consumes them, by
// registering one handler per event kind. Handlers that pass a result on move the record into its
// concrete type first; the progress handlers only look at it, so it is freed when they return. A
// record of an unexpected type is dropped silently.
template <class T>
std::unique_ptr<T> take(std::unique_ptr<EventRecord>& record) {
  if (auto* r = dynamic_cast<T*>(record.get())) {
    // Released only after the cast succeeds, so a mismatched record stays with the caller, which
    // still frees it.
    record.release();
    return std::unique_ptr<T>(r);
  }
  return nullptr;
}

}  // namespace

void registerOperationEventHandlers(TaskCommandHandler& handler) {
  handler.setEventHandler(kEventTaskDone, [](std::unique_ptr<EventRecord> record) {
    if (auto task = take<AsyncTaskData>(record)) image_user::taskDone(std::move(task));
  });
  handler.setEventHandler(kEventTaskProgress, [](std::unique_ptr<EventRecord> record) {
    auto* task = dynamic_cast<AsyncTaskData*>(record.get());
    if (task && task->user && !task->user->isKilled()) task->user->setPercent(task->percent);
  });
  handler.setEventHandler(kEventUserProgress, [](std::unique_ptr<EventRecord> record) {
    auto* event = dynamic_cast<UserProgressEvent*>(record.get());
    // Unlike the task event, the percentage is read from the user now, so a delayed event shows
    // the current value.
    if (event && event->user && !event->user->isKilled()) event->user->setPercent(event->user->percent());
  });
  handler.setEventHandler(kEventPaintJob, [](std::unique_ptr<EventRecord> record) {
    if (auto job = take<PaintJob>(record)) paintJobReady(std::move(job));
  });
  handler.setEventHandler(kEventPaintBand, [](std::unique_ptr<EventRecord> record) {
    if (auto band = take<PaintJob>(record)) paintBandReady(std::move(band));
  });
}

void installEngineServices() {
  installOperationRoutines();
  // Registration waits until this callback is run with a handler; each call of this function
  // appends another one.
  shellServices().eventHandlers.push_back([](TaskCommandHandler& exec) { registerOperationEventHandlers(exec); });
}

}  // namespace k5
