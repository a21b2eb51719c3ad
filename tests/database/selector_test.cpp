#include "database/selector_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/master.h"
#include "core/options.h"
#include "database/database.h"
#include "database/info_file.h"
#include "platform/os/files.h"
#include "support.h"

using namespace k5;

namespace {

struct RecordingMaster : MasterWindow {
  std::vector<std::string> actions;
  void doAction(const std::string& action) override { actions.push_back(action); }
};

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class SelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installDatabaseServices();
    selectorState() = {};
    _master = &master;
    for (const char* f : {"db", "short", "fifo", "new", "icons", "locked"}) ASSERT_TRUE(pf::makeFolder(dir.file(f)));
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("db/info.dat"), databaseInfoBytes("Cats", "/icons", 7)));
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("short/info.dat"), std::string(100, '\0')));
    ASSERT_EQ(mkfifo(dir.file("fifo/info.dat").c_str(), 0600), 0);
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("afile"), "not a folder"));
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("new/qz.tmp"), "the user's own"));
    chmod(dir.file("locked").c_str(), 0500);
  }
  void TearDown() override {
    disconnectDatabase();
    chmod(dir.file("locked").c_str(), 0700);
    _master = nullptr;
  }
  k5test::TempDir dir{true};  // the working folder: relative names and the settings file
  k5test::Messages messages;
  k5test::MemoryCatalogueScope catalogue;
  RecordingMaster master;
};

}  // namespace

TEST_F(SelectorTest, TypedFoldersAnswerWithModeButtonAndTexts) {
  struct Case {
    std::string path, icon;
    bool pathShowing;
    int mode;
    bool enabled;
    const char* button;
    const char* description;  // nullptr: not set by the answer
    const char* count;
    const char* connections;
    std::string reason;  // why the button cannot be pressed
  };
  const std::string d = dir.path();
  const std::string longIcon = "/" + std::string(255, 'i');
  const Case cases[] = {
      {"", "", true, 1, false, kCreateText, "", "N/A", "N/A", ""},
      {d + "/db", "", true, 0, true, kSelectText, "Cats", "7", kLocalConnections, ""},
      {d + "/db/", "", true, 0, true, kSelectText, "Cats", "7", kLocalConnections, ""},
      {"db", "", true, 0, true, kSelectText, "Cats", "7", kLocalConnections, ""},
      {d + "/short", "", true, 0, true, kSelectText, kUnknown, kUnknown, kLocalConnections, ""},
      {d + "/fifo", "", true, 0, true, kSelectText, kUnknown, kUnknown, kLocalConnections, ""},
      {d + "/new", d + "/icons", true, 1, true, kCreateText, "", "N/A", "N/A", ""},
      {"new/", "icons/", true, 1, true, kCreateText, "", "N/A", "N/A", ""},
      {d + "/new", "", true, 1, false, kCreateText, "", "N/A", "N/A", "Name a folder for the icons."},
      {d + "/new", d + "/locked", true, 1, false, kCreateText, "", "N/A", "N/A",
       "No file can be made in the icon folder " + d + "/locked."},
      // unwritable even for root
      {d + "/new", "/proc", true, 1, false, kCreateText, "", "N/A", "N/A", "No file can be made in the icon folder /proc."},
      {d + "/new", longIcon, true, 1, false, kCreateText, "", "N/A", "N/A", "The icon folder's name is longer than 255 bytes."},
      {d + "/missing", d + "/icons", true, 1, false, kCreateText, "", "N/A", "N/A",
       "The database folder " + d + "/missing does not exist."},
      {d + "/afile", d + "/icons", true, 1, false, kCreateText, "", "N/A", "N/A", d + "/afile is not a folder."},
      {d + "/dbx", d + "/icons", true, 1, false, kCreateText, "", "N/A", "N/A",
       "The database folder " + d + "/dbx does not exist."},
      {d + "/new", d + "/gone", true, 1, false, kCreateText, "", "N/A", "N/A", "The icon folder " + d + "/gone does not exist."},
      // Information mode: an icon edit answers for the connected folder, and leaves the typed texts.
      {d + "/db", "/typed/icons", false, 0, true, kSelectText, "Cats", "7", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " | " + c.icon);
    if (geteuid() == 0 && c.icon == d + "/locked") continue;  // root writes into any folder
    SelectorView v = selectorOnName(c.path, c.icon, c.pathShowing);
    EXPECT_EQ(v.mode, c.mode);
    EXPECT_EQ(selectorState().mode, c.mode);
    EXPECT_EQ(v.buttonEnabled, c.enabled);
    EXPECT_EQ(v.buttonText, c.button);
    EXPECT_EQ(v.description, c.description);
    EXPECT_EQ(v.countText, c.count);
    EXPECT_EQ(v.connectionsText, c.connections);
    EXPECT_EQ(v.reason, c.reason);
    EXPECT_EQ(v.showExisting, c.mode == 0 && c.pathShowing);
    EXPECT_EQ(v.showEntries, c.mode == 1);
    if (c.mode == 0 && c.description == std::string("Cats")) {
      EXPECT_EQ(v.iconPath, "/icons");
    }
  }
  // The probes left nothing, and the user's own qz.tmp is untouched.
  EXPECT_EQ(namesIn(dir.file("new")), std::vector<std::string>{"qz.tmp"});
  EXPECT_EQ(pf::readFile(dir.file("new/qz.tmp")).value(), "the user's own");
  EXPECT_TRUE(namesIn(dir.file("icons")).empty());
  EXPECT_EQ(namesIn(dir.file("db")), std::vector<std::string>{"info.dat"});
}

TEST_F(SelectorTest, FolderNamesAreAbsoluteWithoutATrailingSlash) {
  EXPECT_EQ(selectorFolder(""), "");
  EXPECT_EQ(selectorFolder("/"), "/");
  EXPECT_EQ(selectorFolder("//"), "/");
  EXPECT_EQ(selectorFolder("/a/b//"), "/a/b");
  EXPECT_EQ(selectorFolder("pics/"), pf::currentFolder() + "/pics");
  std::string deep = "/" + std::string(5000, 'x');
  EXPECT_EQ(selectorFolder(deep), deep) << "typed paths of any length are kept whole";
}

TEST_F(SelectorTest, CreateWritesInfoDatAndTheSettingAtOnce) {
  ZazOptions options;
  options.load("options");
  std::string folder = dir.file("new");
  ASSERT_TRUE(selectorOnOK({"new/", "My pictures", "icons", true}, &options));
  ZazDatabase* db = connectedDatabase();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->folder(), folder);
  EXPECT_EQ(master.actions, std::vector<std::string>{"miDatabaseSet"});
  std::string want(776, '\0');
  std::memcpy(want.data() + 4, "My pictures", 11);
  std::string icons = dir.file("icons");
  std::memcpy(want.data() + 516, icons.data(), icons.size());
  EXPECT_EQ(pf::readFile(dir.file("new/info.dat")).value(), want);
  EXPECT_EQ(selectorState().path, folder);
  EXPECT_EQ(selectorState().description, "My pictures");
  ZazOptions reread;
  reread.load("options");
  EXPECT_EQ(reread.get("startupDB"), folder) << "the setting is on disk before the program ends";
}

TEST_F(SelectorTest, ConnectUpdateSwitchAndUntick) {
  ZazOptions options;
  options.load("options");
  ASSERT_TRUE(selectorOnOK({dir.file("db"), "Cats", "/icons", true}, &options));
  EXPECT_EQ(connectedDatabase()->description(), "Cats");

  // be(0) shows the connected database, not the setting.
  options.set("startupDB", dir.file("elsewhere"));
  SelectorState shown;
  selectorShowConnected(shown);
  EXPECT_EQ(shown.path, dir.file("db"));
  EXPECT_EQ(shown.description, "Cats");
  EXPECT_EQ(shown.iconPath, "/icons");
  EXPECT_EQ(shown.countText, "0");

  // "Update Info": the same folder again, with new texts; a description cut at a character.
  std::string longText = std::string(510, 'd') + "\xC3\xA9" + "tail";
  ASSERT_TRUE(selectorOnOK({dir.file("db"), longText, "/dogs", true}, &options));
  EXPECT_EQ(connectedDatabase()->description(), std::string(510, 'd'));
  auto info = readDatabaseInfo(dir.file("db/info.dat"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, std::string(510, 'd'));
  EXPECT_EQ(info->iconPath, "/dogs");

  // A to B: A is flushed and closed, B connected; the box off deletes the setting.
  ASSERT_TRUE(selectorOnOK({dir.file("new"), "B", dir.file("icons"), false}, &options));
  EXPECT_EQ(connectedDatabase()->folder(), dir.file("new"));
  EXPECT_EQ(readDatabaseInfo(dir.file("db/info.dat"))->iconPath, "/dogs");
  ZazOptions reread;
  reread.load("options");
  EXPECT_FALSE(reread.find("startupDB"));
}

TEST_F(SelectorTest, AFolderGoneBeforeOKConnectsNothingAndKeepsTheSetting) {
  ZazOptions options;
  options.load("options");
  ASSERT_TRUE(selectorOnOK({dir.file("db"), "Cats", "/icons", true}, &options));
  std::filesystem::remove_all(dir.file("new"));
  master.actions.clear();
  EXPECT_FALSE(selectorOnOK({dir.file("new"), "B", dir.file("icons"), true}, &options));
  EXPECT_EQ(_db, nullptr);
  EXPECT_EQ(master.actions, std::vector<std::string>{"miDatabaseSet"}) << "the menus follow the disconnect";
  ASSERT_EQ(messages.log().size(), 1u);
  EXPECT_NE(messages.log()[0].find("Could not access database directory."), std::string::npos);
  EXPECT_FALSE(pf::fileExists(dir.file("new")));
  ZazOptions reread;
  reread.load("options");
  EXPECT_EQ(reread.get("startupDB"), dir.file("db"));

  // An icon folder that does not fit its field is refused before anything is closed.
  ASSERT_TRUE(selectorOnOK({dir.file("db"), "Cats", "/icons", true}, &options));
  EXPECT_FALSE(selectorOnOK({dir.file("db"), "Cats", "/" + std::string(300, 'i'), true}, &options));
  ASSERT_TRUE(connectedDatabase());
  EXPECT_EQ(connectedDatabase()->iconPath(), "/icons");
}

TEST(DatabaseInfoFile, ShortAndOverlongFieldsAndOnlyRegularFiles) {
  std::string bytes = databaseInfoBytes(std::string(600, 'a'), std::string(300, 'b'), -2);
  ASSERT_EQ(bytes.size(), 776u);
  DatabaseInfo info = parseDatabaseInfo(bytes);
  EXPECT_EQ(info.description, std::string(511, 'a'));
  EXPECT_EQ(info.iconPath, std::string(255, 'b'));
  EXPECT_EQ(info.fileCount, -2);
  EXPECT_TRUE(info.complete);
  // Fields without a terminator end at size - 1; a short file is incomplete.
  std::string full(776, 'x');
  info = parseDatabaseInfo(full);
  EXPECT_EQ(info.description.size(), 511u);
  EXPECT_EQ(info.iconPath.size(), 255u);
  EXPECT_FALSE(parseDatabaseInfo(bytes.substr(0, 775)).complete);
  EXPECT_EQ(parseDatabaseInfo(bytes.substr(0, 10)).description, std::string(6, 'a'));
  k5test::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("info.dat").c_str(), 0600), 0);
  EXPECT_FALSE(readDatabaseInfo(dir.file("info.dat"))) << "a FIFO is refused, not waited on";
  EXPECT_FALSE(readDatabaseInfo(dir.path()));
}
