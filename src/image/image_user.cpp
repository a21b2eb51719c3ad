#include "image/image_user.h"

#include <algorithm>

#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/image_keeper.h"
#include "image/operation_table.h"
#include "image/perform_task.h"
#include "platform/os/threads.h"

namespace k5 {

void (*_clearEditorSelectionsFor)(image_keeper* target) = nullptr;

void recentre(ImageRectangle& r, int width, int height) {
  int dw = width - (r.right - r.left + 1);
  int dh = height - (r.top - r.bottom + 1);
  r.left -= dw / 2;
  r.bottom -= dh / 2;
  r.right += dw - dw / 2;
  r.top += dh - dh / 2;
}

image_user::image_user() = default;

image_user::~image_user() {
  // Each keeper is let go once, however many places held it: working, source, target, result, then
  // the slots from the last to the first.
  std::vector<image_keeper*> keepers = {working_, source_, target_, result_};
  for (int i = kSlotCount - 1; i >= 0; --i) keepers.push_back(slots_[static_cast<std::size_t>(i)]);
  std::vector<image_keeper*> done;
  for (image_keeper* k : keepers) {
    if (!k || std::find(done.begin(), done.end(), k) != done.end()) continue;
    done.push_back(k);
    letGo(k);
  }
}

// Only a keeper this user is registered with counts the user as a holder; a keeper it was merely
// handed (the keeper form of perform) belongs to whoever handed it.
void image_user::letGo(image_keeper* k) {
  const auto& users = k->users();
  if (std::find(users.begin(), users.end(), this) == users.end()) return;
  k->unregisterMe(this);
  image_keeper::release(k);
}

bool image_user::holds(const image_keeper* k, const void* except) const {
  if (!k) return false;
  if (&working_ != except && working_ == k) return true;
  if (&source_ != except && source_ == k) return true;
  if (&target_ != except && target_ == k) return true;
  if (&result_ != except && result_ == k) return true;
  for (const auto& s : slots_)
    if (&s != except && s == k) return true;
  return false;
}

int image_user::perform(const std::string& name, image_keeper* source, image_keeper* target, ArgumentBlock args) {
  bind(name, source, target, std::move(args));
  if (source_) source_->giveMeRaster(this, 0, 0, source_->width(), source_->height());
  return 0;
}

void image_user::bind(const std::string& name, image_keeper* source, image_keeper* target, ArgumentBlock args) {
  name_ = name.substr(0, kMaxName);
  source_ = source;
  target_ = target;
  caches_ = {};
  ++binding_;
  args_ = std::move(args);
}

int image_user::perform(const std::string& name, OperationCanvas* from, OperationCanvas* to, ArgumentBlock args) {
  if (to && to != from) to->setImageUser(this);
  image_keeper* source = from ? from->imageKeeper() : nullptr;
  if (source && source->isQZ()) source = nullptr;
  if (source) source->registerMe(this);
  image_keeper* target = to ? to->imageKeeper() : nullptr;
  if (!target || target->isQZ()) {
    if (to) to->setImageKeeper(source, 0);
    target = source;
  }
  if (target) target->registerMe(this);
  return perform(name, source, target, std::move(args));
}

void image_user::setResult(image_keeper* k) {
  // The target is what the user writes: were it a result too, every later edit of the target (a
  // paint in the editor whose image an operation window works on) would be undone by a rerun.
  if (!k || k == result_ || k == target_ || requestCount_ != 0) return;
  image_keeper* old = result_;
  result_ = k;
  // The old result may still be held in another place (the source, a slot): it stays registered then.
  if (old && !holds(old, nullptr)) letGo(old);
  k->registerMe(this);
}

void image_user::setPercent(int p) {
  percent_ = p;
  if (target_ && _options && _options->getInt("showOperationPercent") != 0) target_->setPercent(p);
}

void image_user::setSlot(int index, image_keeper* keeper) {
  if (index >= 0 && index < kSlotCount) slots_[static_cast<std::size_t>(index)] = keeper;
}

void image_user::bindSlot(int index, image_keeper* k) {
  if (index < 0 || index >= kSlotCount) return;
  image_keeper*& s = slots_[static_cast<std::size_t>(index)];
  image_keeper* old = s;
  s = k;
  if (k) k->registerMe(this);
  if (old && old != k && !holds(old, nullptr)) letGo(old);
}

image_keeper* image_user::slot(int index) const {
  return index >= 0 && index < kSlotCount ? slots_[static_cast<std::size_t>(index)] : nullptr;
}

void image_user::setOperation(const std::string& name, ArgumentBlock args) {
  name_ = name.substr(0, kMaxName);
  args_ = std::move(args);
  caches_ = {};
  ++binding_;
}

void image_user::closeByOwner(image_user* u) {
  if (!u) return;
  if (u->requestCount_ == 0)
    delete u;
  else
    u->killed_ = true;
}

void image_user::putRaster(image_keeper* k, const Raster& r) {
  if (killed_) return;
  if (r.x1 < 0 || r.y1 < 0 || r.x2 < r.x1 || r.y2 < r.y1 || r.x2 > r.width - 1 || r.y2 > r.height - 1) return;
  if (ignoringSource_ && k == source_) return;
  bool displacement = name_ == "OffsetDisplace" || name_ == "RadialDisplace";
  if ((k == source_ || k == result_) && !displacement)
    perform(r.x1, r.y1, r.x2, r.y2);
  else
    performSpecial(k, r.x1, r.y1, r.x2, r.y2);
}

void image_user::perform(int x1, int y1, int x2, int y2) {
  percent_ = 0;
  if (killed_ || !source_ || !target_) return;
  const int sw = source_->width(), sh = source_->height();
  if (sw <= 0 || sh <= 0) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, sw - 1);
  y2 = std::min(y2, sh - 1);
  if (x2 < x1 || y2 < y1) return;

  if (!working_) {
    working_ = new image_keeper;
    working_->registerMe(this);
    // Shared, not copied: the planes are copied only when one side changes them.
    working_->putRaster(this, x1, y1, x2, y2, sw, sh, source_->planes(), true);
    working_->setDepth(source_->depth());
  }
  if (working_->width() != sw || working_->height() != sh) working_->sizeTo(sw, sh);

  if ((lastWidth_ != 0 || lastHeight_ != 0) && (lastWidth_ != sw || lastHeight_ != sh)) {
    // The source changed its size: bind again, which asks the source for its whole image anew.
    lastWidth_ = sw;
    lastHeight_ = sh;
    ArgumentBlock args = std::move(args_);
    perform(name_, source_, target_, std::move(args));
    return;
  }
  lastWidth_ = sw;
  lastHeight_ = sh;
  currentSource_ = source_;
  if (requestCount_ == 0) {
    // Counted first: an inline task finishes before this call returns.
    requestCount_ = 1;
    startTask(x1, y1, x2, y2, sw, sh);
    return;
  }
  ++requestCount_;
}

// The setting "interpolation" as a task reads it: 1 for "nearestNeighbor", 2 for anything else or
// none. Taken when the task starts, so a change of the setting reaches the next run, never a
// running one.
int interpolationSetting() {
  if (!_options) return 2;
  auto value = _options->get("interpolation");
  return value && *value == "nearestNeighbor" ? 1 : 2;
}

DrawingColours drawingColoursSetting() {
  DrawingColours c;
  if (!_options) return c;
  auto read = [](const char* key) { return std::clamp(_options->getInt(key), 0, 255); };
  c.border = {read("borderRed"), read("borderGreen"), read("borderBlue")};
  c.foreground = {read("foregroundRed"), read("foregroundGreen"), read("foregroundBlue")};
  c.background = {read("backgroundRed"), read("backgroundGreen"), read("backgroundBlue")};
  return c;
}

namespace {

TaskPatternSource& taskPatternSource() {
  static TaskPatternSource source;
  return source;
}

// The alpha-shape effects draw in the drawing colours and two of them with the patterns: what they
// read of the program is taken here, on the thread that starts the task, so the worker never calls
// into the main window or the settings store.
void takeDrawingSnapshot(OperationTask& work, const std::string& name, const ArgumentBlock& args) {
  const OperationEntry* op = findOperation(name);
  if (!op || op->family != Family::Alpha) return;
  work.colours = drawingColoursSetting();
  if (!routineReadsPatterns(op->plan(readFields(*op, args), work.task).routine)) return;
  const TaskPatternSource& patterns = taskPatternSource();
  if (patterns.ready) patterns.ready();
  if (patterns.line) work.linePattern = patterns.line();
  if (patterns.fill) work.fillPattern = patterns.fill();
}

}  // namespace

void setTaskPatternSource(TaskPatternSource source) { taskPatternSource() = std::move(source); }

void image_user::startTask(int x1, int y1, int x2, int y2, int sw, int sh) {
  auto record = std::make_unique<AsyncTaskData>();
  record->user = this;
  record->firstRow = y1;
  record->rowCount = sh;
  record->x1 = x1, record->y1 = y1, record->x2 = x2, record->y2 = y2;
  taskRect_ = resultRect_ = TaskRectangle{x1, y1, x2, y2, sw, sh};
  record->name = name_;
  record->args = args_;
  record->source = taskSnapshot(*source_);
  record->working = taskSnapshot(*working_);
  record->sourceAtStart = source_->planes();
  record->binding = binding_;
  OperationTask& work = record->work;
  work.currentSource = record->source.get();
  work.working = record->working.get();
  work.task = work.result = taskRect_;
  work.threads = threads_;
  work.interpolation = interpolationSetting();
  takeDrawingSnapshot(work, name_, args_);
  work.random = random_;
  work.caches = std::move(caches_);
  caches_ = {};
  tasksDelta(+1);
  if (multitasking_) {
    AsyncTaskData* raw = record.release();
    if (pf::startThread("operation", kTaskStackBytes, [raw] { perform_task(std::unique_ptr<AsyncTaskData>(raw)); }))
      return;
    record.reset(raw);  // no thread: the task runs here
  }
  perform_task(std::move(record));
}

void image_user::adoptSourceDepth(const AsyncTaskData& record) {
  // A routine that gives its source another depth (an 8-bit image made 24-bit) changes the source
  // image itself, as every window showing it should see; the source takes the new planes only when
  // it still holds the pixels the task read, so a newer image is never overwritten.
  auto depthOf = [](const Planes& p) { return (p.raw8 ? 1 : 0) | (p.raw24 ? 2 : 0) | (p.raw48 ? 4 : 0); };
  const Planes& now = record.source->planes();
  const Planes& before = record.sourceAtStart;
  if (!source_ || depthOf(now) == depthOf(before)) return;
  const Planes& current = source_->planes();
  if (current.raw8 != before.raw8 || current.raw24 != before.raw24 || current.raw48 != before.raw48) return;
  if (source_->width() != record.source->width() || source_->height() != record.source->height()) return;
  source_->setRaw8(now.raw8);
  source_->setRgb(now.rgb);
  source_->setRaw24(now.raw24);
  source_->setRaw48(now.raw48);
  ignoringSource_ = true;
  source_->putRaster();
  ignoringSource_ = false;
}

namespace {

// Whether a result hands over every row of planes that are large enough for its size. The target
// then shares the working keeper's planes instead of copying their rows: planes are copied only when
// one side changes them (raster/planes.h), so a whole-image result costs no second copy of a plane.
bool holdsEveryRow(const TaskRectangle& r, const Planes& p) {
  if (r.width <= 0 || r.height <= 0 || r.y1 > 0 || r.y2 < r.height - 1) return false;
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  auto holds = [](const auto& plane, std::size_t samples) { return !plane || plane->size() >= samples; };
  return holds(p.raw8, n) && holds(p.raw24, 3 * n) && holds(p.raw48, 3 * n) && holds(p.alpha8, n) &&
         holds(p.alpha16, n) && holds(p.rgb, kPaletteSize);
}

}  // namespace

void image_user::deliver(AsyncTaskData& record) {
  random_ = record.work.random;
  if (record.binding == binding_) caches_ = std::move(record.work.caches);
  switch (record.outcome) {
    case TaskOutcome::NotAvailable:
      if (_forsoka) _forsoka->message("operation not available");
      return;
    case TaskOutcome::Failed:
      tellNotEnoughMemory("operation failed: not enough memory", operationRefusedText());
      return;
    case TaskOutcome::UnknownName:
    case TaskOutcome::NothingToCompute:
      return;
    case TaskOutcome::Computed:
      break;
  }
  adoptSourceDepth(record);
  // The working keeper takes the task's result (the planes are handed over, not copied).
  const image_keeper& result = *record.working;
  const Planes& p = result.planes();
  working_->setRaw8(p.raw8);
  working_->setRgb(p.raw8 ? p.rgb : nullptr);
  working_->setRaw24(p.raw24);
  working_->setRaw48(p.raw48);
  working_->setAlpha8(p.alpha8);
  working_->setAlpha16(p.alpha16);
  working_->setWidth(result.width());
  working_->setHeight(result.height());
  working_->setDepth(result.depth());
  resultRect_ = record.work.result;
  if (!target_) return;
  const Planes& t = target_->planes();
  if (t.raw8 && (t.raw24 || t.raw48)) {
    for (CanvasObserver* c : target_->canvases())
      if (auto* centred = dynamic_cast<CentredCanvas*>(c))
        recentre(centred->imageRectangle(), working_->width(), working_->height());
  }
  const TaskRectangle& r = resultRect_;
  const Planes& out = working_->planes();
  try {
    target_->putRaster(this, r.x1, r.y1, r.x2, r.y2, r.width, r.height, out, holdsEveryRow(r, out));
  } catch (const std::bad_alloc&) {
    // The target takes the result whole or not at all.
    tellNotEnoughMemory(operationRefusedText());
  }
}

std::string operationRefusedText() { return "Not enough memory for the operation: the image is left as it was."; }

void image_user::taskDone(std::unique_ptr<AsyncTaskData> record) {
  image_user* u = record ? record->user : nullptr;
  if (!u) return;
  if (_clearEditorSelectionsFor && u->target_) _clearEditorSelectionsFor(u->target_);
  if (!u->killed_) u->deliver(*record);
  u->requestCount_ = std::max(u->requestCount_ - 1, 0);
  tasksDelta(-1);
  record.reset();
  if (u->killed_) {
    // The owner has gone: nothing more is computed for it, pending requests or not.
    delete u;
    return;
  }
  if (u->requestCount_ > 0) {
    u->requestCount_ = 0;
    if (u->source_) u->perform(0, 0, u->source_->width() - 1, u->source_->height() - 1);
  }
  if (u->oneShot_ && u->requestCount_ == 0) delete u;
}

}  // namespace k5
