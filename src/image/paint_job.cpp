/*
 * Carries a paint from a finished rectangle to the observers in two rounds of posted events.
 * start_paint cuts the rectangle into jobs, perform_paint_async counts and posts each one,
 * paintJobReady picks the image to paint into and hands the work to _painting, and paintBandReady
 * pushes the rows out. The coverage keepers are shared by the jobs of one paint, while an armed
 * operation's result belongs to a single job. Each posted record adds one to the task count and
 * its handler takes one off, so the two must stay paired.
 */
#include "image/paint_job.h"

#include <algorithm>

#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/image_keeper.h"
#include "image/image_user.h"

namespace k5 {

PaintingService* _painting = nullptr;

PaintJob::PaintJob() = default;
PaintJob::~PaintJob() = default;

void start_paint(int x, int y, int x1, int y1, int x2, int y2, PaintEditor* editor, image_keeper* target,
                 int brushStroke, int drawAction, std::shared_ptr<image_keeper> fillCoverage,
                 std::shared_ptr<image_keeper> lineCoverage, pf::Point coverageAt, image_keeper* operationResult,
                 const ArmedOperation* armed) {
  (void)x, (void)y;
  if ((brushStroke && drawAction == kFreehandTool) || drawAction == kCloneBrushTool) return;
  if (!target || x1 > x2 || y1 > y2) return;
  // The counter is 64 bits wide because b + kPaintJobRows can pass the range of int near its end.
  // Rows 0 to 1,000,000 give two jobs: 0..999,998 and 999,999..1,000,000.
  for (long long b = y1; b <= y2; b += kPaintJobRows) {
    auto job = std::make_unique<PaintJob>();
    job->x1 = x1, job->x2 = x2;
    job->y1 = static_cast<int>(b);
    job->y2 = static_cast<int>(std::min<long long>(y2, b + kPaintJobRows - 1));
    job->coverage1 = fillCoverage;
    job->coverage2 = lineCoverage;
    job->coverageX = coverageAt.x, job->coverageY = coverageAt.y;
    job->target = target;
    job->editor = editor;
    job->result = operationResult;
    job->imageShown = editor ? editor->imageShown() : 1;
    perform_paint_async(std::move(job), armed);
  }
}

void perform_paint_async(std::unique_ptr<PaintJob> job, const ArmedOperation* armed) {
  if (!job) return;
  // A result supplied by the caller wins over the armed operation. Without one, each job of a
  // split rectangle runs the operation again on copies of its own.
  if (armed && armed->source && !job->result) {
    // The first copy is the operation's source, the second its target. The one-shot user lets both
    // go once it has delivered; the job's own hold keeps the result until it is painted.
    auto* from = new image_keeper();
    from->clone(*armed->source, true, true);
    auto* into = new image_keeper();
    into->clone(*from, true, true);
    // This hold must be taken before perform, since the one-shot user drops its own when it
    // delivers. paintJobReady gives it back.
    into->otherUsersPlusPlus();
    auto* user = new image_user();
    user->setMultitasking(0);
    user->setOneShot(true);
    from->registerMe(user);
    into->registerMe(user);
    user->perform(armed->name, from, into, armed->args);
    job->result = into;
    job->ownsResult = true;
  }
  tasksDelta(+1);
  _master_postEvent(kEventPaintJob, std::move(job));
}

namespace {

void paint(PaintJob& job, image_keeper* destination, int dx, int dy) {
  // With no service or no destination nothing is painted, but the job still releases its holds and
  // posts its bands, so the task count balances.
  if (_painting && destination)
    _painting->do_paint(job.editor, job.result, job.x1, job.y1, job.x2, job.y2, job.coverage1.get(),
                        job.coverage2.get(), job.coverageX, job.coverageY, destination, dx, dy, job.imageShown);
}

}  // namespace

void paintJobReady(std::unique_ptr<PaintJob> job) {
  if (!job) return;
  PaintEditor* editor = job->editor;
  if (!editor) {
    paint(*job, job->target, 0, 0);
  } else if (image_keeper* floating = editor->floatingSelection()) {
    paint(*job, floating, 0, 0);
  } else if (_painting && _painting->maskOn()) {
    paint(*job, job->target, 0, 0);
  } else {
    // Every active layer with a keeper is painted at its own offset; the target gets the paint
    // only when there is no such layer.
    bool any = false;
    for (const PaintEditor::Layer& layer : editor->floatingLayers()) {
      if (!layer.active || !layer.keeper) continue;
      any = true;
      paint(*job, layer.keeper, layer.dx, layer.dy);
      image_keeper* k = layer.keeper;
      const int w = k->width(), h = k->height();
      // The loops run over copies of the observer lists, so a list that changes during
      // giveMeRaster cannot invalidate them.
      for (UserObserver* u : std::vector<UserObserver*>(k->users())) k->giveMeRaster(u, 0, 0, w - 1, h - 1);
      for (IconViewObserver* v : std::vector<IconViewObserver*>(k->iconViews())) k->giveMeRaster(v, 0, 0, w - 1, h - 1);
      for (CanvasObserver* c : std::vector<CanvasObserver*>(k->canvases()))
        if (c != editor->canvas()) k->giveMeRaster(c, 0, 0, w - 1, h - 1, 0);
    }
    if (!any) paint(*job, job->target, 0, 0);
  }
  job->coverage1.reset();
  job->coverage2.reset();
  if (job->ownsResult && job->result) {
    job->result->otherUsersMinusMinus();
    image_keeper::release(job->result);
    // Cleared before the bands are built, which copy this pointer and would otherwise carry a
    // released keeper.
    job->result = nullptr;
    job->ownsResult = false;
  }
  // Every row of the rectangle, the last one and a one-row job included, reaches a band.
  for (int b = job->y1; b <= job->y2; b += kPaintBandRows) {
    auto band = std::make_unique<PaintJob>();
    band->x1 = job->x1, band->y1 = job->y1, band->x2 = job->x2, band->y2 = job->y2;
    band->bandStart = b;
    band->bandEnd = std::min(b + kPaintBandRows - 1, job->y2);
    band->target = job->target;
    band->editor = job->editor;
    band->result = job->result;
    band->imageShown = job->imageShown;
    band->block = job->block;
    tasksDelta(+1);
    _master_postEvent(kEventPaintBand, std::move(band));
    if (b > job->y2 - kPaintBandRows) break;  // the next start would pass the last row (or overflow)
  }
  // The job is taken off only after its bands were added, so the count does not touch zero between
  // the two rounds.
  tasksDelta(-1);
}

void paintBandReady(std::unique_ptr<PaintJob> band) {
  if (!band) return;
  if (image_keeper* k = band->target) {
    k->putRaster(static_cast<CanvasObserver*>(nullptr), band->x1, band->bandStart, band->x2, band->bandEnd, k->width(),
                 k->height(), k->planes(), false);
  }
  tasksDelta(-1);
}

}  // namespace k5
