#pragma once
// What the parameter canvases send the engine, from the texts of their entry fields. Headless.

#include <string>

namespace k5 {

// The rotation's angle field: read as a real ("abc", "" and not-a-number give 0), held to -360 … 360,
// then a negative angle turned a whole turn up, written with six decimals ("-90" gives "270.000000").
std::string rotationAngleField(const std::string& text);

// A number field of the displacement canvases: read as a decimal integer (no number gives 0) and held
// to lowest … highest.
int clampedEntryNumber(const std::string& text, int lowest, int highest);

}  // namespace k5
