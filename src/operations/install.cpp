#include "operations/families.h"
#include "operations/routines.h"

namespace k5 {

void installOperationRoutines() {
  installPointToneRoutines();
  installHistogramRoutines();
  installMirrorTurnRoutines();
}

}  // namespace k5
