#pragma once
// Painting a finished shape into an image: the coverage planes of a paint job become foreground and
// border colour (or pattern, or the armed operation's result) in a target image, a floating layer
// or the selection mask. Runs on the presentation thread under the drawing lock.

#include <atomic>
#include <memory>
#include <string>

#include "core/shell_links.h"
#include "shell/pattern_images.h"
#include "image/paint_job.h"

namespace k5 {

// Where the line and fill patterns come from (the shell's pattern images); a missing function
// means no pattern.
struct PatternSource {
  bool (*hasLineBitmap)() = nullptr;
  bool (*hasFillBitmap)() = nullptr;
  void (*ready)() = nullptr;
  std::shared_ptr<const PatternImage> (*lineImage)() = nullptr;
  std::shared_ptr<const PatternImage> (*fillImage)() = nullptr;
};

class Painting : public PaintingService {
 public:
  explicit Painting(PatternSource patterns = {}) : patterns_(patterns) {}
  void do_paint(PaintEditor* editor, image_keeper* result, int x1, int y1, int x2, int y2, image_keeper* coverage1,
                image_keeper* coverage2, int coverageX, int coverageY, image_keeper* target, int dx, int dy,
                int imageShown) override;
  bool maskOn() const override { return _maskOn.load(); }

 private:
  PatternSource patterns_;
};

// The message when a paint does not fit in memory.
std::string paintRefusedText();

// Makes the program's one Painting, with these patterns, the painting service.
void installPainting(PatternSource patterns);

}  // namespace k5
