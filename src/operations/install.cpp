#include "operations/families.h"
#include "operations/routines.h"

namespace k5 {

void installOperationRoutines() {
  installPointToneRoutines();
  installHistogramRoutines();
  installMirrorTurnRoutines();
  installRankRoutines();
  installEdgeStatisticsRoutines();
  installNeighbourhoodRoutines();
}

}  // namespace k5
