// The attributes window and its name and confirmation dialog on a connected database.
#include "database/windows/database_attributes.h"

#include "shell/window_utils.h"
#include "database/bit_manager.h"
#include "database/windows/database_object.h"
#include "database_windows_support.h"

using namespace k5;
using A = ZazDatabaseAttributes;
using D = ZazDatabaseAttributesAdd;

namespace {

// Starts with one attribute whose name begins with an underscore, which the window does not list,
// and three user attributes, of which only dogs has its default set.
class AttributesWindow : public k5test::DatabaseWindows {
 protected:
  void SetUp() override {
    DatabaseWindows::SetUp();
    db->bits().addAttribute("_sys", 0);
    db->bits().addAttribute("cats", 0);
    db->bits().addAttribute("dogs", 1);
    db->bits().addAttribute("birds", 0);
    db->bits().setNumBits(64);
  }
  static std::vector<std::string> items(const pf::ListBox& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i) out.push_back(l.itemText(i));
    return out;
  }
  // Presses the window's button and gives back the dialog it opened.
  static D& press(A& w, int button) {
    std::size_t before = w.dialogs().size();
    w.button(button).click();
    EXPECT_EQ(w.dialogs().size(), before + 1);
    return *w.dialogs().back();
  }
  // Typing adds to what the entry already holds, so the dialog must come with an empty entry or
  // the text will not match.
  static void answer(D& d, const std::string& text) {
    d.entry().type(text);
    EXPECT_TRUE(d.okButton().isEnabled()) << text;
    d.okButton().click();
  }
};

}  // namespace

// Checks which controls are enabled for no selection, for one row and for two rows.
TEST_F(AttributesWindow, OpensWithItsControlsAndTheUserAttributes) {
  shellServices().windows.at("databaseAttributes")({4400, nullptr});
  // This is a second window beside the one opened by name above, which is why its x is 30 + 26 =
  // 56 and not 30.
  A& w = *openDatabaseAttributes();
  pf::test::pump(20);
  EXPECT_EQ(w.list().rect().top(), w.client()->size().height - 16) << "the list keeps its distance from the top";
  EXPECT_EQ(w.id(), 4400);
  EXPECT_EQ(w.title(), "Vorn K5 Database Image Attributes");
  EXPECT_EQ(w.rect().height, 575);
  EXPECT_EQ(w.rect().width, 499);
  EXPECT_EQ(w.rect().x, 30 + 26) << "opened beside the first, it steps clear of it";
  for (int k = A::kMoveBox; k <= A::kDone; ++k) EXPECT_EQ(w.control(k)->id(), 4400 + k) << k;
  EXPECT_EQ(items(w.list()), (std::vector<std::string>{"cats", "dogs", "birds"}));
  EXPECT_EQ(w.list().selectionMode(), pf::ListBox::Selection::Extended);
  EXPECT_EQ(w.button(A::kReset).textColour(), kWarningColour);
  EXPECT_TRUE(w.button(A::kAdd).isEnabled());
  for (int k : {A::kRename, A::kDelete, A::kReset, A::kTop, A::kUp, A::kDown, A::kBottom})
    EXPECT_FALSE(w.button(k).isEnabled()) << k;
  EXPECT_FALSE(w.selectedBox().isEnabled());
  // One row selected turns Add off and turns the default box and the moves on.
  w.list().select(1);
  EXPECT_TRUE(w.selectedBox().isSelected()) << "dogs' default is set";
  EXPECT_FALSE(w.button(A::kAdd).isEnabled());
  EXPECT_TRUE(w.button(A::kTop).isEnabled());
  EXPECT_TRUE(w.button(A::kBottom).isEnabled());
  // In an extended list this adds birds to dogs. With two rows only the actions that can take
  // several stay on, and the default box is cleared and disabled.
  w.list().select(2);
  EXPECT_FALSE(w.selectedBox().isEnabled());
  EXPECT_FALSE(w.selectedBox().isSelected());
  EXPECT_TRUE(w.button(A::kDelete).isEnabled());
  EXPECT_TRUE(w.button(A::kReset).isEnabled());
  EXPECT_FALSE(w.button(A::kRename).isEnabled());
  EXPECT_FALSE(w.button(A::kUp).isEnabled());
  w.repaintNow();
  pf::test::snapshot(w, snapshotPath("database_attributes_window.png"));
  w.resize({200, 200});
  pf::test::pump(20);
  EXPECT_GE(w.size().width, 400);
  EXPECT_GE(w.size().height, 575);
}

// One long run in which each step starts from the order the last one left, checked in the list, in
// the bit sets and at the end in the saved file.
TEST_F(AttributesWindow, AddRenameMoveDeleteAndResetReachTheBitSets) {
  A& w = *openDatabaseAttributes();
  D& add = press(w, A::kAdd);
  EXPECT_EQ(add.id(), 4500);
  EXPECT_EQ(add.title(), "Vorn K5 Database Image Attribute Modify");
  EXPECT_EQ(add.prompt(), "Enter Attribute name to be added.");
  EXPECT_FALSE(add.okButton().isEnabled());
  add.entry().type("CATS");
  EXPECT_FALSE(add.okButton().isEnabled()) << "a case twin is refused";
  // Clears the refused name first; typing straight on would give CATSfish.
  add.entry().setText("");
  answer(add, "fish");
  settle();
  EXPECT_EQ(items(w.list()), (std::vector<std::string>{"cats", "dogs", "birds", "fish"}));
  EXPECT_TRUE(db->bits().hasAttribute("fish"));

  w.list().select(1);
  answer(press(w, A::kRename), "hounds");
  settle();
  EXPECT_EQ(items(w.list())[1], "hounds");
  EXPECT_EQ(db->bits().defaultValue(db->bits().findAttribute("hounds")), 1) << "a rename keeps the default";

  w.list().setSelection({3});
  // fish goes from row 3 to row 0 and the selection goes with it, so the next move needs no new
  // selection.
  w.button(A::kTop).click();
  EXPECT_EQ(items(w.list()), (std::vector<std::string>{"fish", "cats", "hounds", "birds"}));
  EXPECT_EQ(db->bits().getAttributeList(), items(w.list()));
  EXPECT_EQ(w.list().selectedRows(), std::vector<int>{0});
  // Called by name because this does not depend on the button being enabled; a move past the end
  // has to be harmless here too.
  w.doAction("top");  // on the first: nothing
  w.button(A::kBottom).click();
  EXPECT_EQ(db->bits().getAttributeList(), (std::vector<std::string>{"cats", "hounds", "birds", "fish"}));
  w.doAction("bottom");

  w.list().setSelection({0});
  w.selectedBox().click();
  EXPECT_EQ(db->bits().defaultValue(db->bits().findAttribute("cats")), 1);
  // Clears one bit after the default became 1, so that the reset has something to change. 5 lies
  // within the 64 bits set up by the fixture.
  db->bits().clrBit("cats", 5);
  D& reset = press(w, A::kReset);
  // The wording depends on the count: one item is IT, several are THEM, as in the delete below.
  EXPECT_EQ(reset.prompt(), "Enter \"WIPE IT\" to reset item.");
  EXPECT_EQ(reset.label(), "Verify:");
  answer(reset, "WIPE IT");
  settle();
  EXPECT_EQ(db->bits().getBit("cats", 5), 1) << "every image takes the default";

  // Rows 0 and 2 are cats and birds, with hounds between them, so the removal must not slip by a
  // row after the first one.
  w.list().setSelection({0, 2});
  D& remove = press(w, A::kDelete);
  EXPECT_EQ(remove.prompt(), "Enter \"DESTROY THEM\" to delete items.");
  // One letter short keeps OK disabled; the M typed next completes the words and enables it.
  remove.entry().type("DESTROY THE");
  EXPECT_FALSE(remove.okButton().isEnabled());
  remove.entry().type("M");
  EXPECT_TRUE(remove.okButton().isEnabled());
  remove.okButton().click();
  settle();
  EXPECT_EQ(items(w.list()), (std::vector<std::string>{"hounds", "fish"}));
  EXPECT_EQ(db->bits().getAttributeList(), items(w.list()));
  EXPECT_TRUE(w.button(A::kAdd).isEnabled());

  // An empty result means that nothing went wrong, and the file can be read back.
  EXPECT_TRUE(db->flushData().empty());
  std::string attrs = pf::readFile(dir.file("attrs.dat")).value_or("");
  // Records are 512 bytes long. The three attributes left follow one record at the start, so they
  // begin at 512, 1024 and 1536, with _sys in front although the window does not show it.
  ASSERT_EQ(attrs.size(), 512u * 4);
  EXPECT_EQ(attrs.substr(512, 4), std::string("_sys"));
  EXPECT_EQ(attrs.substr(1024, 6), std::string("hounds"));
  EXPECT_EQ(attrs.substr(1536, 4), std::string("fish"));
}

// Several dialogs can be open at once, and each holds its own text and the rows it was opened for,
// whatever is selected in the window later.
TEST_F(AttributesWindow, DialogsKeepTheirOwnSelectionAndText) {
  A& w = *openDatabaseAttributes();
  D& first = press(w, A::kAdd);
  D& second = press(w, A::kAdd);
  first.entry().type("cats2");
  second.entry().type("_x");
  // Only the first dialog is confirmed; the text waiting in the second must not be taken.
  first.okButton().click();
  settle();
  EXPECT_TRUE(db->bits().hasAttribute("cats2")) << "each dialog adds its own text";
  EXPECT_FALSE(db->bits().hasAttribute("_x"));

  w.list().setSelection({2});  // birds
  D& del = press(w, A::kDelete);
  EXPECT_EQ(del.label(), "Attribute:");
  EXPECT_EQ(del.prompt(), "Enter \"DESTROY IT\" to delete item.");
  // If the dialog read the selection on OK, cats would be deleted in place of birds.
  w.list().setSelection({0});  // the user looks at another one meanwhile
  answer(del, "DESTROY IT");
  settle();
  EXPECT_EQ(items(w.list()), (std::vector<std::string>{"cats", "dogs", "cats2"})) << "the dialog deletes what it was opened for";

  w.list().deselectAll();
  // These actions normally follow a dialog's OK. Called by name with no selection they have
  // nothing to work on and must leave the three attributes alone.
  w.doAction("renameOK");
  w.doAction("deleteOK");
  w.doAction("resetOK");
  EXPECT_EQ(items(w.list()).size(), 3u) << "actions by name with no selection do nothing";

  w.list().setSelection({0});
  D& orphan = press(w, A::kRename);
  orphan.entry().type("lions");
  // The new name is typed but not confirmed, so closing the window must discard it.
  w.close();
  settle();
  EXPECT_FALSE(db->bits().hasAttribute("lions")) << "the window's dialogs close with it";
}

TEST_F(AttributesWindow, AtMost512CanBeAdded) {
  // The count leaves out _sys, so the three user attributes of the fixture and 509 new ones, n0 to
  // n508, make 512.
  for (int i = 0; db->bits().getAttributeList().size() < 512; ++i) db->bits().addAttribute("n" + std::to_string(i), 0);
  A& w = *openDatabaseAttributes();
  // Clicked directly and not through press, which expects a dialog to open.
  w.button(A::kAdd).click();
  EXPECT_TRUE(w.dialogs().empty());
  EXPECT_TRUE(boardSays("A database holds at most 512 user attributes."));
}

TEST_F(AttributesWindow, TheConfirmationSnapshot) {
  A& w = *openDatabaseAttributes();
  w.list().setSelection({0, 1});
  D& d = press(w, A::kDelete);
  d.entry().type("DESTROY THEM");
  d.repaintNow();
  pf::test::snapshot(d, snapshotPath("database_attributes_add.png"));
  EXPECT_EQ(d.label(), "Verify:");
  EXPECT_EQ(d.rect().width, 457);
  EXPECT_EQ(d.rect().height, 166);
  pf::Size screen = pf::screenSize();
  // Both halves are whole numbers: 457 / 2 is 228, so on a screen 1280 wide the dialog starts at
  // 640 - 228 = 412.
  EXPECT_EQ(d.rect().x, screen.width / 2 - 457 / 2) << "centred";
  for (int k = D::kPrompt; k <= D::kCancel; ++k) EXPECT_EQ(d.control(k)->id(), 4500 + k);
  d.control(D::kCancel)->setFocus();
  // The words typed above are complete and would allow the delete, so it is Cancel alone that
  // keeps the three attributes.
  static_cast<pf::PushButton*>(d.control(D::kCancel))->click();
  settle();
  EXPECT_EQ(items(w.list()).size(), 3u) << "Cancel changes nothing";
}

// Takes such a name through listing, its default, a move and a delete; if it were converted on the
// way, the later lookups would miss it.
TEST_F(AttributesWindow, ANameThatIsNotUtf8IsKeptByItsBytes) {
  const std::string odd("odd\xff\xfe", 5);
  db->bits().addAttribute(odd, 1);
  A& w = *openDatabaseAttributes();
  ASSERT_EQ(w.list().count(), 4);
  EXPECT_EQ(w.list().itemText(3), odd);
  w.list().setSelection({3});
  EXPECT_TRUE(w.selectedBox().isSelected()) << "its default is found by its bytes";
  // Moves from row 3 to row 2, past birds, and stays selected, so the delete below is still about
  // this name.
  w.button(A::kUp).click();
  EXPECT_EQ(db->bits().getAttributeList()[2], odd);
  answer(press(w, A::kDelete), "DESTROY IT");
  settle();
  EXPECT_FALSE(db->bits().hasAttribute(odd));
  EXPECT_EQ(items(w.list()), (std::vector<std::string>{"cats", "dogs", "birds"}));
}
