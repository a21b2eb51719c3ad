#include <mutex>

#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

// Readers are chosen by the token in this order; tokens without an entry of their own ("TIFF", "PCX")
// are only names that the system loader can set.
std::vector<FormatEntry>& table() {
  static std::vector<FormatEntry> formats = {
      {"DEGAS", degas_import_main, nullptr},
      {"FITS", fits_import_main, nullptr},
      {"IFF", iff_import_main, nullptr},
      {"NEO", neo_import_main, nullptr},
      {"PM", pm_import_main, nullptr},
      {"TINY", tiny_import_main, nullptr},
      {"XWD", xwd_import_main, nullptr},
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
