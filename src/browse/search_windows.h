#pragma once
// Puts the searches and the information windows behind the main window's actions
// "databaseQuickSearch", "databaseComprehensiveSearch", "information", "iconViewAdvanced" and
// "databaseCatalogViewer", and behind the grid's slots for advanced browsers and icons information.

namespace k5 {

void installSearchWindows();

}  // namespace k5
