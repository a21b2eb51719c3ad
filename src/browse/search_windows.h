#pragma once
// Puts the searches and the information window behind the main window's actions
// "databaseQuickSearch", "databaseComprehensiveSearch" and "information".

namespace k5 {

void installSearchWindows();

}  // namespace k5
