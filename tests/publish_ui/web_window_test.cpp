// The web catalogue window offscreen: its controls and settings, "saveFields" deleting emptied
// fields, the minimum size and the remembered rectangle, and Create Web Pages on a dropped list,
// with its messages and the status line cleared after the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browse/icon_view.h"
#include "core/event_handlers.h"
#include "core/task_command_handler.h"
#include "database_ui/database_windows_support.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "platform/prompt_testing.h"
#include "publish/web_catalogue.h"
#include "publish/windows/web_index_writer_window.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

const std::string kTitle = "Vorn K5 Easy Web Catalog Maker";
using W = ZazWebIndexWriterWindow;

class WebWindow : public k5test::DatabaseWindows {
 protected:
  void SetUp() override {
    DatabaseWindows::SetUp();
    _exec = &exec;
    registerImageEventHandlers(exec);
    installShellEventHandlers(exec);
  }
  void TearDown() override {
    for (pf::Frame*& w : open)
      if (w) w->close();
    pf::test::pump([this] { return std::none_of(open.begin(), open.end(), [](pf::Frame* w) { return w; }); }, 3000);
    pf::test::pump([] { return pendingEventCount() == 0; }, 3000);
    _exec = nullptr;
    DatabaseWindows::TearDown();
  }
  W& openWindow() {
    W* w = openWebIndexWriterWindow();
    std::size_t slot = open.size();
    open.push_back(w);
    w->setDestroyedCallback([this, slot] { open[slot] = nullptr; });
    pf::test::pump();
    return *w;
  }
  static std::string text(pf::Window* w) { return w ? w->text() : "<none>"; }
  // A site in the test's folder: templates, a save folder and two PPM pictures.
  void site(W& w) {
    for (const char* name : {"index.htm", "sub.htm", "item.htm", "page.htm"})
      pf::writeFileAtomic(files.file(name), std::string("<p>") + name + " K5::content</p>\n");
    pf::makeFolder(files.file("out"));
    for (const char* name : {"a.ppm", "b.ppm"}) {
      pf::writeFileAtomic(files.file(name), std::string("P6\n2 2\n255\n") + std::string(12, '\x80'));
      w.view().add(files.file(name));
    }
    w.field(kWebSavePathKey)->setText(files.file("out"));
    w.field(kWebIconsDirKey)->setText("icons");
    w.field(kWebSubColumnsKey)->setText("3");
    w.field(kWebSubRowsKey)->setText("2");
    w.field(kWebIndexSourceKey)->setText(files.file("index.htm"));
    w.field(kWebSubSourceKey)->setText(files.file("sub.htm"));
    w.field(kWebItemSourceKey)->setText(files.file("item.htm"));
    w.field(kWebPageSourceKey)->setText(files.file("page.htm"));
  }
  bool ends(W& w) {
    return pf::test::pump([&] { return !w.running(); }, 20000);
  }

  TaskCommandHandler exec;
  std::vector<pf::Frame*> open;
  k5test::TempDir files;
};

TEST_F(WebWindow, ControlsAndFieldsComeFromTheSettings) {
  options.set(kWebSavePathKey, "/srv/www");
  options.set(kWebSubColumnsKey, "5");
  W& w = openWindow();
  EXPECT_EQ(w.title(), kTitle);
  EXPECT_EQ(w.id(), 15300);
  EXPECT_EQ(w.rect(), W::defaultFramingSpec());
  EXPECT_EQ(w.view().id(), 15330);
  EXPECT_TRUE(w.view().loneMode());
  EXPECT_EQ(w.field(kWebSavePathKey)->text(), "/srv/www");
  EXPECT_EQ(w.field(kWebSubColumnsKey)->text(), "5");
  EXPECT_EQ(w.field(kWebSubRowsKey)->text(), "");
  const std::pair<const char*, int> limits[] = {{kWebSavePathKey, 128}, {kWebIconWidthKey, 5}, {kWebIconHeightKey, 5},
                                                {kWebSubRowsKey, 3},     {kWebSubColumnsKey, 3}, {kWebPageSourceKey, 128}};
  for (const auto& [key, limit] : limits) EXPECT_EQ(w.field(key)->limit(), limit) << key;
  EXPECT_EQ(text(w.control(W::kCreate)), "Create Web Pages");
  EXPECT_EQ(text(w.control(W::kDismiss)), "Dismiss");
  EXPECT_EQ(text(w.control(W::kSubBox)), "Sub-Index Pages");
  EXPECT_EQ(text(w.control(W::kStatus)), "");
  for (int offset : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30,
                     82, 83}) {
    ASSERT_NE(w.control(offset), nullptr) << offset;
    EXPECT_EQ(w.control(offset)->id(), 15300 + offset);
  }
}

TEST_F(WebWindow, SaveFieldsStoresTextsAndDeletesEmptiedOnes) {
  options.set(kWebImagesDirKey, "big");
  W& w = openWindow();
  w.field(kWebImagesDirKey)->setText("");
  w.field(kWebIconWidthKey)->setText("120");
  w.doAction("saveFields");
  EXPECT_FALSE(options.find(kWebImagesDirKey));
  EXPECT_EQ(options.get(kWebIconWidthKey).value_or(""), "120");
  W& second = openWindow();
  EXPECT_EQ(second.field(kWebImagesDirKey)->text(), "");
  EXPECT_EQ(second.field(kWebIconWidthKey)->text(), "120");
}

TEST_F(WebWindow, KeepsItsMinimumSizeAndRemembersItsRectangle) {
  W& w = openWindow();
  w.setRect({40, 100, 300, 200});
  pf::test::pump();
  EXPECT_GE(w.size().width, 691);
  EXPECT_GE(w.size().height, 501);
  EXPECT_EQ(options.getInt("webIndexWriterWindowWidth"), w.size().width);
}

TEST_F(WebWindow, CreateWritesTheCatalogueOfTheDroppedImages) {
  W& w = openWindow();
  site(w);
  w.control(W::kCreate)->dispatchCommand(w.id() + W::kCreate);
  EXPECT_TRUE(w.running());
  EXPECT_FALSE(w.control(W::kCreate)->isEnabled());
  ASSERT_TRUE(ends(w));
  EXPECT_TRUE(w.control(W::kCreate)->isEnabled());
  EXPECT_EQ(text(w.control(W::kStatus)), "");
  EXPECT_EQ(pf::readFile(files.file("out/index.htm")).value_or(""),
            "<p>index.htm <a href=\"sub1.htm\">a.ppm ... b.ppm</a><br></p>\n");
  EXPECT_TRUE(pf::fileExists(files.file("out/page2.htm")));
  EXPECT_TRUE(pf::fileExists(files.file("out/icons/b.ppm.png")));
  EXPECT_EQ(options.get(kWebSavePathKey).value_or(""), files.file("out"));
}

TEST_F(WebWindow, RunMessagesAreShownAndCreate2KeepsTheLastStatus) {
  W& w = openWindow();
  {
    pf::test::Prompts prompts;
    prompts.message(kTitle, pf::Answer::Ok);
    w.doAction("create2");
    ASSERT_TRUE(ends(w));
    pf::test::pump([&] { return prompts.pending() == 0; }, 3000);
    EXPECT_EQ(prompts.asked().front(), "message: " + kTitle + ": " + kWebNoImagesText);
  }
  site(w);
  w.field(kWebItemSourceKey)->setText(files.file("missing.htm"));
  {
    pf::test::Prompts prompts;
    prompts.message(kTitle, pf::Answer::Ok);
    w.doAction("create2");
    ASSERT_TRUE(ends(w));
    pf::test::pump([&] { return prompts.pending() == 0; }, 3000);
    EXPECT_EQ(prompts.asked().front(), "message: " + kTitle + ": " + kWebItemUnreadableText);
  }
  EXPECT_EQ(text(w.control(W::kStatus)), "Read files");
  EXPECT_FALSE(pf::fileExists(files.file("out/index.htm")));
}

}  // namespace
