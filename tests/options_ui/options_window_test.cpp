// The options window on the offscreen platform: its panels, their cycle, storing and closing.
#include "options/options_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "platform/ui/testing.h"

using namespace k5;

namespace {

const std::string kBuildFolder = pf::currentFolder();

// In the order of the window's panel indexes, which is also the order in which Next shows them.
const char* const kPanelNames[] = {"ZazOptionsCanvasGeneral", "ZazOptionsCanvasGeneral2", "ZazOptionsCanvasHelp",
                                   "ZazOptionsCanvasImportExport", "ZazOptionsCanvasDatabase", "ZazOptionsCanvasUndo"};

// Tests call start() themselves, so that one can first put its own settings file in place. Panels
// are reached by index through panel(), whether they are shown or not.
class OptionsWindow : public k5test::WithMainWindow {
 protected:
  // The action either makes the window or finds the open one. Both end in the global
  // _optionsWindow, so this works for a second opening too.
  ZazOptionsWindow* open() {
    window->doAction("optionsWindow");
    return _optionsWindow;
  }
  // The type asked for must be the one at that index, in the order of kPanelNames.
  template <class Panel>
  Panel& panel(ZazOptionsWindow* w, int index) {
    auto* p = dynamic_cast<Panel*>(w->panel(index));
    EXPECT_TRUE(p);
    return *p;
  }
  // The window is deleted while events are served, not inside the click or close() call, so tests
  // wait for the global pointer to become null.
  bool closed() { return pf::test::pump([] { return _optionsWindow == nullptr; }); }
};

}  // namespace

TEST_F(OptionsWindow, OpensOnGeneralAndNextWalksTheCycle) {
  start();
  ZazOptionsWindow* w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->id(), 14700);
  EXPECT_EQ(w->title(), "Vorn K5 Options");
  EXPECT_EQ(w->clientCanvas().size(), ZazOptionsWindow::kClientSize);
  EXPECT_EQ(w->saveButton().rect(), (pf::Rect{6, 8, 115, 26}));
  EXPECT_EQ(w->saveButton().id(), 14700);
  EXPECT_EQ(w->nextButton().rect(), (pf::Rect{386, 8, 103, 22}));
  EXPECT_EQ(w->nextButton().text(), "Next >>");
  ASSERT_TRUE(w->currentPanel());
  EXPECT_EQ(w->currentPanel()->panelName(), kPanelNames[0]);

  // Seven presses on six panels go once round and one further: press 6 is back on panel 0 and
  // press 7 on panel 1, so the cycle is shown to go on after the wrap.
  for (int press = 1; press <= 7; ++press) {
    w->nextButton().click();
    int expected = press % ZazOptionsWindow::kPanelCount;
    ASSERT_EQ(w->currentPanel()->panelName(), kPanelNames[expected]) << press;
    for (int i = 0; i < ZazOptionsWindow::kPanelCount; ++i) EXPECT_EQ(w->panel(i)->isVisible(), i == expected) << press;
  }

  // Every panel: 640 x 512 at (0, 40), its controls inside the part the window shows; each looked at.
  for (int i = 0; i < ZazOptionsWindow::kPanelCount; ++i) {
    ZazOptionsPanel* p = w->panel(i);
    EXPECT_EQ(p->rect(), (pf::Rect{0, 40, 640, 512}));
    for (const auto& c : p->controls()) {
      pf::Rect r = c->rect();
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.right() <= 520 && r.top() <= 378)
          << kPanelNames[i] << " control " << c->id() << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    while (w->currentPanel() != p) w->nextButton().click();
    // Lets the panel just shown be painted before its picture is taken.
    pf::test::pump(20);
    ASSERT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/options_" + std::to_string(i + 1) + ".png"));
  }
}

TEST_F(OptionsWindow, ASecondOpeningKeepsTheOpenWindowAndItsEdits) {
  start();
  ZazOptionsWindow* w = open();
  auto& general = panel<ZazOptionsCanvasGeneral>(w, 0);
  general.images->setText("/data/pictures");
  w->nextButton().click();
  EXPECT_EQ(open(), w);
  EXPECT_EQ(general.images->text(), "/data/pictures");
  EXPECT_EQ(w->currentPanel(), w->panel(1));
  // The edit lives only in the entry: the setting keeps its default until Save is pressed.
  EXPECT_EQ(setting("imagesPath"), "./gifs");
}

TEST_F(OptionsWindow, SaveChangesStoresEveryPanelOnceAndTheWindowOpensAgain) {
  start();
  // The global follows the interpolation setting: 2 at the start, then 1 once nearestNeighbor is
  // saved below.
  EXPECT_EQ(_interpolation, 2);
  ZazOptionsWindow* w = open();
  // One setting changed on each panel; none of them but General is ever shown.
  panel<ZazOptionsCanvasGeneral>(w, 0).windowEdge->deselect();
  panel<ZazOptionsCanvasGeneral>(w, 0).time->setValue(7);
  panel<ZazOptionsCanvasGeneral2>(w, 1).interpolation->select(0);
  panel<ZazOptionsCanvasGeneral2>(w, 1).origin->setText("upper-left");
  panel<ZazOptionsCanvasHelp>(w, 2).mainButtons->select(3);
  panel<ZazOptionsCanvasImportExport>(w, 3).alpha->select(1);
  panel<ZazOptionsCanvasDatabase>(w, 4).cacheSize->setText(" 70 x  70");
  panel<ZazOptionsCanvasUndo>(w, 5).maximum->setText("1200");

  // Two clicks before the close is served: the second finds the panels stored and gone.
  w->saveButton().click();
  // A marker written between the two clicks. If the second click stored the panels again, their
  // maximum would replace this 5.
  _options->set("undoLevelsMax", "5");
  w->saveButton().click();
  w->nextButton().click();
  // The panels are gone although the window still exists, so Next must do nothing here and
  // currentPanel() is null.
  EXPECT_EQ(w->currentPanel(), nullptr);
  EXPECT_EQ(setting("undoLevelsMax"), "5");

  EXPECT_EQ(setting("trackPointerPastWindow"), "0");
  EXPECT_EQ(setting("trackPointerPastImage"), "1");
  EXPECT_EQ(setting("dismissWelcomeTime"), "7");
  EXPECT_EQ(setting("interpolation"), "nearestNeighbor");
  EXPECT_EQ(_interpolation, 1);
  EXPECT_EQ(setting("canvasOrigin"), "upper-left");
  EXPECT_EQ(setting("toolBarMode"), "Right");
  EXPECT_EQ(setting("infoBarMode"), "Below");
  EXPECT_EQ(setting("flyOverHelp"), "toolBars");
  EXPECT_EQ(setting("imageAlphaOnDemand"), "Empty");
  // The one entry " 70 x  70" is split into two settings, and the spaces around the numbers are
  // dropped.
  EXPECT_EQ(setting("iconWidth"), "70");
  EXPECT_EQ(setting("iconHeight"), "70");
  EXPECT_EQ(setting("browserIconWidth"), "140");
  ASSERT_TRUE(closed());

  ZazOptionsWindow* again = open();
  ASSERT_TRUE(again);
  EXPECT_FALSE(panel<ZazOptionsCanvasGeneral>(again, 0).windowEdge->isSelected());
  EXPECT_EQ(panel<ZazOptionsCanvasGeneral2>(again, 1).interpolation->selectedIndex(), 0);
  EXPECT_EQ(panel<ZazOptionsCanvasDatabase>(again, 4).cacheSize->text(), " 70 x  70");
  // This is the marker and not the 1200 typed earlier: a new window fills its panels from the
  // settings.
  EXPECT_EQ(panel<ZazOptionsCanvasUndo>(again, 5).maximum->text(), "5");

  // The settings reach the file at Quit, and the next start reads them.
  stop();
  // Started without text of its own, so the file that stop() has just written is left as it is and
  // gets read.
  start();
  EXPECT_EQ(setting("toolBarMode"), "Right");
  EXPECT_EQ(setting("iconHeight"), "70");
  EXPECT_EQ(_interpolation, 1);
}

TEST_F(OptionsWindow, ClosingThroughTheFrameStoresOnlyTheDefaults) {
  // The file holds a single key, so the test can tell a value the user stored from the defaults
  // filled in for missing keys.
  start("imagesPath /srv/images\n");
  ZazOptionsWindow* w = open();
  EXPECT_EQ(setting("undoLevelsMin"), "4");  // defaults of missing keys are stored as the panels open
  EXPECT_EQ(setting("objectsPath"), "./objects");
  auto& general = panel<ZazOptionsCanvasGeneral>(w, 0);
  EXPECT_EQ(general.images->text(), "/srv/images");
  general.images->setText("/abandoned");
  // An edit on a panel that is not shown has to be dropped as well, which the 4 below confirms.
  panel<ZazOptionsCanvasUndo>(w, 5).minimum->setText("9");
  w->close();
  ASSERT_TRUE(closed());
  EXPECT_EQ(setting("imagesPath"), "/srv/images");
  EXPECT_EQ(setting("undoLevelsMin"), "4");
  EXPECT_EQ(setting("toolBarMode"), "above");

  w = open();
  EXPECT_EQ(panel<ZazOptionsCanvasGeneral>(w, 0).images->text(), "/srv/images");
  EXPECT_EQ(panel<ZazOptionsCanvasUndo>(w, 5).minimum->text(), "4");
}

TEST_F(OptionsWindow, PathEntriesTakeWhatTheSettingsFileKeeps) {
  start();
  ZazOptionsWindow* w = open();
  auto& general = panel<ZazOptionsCanvasGeneral>(w, 0);
  // 301 characters with the slash, more than an entry accepts. type() is used because it enters
  // the text as a user would, and the entry then stops at kMaxValue.
  std::string longPath = "/" + std::string(300, 'p');
  general.objects->setText("");
  general.objects->type(longPath);
  EXPECT_EQ(general.objects->text().size(), ZazOptions::kMaxValue);
  general.scripts->setText("");
  w->saveButton().click();
  // An emptied path is not stored as empty but falls back to the current folder.
  EXPECT_EQ(setting("scriptsPath"), "./");
  // Kept for the comparison after the restart. An entry that took more than the file can hold
  // would come back shortened and fail there.
  std::string stored = setting("objectsPath");
  ASSERT_TRUE(closed());
  stop();
  start();
  EXPECT_EQ(setting("objectsPath"), stored);  // the whole path comes back from the file
}
