// What every canvas record read from fuzzed bytes must hold to, for the harnesses that read them:
// it binds each keeper at most once, and an overlay (mask, floating mask, ants) belongs to one
// canvas only. A breach aborts.
#pragma once

#include <cstdlib>
#include <vector>

#include "display/canvas/canvas_record.h"
#include "image/image_keeper.h"

namespace fuzzcheck {

// The keepers the canvas binds; its overlays are added to those seen so far.
inline std::vector<k5::image_keeper*> checkedBindings(const k5::CanvasRecordRead& canvas,
                                                      std::vector<k5::image_keeper*>& overlaysSeen) {
  std::vector<k5::image_keeper*> bound;
  for (k5::image_keeper* k : {canvas.image, canvas.mask, canvas.maskFloat, canvas.ants})
    if (k) bound.push_back(k);
  for (const auto& layer : canvas.layers) bound.push_back(layer.keeper);
  for (std::size_t i = 0; i < bound.size(); ++i)
    for (std::size_t j = i + 1; j < bound.size(); ++j)
      if (bound[i] == bound[j]) std::abort();
  for (k5::image_keeper* k : {canvas.mask, canvas.maskFloat, canvas.ants}) {
    if (!k) continue;
    for (k5::image_keeper* o : overlaysSeen)
      if (o == k) std::abort();
    overlaysSeen.push_back(k);
  }
  return bound;
}

}  // namespace fuzzcheck
