/*
 * Keeps two arrays indexed by the same RoutineId value: a constant one with each routine's name
 * and argument letters, and a writable one with the function to call. Installation fills the
 * writable array at start-up, and lookups afterwards read it. Every access to either array first
 * passes one range check, so an id outside the enum yields an empty string or null, or is ignored,
 * instead of reading past the end.
 */
#include "operations/routines.h"

namespace k5 {

namespace {

struct RoutineInfo {
  std::string_view name;
  // One letter per argument in call order: "iif" for disolve_blur means two ints, then a float.
  std::string_view signature;
};

// In the order of RoutineId.
constexpr RoutineInfo kRoutines[] = {
    {"soften", "iii"}, {"spatial_dilate", "iii"}, {"spatial_erode", "iii"}, {"spatial_crack", "iii"},
    {"spatial_grasp", "iii"}, {"exterior_outline", "iii"}, {"interior_outline", "iii"}, {"dilate", "if"},
    {"erode", "if"}, {"minimum", "i"}, {"maximum", "i"}, {"median", "i"}, {"opening", "i"}, {"closing", "i"},
    {"oilyfy", "i"}, {"oil_paint", ""}, {"enhance", "ii"}, {"diffuse", "ii"}, {"disolve", "ii"},
    {"disolve_blur", "iif"}, {"similarity", "ii"}, {"highlight_difference", "ii"}, {"proximity", ""},
    {"empasis_body", ""}, {"motion_blur", "iiiii"}, {"streak", "iffiiiiffi"}, {"streak_bw", "iffiiiiffi"},
    {"antialias", ""}, {"halo", ""}, {"emboss", ""}, {"picasso", "iii"},
    {"variance_edge_detect", "if"}, {"range_edge_detect", "i"}, {"ledge_edge_detect", "i"},
    {"homogenity_edge_detect", "i"},
    {"brighten", "f"}, {"contrast", "f"}, {"gamma", "f"}, {"hueAndSaturation", "fff"}, {"threshold", "i"},
    {"threshold_primary", "i"}, {"solarize", "i"}, {"bright_solarize", "f"}, {"shine", "ii"}, {"equalize", ""},
    {"histogram_equalization", "ii"}, {"equate_exposure", "ii"}, {"fade", "i"}, {"psychedelic", "i"},
    {"negate", "i"}, {"grayscale", ""}, {"offcolor", "iiiiii"}, {"band", "ifiiiiiiii"}, {"flicker", "iif"},
    {"mirror", "i"}, {"rotate90", "i"}, {"rotate", "f"}, {"bump", "iii"}, {"pinch", "iii"}, {"swirl", "iii"},
    {"spiral", "iifffi"}, {"bottle", "fi"}, {"bottle2", "fi"}, {"waves", "iiiiiiiif"}, {"tile_distort", "iiiiii"},
    {"unwraped_horizon", "iiiii"}, {"laid_print", "ii"}, {"anamorph", "ddiiiiii"}, {"creep", "iiiiii"},
    {"kool_koi", "ii"},
    {"glow", "ifi"}, {"cutout", "iiiii"}, {"surround", "iiii"}, {"drop_shadow", "iiiii"}, {"noiseMask", "i"},
    {"pattern_stars", "iiiiiiiii"}, {"pattern_scales", "iiiii"}, {"pattern_parquet", "iiiiffffffffffffifffi"},
    {"pattern_pulsars", "iiiiifiiiii"}, {"pattern_radial_stars", "iiiiifiiiiiif"},
    {"pattern_sine_wave", "iiiiiiifffiiff"}, {"pattern_spheres", "iiiiiiiiif"}, {"pattern_strands", "iiiifff"},
    {"pattern_strings", "iiiiiiiiiiiiiiiiiii"}, {"pattern_moire", "iiiiiii"}, {"pattern_waves", "iiiiiiiiiiiii"},
    {"pattern_weave", "iiiifffffffi"}, {"pattern_loops", "iiiiiifi"}, {"pattern_foil", "iiiifff"},
    {"pattern_foil2", "iiiifffffff"}, {"pattern_cushions", "iiiifff"}, {"pattern_grid", "iiiiiiiiffffff"},
    {"pattern_opc_stars", "iiiiiiiiii"}, {"pattern_rods", "iiiiiiiiiii"}, {"pattern_sand", "iiiiiiiifff"},
    {"pattern_bars", "iiiiiifff"}, {"pattern_double_bars", "iiiifff"}, {"pattern_rings", "iiiiiiiiiiiffi"},
};
// Catches a missing or extra row, but not two rows in the wrong order: those would compile and
// give both routines the wrong name and signature.
static_assert(sizeof kRoutines / sizeof kRoutines[0] == kRoutineCount, "one entry per routine");

// Starts as all null. The pointers are plain and unlocked, so installation must finish before
// tasks on other threads read them.
RoutineFn installed[kRoutineCount] = {};

// Rejects negative values and RoutineId::count itself, which is one past the last row.
bool valid(RoutineId id) { return static_cast<int>(id) >= 0 && static_cast<int>(id) < kRoutineCount; }

}  // namespace

std::string_view routineName(RoutineId id) { return valid(id) ? kRoutines[static_cast<int>(id)].name : ""; }
// Empty also for routines without arguments, such as halo; only an empty name marks a bad id.
std::string_view routineSignature(RoutineId id) {
  return valid(id) ? kRoutines[static_cast<int>(id)].signature : "";
}

// Compares ids directly, so an id out of range gives false. rotate90 is not included.
bool routineHasNoEffect(RoutineId id) {
  return id == RoutineId::rotate || id == RoutineId::oil_paint || id == RoutineId::exterior_outline ||
         id == RoutineId::interior_outline;
}

bool routineReadsPatterns(RoutineId id) { return id == RoutineId::cutout || id == RoutineId::drop_shadow; }

// Null means either not installed or out of range, so test it before calling.
RoutineFn routine(RoutineId id) { return valid(id) ? installed[static_cast<int>(id)] : nullptr; }

// A later call for the same id replaces the earlier function.
void installRoutine(RoutineId id, RoutineFn fn) {
  if (valid(id)) installed[static_cast<int>(id)] = fn;
}

}  // namespace k5
