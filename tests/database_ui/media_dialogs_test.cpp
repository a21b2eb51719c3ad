// The drive and media dialogs offscreen, with a devices window of the test's own as their owner.
#include "database/windows/media_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/options.h"
#include "core/shell_links.h"
#include "database/support.h"
#include "database/windows/device_dialogs.h"
#include "platform/mount_testing.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"

using namespace k5;
using pf::Answer;

namespace {

const std::string kBuildFolder = pf::currentFolder();

// The devices window's name checks, as that window makes them, and a record of what it was told.
struct FakeOwner : DeviceDialogOwner {
  explicit FakeOwner(ZazDatabase& db) : db(db), frame(9000, nullptr, {10, 10, 300, 200}, "Devices") {}
  // Takes a copy because it edits the name: one colon at the end is dropped and the rest put in
  // capitals, so db, DB and Db: are all refused.
  static bool reserved(std::string n) {
    if (!n.empty() && n.back() == ':') n.pop_back();
    // Through unsigned char, since toupper is undefined for a negative value, which a plain char
    // above 127 can be.
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* r : {"QZ", "NET", "DB", "NULL", "INTERNET", "TRANSIT", "NIL", "TRANSFER", "IDENT", "K5", "UNKNOWN", "RECOVER"})
      if (n == r) return true;
    return false;
  }
  bool nameOk(const std::string& n) {
    // At least two characters, no underscore in front, and no space, slash, backslash or backquote
    // anywhere.
    if (n.size() < 2 || n[0] == '_' || n.find_first_of(" /\\`") != std::string::npos) return false;
    std::size_t colon = n.find(':');
    // A colon may stand only at the end. PICS: passes and A:B does not. C: passes here as well, so
    // the refusal of C: in the DefineDrive table has to come from the dialog.
    if (colon != std::string::npos && colon != n.size() - 1) return false;
    return !reserved(n) && !db.drives().findDrive(n);
  }
  bool isNewDeviceNameAcceptible(const char* target, const char* name) override {
    // A null target means that only the name is to be checked. A target with a space is refused
    // here, so the MY STICK row in DefineDrive can pass only if the dialog does not hand over that
    // folder as a target.
    if (target) {
      std::string t = target;
      if (t.size() < 2 || t[0] == '_' || t.find_first_of(" `") != std::string::npos || reserved(t)) return false;
    }
    return nameOk(name);
  }
  bool isNewMediaNameAcceptible(const char* device, const char* name) override {
    // A null device skips this test; any other must already be in the drive table.
    if (device && !db.drives().findDrive(device)) return false;
    std::string n = name;
    // One letter and a colon is refused for a medium, which nameOk() alone would let through.
    if (n.size() == 2 && n[1] == ':') return false;
    return nameOk(n);
  }
  int doAction(const char* name) override {
    actions.push_back(name);
    return 0;
  }
  pf::Window* ownerWindow() override { return &frame; }
  ZazDatabase& db;
  pf::Frame frame;
  std::vector<std::string> actions;
};

struct MediaDialogsTest : k5test::DatabaseTest {
  void SetUp() override {
    static bool installed = false;
    if (!installed) installMediaDialogs();
    installed = true;
    db = connect();
    ASSERT_TRUE(db);
    // Keeps the database from being written out when the fixture destroys it.
    db->setWriteOnDestroy(false);
    owner = std::make_unique<FakeOwner>(*db);
    _options = &options;
  }
  void TearDown() override {
    // Closes whatever dialogs a test left open, and the pump lets them be deleted. Both must come
    // before the owner and the database go. The owner is null when SetUp stopped at a failed
    // connect.
    if (owner) deviceDialogs()->ownerClosing(*owner);
    pf::test::pump(50);
    _options = nullptr;
  }
  static void settle() { pf::test::pump(30); }
  std::unique_ptr<ZazDatabase> db;
  // Declared after the database, so it is destroyed first; it holds a reference to it.
  std::unique_ptr<FakeOwner> owner;
  ZazOptions options;
};

TEST_F(MediaDialogsTest, DefineDrive) {
  ASSERT_TRUE(deviceDialogs());
  deviceDialogs()->openDefineDrive(*owner);
  ASSERT_TRUE(_removableDeviceWindow);
  ZazDefineRemovableDeviceWindow* w = _removableDeviceWindow;
  EXPECT_EQ(w->id(), 9100);
  EXPECT_EQ(w->title(), "Vorn K5 Define Drive");
  EXPECT_EQ(w->size(), (pf::Size{512, 200}));
  EXPECT_EQ(w->rect().x, 30);
  // 230 is the height of 200 plus 30, the same 30 as the x. The other dialogs in these tests
  // follow the rule with their own heights.
  EXPECT_EQ(w->rect().y, pf::screenSize().height - 230);
  EXPECT_EQ(w->client()->id(), 32776);
  EXPECT_EQ(w->typeBox().selectedText(), "Fixed Drive");
  EXPECT_FALSE(w->defineButton().isEnabled());
  deviceDialogs()->openDefineDrive(*owner);
  EXPECT_EQ(_removableDeviceWindow, w) << "one at a time";

  // Each row is a target, a name, an index in the type box and whether Define may be pressed.
  // Types 0 and 3 want a full path without a .. part. Type 1 wants a name instead, so STICK2
  // passes and /media/me does not. The rows with good targets fail on the name: db is reserved in
  // either case, and a b has a space.
  struct Row {
    const char* target;
    const char* name;
    int type;
    bool ok;
  } rows[] = {
      {"/media/me/MY STICK", "STICK", 3, true},  {"/media/me", "C:", 0, false},    {"/media/me", "db", 0, false},
      {"media/me", "STICK", 0, false},           {"/media/../etc", "STICK", 0, false},
      {"STICK2", "USB", 1, true},                {"/media/me", "USB", 1, false},  {"/media", "PICS:", 0, true},
      {"/media", "a b", 0, false},
  };
  for (const Row& r : rows) {
    // The type is chosen first because it decides how the target is judged. Both fields are then
    // emptied, since typing appends and the last row's text would stay in front.
    w->typeBox().select(r.type);
    w->targetField().setText("");
    w->nameField().setText("");
    w->targetField().type(r.target);
    w->nameField().type(r.name);
    EXPECT_EQ(w->defineButton().isEnabled(), r.ok) << r.target << " " << r.name;
  }
  // 301 characters with the slash, of which the field keeps the first 255.
  std::string longTarget = "/" + std::string(300, 't');
  w->targetField().setText(longTarget);
  EXPECT_EQ(w->targetField().text().size(), 255u) << "a drive record keeps 255 bytes";

  // Added while the dialog is open: its check must look in the table as it is now, not as it was
  // when it opened.
  db->drives().addDrive("TAKEN", "/x", kFixedDrive);
  w->typeBox().select(3);
  w->targetField().setText("/media/me/STICK");
  w->nameField().setText("TAKEN");
  EXPECT_FALSE(w->defineButton().isEnabled()) << "a name already in the table";
  w->nameField().setText("STICK");
  ASSERT_TRUE(w->defineButton().isEnabled());
  w->defineButton().click();
  // After this w points to a deleted window. The parts below go through the global, which each
  // open sets again.
  settle();
  EXPECT_EQ(_removableDeviceWindow, nullptr) << "Define closes the dialog";
  auto added = db->drives().findDrive("STICK");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->target, "/media/me/STICK");
  EXPECT_EQ(added->type, kRemovableDrive);
  // Exactly one notice: changing the fields tells the owner nothing, only a finished definition
  // does.
  EXPECT_EQ(owner->actions, (std::vector<std::string>{"updateDevices"}));

  deviceDialogs()->openDefineDrive(*owner);
  _removableDeviceWindow->targetField().type("/mnt/pics");
  _removableDeviceWindow->nameField().type("PICS:");
  _removableDeviceWindow->defineButton().click();
  settle();
  // Typed with a colon, stored and found without it.
  ASSERT_TRUE(db->drives().findDrive("PICS"));
  EXPECT_EQ(db->drives().findDrive("PICS")->type, kFixedDrive) << "the type box untouched: a fixed drive";
  deviceDialogs()->openDefineDrive(*owner);
  _removableDeviceWindow->cancelButton().click();
  settle();
  EXPECT_EQ(_removableDeviceWindow, nullptr);
}

TEST_F(MediaDialogsTest, DefineMediaSignsTheMountedStick) {
  k5test::TempDir stick;
  // Makes the temporary folder count as a mounted medium for as long as this object lives.
  pf::test::MountTable mounts{{stick.path()}};
  db->drives().addDrive("FIXED", "/", kFixedDrive);
  db->drives().addDrive("STICK", stick.path(), kRemovableDrive);
  // A medium names its drive as target and not a folder. It is in the table to show that the
  // device box leaves it out.
  db->drives().addDrive("OLD", "STICK", kMedium);
  deviceDialogs()->openDefineMedia(*owner);
  ASSERT_TRUE(_removableMediaWindow);
  ZazDefineRemovableMediaWindow* w = _removableMediaWindow;
  EXPECT_EQ(w->id(), 9200);
  EXPECT_EQ(w->title(), "Vorn K5 Define Removable Media");
  EXPECT_EQ(w->size(), (pf::Size{528, 207}));
  EXPECT_EQ(w->rect().y, pf::screenSize().height - 237);
  ASSERT_EQ(w->deviceBox().count(), 2) << "drives and assigns, no media";
  EXPECT_EQ(w->deviceBox().itemText(0), "STICK") << "the last first";
  EXPECT_EQ(w->signatureText().text(), "*NONE*");
  EXPECT_FALSE(w->defineButton().isEnabled());

  w->deviceBox().type("NOSUCH");
  // The signature follows the name as it is typed, without the colon. The button stays off because
  // the device is unknown, though the name is good.
  w->nameField().type("PHOTOS1:");
  EXPECT_EQ(w->signatureText().text(), "PHOTOS1");
  EXPECT_FALSE(w->defineButton().isEnabled()) << "a device not in the table";
  // Choosing a listed device must check again by itself; the name has not been touched since.
  w->deviceBox().select(0);
  EXPECT_TRUE(w->defineButton().isEnabled());
  // The other way round: the device is good and the name is missing, so both halves are needed.
  w->nameField().setText("");
  EXPECT_EQ(w->signatureText().text(), "*NONE*");
  EXPECT_FALSE(w->defineButton().isEnabled());
  w->nameField().type("PHOTOS1:");
  settle();
  w->repaintNow();
  EXPECT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/define_media.png"));

  // An older signature is already on the stick, so the dialog has to replace it and not just
  // create it.
  ASSERT_TRUE(pf::writeFileAtomic(stick.file("QZ.SIG"), "OLD"));
  {
    pf::test::Prompts prompts;
    // Answers are given in this order: Yes to writing the signature, then Ok to the closing
    // notice. The inner block ends the script, so the loop below starts with a fresh one.
    prompts.message("Signature media", Answer::Yes).message("Signature media", Answer::Ok);
    w->defineButton().click();
    settle();
    EXPECT_EQ(prompts.asked().back(),
              "message: Signature media: Signature file has been placed on media; please affix a label to media and record the "
              "media name on it.");
  }
  // The comparison is exact, so no colon, line end or rest of the old text may be in the file.
  EXPECT_EQ(pf::readFile(stick.file("QZ.SIG")).value(), "PHOTOS1") << "replaced, seven bytes";
  // Signing also makes the new medium the current one in its drive, besides adding its own entry
  // to the table.
  EXPECT_EQ(db->drives().findDrive("STICK")->currentMedium, "PHOTOS1");
  auto medium = db->drives().findDrive("PHOTOS1");
  ASSERT_TRUE(medium);
  EXPECT_EQ(medium->target, "STICK");
  EXPECT_EQ(medium->type, kMedium);
  EXPECT_EQ(owner->actions, (std::vector<std::string>{"updateMedias"}));
  EXPECT_EQ(_removableMediaWindow, nullptr);

  // No, and a stick that is not mounted: no file touched, the medium defined all the same.
  for (Answer answer : {Answer::No, Answer::Yes}) {
    // The first pass refuses the signature and the second agrees to it with the stick gone. Both
    // must end in the same notice and leave the old signature in place.
    if (answer == Answer::Yes) mounts.unmount(stick.path());
    deviceDialogs()->openDefineMedia(*owner);
    std::string name = answer == Answer::No ? "PHOTOS2" : "PHOTOS3";
    // Typed here and not selected: the name of a known device is as good as its entry in the list.
    _removableMediaWindow->deviceBox().type("STICK");
    _removableMediaWindow->nameField().type(name);
    pf::test::Prompts prompts;
    prompts.message("Signature media", answer).message("Signature media", Answer::Ok);
    _removableMediaWindow->defineButton().click();
    settle();
    EXPECT_EQ(prompts.asked().back(),
              "message: Signature media: No signature file has been placed on media; please affix a label to media and record "
              "the media name and signature on it.");
    EXPECT_EQ(pf::readFile(stick.file("QZ.SIG")).value(), "PHOTOS1");
    // Without a signature the medium is still defined, which is why the notice asks for the
    // signature on the label too.
    EXPECT_TRUE(db->drives().findDrive(name));
  }
}

TEST_F(MediaDialogsTest, DefineTransferDirectory) {
  deviceDialogs()->openDefineTransferDirectory(*owner);
  ASSERT_TRUE(_transferDirectoryWindow);
  ZazDefineTransferDirectoryWindow* w = _transferDirectoryWindow;
  EXPECT_EQ(w->id(), 9300);
  EXPECT_EQ(w->title(), "Vorn K5 Define Transfer Directory");
  EXPECT_EQ(w->size(), (pf::Size{620, 139}));
  EXPECT_EQ(w->rect().y, pf::screenSize().height - 169);
  EXPECT_EQ(w->folderField().text(), "");
  EXPECT_FALSE(w->defineButton().isEnabled());
  w->folderField().type("/tmp/transfer");
  EXPECT_TRUE(w->defineButton().isEnabled());
  w->folderField().setText("");
  EXPECT_FALSE(w->defineButton().isEnabled());
  w->folderField().setText(std::string(300, 'x'));
  // One more than the 255 of a drive's target, so the two limits must not be merged.
  EXPECT_EQ(w->folderField().text().size(), 256u);
  deviceDialogs()->openDefineTransferDirectory(*owner);
  // A second open gives back the window that is already there.
  EXPECT_EQ(_transferDirectoryWindow, w);
  w->folderField().setText("/tmp/transfer");
  w->defineButton().click();
  settle();
  EXPECT_EQ(options.get("transferDirectory").value_or(""), "/tmp/transfer");
  EXPECT_EQ(owner->actions, (std::vector<std::string>{"updateTransferDirectory"}));
  EXPECT_EQ(_transferDirectoryWindow, nullptr);
  deviceDialogs()->openDefineTransferDirectory(*owner);
  // A new window, filled from the setting that Define saved, not from anything the old one held.
  EXPECT_EQ(_transferDirectoryWindow->folderField().text(), "/tmp/transfer") << "opens with the setting";
  deviceDialogs()->ownerClosing(*owner);
  settle();
  EXPECT_EQ(_transferDirectoryWindow, nullptr) << "closes with its owner";
}

TEST_F(MediaDialogsTest, MediaQueryAndItsManualForm) {
  k5test::TempDir floppy;
  pf::test::MountTable mounts{{floppy.path()}};
  // One entry of each sort. Only the two drives with changeable media, FLOPPY and CD, belong in
  // the list; the fixed drive and the media do not.
  db->drives().addDrive("FIXED", "/", kFixedDrive);
  db->drives().addDrive("FLOPPY", floppy.path(), kRemovableDrive);
  db->drives().addDrive("CD", "/cdrom", kReadOnlyRemovable);
  db->drives().addDrive("PHOTOS1", "FLOPPY", kMedium);
  db->drives().addDrive("OTHERS", "CD", kMedium);
  // Checked first because looking up a missing name with [] would add an empty entry, and the call
  // on it would fail.
  ASSERT_TRUE(shellServices().windows.count("databaseMediaChange"));
  shellServices().windows["databaseMediaChange"]({13200, nullptr});
  settle();
  ASSERT_EQ(openMediaQueries().size(), 1u) << "\"Media Changed...\" opens the dialog";
  ZazMediaQuery* q = openMediaQueries()[0];
  EXPECT_EQ(q->id(), 13200);
  EXPECT_EQ(q->title(), "Media Query");
  EXPECT_EQ(q->size(), (pf::Size{393, 275}));
  EXPECT_EQ(q->rect().y, pf::screenSize().height - 305);
  ASSERT_EQ(q->deviceList().count(), 2);
  // In the order they were added, unlike the device box of the media dialog, which puts the last
  // first.
  EXPECT_EQ(q->deviceList().itemText(0), "FLOPPY");
  EXPECT_EQ(q->deviceList().itemText(1), "CD");
  // Nothing is selected at the start, so there is no drive to check.
  EXPECT_FALSE(q->checkButton().isEnabled());
  q->deviceList().select(0);
  EXPECT_TRUE(q->checkButton().isEnabled());

  // The signature names a medium in the table, so the check needs no further question and gives
  // just a notice.
  ASSERT_TRUE(pf::writeFileAtomic(floppy.file("QZ.SIG"), "PHOTOS1"));
  {
    pf::test::Prompts prompts;
    prompts.message("Media change detected.", Answer::Ok);
    q->checkButton().click();
    settle();
    EXPECT_EQ(prompts.asked()[0], "message: Media change detected.: Media changed to PHOTOS1 based on QZ signature on media.");
  }
  EXPECT_EQ(db->drives().findDrive("FLOPPY")->currentMedium, "PHOTOS1");
  // No such medium is defined. The drive takes the name all the same, but the notice is another
  // one and the dialog stays.
  ASSERT_TRUE(pf::writeFileAtomic(floppy.file("QZ.SIG"), "STRANGER"));
  {
    pf::test::Prompts prompts;
    prompts.message("Unknown media change detected.", Answer::Ok);
    // doAction returns 1 to stay open and 0 to close.
    EXPECT_EQ(q->doAction("OK"), 1) << "the dialog stays open for another check";
  }
  EXPECT_EQ(db->drives().findDrive("FLOPPY")->currentMedium, "STRANGER");

  // No signature: the manual dialog takes over.
  pf::removeFile(floppy.file("QZ.SIG"));
  // The query closes and hands its drive to the manual dialog. q must not be used after the next
  // settle().
  EXPECT_EQ(q->doAction("OK"), 0);
  settle();
  EXPECT_TRUE(openMediaQueries().empty()) << "the media query closes";
  ASSERT_EQ(openManualMediaQueries().size(), 1u);
  ZazMediaQueryAsk* ask = openManualMediaQueries()[0];
  EXPECT_EQ(ask->id(), 13300);
  EXPECT_EQ(ask->title(), "Media Query (Manual/No signature)");
  EXPECT_EQ(ask->size(), (pf::Size{629, 131}));
  EXPECT_EQ(ask->rect().y, pf::screenSize().height - 161);
  EXPECT_EQ(ask->deviceName(), "FLOPPY");
  EXPECT_FALSE(ask->okButton().isEnabled());
  // OTHERS is defined, but its target is CD, and this question is about FLOPPY.
  ask->nameField().type("OTHERS");
  EXPECT_FALSE(ask->okButton().isEnabled()) << "a medium of another drive";
  // The drive's own name is accepted beside the names of its media.
  ask->nameField().setText("FLOPPY");
  EXPECT_TRUE(ask->okButton().isEnabled());
  ask->nameField().setText("PHOTOS1");
  EXPECT_TRUE(ask->okButton().isEnabled());
  ask->okButton().click();
  settle();
  // The answer replaces STRANGER, the name that the last signature had left.
  EXPECT_EQ(db->drives().findDrive("FLOPPY")->currentMedium, "PHOTOS1");
  EXPECT_TRUE(openManualMediaQueries().empty());

  // The drive table's own question for a medium without a signature opens the manual dialog too.
  db->drives().mediaChange("FLOPPY", false);
  settle();
  ASSERT_EQ(openManualMediaQueries().size(), 1u);
  ask = openManualMediaQueries()[0];
  // The drive comes from the table's call this time, since no query with a selection is open.
  EXPECT_EQ(ask->deviceName(), "FLOPPY");
  // Cancelled so that the window is gone before the fixture is taken down.
  ask->cancelButton().click();
  settle();
}

}  // namespace
