// The directory picker offscreen: layout, walking by double clicks, typing, and its reports to one or
// two owners.
#include "browse/directory_dialog.h"

#include <gtest/gtest.h>

#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// The tests press the picker's controls and compare its entry, its lists and what its owners hear.
// Both recording owners write to one log, so the order of reports between them can be checked as
// well as their text. OK reports during the click, while the closing report arrives only once the
// event loop runs, which is why some checks stand before a pump and others after it. Teardown
// closes what is still open and waits for the slots to empty while the owners are alive.
const std::string kBuildFolder = pf::currentFolder();

struct RecordingOwner : PickerOwner {
  std::string name;
  std::vector<std::string>* log;
  RecordingOwner(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  int doAction(const std::string& action) override {
    // For pfOK the shared path is read at the moment of the report, so the log also proves that it
    // was set before the owners were told.
    log->push_back(name + " " + action + (action == "pfOK" ? " " + ZazDirectoryDialog::directory() : ""));
    return 0;
  }
};

class DirectoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parents are made along the way, leaving a with b and e in it, and b with c and d.
    for (const char* f : {"a/b/c", "a/b/d", "a/e"}) ASSERT_TRUE(pf::makeFolder(dir.file(f)));
  }
  void TearDown() override {
    for (auto*& p : pickers)
      if (p) p->close();
    pf::test::pump([this] { return std::all_of(pickers.begin(), pickers.end(), [](auto* p) { return !p; }); }, 2000);
  }
  ZazDirectoryDialog& open() {
    auto* p = new ZazDirectoryDialog(ZazDirectoryDialog::defaultId(), nullptr, ZazDirectoryDialog::defaultFramingSpec(),
                                     ZazDirectoryDialog::defaultTitle());
    std::size_t slot = pickers.size();
    pickers.push_back(p);
    p->setAutoDelete(true);
    p->setDestroyedCallback([this, slot] { pickers[slot] = nullptr; });
    p->initializePart();
    p->allowKinds("pdm");
    return *p;
  }
  // Gives the first row with exactly this text, or -1 when there is none.
  static int row(pf::ListBox& list, const std::string& text) {
    for (int i = 0; i < list.count(); ++i)
      if (list.itemText(i) == text) return i;
    return -1;
  }
  static std::vector<std::string> items(pf::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.itemText(i));
    return out;
  }
  k5test::TempDir dir;
  // Declared before the owners, which keep its address, so it is destroyed after them.
  std::vector<std::string> log;
  RecordingOwner browser{"browser", &log}, adder{"adder", &log};  // outlive the pickers
  std::vector<ZazDirectoryDialog*> pickers;
};

}  // namespace

TEST_F(DirectoryDialogTest, LayoutKindsAndAWalkByDoubleClicks) {
  ZazDirectoryDialog& p = open();
  EXPECT_EQ(p.title(), "Select a Directory");
  EXPECT_EQ(p.size(), (pf::Size{536, 324}));
  // y counts upwards to the lower edge: 354 - 324 = 30, so the picker's top edge lies 30 below the
  // top of the screen.
  EXPECT_EQ(p.position(), (pf::Point{30, pf::screenSize().height - 354}));
  EXPECT_EQ(p.control(14807)->rect(), (pf::Rect{169, 77, 215, 182}));
  // The frame's title bar and borders are part of its 536 × 324: the labels at the top end as far
  // under the client's top as the OK button starts over its bottom, and no empty band is left.
  pf::Window& client = *p.control(14808)->parent();
  EXPECT_EQ(client.size(), (pf::Size{528, 294}));
  EXPECT_EQ(client.size().height - p.control(14808)->rect().top(), 11);
  EXPECT_EQ(p.control(14811)->rect().width, 215);
  for (int id : {14803, 14805, 14806}) EXPECT_TRUE(p.control(id)->isEnabled()) << id;
  EXPECT_FALSE(p.control(14804)->isEnabled()) << "\"Virtual\" is never offered";

  p.setPath(dir.file("a/"));
  EXPECT_EQ(p.entry().text(), dir.file("a/"));
  EXPECT_EQ(items(p.folderList()), (std::vector<std::string>{".", "..", "b", "e"}));
  EXPECT_EQ(p.paths().listings(), 1);
  EXPECT_EQ(items(p.driveList()), pickerDrives({}));

  p.folderList().select(row(p.folderList(), "e"));
  EXPECT_EQ(p.entry().text(), dir.file("a/e/"));
  // The listing count shows whether the disk was read again. setPath made it 1, and selecting a
  // row must leave it there.
  EXPECT_EQ(p.paths().listings(), 1) << "a selection lists nothing, and its own edit does not refresh";

  p.folderList().doubleClick(row(p.folderList(), "b"));
  pf::test::pump();
  // The name is joined to the listed folder and not to the entry's text: the entry held a/e/, yet
  // the result is a/b/ and not a/e/b/.
  EXPECT_EQ(p.entry().text(), dir.file("a/b/"));
  EXPECT_EQ(items(p.folderList()), (std::vector<std::string>{".", "..", "c", "d"}));
  EXPECT_EQ(p.paths().listings(), 2);
  pf::test::snapshot(p, kBuildFolder + "/directory_dialog.png");

  p.folderList().doubleClick(row(p.folderList(), ".."));
  pf::test::pump();
  // The parent step is resolved, so the entry shows a/ and not a/b/../.
  EXPECT_EQ(p.entry().text(), dir.file("a/"));
  p.driveList().doubleClick(row(p.driveList(), "/"));
  pf::test::pump();
  EXPECT_EQ(p.entry().text(), "/");
  EXPECT_EQ(p.paths().current(), "/");

  // Typing: the text is the chosen path; the lists stay at the current folder.
  p.entry().setText("");
  p.entry().type("/typed");
  EXPECT_EQ(p.chosen(), "/typed");
  EXPECT_EQ(p.paths().current(), "/");
  ASSERT_NE(row(p.folderList(), ".."), -1);
}

TEST_F(DirectoryDialogTest, OKReportsThenClosesCancelOnlyClosesBrowserFirst) {
  ZazDirectoryDialog& p = open();
  // The owners are set in the reverse of the expected order, so "browser first" must come from the
  // kind of owner and not from the order of these calls.
  p.setOwner(ZazDirectoryDialog::OwnerKind::SelectiveAdd, &adder);
  p.setOwner(ZazDirectoryDialog::OwnerKind::Browser, &browser);
  p.setPath(dir.file("a/"));
  p.folderList().select(row(p.folderList(), "b"));
  dynamic_cast<pf::PushButton*>(p.control(14801))->click();
  // Compared before the loop runs, so exactly the two pfOK reports are there. The two pfClosed
  // reports follow after the pump.
  EXPECT_EQ(log, (std::vector<std::string>{"browser pfOK " + dir.file("a/b/"), "adder pfOK " + dir.file("a/b/")}));
  pf::test::pump([this] { return !pickers[0]; }, 2000);
  EXPECT_EQ(pickers[0], nullptr);
  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "browser pfClosed");
  EXPECT_EQ(log[3], "adder pfClosed");
  EXPECT_EQ(ZazDirectoryDialog::directory(), dir.file("a/b/")) << "the path outlives the picker";

  log.clear();
  ZazDirectoryDialog& q = open();
  q.setOwner(ZazDirectoryDialog::OwnerKind::Browser, &browser);
  q.setPath(dir.file("a/e"));
  dynamic_cast<pf::PushButton*>(q.control(14802))->click();
  // The first picker's slot stays in the vector as null, so this one is at index 1.
  pf::test::pump([this] { return !pickers[1]; }, 2000);
  EXPECT_EQ(log, std::vector<std::string>{"browser pfClosed"});
}

TEST_F(DirectoryDialogTest, TwoPickersKeepTheirOwnPaths) {
  ZazDirectoryDialog& p = open();
  ZazDirectoryDialog& q = open();
  p.setOwner(ZazDirectoryDialog::OwnerKind::Browser, &browser);
  q.setOwner(ZazDirectoryDialog::OwnerKind::SelectiveAdd, &adder);
  p.setPath(dir.file("a/b/"));
  q.setPath(dir.file("a/e/"));
  // Both paths are set before either OK, and q, set last, confirms first. If the pickers shared
  // one current path, p would now report a/e/ instead of a/b/.
  dynamic_cast<pf::PushButton*>(q.control(14801))->click();
  dynamic_cast<pf::PushButton*>(p.control(14801))->click();
  EXPECT_EQ(log, (std::vector<std::string>{"adder pfOK " + dir.file("a/e/"), "browser pfOK " + dir.file("a/b/")}));
}
