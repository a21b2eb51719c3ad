/*
 * Converts degrees to sines, cosines and directions, and reads and splits the text tool's text.
 * The two halves share no state, and both text functions cut at the first NUL themselves, so
 * neither relies on the other having run.
 */
#include "display/tools/angles.h"

#include <cmath>

#include "platform/os/files.h"

namespace k5 {

namespace {
// A single correction on each side: -30 becomes 330 and 400 becomes 40, but 800 only comes down to
// 440.
double oneTurn(double a) {
  if (a < 0) a += 360;
  if (a >= 360) a -= 360;
  return a;
}
}  // namespace

double qz_sin(double degrees) { return std::sin(oneTurn(degrees) / kDegreesPerRadian); }
double qz_cos(double degrees) { return std::cos(oneTurn(degrees) / kDegreesPerRadian); }

double directionAngle(pf::Point p, pf::Point q) {
  if (p == q) return 0;
  double a = std::atan2(double(q.y - p.y), double(q.x - p.x)) * kDegreesPerRadian;
  // atan2 answers within half a turn either way, so straight down comes as about -90 and leaves as
  // about 270.
  if (a < 0) a += 360;
  if (a >= 360) a -= 360;
  return a;
}

std::vector<std::string> toolTextLines(std::string_view text) {
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of("\n\f", i);
    if (end == std::string_view::npos) end = text.size();
    if (end > i) {
      std::string line(text.substr(i, end - i));
      if (static_cast<unsigned char>(line.back()) < 32) line.pop_back();
      // A blank line of a CR LF file is a lone CR: gone with its CR, it vanishes like any blank line.
      if (!line.empty()) lines.push_back(std::move(line));
    }
    // Skips the whole run of breaks: "ab\r\n\ncd" gives "ab" and "cd".
    i = text.find_first_not_of("\n\f", end);
    if (i == std::string_view::npos) break;
  }
  return lines;
}

std::string readToolText(const std::string& path) {
  auto bytes = pf::readRegularFileHead(path, kToolTextBytes);
  if (!bytes) return {};
  std::string_view text(*bytes);
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  return validUtf8(text);
}

}  // namespace k5
