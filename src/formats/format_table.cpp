#include <mutex>

#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

// Readers are chosen by the token in this order; tokens without an entry of their own ("TIFF", "PCX")
// are only names that the system loader can set.
std::vector<FormatEntry>& table() {
  static std::vector<FormatEntry> formats = {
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
