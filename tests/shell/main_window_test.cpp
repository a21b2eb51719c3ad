#include "shell/main_window_k5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/command_map.h"
#include "shell/control_window.h"
#include "shell/helper.h"
#include "core/library.h"
#include "core/options.h"
#include "core/task_command_handler.h"
#include "fakes.h"
#include "platform/os/files.h"
#include "platform/ui/help.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "platform/ui/toolbar.h"
#include "support/temp_dir.h"

using namespace k5;
using k5test::FakeEditor;
using k5test::FakeInfoBarView;

namespace {

// Pictures of windows stay in the build folder, where the tests start.
const std::string kBuildFolder = pf::currentFolder();

// Owns the window through a raw pointer that the destroyed callback sets to null. A test may
// therefore close or delete the window itself, and the delete in TearDown then does nothing.
class MainWindow : public ::testing::Test {
 protected:
  // Settings are lines of "key value", written to the options file before the window is made,
  // because the window reads them as it starts. With an empty string no file is written, which is
  // how a first start is tested.
  void start(const std::string& settings = {}) {
    if (!settings.empty()) {
      ASSERT_TRUE(pf::writeFileAtomic(dir.file("options"), settings));
    }
    // Set before the window exists, so that its tiny views are made as fakes.
    // MenuStateFollowsTheEditorWindowAndTheDatabase relies on this when it casts tinyAlphaView()
    // to FakeInfoBarView.
    shellServices().makeInfoBarView = [](int id, pf::Window* parent, const pf::Rect& rect) {
      return std::make_unique<FakeInfoBarView>(id, parent, rect);
    };
    main_window_k5::Startup startup;
    // With the manual drive the notes on the status board age by calls of _ticker->tick() and not
    // by the clock, so tests can count ticks until a note expires.
    startup.tickerDrive = ZazTicker::Drive::Manual;
    startup.trace = [this](const std::string& step) { steps.push_back(step); };
    window = new main_window_k5(startup);
    window->setDestroyedCallback([this] { window = nullptr; });
    window->initializePart();
    window->show();
    pf::test::pump(30);
  }
  void TearDown() override {
    delete window;
    shellServices() = ShellServices{};
    // The mask mode is a global that survives the window; left on, it would make the next test
    // start with mask editing active.
    _maskOn = false;
  }
  // The steps traced since the last call.
  std::vector<std::string> takeSteps() {
    std::vector<std::string> s;
    s.swap(steps);
    return s;
  }
  // Gives "" both for a missing key and when the options are already gone, so an expected ""
  // cannot tell the two apart.
  std::string setting(const std::string& key) { return _options ? _options->get(key, "") : ""; }
  std::vector<std::string> boardTexts() const {
    std::vector<std::string> texts;
    if (_forsoka)
      for (auto& l : _forsoka->lines()) texts.push_back(l.text);
    return texts;
  }

  k5test::TempDir dir{true};
  main_window_k5* window = nullptr;
  std::vector<std::string> steps;
};

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// The end is not the plain reverse of the start. Settings are saved first, while _options still
// exists. The ticker goes before the status board that is registered with it, so it cannot tick a
// deleted board. Settings and library, made near the start, go last.
TEST_F(MainWindow, StartsAndEndsInOrderAndKeepsItsSettings) {
  start();
  EXPECT_EQ(takeSteps(), (std::vector<std::string>{"create menu bar", "create settings", "create library",
                                                   "create status board", "create helper", "create task handler",
                                                   "create help window", "ready", "create control window",
                                                   "create ticker"}));
  EXPECT_EQ(_master, window);
  EXPECT_EQ(_infoBar, window);
  ASSERT_TRUE(_ticker);
  EXPECT_TRUE(_ticker->isRegistered(_forsoka));
  EXPECT_TRUE(_helper);
  window->close();
  // Waits until the destroyed callback has set window to null, since the end of the window may
  // need events to run after close() returns. The steps are read after that, when the list is
  // complete.
  ASSERT_TRUE(pf::test::pump([&] { return window == nullptr; }));
  EXPECT_EQ(takeSteps(), (std::vector<std::string>{"save settings", "delete ticker", "delete helper", "delete status board",
                                                   "delete control window", "delete help window", "delete task handler",
                                                   "delete settings", "delete library"}));
  // Nothing points at what is gone.
  EXPECT_EQ(_master, nullptr);
  EXPECT_EQ(_options, nullptr);
  EXPECT_EQ(_library, nullptr);
  EXPECT_EQ(_forsoka, nullptr);
  EXPECT_EQ(_exec, nullptr);
  EXPECT_EQ(_ticker, nullptr);
  EXPECT_EQ(_helper, nullptr);
  EXPECT_EQ(_infoBar, nullptr);
  EXPECT_EQ(iPart, nullptr);
  EXPECT_EQ(_master_owner, nullptr);

  // Reads the file back with a fresh ZazOptions, because _options is gone by now; this shows what
  // really reached the disk.
  ZazOptions saved;
  saved.load(dir.file("options"));
  EXPECT_TRUE(saved.usedFallback());  // a first start writes "options.dat"
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(saved.get("correctOCBug" + std::to_string(i), ""), "1");
  EXPECT_EQ(saved.get("multitasking", ""), "1");
  EXPECT_EQ(saved.get("toolBarMode", ""), "above");
  EXPECT_EQ(saved.get("infoBarMode", ""), "below");
  EXPECT_EQ(saved.get("flyOverHelp", ""), "toolBars");
  EXPECT_EQ(saved.get("interpolation", ""), "bicubic");
  EXPECT_EQ(saved.get("canvasOrigin", ""), "lower-left");
}

// nearestNeighbor gives 1 and the other three words give 2, among them "sharp", yet the setting
// keeps the word as it was written. correctOCBug5 is forced back to 1 even when the file says 0.
TEST_F(MainWindow, ReadsItsSettingsAtStart) {
  struct Case {
    const char* value;
    int interpolation;
  } cases[] = {{"nearestNeighbor", 1}, {"bilinear", 2}, {"bicubic", 2}, {"sharp", 2}};
  for (const Case& c : cases) {
    start(std::string("interpolation ") + c.value + "\ncorrectOCBug5 0\n");
    EXPECT_EQ(_interpolation, c.interpolation) << c.value;
    EXPECT_EQ(setting("interpolation"), c.value);
    EXPECT_EQ(setting("correctOCBug5"), "1");
    // The callback sets window to null, so the next start() begins without one and writes its own
    // options file over the last.
    delete window;
  }
}

TEST_F(MainWindow, MenuBarHoldsEveryItemInOrder) {
  start();
  pf::Menu& menu = window->menu();
  // Groups the ids of mainMenu() by parent in table order. The real menu must list the same ids in
  // the same order under each parent, so moving a row in the table moves the expectation with it.
  std::map<int, std::vector<int>> order;
  for (const MenuEntry& e : mainMenu()) {
    ASSERT_TRUE(menu.hasItem(e.id)) << e.id;
    if (e.text) {
      EXPECT_EQ(menu.itemText(e.id), e.text) << e.id;
    }
    EXPECT_EQ(menu.isSeparator(e.id), e.kind == MenuKind::Separator) << e.id;
    EXPECT_EQ(menu.isSubmenu(e.id), e.kind == MenuKind::Submenu || e.kind == MenuKind::Cascade) << e.id;
    order[e.parent].push_back(e.id);
  }
  for (auto& [parent, ids] : order) EXPECT_EQ(menu.entries(parent), ids) << parent;
  // Two entries that start disabled for different reasons: 1609 comes on with an editor window,
  // while 1841 stays off even with an editor and a database.
  EXPECT_FALSE(menu.isItemEnabled(1609));
  EXPECT_FALSE(menu.isItemEnabled(1841));
}

// Walks the whole menu table and then the tool bar with services, a database and an editor in
// place. An entry must either refuse to be chosen or trace its own action as the first step. The
// fakes then show where the actions ended up, counted over both walks together.
TEST_F(MainWindow, EveryMenuItemAndButtonReachesItsActionOrIsDisabled) {
  int flushes = 0, closed = 0;
  std::vector<std::string> opened, operations, modelActions;
  struct Logic : ImageActions {
    std::vector<std::string>* ran;
    bool run(const std::string& a, EditorLink&) override {
      ran->push_back(a);
      return true;
    }
  } logic;
  logic.ran = &modelActions;
  ShellServices& services = shellServices();
  for (const char* a : {"scriptWindow", "colorSelector", "databaseAttributes", "databaseMediaChange", "databaseInformation",
                        "iconViewDirectory", "chooser", "slideshow", "importBBSFile", "exportBBSFile", "webIndexWriter",
                        "iconViewVirtual", "information", "optionsWindow", "databaseRemovableMedia",
                        "databaseQuickSearch", "databaseComprehensiveSearch", "iconViewAdvanced", "rescale",
                        "editorWindow", "helpAbout"})
    services.windows[a] = [&opened, a](const WindowRequest&) { opened.push_back(a); };
  services.openOperationsWindow = [&](const std::string& name) {
    operations.push_back(name);
    return 0;
  };
  services.imageActions = &logic;
  start();
  _db = new k5test::FakeDatabase(&flushes, &closed);
  // _db was set behind the window's back, so this action has it bring the database items of the
  // menu up to date before the walk begins.
  window->doAction("miDatabaseSet");
  FakeEditor editor;
  editor.undo = true;
  window->setCurrentEditorWindow(&editor);
  // Drops the steps of the start and of the two calls above, so that the first choice in the loop
  // finds its own step in front.
  takeSteps();

  pf::test::Prompts prompts;
  // An answer of std::nullopt cancels the dialog, so the walk writes no image or objects file. The
  // pending() check further down proves that all four dialogs really came up.
  prompts.saveFile("Save image...", std::nullopt)
      .openFile("Resurrect objects...", std::nullopt)
      .saveFile("Collapse Objects...", std::nullopt)
      .saveFile("Collapse Objects...", std::nullopt);
  std::set<int> disabled;
  pf::Menu& menu = window->menu();
  for (const MenuEntry& e : mainMenu()) {
    // Quit would end the test; Disconnect would disable the database items after it: both come last.
    if (!e.action || e.id == 1601 || e.id == 2265) continue;
    if (!menu.choose(e.id)) {
      disabled.insert(e.id);
      continue;
    }
    auto seen = takeSteps();
    ASSERT_FALSE(seen.empty()) << e.id;
    // Only the first step is compared, since an action may trace further steps of its own. The
    // word in front depends on the entry: "operation" when its operation flag is set, otherwise
    // "command".
    EXPECT_EQ(seen.front(), std::string(e.operation ? "operation " : "command ") + e.action) << e.id;
  }
  // Disabled with an editor window and a database: editing commands the main menu does not offer,
  // the personal bar, and connecting a second database.
  EXPECT_EQ(disabled, (std::set<int>{1627, 1629, 1631, 1641, 1841, 2261}));
  for (const ToolBarButton& b : mainToolBar()) {
    ASSERT_TRUE(window->toolBar()->press(b.id)) << b.id;
    auto seen = takeSteps();
    ASSERT_FALSE(seen.empty()) << b.id;
    EXPECT_EQ(seen.front(), std::string("command ") + b.action);
  }
  ASSERT_TRUE(menu.choose(2265));
  EXPECT_EQ(takeSteps().front(), "command databaseDisconnect");
  EXPECT_FALSE(menu.isItemEnabled(2263));
  EXPECT_EQ(prompts.pending(), 0u);
  // What the actions reached.
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "databaseQuickSearch"), 2);
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "editorWindow"), 2);
  EXPECT_EQ(operations.size(), 17u);  // thirteen dialogs of the Parts' menu and four items of our own
  EXPECT_EQ(std::count(modelActions.begin(), modelActions.end(), "24bit"), 2);  // Image and Palette menus
  EXPECT_EQ(editor.image.saves, 2);  // File > Save and the Save button
  EXPECT_TRUE(contains(editor.actions, "cloneAlphaOnly"));
  EXPECT_TRUE(contains(editor.actions, "close"));
  EXPECT_TRUE(contains(editor.canvasLink.actions, "putAlpha"));
  EXPECT_TRUE(contains(editor.canvasLink.actions, "rotateCW"));
  EXPECT_EQ(flushes, 2);  // Flush, then Disconnect
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(_db, nullptr);
  EXPECT_EQ(window->helpWindow()->currentPage(), "index.html");
  // The editor lives on the stack and dies before TearDown deletes the window, so the window has
  // to forget it here. The other tests with a FakeEditor that stays current do the same.
  window->removeCurrentEditorWindow(&editor);
}

TEST_F(MainWindow, MenuStateFollowsTheEditorWindowAndTheDatabase) {
  start();
  pf::Menu& menu = window->menu();
  const int editorItems[] = {1779, 1763, 1765, 1611, 1699, 1669, 1579, 1581, 2561, 1585, 1593,
                             1815, 1817, 1819, 1823, 1827, 1831, 1835, 1837, 1609};
  for (int id : editorItems) EXPECT_FALSE(menu.isItemEnabled(id)) << id;
  // Item 1623 is kept out of the list because an editor alone does not enable it: the editor must
  // also have something to undo.
  EXPECT_FALSE(menu.isItemEnabled(1623));
  FakeEditor editor;
  editor.image.name = "";
  editor.undo = true;
  window->setCurrentEditorWindow(&editor);
  for (int id : editorItems) EXPECT_TRUE(menu.isItemEnabled(id)) << id;
  for (int id : {1627, 1629, 1631, 1641}) EXPECT_FALSE(menu.isItemEnabled(id)) << id;
  EXPECT_TRUE(menu.isItemEnabled(1623));
  EXPECT_EQ(window->infoBarText(1539)->text(), "untitled 640x480x24");
  // Adding an 8-bit plane raises the depth shown from 24 to 32. The change is made directly in the
  // fake, so the window learns of it through the action that follows.
  editor.image.raw8.assign(640 * 480, 1);
  window->doAction("miEditorWindowSetFast");
  EXPECT_EQ(window->infoBarText(1539)->text(), "untitled 640x480x32");
  EXPECT_TRUE(static_cast<FakeInfoBarView*>(window->tinyAlphaView())->alpha);

  // The tiny views follow; removing another editor changes nothing but the menu refresh.
  FakeEditor other;
  window->removeCurrentEditorWindow(&other);
  EXPECT_EQ(window->currentEditorWindow(), &editor);
  window->removeCurrentEditorWindow(&editor);
  EXPECT_EQ(window->currentEditorWindow(), nullptr);
  EXPECT_EQ(window->infoBarText(1539)->text(), "");
  // The tiny view must drop the keeper together with the editor, or it would go on pointing at an
  // image that may be deleted next.
  EXPECT_EQ(window->tinyView()->imageKeeper(), nullptr);
  for (int id : editorItems) EXPECT_FALSE(menu.isItemEnabled(id)) << id;

  for (int id : {2263, 2265, 2247, 2269, 2241, 2273, 2249, 2259}) EXPECT_FALSE(menu.isItemEnabled(id)) << id;
  EXPECT_TRUE(menu.isItemEnabled(2261));
}

TEST_F(MainWindow, EditSelectionReachesTheBandAndTheMaskOfTheCurrentEditor) {
  std::vector<int> holders;
  shellServices().windows["imageHolder"] = [&](const WindowRequest& r) { holders.push_back(r.id); };
  start();
  pf::Menu& menu = window->menu();
  // The cascade stands beside Edit > Tool.
  std::vector<int> edit = menu.entries(1557);
  ASSERT_GE(edit.size(), 2u);
  EXPECT_EQ(std::vector<int>(edit.end() - 2, edit.end()), (std::vector<int>{kToolMenu, kSelectionMenu}));
  EXPECT_EQ(menu.itemText(kSelectionMenu), "Selection");
  EXPECT_EQ(menu.entries(kSelectionMenu), (std::vector<int>{2541, 2543, 2545, 2547, 2549, 2551}));
  EXPECT_EQ(menu.itemText(2541), "Mask Editing");
  EXPECT_EQ(menu.itemText(2545), "Add Band to Mask");
  EXPECT_EQ(menu.itemText(2547), "Crop to Band");
  EXPECT_EQ(menu.itemText(2549), "Paint Selection");
  EXPECT_EQ(menu.itemText(2551), "Clear Band");

  // Mask editing is a mode of every editor: it toggles with or without one, and its item shows it.
  for (int id : {2545, 2547, 2549, 2551}) EXPECT_FALSE(menu.isItemEnabled(id)) << id;
  EXPECT_TRUE(menu.isItemEnabled(2541));
  EXPECT_FALSE(_maskOn);
  EXPECT_FALSE(menu.isItemChecked(2541));
  ASSERT_TRUE(menu.choose(2541));
  EXPECT_TRUE(_maskOn);
  EXPECT_TRUE(menu.isItemChecked(2541));
  // The action by name flips the same mode as the menu item, and the check mark follows either
  // way.
  window->doAction("mask");
  EXPECT_FALSE(_maskOn);
  EXPECT_FALSE(menu.isItemChecked(2541));

  FakeEditor editor;
  window->setCurrentEditorWindow(&editor);
  for (int id : {2545, 2547, 2549, 2551}) ASSERT_TRUE(menu.choose(id)) << id;
  // Four items were chosen but three names arrive here. The crop goes to drawActions as 17
  // instead, and Clear Band also asks the canvas for one redraw.
  EXPECT_EQ(editor.actions, (std::vector<std::string>{"maskRubber", "paintSelection", "killRubberBand"}));
  EXPECT_EQ(editor.drawActions, (std::vector<int>{17}));  // the crop
  EXPECT_EQ(editor.canvasLink.shown, 1);                  // Clear Band redraws
  window->removeCurrentEditorWindow(&editor);
  for (int id : {2545, 2547, 2549, 2551}) EXPECT_FALSE(menu.isItemEnabled(id)) << id;

  window->doAction("imageHolder");
  EXPECT_EQ(holders, (std::vector<int>{11200}));
}

TEST_F(MainWindow, UndoFollowsWhatAnImageActionLeftOfTheSteps) {
  start();
  pf::Menu& menu = window->menu();
  FakeEditor editor;
  editor.undo = true;
  window->setCurrentEditorWindow(&editor);
  EXPECT_TRUE(menu.isItemEnabled(1623));
  // The turn leaves no step that fits the picture: Undo goes off with it.
  editor.undo = false;
  ASSERT_TRUE(menu.choose(1763));
  EXPECT_TRUE(contains(editor.canvasLink.actions, "rotateCW"));
  EXPECT_FALSE(menu.isItemEnabled(1623));
  window->removeCurrentEditorWindow(&editor);
}

// Holds are counted. Two holds and one release leave 1, so Quit stays disabled, also through an
// editor's coming and going; the second release brings the count to 0 and enables it.
TEST_F(MainWindow, QuitIsHeldByOpenWorkAndNeverLockedForGood) {
  start();
  pf::Menu& menu = window->menu();
  EXPECT_TRUE(menu.isItemEnabled(1601));
  FakeEditor first, second;
  window->doAction("holdQuit");
  window->doAction("holdQuit");
  window->setCurrentEditorWindow(&second);
  window->doAction("releaseQuit");
  EXPECT_FALSE(menu.isItemEnabled(1601));
  window->removeCurrentEditorWindow(&second);
  window->doAction("releaseQuit");
  EXPECT_TRUE(menu.isItemEnabled(1601));
  // The count must stop at 0. Were it to fall to -1, the next hold would bring it just to 0 and
  // Quit would stay enabled while work is open, which the holdQuit below checks.
  window->doAction("releaseQuit");  // without a hold
  EXPECT_EQ(window->quitHoldCount(), 0);
  EXPECT_TRUE(menu.isItemEnabled(1601));
  window->doAction("holdQuit");
  EXPECT_FALSE(menu.isItemEnabled(1601));
  // Neither Quit nor the close button ends the program while work holds it.
  window->doAction("quit");
  // Gives a wrongly accepted quit the time to destroy the window before the check. The ASSERT
  // matters, as the lines after it use the pointer.
  pf::test::pump(20);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(contains(boardTexts(), "Close the open image windows before quitting."));
  window->doAction("releaseQuit");
  window->doAction("quit");
  EXPECT_TRUE(pf::test::pump([&] { return window == nullptr; }, 2000));
}

TEST_F(MainWindow, ToolBarFollowsItsSettings) {
  start();
  ASSERT_TRUE(window->toolBar());
  std::vector<int> ids;
  for (const ToolBarButton& b : mainToolBar()) ids.push_back(b.id);
  EXPECT_EQ(window->toolBar()->buttons(), ids);
  EXPECT_EQ(window->toolBar()->text(), "K5 Main Controls");
  pf::FlyOverHelp* help = window->flyOverHelp();
  ASSERT_TRUE(help);
  EXPECT_EQ(help->flyText(2955), "Comprehensive Search");
  EXPECT_EQ(help->flyText(28680), "Help");
  // The first help waits 1500. Once it has shown and the pointer moves on to another button, the
  // next one waits just 333, so the help must really have been showing before left() is called.
  help->entered(1503);
  EXPECT_EQ(help->pendingDelay(), 1500);
  pf::test::pump([&] { return help->isShowing(); }, 3000);
  EXPECT_TRUE(help->isShowing());
  help->left();
  help->entered(1505);
  EXPECT_EQ(help->pendingDelay(), 333);
  help->left();

  // "ToolBars" is not "toolBars", so the tool bar stays and its fly-over help goes. The value of
  // toolBarMode is read without regard to case, as "ABOVE" and "Right" show below.
  _options->set("flyOverHelp", "ToolBars");  // the case matters
  window->doAction("doToolBar");
  EXPECT_TRUE(window->toolBar());
  EXPECT_EQ(window->flyOverHelp(), nullptr);

  _options->set("toolBarMode", "ABOVE");
  _options->set("flyOverHelp", "toolBars");
  window->doAction("doToolBar");
  EXPECT_TRUE(window->flyOverHelp());
  // These two modes take the tool bar away. The flyOverHelp key is deleted first to show that
  // doToolBar does not put a default back, although a first start does write one.
  for (const char* mode : {"below", "top"}) {
    _options->set("toolBarMode", mode);
    _options->del("flyOverHelp");
    window->doAction("doToolBar");
    EXPECT_EQ(window->toolBar(), nullptr) << mode;
    EXPECT_FALSE(_options->find("flyOverHelp")) << mode;
  }
  for (const char* mode : {"left", "Right"}) {
    _options->set("toolBarMode", mode);
    window->doAction("doToolBar");
    EXPECT_TRUE(window->toolBar()) << mode;
  }
}

TEST_F(MainWindow, InfoBarShowsStatusAndFollowsTheWidth) {
  start();
  showImageName("cat.png");
  showImageSize(100, 100, 8);
  // 100 x 100 pixels at 8 bits are 10000 bytes, and 10000 / 1024 is 9.765. The text shows 9.7, so
  // the size is cut off after one digit and not rounded.
  EXPECT_EQ(window->infoBarText(1539)->text(), "cat.png (100x100x8,9.7K)");
  tasksDelta(+1);
  EXPECT_EQ(window->infoBarText(1533)->text(), "1 tasks");
  tasksDelta(-1);
  EXPECT_EQ(window->infoBarText(1531)->text(), "0.0 K");
  // The frame's 4-pixel borders count: a 600-pixel frame puts the labels at 372 and the values at 475.
  EXPECT_EQ(window->borderWidth(), 4);
  // The canvas is the frame less two borders of 4 and another 8, so 600 gives 584. The labels then
  // start at 584 - 212 = 372 and the values at 584 - 109 = 475, which leaves 372 - 236 - 10 = 126
  // for item 1541.
  window->onResize({0, 0, 600, 380});
  EXPECT_EQ(window->infoBarText(1529)->rect().x, 372);
  EXPECT_EQ(window->infoBarText(1533)->rect().x, 475);
  EXPECT_EQ(window->infoBarText(1541)->rect().width, 372 - 236 - 10);
  window->onResize({0, 0, 1000, 380});
  EXPECT_EQ(window->infoBarText(1529)->rect().x, 1000 - 16 - 212);
  EXPECT_EQ(window->infoBarText(1533)->rect().x, 1000 - 16 - 109);
  EXPECT_EQ(window->infoBarText(1533)->rect().y, 8);
  EXPECT_EQ(window->infoBarText(1541)->rect().width, 1000 - 16 - 212 - 236 - 10);
  EXPECT_EQ(window->tinyView()->window().rect(), (pf::Rect{6, 0, 70, 70}));

  // The info bar does not take "above" as a place, so it is removed and _infoBar becomes null. A
  // resize and showInfo must then pass without it, and "Below" brings it back despite the capital.
  _options->set("infoBarMode", "above");
  window->doAction("doInfoBar");
  EXPECT_EQ(window->infoBar(), nullptr);
  EXPECT_EQ(_infoBar, nullptr);
  window->onResize({0, 0, 900, 380});
  showInfo("nowhere to go");
  _options->set("infoBarMode", "Below");
  window->doAction("doInfoBar");
  EXPECT_EQ(_infoBar, window);
}

TEST_F(MainWindow, TheInfoBarSpansTheWindowAtAnyWidth) {
  start();
  // 781 comes twice to cover both growing to it from 600 and shrinking to it from 1600. At that
  // width the canvas is 765, so the values start at 656 and the labels at 553.
  for (int width : {600, 781, 1600, 781}) {
    SCOPED_TRACE(width);
    window->resize({width, 420});
    // Waits for the frame and the canvas both, since the canvas may follow the frame later;
    // reading the label positions in between would compare them with the old width.
    ASSERT_TRUE(pf::test::pump([&] { return window->size().width == width && window->infoBarCanvas()->size().width == width - 16; }, 2000))
        << "frame " << window->size().width << ", canvas " << window->infoBarCanvas()->size().width;
    const int canvas = window->infoBarCanvas()->size().width;
    EXPECT_EQ(canvas, width - 2 * window->borderWidth() - 8);
    for (int id : {1531, 1533}) {  // the memory and task values
      pf::Rect r = window->infoBarText(id)->rect();
      EXPECT_EQ(r.x, canvas - 109) << id;
      EXPECT_LE(r.x + r.width, canvas) << id << " ends inside the canvas";
    }
    EXPECT_EQ(window->infoBarText(1529)->rect().x, canvas - 212);
    EXPECT_EQ(window->infoBarText(1539)->rect().width, canvas - 212 - 236 - 10);
    EXPECT_EQ(window->tinyView()->window().rect(), (pf::Rect{6, 0, 70, 70}));
  }
  // The loop ends at 781, which is the width the picture's name gives.
  pf::test::snapshot(*window, kBuildFolder + "/main_window_781.png");
}

TEST_F(MainWindow, ControlWindowShowsTheStatusBoard) {
  start();
  ZazControlWindow* control = window->controlWindow();
  ASSERT_TRUE(control);
  EXPECT_EQ(control->id(), 9950);
  EXPECT_EQ(control->title(), "Vorn K5 Action Status");
  EXPECT_EQ(control->rect().x, 0);
  EXPECT_EQ(control->rect().y, 120);
  pf::ListBox* list = control->canvas()->listControl();
  EXPECT_FALSE(control->canvas()->mleControl()->isVisible());
  // The board's changes reach the list gathered, within a tenth of a second.
  ASSERT_TRUE(pf::test::pump([&] { return list->count() > 0 && list->itemText(0) == "QZ 'h' started."; }));
  _forsoka->info(77, "Load: cat.png (40% done)");
  ASSERT_TRUE(pf::test::pump([&] { return list->itemText(list->count() - 1) == "Load: cat.png (40% done)"; }));
  // Sixteen ticks outlast a note's life, but the line set through info() under the id 77 does not
  // expire with them, so one line is left.
  for (int i = 0; i < 16; ++i) _ticker->tick();
  ASSERT_TRUE(pf::test::pump([&] { return list->count() == 1; }));  // the messages expired, the progress line stays
  _forsoka->message("Disk Scan done.");
  // A second "controlWindow" brings the same window forward.
  window->doAction("controlWindow");
  EXPECT_EQ(window->controlWindow(), control);

  // Growing the window grows the list with it.
  pf::Size before = list->size();
  EXPECT_EQ(before, control->canvas()->size());
  // The new size is requested relative to the old one, so the check holds whatever size the window
  // opened with.
  control->resize({control->size().width + 40, control->size().height + 30});
  pf::test::pump(30);
  EXPECT_EQ(list->size(), (pf::Size{before.width + 40, before.height + 30}));

  ASSERT_TRUE(pf::test::snapshot(*window, kBuildFolder + "/main_window.png"));
  ASSERT_TRUE(pf::test::snapshot(*control, kBuildFolder + "/control_window.png"));

  control->close();
  ASSERT_TRUE(pf::test::pump([&] { return window->controlWindow() == nullptr; }));
  // Sent while no control window is open, to show that the board keeps its lines without one. In
  // the new list the progress line is at 0, "Disk Scan done." at 1 and this note at 2.
  _forsoka->message("still kept");
  window->doAction("controlWindow");
  ASSERT_TRUE(window->controlWindow());
  pf::ListBox* again = window->controlWindow()->canvas()->listControl();
  ASSERT_TRUE(pf::test::pump([&] { return again->count() > 2 && again->itemText(2) == "still kept"; }));
}

namespace {

// What the control window's list shows on the screen, read from its pixels: the number of dark
// (text) pixels in the band of rows from the top.
int textPixels(const pf::ListBox& list, int fromTop = 0, int rows = 1 << 20) {
  pf::Bitmap shown = pf::test::onScreen(list);
  int dark = 0;
  for (int y = std::max(0, shown.height() - fromTop - rows); y < shown.height() - fromTop; ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y).red < 96) ++dark;
  return dark;
}

}  // namespace

// The board's lines reach the screen: the start-up notes, then a note from a tool-bar button for as
// long as it lives, and nothing once the notes have expired.
TEST_F(MainWindow, TheControlWindowPaintsTheBoardsLines) {
  start();
  ZazControlWindow* control = window->controlWindow();
  ASSERT_TRUE(control);
  const pf::ListBox& list = *control->canvas()->listControl();
  ASSERT_TRUE(pf::test::pump([&] { return textPixels(list) > 200; })) << "the start-up notes show";
  for (int i = 0; i < 16; ++i) _ticker->tick();
  ASSERT_TRUE(pf::test::pump([&] { return list.count() == 0; }));
  EXPECT_TRUE(pf::test::pump([&] { return textPixels(list) == 0; })) << "expired notes leave the screen";

  // No window is installed for "slideshow" here, so the action leaves a "not built yet" note on
  // the board, and that note is the text looked for.
  window->doAction("slideshow");
  ASSERT_TRUE(pf::test::pump([&] { return textPixels(list, 0, 16) > 50; })) << "the note shows in the first row";
  EXPECT_EQ(textPixels(list, 16), 0) << "and in no other";
  // It stays on the screen for its ten ticks at least, and goes within fifteen.
  for (int i = 0; i < 9; ++i) {
    _ticker->tick();
    // Lets the list repaint after the tick; without it a line that had gone too early could still
    // be on the screen and pass the check.
    pf::test::pump(5);
    ASSERT_GT(textPixels(list, 0, 16), 50) << "after tick " << i + 1;
  }
  for (int i = 0; i < 6; ++i) _ticker->tick();
  EXPECT_TRUE(pf::test::pump([&] { return textPixels(list) == 0; }));
}

TEST_F(MainWindow, WindowsOfLaterSubsystemsSaySoAndFollowTheirConditions) {
  start();
  window->doAction("slideshow");
  EXPECT_TRUE(contains(boardTexts(), "The slideshow is not built yet."));
  std::vector<int> ids;
  // Windows are looked up when the action runs, so installing them after start() is enough.
  shellServices().windows["helpAbout"] = [&](const WindowRequest& r) { ids.push_back(r.id); };
  shellServices().windows["databaseConnect"] = [&](const WindowRequest& r) { ids.push_back(r.id); };
  shellServices().windows["rescale"] = [&](const WindowRequest& r) { ids.push_back(r.id); };
  window->doAction("helpAbout");
  window->doAction("databaseConnect");
  window->doAction("rescale");         // no editor window: nothing
  window->doAction("databaseInformation");  // no database: nothing, not even a note
  // The ids arrive in the order of the calls: 9950 for helpAbout, then 4600 for databaseConnect.
  // "rescale" adds none although its window is installed, because there is no editor.
  EXPECT_EQ(ids, (std::vector<int>{9950, 4600}));
  EXPECT_FALSE(contains(boardTexts(), "The database selector is not built yet."));
  // None of these names has a window to open here; the test asks no more than that each call
  // returns.
  for (const char* name : {"help", "operationTools", "nonsense", "showPersonalBar", "secondTick", "updateSample"})
    window->doAction(name);
  window->openDialog("brightness");
  EXPECT_TRUE(contains(boardTexts(), "The operation window for \"brightness\" is not built yet."));
}

TEST_F(MainWindow, ObjectsFilesAreChosenOnceAndRemembered) {
  std::vector<std::string> resurrected, collapsed;
  shellServices().resurrect = [&](const std::string& f) { resurrected.push_back(f); };
  shellServices().collapseAs = [&](const std::string& f) { collapsed.push_back(f); };
  start("objectsPath ./objs\n");
  std::string chosen = dir.file("saved.qzo");
  {
    pf::test::Prompts prompts;
    prompts.openFile("Resurrect objects...", chosen);
    window->doAction("objectsResurrect");
    EXPECT_EQ(prompts.asked(),
              (std::vector<std::string>{"open: Resurrect objects...: " + pf::currentFolder() + "/objs/*.qzo"}));
  }
  // There is no Prompts object in this part, and none is needed: Collapse reuses the remembered
  // name, while the numbered actions use fixed names such as objects2.qzo.
  window->doAction("objectsCollapse");  // no dialog: the file just resurrected
  window->doAction("objectsCollapse2");
  window->doAction("objectsResurrect3");
  EXPECT_EQ(resurrected, (std::vector<std::string>{chosen, "objects3.qzo"}));
  EXPECT_EQ(collapsed, (std::vector<std::string>{chosen, "objects2.qzo"}));
  // objects2.qzo is left out because collapseAs merely records names here and never wrote it, so
  // clearing has to cope with a gap between the numbered files.
  for (const char* f : {"objects1.qzo", "objects3.qzo"}) {
    ASSERT_TRUE(pf::writeFileAtomic(f, "x"));
  }
  window->doAction("objectsClearAll");
  EXPECT_FALSE(pf::fileExists("objects1.qzo"));
  EXPECT_FALSE(pf::fileExists("objects3.qzo"));
  // A long path is kept whole.
  std::string deep = dir.file(std::string(120, 'd') + ".qzo");
  pf::test::Prompts prompts;
  prompts.saveFile("Collapse Objects...", deep);
  window->doAction("objectsCollapseAs");
  // Collapse As updates the same remembered name that Resurrect sets.
  EXPECT_EQ(window->lastResurrectName(), deep);
}

TEST_F(MainWindow, ImageCollapseKeepsANameOfItsOwn) {
  std::vector<std::string> collapsed;
  std::vector<EditorLink*> editors;
  shellServices().collapseAs = [&](const std::string& f) { collapsed.push_back(f); };
  shellServices().collapseEditor = [&](const std::string& f, EditorLink& e) {
    collapsed.push_back(f);
    editors.push_back(&e);
  };
  start();
  // Neither call has a dialog answer prepared, and neither reaches collapseEditor: without an
  // editor both stop before asking.
  window->doAction("imageCollapse");  // no editor: nothing, no dialog
  window->doAction("imageCollapseAs");
  FakeEditor editor;
  window->setCurrentEditorWindow(&editor);
  const std::string all = dir.file("all.qzo"), one = dir.file("one.qzo");
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Collapse Objects...", all);
    window->doAction("objectsCollapseAs");
  }
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Collapse Image...", one);
    window->doAction("imageCollapse");  // no name of its own yet: asks
  }
  window->doAction("imageCollapse");
  window->doAction("objectsCollapse");
  // Objects are saved as all, the image as one after the dialog, then again as one without a
  // dialog. The last entry is all again, which shows that the image's name did not replace the
  // name kept for the objects.
  EXPECT_EQ(collapsed, (std::vector<std::string>{all, one, one, all}));
  EXPECT_EQ(editors, (std::vector<EditorLink*>{&editor, &editor}));
  EXPECT_EQ(window->lastResurrectName(), all);
  EXPECT_EQ(window->lastImageCollapseName(), one);
  window->removeCurrentEditorWindow(&editor);
}

TEST_F(MainWindow, AFlushThatCouldNotWriteAFileSaysWhich) {
  start();
  int flushes = 0, closed = 0;
  auto* db = new k5test::FakeDatabase(&flushes, &closed);
  db->failed = {"/db/attrs.dat"};
  _db = db;
  {
    pf::test::Prompts prompts;
    prompts.message("Database not saved", pf::Answer::Ok);
    window->doAction("databaseFlush");
    EXPECT_EQ(prompts.asked(),
              (std::vector<std::string>{"message: Database not saved: These database files could not be written:\n/db/attrs.dat"}));
  }
  // Disconnect flushes too, so a list that still held the failed file would bring up the message
  // again with no answer prepared for it.
  db->failed.clear();
  window->doAction("databaseDisconnect");
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(_db, nullptr);
}

TEST_F(MainWindow, SavingChoosesBetweenSavingAsAndTheFormatDialog) {
  std::vector<std::string> dialogs;
  shellServices().saveFormatDialog = [&](ImageLink& image) { dialogs.push_back(image.fileName()); };
  start("allow12bitJpeg 1\n");
  FakeEditor editor;
  window->setCurrentEditorWindow(&editor);
  // The image has a name and a format that need no further questions, so it is saved at once. With
  // the format "PCX" the next save goes to the format dialog instead and saves stays at 1.
  window->doAction("save");
  EXPECT_EQ(editor.image.saves, 1);
  editor.image.format = "PCX";
  window->doAction("save");
  EXPECT_EQ(dialogs, (std::vector<std::string>{"cat.png"}));
  // jpegWarn follows the image when the format dialog opens: "0" for the 24-bit picture, "1" below
  // once it has a 48-bit plane, with allow12bitJpeg set to 1.
  EXPECT_EQ(setting("jpegWarn"), "0");
  // "unnamed.unk" counts as no name, so save first asks for a file and then opens the format
  // dialog under the new name. The depth shown becomes 24 + 48 = 72.
  editor.image.name = "unnamed.unk";
  editor.image.raw48.assign(640 * 480 * 3, 1);
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", dir.file("dog.png"));
    window->doAction("save");
  }
  EXPECT_EQ(editor.image.name, dir.file("dog.png"));
  EXPECT_EQ(dialogs.back(), dir.file("dog.png"));
  EXPECT_EQ(setting("jpegWarn"), "1");
  // The image goes by its new name at once: its windows' titles and the info bar show it.
  EXPECT_EQ(editor.image.imageName, dir.file("dog.png"));
  EXPECT_EQ(window->infoBarText(1539)->text(), dir.file("dog.png") + " 640x480x72");
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", std::nullopt);
    window->doAction("saveAs");
  }
  // Cancelling Save As opens no third format dialog and leaves the name alone.
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(editor.image.name, dir.file("dog.png"));
  window->doAction("8bit");
  EXPECT_TRUE(contains(boardTexts(), "The image action \"8bit\" is not built yet."));
  window->removeCurrentEditorWindow(&editor);
}

TEST_F(MainWindow, EscapedExceptionsLeaveOneLineInMsgTxt) {
  // The newline in the message becomes a space so that the note stays on one line, with the
  // exception's type in front. runGuarded returns 0 here, and also for a function that returns 3,
  // so its result does not tell the two cases apart.
  EXPECT_EQ(runGuarded([]() -> int { throw std::runtime_error("went\nwrong"); }), 0);
  auto note = pf::readFile("MSG.TXT");
  ASSERT_TRUE(note);
  EXPECT_EQ(*note, "Caught exiting exception (std::runtime_error went wrong)\n");
  EXPECT_EQ(runGuarded([] { return 3; }), 0);
}
