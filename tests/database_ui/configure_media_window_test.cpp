// The Configure Devices and Media window on a connected database with devices, assigns and media.
#include "database/windows/configure_media_window.h"

#include "database/device_checks.h"
#include "database_windows_support.h"

using namespace k5;
using W = ZazConfigureRemovableMediaWindow;

namespace {

// Notes the calls in their order and opens nothing. The drive call also checks that the owner has
// a window to give, and notes "?" if it has none.
struct FakeDialogs : DeviceDialogs {
  std::vector<std::string> calls;
  void openDefineDrive(DeviceDialogOwner& o) override { calls.push_back(o.ownerWindow() ? "drive" : "?"); }
  void openDefineMedia(DeviceDialogOwner&) override { calls.push_back("media"); }
  void openDefineTransferDirectory(DeviceDialogOwner&) override { calls.push_back("transfer"); }
  void ownerClosing(DeviceDialogOwner&) override { calls.push_back("closing"); }
};

// Fills the database before the window opens, with drives, an assign and media, among them a
// medium whose drive is unknown and a name that is not UTF-8.
class MediaWindow : public k5test::DatabaseWindows {
 protected:
  void SetUp() override {
    DatabaseWindows::SetUp();
    ZazDriveManager& d = db->drives();
    d.addDrive("HD", "/", kFixedDrive);
    d.addDrive("CAM", "/media/cam", kRemovableDrive);
    // For an assign or a medium the second argument names a drive, not a mount point. NOWHERE
    // below matches no record.
    d.addDrive("PICS", "CAM", kAssign);
    d.addDrive("HOLIDAY", "CAM", kMedium);
    d.addDrive("LOST", "NOWHERE", kMedium);
    // The length is given because the name is meant as five raw bytes; 0xff and 0xfe do not occur
    // in UTF-8.
    d.addDrive(std::string("BAD\xff\xfe", 5), "/media/bad", kFixedDrive);
  }
  // Opens the window by its registered name with 9000 as its first id. A second call gives back
  // the window that is already open.
  W& open() {
    shellServices().windows.at("databaseRemovableMedia")({9000, nullptr});
    EXPECT_TRUE(_configureRemovableMediaWindow);
    return *_configureRemovableMediaWindow;
  }
  static std::vector<std::string> items(const pf::ListBox& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i) out.push_back(l.itemText(i));
    return out;
  }
};

}  // namespace

TEST_F(MediaWindow, OpensOnceWithItsControlsAndLists) {
  options.set("transferDirectory", "/tmp/transfer");
  W& w = open();
  EXPECT_EQ(w.id(), 9000);
  EXPECT_EQ(w.title(), "Vorn K5 Configure Devices and Media");
  EXPECT_EQ(w.client()->id(), 32776);
  pf::Size screen = pf::screenSize();
  // The window starts at 30 unless that would push it over the right edge: on a screen 1024 wide
  // it starts at 1024 - 1005 = 19.
  EXPECT_EQ(w.rect().x, std::min(30, screen.width - 1005)) << "kept on the screen";
  EXPECT_EQ(w.rect().top(), screen.height - 30);
  EXPECT_EQ(w.rect().width, 1005);
  for (int k = 0; k < W::kControls; ++k) EXPECT_EQ(w.control(k)->id(), 9000 + k) << k;
  EXPECT_EQ(w.deviceList().selectionMode(), pf::ListBox::Selection::Extended);
  // The six records are split by kind: fixed and removable drives and assigns are listed here, the
  // two media in the other list.
  EXPECT_EQ(items(w.deviceList()), (std::vector<std::string>{std::string("BAD\xff\xfe", 5), "PICS", "CAM", "HD"}))
      << "last record first; the name's bytes are kept";
  EXPECT_EQ(items(w.mediaList()), (std::vector<std::string>{"LOST", "HOLIDAY"}));
  EXPECT_EQ(w.transferDirectory(), "/tmp/transfer");
  auto* entry = static_cast<pf::EntryField*>(w.control(W::kTransferEntry));
  EXPECT_TRUE(entry->isReadOnly());
  EXPECT_FALSE(w.button(W::kDeleteDevice).isEnabled());
  EXPECT_FALSE(w.button(W::kDeleteMedia).isEnabled());
  EXPECT_FALSE(w.button(W::kExamine).isEnabled());
  W& again = open();
  EXPECT_EQ(&again, &w) << "one window at a time";
  // The size asked for is below the window's least size, which has to win once the events have
  // run.
  w.resize({300, 200});
  pf::test::pump(20);
  EXPECT_GE(w.size().width, 770);
  EXPECT_GE(w.size().height, 450);
}

// The two lists share one selection in effect: choosing in one clears the other, and the buttons
// and the information text follow the list that was used last.
TEST_F(MediaWindow, SelectionsEnableAndInform) {
  W& w = open();
  w.deviceList().select(2);  // CAM
  EXPECT_TRUE(w.button(W::kDeleteDevice).isEnabled());
  EXPECT_TRUE(w.button(W::kExamine).isEnabled());
  EXPECT_FALSE(w.button(W::kDeleteMedia).isEnabled());
  // rfind with position 0 tests the beginning only, because the text goes on after this point.
  EXPECT_EQ(w.information().rfind("Removable drive CAM: is defined at mount point /media/cam.  There has been ", 0), 0u)
      << w.information();
  pf::test::snapshot(w, snapshotPath("configure_media_window.png"));
  w.mediaList().select(1);  // HOLIDAY
  EXPECT_EQ(w.deviceList().selectedCount(), 0) << "a medium's selection ends the device's";
  EXPECT_FALSE(w.button(W::kDeleteDevice).isEnabled());
  EXPECT_TRUE(w.button(W::kDeleteMedia).isEnabled());
  EXPECT_TRUE(w.button(W::kExamine).isEnabled());
  EXPECT_EQ(w.information(), mediaInfoText(db->drives(), "HOLIDAY"));
  w.mediaList().deselectAll();
  EXPECT_EQ(w.information(), "");
  EXPECT_FALSE(w.button(W::kExamine).isEnabled());
}

// Deletes ask one item at a time in list order, and a No ends the run without undoing what was
// already confirmed.
TEST_F(MediaWindow, DeletesAskAndANoStillShowsWhatWentBefore) {
  W& w = open();
  w.deviceList().setSelection({1, 2, 3});  // PICS, CAM, HD
  {
    pf::test::Prompts prompts;
    // Only two answers are prepared for three selected rows: after the No for CAM there must be no
    // question about HD.
    prompts.message("Delete device \"PICS\".", pf::Answer::Yes).message("Delete device \"CAM\".", pf::Answer::No);
    w.button(W::kDeleteDevice).click();
    EXPECT_EQ(prompts.asked().front(), "message: Delete device \"PICS\".: Are you sure?");
  }
  EXPECT_FALSE(db->drives().findDrive("PICS"));
  EXPECT_TRUE(db->drives().findDrive("CAM"));
  EXPECT_TRUE(db->drives().findDrive("HD")) << "the items after a No stay";
  EXPECT_EQ(items(w.deviceList()), (std::vector<std::string>{std::string("BAD\xff\xfe", 5), "CAM", "HD"}))
      << "the list shows the removal confirmed before the No";
  EXPECT_FALSE(w.button(W::kDeleteDevice).isEnabled());
  w.deviceList().select(0);
  {
    pf::test::Prompts prompts;
    // The length is 22: 15 for the text up to and including the first quote, 5 for the name, 2 for
    // the closing quote and the full stop.
    prompts.message(std::string("Delete device \"BAD\xff\xfe\".", 22), pf::Answer::Yes);
    w.doAction("deleteDevice");
  }
  // Looked up by the same five bytes; -1 means no such record.
  EXPECT_EQ(db->drives().findDriveIdx(std::string("BAD\xff\xfe", 5)), -1) << "a name that is not UTF-8 is deleted by its bytes";
  w.mediaList().select(1);
  {
    pf::test::Prompts prompts;
    prompts.message("Delete info on removable media \"HOLIDAY\".", pf::Answer::Yes);
    w.button(W::kDeleteMedia).click();
    EXPECT_EQ(prompts.asked().front(),
              "message: Delete info on removable media \"HOLIDAY\".: Are you sure?  (All database information about "
              "which files are contained on this removable media will be retained)");
  }
  EXPECT_EQ(items(w.mediaList()), std::vector<std::string>{"LOST"});
  w.doAction("deleteMedia");  // nothing selected: nothing asked
}

// The same three buttons are pressed without dialogs and then with the fake ones, before the name
// checks and an examination that finds no medium.
TEST_F(MediaWindow, DialogsExaminationAndNameChecks) {
  W& w = open();
  // Kept so that it can be put back at the end; the fake is a local and must not stay installed
  // after the test.
  DeviceDialogs* installed = deviceDialogs();
  // With no dialogs installed the window says so on the board instead of opening anything.
  setDeviceDialogs(nullptr);
  w.button(W::kAddDevice).click();
  w.button(W::kAddMedia).click();
  w.button(W::kDefine).click();
  EXPECT_TRUE(boardSays("The define drive dialog is not built yet."));
  EXPECT_TRUE(boardSays("The define removable media dialog is not built yet."));
  EXPECT_TRUE(boardSays("The define transfer directory dialog is not built yet."));
  FakeDialogs dialogs;
  setDeviceDialogs(&dialogs);
  w.button(W::kAddDevice).click();
  w.button(W::kAddMedia).click();
  w.button(W::kDefine).click();
  EXPECT_TRUE(w.isNewDeviceNameAcceptible("/media/new stick", "STICK"));
  // A path with .. in it is refused as a mount point, while the space in the one above is
  // accepted.
  EXPECT_FALSE(w.isNewDeviceNameAcceptible("/media/../etc", "STICK"));
  // A medium needs a known drive: NOPE has no record, CAM has one.
  EXPECT_FALSE(w.isNewMediaNameAcceptible("NOPE", "DISC"));
  EXPECT_TRUE(w.isNewMediaNameAcceptible("CAM", "DISC"));
  db->drives().addDrive("NEWONE", "/media/n", kRemovableDrive);
  // The drive was added directly to the manager, so the window is told to read its list again. The
  // last record comes first, which puts NEWONE in row 0.
  w.doAction("updateDevices");
  EXPECT_EQ(w.deviceList().itemText(0), "NEWONE");
  w.mediaList().select(1);  // HOLIDAY, believed in CAM
  // The hook is shared by the whole program, so it is set just for this click and cleared after
  // it. Being empty, it lets the examination go on without an answer from anyone.
  ZazDriveManager::mediaQueryHook() = [](const std::string&) {};
  w.button(W::kExamine).click();
  ZazDriveManager::mediaQueryHook() = nullptr;
  EXPECT_TRUE(boardSays("Drive CAM: holds no known media.")) << "no signature under /media/cam";
  // The window must close while the fake is still installed, or its "closing" call would be
  // missing below.
  w.close();
  settle();
  EXPECT_EQ(_configureRemovableMediaWindow, nullptr);
  setDeviceDialogs(installed);
  // One call per button: the first round, made with no dialogs installed, leaves no trace here.
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"drive", "media", "transfer", "closing"}));
}

TEST_F(MediaWindow, ADisconnectClosesIt) {
  open();
  for (auto& hook : shellServices().beforeDatabaseClose) hook();
  settle();
  EXPECT_EQ(_configureRemovableMediaWindow, nullptr);
}
