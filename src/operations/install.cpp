#include "operations/families.h"
#include "operations/routines.h"

namespace k5 {

void installOperationRoutines() {
  installPointToneRoutines();
  installHistogramRoutines();
  installMirrorTurnRoutines();
  installStarsPatternRoutines();
  installScatteredPatternRoutines();
  installStarGridPatternRoutines();
}

}  // namespace k5
