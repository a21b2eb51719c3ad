#pragma once
// Painting jobs: the editor paints a rectangle into an image (event 5006 on the presentation
// thread), and the painted rows reach the image's observers in bands (event 5007). The painting
// itself belongs to the editor; this is the frame around it.

#include <memory>
#include <string>
#include <vector>

#include "core/master.h"
#include "image/argument_block.h"
#include "platform/gfx/geometry.h"

namespace k5 {

class image_keeper;
class CanvasObserver;

// The editor window as a painting job sees it.
class PaintEditor {
 public:
  struct Layer {
    image_keeper* keeper = nullptr;
    int dx = 0, dy = 0;
    bool active = false;
  };
  virtual ~PaintEditor() = default;
  // The floating selection of the editor's canvas, or null.
  virtual image_keeper* floatingSelection() = 0;
  virtual std::vector<Layer> floatingLayers() = 0;
  // The editor's own canvas (a layer's change is pushed to every other observer).
  virtual CanvasObserver* canvas() = 0;

  // What the painting needs of the editor and its canvas. The rectangle of undoStore is inclusive,
  // in the target's own pixels; mask is true when the selection mask is the target.
  virtual void undoStore(image_keeper* target, int x1, int y1, int x2, int y2, bool mask) {
    (void)target, (void)x1, (void)y1, (void)x2, (void)y2, (void)mask;
  }
  // The paint the last undoStore was made for was refused: its step goes again.
  virtual void dropUndoStore() {}
  virtual image_keeper* maskImageKeeper() { return nullptr; }
  virtual image_keeper* maskFloatImageKeeper() { return nullptr; }
  virtual void setMaskFloatImageKeeper(image_keeper* keeper) { (void)keeper; }
  virtual void showImage(int shown) { (void)shown; }
  virtual void figureAnts(int x1, int y1, int x2, int y2) { (void)x1, (void)y1, (void)x2, (void)y2; }
  // A canvas action by name ("createMask").
  virtual void canvasAction(const std::string& action) { (void)action; }
  // 0 while the canvas shows the alpha channel.
  virtual int imageShown() { return 1; }
};

// The editor's painting call and its mask switch; the editor installs them in _painting.
class PaintingService {
 public:
  virtual ~PaintingService() = default;
  // Applies one paint job to the destination (offset by dx, dy for a floating layer). The coverage
  // keepers' pixel (0, 0) is image pixel (coverageX, coverageY).
  virtual void do_paint(PaintEditor* editor, image_keeper* result, int x1, int y1, int x2, int y2,
                        image_keeper* coverage1, image_keeper* coverage2, int coverageX, int coverageY,
                        image_keeper* destination, int dx, int dy, int imageShown) = 0;
  virtual bool maskOn() const = 0;
};
extern PaintingService* _painting;

// A shape that a press completed, handed from the drawing tools to the shape rendering. Image pixels,
// rows from the bottom. The request holds everything the rendering needs, the text's settings are read
// by the rendering, so a text can be painted before the pointer ever moved.
struct ShapeRequest {
  int tool = 0;
  pf::Point press;
  float ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;  // the anchor, second and third point
  std::vector<pf::Point> points;                          // a polygon's corners, a freehand stroke
  int bandX1 = 0, bandY1 = 0, bandX2 = 0, bandY2 = 0;     // the rubber band (tool 20)
  std::string text;                                       // the text tool's text
  int brushStroke = 0;
  PaintEditor* editor = nullptr;
  image_keeper* target = nullptr;  // the keeper the editor shows
};
// Renders a completed shape into coverage images and starts its paint jobs (the shape rendering).
void shapePainter(const ShapeRequest& request);

struct PaintJob : EventRecord {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the painted rectangle, inclusive
  int bandStart = 0, bandEnd = 0;      // filled by the job's handler
  // Shared by every job of one paint; the last job to finish lets them go. Both cover the same
  // rectangle of the image, whose lower-left pixel is (coverageX, coverageY).
  std::shared_ptr<image_keeper> coverage1, coverage2;
  int coverageX = 0, coverageY = 0;
  image_keeper* target = nullptr;
  PaintEditor* editor = nullptr;
  image_keeper* result = nullptr;  // the armed operation's result
  bool ownsResult = false;         // made for this job: the job lets it go once painted
  int imageShown = 1;  // 0 while the canvas shows the alpha channel
  std::string block;

  PaintJob();
  ~PaintJob() override;
};

// Rows of one band of the painted rectangle.
constexpr int kPaintBandRows = 9999;

// The operation armed in the main window: the paint uses its result on the source as paint.
struct ArmedOperation {
  const image_keeper* source = nullptr;
  std::string name;
  ArgumentBlock args;
};
// Rows of one paint job: any image up to 999,999 rows is painted by one job.
constexpr int kPaintJobRows = 999999;
constexpr int kFreehandTool = 14;
constexpr int kCloneBrushTool = 25;

// Turns a finished shape's coverage into paint jobs over the rectangle (inclusive, inside the image),
// one per 999,999 rows; the coverage keepers' pixel (0, 0) lies at image pixel coverageAt. A stroke
// that the brush painted live (freehand with brushStroke, the clone brush) makes no job.
void start_paint(int x, int y, int x1, int y1, int x2, int y2, PaintEditor* editor, image_keeper* target,
                 int brushStroke, int drawAction, std::shared_ptr<image_keeper> fillCoverage,
                 std::shared_ptr<image_keeper> lineCoverage, pf::Point coverageAt, image_keeper* operationResult,
                 const ArmedOperation* armed = nullptr);
// Counts the job as a running task and posts it as event 5006. With an armed operation, the
// operation first runs to completion on a copy of its source, into a second copy that the job
// paints from; the source itself is left as it is.
void perform_paint_async(std::unique_ptr<PaintJob> job, const ArmedOperation* armed = nullptr);
// 5006: paints, lets the coverage keepers go and posts the rows in bands of 9,999 as 5007.
void paintJobReady(std::unique_ptr<PaintJob> job);
// 5007: the target pushes the band's rows x1..x2, bandStart..bandEnd to its observers.
void paintBandReady(std::unique_ptr<PaintJob> band);

}  // namespace k5
