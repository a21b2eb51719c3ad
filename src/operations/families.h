#pragma once
// The families of operation routines, one file each, and the function with which each installs its
// routines into the engine's table (routines.h). installOperationRoutines() (install.cpp) calls them
// all: a new family adds its function here and its call there.

namespace k5 {

void installPointToneRoutines();   // point_tone.cpp
void installHistogramRoutines();   // histogram.cpp
void installMirrorTurnRoutines();  // mirror_turn.cpp
// The displacement effects, on the engine of displacement.h.
void installLensMapRoutines();      // lens_maps.cpp
void installWaveTileMapRoutines();  // wave_tile_maps.cpp
void installTextureEffectRoutines();  // texture_effects.cpp
void installPainterlyRoutines();      // painterly.cpp
void installAlphaShapeRoutines();     // alpha_shape.cpp
void installRankRoutines();            // rank.cpp
void installEdgeStatisticsRoutines();  // edge_statistics.cpp
void installNeighbourhoodRoutines();   // neighbourhood.cpp
void installStarsPatternRoutines();     // patterns/stars.cpp
void installScatteredPatternRoutines();  // patterns/scattered.cpp
void installStarGridPatternRoutines();   // patterns/star_grids.cpp
void installColourMixingRoutines();   // colour_mixing.cpp
void installRaysStripsRoutines();     // rays_strips.cpp
void installPairFilterRoutines();     // pair_filters.cpp
void installStreakRoutines();         // streak.cpp
void installEdgeSmoothingRoutines();  // edge_smoothing.cpp
void installTrigFieldPatternRoutines();      // patterns/trig_fields.cpp
void installTiledFieldPatternRoutines();     // patterns/tiled_fields.cpp
void installWalkStrokePatternRoutines();     // patterns/walks_strokes.cpp
void installSketchedLinePatternRoutines();   // patterns/sketched_lines.cpp

}  // namespace k5
