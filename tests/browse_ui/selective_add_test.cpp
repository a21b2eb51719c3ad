// The Selective Add window offscreen: its layout, what its buttons do to the two lists, the hand-over
// to its owner and the close reports, the picker the windows share, and an owner that goes first.
#include "browse/selective_add.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/layout.h"
#include "core/master.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/canvas.h"
#include "platform/ui/testing.h"
#include "support/browse_support.h"

using namespace k5;

namespace {

// Read during static initialisation, before a test body can change the working folder, so the
// snapshot lands in the folder the program was started from.
const std::string kBuildFolder = pf::currentFolder();
using Calls = std::vector<std::optional<std::vector<std::string>>>;

// An owner as the three kinds behave: it forgets its adder on every report, and deletes the one
// it still has when it goes itself.
struct Owner : AdderOwner {
  explicit Owner(Calls& calls) : calls(calls) {}
  // The body runs while the object is still a full Owner, so a report sent from inside the delete
  // still reaches adderExiting below. After an earlier report the pointer is null and the delete
  // does nothing.
  ~Owner() override { delete adder; }
  // OK sends a list and the window's close sends nullopt, so one OK leaves two entries in calls.
  // The pointer is dropped on the first report of either sort.
  void adderExiting(std::optional<std::vector<std::string>> list) override {
    adder = nullptr;
    calls.push_back(std::move(list));
  }
  // A reference, because the tests read the record after the owner is destroyed; the vector must
  // outlive each Owner built on it.
  Calls& calls;
  ZazIconViewVirtualAdd* adder = nullptr;
};

// Swallows each action passed to the master window, so these tests need no real main window behind
// _master.
struct QuietMaster : MasterWindow {
  void doAction(const std::string&) override {}
};

// Gives each test a small folder tree, a silent master and owners that record their reports. The
// record and the master are declared ahead of the owners, so they are still alive if an owner is
// destroyed with the fixture.
class SelectiveAddTest : public k5test::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    _master = &master;
    // The last folder is shared by all windows and would carry over from one test to the next; the
    // picker test relies on it starting empty.
    ZazIconViewVirtualAdd::lastFolder().clear();
    // photos holds two subfolders next to its files, so a scan that failed to skip folders would
    // show up as extra rows.
    for (const char* f : {"photos/a", "photos/b", "other"}) ASSERT_TRUE(pf::makeFolder(dir.file(f)));
    // two.png and Two.png differ only in case, which lets the Sub step prove an exact comparison.
    // Each file is written as a 2 by 2 PPM whatever its extension, hence 12 bytes of pixels.
    for (const char* f : {"photos/one.jpg", "photos/two.png", "photos/Two.png", "other/x.jpg"})
      k5test::writePpm(dir.file(f), 2, 2, std::vector<std::uint8_t>(12, 7));
  }
  // Windows go first, while the master and the temporary folder still exist. The pump then waits
  // for a picker that is still open to close, and only after that is the global master pointer
  // cleared.
  void TearDown() override {
    for (auto& o : owners) o.reset();
    pf::test::pump([] { return ZazIconViewVirtualAdd::openPicker() == nullptr; }, 3000);
    pf::test::pump(20);
    _master = nullptr;
    BrowseTest::TearDown();
  }
  // A window opened for a new owner, as the owners open theirs.
  ZazIconViewVirtualAdd& open(AdderOwner::Kind kind = AdderOwner::Kind::VirtualIconView) {
    // Held by pointer so that an Owner keeps its address when the vector grows; a window opened
    // earlier in the test still refers to it.
    owners.push_back(std::make_unique<Owner>(calls));
    Owner& o = *owners.back();
    o.adder = openSelectiveAdd(o, kind);
    pf::test::pump();
    return *o.adder;
  }
  // Keeps what follows the last slash. A text without a slash comes back whole, because npos + 1
  // wraps to 0.
  static std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(p.substr(p.rfind('/') + 1));
    return out;
  }
  // Scan order is not part of what is tested, so lists are compared in byte order, where capitals
  // come first: Two.png, one.jpg, two.png.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // Finds the first row whose last path part matches, or -1. With duplicates in the list, the
  // later copies are never returned.
  static int rowOf(pf::ListBox& list, const std::string& name) {
    for (int i = 0; i < list.count(); ++i)
      if (names({list.itemText(i)})[0] == name) return i;
    return -1;
  }
  // Replaces the whole selection instead of adding to it. The names must be in the list, since a
  // missing one would pass row -1 on.
  static void select(pf::ListBox& list, std::initializer_list<const char*> which) {
    std::vector<int> rows;
    for (const char* n : which) rows.push_back(rowOf(list, n));
    list.setSelection(rows);
  }
  QuietMaster master;
  Calls calls;
  std::vector<std::unique_ptr<Owner>> owners;
};

}  // namespace

TEST_F(SelectiveAddTest, LayoutTextsAndTargetName) {
  ZazIconViewVirtualAdd& a = open(AdderOwner::Kind::ImageChooser);
  EXPECT_EQ(a.title(), "Vorn K5 Seletive Add");
  // y counts up from the bottom of the screen, so the top edge is at height - 539 + 509, which is
  // 30 below the top of the screen.
  EXPECT_EQ(a.rect(), (pf::Rect{30, pf::screenSize().height - 539, 566, 509}));
  auto* client = dynamic_cast<pf::Canvas*>(a.client());
  ASSERT_TRUE(client);
  EXPECT_EQ(client->id(), 32776);
  EXPECT_EQ(client->background(), (pf::Colour{204, 204, 204}));
  // One expected control, its rectangle measured inside the client canvas. A null text means the
  // text is not checked, as for the two list boxes; an empty string is compared like any other.
  struct Want {
    int id;
    pf::Rect rect;
    const char* text;
  };
  const Want wants[] = {
      {8900, {13, 267, 528, 195}, "Source"}, {8901, {13, 54, 528, 161}, "Image Chooser"},
      {8902, {25, 370, 65, 26}, "Files:"},   {8903, {25, 156, 65, 26}, "Files:"},
      {8904, {97, 413, 200, 21}, ""},        {8905, {305, 409, 75, 26}, "Scan"},
      {8906, {97, 290, 318, 106}, nullptr},  {8907, {424, 370, 103, 26}, "Select All"},
      {8908, {424, 338, 103, 28}, "Unselect"}, {8910, {217, 222, 120, 26}, "Add"},
      {8911, {341, 222, 90, 26}, "Sub"},     {8912, {97, 76, 318, 106}, nullptr},
      {8913, {424, 154, 100, 26}, "Clear"},  {8914, {424, 124, 100, 26}, "Remove"},
      {8915, {13, 13, 47, 26}, "OK"},        {8916, {439, 13, 104, 26}, "Dismiss"},
      {8917, {38, 409, 55, 26}, "P/F"},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.id);
    pf::Window* c = a.control(w.id);
    ASSERT_TRUE(c);
    // The entry field as every entry field is corrected when its window opens.
    EXPECT_EQ(c->rect(), w.id == 8904 ? correctedEntryField(w.rect).value_or(w.rect) : w.rect);
    if (w.text) {
      EXPECT_EQ(c->text(), w.text);
    }
    bool inert = w.id <= 8903;  // frames and labels
    if (!inert) {
      // Of the controls checked here, only the P/F button is left out of the tab order.
      EXPECT_EQ(c->isTabStop(), w.id != 8917);
    }
  }
  // The control ids jump from 8908 to 8910, so a lookup of the number between them must give null.
  EXPECT_EQ(a.control(8909), nullptr);
  EXPECT_EQ(a.folderField().limit(), 256);
  EXPECT_EQ(a.sourceList().selectionMode(), pf::ListBox::Selection::Extended);
  EXPECT_EQ(a.targetList().selectionMode(), pf::ListBox::Selection::Extended);
  for (auto kind : {AdderOwner::Kind::VirtualIconView, AdderOwner::Kind::ImageChooser, AdderOwner::Kind::Slideshow}) {
    // The owner stays the same and only the kind changes, which shows that the frame's text
    // follows the kind on a window already open.
    a.setAdderOwner(a.adderOwner(), kind);
    EXPECT_EQ(a.targetBox().text(), adderTargetName(kind));
  }
  EXPECT_EQ(adderTargetName(AdderOwner::Kind::VirtualIconView), "Virtual Icon View");
  EXPECT_EQ(adderTargetName(AdderOwner::Kind::Slideshow), "Slideshow");

  // The loop above ended on Slideshow, so the kind is put back before the picture is taken. Scan,
  // Select All and Add then fill both lists, and the two row changes below leave selected and
  // unselected rows in each.
  a.setAdderOwner(a.adderOwner(), AdderOwner::Kind::ImageChooser);
  a.folderField().setText(dir.file("photos"));
  a.button(8905).click();
  a.button(8907).click();
  a.button(8910).click();
  a.sourceList().deselect(0);
  a.targetList().select(1);
  pf::test::pump(50);
  ASSERT_TRUE(pf::test::snapshot(a, kBuildFolder + "/selective_add.png"));
}

TEST_F(SelectiveAddTest, ButtonsOnTheTwoLists) {
  ZazIconViewVirtualAdd& a = open();
  pf::ListBox& source = a.sourceList();
  pf::ListBox& target = a.targetList();
  a.folderField().setText(dir.file("photos"));
  a.button(8905).click();
  // Plain files only, as full paths.
  ASSERT_EQ(sorted(names(source.items())), (std::vector<std::string>{"Two.png", "one.jpg", "two.png"}));
  EXPECT_EQ(source.itemText(rowOf(source, "one.jpg")), dir.file("photos/one.jpg"));

  // The steps run in order on the same two lists, each starting from what the previous one left.
  // The target goes from 0 entries to 6, then 3, then 2, and stays at 2.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> target;  // names, sorted
    std::vector<int> targetSelected;
  };
  int sourceSelected = 0;
  const Step steps[] = {
      {"Add with nothing selected adds nothing", [&] { a.button(8910).click(); }, {}, {}},
      {"Select All, Add twice: every file twice",
       [&] {
         a.button(8907).click();
         // Stored here and compared in the next step, after two Adds, so a button that dropped the
         // source selection would be noticed.
         sourceSelected = source.selectedCount();
         a.button(8910).click();
         a.button(8910).click();
       },
       {"Two.png", "Two.png", "one.jpg", "one.jpg", "two.png", "two.png"}, {}},
      {"Sub once: one copy of each goes",
       [&] {
         EXPECT_EQ(source.selectedCount(), sourceSelected) << "Add keeps the source selection";
         a.button(8911).click();
       },
       {"Two.png", "one.jpg", "two.png"}, {}},
      {"Sub of two.png is exact: Two.png stays",
       [&] {
         // Select All is still in force from the earlier step; narrowing it to one row makes Sub
         // take one entry, not three.
         select(source, {"two.png"});
         a.button(8911).click();
       },
       {"Two.png", "one.jpg"}, {}},
      {"Sub of a text the target lacks changes nothing", [&] { a.button(8911).click(); }, {"Two.png", "one.jpg"}, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(sorted(names(target.items())), s.target);
    EXPECT_EQ(target.selectedRows(), s.targetSelected);
  }
  std::vector<std::string> before = target.items();
  // A selected target row must neither attract the new entry nor lose its selection when that
  // entry is appended.
  target.select(0);
  select(source, {"two.png"});
  a.button(8910).click();
  before.push_back(dir.file("photos/two.png"));
  EXPECT_EQ(target.items(), before) << "a new target entry goes after the last";
  EXPECT_EQ(target.selectedRows(), std::vector<int>{0});

  // Remove: none, some, all.
  target.setItems({"/p/1", "/p/2", "/p/3", "/p/4", "/p/5"});
  // The row numbers refer to the list left by the case before. Rows 0, 2 and 3 of five take out
  // /p/1, /p/3 and /p/4; the next case's rows 0 and 1 are then /p/2 and /p/5. Removing upwards
  // without adjusting would go wrong: once row 0 is gone, row 2 is /p/4.
  struct RemoveCase {
    const char* what;
    std::vector<int> selected;
    std::vector<std::string> left;
  };
  const RemoveCase removes[] = {
      {"none selected", {}, {"/p/1", "/p/2", "/p/3", "/p/4", "/p/5"}},
      {"some selected, order kept", {0, 2, 3}, {"/p/2", "/p/5"}},
      {"all selected", {0, 1}, {}},
      {"an empty list", {}, {}},
  };
  for (const RemoveCase& r : removes) {
    SCOPED_TRACE(r.what);
    target.setSelection(r.selected);
    a.button(8914).click();
    EXPECT_EQ(target.items(), r.left);
    EXPECT_EQ(target.selectedCount(), 0);
  }

  // Clear only unselects; Unselect clears the source's selection.
  target.setItems({"/p/1", "/p/1", "/p/2"});
  // One of two equal texts is selected along with the last row, so an entry wrongly removed would
  // show in the comparison below.
  target.setSelection({0, 2});
  a.button(8913).click();
  EXPECT_EQ(target.items(), (std::vector<std::string>{"/p/1", "/p/1", "/p/2"}));
  EXPECT_EQ(target.selectedCount(), 0);
  a.button(8907).click();
  a.button(8908).click();
  EXPECT_EQ(source.selectedCount(), 0);
  EXPECT_EQ(source.count(), 3);

  // A folder that cannot be listed empties the source list.
  a.folderField().setText(dir.file("missing"));
  a.button(8905).click();
  EXPECT_EQ(source.count(), 0);
  EXPECT_TRUE(calls.empty()) << "nothing reaches the owner before OK or a close";
}

TEST_F(SelectiveAddTest, ScanOfAnEmptyFieldListsTheWorkingFolderNotTheLastFolder) {
  ZazIconViewVirtualAdd& a = open();
  // Points at a folder with three pictures, so falling back on it would give a list plainly
  // different from the two files made below.
  ZazIconViewVirtualAdd::lastFolder() = dir.file("photos");
  k5test::TempDir here(true);
  for (const char* f : {"w1.ppm", "w2.ppm"}) k5test::writePpm(here.file(f), 1, 1, {1, 2, 3});
  ASSERT_TRUE(pf::makeFolder(here.file("sub")));
  a.button(8905).click();
  EXPECT_EQ(sorted(names(a.sourceList().items())), (std::vector<std::string>{"w1.ppm", "w2.ppm"}));
  EXPECT_EQ(ZazIconViewVirtualAdd::lastFolder(), dir.file("photos")) << "a scan leaves the last folder";
}

TEST_F(SelectiveAddTest, OwnerGetsTheListOnOKThenNullOnEveryClose) {
  // want is the exact sequence of reports. An empty list and nullopt are different answers: OK on
  // an empty target still hands over a list, while Dismiss hands over none.
  struct Case {
    const char* what;
    std::vector<std::string> targets;
    int button;
    Calls want;
  };
  const Case cases[] = {
      {"OK with an empty target list", {}, 8915, {std::vector<std::string>{}, std::nullopt}},
      {"OK with two entries, in list order", {"/b", "/a", "/b"}, 8915, {std::vector<std::string>{"/b", "/a", "/b"}, std::nullopt}},
      {"Dismiss", {"/a"}, 8916, {std::nullopt}},
      {"the frame's close", {"/a"}, 0, {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    ZazIconViewVirtualAdd& a = open();
    Owner& owner = *owners.back();
    bool gone = false;
    // Set when the window is destroyed, which happens later in the event loop; the pump below
    // stops as soon as this turns true or its time is up.
    a.setDestroyedCallback([&] { gone = true; });
    a.targetList().setItems(c.targets);
    // Button 0 stands for closing the window directly, without pressing a control.
    if (c.button)
      a.button(c.button).click();
    else
      a.close();
    pf::test::pump([&] { return gone; }, 2000);
    EXPECT_TRUE(gone);
    EXPECT_EQ(calls, c.want);
    EXPECT_EQ(owner.adder, nullptr);
  }
}

TEST_F(SelectiveAddTest, OKWithoutAnOwnerOnlyCloses) {
  auto* a = new ZazIconViewVirtualAdd(ZazIconViewVirtualAdd::defaultId(), nullptr, ZazIconViewVirtualAdd::defaultFramingSpec(),
                                      ZazIconViewVirtualAdd::defaultTitle());
  bool gone = false;
  // No owner exists to delete this window, so it has to delete itself once closed; the destroyed
  // callback shows that it did.
  a->setAutoDelete(true);
  a->setDestroyedCallback([&] { gone = true; });
  a->initializePart();
  a->targetList().setItems({"/a"});
  a->button(8915).click();
  EXPECT_TRUE(pf::test::pump([&] { return gone; }, 2000));
  EXPECT_TRUE(calls.empty());
}

TEST_F(SelectiveAddTest, AnOwnerThatGoesFirstDeletesItsAdder) {
  // Declared outside the loop because the report arrives during the owner's destruction and is
  // read afterwards.
  Calls mine;
  struct Case {
    const char* what;
    std::function<void(ZazIconViewVirtualAdd&)> before;
  };
  const Case cases[] = {
      {"an open window", [](ZazIconViewVirtualAdd&) {}},
      {"a window whose close is still queued", [](ZazIconViewVirtualAdd& a) { a.close(); }},
      {"a window with its picker open", [](ZazIconViewVirtualAdd& a) { a.button(8917).click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mine.clear();
    auto owner = std::make_unique<Owner>(mine);
    owner->adder = openSelectiveAdd(*owner, AdderOwner::Kind::Slideshow);
    pf::test::pump();
    c.before(*owner->adder);
    // Runs the delete in ~Owner. The comparison below allows exactly one report, so a close
    // already queued must not add a second, and the picker has to be gone before the event loop
    // runs again.
    owner.reset();
    EXPECT_EQ(mine, Calls{std::nullopt}) << "the adder reports to its owner while the owner is still there";
    EXPECT_EQ(ZazIconViewVirtualAdd::openPicker(), nullptr);
    pf::test::pump(30);  // the queued close and the picker's close find nothing to do
  }
}

TEST_F(SelectiveAddTest, OnePickerSharedByEveryAdder) {
  ZazIconViewVirtualAdd& one = open();
  ZazIconViewVirtualAdd& two = open(AdderOwner::Kind::ImageChooser);
  // Presses the picker's OK button directly, without pumping, so the checks that follow see only
  // what the click did at once.
  auto pressOK = [](ZazDirectoryDialog& p) { dynamic_cast<pf::PushButton*>(p.control(14801))->click(); };
  using Kind = ZazDirectoryDialog::OwnerKind;

  // P/F on an empty field at program start: the picker opens at the working folder.
  one.button(8917).click();
  ZazDirectoryDialog* first = ZazIconViewVirtualAdd::openPicker();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->entry().text(), "");
  EXPECT_EQ(first->owner(Kind::SelectiveAdd), &one);

  // A typed folder becomes the last folder; P/F again closes the first picker, silently.
  one.folderField().setText(dir.file("photos/"));
  one.button(8917).click();
  ZazDirectoryDialog* second = ZazIconViewVirtualAdd::openPicker();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // The first picker is read after it was closed, so these checks must stay ahead of the pump that
  // ends this step.
  EXPECT_EQ(first->owner(Kind::SelectiveAdd), nullptr);
  EXPECT_EQ(second->entry().text(), dir.file("photos/"));
  EXPECT_EQ(ZazIconViewVirtualAdd::lastFolder(), dir.file("photos/"));
  pf::test::pump(20);

  // The other window's P/F takes the picker over, opening at the shared last folder; only the
  // newest picker's OK fills a field, and it starts no scan.
  two.button(8917).click();
  ZazDirectoryDialog* third = ZazIconViewVirtualAdd::openPicker();
  ASSERT_TRUE(third);
  EXPECT_EQ(second->owner(Kind::SelectiveAdd), nullptr);
  EXPECT_EQ(third->entry().text(), dir.file("photos/"));
  // The chosen folder comes back with a closing slash, photos/a/, both in the field of the window
  // that opened the picker and in the shared last folder.
  third->folderList().select(2);  // "a"
  pressOK(*third);
  EXPECT_EQ(two.folderField().text(), dir.file("photos/a/"));
  EXPECT_EQ(one.folderField().text(), dir.file("photos/"));
  EXPECT_EQ(two.sourceList().count(), 0) << "pfOK scans nothing";
  EXPECT_EQ(ZazIconViewVirtualAdd::lastFolder(), dir.file("photos/a/"));
  EXPECT_TRUE(pf::test::pump([] { return ZazIconViewVirtualAdd::openPicker() == nullptr; }, 2000)) << "pfClosed forgets it";

  // The folder chosen in one seeds the other's picker.
  one.folderField().setText("");
  one.button(8917).click();
  ASSERT_TRUE(ZazIconViewVirtualAdd::openPicker());
  EXPECT_EQ(ZazIconViewVirtualAdd::openPicker()->entry().text(), dir.file("photos/a/"));

  // Closing either window closes the open picker, whichever opened it; a later P/F opens a fresh one.
  bool gone = false;
  two.setDestroyedCallback([&] { gone = true; });
  // The open picker belongs to the other window, so this shows that a close does not ask who
  // opened it.
  two.button(8916).click();
  EXPECT_TRUE(pf::test::pump([&] { return gone; }, 2000));
  EXPECT_EQ(ZazIconViewVirtualAdd::openPicker(), nullptr);
  pf::test::pump(20);
  one.button(8917).click();
  EXPECT_NE(ZazIconViewVirtualAdd::openPicker(), nullptr);
}

TEST_F(SelectiveAddTest, MovingIsRememberedForTheNextWindow) {
  ZazIconViewVirtualAdd& a = open();
  a.setRect({120, 200, 566, 509});
  pf::test::pump();
  EXPECT_EQ(options.getInt("selectiveAddWindowX"), 120);
  EXPECT_EQ(options.getInt("selectiveAddWindowY"), 200);
  EXPECT_EQ(options.getInt("selectiveAddWindowWidth"), 566);
  EXPECT_EQ(options.getInt("selectiveAddWindowHeight"), 509);
  // The first window must stay open here, since the step is made to keep clear of it. Down means a
  // smaller y, so 120, 200 becomes 146, 174.
  ZazIconViewVirtualAdd& next = open();
  // Where the first one was left, stepped right and down clear of it, which is still open there.
  EXPECT_EQ(next.rect(), (pf::Rect{120 + 26, 200 - 26, 566, 509}));
}
