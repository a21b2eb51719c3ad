#include "display/editor/editor_actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/options.h"
#include "core/paths.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"

namespace k5 {

std::string lastOpenPath;

const std::vector<std::string>& zoomComboEntries() {
  static const std::vector<std::string> entries = {"10%",  "25%",  "33%",  "50%",  "66%",  "75%",  "100%", "150%",
                                                   "200%", "300%", "400%", "500%", "600%", "700%", "800%", "1600%"};
  return entries;
}

std::string zoomComboText(float zoom) {
  // A zoom of n / 100 in single precision is a hair below n / 100 for many n (53 / 100 × 100 is
  // 52.999996): a thousandth of a percent more keeps the text at what was chosen.
  double percent = static_cast<double>(zoom) * 100.0 + 1e-3;
  long value = std::isfinite(percent) ? static_cast<long>(std::clamp(percent, -1.0e9, 1.0e9)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld%%", value);
  return text;
}

std::string openDialogStart(const std::string* imageFileName, const ZazOptions* options) {
  if (lastOpenPath.empty() && options)
    if (auto folder = options->get("imagesPath")) {
      lastOpenPath = fullName(*folder, "*.*");
      if (lastOpenPath.rfind("./", 0) == 0) lastOpenPath = fullName(pf::currentFolder(), lastOpenPath.substr(2));
    }
  return imageFileName ? *imageFileName : lastOpenPath;
}

void writeUndoDefaults(ZazOptions& options) {
  if (!options.find("undoLevelsMin")) options.set("undoLevelsMin", 4L);
  if (!options.find("undoLevelsMax")) options.set("undoLevelsMax", 16L);
  if (!options.find("undoMemoryMax")) options.set("undoMemoryMax", 16L);
}

bool editorToolBarWanted(ZazOptions* options) {
  if (!options) return false;
  if (!options->find("editorToolBarMode")) options->set("editorToolBarMode", "above");
  std::string mode = options->get("editorToolBarMode", "");
  std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return mode == "above";
}

std::optional<BandRect> bandRect(float bx1, float by1, float bx2, float by2, int width, int height) {
  if (!std::isfinite(bx1) || !std::isfinite(by1) || !std::isfinite(bx2) || !std::isfinite(by2)) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  auto side = [](float a, float b, int length, int& lo, int& hi) {
    // Clamping before the conversion keeps huge corners defined.
    auto limit = [length](float v) {
      return static_cast<int>(std::clamp(std::trunc(v), 0.0f, static_cast<float>(length - 1)));
    };
    lo = limit(std::min(a, b));
    hi = limit(std::max(a, b));
  };
  BandRect r;
  side(bx1, bx2, width, r.x1, r.x2);
  side(by1, by2, height, r.y1, r.y2);
  return r;
}

namespace {

template <class T>
std::shared_ptr<std::vector<T>> cutPlane(const std::shared_ptr<std::vector<T>>& plane, int width, int height,
                                         int samplesPerPixel, const BandRect& r) {
  if (!plane) return nullptr;
  std::size_t need = static_cast<std::size_t>(width) * height * samplesPerPixel;
  auto out = std::make_shared<std::vector<T>>(static_cast<std::size_t>(r.width()) * r.height() * samplesPerPixel, T{});
  // A plane shorter than its image (a damaged record) gives what it has and zeros for the rest.
  std::size_t rowOut = static_cast<std::size_t>(r.width()) * samplesPerPixel;
  for (int y = r.y1; y <= r.y2; ++y) {
    std::size_t from = (static_cast<std::size_t>(y) * width + r.x1) * samplesPerPixel;
    if (from >= plane->size() || from >= need) break;
    std::size_t n = std::min(rowOut, plane->size() - from);
    std::copy_n(plane->begin() + static_cast<std::ptrdiff_t>(from), n,
                out->begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - r.y1) * rowOut));
  }
  return out;
}

}  // namespace

bool cropKeeper(image_keeper& keeper, const BandRect& band) {
  int w = keeper.width(), h = keeper.height();
  if (w <= 0 || h <= 0) return false;
  BandRect r = band;
  r.x1 = std::clamp(r.x1, 0, w - 1);
  r.x2 = std::clamp(r.x2, r.x1, w - 1);
  r.y1 = std::clamp(r.y1, 0, h - 1);
  r.y2 = std::clamp(r.y2, r.y1, h - 1);
  const Planes& p = keeper.planes();
  Planes cut;
  cut.raw8 = cutPlane(p.raw8, w, h, 1, r);
  cut.raw24 = cutPlane(p.raw24, w, h, 3, r);
  cut.raw48 = cutPlane(p.raw48, w, h, 3, r);
  cut.alpha8 = cutPlane(p.alpha8, w, h, 1, r);
  cut.alpha16 = cutPlane(p.alpha16, w, h, 1, r);
  cut.rgb = p.rgb;
  if (!cut.hasColour() && !cut.alpha8 && !cut.alpha16) return false;
  keeper.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, r.width() - 1, r.height() - 1, r.width(), r.height(), cut,
                   true);
  keeper.touch();
  return true;
}

bool addRectangleToMask(image_keeper& mask, const BandRect& band) {
  Bytes* plane = mask.mutableRaw8();
  int w = mask.width(), h = mask.height();
  if (!plane || w <= 0 || h <= 0) return false;
  int x1 = std::clamp(band.x1, 0, w - 1), x2 = std::clamp(band.x2, 0, w - 1);
  int y1 = std::clamp(band.y1, 0, h - 1), y2 = std::clamp(band.y2, 0, h - 1);
  for (int y = y1; y <= y2; ++y) {
    std::size_t from = static_cast<std::size_t>(y) * w + x1;
    if (from + (x2 - x1 + 1) > plane->size()) break;
    std::fill_n(plane->begin() + static_cast<std::ptrdiff_t>(from), x2 - x1 + 1, std::uint8_t{255});
  }
  return true;
}

std::optional<OneShotOperation> mirrorRotateOperation(int number) {
  switch (number) {
    case 200: return OneShotOperation{"Mirror", "1"};
    case 201: return OneShotOperation{"Mirror", "0"};
    // A plain "Rotate" turns by an angle and computes nothing here; the quarter turns are their own.
    case 202: return OneShotOperation{"Rotate90", "0"};
    case 203: return OneShotOperation{"Rotate90", "1"};
    default: return std::nullopt;
  }
}

std::optional<BandCorners> scriptBand(double x1, double y1, double x2, double y2, int width, int height) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  auto limit = [](double v, int length) { return static_cast<float>(std::clamp(v, 0.0, static_cast<double>(length - 1))); };
  BandCorners c;
  c.x1 = limit(x1, width);
  c.x2 = limit(x2, width);
  c.y1 = limit(height - y1 - 1, height);
  c.y2 = limit(height - y2 - 1, height);
  return c;
}

std::string cloneRefusedText() { return "Not enough memory to clone the image."; }
std::string shadowRefusedText() { return "Not enough memory for another window on the image."; }

}  // namespace k5
