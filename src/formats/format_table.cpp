#include <mutex>

#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

// Readers are chosen by the token in this order; tokens without an entry of their own ("TIFF", "PCX")
// are only names that the system loader can set.
std::vector<FormatEntry>& table() {
  static std::vector<FormatEntry> formats = {
      {"JPEG", jpeg_import_main, jpeg_export_main},
      {"JPEG12", jpeg12_import_main, jpeg12_export_main},
      {"GIF", gif_import_main, gif_export_main},
      {"PNG", png_import_main, png_export_main},
      {"CE", ce_import_main, ce_export_main},
      {"IRIS", iris_import_main, iris_export_main},
      {"PBM", pbm_import_main, nullptr},
      {"SUNRAS", sunras_import_main, sunras_export_main},
      {"TARGA", targa_import_main, targa_export_main},
      {"XBM", xbm_import_main, xbm_export_main},
      {"XPM", xpm_import_main, xpm_export_main},
      {"BMP", bmp_import_main, bmp_export_main},
      {"DEGAS", degas_import_main, nullptr},
      {"FITS", fits_import_main, nullptr},
      {"IFF", iff_import_main, nullptr},
      {"NEO", neo_import_main, nullptr},
      {"PM", pm_import_main, nullptr},
      {"TINY", tiny_import_main, nullptr},
      {"XWD", xwd_import_main, nullptr},
      {"LJPEG", ljpeg_import_main, ljpeg_export_main},
  };
  return formats;
}

std::mutex tableMutex;

}  // namespace

const std::vector<FormatEntry>& formatTable() {
  std::lock_guard<std::mutex> lock(tableMutex);
  return table();
}

void registerFormat(const FormatEntry& entry) {
  std::lock_guard<std::mutex> lock(tableMutex);
  for (auto& e : table())
    if (std::string(e.token) == entry.token) {
      e = entry;
      return;
    }
  table().push_back(entry);
}

}  // namespace k5
