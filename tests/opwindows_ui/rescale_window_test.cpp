// The rescale window with the main window and the editor, offscreen: opening from the main window on
// the current editor's image, the fields kept in step as they lose the focus, Rescale making a new
// 24-bit editor and closing, a size too large keeping the window open.
#include "opwindows/rescale_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/status.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_fixture.h"
#include "opwindows/smooth_rescale.h"
#include "platform/os/files.h"
#include "platform/ui/frame.h"

using namespace k5;

namespace {

// Initialised before main runs, so it holds the folder the test program was started from; the
// snapshot below is written there.
const std::string kBuildFolder = pf::currentFolder();

class RescaleWindow : public k5::test::EditorFixture {
 protected:
  // The rescale window is installed first, so that it is already in place when the base set-up
  // runs.
  void SetUp() override {
    installRescaleWindow();
    EditorFixture::SetUp();
  }
  void TearDown() override {
    // A test may end with rescale windows still open. They are picked out by their type and
    // deleted before the base class takes down the rest.
    for (pf::Frame* f : pf::Frame::frames())
      if (dynamic_cast<ZazRescaleWindow*>(f)) delete f;
    EditorFixture::TearDown();
  }
  // An editor on the keeper, made the current one.
  editor_window* editorOn(image_keeper* keeper) {
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(keeper, 0);
    e->setImageSize();
    settle();
    return e;
  }
  std::vector<ZazRescaleWindow*> windows() {
    std::vector<ZazRescaleWindow*> out;
    for (pf::Frame* f : pf::Frame::frames())
      if (auto* w = dynamic_cast<ZazRescaleWindow*>(f)) out.push_back(w);
    return out;
  }
  // Goes through the main window's action, as a user would, then takes the last rescale window in
  // the frame list as the new one. Gives null when no such window is open. If the action opened
  // nothing while an older window stood, that older one would come back.
  ZazRescaleWindow* openOne() {
    main->doAction("rescale");
    pf::test::pump(10);
    auto all = windows();
    return all.empty() ? nullptr : all.back();
  }
  // Types into the field and moves the focus on, as a user leaving it does.
  void leave(ZazRescaleWindow* w, pf::EntryField& field, const std::string& text) {
    // The field has to gain the focus before it can lose it, so the window is raised and the focus
    // awaited before typing.
    w->raise();
    field.setFocus();
    EXPECT_TRUE(pf::test::pump([&] { return field.hasFocus(); }, 3000));
    field.setText("");
    field.type(text);
    // Leaving the width field goes to the height field, and leaving one of the others goes to the
    // width field, so the target is never the field just typed into.
    pf::EntryField& other = &field == &w->widthField() ? w->heightField() : w->widthField();
    other.setFocus();
    // The focus moves once the window system has made the window active, which a busy machine delays.
    EXPECT_TRUE(pf::test::pump([&] { return other.hasFocus(); }, 3000));
    pf::test::pump(5);
  }
  // The flag is shared with the callback because it is read after the frame is gone. Call this
  // before the click that closes the frame, or the closing is missed.
  static std::shared_ptr<bool> watch(pf::Frame* f) {
    auto destroyed = std::make_shared<bool>(false);
    f->setDestroyedCallback([destroyed] { *destroyed = true; });
    return destroyed;
  }
  // The main window gives its current editor as an EditorLink. Each editor is cast to that base
  // before comparing, which gets back the full editor_window, or null when none matches.
  editor_window* current() {
    EditorLink* link = main->currentEditorWindow();
    for (editor_window* e : editors())
      if (static_cast<EditorLink*>(e) == link) return e;
    return nullptr;
  }
};

}  // namespace

TEST_F(RescaleWindow, OpensOnTheCurrentEditorsImageWithItsSizeAndAHundredPercent) {
  EXPECT_EQ(openOne(), nullptr) << "no editor, no window";
  editorOn(k5::test::pictureKeeper(640, 480));
  ZazRescaleWindow* w = openOne();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->id(), 5900);
  EXPECT_EQ(w->title(), "Vorn K5 Rescale");
  EXPECT_EQ(w->size(), (pf::Size{698, 338}));
  EXPECT_EQ(w->widthField().text(), "640");
  EXPECT_EQ(w->heightField().text(), "480");
  EXPECT_EQ(w->widthPercentField().text(), "100.0");
  EXPECT_EQ(w->heightPercentField().text(), "100.0");
  EXPECT_EQ(w->rescaleButton().id(), 5920);
  EXPECT_EQ(w->dismissButton().text(), "Dismiss");
  ASSERT_TRUE(w->preview().boundKeeper());
  EXPECT_EQ(w->preview().boundKeeper()->width(), 640);
  // The hidden controls are made and never shown.
  for (pf::Window* c : {static_cast<pf::Window*>(&w->expandBox()), static_cast<pf::Window*>(&w->keepAspectBox()),
                        static_cast<pf::Window*>(&w->cloneAndRescaleButton())})
    EXPECT_FALSE(c->isVisible()) << c->id();
  EXPECT_EQ(w->cloneAndRescaleButton().id(), 5921);
  ASSERT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/rescale_window.png"));
  // Several at once.
  ZazRescaleWindow* second = openOne();
  // Tells a second window from the first one being handed back by openOne.
  EXPECT_NE(second, w);
  EXPECT_EQ(windows().size(), 2u);
  auto closed = watch(second);
  second->dismissButton().click();
  // The closing is awaited by pumping events until the flag turns true, for at most three seconds;
  // the window is not touched after that.
  EXPECT_TRUE(pf::test::pump([&] { return *closed; }, 3000));
  EXPECT_EQ(windows().size(), 1u);
}

TEST_F(RescaleWindow, LeavingAFieldKeepsItsPartnerInStepAndTheOtherSideAlone) {
  editorOn(k5::test::pictureKeeper(640, 480));
  ZazRescaleWindow* w = openOne();
  ASSERT_TRUE(w);
  // 320 of the source's 640 is 50.0 percent, and the height pair must not follow.
  leave(w, w->widthField(), "320");
  EXPECT_EQ(w->widthPercentField().text(), "50.0");
  EXPECT_EQ(w->heightField().text(), "480");
  EXPECT_EQ(w->heightPercentField().text(), "100.0");
  // The other direction, from percent to pixels: 25 percent of 480 is 120, while the width keeps
  // the 320 typed before.
  leave(w, w->heightPercentField(), "25");
  EXPECT_EQ(w->heightField().text(), "120");
  EXPECT_EQ(w->widthField().text(), "320");
  leave(w, w->widthField(), "+10");  // from the 320 the field accepted
  EXPECT_EQ(w->widthField().text(), "330");
  // 40000 is cut to 30000, and the percentage follows the cut value: 30000 / 640 * 100 = 4687.5.
  leave(w, w->widthField(), "40000");
  EXPECT_EQ(w->widthField().text(), "30000");
  EXPECT_EQ(w->widthPercentField().text(), "4687.5");
}

TEST_F(RescaleWindow, RescaleOpensANewTwentyFourBitEditorAndLeavesTheSourceAlone) {
  // Three kinds of source, one expected result: a 24-bit image with a full alpha plane.
  for (const char* depth : {"8-bit", "48-bit", "24-bit with opacity"}) {
    SCOPED_TRACE(depth);
    image_keeper* source = k5::test::pictureKeeper(64, 48, std::string(depth) == "24-bit with opacity");
    if (std::string(depth) == "8-bit") source->only8gs();
    if (std::string(depth) == "48-bit") source->only48();
    const Planes before = source->planes();
    editor_window* first = editorOn(source);
    ZazRescaleWindow* w = openOne();
    ASSERT_TRUE(w);
    w->widthPercentField().setText("50");
    // The action is sent by hand in place of a focus change. 50 percent of 64 gives 32; the height
    // is left alone, so the copy below is 32 by 48.
    w->doAction("pctWidthChanged");
    EXPECT_EQ(w->widthField().text(), "32");
    auto closed = watch(w);
    // Editors from the earlier rounds are still open, so the count is compared with the one just
    // before the click.
    const std::size_t editorsBefore = editors().size();
    w->rescaleButton().click();
    ASSERT_TRUE(pf::test::pump([&] { return *closed; }, 3000)) << "Rescale closes the window";
    settle();
    ASSERT_EQ(editors().size(), editorsBefore + 1);
    editor_window* made = current();
    ASSERT_TRUE(made);
    ASSERT_NE(made, first);
    image_keeper* copy = made->ivc().boundKeeper();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width(), 32);
    EXPECT_EQ(copy->height(), 48);
    EXPECT_TRUE(copy->raw24());
    EXPECT_FALSE(copy->raw8() || copy->raw48());
    ASSERT_TRUE(copy->alpha8());
    // One byte for each of the 32 * 48 = 1536 pixels, all 255, even in the round whose source has
    // opacity of its own.
    EXPECT_EQ(*copy->alpha8(), Bytes(32 * 48, 255));
    // The source editor still shows its own, unchanged image.
    EXPECT_EQ(first->ivc().boundKeeper(), source);
    EXPECT_EQ(source->planes().raw8, before.raw8);
    EXPECT_EQ(source->planes().raw24, before.raw24);
    EXPECT_EQ(source->planes().raw48, before.raw48);
    EXPECT_EQ(source->width(), 64);
  }
}

TEST_F(RescaleWindow, ASizeTooLargeKeepsTheWindowOpenAndSaysSo) {
  editorOn(k5::test::pictureKeeper(40, 30));
  ZazRescaleWindow* w = openOne();
  ASSERT_TRUE(w);
  auto& limit = planeByteLimit();
  const auto saved = limit.load();
  // 3000 by 30 is 90000 pixels, or 270000 bytes at 24 bits, well over this lowered limit. That
  // reaches the refusal without a huge image.
  limit = 100000;
  w->widthField().setText("3000");
  w->heightField().setText("0");  // keeps the source's 30
  const std::size_t editorsBefore = editors().size();
  auto closed = watch(w);
  w->rescaleButton().click();
  pf::test::pump(20);
  // The limit is shared beyond this test, so it is put back before the ASSERT below, which could
  // leave the function early.
  limit = saved;
  EXPECT_FALSE(*closed);
  EXPECT_EQ(editors().size(), editorsBefore);
  ASSERT_TRUE(_forsoka);
  bool said = false;
  // The 30 in the message shows that the 0 typed as height was replaced by the source's height
  // before the size was judged.
  for (const auto& line : _forsoka->lines()) said = said || line.text == "Rescale: 3000 \u00d7 30 is too large.";
  EXPECT_TRUE(said);
}

TEST_F(RescaleWindow, WithoutAnImageTheFieldsStayEmptyAndRescaleDoesNothing) {
  editorOn(k5::test::pictureKeeper(10, 10));
  ZazRescaleWindow* w = openOne();
  ASSERT_TRUE(w);
  // Opening on the 10 by 10 image filled the fields, so the width pair is emptied first; text
  // found there later would have come from the calls below.
  w->widthField().setText("");
  w->widthPercentField().setText("");
  w->assignImageKeeper(nullptr);
  EXPECT_EQ(w->widthField().text(), "");
  const std::size_t editorsBefore = editors().size();
  // Sent as actions because two of them belong to controls that are never shown. Each one must
  // cope with a window that has no image.
  w->doAction("rescale");
  w->doAction("absWidthChanged");
  w->doAction("cloneAndRescale");
  w->doAction("keepAspect");
  pf::test::pump(5);
  EXPECT_EQ(editors().size(), editorsBefore);
  EXPECT_EQ(w->widthField().text(), "");
}
