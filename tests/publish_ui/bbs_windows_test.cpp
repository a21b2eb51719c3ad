// The BBS export and import windows offscreen: their settings into the controls and back, Append
// winning over Create/Replace, Report's counts, the minimum size, saves that succeed and fail, and
// the import's summary and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "browse/icon_view.h"
#include "core/event_handlers.h"
#include "core/task_command_handler.h"
#include "database_ui/database_windows_support.h"
#include "image/load.h"
#include "platform/prompt_testing.h"
#include "publish/bbs_list.h"
#include "publish/windows/export_bbs_window.h"
#include "publish/windows/import_bbs_window.h"

using namespace k5;

namespace {

// The windows' titles are also the titles of their message boxes, so the prompts below are
// prepared and compared with them.
const std::string kExportTitle = "Vorn K5 Export BBS File";
const std::string kImportTitle = "Vorn K5 Import BBS File";

// Adds to the database fixture a command handler and a list of the opened windows. Tests open
// windows through openExport and openImport, so that TearDown can close those a test left open.
class BbsWindows : public k5test::DatabaseWindows {
 protected:
  void SetUp() override {
    DatabaseWindows::SetUp();
    // The global handler pointer has to be set before the event handlers are installed and before
    // a window opens; it points at a member, so TearDown clears it again.
    _exec = &exec;
    registerImageEventHandlers(exec);
    installShellEventHandlers(exec);
  }
  // The order matters: windows are closed first, then the loop runs until their callbacks have
  // emptied the slots and no event is pending. Only then do the handler and the database go, so
  // late events still find both.
  void TearDown() override {
    for (pf::Frame*& w : open)
      if (w) w->close();
    pf::test::pump([this] { return std::none_of(open.begin(), open.end(), [](pf::Frame* w) { return w; }); }, 3000);
    pf::test::pump([] { return pendingEventCount() == 0; }, 3000);
    _exec = nullptr;
    DatabaseWindows::TearDown();
  }
  template <class W>
  W& track(W* w) {
    // The callback keeps the slot's number and not its address, because a later push_back may move
    // the vector's elements. Slots are emptied but not removed, so a number stays valid for the
    // whole test.
    std::size_t slot = open.size();
    open.push_back(w);
    w->setDestroyedCallback([this, slot] { open[slot] = nullptr; });
    pf::test::pump();
    return *w;
  }
  ZazExportBBSFileWindow& openExport() { return track(openExportBBSFileWindow()); }
  ZazImportBBSFileWindow& openImport() { return track(openImportBBSFileWindow()); }
  // Closing finishes in the event loop, so this runs the loop for up to three seconds until the
  // window's callback has emptied the slot. References to the window must not be used after it
  // succeeds.
  bool closed(std::size_t slot) {
    return pf::test::pump([&] { return open[slot] == nullptr; }, 3000);
  }
  // An image that is not in the catalogue gives "<unknown>", which keeps it apart from a known
  // image with an empty description.
  std::string descriptionOf(const std::string& name) {
    auto record = catalogue.files->findFile(catalogue.files->findFileOI(name));
    return record ? record->description() : "<unknown>";
  }
  // Accepts a null control, so a missing one fails the comparison instead of crashing the test.
  static std::string text(pf::Window* w) { return w ? w->text() : "<none>"; }

  TaskCommandHandler exec;
  std::vector<pf::Frame*> open;
};

using E = ZazExportBBSFileWindow;
using I = ZazImportBBSFileWindow;

TEST_F(BbsWindows, ExportWindowStartsWithTheDefaults) {
  E& w = openExport();
  EXPECT_EQ(w.title(), kExportTitle);
  EXPECT_EQ(w.id(), 15200);
  EXPECT_EQ(w.view().id(), 15200);
  EXPECT_EQ(w.rect(), E::defaultFramingSpec());
  EXPECT_TRUE(w.view().loneMode());
  EXPECT_TRUE(w.appendButton().isSelected());
  EXPECT_FALSE(w.replaceButton().isSelected());
  EXPECT_TRUE(w.skipSpacesBox().isSelected());
  EXPECT_FALSE(w.quoteNamesBox().isSelected() || w.only83Box().isSelected() || w.saveNoDescBox().isSelected());
  EXPECT_EQ(w.pathField().text(), "");
  EXPECT_EQ(w.pathField().limit(), 128);
  // The three values show dashes until a report has been made.
  for (int offset : {E::kTotalValue, E::kDescribedValue, E::kToSaveValue}) EXPECT_EQ(text(w.control(offset)), "---");
  EXPECT_EQ(text(w.control(E::kReport)), "Report");
  EXPECT_EQ(text(w.control(E::kCreate)), "Create BBS File data");
  EXPECT_EQ(text(w.control(E::kSaveNoDesc)), "Save \"no description\" files");
  // Relies on the offsets from kImagesBox to kHint being consecutive; a gap would give a null
  // control, which the ASSERT catches before it is used.
  for (int offset = E::kImagesBox; offset <= E::kHint; ++offset) {
    ASSERT_NE(w.control(offset), nullptr) << offset;
    EXPECT_EQ(w.control(offset)->id(), 15200 + offset);
  }
}

TEST_F(BbsWindows, ExportSettingsGoIntoTheControlsAndBack) {
  // Every setting gets the opposite of its default, so a control that ignored its setting would
  // show.
  options.set(kExportBbsFileKey, "lists/files.bbs");
  options.set(kBbsFileReplaceKey, 1L);
  options.set(kBbsFileAppendKey, 0L);
  options.set(kBbsFileQuoteNamesKey, 1L);
  options.set(kBbsFileOnly83Key, 1L);
  options.set(kBbsFileSkipSpacesKey, 0L);
  options.set(kBbsFileSaveNoDescKey, 1L);
  E& w = openExport();
  EXPECT_EQ(w.pathField().text(), "lists/files.bbs");
  EXPECT_TRUE(w.replaceButton().isSelected());
  EXPECT_FALSE(w.appendButton().isSelected());
  EXPECT_TRUE(w.quoteNamesBox().isSelected() && w.only83Box().isSelected() && w.saveNoDescBox().isSelected());
  EXPECT_FALSE(w.skipSpacesBox().isSelected());

  w.appendButton().click();
  EXPECT_FALSE(w.replaceButton().isSelected()) << "the two buttons are one group";
  w.pathField().setText("");
  w.only83Box().click();
  // Stores the controls without exporting or closing. The path and two controls were changed; the
  // untouched settings must come back as they were set.
  w.doAction("saveFields");
  EXPECT_FALSE(options.find(kExportBbsFileKey)) << "an empty path deletes the key";
  EXPECT_EQ(options.getInt(kBbsFileReplaceKey), 0);
  EXPECT_EQ(options.getInt(kBbsFileAppendKey), 1);
  EXPECT_EQ(options.getInt(kBbsFileOnly83Key), 0);
  EXPECT_EQ(options.getInt(kBbsFileQuoteNamesKey), 1);
  EXPECT_EQ(options.getInt(kBbsFileSkipSpacesKey), 0);
  EXPECT_EQ(options.getInt(kBbsFileSaveNoDescKey), 1);
}

TEST_F(BbsWindows, AppendWinsOverReplace) {
  options.set(kBbsFileReplaceKey, 1L);
  options.set(kBbsFileAppendKey, 1L);
  E& both = openExport();
  EXPECT_TRUE(both.appendButton().isSelected());
  EXPECT_FALSE(both.replaceButton().isSelected());
  // Replace is still set to 1 here, so the missing key alone decides for Append.
  options.del(kBbsFileAppendKey);
  E& missing = openExport();
  EXPECT_TRUE(missing.appendButton().isSelected()) << "a missing bbsFileAppend selects Append";
  EXPECT_FALSE(missing.replaceButton().isSelected());
}

TEST_F(BbsWindows, ReportShowsTheCountsAndSavesKeepThem) {
  catalogue.files->catalogue("/pics/cat.gif", "GIF", 0, "A cat on a mat");
  catalogue.files->catalogue("/pics/my pic.gif", "GIF", 0, "Two words");
  catalogue.files->catalogue("/pics/plain.gif");
  E& w = openExport();
  // The three images differ on purpose: one has a description and a plain name, one has a
  // description but a space in its name, and one has no description.
  for (const char* p : {"/pics/cat.gif", "/pics/my pic.gif", "/pics/plain.gif"}) w.view().add(p);
  w.control(E::kReport)->dispatchCommand(w.id() + E::kReport);
  EXPECT_EQ(text(w.control(E::kTotalValue)), "3");
  EXPECT_EQ(text(w.control(E::kDescribedValue)), "2");
  // Of three images, plain.gif drops out for want of a description and "my pic.gif" because names
  // with spaces are skipped, which leaves cat.gif.
  EXPECT_EQ(text(w.control(E::kToSaveValue)), "1");
  EXPECT_EQ(options.getInt(kBbsFileSkipSpacesKey), 1) << "the pass stores the settings first";

  w.pathField().setText(dir.file("files.bbs"));
  // Now images without a description are saved too, so plain.gif joins cat.gif and the file gets
  // two lines.
  w.saveNoDescBox().click();
  {
    pf::test::Prompts prompts;
    // The answer has to be queued before the action, which shows its message while it runs.
    prompts.message(kExportTitle, pf::Answer::Ok);
    EXPECT_EQ(w.doAction("save"), 1);
    EXPECT_EQ(prompts.asked().front(), "message: " + kExportTitle + ": Export done.  Total of two  file names saved.");
  }
  EXPECT_EQ(pf::readFile(dir.file("files.bbs")).value_or(""), "cat.gif A cat on a mat\nplain.gif no description\n");
  // A new count would give 2 after the box was changed.
  EXPECT_EQ(text(w.control(E::kToSaveValue)), "1") << "a save leaves the last report's numbers";
}

TEST_F(BbsWindows, CreateClosesOnlyAfterASuccessfulSave) {
  catalogue.files->catalogue("/pics/cat.gif", "GIF", 0, "A cat on a mat");
  E& w = openExport();
  // The newest window has the last slot; the number is kept because the reference becomes invalid
  // once the window closes.
  const std::size_t slot = open.size() - 1;
  w.view().add("/pics/cat.gif");
  // The folders in this path do not exist, so the save has to fail.
  w.pathField().setText(dir.file("no/such/folder/files.bbs"));
  {
    pf::test::Prompts prompts;
    prompts.message(kExportTitle, pf::Answer::Ok);
    w.control(E::kCreate)->dispatchCommand(w.id() + E::kCreate);
    EXPECT_EQ(prompts.asked().front(), "message: " + kExportTitle + ": Could not save to file.");
  }
  // Gives a mistaken close the time to take effect; without it the next check could pass too
  // early.
  pf::test::pump(20);
  ASSERT_NE(open[slot], nullptr) << "the window stays with its images";
  EXPECT_EQ(w.view().content().count(), 1);

  // The second try uses the same window and its images, so a failed save must leave both usable.
  w.pathField().setText(dir.file("files.bbs"));
  {
    pf::test::Prompts prompts;
    prompts.message(kExportTitle, pf::Answer::Ok);
    w.control(E::kCreate)->dispatchCommand(w.id() + E::kCreate);
  }
  EXPECT_TRUE(closed(slot));
  EXPECT_EQ(pf::readFile(dir.file("files.bbs")).value_or(""), "cat.gif A cat on a mat\n");
  EXPECT_EQ(options.get(kExportBbsFileKey).value_or(""), dir.file("files.bbs"));
}

TEST_F(BbsWindows, WithoutADatabaseTheExportSaysSoAndWritesNothing) {
  // The global pointer is cleared before the database is released, so nothing can reach it through
  // a dangling pointer.
  _db = nullptr;
  db.reset();
  E& w = openExport();
  w.view().add("/pics/cat.gif");
  w.pathField().setText(dir.file("files.bbs"));
  pf::test::Prompts prompts;
  // Two answers, because the report and the save each show the message; the check below looks at
  // the second.
  prompts.message(kExportTitle, pf::Answer::Ok).message(kExportTitle, pf::Answer::Ok);
  w.doAction("report");
  w.doAction("OK");
  EXPECT_EQ(prompts.asked().back(), "message: " + kExportTitle + ": You must be connected to a database to use this action.");
  EXPECT_EQ(text(w.control(E::kTotalValue)), "---");
  EXPECT_FALSE(pf::fileExists(dir.file("files.bbs")));
}

TEST_F(BbsWindows, ExportWindowKeepsItsMinimumSizeAndRemembersItsRectangle) {
  E& w = openExport();
  const pf::Rect before = w.view().rect();
  w.setRect({40, 100, 300, 200});
  pf::test::pump();
  EXPECT_GE(w.size().width, 622);
  EXPECT_GE(w.size().height, 485);
  // The default window is 501 high and the minimum is 485, so the view loses exactly those 16
  // pixels, whatever smaller height was asked for.
  EXPECT_EQ(w.view().rect().height, before.height - 16);
  // Dragged below the minimum, the window's area may get the small size before the frame is
  // enlarged again: the controls keep their layout for the minimum.
  const pf::Rect atMinimum = w.view().rect();
  const pf::Size area = w.client().size();
  // Sets the client area alone, without the frame, to a size the frame would not allow, and then
  // back again. A layout computed from the small size must not stick.
  w.client().resize({300, 150});
  w.client().resize(area);
  w.client().leavePlacementToParent();
  pf::test::pump();
  EXPECT_EQ(w.view().rect(), atMinimum) << "a window made too small gets its layout back";
  // 100 more in each direction than the default of 622 × 501, so the whole growth must reach the
  // view.
  w.setRect({40, 100, 722, 601});
  pf::test::pump();
  EXPECT_EQ(w.view().rect().width, before.width + 100) << "the view grows with the window";
  EXPECT_EQ(w.view().rect().height, before.height + 100);
  EXPECT_EQ(options.getInt("exportBBSFileWindowWidth"), 722);
  pf::Rect cancel = w.control(E::kCancel)->rect(), create = w.control(E::kCreate)->rect();
  EXPECT_EQ(cancel.x + cancel.width, w.client().size().width - 10) << "Cancel keeps to the right edge";
  EXPECT_EQ(create.x, 10);
  // The first window is still open, so the rectangle is stored when the size changes and not only
  // at closing.
  E& again = openExport();
  EXPECT_EQ(again.size(), (pf::Size{722, 601})) << "a new window takes the remembered rectangle";
}

TEST_F(BbsWindows, ImportWindowStoresDescriptionsAndCloses) {
  catalogue.files->catalogue("/pics/cat.gif");
  catalogue.files->catalogue("/pics/old.gif", "GIF", 0, "Kept");
  // One line for each outcome: a known image without a description, a known image that has one,
  // and a name that is not in the catalogue. The first line ends with a carriage return, which
  // must not get into the description.
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("in.bbs"), "cat.gif A cat on a mat\r\nold.gif New\nmouse.gif Unknown\n"));
  I& w = openImport();
  const std::size_t slot = open.size() - 1;
  EXPECT_EQ(w.title(), kImportTitle);
  EXPECT_EQ(w.rect(), I::defaultFramingSpec());
  EXPECT_EQ(options.getInt(kBbsImportOnlyNewKey), 1) << "the setting is created with 1";
  EXPECT_TRUE(w.onlyNewBox().isSelected());
  EXPECT_EQ(w.pathField().text(), "");
  for (int offset = I::kLabel; offset <= I::kCancel; ++offset) EXPECT_EQ(w.control(offset)->id(), 15100 + offset);

  w.pathField().setText(dir.file("in.bbs"));
  {
    pf::test::Prompts prompts;
    prompts.message(kImportTitle, pf::Answer::Ok);
    w.control(I::kOk)->dispatchCommand(w.id() + I::kOk);
    // The three names are one used and two skipped: old.gif keeps its text because only new
    // descriptions are taken, and mouse.gif is the unknown one.
    EXPECT_EQ(prompts.asked().front(), "message: " + kImportTitle +
                                           ": Import complete.  Of 3 total file names, 1 was used and 2 were skipped "
                                           "(including 1 unknown).");
  }
  EXPECT_TRUE(closed(slot));
  EXPECT_EQ(descriptionOf("cat.gif"), "A cat on a mat");
  EXPECT_EQ(descriptionOf("old.gif"), "Kept");
}

TEST_F(BbsWindows, ImportErrorsKeepTheWindowOpen) {
  catalogue.files->catalogue("/pics/cat.gif");
  options.set(kBbsImportOnlyNewKey, 1L);
  I& w = openImport();
  const std::size_t slot = open.size() - 1;
  // The box starts on, from the setting of 1, so this click turns it off.
  w.onlyNewBox().click();
  w.pathField().setText(dir.file("missing.bbs"));
  {
    pf::test::Prompts prompts;
    prompts.message(kImportTitle, pf::Answer::Ok);
    w.doAction("OK");
    EXPECT_EQ(prompts.asked().front(), "message: " + kImportTitle + ": File not found.");
  }
  EXPECT_EQ(options.getInt(kBbsImportOnlyNewKey), 0) << "OK stores the box first";
  // The empty line counts as bad data and stops the reading. What was stored before it stays, so
  // an import that stops halfway is not undone.
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("bad.bbs"), "cat.gif Stored\n\nnever.gif Read\n"));
  w.pathField().setText(dir.file("bad.bbs"));
  {
    pf::test::Prompts prompts;
    prompts.message(kImportTitle, pf::Answer::Ok);
    w.doAction("OK");
    EXPECT_EQ(prompts.asked().front(), "message: " + kImportTitle + ": File contains bad data; action stopped.");
  }
  pf::test::pump(20);
  ASSERT_NE(open[slot], nullptr);
  EXPECT_EQ(descriptionOf("cat.gif"), "Stored");
  // Turns the box on again, so that Cancel has a changed value to store.
  w.onlyNewBox().click();
  w.control(I::kCancel)->dispatchCommand(w.id() + I::kCancel);
  EXPECT_TRUE(closed(slot));
  EXPECT_EQ(options.getInt(kBbsImportOnlyNewKey), 1) << "Cancel stores the box too";
}

}  // namespace
