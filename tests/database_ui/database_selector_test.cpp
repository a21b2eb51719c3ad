// The database selector offscreen: its layout, the two modes, the button following the typed
// folders, a create that closes it, and a failed connect that keeps it open.
#include "database/windows/database_selector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/options.h"
#include "database/database.h"
#include "database/info_file.h"
#include "database/selector_state.h"
#include "database/support.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"

using namespace k5;

namespace {

const std::string kBuildFolder = pf::currentFolder();

// Opens the dialog on two existing folders, with settings and selector state of its own. The
// dialog deletes itself, so the fixture keeps a pointer that its destroyed callback clears, and
// the tests wait for that pointer to become null.
class DatabaseSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installDatabaseServices();
    // The state is shared by the whole program; without the reset, folders typed in one test would
    // show up in the next.
    selectorState() = {};
    ASSERT_TRUE(pf::makeFolder(dir.file("pictures")));
    ASSERT_TRUE(pf::makeFolder(dir.file("icons")));
    options.loadBytes("");
    _options = &options;
  }
  void TearDown() override {
    // The dialog goes first, while the database, the settings and the fixture its callback points
    // to are all still there.
    if (selector) {
      selector->close();
      pf::test::pump([this] { return selector == nullptr; }, 2000);
    }
    disconnectDatabase();
    _options = nullptr;
  }
  // Mode 1 chooses or creates a database, mode 0 shows the connected one.
  ZazDatabaseSelector& open(int mode) {
    selector = new ZazDatabaseSelector(ZazDatabaseSelector::defaultId(), nullptr, ZazDatabaseSelector::defaultFramingSpec(),
                                       ZazDatabaseSelector::defaultTitle());
    selector->setAutoDelete(true);
    // Set before the queue first runs, so the pointer cannot miss the window's end. The window
    // owns itself through auto delete; nothing here may delete it.
    selector->setDestroyedCallback([this] { selector = nullptr; });
    selector->be(mode);
    pf::test::pump();
    return *selector;
  }
  // The id must be that of an entry field in an open dialog, as the result of the cast is used
  // unchecked. The same holds for button().
  pf::EntryField& field(int id) { return *dynamic_cast<pf::EntryField*>(selector->control(id)); }
  pf::PushButton& button() { return *dynamic_cast<pf::PushButton*>(selector->control(4614)); }
  std::string text(int id) { return selector->control(id)->text(); }
  bool shown(int id) { return selector->control(id)->isVisible(); }

  k5test::TempDir dir;
  k5test::Messages messages;
  k5test::MemoryCatalogueScope catalogue;
  ZazOptions options;
  ZazDatabaseSelector* selector = nullptr;
};

}  // namespace

TEST_F(DatabaseSelectorTest, ChooseModeCreatesAndCloses) {
  open(1);
  EXPECT_EQ(selector->title(), "Vorn K5 Database Selector");
  EXPECT_EQ(selector->size(), (pf::Size{756, 303}));
  // 338 is the height of 303 plus 35. On a screen 1080 high the y is 742.
  EXPECT_EQ(selector->position(), (pf::Point{29, pf::screenSize().height - 338}));
  struct Place {
    int id, x, y, w, h;
  };
  for (Place p : {Place{4600, 9, 52, 731, 172}, {4602, 13, 99, 129, 28}, {4614, 9, 12, 230, 26},
                  {4615, 253, 12, 370, 27}, {4616, 649, 10, 89, 26}, {4606, 151, 65, 580, 28}})
    EXPECT_EQ(selector->control(p.id)->rect(), (pf::Rect{p.x, p.y, p.w, p.h})) << p.id;
  // Three values have two controls each, one to edit and one to read, and the mode decides which
  // is shown: 4611 or 4605 for the database folder, 4612 or 4610 for the description, 4613 or 4608
  // for the icon folder.
  EXPECT_TRUE(shown(4611));
  EXPECT_FALSE(shown(4605));
  EXPECT_TRUE(shown(4612));
  EXPECT_TRUE(shown(4613));
  EXPECT_FALSE(shown(4608));
  EXPECT_EQ(button().text(), "Create and Connect");
  EXPECT_FALSE(button().isEnabled());
  EXPECT_EQ(text(4606), "N/A");
  EXPECT_EQ(text(4607), "N/A");
  EXPECT_TRUE(dynamic_cast<pf::CheckBox*>(selector->control(4615))->isSelected());

  field(4611).type(dir.file("pictures"));
  // A new database needs both folders. While one is missing, the field that otherwise shows a
  // count or N/A gives the reason.
  EXPECT_FALSE(button().isEnabled()) << "no icon folder yet";
  EXPECT_EQ(text(4607), "Name a folder for the icons.") << "the dialog says why the button cannot be pressed";
  field(4613).type(dir.file("icons"));
  EXPECT_TRUE(button().isEnabled());
  EXPECT_EQ(text(4607), "N/A");
  field(4612).type("Holiday pictures");
  pf::test::snapshot(*selector, kBuildFolder + "/database_selector_choose.png");

  button().click();
  // The connect and the close follow from the click, but the window is deleted by the queue. After
  // this the control helpers must not be used.
  pf::test::pump([this] { return selector == nullptr; }, 2000);
  EXPECT_EQ(selector, nullptr) << "a connect closes the dialog";
  ASSERT_TRUE(connectedDatabase());
  EXPECT_EQ(connectedDatabase()->folder(), dir.file("pictures"));
  // Read from the file and not from the connected object, which proves that the description
  // reached the disk.
  EXPECT_EQ(readDatabaseInfo(dir.file("pictures/info.dat"))->description, "Holiday pictures");
  EXPECT_EQ(options.get("startupDB"), dir.file("pictures"));
}

TEST_F(DatabaseSelectorTest, TypingAnExistingDatabaseShowsItReadOnly) {
  // The info file makes a folder count as an existing database, so it is written before the folder
  // is typed.
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("pictures/info.dat"), databaseInfoBytes("Cats", "/icons", 12)));
  open(1);
  field(4611).type(dir.file("pictures"));
  EXPECT_EQ(button().text(), "Select and Connect");
  // No icon folder is typed in this test: it comes from the info file, as do the description and
  // the count of 12.
  EXPECT_TRUE(button().isEnabled());
  EXPECT_TRUE(shown(4610));
  EXPECT_TRUE(shown(4608));
  EXPECT_FALSE(shown(4612));
  EXPECT_FALSE(shown(4613));
  EXPECT_EQ(text(4610), "Cats");
  EXPECT_EQ(text(4608), "/icons");
  EXPECT_EQ(text(4606), "12");
  EXPECT_EQ(text(4607), "0 (local database)");
  // Typing adds to the end, so the folder becomes picturesx. That one does not exist, and the
  // dialog must go all the way back from the read-only controls to the editable ones.
  field(4611).type("x");
  EXPECT_EQ(button().text(), "Create and Connect");
  EXPECT_FALSE(button().isEnabled());
  EXPECT_EQ(text(4607), "The database folder " + dir.file("picturesx") + " does not exist.");
  EXPECT_TRUE(shown(4612));
  EXPECT_FALSE(shown(4610));
  EXPECT_EQ(text(4606), "N/A");
}

TEST_F(DatabaseSelectorTest, InformationModeShowsTheConnectedDatabaseAndUpdates) {
  ASSERT_TRUE(connectDatabase(dir.file("pictures")));
  connectedDatabase()->setDescription("Cats");
  connectedDatabase()->setIconPath(dir.file("icons"));
  // Set to another folder on purpose, so that the last check shows the update wrote the setting.
  options.set("startupDB", dir.file("elsewhere"));
  open(0);
  EXPECT_TRUE(shown(4605));
  EXPECT_FALSE(shown(4611));
  EXPECT_EQ(text(4605), dir.file("pictures"));
  EXPECT_EQ(field(4612).text(), "Cats");
  EXPECT_EQ(field(4613).text(), dir.file("icons"));
  EXPECT_EQ(text(4606), "0");
  EXPECT_EQ(text(4607), "0 (local database)");
  EXPECT_EQ(button().text(), "Update Info");
  pf::test::snapshot(*selector, kBuildFolder + "/database_selector_information.png");

  // Cleared first because typing appends; otherwise the description would become CatsDogs.
  field(4612).setText("");
  field(4612).type("Dogs");
  button().click();
  pf::test::pump([this] { return selector == nullptr; }, 2000);
  ASSERT_TRUE(connectedDatabase());
  EXPECT_EQ(connectedDatabase()->folder(), dir.file("pictures"));
  EXPECT_EQ(readDatabaseInfo(dir.file("pictures/info.dat"))->description, "Dogs");
  EXPECT_EQ(options.get("startupDB"), dir.file("pictures"));
}

TEST_F(DatabaseSelectorTest, AFailedConnectKeepsTheDialogOpen) {
  open(1);
  field(4611).type(dir.file("pictures"));
  field(4613).type(dir.file("icons"));
  ASSERT_TRUE(button().isEnabled());
  // Removed only after the button was enabled, so the dialog's own check has passed and the
  // failure comes from the connect. Either call may do it; the folder is still empty, as rmdir
  // requires.
  ASSERT_TRUE(pf::removeFile(dir.file("pictures")) || ::rmdir(dir.file("pictures").c_str()) == 0);
  button().click();
  // Just runs the queue, with no condition to wait for, because the dialog is expected to stay.
  pf::test::pump();
  EXPECT_NE(selector, nullptr);
  EXPECT_EQ(_db, nullptr);
  ASSERT_EQ(messages.log().size(), 1u);
  EXPECT_NE(messages.log()[0].find("Could not access database directory."), std::string::npos);
  // A failed connect must not leave its folder behind as the startup database.
  EXPECT_FALSE(options.find("startupDB"));
}
