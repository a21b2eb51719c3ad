// The welcome window and the product information window with the main window, offscreen, the
// ticker driven by hand.
#include "options/welcome_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_map.h"
#include "core/ticker.h"
#include "main_window_fixture.h"
#include "options/version_window.h"
#include "platform/ui/help.h"
#include "platform/ui/testing.h"

using namespace k5;

namespace {

// Read during static initialisation, before a test body runs, so the snapshots go to the folder
// the program was started in even if the current folder changes later.
const std::string kBuildFolder = pf::currentFolder();

class WelcomeWindow : public k5test::WithMainWindow {
 protected:
  // Null both when there is no welcome window and when the link is of another type, since
  // dynamic_cast passes a null pointer through. Callers check the result before they use it.
  ZazWelcomeWindowK5* welcome() {
    auto* handle = dynamic_cast<WelcomeHandle*>(_welcome_window);
    return handle ? handle->window() : nullptr;
  }
  // Watches the welcome window's end.
  void watch(ZazWelcomeWindowK5* w) {
    // Cleared first, so one test can watch several windows in turn. The callback writes to the
    // fixture through "this", so the fixture has to outlive the watched window.
    gone = false;
    w->setDestroyedCallback([this] { gone = true; });
  }
  // Ticks come only from this loop, which lets a test count them exactly. The pump afterwards
  // gives a close that was put off during a tick its chance to happen.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) _ticker->tick();
    pf::test::pump(10);
  }
  // Entries without an action are skipped before the comparison, which would otherwise build on a
  // null pointer. 0 means that no entry has the action.
  int menuIdOf(const std::string& action) {
    for (const MenuEntry& e : mainMenu())
      if (e.action && action == e.action) return e.id;
    return 0;
  }
  bool gone = false;
};

}  // namespace

TEST_F(WelcomeWindow, GreetsCentredOverTheMainWindowWithItsPictureAndButtons) {
  start();
  ZazWelcomeWindowK5* w = welcome();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->id(), 4200);
  EXPECT_EQ(w->title(), "Vorn K5 Welcome...");
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->size(), (pf::Size{650, 259}));
  pf::Rect client = window->clientRectFor(window->rect());
  // Half of 650 is 325, and half of 259 is 129 after integer division. Such halves can be off by
  // one on either side, hence the tolerance of 2 below.
  pf::Point centre{w->rect().x + 325, w->rect().y + 129};
  EXPECT_NEAR(centre.x, client.x + client.width / 2, 2);
  EXPECT_NEAR(centre.y, client.y + client.height / 2, 2);
  ASSERT_TRUE(w->picture());
  EXPECT_TRUE(w->picture()->hasBitmap());
  EXPECT_EQ(w->picture()->rect(), (pf::Rect{3, 27, 594, 194}));
  const int ids[] = {4201, 4202, 4203, 4204, 4205};
  // The buttons are 39 apart, their height of 38 and a gap of 1. The column runs from 27 to 183 +
  // 38 = 221, the same span as the picture, 27 + 194.
  const int ys[] = {183, 144, 105, 66, 27};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(w->button(i).id(), ids[i]);
    EXPECT_EQ(w->button(i).rect(), (pf::Rect{598, ys[i], 38, 38}));
    EXPECT_TRUE(w->button(i).hasBitmap()) << i;
  }
  // Without "dismissWelcome" it is not registered: ticks do not close it.
  EXPECT_FALSE(_ticker->isRegistered(_welcome_window));
  ticks(100);
  EXPECT_EQ(welcome(), w);
  ASSERT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/welcome.png"));
}

TEST_F(WelcomeWindow, DismissedAfterTwelveTicksForEachUnitOfTime) {
  start("dismissWelcome 1\ndismissWelcomeTime 2\n");
  ZazWelcomeWindowK5* w = welcome();
  ASSERT_TRUE(w);
  watch(w);
  EXPECT_TRUE(_ticker->isRegistered(_welcome_window));
  // Two units of twelve ticks make 24: after 23 the window must still be there, and the next tick
  // ends it.
  ticks(23);
  EXPECT_EQ(welcome(), w);
  ticks(1);
  ASSERT_TRUE(pf::test::pump([&] { return gone; }));
  EXPECT_EQ(_welcome_window, nullptr);
  ticks(30);  // the ticker no longer calls it

  // With "dismissWelcome" off the time does not count.
  stop();
  start("dismissWelcome 0\ndismissWelcomeTime 2\n");
  ASSERT_TRUE(welcome());
  ticks(200);
  EXPECT_TRUE(welcome());
}

TEST_F(WelcomeWindow, TheNewButtonRunsItsActionWithoutTheWelcomeAndThenCloses) {
  start();
  std::vector<WelcomeLink*> seen;
  // The handler notes what the link holds at the moment the action runs. A null there shows that
  // the link was cleared before the action, not after it.
  shellServices().windows["newWindow"] = [&](const WindowRequest& r) {
    EXPECT_EQ(r.id, 5300);
    seen.push_back(_welcome_window);
  };
  ZazWelcomeWindowK5* w = welcome();
  ASSERT_TRUE(w);
  watch(w);
  int clicks = 0;
  // The comparison adds 1 for the button's own event and 0 for others, so attached listeners must
  // hear the click exactly once.
  w->attach([&](pf::Window&, const std::string& e) { clicks += e == "newGraphicPushButtonButtonClickEvent"; });
  w->button(1).click();
  ASSERT_EQ(seen, (std::vector<WelcomeLink*>{nullptr}));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(gone);  // never deleted inside its own button's handler
  ASSERT_TRUE(pf::test::pump([&] { return gone; }));
  EXPECT_EQ(_welcome_window, nullptr);
}

TEST_F(WelcomeWindow, AWindowOpenedFromTheMenuDeletesIt) {
  start();
  int opened = 0;
  shellServices().windows["editorWindow"] = [&](const WindowRequest&) { ++opened; };
  ZazWelcomeWindowK5* w = welcome();
  ASSERT_TRUE(w);
  watch(w);
  // An unknown action gives 0, which is caught here so that it is not dispatched as a command.
  int id = menuIdOf("editorWindow");
  ASSERT_NE(id, 0);
  window->dispatchCommand(id);
  EXPECT_EQ(opened, 1);
  // No pump comes before this check: opened from the menu, the window is deleted within the
  // dispatch, unlike after a click on one of its own buttons.
  EXPECT_TRUE(gone);
  EXPECT_EQ(_welcome_window, nullptr);
}

TEST_F(WelcomeWindow, TheHelpButtonOpensTheContentsAndTheOthersTheirWindows) {
  start();
  std::vector<std::string> opened;
  // Each handler copies the pointer to its action name. The names are string literals, so they
  // stay valid after the loop, when the clicks call the handlers.
  for (const char* action : {"editorWindow", "iconViewDirectory"})
    shellServices().windows[action] = [&opened, action](const WindowRequest&) { opened.push_back(action); };
  ASSERT_TRUE(window->helpWindow());
  // Shown and hidden again beforehand, so the visibility checked after the click comes from the
  // button and not from an earlier state.
  window->helpWindow()->showUsing();
  window->helpWindow()->hide();
  ZazWelcomeWindowK5* w = welcome();
  ASSERT_TRUE(w);
  watch(w);
  w->button(3).click();
  EXPECT_TRUE(window->helpWindow()->isVisible());
  EXPECT_EQ(window->helpWindow()->currentPage(), "index.html");
  ASSERT_TRUE(pf::test::pump([&] { return gone; }));
  EXPECT_EQ(_welcome_window, nullptr);

  // A click ends the welcome window, so each button needs a fresh start. The handlers set above
  // must outlast the restart, and the order 0, 2 fixes the order expected in "opened".
  for (int button : {0, 2}) {
    stop();
    start();
    welcome()->button(button).click();
    pf::test::pump(10);
    EXPECT_EQ(_welcome_window, nullptr);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"editorWindow", "iconViewDirectory"}));
}

TEST_F(WelcomeWindow, QuitGoesThroughTheMainWindowsClose) {
  start();
  window->doAction("holdQuit");
  welcome()->button(4).click();
  // Work held open refuses the close: the program stays, the welcome window goes.
  ASSERT_TRUE(pf::test::pump([&] { return _welcome_window == nullptr && welcome() == nullptr; }));
  // One more round of events, so that a main window close still waiting would show up before the
  // pointer is checked.
  pf::test::pump(20);
  ASSERT_TRUE(window);
  window->doAction("releaseQuit");

  // Started again with nothing held, the same button now takes the main window down, which is seen
  // by its pointer becoming null.
  stop();
  start();
  welcome()->button(4).click();
  ASSERT_TRUE(pf::test::pump([&] { return window == nullptr; }));
}

TEST_F(WelcomeWindow, ProductInformationIsOneWindowBroughtForwardAndOpenedAgain) {
  start();
  window->doAction("helpAbout");
  ZazVersionWindow* v = iVersionWindow;
  ASSERT_TRUE(v);
  EXPECT_EQ(v->id(), 9950);
  EXPECT_EQ(v->title(), "Product Information");
  EXPECT_EQ(v->nameLine().text(), "Vorn K5");
  EXPECT_EQ(v->versionLine().text(), "version 1.4B");
  EXPECT_EQ(v->nameLine().rect(), (pf::Rect{62, 41, 208, 27}));
  ASSERT_TRUE(v->icon());
  EXPECT_TRUE(v->icon()->hasBitmap());
  EXPECT_EQ(v->size(), (pf::Size{298, 109}));
  pf::Rect client = window->clientRectFor(window->rect());
  // Half of 298 is 149 and half of 109 is 54, rounded down, with the same tolerance of 2 as for
  // the welcome window.
  EXPECT_NEAR(v->rect().x + 149, client.x + client.width / 2, 2);
  EXPECT_NEAR(v->rect().y + 54, client.y + client.height / 2, 2);
  EXPECT_NE(welcome(), nullptr);  // it leaves the welcome window open
  ASSERT_TRUE(pf::test::snapshot(*v, kBuildFolder + "/product_information.png"));

  // Hiding keeps the window alive, so the action has to show the same object again instead of
  // making a second one.
  v->hide();
  window->doAction("helpAbout");
  EXPECT_EQ(iVersionWindow, v);
  EXPECT_TRUE(v->isVisible());

  // Closing deletes the window and clears the global pointer, so "v" must not be used from here
  // on. The checks go through iVersionWindow instead.
  v->close();
  ASSERT_TRUE(pf::test::pump([] { return iVersionWindow == nullptr; }));
  window->doAction("helpAbout");
  ASSERT_TRUE(iVersionWindow);
  EXPECT_EQ(iVersionWindow->versionLine().text(), "version 1.4B");
}
