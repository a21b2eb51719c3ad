// Every operation of the displacement, texture and painterly families gives the same bytes on one
// core and on all, on a picture large enough to be split into many bands, for whole runs and for
// reruns of part of the picture on the maps of the first run.
#include <gtest/gtest.h>

#include "maps.h"

using namespace k5;
using namespace k5::optest;

TEST(GeometryThreads, EveryOperationGivesTheSameBytesOnOneCoreAndOnAll) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::vector<Depth> depths;
    bool maps = true;  // the interpolation setting plays a part
  };
  const std::vector<Depth> all = {Depth::Rgb24, Depth::Rgb48, Depth::Indexed8};
  const Case cases[] = {
      {"Swirl", {"200", "200", "120"}, all},
      {"Spiral", {"200", "120", "2", "1.3", "4", "1"}, all},
      {"Bump", {"60", "150", "100"}, all},
      {"Pinch", {"80", "220", "120", "1"}, all},
      {"Bottle Bottom", {"1", "400", "0"}, all},
      {"Bottle Bottom", {"0", "400", "1"}, all},
      {"Unwrapped Horizon", {"220", "120", "3", "0", "1"}, all},
      {"Waves", {"0", "0", "4", "3", "40", "1", "3", "2", "0.7"}, all},
      {"Laid Print", {"1", "0"}, all},
      {"Laid Print", {"0", "1"}, all},
      {"Tiled Distortion", {"6", "5", "2"}, all},
      {"Anamorph", {"80", "60", "0", "1"}, {Depth::Rgb24}, false},
      {"Creep", {"0", "12", "12"}, {Depth::Rgb24}, false},
      {"Kool Koi", {"45"}, {Depth::Rgb24}, false},
      {"Picasso", {"12", "9", "5"}, {Depth::Rgb24}, false},
      {"Oilyfy", {"5"}, {Depth::Rgb24}, false},
      {"Motion Blur", {"8", "0", "1", "1", "4"}, {Depth::Rgb24, Depth::Rgb48}, false},
      {"Motion Blur", {"-20", "-20", "1", "2", "4"}, {Depth::Rgb24, Depth::Rgb48}, false},
  };
  const int w = 420, h = 250;
  const TaskRectangle part{100, 60, 199, 79, w, h};
  for (const Case& c : cases)
    for (Depth depth : c.depths)
      for (int interpolation : {1, 2}) {
        if (!c.maps && interpolation == 1) continue;
        SCOPED_TRACE(std::string(c.name) + " " + c.fields[0] + " " + depthName(depth) + " interpolation " +
                     std::to_string(interpolation));
        const Picture source = randomPicture(w, h, depth, 90);
        const Picture earlier = randomPicture(w, h, depth, 91);
        OpRun one = runOp(c.name, c.fields, source, earlier, wholeOf(source), {.threads = 1, .interpolation = interpolation});
        OpRun many = runOp(c.name, c.fields, source, earlier, wholeOf(source), {.threads = 0, .interpolation = interpolation});
        ASSERT_EQ(one.outcome, TaskOutcome::Computed);
        const Picture first = pictureOf(*one.working);
        ASSERT_TRUE(first == pictureOf(*many.working));
        EXPECT_EQ(one.result, many.result);
        // A rerun of part of a changed picture on the maps the first run left.
        const Picture changed = randomPicture(w, h, depth, 92);
        OpRun oneAgain = runOp(c.name, c.fields, changed, first, part, {.threads = 1, .interpolation = interpolation, .caches = one.caches});
        OpRun manyAgain = runOp(c.name, c.fields, changed, first, part, {.threads = 0, .interpolation = interpolation, .caches = many.caches});
        ASSERT_TRUE(pictureOf(*oneAgain.working) == pictureOf(*manyAgain.working));
        EXPECT_EQ(oneAgain.result, manyAgain.result);
      }
}
