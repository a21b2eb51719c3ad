/*
 * Fills the routine table by calling one installer per operation family; the histogram and lens
 * map installers, for instance, tie each RoutineId to a lambda that unpacks its arguments, so no
 * image is touched here.
 */
#include "operations/families.h"
#include "operations/routines.h"

namespace k5 {

void installOperationRoutines() {
  installPointToneRoutines();
  installHistogramRoutines();
  installMirrorTurnRoutines();
  // Registers seven ids for six functions: bottle and bottle2 both run bottleBottom, told apart by
  // its last argument.
  installLensMapRoutines();
  installWaveTileMapRoutines();
  installTextureEffectRoutines();
  installPainterlyRoutines();
  installRankRoutines();
  installEdgeStatisticsRoutines();
  installNeighbourhoodRoutines();
  installStarsPatternRoutines();
  installScatteredPatternRoutines();
  installStarGridPatternRoutines();
  installColourMixingRoutines();
  installRaysStripsRoutines();
  installPairFilterRoutines();
  installStreakRoutines();
  installEdgeSmoothingRoutines();
  installAlphaShapeRoutines();
  installTrigFieldPatternRoutines();
  installTiledFieldPatternRoutines();
  installWalkStrokePatternRoutines();
  installSketchedLinePatternRoutines();
}

}  // namespace k5
