// The object viewer on a connected database: one file, a list, saving, and its frame.
#include "database/windows/database_object.h"

#include "database/file_list.h"
#include "database/object_view.h"
#include "database_windows_support.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "support/test_keepers.h"

using namespace k5;
using O = ZazDatabaseObject;

namespace {

// Adds three visible attributes, one system attribute and a picture to the connected database. The
// tests reach the viewer through the same hook as the canvas, so they also cover how it is
// created, reused and dropped.
class ObjectViewer : public k5test::DatabaseWindows {
 protected:
  void SetUp() override {
    DatabaseWindows::SetUp();
    // The leading underscore makes this a system attribute. It counts in the database but gets no
    // box, so the viewer shows three boxes for four attributes.
    db->bits().addAttribute("_sys", 0);
    for (const char* n : {"cats", "dogs", "birds"}) db->bits().addAttribute(n, 0);
    db->bits().setNumBits(64);
    picture = k5::test::numberedKeeper(40, 30, {.raw24 = true});
    // No test creates this file on disk; the viewer is handed the name and the picture in memory.
    picture->setFileName("/pics/tabby.jpg");
  }
  void TearDown() override {
    // The base class runs the close hooks, which save and drop the viewer. The picture goes last
    // because the viewer was given a plain pointer to it and its window may live until the queue
    // has run.
    DatabaseWindows::TearDown();
    settle();
    picture.reset();
  }
  // As the canvas's "attributes" asks for it.
  O& show(const std::string& path) {
    objectViewerHook()(path, picture.get());
    EXPECT_TRUE(_LatchedObjectViewer);
    return *_LatchedObjectViewer;
  }
  std::unique_ptr<image_keeper> picture;
};

}  // namespace

TEST_F(ObjectViewer, ShowsAFileTheDatabaseDidNotKnowAndItsBoxes) {
  O& v = show("/pics/tabby.jpg");
  auto* frame = dynamic_cast<ZazDatabaseObjectWindow*>(v.parent());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->id(), 8500);
  EXPECT_EQ(frame->title(), "Vorn K5 Database Object");
  EXPECT_EQ(v.id(), 32776);
  // The constants serve twice, as child index and as offset from the viewer's own id.
  for (int k = O::kInformationBox; k <= O::kDescription; ++k) EXPECT_EQ(v.child(k)->id(), 32776 + k) << k;
  std::int32_t oi = db->files().findFileOI("tabby.jpg");
  // Object ids start above 0, and 0 stands for no single object, as the list and the refused file
  // below show.
  ASSERT_GT(oi, 0) << "showing a file catalogues it";
  EXPECT_EQ(v.objectId(), oi);
  EXPECT_EQ(v.fieldText(O::kObjectId), "[" + std::to_string(oi) + "]");
  EXPECT_EQ(v.fieldText(O::kName), "tabby.jpg");
  EXPECT_EQ(v.fieldText(O::kFolder), "/pics/");
  // Cataloguing by name alone stores no image data, so the size, format and dimension fields have
  // nothing to show and the size label stays hidden.
  EXPECT_EQ(v.fieldText(O::kDims), "0x0");
  EXPECT_EQ(v.fieldText(O::kFormat), "Unavailable");
  EXPECT_FALSE(v.child(O::kSizeLabel)->isVisible());
  EXPECT_FALSE(v.child(O::kAdvanced)->isEnabled());
  EXPECT_FALSE(v.description().isReadOnly());
  ASSERT_EQ(v.boxCount(), 3) << "system attributes get no box";
  EXPECT_FALSE(v.boxesThreeState());
  EXPECT_EQ(v.box(0)->text(), "cats");
  EXPECT_EQ(v.box(0)->id(), 100);
  // One column for each full 150 of width, but at least one. A view 400 wide has two, which puts
  // the second box at 5 + 150 = 155; one narrower than 300 has one column and the second box is
  // back at 5.
  int columns = std::max(1, v.viewport().viewSize().width / 150);
  EXPECT_EQ(v.box(1)->rect().x, columns > 1 ? 155 : 5);
  EXPECT_TRUE(v.preview().isReadOnly());
  EXPECT_TRUE(v.preview().is7070());
  EXPECT_EQ(&show("/pics/tabby.jpg"), &v) << "one viewer at a time";
  v.repaintNow();
  pf::test::snapshot(*frame, snapshotPath("database_object_window.png"));
}

TEST_F(ObjectViewer, EditsAreSavedOnceWhenTheFrameCloses) {
  O& v = show("/pics/tabby.jpg");
  // Copied now, because the viewer is gone by the end of the test.
  std::int32_t oi = v.objectId();
  v.box(1)->click();
  v.description().type("a cat");
  // The save happens inside this call, so the database can be read at once; the window itself goes
  // only in settle().
  v.doAction("OK");
  EXPECT_EQ(db->bits().getBit("dogs", oi), 1);
  EXPECT_EQ(db->bits().getBit("cats", oi), 0);
  EXPECT_EQ(db->files().fileDesc(oi), "a cat");
  settle();
  EXPECT_EQ(_LatchedObjectViewer, nullptr);
}

TEST_F(ObjectViewer, ADescriptionSavedByAResizeStaysInTheField) {
  O& v = show("/pics/tabby.jpg");
  v.description().type("kept");
  // A resize saves the edits and lays the viewer out again, and the text must survive that. The
  // frame is also held to a least size of 538 by 386.
  v.doAction("resize");
  EXPECT_EQ(v.description().text(), "kept");
  EXPECT_EQ(db->files().fileDesc(v.objectId()), "kept");
  EXPECT_GE(v.size().width, 538);
  EXPECT_GE(v.size().height, 386);
}

TEST_F(ObjectViewer, AListGetsThreeStateBoxesAndSetsEveryFile) {
  O& v = show("/pics/tabby.jpg");
  std::int32_t known = v.objectId();
  pf::CheckBox* single = v.box(0);
  auto list = std::make_unique<ZazFileList>();
  list->add(std::string("/pics/tabby.jpg"));
  list->add(std::string("/pics/new1.jpg"));
  list->add(std::string("/other/new2.jpg"));
  // The viewer takes ownership of the list. From here the boxes speak for three files, so the
  // fields of a single file show MUL or dashes and the description cannot be edited.
  v.represent(std::move(list));
  EXPECT_EQ(v.objectId(), 0);
  EXPECT_EQ(v.fieldText(O::kObjectId), "MUL");
  EXPECT_EQ(v.fieldText(O::kName), "---");
  EXPECT_TRUE(v.description().isReadOnly());
  ASSERT_EQ(v.boxCount(), 3);
  EXPECT_TRUE(v.boxesThreeState());
  EXPECT_EQ(v.box(0)->mark(), pf::CheckBox::Mark::Indeterminate);
  (void)single;
  // Only this box is given a definite mark; the other two stay indeterminate and must leave their
  // attributes alone.
  v.box(2)->setMark(pf::CheckBox::Mark::Checked);
  v.doAction("saveBits");
  // Two of the three files were unknown at the start, so a valid id for each also shows that they
  // were catalogued on the way.
  for (const char* name : {"tabby.jpg", "new1.jpg", "new2.jpg"}) {
    std::int32_t oi = db->files().findFileOI(name);
    ASSERT_GT(oi, 0) << name;
    EXPECT_EQ(db->bits().getBit("birds", oi), 1) << name;
    EXPECT_EQ(db->bits().getBit("cats", oi), 0) << "an indeterminate box changes nothing";
  }
  pf::CheckBox* listBox = v.box(0);
  v.doAction("refresh");
  EXPECT_EQ(v.box(0), listBox) << "same count and kind: the boxes are moved, not made again";
  // A fourth visible attribute changes the count, so this refresh cannot keep the old set of
  // boxes.
  db->bits().addAttribute("fish", 0);
  v.doAction("refresh");
  EXPECT_EQ(v.boxCount(), 4);
  v.represent(nullptr, "/pics/tabby.jpg", picture.get(), known);
  EXPECT_FALSE(v.boxesThreeState()) << "back to one file: two-state boxes again";
  // The box for birds, set through the list above, now read back for the one file.
  EXPECT_EQ(v.box(2)->isSelected(), true);
}

TEST_F(ObjectViewer, AFileTheDatabaseWillNotTakeShowsPlaceholdersAndWritesNothing) {
  // With its extension the name is 204 characters long, which the database refuses.
  std::string path = "/pics/" + std::string(200, 'n') + ".jpg";
  O& v = show(path);
  EXPECT_EQ(v.objectId(), 0);
  EXPECT_EQ(v.fieldText(O::kObjectId), "---");
  EXPECT_EQ(v.fieldText(O::kName), "---");
  EXPECT_EQ(v.boxCount(), 0);
  EXPECT_TRUE(boardSays("The database could not catalogue " + path));
  // Counted after the viewer has opened, so the comparison covers the save alone. With object id 0
  // the save has nothing to write to.
  long before = db->fileCount();
  v.doAction("saveBits");
  EXPECT_EQ(db->fileCount(), before);
}

TEST_F(ObjectViewer, ManyAttributesNeedNoFixedRoomAndScroll) {
  for (int i = 0; i < 300; ++i) db->bits().addAttribute("a" + std::to_string(i), 0);
  O& v = show("/pics/tabby.jpg");
  // The 300 new ones and the three from SetUp; the system attribute is again left out.
  EXPECT_EQ(v.boxCount(), 303);
  // The expected canvas comes from the same layout function, given the view size found at run
  // time, so the check holds for whatever size the frame opened with. The canvas must be higher
  // than the view, or there would be nothing to scroll.
  AttributeBoxLayout want = attributeBoxLayout(v.viewport().viewSize(), 303);
  EXPECT_EQ(v.viewport().canvas().size().height, want.canvas.height);
  EXPECT_GT(want.canvas.height, v.viewport().viewSize().height);
}

TEST_F(ObjectViewer, TheFrameRemembersItsRectangle) {
  O& v = show("/pics/tabby.jpg");
  auto* frame = static_cast<pf::Frame*>(v.parent());
  pf::Rect r = frame->rect();
  // Takes 20 from y and adds 20 to the height, so y + height stays the same while the other edges
  // move.
  frame->setRect({r.x + 10, r.y - 20, r.width + 40, r.height + 20});
  pf::test::pump(20);
  EXPECT_EQ(options.getInt("databaseObjectWindowWidth"), frame->rect().width);
  // Read back from the frame and kept by value, since the frame is destroyed before the
  // comparison.
  pf::Rect moved = frame->rect();
  v.doAction("OK");
  settle();
  O& again = show("/pics/tabby.jpg");
  EXPECT_EQ(again.parent()->rect(), moved);
}

TEST_F(ObjectViewer, ADisconnectSavesFirstAndLeavesNothingForTheNextDatabase) {
  O& v = show("/pics/tabby.jpg");
  std::int32_t oi = v.objectId();
  v.box(0)->click();
  // Runs the hooks by hand while the database is still connected, which is the only time the save
  // can work. The global must be null straight after them, before the queue has run.
  for (auto& hook : shellServices().beforeDatabaseClose) hook();
  EXPECT_EQ(db->bits().getBit("cats", oi), 1) << "saved before the database goes";
  EXPECT_EQ(_LatchedObjectViewer, nullptr);
  settle();
}

TEST_F(ObjectViewer, TheImageFieldsAreReadAgainOnceTheIconLoadHasCatalogued) {
  O& v = show("/pics/tabby.jpg");
  // Typed but not saved, to show that reading the image fields again leaves the description alone.
  v.description().type("an edit");
  // What the icon load's cataloguing stores for the file.
  auto record = db->files().findFile(v.objectId());
  ASSERT_TRUE(record);
  record->setWidth(640), record->setHeight(480), record->setFormatName("JPEG"), record->setFileSize(12345);
  // Written behind the viewer's back: the fields still show the old values until onPreviewLoaded()
  // reads the record again.
  ASSERT_TRUE(db->files().updateFileInfo(*record, false));
  v.onPreviewLoaded();
  EXPECT_EQ(v.fieldText(O::kDims), "640x480");
  EXPECT_EQ(v.fieldText(O::kFormat), "JPEG");
  EXPECT_EQ(v.fieldText(O::kSize), "12345");
  EXPECT_TRUE(v.child(O::kSizeLabel)->isVisible());
  EXPECT_EQ(v.description().text(), "an edit") << "the edit not saved yet stays";
  v.doAction("refresh");
  EXPECT_EQ(v.fieldText(O::kDims), "640x480") << "a refresh shows the record as read again";
}
