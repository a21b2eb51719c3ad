#pragma once
// A live named operation: bound to a source and a target keeper, it computes its operation whenever
// the source says that pixels changed, on a worker thread of its own or inline, and hands the
// result to the target on the presentation thread (event 5001). At most one task runs at a time;
// changes that arrive meanwhile cost exactly one further run over the whole image.
//
// Seven names ("OffsetDisplace", "RadialDisplace", "SplitRGB", "CombineRGB", "Cropper", "Rotate",
// "Merger", and the "SplitCYM" and "CombineCYM" forms of the channel canvases) are computed at once
// between the keepers in the user's slots, on the thread that pushed the change (performSpecial).

#include <array>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/master.h"
#include "core/random15.h"
#include "image/argument_block.h"
#include "image/observers.h"
#include "operations/routines.h"

namespace k5 {

class image_keeper;
class image_user;
class TaskCommandHandler;
struct AsyncTaskData;

// What binding an operation to canvases needs of a canvas; the image view canvas implements it.
class OperationCanvas {
 public:
  virtual ~OperationCanvas() = default;
  // The keeper shown, or null; a canvas set to show the placeholder makes it first.
  virtual image_keeper* imageKeeper() = 0;
  virtual void setImageKeeper(image_keeper* keeper, int flag) = 0;
  // The canvas records the user whose result it shows.
  virtual void setImageUser(image_user* user) = 0;
};

// A canvas's image rectangle (left, bottom, right, top, inclusive), which the task-done handler
// re-centres when the target's size changes under a marked image.
struct ImageRectangle {
  int left = 0, bottom = 0, right = -1, top = -1;
  bool operator==(const ImageRectangle&) const = default;
};
class CentredCanvas {
 public:
  virtual ~CentredCanvas() = default;
  virtual ImageRectangle& imageRectangle() = 0;
};
// Resizes the rectangle to width × height around its centre.
void recentre(ImageRectangle& r, int width, int height);

// Set by the editor: the current editor window's canvas drops its selection mask, marching ants and
// floating selection when it shows this keeper (a result is about to replace its pixels).
extern void (*_clearEditorSelectionsFor)(image_keeper* target);

// What performSpecial did, and why it did nothing when it did nothing.
enum class SpecialOutcome {
  done,
  reentered,     // a conversion inside the computation pushed back to this user
  noImage,       // a slot the operation needs is empty
  placeholder,   // a slot the operation needs shows the placeholder
  sizesDiffer,   // the channel and merger operations need equal sizes
  wrongTrigger,  // the keeper that pushed is not one the operation reads from
  loop,          // the destination is a source, or reaches one through other users
  unknownName,
};
// The reason as a status-board line ends it ("the destination is also a source."); empty for done.
const char* specialOutcomeText(SpecialOutcome outcome);

class image_user : public UserObserver {
 public:
  static constexpr int kSlotCount = 9;
  static constexpr std::size_t kMaxName = 63;
  static constexpr std::size_t kTaskStackBytes = 65536;

  image_user();
  ~image_user() override;
  image_user(const image_user&) = delete;
  image_user& operator=(const image_user&) = delete;

  // Binding. The name (at most 63 characters) and the block are kept; the caches are emptied; the
  // source is asked for its whole image, which starts the first task. This form registers the user
  // with no keeper.
  int perform(const std::string& name, image_keeper* source, image_keeper* target, ArgumentBlock args);
  // The same binding without the run: no task starts until a keeper announces a change or
  // perform(x1, y1, x2, y2) asks for one rectangle (k5img's --rect computes that rectangle alone).
  void bind(const std::string& name, image_keeper* source, image_keeper* target, ArgumentBlock args);
  // Binds the keepers two canvases show and registers the user with them. A target canvas without an
  // image (or with the placeholder) is given the source keeper, which is then also the target.
  int perform(const std::string& name, OperationCanvas* from, OperationCanvas* to, ArgumentBlock args);
  // A further keeper whose changes rerun the operation. Nothing happens while a task runs, nor for
  // the target itself.
  void setResult(image_keeper* keeper);
  void setMultitasking(int on) { multitasking_ = on != 0; }
  bool multitasking() const { return multitasking_; }
  void setImageName(const std::string& name) override { imageName_ = name; }
  void setShadowName(const std::string& name) override { shadowName_ = name; }
  const std::string& imageName() const { return imageName_; }
  const std::string& shadowName() const { return shadowName_; }
  // Shows the percentage on the target when the setting showOperationPercent asks for it.
  void setPercent(int percent);
  int percent() const { return percent_; }

  // Running. A keeper announces a changed rectangle.
  void putRaster(image_keeper* keeper, const Raster& raster) override;
  void perform(int x1, int y1, int x2, int y2);
  SpecialOutcome performSpecial(image_keeper* keeper, int x1, int y1, int x2, int y2);
  // The keepers a special operation writes and those it reads, by its name and slots; an ordinary
  // binding writes its target (and the result keeper) and reads its source.
  std::vector<image_keeper*> outputKeepers() const;
  std::vector<image_keeper*> inputKeepers() const;
  // True when one of the outputs is an input, or leads to one through the users registered with
  // the keepers it writes (followed to their own outputs).
  bool bindingLoops() const;

  // The keepers of the special operations. The caller registers the user with them.
  void setSlot(int index, image_keeper* keeper);
  image_keeper* slot(int index) const;
  // Puts the keeper into the slot and registers the user with it; the keeper the slot held before is
  // let go (and destroyed when nobody else holds it) unless the user still holds it elsewhere.
  void bindSlot(int index, image_keeper* keeper);
  // Sets the name and block of a special operation without running anything.
  void setOperation(const std::string& name, ArgumentBlock args);

  // The owner goes away: an idle user is deleted at once, a running one when its task is done (it
  // then delivers nothing and runs no further task).
  static void closeByOwner(image_user* user);
  // A one-shot user has nobody to delete it: once it has delivered and no request is left, it
  // deletes itself, letting go of every keeper it is registered with.
  void setOneShot(bool on) { oneShot_ = on; }
  bool isOneShot() const { return oneShot_; }
  // The handler of event 5001.
  static void taskDone(std::unique_ptr<AsyncTaskData> record);

  int requestCount() const { return requestCount_; }
  bool isKilled() const { return killed_; }
  image_keeper* source() const { return source_; }
  image_keeper* target() const { return target_; }
  image_keeper* result() const { return result_; }
  image_keeper* working() const { return working_; }
  image_keeper* currentSource() const { return currentSource_; }
  const std::string& name() const { return name_; }
  const ArgumentBlock& arguments() const { return args_; }
  const TaskRectangle& taskRectangle() const { return taskRect_; }
  const TaskRectangle& resultRectangle() const { return resultRect_; }
  int lastWidth() const { return lastWidth_; }
  int lastHeight() const { return lastHeight_; }
  // The generator the user's operations draw from; it starts as the runtime's did, at seed 1.
  Random15& random() { return random_; }
  // Cores the routines of this user's tasks split their rows across (OperationTask::threads); 0 (the
  // default) uses all. Results are the same for every count.
  void setThreads(int threads) { threads_ = threads; }

 private:
  void startTask(int x1, int y1, int x2, int y2, int sw, int sh);
  void deliver(AsyncTaskData& record);
  void adoptSourceDepth(const AsyncTaskData& record);
  bool holds(const image_keeper* keeper, const void* except) const;
  void letGo(image_keeper* keeper);

  int percent_ = 0;
  int requestCount_ = 0;
  bool killed_ = false;
  bool oneShot_ = false;
  bool multitasking_ = true;
  bool ignoringSource_ = false;  // while the source takes over a depth change the task made
  bool inSpecial_ = false;
  std::string imageName_, shadowName_;
  int lastWidth_ = 0, lastHeight_ = 0;
  image_keeper* working_ = nullptr;  // owned (released when the user goes)
  image_keeper* currentSource_ = nullptr;
  image_keeper* source_ = nullptr;
  image_keeper* target_ = nullptr;
  image_keeper* result_ = nullptr;
  std::array<image_keeper*, kSlotCount> slots_{};
  std::string name_;
  std::array<std::any, 3> caches_;
  unsigned binding_ = 0;  // counts bindings, so caches of an earlier binding are never taken back
  ArgumentBlock args_;
  TaskRectangle resultRect_, taskRect_;
  Random15 random_{1};
  int threads_ = 0;
};

// Puts in the handlers of the operation and painting events: 5001, 5004, 5005, 5006, 5007.
void registerOperationEventHandlers(TaskCommandHandler& handler);
// Installs the operation routines (installOperationRoutines) and plugs those handlers into the
// application shell.
void installEngineServices();

// 5005: the record names an image user whose percentage is shown. (5004's record is the task's own
// AsyncTaskData.) These records and their handlers are the engine's alone.
struct UserProgressEvent : EventRecord {
  image_user* user = nullptr;
};

// The setting "interpolation" as a task takes it when it starts: 1 nearest neighbour, 2 smoothing.
int interpolationSetting();

// The drawing colours as a task takes them when it starts (OperationTask::colours): the nine settings
// "borderRed" … "backgroundBlue", each clamped to 0 … 255.
DrawingColours drawingColoursSetting();

// Where a task takes the drawing tools' pattern images from when it starts: ready() rebuilds them
// (the main window's "readyPatternImageKeepers"), line() and fill() hand them out. The program plugs
// in the shell's pattern images, k5img its own; unset, no task has a pattern. Called only on the
// thread that starts the task (the presentation thread), never on a worker.
struct TaskPatternSource {
  std::function<void()> ready;
  std::function<std::shared_ptr<const PatternImage>()> line, fill;
};
void setTaskPatternSource(TaskPatternSource source);

// The message when an operation's result does not fit in memory.
std::string operationRefusedText();

}  // namespace k5
