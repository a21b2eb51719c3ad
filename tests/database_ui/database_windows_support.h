/*
 * Gives each test a freshly connected database and points the program's globals at it, so window
 * code that reads them runs without the real main window. The catalogue maker is swapped when the
 * fixture is built, before SetUp connects, and put back when it is destroyed. TearDown runs the
 * close hooks while the database is still connected, then lets the queue delete windows, and only
 * then clears the globals. A fixture that overrides either must still call the base version.
 */
#pragma once
// What the database window tests share: a database connected in a temporary folder with an
// in-memory catalogue, the settings, a main window stand-in and the status board.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/master.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "database/database.h"
#include "database/memory_catalogue.h"
#include "database/windows/database_fix_window.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

namespace k5test {

struct FakeMaster : k5::MasterWindow {
  void doAction(const std::string&) override {}
};

// Makes the connects use an in-memory catalogue.
class MemoryConnects {
 public:
  MemoryConnects() {
    saved_ = k5::catalogueMaker();
    // Holds a pointer to this object, which must therefore outlive its last connect. The file
    // manager pointer is replaced at each connect; the parts own the manager, so it is good only
    // as long as the database that took them.
    k5::catalogueMaker() = [this](const std::string&, std::string*) -> std::optional<k5::CatalogueParts> {
      k5::CatalogueParts parts = k5::memoryCatalogue();
      files = static_cast<k5::MemoryFileManager*>(parts.files.get());
      return parts;
    };
  }
  ~MemoryConnects() { k5::catalogueMaker() = saved_; }
  k5::MemoryFileManager* files = nullptr;

 private:
  k5::CatalogueMaker saved_;
};

class DatabaseWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool installed = false;
    if (!installed) k5::installDatabaseWindows();
    installed = true;
    k5::_options = &options;
    k5::_master = &master;
    k5::ConnectFailure failure;
    db = k5::ZazDatabase::connect(dir.path(), &failure);
    // Stops SetUp before the global is set, so a failed connect shows its reason instead of a
    // later crash.
    ASSERT_TRUE(db) << failure.text;
    k5::_db = db.get();
  }
  void TearDown() override {
    for (auto& hook : k5::shellServices().beforeDatabaseClose) hook();
    pf::test::pump(50);
    k5::_db = nullptr;
    db.reset();
    k5::_options = nullptr;
    k5::_master = nullptr;
  }
  // Lets auto-deleting windows go.
  static void settle() { pf::test::pump(20); }
  std::vector<std::string> boardTexts() const {
    std::vector<std::string> out;
    for (const auto& l : board.lines()) out.push_back(l.text);
    return out;
  }
  bool boardSays(const std::string& text) const {
    for (const auto& l : board.lines())
      if (l.text == text) return true;
    return false;
  }
  static std::string snapshotPath(const std::string& name) { return pf::currentFolder() + "/" + name; }

  k5::ZazOptions options;
  FakeMaster master;
  k5::forsoka board;
  TempDir dir;
  MemoryConnects catalogue;
  std::unique_ptr<k5::ZazDatabase> db;
};

}  // namespace k5test
