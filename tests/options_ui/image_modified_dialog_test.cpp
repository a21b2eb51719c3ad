// The image-modified dialog offscreen, opened by the main window for a closed editor's modified
// image: its lines and buttons, Save, Save As, Dismiss, the hold on Quit, and a save that fails.
#include "options/image_modified_dialog.h"

#include <gtest/gtest.h>

#include "display/canvas/image_view_canvas.h"
#include "image/windows/file_format_dialog.h"
#include "new_image_fixture.h"
#include "platform/os/files.h"

using namespace k5;
using k5::test::pictureKeeper;

namespace {

// Read at static initialisation, before any fixture exists, so snapshots land in the folder the
// test program started in, whatever folder a fixture works in later.
const std::string kBuildFolder = pf::currentFolder();
constexpr int kQuitItem = 1601;

// Each test gets its dialog from closeModified() and sets watch() on it before the click that may
// close it. Once until() reports the flag, the dialog is deleted and its pointer must not be used,
// so the later checks read the main window and the disk instead.
class ImageModifiedDialog : public k5test::NewImageFixture {
 protected:
  // An editor on a picture with this file and format, modified, then closed: the dialog it leaves.
  ZazDialog* closeModified(const std::string& file, const std::string& format, int w = 40, int h = 30) {
    // The name and format are set before the editor gets the keeper, and touch() comes after the
    // events have settled, so the image is marked modified right before the close.
    image_keeper* k = pictureKeeper(w, h);
    k->setFileName(file);
    k->setFileFormatName(format);
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(k, 0);
    settle();
    k->touch();
    // Counted before the close, so the helper also works with another dialog already open: with
    // one there, exactly two must follow. None or several new ones give nullptr, which stops the
    // calling test at its ASSERT_TRUE. back() relies on the frame list having the newest frame
    // last.
    const std::size_t before = open<ZazDialog>().size();
    e->close();
    settle();
    auto dialogs = open<ZazDialog>();
    return dialogs.size() == before + 1 ? dialogs.back() : nullptr;
  }
};

}  // namespace

TEST_F(ImageModifiedDialog, ANamedImageOffersSaveAndSaveSavesItUnderItsName) {
  const std::string file = dir.file("named.png");
  // Holds are compared with this starting count, so one taken elsewhere before the dialog opened
  // does not upset the test.
  const int holds = main->quitHoldCount();
  ZazDialog* d = closeModified(file, "PNG");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->id(), 13000);
  EXPECT_EQ(d->title(), "Vorn K5 INFORMATION");
  EXPECT_EQ(d->size(), (pf::Size{480, 160}));
  EXPECT_EQ(d->line1().text(), "Image was modified:");
  EXPECT_EQ(d->line2().text(), file);
  EXPECT_TRUE(d->saveButton().isVisible());
  EXPECT_TRUE(d->saveAsButton().isVisible());
  EXPECT_TRUE(d->dismissButton().isVisible());
  EXPECT_EQ(d->saveButton().rect(), (pf::Rect{138, 12, 100, 26}));
  // The 70 x 70 cell at (22, 34) shows the 40 x 30 picture at its own proportions, in its middle.
  const pf::Rect view = d->imageView().rect();
  // The picture is scaled by 70 / 40 = 1.75, so its width fills the cell and its height becomes 30
  // * 1.75 = 52.5. That half pixel has to be rounded, hence the tolerance of 1 on the vertical
  // middle, 34 + 35 = 69.
  EXPECT_EQ(view.x, 22);
  EXPECT_EQ(view.width, 70);
  EXPECT_NEAR(view.y + view.height / 2, 34 + 35, 1);
  EXPECT_TRUE(d->imageView().is7070());
  EXPECT_TRUE(d->imageView().isReadOnly());
  image_keeper* copy = d->imageView().boundKeeper();
  ASSERT_TRUE(copy);
  // The keeper behind the thumbnail still has the full 40 pixels of width, not the 70 of the cell:
  // only the view is scaled.
  EXPECT_EQ(copy->width(), 40);
  EXPECT_EQ(main->quitHoldCount(), holds + 1);
  EXPECT_FALSE(main->menu().isItemEnabled(kQuitItem));
  pf::test::pump(10);
  EXPECT_NE(d->imageView().surface().pixel(35, 20), (pf::Colour{212, 208, 200})) << "the thumbnail is drawn";
  ASSERT_TRUE(pf::test::snapshot(*d, kBuildFolder + "/image_modified_dialog.png"));

  // The flag must be in place before the click, as a callback set after the deletion would touch a
  // dead frame.
  auto closed = watch(d);
  d->saveButton().click();
  EXPECT_TRUE(until(closed)) << "it closes once the file is written";
  settle();
  EXPECT_TRUE(pf::fileExists(file));
  EXPECT_EQ(main->quitHoldCount(), holds);
  EXPECT_TRUE(main->menu().isItemEnabled(kQuitItem));
}

TEST_F(ImageModifiedDialog, ANewImageOffersSaveAsOnlyAndItsFormatIsAskedFor) {
  ZazDialog* d = closeModified("", "");
  ASSERT_TRUE(d);
  // Without a file name there is nothing to put on the second line, so the message moves there and
  // the first stays empty.
  EXPECT_EQ(d->line1().text(), "");
  EXPECT_EQ(d->line2().text(), "Image was modified.");
  EXPECT_FALSE(d->saveButton().isVisible());
  EXPECT_TRUE(d->saveAsButton().isVisible());
  // A cancelled file dialog changes nothing.
  {
    // The answer is queued before the click that needs it, and nullopt stands for Cancel.
    // pending() at 0 shows that the file dialog really was asked for, so the unchanged name below
    // is not just a click that did nothing.
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", std::nullopt);
    d->saveAsButton().click();
    pf::test::pump(10);
    EXPECT_EQ(prompts.pending(), 0u);
  }
  ASSERT_EQ(open<ZazDialog>().size(), 1u);
  EXPECT_EQ(d->image()->fileName(), "");
  // A name chosen: the image has no format yet, so the save-format dialog asks for one and saves it.
  const std::string file = dir.file("new image.png");
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", file);
    d->saveAsButton().click();
    pf::test::pump(10);
  }
  // The chosen name is on the image already while the write still waits for a format, so the
  // dialog is alive here and can be read.
  EXPECT_EQ(d->image()->fileName(), file);
  auto formats = open<ZazFileFormat>();
  ASSERT_EQ(formats.size(), 1u);
  ZazFileFormat* format = formats[0];
  // PNG is looked up by its text, so the order of the formats in the list does not matter.
  for (int i = 0; i < format->formatList().count(); ++i)
    if (format->formatList().itemText(i) == "PNG") format->formatList().select(i);
  auto closed = watch(d);
  EXPECT_TRUE(format->onCommand(ZazFileFormat::kOk));
  EXPECT_TRUE(until(closed));
  settle();
  EXPECT_TRUE(pf::fileExists(file));
}

TEST_F(ImageModifiedDialog, SaveAsWritesTheChosenFileAndRenamesTheCopy) {
  const std::string file = dir.file("first.png"), other = dir.file("other.png");
  ZazDialog* d = closeModified(file, "PNG", 20, 10);
  ASSERT_TRUE(d);
  auto closed = watch(d);
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", other);
    d->saveAsButton().click();
    // The recorded request ends in the current file name, which shows that Save As proposes it to
    // the user.
    EXPECT_EQ(prompts.asked(), (std::vector<std::string>{"save: Save image...: " + file}));
  }
  // Both names are read before until() pumps events, since the dialog may be deleted during that
  // pump.
  EXPECT_EQ(d->image()->fileName(), other);
  EXPECT_EQ(d->imageView().boundKeeper()->imageName(), other);
  EXPECT_TRUE(until(closed));
  settle();
  EXPECT_TRUE(pf::fileExists(other));
  // The picture was made in memory under this name and not written there, so a file here could
  // only come from Save As writing to the old name as well.
  EXPECT_FALSE(pf::fileExists(file));
}

TEST_F(ImageModifiedDialog, ASaveThatFailsKeepsTheDialogForSaveAs) {
  // The folder does not exist, so writing the file has to fail.
  const std::string nowhere = dir.file("no such folder/lost.png");
  ZazDialog* d = closeModified(nowhere, "PNG");
  ASSERT_TRUE(d);
  {
    pf::test::Prompts prompts;
    prompts.message("Vorn Save Export", pf::Answer::Ok);
    d->saveButton().click();
    settle();
    EXPECT_EQ(prompts.asked(), (std::vector<std::string>{"message: Vorn Save Export: File could not be saved."}));
  }
  // An ASSERT, because the lines below go on using d, which would be dangling if the failed save
  // had closed the dialog.
  ASSERT_EQ(open<ZazDialog>().size(), 1u) << "the image is still there";
  // The saving state has to be cleared and both buttons enabled again, or the user could not try
  // another place for the image.
  EXPECT_FALSE(d->saving());
  EXPECT_TRUE(d->saveButton().isEnabled());
  EXPECT_TRUE(d->saveAsButton().isEnabled());
  const std::string found = dir.file("found.png");
  auto closed = watch(d);
  {
    // Only a file name is queued: the image still has its PNG format from closeModified(), so no
    // format has to be chosen this time.
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", found);
    d->saveAsButton().click();
  }
  EXPECT_TRUE(until(closed));
  settle();
  EXPECT_TRUE(pf::fileExists(found));
}

TEST_F(ImageModifiedDialog, TwoDialogsHoldQuitUntilBothAreClosedAndDismissWritesNothing) {
  const int holds = main->quitHoldCount();
  const std::string a = dir.file("a.png"), b = dir.file("b.png");
  ZazDialog* first = closeModified(a, "PNG");
  ZazDialog* second = closeModified(b, "PNG");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  // The second dialog must not lie exactly over the first, or the user would see only one of the
  // two images waiting.
  EXPECT_NE(first->rect().position(), second->rect().position());
  // Each dialog takes a hold of its own. The count goes from holds + 2 to holds + 1 to holds, and
  // Quit is enabled again only at the last step, so closing one dialog cannot give up the other's
  // image.
  EXPECT_EQ(main->quitHoldCount(), holds + 2);
  auto firstGone = watch(first);
  first->dismissButton().click();
  EXPECT_TRUE(until(firstGone));
  EXPECT_EQ(main->quitHoldCount(), holds + 1);
  EXPECT_FALSE(main->menu().isItemEnabled(kQuitItem));
  auto secondGone = watch(second);
  second->close();  // the frame's own close
  EXPECT_TRUE(until(secondGone));
  settle();
  EXPECT_EQ(main->quitHoldCount(), holds);
  EXPECT_TRUE(main->menu().isItemEnabled(kQuitItem));
  EXPECT_FALSE(pf::fileExists(a));
  EXPECT_FALSE(pf::fileExists(b));
}
