#pragma once
// The slideshow's rules without its window: the ticker's step (forward, backward or random, where
// the show ends), the bounds of the shown index, the shuffle, the delay in ticks and the place of
// the image view in its area.

#include <string>
#include <string_view>
#include <vector>

#include "core/random15.h"
#include "platform/gfx/geometry.h"

namespace k5 {

inline constexpr const char* kSlideshowDirectionKey = "slideshowDirection";
inline constexpr const char* kSlideshowDelayKey = "slideshowDelay";
inline constexpr const char* kSlideshowCycleKey = "slideshowCycle";
inline constexpr int kTicksPerDelayUnit = 12;
inline constexpr int kMinDelay = 1, kMaxDelay = 120, kDefaultDelay = 5;

enum class SlideDirection { Forward, Backward, Random };

// The direction of slideshowDirection's first letter, "f", "b" or "r" in either case; any other
// text (or none) plays forward.
SlideDirection slideDirectionFrom(std::string_view text);
// slideshowDelay brought into 1..120; 0 (a missing setting) is the default 5.
int slideDelayFrom(long setting);
// Ticker calls from one image to the next: 12 for every unit of the delay.
int countdownFor(long delaySetting);

// A draw of the slideshow's generator below count (count > 0): 15 bits, or 30 bits for a list of
// more than 32,768 entries, so that every entry can come up.
int drawBelow(Random15& random, int count);

struct SlideStep {
  int index = 0;
  bool ended = false;  // the show ends here: the play button comes out and nothing new loads
};
// The ticker's step from the index over count entries. Forward play ends on the last entry unless
// cycle is set; backward play always ends on the first; random play never ends, and on an empty
// list it keeps the index.
SlideStep tickStep(int index, int count, SlideDirection direction, bool cycle, Random15& random);

// "showCurrent"'s bounds: an index below 0 is the last entry, one past the end the first. An empty
// list keeps the index.
int boundedIndex(int index, int count);

// The entries in a new order drawn from the generator: every entry exactly once.
std::vector<std::string> shuffled(const std::vector<std::string>& entries, Random15& random);

// "sizeIVC": the image view's lower left corner and side in an image area of this size; the
// placeholder shows at 140 × 140 in the middle.
struct ViewPlace {
  pf::Point at;
  int side = 0;
};
ViewPlace slideViewPlace(pf::Size area, bool placeholder);

}  // namespace k5
