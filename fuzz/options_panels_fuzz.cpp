// Any bytes as a settings file, read by the six panels of the options window and stored back as an
// untouched Save Changes stores them: no crash, and what they store lies in the panels' ranges.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "options/options_panels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  k5::ZazOptions store;
  store.loadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  k5::GeneralPanel::getValues(k5::GeneralPanel::init(store), store);
  k5::General2Panel::getValues(k5::General2Panel::init(store), store);
  k5::HelpPanel::getValues(k5::HelpPanel::init(store), store);
  k5::ImportExportPanel::getValues(k5::ImportExportPanel::init(store), store);
  k5::DatabasePanel::getValues(k5::DatabasePanel::init(store), store);
  auto undo = k5::UndoPanel::init(store);
  k5::UndoPanel::getValues(undo, store);

  auto within = [&](const char* key, long lowest, long highest) {
    long n = store.getLong(key);
    if (n < lowest || n > highest || store.get(key, "") != std::to_string(n)) std::abort();
  };
  within("dismissWelcomeTime", 2, 120);
  within("iconWidth", 35, 280);
  within("browserIconHeight", 35, 280);
  within("undoLevelsMin", 1, 999);
  within("undoLevelsMax", 1, 999);
  within("undoMemoryMax", 1, 256);
  if (store.getLong("undoLevelsMin") > store.getLong("undoLevelsMax")) std::abort();
  if (store.getLong("iconWidth") != store.getLong("iconHeight")) std::abort();
  for (const char* key : {"objectsPath", "scriptsPath", "imagesPath", "animationsPath", "canvasOrigin", "canvas8to16"})
    if (store.get(key, "").empty()) std::abort();
  return 0;
}
