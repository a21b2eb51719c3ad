// The save-format dialog on a real image keeper, with the main window's settings and event handlers,
// and fake writers that note the options the save worker handed them.
#include "image/windows/file_format_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "core/main_actions.h"
#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/status.h"
#include "formats/format_frame.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// Pictures of windows stay in the build folder, where the tests start.
const std::string kBuildFolder = pf::currentFolder();

// Holds values copied out of the save record, so a test can still compare them after the save has
// finished and its record has gone.
struct Written {
  std::string token;
  int quality, smoothing, jpegInterlace, ljpegPrecision, pngInterlace;
};
// Guards written: with multitasking on, the writer may append from the worker while the test
// thread empties the list.
std::mutex writtenMutex;
std::vector<Written> written;
// Atomic because the test thread flips it while the writer polls it without taking writtenMutex.
std::atomic<bool> holdWriter{false};

// Goes through runWriter, so the lambda finds r.file ready to write to and a real file appears at
// the path. The tests rely on that file to tell that a save took place.
const char* fakeWriter(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, [](AsyncSaveData& r) -> const char* {
    // The wait is bounded: after 5000 sleeps of 1 ms the writer goes on by itself, so a test that
    // fails before clearing holdWriter cannot leave the worker stuck for good.
    for (int i = 0; holdWriter && i < 5000; ++i) pf::sleepMs(1);
    {
      // Locked after the wait and for the append alone. If the lock were held during the wait,
      // takeWritten would block while a test holds the writer back.
      std::lock_guard<std::mutex> lock(writtenMutex);
      written.push_back({r.token, r.quality, r.smoothing, r.jpegInterlace, r.ljpegPrecision, r.pngInterlace});
    }
    std::fputs("fake", r.file);
    return nullptr;
  });
}

// Swapping empties the shared list, so a call returns the saves noted since the previous call.
// SetUp uses it to drop what an earlier test left behind.
std::vector<Written> takeWritten() {
  std::lock_guard<std::mutex> lock(writtenMutex);
  std::vector<Written> w;
  w.swap(written);
  return w;
}

// A copy that says when it is destroyed.
struct CountingKeeper : image_keeper {
  // Points at a counter the test owns. The counter has to outlive this keeper, which may be
  // destroyed well after the dialog has closed.
  int* gone;
  explicit CountingKeeper(int* g) : gone(g) {}
  ~CountingKeeper() override { ++*gone; }
};

class SaveFormatDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& token : saveNames()) {
      // The entry is copied by value before the next line registers the fake under the same token;
      // TearDown registers these copies again.
      if (const FormatEntry* e = findFormat(token)) saved.push_back(*e);
      registerFormat({token.c_str(), nullptr, fakeWriter});
    }
    takeWritten();
    installImageServices();
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    window = new main_window_k5(startup);
    window->initializePart();
    window->show();
    pf::test::pump(30);
    // Saves run inline unless a test asks for the worker thread.
    _options->set("multitasking", 0);
    // With JPEG as its format, a dialog opened on this image starts with the JPEG panel showing.
    // Tests that want no panel set another format first.
    image = makeImage("JPEG");
  }
  // The order matters: the writer is released before saveDone waits for it, and the image and
  // window go after the running saves have been handed back.
  void TearDown() override {
    holdWriter = false;
    // The destroyed callback set in open() makes this pointer null once a dialog has gone by
    // itself, so nothing is deleted twice here.
    delete dialog;
    saveDone();
    delete image;
    delete window;
    // One test installs a hook that captures this fixture. Resetting the services keeps that hook
    // from being called after the fixture is gone.
    shellServices() = ShellServices{};
    for (const FormatEntry& e : saved) registerFormat(e);
  }
  // Builds a 2 × 2 picture of 24-bit pixels: 4 pixels of 3 bytes take the 12 bytes below. The
  // caller owns the result. The file name ends in .out, so it hints at none of the formats.
  image_keeper* makeImage(const std::string& format) {
    auto* k = new image_keeper;
    Planes p;
    p.raw24 = std::make_shared<Bytes>(Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    // The cast gives the null observer a type. The corners 0, 0 and 1, 1 are inclusive, which
    // matches the size 2 × 2 that follows them.
    k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 1, 1, 2, 2, p, true);
    k->setFileName(dir.file("picture.out"));
    k->setFileFormatName(format);
    return k;
  }
  // Keeps the dialog in the fixture and clears the pointer when the dialog is destroyed. closed()
  // depends on that callback, and so does opening a second dialog in the same test.
  ZazFileFormat* open(image_keeper* source) {
    dialog = openSaveFormatDialog(source);
    if (dialog) dialog->setDestroyedCallback([this] { dialog = nullptr; });
    pf::test::pump(10);
    return dialog;
  }
  // Runs the event loop until the destroyed callback has cleared the pointer, so true means the
  // dialog object is gone and not merely hidden.
  bool closed() {
    return pf::test::pump([this] { return dialog == nullptr; });
  }
  // Waits for the saves that were started to be written and handed back.
  bool saveDone() {
    // Both counts are needed: a task may have ended while the event that hands its result back is
    // still waiting to be handled.
    return pf::test::pump([] { return runningTasks() == 0 && pendingEventCount() == 0; });
  }
  // A name that is not in the list leaves find at the end, so index equals the size and is turned
  // into -1, which means no choice.
  void select(const std::string& format) {
    const auto& names = saveNames();
    int index = static_cast<int>(std::find(names.begin(), names.end(), format) - names.begin());
    dialog->formatList().select(index < static_cast<int>(names.size()) ? index : -1);
  }
  // A key that was never stored reads as an empty string, which lets a test tell "not stored" from
  // a stored "0".
  std::string setting(const std::string& key) { return _options ? _options->get(key, "") : ""; }

  k5test::TempDir dir{true};
  std::vector<FormatEntry> saved;
  main_window_k5* window = nullptr;
  ZazFileFormat* dialog = nullptr;
  image_keeper* image = nullptr;
};

// The dialog's top edge, which choosing a panel never moves.
constexpr int kTop = 768 - 179 + 130;

}  // namespace

TEST_F(SaveFormatDialog, OpensWithItsControlsWhereTheyBelong) {
  // XBM is not among the offered formats, so the dialog opens bare, at its base height of 130 and
  // with no panel shifting the controls measured below.
  image->setFileFormatName("XBM");
  ASSERT_TRUE(open(image));
  EXPECT_EQ(dialog->id(), 12200);
  EXPECT_EQ(dialog->title(), "Select File Format...");
  EXPECT_TRUE(dialog->isVisible());
  // Rectangles are measured from the bottom left, so y is 768 - 179 = 589 and the top edge lies at
  // 589 + 130 = 719, the value of kTop.
  EXPECT_EQ(dialog->rect(), (pf::Rect{27, 768 - 179, 367, 130}));
  EXPECT_EQ(dialog->client().id(), 32776);
  // The frame's title bar and borders count in its rectangle.
  EXPECT_EQ(dialog->client().size(), (pf::Size{367 - 8, 130 - 30}));
  EXPECT_EQ(dialog->label().text(), "File format:");
  EXPECT_EQ(dialog->label().rect(), (pf::Rect{6, 61, 116, 29}));
  EXPECT_EQ(dialog->okButton().text(), "OK");
  EXPECT_EQ(dialog->okButton().rect(), (pf::Rect{16, 16, 51, 26}));
  EXPECT_EQ(dialog->cancelButton().text(), "Cancel");
  EXPECT_EQ(dialog->cancelButton().rect(), (pf::Rect{251, 16, 90, 26}));
  // The list's entry sits at the top of its rectangle; the drop-down part hangs below it.
  pf::Rect list = dialog->formatList().rect();
  EXPECT_EQ(dialog->formatList().id(), 12201);
  EXPECT_EQ(list.x, 129);
  EXPECT_EQ(list.width, 219);
  // The label's top edge is 61 + 29 = 90 as well, so the two line up. The list's height is only
  // given a lower bound.
  EXPECT_EQ(list.top(), 90);
  EXPECT_GE(list.height, 20);
  std::vector<std::string> entries;
  for (int i = 0; i < dialog->formatList().count(); ++i) entries.push_back(dialog->formatList().itemText(i));
  EXPECT_EQ(entries, saveNames());

  // A format it does not offer: nothing chosen, no panel, no OK.
  EXPECT_EQ(dialog->formatList().selectedIndex(), -1);
  EXPECT_FALSE(dialog->okButton().isEnabled());
  EXPECT_FALSE(dialog->jpegPanel() || dialog->ljpegPanel() || dialog->pngPanel());
  // The action is sent directly as well as through the disabled button, since both ways must
  // refuse to save without a chosen format.
  dialog->doAction("save");
  dialog->okButton().click();
  // Gives a close or a save that was wrongly started time to show before the two checks that
  // follow.
  pf::test::pump(20);
  EXPECT_TRUE(dialog);
  EXPECT_TRUE(takeWritten().empty());
}

TEST_F(SaveFormatDialog, EachFormatShowsItsPanelAndKeepsTheTopEdge) {
  // The order of the cases covers going from panel to panel, from panel to none, from none to
  // panel, from none to none (IRIS to TARGA), and coming back to JPEG.
  struct Case {
    const char* format;
    int height;
    int panel;  // id, 0 for none
  } cases[] = {{"JPEG", 239, 12700}, {"PNG", 169, 12900}, {"BMP", 130, 0}, {"LJPEG", 169, 12800},
               {"GIF", 130, 0},      {"JPEG", 239, 12700}, {"IRIS", 130, 0}, {"TARGA", 130, 0}};
  ASSERT_TRUE(open(image));
  for (const Case& c : cases) {
    select(c.format);
    SCOPED_TRACE(c.format);
    pf::Rect frame = dialog->rect();
    EXPECT_EQ(frame.height, c.height);
    // The frame grows downwards: for JPEG the height of 239 puts y at 719 - 239 = 480, while the
    // top edge stays at 719.
    EXPECT_EQ(frame.top(), kTop);
    EXPECT_EQ(frame.x, 27);
    EXPECT_EQ(frame.width, 367);
    EXPECT_TRUE(dialog->okButton().isEnabled());
    // The room a panel adds: 109 for JPEG, 39 for PNG and LJPEG. With y counted from the bottom,
    // label and list move up by d (the JPEG label to 61 + 109 = 170) and the buttons keep their
    // place.
    int d = c.height - 130;
    EXPECT_EQ(dialog->label().rect(), (pf::Rect{6, 61 + d, 116, 29}));
    EXPECT_EQ(dialog->formatList().rect().top(), 90 + d);
    EXPECT_EQ(dialog->okButton().rect(), (pf::Rect{16, 16, 51, 26}));
    EXPECT_EQ(dialog->cancelButton().rect(), (pf::Rect{251, 16, 90, 26}));
    // Ends up null when no panel is shown, so it must not be used before the check of shown below.
    pf::Window* panel = dialog->jpegPanel()   ? static_cast<pf::Window*>(dialog->jpegPanel())
                        : dialog->ljpegPanel() ? static_cast<pf::Window*>(dialog->ljpegPanel())
                                               : static_cast<pf::Window*>(dialog->pngPanel());
    int shown = (dialog->jpegPanel() ? 1 : 0) + (dialog->ljpegPanel() ? 1 : 0) + (dialog->pngPanel() ? 1 : 0);
    if (c.panel == 0) {
      EXPECT_EQ(shown, 0);
      continue;
    }
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(panel->id(), c.panel);
    // The panel is centred in the client width with integer division: 367 - 8 - 350 leaves 9, and
    // half of that is 4. Its height is exactly the room added to the frame.
    EXPECT_EQ(panel->rect(), (pf::Rect{(367 - 8 - 350) / 2, 52, 350, d}));
    EXPECT_TRUE(panel->isVisible());
  }
  // Nothing chosen again: OK goes off, the panel stays as it was.
  dialog->formatList().select(-1);
  EXPECT_FALSE(dialog->okButton().isEnabled());
  EXPECT_EQ(dialog->rect().height, 130);
}

TEST_F(SaveFormatDialog, PanelsLayTheirControlsOutAndReadTheSettings) {
  image->setFileFormatName("JPEG");
  ASSERT_TRUE(open(image));
  ZazFileFormatJPEGCanvas* jpeg = dialog->jpegPanel();
  ASSERT_TRUE(jpeg);
  // A fresh settings store: quality 80 (and stored), smoothing 0, not progressive, no warning.
  EXPECT_EQ(setting("jpegQuality"), "80");
  EXPECT_EQ(jpeg->quality().value(), 80);
  EXPECT_EQ(jpeg->smoothing().value(), 0);
  EXPECT_FALSE(jpeg->progressive().isSelected());
  EXPECT_FALSE(jpeg->warning().isVisible());
  EXPECT_EQ(jpeg->quality().rect(), (pf::Rect{148, 76, 100, 24}));
  EXPECT_EQ((std::pair{jpeg->quality().lowest(), jpeg->quality().highest()}), (std::pair{25, 100}));
  EXPECT_EQ(jpeg->smoothing().rect(), (pf::Rect{148, 41, 100, 24}));
  EXPECT_EQ((std::pair{jpeg->smoothing().lowest(), jpeg->smoothing().highest()}), (std::pair{0, 100}));
  EXPECT_EQ(jpeg->progressive().rect(), (pf::Rect{148, 5, 126, 27}));
  EXPECT_EQ(jpeg->progressive().text(), "Progressive");
  EXPECT_EQ(jpeg->warning().rect(), (pf::Rect{2, 2, 30, 29}));
  EXPECT_EQ(jpeg->warning().text(), "(!)");

  // Stored while the JPEG panel is already open; the values are expected in the panels made from
  // here on.
  _options->set("jpegQuality", 60);
  _options->set("jpegSmoothing", 15);
  _options->set("jpegInterlace", 1);
  _options->set("jpegWarn", 1);
  _options->set("pngInterlace", 1);
  _options->set("ljpegPrecision", 5);
  // Going to BMP takes the JPEG panel away, so choosing JPEG again brings one that reads the new
  // settings. The old jpeg pointer is stale from here and is fetched again below.
  select("BMP");
  select("JPEG");
  jpeg = dialog->jpegPanel();
  EXPECT_EQ(jpeg->quality().value(), 60);
  EXPECT_EQ(jpeg->smoothing().value(), 15);
  EXPECT_TRUE(jpeg->progressive().isSelected());
  EXPECT_TRUE(jpeg->warning().isVisible());
  _options->set("jpegWarn", 0);
  select("PNG");
  ASSERT_TRUE(dialog->pngPanel());
  EXPECT_TRUE(dialog->pngPanel()->interlace().isSelected());
  EXPECT_EQ(dialog->pngPanel()->interlace().rect(), (pf::Rect{149, 7, 102, 27}));
  EXPECT_EQ(dialog->pngPanel()->interlace().text(), "Interlace");
  select("LJPEG");
  ASSERT_TRUE(dialog->ljpegPanel());
  EXPECT_EQ(dialog->ljpegPanel()->precision().value(), 5);
  EXPECT_EQ(dialog->ljpegPanel()->precision().rect(), (pf::Rect{148, 6, 100, 24}));
  select("JPEG");
  EXPECT_FALSE(dialog->jpegPanel()->warning().isVisible());
}

TEST_F(SaveFormatDialog, APrecisionNotYetStoredShowsWhatTheSaveWouldUse) {
  // Missing or 0, the save writes 8 bits; the control must not offer its lowest value instead.
  for (const char* stored : {"", "0"}) {
    SCOPED_TRACE(stored);
    // The empty string stands for "leave the key unset", so the first round tests a missing value
    // and the second a stored 0.
    if (*stored) _options->set("ljpegPrecision", stored);
    image->setFileFormatName("LJPEG");
    ASSERT_TRUE(open(image));
    ASSERT_TRUE(dialog->ljpegPanel());
    EXPECT_EQ(dialog->ljpegPanel()->precision().value(), 8);
    dialog->okButton().click();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(saveDone());
    // OK stores what the control showed, so the 8 that stood in for a missing or zero value
    // becomes a real setting.
    EXPECT_EQ(setting("ljpegPrecision"), "8");
    auto w = takeWritten();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].ljpegPrecision, 8);
    _options->del("ljpegPrecision");
  }
}

TEST_F(SaveFormatDialog, OkStoresThePanelsOptionsAndSavesInTheChosenFormat) {
  // One round each: choose works the open panel, settings lists what OK must store, and check
  // looks at what the writer received. PNG comes twice, so the second round has to turn a stored 1
  // back into 0.
  struct Case {
    const char* format;
    std::function<void(ZazFileFormat&)> choose;
    std::vector<std::pair<const char*, const char*>> settings;
    std::function<void(const Written&)> check;
  } cases[] = {
      {"JPEG",
       [](ZazFileFormat& d) {
         d.jpegPanel()->quality().setValue(55);
         d.jpegPanel()->smoothing().setValue(20);
         d.jpegPanel()->progressive().select();
       },
       {{"jpegQuality", "55"}, {"jpegSmoothing", "20"}, {"jpegInterlace", "1"}},
       [](const Written& w) {
         EXPECT_EQ(w.quality, 55);
         EXPECT_EQ(w.smoothing, 20);
         EXPECT_EQ(w.jpegInterlace, 1);
       }},
      {"LJPEG", [](ZazFileFormat& d) { d.ljpegPanel()->precision().setValue(5); },
       {{"ljpegPrecision", "5"}},
       [](const Written& w) { EXPECT_EQ(w.ljpegPrecision, 5); }},
      {"PNG", [](ZazFileFormat& d) { d.pngPanel()->interlace().select(); },
       {{"pngInterlace", "1"}},
       [](const Written& w) { EXPECT_EQ(w.pngInterlace, 1); }},
      {"PNG", [](ZazFileFormat& d) { d.pngPanel()->interlace().deselect(); },
       {{"pngInterlace", "0"}},
       [](const Written& w) { EXPECT_EQ(w.pngInterlace, 0); }},
      {"BMP", [](ZazFileFormat&) {}, {}, [](const Written&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Each round leaves its own format on the image. Setting XBM again makes the later format
    // check prove that this round's OK changed it.
    image->setFileFormatName("XBM");
    // Without this, the file of the previous round would satisfy the fileExists check at the end.
    pf::removeFile(image->fileName());
    ASSERT_TRUE(open(image));
    select(c.format);
    c.choose(*dialog);
    // Fetched while the dialog is there and read before closed() runs the event loop, after which
    // the dialog and its copy may be gone.
    image_keeper* copy = dialog->copy();
    ASSERT_TRUE(copy);
    dialog->okButton().click();
    // The copy and the editor's image both carry the format from now on.
    EXPECT_EQ(copy->fileFormatName(), c.format);
    EXPECT_EQ(image->fileFormatName(), c.format);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(saveDone());
    for (auto& [key, value] : c.settings) EXPECT_EQ(setting(key), value) << key;
    auto w = takeWritten();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].token, c.format);
    c.check(w[0]);
    EXPECT_TRUE(pf::fileExists(image->fileName()));
    EXPECT_FALSE(image->isBusy());
  }
}

TEST_F(SaveFormatDialog, CancelChangesNothing) {
  // One option is stored and the two interlace keys are left unset, so a panel that stored
  // anything would show up as a changed or a newly present key.
  _options->set("jpegQuality", 70);
  ASSERT_TRUE(open(image));
  dialog->jpegPanel()->quality().setValue(40);
  dialog->jpegPanel()->progressive().select();
  // Switching formats drops the edited JPEG panel, which must not store its options on the way out
  // either.
  select("PNG");
  dialog->pngPanel()->interlace().select();
  select("JPEG");
  dialog->cancelButton().click();
  ASSERT_TRUE(closed());
  pf::test::pump(20);
  EXPECT_EQ(setting("jpegQuality"), "70");
  EXPECT_EQ(setting("jpegInterlace"), "");
  EXPECT_EQ(setting("pngInterlace"), "");
  EXPECT_EQ(image->fileFormatName(), "JPEG");
  EXPECT_TRUE(takeWritten().empty());
  EXPECT_FALSE(pf::fileExists(image->fileName()));
  // The dialog must leave no user counted on the editor's image once it has gone.
  EXPECT_EQ(image->numberOfUsers(), 0);
}

TEST_F(SaveFormatDialog, ABackgroundSaveOutlivesTheDialogAndThenLetsTheCopyGo) {
  _options->set("multitasking", 1);
  int gone = 0;
  // Built by hand instead of through openSaveFormatDialog, so that the copy can be a
  // CountingKeeper whose destruction the test sees.
  dialog = new ZazFileFormat(ZazFileFormat::defaultId(), _master_owner, ZazFileFormat::defaultFramingSpec(),
                             ZazFileFormat::defaultTitle());
  dialog->setDestroyedCallback([this] { dialog = nullptr; });
  dialog->enableNotification();
  dialog->initializePart();
  dialog->setAutoDelete(true);
  auto* copy = new CountingKeeper(&gone);
  copy->clone(*image, true, true);
  dialog->setImageKeeper(copy, image);
  // The dialog counts as the copy's one user. The copy has to survive the dialog's end all the
  // same, until the save is finished with it.
  EXPECT_EQ(copy->numberOfUsers(), 1);
  select("PNG");
  // Edited after the dialog opened, the image no longer is the picture of the copy: the copy is saved.
  image->touch();

  // Set before OK is pressed, so the worker cannot finish ahead of the checks made while the save
  // is still under way.
  holdWriter = true;
  dialog->okButton().click();
  // The dialog does not wait for the worker: it is gone while the writer still holds on.
  ASSERT_TRUE(closed());
  EXPECT_EQ(gone, 0);
  EXPECT_TRUE(takeWritten().empty());
  holdWriter = false;
  // The copy goes after the writer has finished, so once the counter reaches 1 the save must
  // already be in the list.
  ASSERT_TRUE(pf::test::pump([&] { return gone == 1; }));
  EXPECT_EQ(takeWritten().size(), 1u);
  EXPECT_TRUE(pf::fileExists(image->fileName()));
  EXPECT_EQ(image->fileFormatName(), "PNG");
}

TEST_F(SaveFormatDialog, AnEditorImageDestroyedMeanwhileIsNotTouched) {
  ASSERT_TRUE(open(image));
  // Copied now, because the image that holds the name is deleted on the next line and the path is
  // needed at the end.
  std::string file = image->fileName();
  delete image;
  // Keeps TearDown from deleting the image a second time.
  image = nullptr;
  select("BMP");
  dialog->okButton().click();
  ASSERT_TRUE(closed());
  ASSERT_TRUE(saveDone());
  // The copy is still the user's picture: it is saved all the same.
  auto w = takeWritten();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].token, "BMP");
  EXPECT_TRUE(pf::fileExists(file));
}

TEST_F(SaveFormatDialog, ItsControlsFollowTheUsersResizing) {
  ASSERT_TRUE(open(image));
  pf::Rect frame = dialog->rect();
  pf::Rect label = dialog->label().rect(), list = dialog->formatList().rect();
  pf::Rect ok = dialog->okButton().rect(), cancel = dialog->cancelButton().rect();
  pf::Rect panel = dialog->jpegPanel()->rect();
  // Lowering y by 30 while adding 30 to the height keeps the top edge still and moves the bottom
  // down. Controls tied to the top therefore gain 30 in y, and those tied to the bottom keep
  // theirs.
  dialog->setRect({frame.x, frame.y - 30, frame.width + 40, frame.height + 30});
  pf::test::pump(20);
  EXPECT_EQ(dialog->label().rect(), (pf::Rect{label.x, label.y + 30, label.width + 40, label.height}));
  EXPECT_EQ(dialog->formatList().rect(), (pf::Rect{list.x, list.y + 30, list.width + 40, list.height}));
  EXPECT_EQ(dialog->cancelButton().rect(), (pf::Rect{cancel.x + 40, cancel.y, cancel.width, cancel.height}));
  EXPECT_EQ(dialog->okButton().rect(), ok);
  EXPECT_EQ(dialog->jpegPanel()->rect(), panel);
}

TEST_F(SaveFormatDialog, TheMainWindowOpensItForTheCurrentImage) {
  struct KeeperCanvas : CanvasLink {
    // Held by value, because imageKeeper() hands out its address; the link lives as long as the
    // canvas does.
    KeeperLink link;
    explicit KeeperCanvas(image_keeper* k) : link(k) {}
    ImageLink* imageKeeper() override { return &link; }
    void doAction(const std::string&) override {}
    void showImage(int) override {}
  };
  struct KeeperEditor : EditorLink {
    KeeperCanvas canvasLink;
    explicit KeeperEditor(image_keeper* k) : canvasLink(k) {}
    CanvasLink* canvas() override { return &canvasLink; }
    void doAction(const std::string&) override {}
    bool undoAvailable() const override { return false; }
  };
  installSaveFormatDialog();
  // Checks that the real hook was installed, before the test puts its own in the same place.
  ASSERT_TRUE(shellServices().saveFormatDialog);
  // The same hook, but keeping hold of the dialog it opens.
  shellServices().saveFormatDialog = [this](ImageLink& link) {
    open(keeperOf(&link));
  };
  // The test never stores jpegWarn, so the warning has to come from opening a 48-bit picture with
  // allow12bitJpeg on.
  image->only48();
  _options->set("allow12bitJpeg", 1);
  KeeperEditor editor(image);
  window->setCurrentEditorWindow(&editor);
  window->doAction("saveAs2");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->jpegPanel());
  EXPECT_TRUE(dialog->jpegPanel()->warning().isVisible());
  // The copy holds the picture the editor shows.
  ASSERT_TRUE(dialog->copy());
  EXPECT_TRUE(dialog->copy()->raw48());
  EXPECT_EQ(dialog->copy()->fileName(), image->fileName());

  ASSERT_TRUE(pf::test::snapshot(*dialog, kBuildFolder + "/save_format_dialog_jpeg.png"));
  // Closed by its own close button, it goes as after Cancel.
  dialog->close();
  ASSERT_TRUE(closed());
  EXPECT_EQ(image->fileFormatName(), "JPEG");
  EXPECT_TRUE(takeWritten().empty());
  // The editor is a local object while the window lives on until TearDown, so the window must let
  // go of it here.
  window->removeCurrentEditorWindow(&editor);
}
