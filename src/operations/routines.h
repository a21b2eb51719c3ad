#pragma once
// The one door between the operation engine and the pixel routines of the named operations.
//
// The engine's dispatcher decodes an operation's argument block, turns the fields into the routine's
// own arguments and calls the routine through this table. A routine reads the task's current source
// and writes its working keeper; both are private to the task (snapshots taken on the presentation
// thread when the task started), so a routine needs no lock and never sees an image change under it.
//
// The table starts empty: an operation whose routine is missing computes nothing and the engine
// says so on the status board ("operation not available"). installOperationRoutines() fills it with
// every routine that exists; the program, k5img and the test programs call it once at start-up.
//
// A routine is written in the frame of operations/frame.h (the depth choice, the palette path, the
// row loops on the task's cores, the result-rectangle helpers). Each family of routines lives in a
// file of its own and has one install function, called from installOperationRoutines()
// (operations/install.cpp).

#include <any>
#include <array>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "core/random15.h"

namespace k5 {

class image_keeper;

// Every routine the operation table calls, by the name it is known by.
enum class RoutineId : int {
  soften, spatial_dilate, spatial_erode, spatial_crack, spatial_grasp, exterior_outline, interior_outline,
  dilate, erode, minimum, maximum, median, opening, closing, oilyfy, oil_paint, enhance, diffuse, disolve,
  disolve_blur, similarity, highlight_difference, proximity, empasis_body, motion_blur, streak, streak_bw,
  antialias, halo, emboss, picasso,
  variance_edge_detect, range_edge_detect, ledge_edge_detect, homogenity_edge_detect,
  brighten, contrast, gamma, hueAndSaturation, threshold, threshold_primary, solarize, bright_solarize, shine,
  equalize, histogram_equalization, equate_exposure, fade, psychedelic, negate, grayscale, offcolor, band,
  flicker,
  mirror, rotate90, rotate, bump, pinch, swirl, spiral, bottle, bottle2, waves, tile_distort, unwraped_horizon,
  laid_print, anamorph, creep, kool_koi,
  glow, cutout, surround, drop_shadow, noiseMask,
  pattern_stars, pattern_scales, pattern_parquet, pattern_pulsars, pattern_radial_stars, pattern_sine_wave,
  pattern_spheres, pattern_strands, pattern_strings, pattern_moire, pattern_waves, pattern_weave, pattern_loops,
  pattern_foil, pattern_foil2, pattern_cushions, pattern_grid, pattern_opc_stars, pattern_rods, pattern_sand,
  pattern_bars, pattern_double_bars, pattern_rings,
  count
};
constexpr int kRoutineCount = static_cast<int>(RoutineId::count);

// The inclusive rectangle of a task and the size of the image it belongs to.
struct TaskRectangle {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0, height = 0;
  bool operator==(const TaskRectangle&) const = default;
};

// What a routine sees of its image user during one task.
struct OperationTask {
  // The keeper the routine reads. A routine working in passes may point it at a keeper of its own
  // and sets it back before it returns.
  image_keeper* currentSource = nullptr;
  // The keeper the routine writes: the previous result, sized to the source. It is handed to the
  // target when the task is done.
  image_keeper* working = nullptr;
  // The rows and columns to compute (x1..x2, y1..y2 inclusive) in a width × height source.
  TaskRectangle task;
  // Where the result goes in the target and the size the target takes. It starts equal to the task
  // rectangle; routines that change the geometry overwrite it.
  TaskRectangle result;
  // The image user's own generator: seeded routines seed it, the others continue its sequence.
  Random15 random{1};
  // Scratch blocks kept from one run to the next while the operation and the image size stay.
  std::array<std::any, 3> caches;
  // The setting "interpolation" when the task started: 1 nearest neighbour ("nearestNeighbor"), 2
  // smoothing (anything else). Routines read it here, never from the settings store.
  int interpolation = 2;
  int percent = 0;
  // The cores the routine may split its rows across (operations/frame.h, forRows); 0 uses all.
  // Routines split only work whose result is the same for every count.
  int threads = 0;

  // A random fraction in [0, 1) with 4096 steps.
  double randomFraction() { return (random.next() & 4095) / 4096.0; }
  void seedRandom(std::uint32_t seed) { random.seed(seed); }
  void rowProgress(int /*done*/, int /*total*/) {}
  void percentProgress(int /*percent*/) {}
};

// One argument of a routine, in the type the routine takes.
using RoutineArg = std::variant<int, float, double>;
using RoutineArgs = std::vector<RoutineArg>;
using RoutineFn = void (*)(OperationTask& task, const RoutineArgs& args);

// The routine's name and the types of its own arguments, one letter each: i int, f float, d double.
std::string_view routineName(RoutineId id);
std::string_view routineSignature(RoutineId id);

// The routines that have no effect by design (the operation names that reach them are kept for
// the windows and editors that send them): a task calling one computes nothing, whether or not
// the routine is installed.
bool routineHasNoEffect(RoutineId id);

// The installed routine, or null when it does not exist yet.
RoutineFn routine(RoutineId id);
// Installs (or with null removes) a routine. Called before any task runs: at start-up by the
// operation families, and by tests.
void installRoutine(RoutineId id, RoutineFn fn);
// Installs every routine the families provide (operations/install.cpp). Calling it again puts back
// any routine a test replaced with a stand-in of its own.
void installOperationRoutines();

// A routine that finds nothing it can work on (a source without colour planes) throws this: the
// task then ends as computing nothing and the target keeps its pixels. A plane that cannot be
// allocated is std::bad_alloc, which ends the task with "operation failed: not enough memory".
struct NothingToCompute {};

// Helpers the routines share.
inline int int_abs(int n) { return n < 0 ? -n : n; }
inline float float_min(float a, float b) { return a < b ? a : b; }
inline float float_max(float a, float b) { return a > b ? a : b; }
inline float float_abs(float a) { return a < 0 ? -a : a; }

}  // namespace k5
