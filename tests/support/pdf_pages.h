#pragma once
// What a printed PDF file holds, for the printing tests: its pages, the images each page draws and
// the size of each sheet, read from the file's own text (Qt writes its object dictionaries plain);
// and a page rendered to pixels with poppler's pdftoppm where it is installed.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/netpbm.h"

namespace k5test {

struct PdfPages {
  int pages = 0;                  // "/Type /Page" objects
  std::vector<int> imagesOnPage;  // per page's resources, in file order: the images they name
  std::vector<std::pair<double, double>> sheets;  // per page: the media box's width and height in points
  int imageObjects = 0;           // image objects in the file (copies of one picture share one)
};

inline std::optional<PdfPages> readPdfPages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  if (text.rfind("%PDF-", 0) != 0) return std::nullopt;
  PdfPages p;
  for (std::size_t at = 0; (at = text.find("/Type /Page", at)) != std::string::npos; at += 11)
    if (at + 11 >= text.size() || text[at + 11] != 's') ++p.pages;
  for (std::size_t at = 0; (at = text.find("/Subtype /Image", at)) != std::string::npos; at += 15) ++p.imageObjects;
  for (std::size_t at = 0; (at = text.find("/MediaBox [", at)) != std::string::npos; at += 11) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::istringstream box(text.substr(at + 11, 80));
    box >> x0 >> y0 >> x1 >> y1;
    p.sheets.push_back({x1 - x0, y1 - y0});
  }
  // Each page's resources name its images as "/ImN N 0 R" inside "/XObject << ... >>".
  for (std::size_t at = 0; (at = text.find("/XObject <<", at)) != std::string::npos; at += 11) {
    const std::size_t end = text.find(">>", at + 11);
    const std::string inside = text.substr(at + 11, end == std::string::npos ? 0 : end - at - 11);
    int images = 0;
    for (std::size_t i = 0; (i = inside.find("/Im", i)) != std::string::npos; i += 3) ++images;
    p.imagesOnPage.push_back(images);
  }
  return p;
}

// Page `page` (from 1) at `dpi`, rows from the top; nothing where pdftoppm is missing or fails.
inline std::optional<Netpbm> renderPdfPage(const std::string& pdf, int page, int dpi, const std::string& stem) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " -singlefile '" + pdf + "' '" + stem + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return readNetpbm(stem + ".ppm");
}

inline bool havePdftoppm() { return std::system("command -v pdftoppm >/dev/null 2>&1") == 0; }

}  // namespace k5test
