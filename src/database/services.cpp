// The database as the shell sees it: connecting a folder, the program's deletion queue and its
// batched copies and moves.

#include "core/status.h"
#include "database/database.h"
#include "database/deleter.h"
#include "database/transferer.h"

namespace k5 {

void installDatabaseServices() {
  ShellServices& services = shellServices();
  services.openDatabase = [](const std::string& folder) -> std::unique_ptr<DatabaseLink> {
    ConnectFailure failure;
    auto db = ZazDatabase::connect(folder, &failure);
    if (!db) showUserMessage(failure.title, failure.text);
    return db;
  };
  services.makeDeleter = []() -> std::shared_ptr<void> { return std::make_shared<deleter>(); };
  services.makeTransferer = []() -> std::shared_ptr<void> { return std::make_shared<transferer>(); };
}

}  // namespace k5
