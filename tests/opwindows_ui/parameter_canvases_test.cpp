// The parameter canvases offscreen: their children, what "perform" binds and computes, what it says
// when it computes nothing, the live results, and the canvases inside their operation windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "display/editor/editor_fixture.h"
#include "operations/routines.h"
#include "opwindows/parameter_canvases.h"
#include "platform/ui/testing.h"
#include "shell/main_window_k5.h"
#include "support/temp_dir.h"
#include "support/test_keepers.h"

#include "operations_window_fixture.h"

namespace k5::test {
namespace {

// The canvases under test sit directly on a bare host canvas, or inside operation windows opened
// through the base fixture. The helpers build canvases, give previews known pictures and read
// pixels back, so a test can set its images, send "perform" and compare the destination, the
// outcome and the board's lines.
class ParameterCanvases : public OperationsWindowFixture {
 protected:
  void SetUp() override {
    OperationsWindowFixture::SetUp();
    host = std::make_unique<pf::Canvas>(900, nullptr, pf::Rect{0, 0, 600, 400});
  }
  // The host goes before the base fixture takes its own things down. Canvases from make() are held
  // by the tests' local variables and so are gone before their parent.
  void TearDown() override {
    settle();
    host.reset();
    OperationsWindowFixture::TearDown();
  }
  // The host serves as both window arguments of the constructor. The children come from
  // initializePart(), a separate step after construction, so a canvas built without it isn't ready
  // for these checks.
  template <class C>
  std::unique_ptr<C> make() {
    auto c = std::make_unique<C>(ZazParameterCanvas::kRowId, host.get(), host.get());
    c->initializePart();
    return c;
  }
  // Counts lines equal to the whole text, so a test can tell one message from the same message
  // given twice.
  int boardCount(const std::string& text) const {
    int n = 0;
    for (const std::string& t : board()) n += t == text;
    return n;
  }
  // A keeper the preview holds from now on.
  static image_keeper* put(image_view_canvas* preview, std::unique_ptr<image_keeper> k) {
    // From here the raw pointer is borrowed: it is good while a preview or another holder keeps
    // the keeper. A test that replaces the image and still wants the old one must take its own
    // hold first.
    image_keeper* raw = k.release();
    preview->setImageKeeper(raw, 0);
    return raw;
  }
  static image_keeper* put(image_view_canvas* preview, int w, int h, int seed = 0) {
    return put(preview, numberedKeeper(w, h, {.raw24 = true}, seed));
  }
  // The numbered picture supplies only the size and the buffer; each pixel's three bytes are then
  // overwritten. Bytes are packed three to a pixel with no padding between rows.
  static std::unique_ptr<image_keeper> flat(int w, int h, int r, int g, int b) {
    auto k = numberedKeeper(w, h, {.raw24 = true});
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
      (*k->mutableRaw24())[3 * i] = static_cast<std::uint8_t>(r);
      (*k->mutableRaw24())[3 * i + 1] = static_cast<std::uint8_t>(g);
      (*k->mutableRaw24())[3 * i + 2] = static_cast<std::uint8_t>(b);
    }
    return k;
  }
  // Row 0 is the bottom row of the picture, since rows are stored bottom-up. For a picture 17
  // wide, (5, 3) with c = 0 is byte 3 * (3 * 17 + 5) = 168.
  static int at(const image_keeper& k, int x, int y, int c) {
    return (*k.raw24())[3 * (static_cast<std::size_t>(y) * k.width() + x) + c];
  }
  // Returns a copy, so a "before" taken with it doesn't change when the keeper does.
  static std::vector<std::uint8_t> pixels(const image_keeper& k) { return {k.raw24()->begin(), k.raw24()->end()}; }

  std::unique_ptr<pf::Canvas> host;
};

// --- Children -------------------------------------------------------------------------------------------

struct Expected {
  // Serves as both the child's index and the distance of its id from the canvas's 101: offset 7
  // must have id 108.
  int offset;
  pf::Rect rect;
  std::string text;
};

// The list may leave children out, but count must match the full number. A failed ASSERT leaves
// this helper and not the calling test, which carries on with its own checks.
void expectChildren(const ZazParameterCanvas& c, const std::vector<Expected>& children, int count) {
  EXPECT_EQ(c.id(), 101);
  ASSERT_EQ(c.childCount(), count);
  for (const Expected& e : children) {
    SCOPED_TRACE(e.offset);
    pf::Window* w = c.child(e.offset);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->id(), 101 + e.offset);
    EXPECT_EQ(w->rect(), e.rect);
    // An empty expected text means that the text isn't checked, not that it must be empty.
    if (!e.text.empty()) {
      EXPECT_EQ(w->text(), e.text);
    }
  }
}

TEST_F(ParameterCanvases, EachCanvasBuildsItsChildrenAtTheirPlacesWithTheirTexts) {
  {
    auto c = make<ZazMergeCanvas>();
    EXPECT_EQ(c->rect(), (pf::Rect{30, 325, 410, 151}));
    expectChildren(*c,
                   {{1, {11, 8, 389, 136}, "Source Channels & Destination"},
                    {2, {313, 23, 70, 70}, ""},
                    {5, {25, 23, 70, 70}, ""},
                    {6, {25, 98, 70, 14}, "Red"},
                    {7, {112, 98, 70, 14}, "Green"},
                    {8, {199, 98, 70, 14}, "Blue"},
                    {9, {313, 98, 70, 14}, "Dest"},
                    {10, {281, 46, 23, 27}, ">>"}},
                   10);
    EXPECT_EQ(c->operationName(), "CombineRGB");
    EXPECT_EQ(c->destinationPreview(), c->child(2));
    // The merge canvas numbers its sources against the order of its children: source 0 is child 5,
    // above the label "Red", and source 2 is child 3. The separating canvas below runs the other
    // way, beginning at child 4.
    EXPECT_EQ(c->sourcePreview(0), c->child(5));
    EXPECT_EQ(c->sourcePreview(2), c->child(3));
  }
  {
    auto c = make<ZazSeparateCanvas>();
    EXPECT_EQ(c->rect(), (pf::Rect{30, 345, 410, 151}));
    expectChildren(*c,
                   {{1, {11, 8, 389, 136}, "Source & Destination Channels"},
                    {2, {25, 25, 70, 70}, ""},
                    {3, {106, 48, 25, 25}, ">>"},
                    {7, {139, 98, 70, 14}, "Red"},
                    {9, {313, 98, 70, 14}, "Blue"},
                    {10, {25, 98, 70, 14}, "Source"}},
                   10);
    EXPECT_EQ(c->operationName(), "SplitRGB");
    EXPECT_EQ(c->sourcePreview(), c->child(2));
    EXPECT_EQ(c->destinationPreview(0), c->child(4));
  }
  {
    auto c = make<ZazMergerCanvas>();
    EXPECT_EQ(c->rect(), (pf::Rect{30, 215, 343, 259}));
    expectChildren(*c,
                   {{1, {11, 14, 318, 238}, "Source, Control & Destination"},
                    {3, {24, 134, 70, 70}, ""},
                    {4, {26, 209, 70, 14}, "Source W"},
                    {8, {26, 108, 70, 14}, "Source B"},
                    {10, {129, 158, 70, 14}, "Control"},
                    {12, {101, 82, 23, 27}, ">>"}},
                   12);
    EXPECT_EQ(c->operationName(), "Merger");
    EXPECT_EQ(c->whiteSourcePreview(), c->child(3));
    EXPECT_EQ(c->blackSourcePreview(), c->child(7));
    EXPECT_EQ(c->controlPreview(), c->child(9));
  }
  {
    auto c = make<ZazCropperCanvas>();
    EXPECT_EQ(c->rect(), (pf::Rect{30, 325, 408, 150}));
    // correctEFs makes the entries 22 high, 2 right and 4 narrower.
    expectChildren(*c,
                   {{1, {11, 10, 385, 133}, "Source & Destination"},
                    {6, {108, 48, 23, 27}, ">>"},
                    {7, {227, 51, 160, 63}, "Origin"},
                    {8, {247, 65, 56, 22}, ""},
                    {9, {314, 65, 56, 22}, ""}},
                   9);
    EXPECT_EQ(c->originXField().limit(), 5);
    EXPECT_EQ(c->originYField().limit(), 5);
    EXPECT_EQ(c->operationName(), "Cropper");
  }
  {
    auto c = make<ZazRotateCanvas>();
    EXPECT_EQ(c->rect(), (pf::Rect{30, 326, 387, 149}));
    expectChildren(*c,
                   {{4, {26, 99, 70, 12}, "Source"},
                    {5, {140, 99, 70, 12}, "Dest"},
                    {7, {288, 29, 71, 22}, ""},
                    {8, {214, 26, 66, 27}, "Angle:"},
                    {9, {291, 61, 60, 60}, ""}},
                   9);
    // Child 9 is built, placed and counted like the others, but it starts hidden.
    EXPECT_FALSE(c->child(9)->isVisible());
    EXPECT_EQ(static_cast<pf::Canvas*>(c->child(9))->background(), (pf::Colour{233, 233, 233}));
    EXPECT_EQ(c->angleField().limit(), 0);
    EXPECT_EQ(c->operationName(), "Rotate");
    // The canvas's font, and the monospaced one over the previews.
    EXPECT_EQ(c->shownFont().family, "DejaVu Sans");
    EXPECT_EQ(c->shownFont().pixelSize, 12);
    EXPECT_TRUE(c->shownFont().bold);
    EXPECT_EQ(c->child(8)->shownFont().family, "DejaVu Sans");
    EXPECT_EQ(c->child(4)->shownFont().family, "DejaVu Sans Mono");
    EXPECT_EQ(c->child(4)->shownFont().pixelSize, 13);
    EXPECT_EQ(c->background(), (pf::Colour{204, 204, 204}));
    for (image_view_canvas* p : c->previewsInSlotOrder()) {
      EXPECT_TRUE(p->is7070());
      EXPECT_TRUE(p->imageKeeper()->isQZ());
    }
  }
}

TEST_F(ParameterCanvases, TheChannelCanvasesNameTheirInksAfterBeCym) {
  auto merge = make<ZazMergeCanvas>();
  // The action changes the labels and the operation's name together. The labels read Cyan, Yellow,
  // Magenta in the places of Red, Green, Blue, and both stay until another recognised action
  // changes them.
  merge->doAction("beCYM");
  EXPECT_EQ(merge->child(6)->text(), "Cyan");
  EXPECT_EQ(merge->child(7)->text(), "Yellow");
  EXPECT_EQ(merge->child(8)->text(), "Magenta");
  EXPECT_EQ(merge->operationName(), "CombineCYM");
  merge->doAction("BeRGB");  // names are compared exactly
  EXPECT_EQ(merge->operationName(), "CombineCYM");
  merge->doAction("beRGB");
  EXPECT_EQ(merge->child(6)->text(), "Red");
  auto split = make<ZazSeparateCanvas>();
  split->doAction("beCYM");
  EXPECT_EQ(split->child(7)->text(), "Cyan");
  EXPECT_EQ(split->child(9)->text(), "Magenta");
  EXPECT_EQ(split->operationName(), "SplitCYM");
}

// --- Perform --------------------------------------------------------------------------------------------

TEST_F(ParameterCanvases, AFreshPerformBindsThePlaceholdersChangesNothingAndSaysSo) {
  auto c = make<ZazMergerCanvas>();
  // Performing gives the canvas an image user whose slots follow the previews' order. It is bound
  // even though all four previews still show placeholders; the missing images show up in the
  // outcome and on the board.
  c->doAction("perform");
  ASSERT_NE(c->imageUser(), nullptr);
  EXPECT_EQ(c->imageUser()->name(), "Merger");
  EXPECT_FALSE(c->imageUser()->multitasking());
  std::vector<image_view_canvas*> previews = c->previewsInSlotOrder();
  ASSERT_EQ(previews.size(), 4u);
  for (int slot = 0; slot < 4; ++slot) {
    image_keeper* k = c->imageUser()->slot(slot);
    EXPECT_EQ(k, previews[static_cast<std::size_t>(slot)]->imageKeeper());
    EXPECT_TRUE(k->isQZ());
    // The binding runs both ways: the user's slot points to the keeper, and the keeper lists the
    // user among those to tell of changes.
    const auto& users = k->users();
    EXPECT_NE(std::find(users.begin(), users.end(), c->imageUser()), users.end());
  }
  EXPECT_EQ(c->lastOutcome(), SpecialOutcome::placeholder);
  EXPECT_EQ(boardCount("Merger: an image is missing (the placeholder is shown)."), 1);
  // The same user serves the next perform.
  image_user* user = c->imageUser();
  c->doAction("perform");
  EXPECT_EQ(c->imageUser(), user);
}

TEST_F(ParameterCanvases, CombiningFromASourceOfAnotherSizeChangesNothingAndSaysSoOnce) {
  auto c = make<ZazMergeCanvas>();
  image_keeper* dest = put(c->destinationPreview(), flat(100, 80, 9, 9, 9));
  // One source is a single row too tall while the other two fit. That is enough to refuse the
  // whole operation, with no channel written.
  put(c->sourcePreview(0), 100, 81);
  put(c->sourcePreview(1), 100, 80);
  put(c->sourcePreview(2), 100, 80);
  const std::vector<std::uint8_t> before = pixels(*dest);
  c->doAction("perform");
  EXPECT_EQ(pixels(*dest), before);
  EXPECT_EQ(c->lastOutcome(), SpecialOutcome::sizesDiffer);
  // A later change of a source recomputes nothing either, and adds no line.
  c->sourcePreview(1)->imageKeeper()->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 9, 9);
  EXPECT_EQ(pixels(*dest), before);
  // The count is still one after both the perform and the later change to a source, so the live
  // path doesn't repeat the message.
  EXPECT_EQ(boardCount("Combine Color Channels: the images differ in size."), 1);
}

TEST_F(ParameterCanvases, SplittingAndCombiningTheThreeChannelsGivesBackTheColours) {
  auto split = make<ZazSeparateCanvas>();
  image_keeper* source = put(split->sourcePreview(), 17, 11, 40);
  std::vector<image_keeper*> channels;
  // The destinations start at 200 in all channels, so the zero found below proves that splitting
  // clears the two other channels instead of leaving them alone.
  for (int n = 0; n < 3; ++n) channels.push_back(put(split->destinationPreview(n), flat(17, 11, 200, 200, 200)));
  split->doAction("perform");
  EXPECT_EQ(split->lastOutcome(), SpecialOutcome::done);
  // At (5, 3) the numbered source holds 5, 3 and 47: the column in red, the row in green. Each
  // destination keeps one of these in its own channel.
  EXPECT_EQ(at(*channels[0], 5, 3, 0), 5);
  EXPECT_EQ(at(*channels[0], 5, 3, 1), 0);
  EXPECT_EQ(at(*channels[1], 5, 3, 1), 3);
  EXPECT_EQ(at(*channels[2], 5, 3, 2), 47);

  auto merge = make<ZazMergeCanvas>();
  image_keeper* back = put(merge->destinationPreview(), flat(17, 11, 0, 0, 0));
  // The split's results are shared, not copied: each keeper is now both a destination there and a
  // source here. At (5, 3) the three parts 5, 3 and 47 join to the source's pixel again.
  for (int n = 0; n < 3; ++n) merge->sourcePreview(n)->setImageKeeper(channels[static_cast<std::size_t>(n)], 0);
  merge->doAction("perform");
  EXPECT_EQ(merge->lastOutcome(), SpecialOutcome::done);
  EXPECT_EQ(pixels(*back), pixels(*source));
}

TEST_F(ParameterCanvases, TheAngleIsSentHeldToATurnAndTheFieldKeepsItsText) {
  auto c = make<ZazRotateCanvas>();
  // The expected values fit one full turn added to a negative angle, then a clamp to 0 through
  // 360: -90 becomes 270, -400 becomes -40 and then 0, and 400 stops at 360. Text that is no
  // number, or none at all, counts as 0.
  const struct {
    const char* typed;
    const char* sent;
  } cases[] = {{"-90", "270.000000"}, {"400", "360.000000"}, {"-400", "0.000000"},
               {"-360", "0.000000"},  {"abc", "0.000000"},   {"", "0.000000"}};
  for (const auto& k : cases) {
    c->angleField().setText(k.typed);
    c->doAction("perform");
    // The argument bytes include the closing NUL, which a plain C string would leave out of the
    // comparison, so it is added by hand.
    EXPECT_EQ(c->imageUser()->arguments().bytes(), std::string(k.sent) + '\0') << k.typed;
    EXPECT_EQ(c->angleField().text(), k.typed);
  }
}

TEST_F(ParameterCanvases, CroppingTakesTheOriginFromTheLeftAndFromTheTop) {
  auto c = make<ZazCropperCanvas>();
  image_keeper* source = put(c->sourcePreview(), 40, 30);
  image_keeper* dest = put(c->destinationPreview(), flat(40, 30, 1, 2, 3));
  // Both fields empty: the whole source into an equal-sized destination.
  c->doAction("perform");
  // Two empty fields are sent as two empty arguments, each just its NUL. The length must be given,
  // or the string constructor would stop at the first one.
  EXPECT_EQ(c->imageUser()->arguments().bytes(), std::string("\0\0", 2));
  EXPECT_EQ(pixels(*dest), pixels(*source));

  auto d = make<ZazCropperCanvas>();
  d->sourcePreview()->setImageKeeper(source, 0);
  image_keeper* part = put(d->destinationPreview(), flat(8, 6, 1, 2, 3));
  d->originXField().setText("10");
  d->originYField().setText("5");
  d->doAction("perform");
  // The literal is in two pieces because "\05" written together would be read as one octal escape.
  // The length 5 counts "10", its NUL, "5" and its NUL.
  EXPECT_EQ(d->imageUser()->arguments().bytes(), std::string("10\0" "5\0", 5));
  // Rows are stored bottom-up: the part's top row is the source's row 5 from the top.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(at(*part, x, y, 0), x + 10);
      // Green holds the row number. Stored row 0 of the part comes from row 30 - 6 - 5 = 19 of the
      // source, and its top row, 5, from row 24, which is the fifth below the source's top row 29.
      EXPECT_EQ(at(*part, x, y, 1), 30 - 6 - 5 + y);
    }
}

TEST_F(ParameterCanvases, MergingWithWhiteAndBlackControlsGivesEachSource) {
  for (int control : {255, 0}) {
    auto c = make<ZazMergerCanvas>();
    image_keeper* dest = put(c->destinationPreview(), flat(9, 7, 5, 5, 5));
    // The two sources get different seeds, so their pixels differ and a mix-up of white and black
    // would show. With the control at 255 the result must equal the white source exactly, and at 0
    // the black one.
    image_keeper* white = put(c->whiteSourcePreview(), 9, 7, 1);
    image_keeper* black = put(c->blackSourcePreview(), 9, 7, 90);
    put(c->controlPreview(), flat(9, 7, control, control, control));
    c->doAction("perform");
    EXPECT_EQ(pixels(*dest), pixels(control ? *white : *black)) << control;
  }
}

TEST_F(ParameterCanvases, ResultsStayLiveAndFollowTheImagesOfTheLatestPerform) {
  auto c = make<ZazRotateCanvas>();
  image_keeper* first = put(c->sourcePreview(), 21, 21);
  image_keeper* dest = put(c->destinationPreview(), flat(21, 21, 0, 0, 0));
  // A turn by 0 copies the source, which makes the later checks a plain comparison of bytes.
  c->angleField().setText("0");
  c->doAction("perform");
  EXPECT_EQ(pixels(*dest), pixels(*first));
  // Painting in the source: the destination follows at once.
  (*first->mutableRaw24())[3 * (4 * 21 + 6)] = 250;
  // The bytes are changed first and announced second, because the destination is recomputed within
  // this call. The rectangle covers the single pixel (6, 4), whose red byte sits at 3 * (4 * 21 +
  // 6) = 270.
  first->putRaster(static_cast<UserObserver*>(nullptr), 6, 4, 6, 4);
  EXPECT_EQ(at(*dest, 6, 4, 0), 250);

  // Another image in the source preview, and Apply again: the first no longer drives the result.
  first->otherUsersPlusPlus();  // the test keeps it to paint in
  image_keeper* second = put(c->sourcePreview(), flat(21, 21, 7, 7, 7));
  c->doAction("perform");
  EXPECT_EQ(pixels(*dest), pixels(*second));
  const auto& users = first->users();
  // The second perform must take the user off the first image's list; if it stayed there, painting
  // in that image would go on changing the result.
  EXPECT_EQ(std::find(users.begin(), users.end(), c->imageUser()), users.end());
  (*first->mutableRaw24())[3 * (4 * 21 + 6)] = 11;
  first->putRaster(static_cast<UserObserver*>(nullptr), 6, 4, 6, 4);
  // The 7 comes from the second image. An 11 here would mean that the replaced image still drives
  // the destination.
  EXPECT_EQ(at(*dest, 6, 4, 0), 7);
  // Pairs with the hold taken above: the count goes down before the keeper is released, so the
  // release can take effect.
  first->otherUsersMinusMinus();
  image_keeper::release(first);
}

TEST_F(ParameterCanvases, AnImageThatIsAlsoTheDestinationIsRefusedWithItsReason) {
  auto c = make<ZazRotateCanvas>();
  image_keeper* both = put(c->sourcePreview(), 16, 12);
  // Both previews now show one keeper, so rotating would read from pixels it is writing. The angle
  // of 30 would visibly change the picture if the refusal came too late.
  c->destinationPreview()->setImageKeeper(both, 0);
  const std::vector<std::uint8_t> before = pixels(*both);
  c->angleField().setText("30");
  c->doAction("perform");
  EXPECT_EQ(c->lastOutcome(), SpecialOutcome::loop);
  EXPECT_EQ(boardCount("Rotate Effect: the destination is also a source."), 1);
  EXPECT_EQ(pixels(*both), before);

  // Two canvases, each one's destination the other's source.
  auto a = make<ZazRotateCanvas>();
  auto b = make<ZazRotateCanvas>();
  image_keeper* ka = put(a->sourcePreview(), 10, 10);
  image_keeper* kb = put(a->destinationPreview(), 10, 10, 3);
  b->sourcePreview()->setImageKeeper(kb, 0);
  b->destinationPreview()->setImageKeeper(ka, 0);
  // The first canvas may run, since its link from ka to kb closes no circle yet. The second would
  // add kb to ka, and with live results each change would then set off the other without end, so
  // it is the one refused.
  a->doAction("perform");
  EXPECT_EQ(a->lastOutcome(), SpecialOutcome::done);
  b->doAction("perform");
  EXPECT_EQ(b->lastOutcome(), SpecialOutcome::loop);
}

// --- The displacements ----------------------------------------------------------------------------------

TEST_F(ParameterCanvases, DisplacementCanvasesHoldTheirNumbersAndShowWhatTheySent) {
  const OperationRow table[] = {
      {"offsetTest", "WIND", 0, nullptr, nullptr, "Offset Displace", "OffsetDisplace", nullptr, nullptr},
      {"offsetTest", "_DIO", 101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"radialTest", "WIND", 0, nullptr, nullptr, "Radial Displace", "RadialDisplace", nullptr, nullptr},
      {"radialTest", "_DIR", 101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  // Each key picks its own rows of the table: a WIND row with the window's title and operation,
  // and a row for the canvas at id 101. One pass builds, checks and deletes a window before the
  // next begins.
  for (const char* key : {"offsetTest", "radialTest"}) {
    auto* w = new ZazOperationsWindow(5400, nullptr, ZazOperationsWindow::defaultFramingSpec(),
                                      ZazOperationsWindow::defaultTitle());
    w->initializePart();
    w->be(key, table, operationPackingTable());
    pf::test::pump(10);
    auto* c = dynamic_cast<ZazDisplaceCanvas*>(w->parameterCanvas());
    ASSERT_NE(c, nullptr) << key;
    EXPECT_EQ(c->ownerWindow(), w);
    // Unlike the canvases above, the displacement canvases use the window's own source and
    // destination previews and add just the control.
    EXPECT_TRUE(w->sourcePreview().isVisible());
    EXPECT_TRUE(w->destinationPreview().isVisible());
    put(&w->sourcePreview(), 12, 10);
    image_keeper* dest = put(&w->destinationPreview(), flat(12, 10, 0, 0, 0));
    // The control is 3 by 3 against images of 12 by 10, and the outcome below is still done: the
    // control needn't match them in size.
    image_keeper* control = put(c->controlPreview(), flat(3, 3, 128, 128, 128));
    if (auto* offset = dynamic_cast<ZazOffsetDisplaceCanvas*>(c)) {
      EXPECT_EQ(w->size().width, 488 + 95);
      EXPECT_EQ(offset->whiteAngleField().text(), "0");
      EXPECT_EQ(offset->whiteAmountField().text(), "");
      // Unlike the rotate canvas, this one writes the values it sent back into its fields: 400
      // turns into 360, -5 into 0, and an empty amount into 0.
      offset->blackAngleField().setText("400");
      offset->blackAmountField().setText("-5");
      w->applyButton().click();
      EXPECT_EQ(offset->whiteAmountField().text(), "0");
      EXPECT_EQ(offset->blackAngleField().text(), "360");
      EXPECT_EQ(offset->blackAmountField().text(), "0");
      // The white pair goes first, angle then amount, followed by the black pair and two more
      // numbers. The length 14 is five times two bytes plus four for "360" with its NUL.
      EXPECT_EQ(c->imageUser()->arguments().bytes(), std::string("0\0" "0\0" "360\0" "0\0" "0\0" "0\0", 14));
    } else {
      auto* radial = dynamic_cast<ZazRadialDisplaceCanvas*>(c);
      ASSERT_NE(radial, nullptr);
      EXPECT_EQ(radial->typeList().selectedText(), "Inward");
      EXPECT_EQ(radial->typeList().count(), 4);
      radial->degreeField().setText("");
      radial->amountField().setText("250");
      w->applyButton().click();
      EXPECT_EQ(radial->degreeField().text(), "0");
      EXPECT_EQ(radial->amountField().text(), "100");
      // The empty degree is sent as 0 and the amount is held to 100 at most, so 250 goes out as
      // 100. The length is 2 + 4 + 2 + 2 = 10 bytes, NULs included.
      EXPECT_EQ(c->imageUser()->arguments().bytes(), std::string("0\0" "100\0" "1\0" "0\0", 10));
    }
    // The slots here are source 0, control 1 and destination 2, so the destination comes last,
    // whereas the merger keeps it in slot 0.
    EXPECT_EQ(c->imageUser()->slot(1), control);
    EXPECT_EQ(c->imageUser()->slot(0), w->sourcePreview().imageKeeper());
    EXPECT_EQ(c->imageUser()->slot(2), dest);
    EXPECT_EQ(c->lastOutcome(), SpecialOutcome::done);
    delete w;
    pf::test::pump(10);
  }
}

// --- In their windows -----------------------------------------------------------------------------------

TEST_F(ParameterCanvases, TheImageMenuOpensEachDialogWithItsCanvas) {
  const struct {
    int menuId;
    const char* title;
    pf::Size canvas;
  } cases[] = {
      {1767, "Vorn K5 Rotate Effect", {387, 149}},        {2573, "Vorn K5 Combine Color Channels", {410, 151}},
      {2575, "Vorn K5 Split Color Channels", {410, 151}}, {2577, "Vorn K5 Merger", {343, 259}},
      {2579, "Vorn K5 Cropper", {408, 150}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.title);
    ASSERT_TRUE(main->dispatchCommand(k.menuId));
    pf::test::pump(10);
    auto all = _library->items("operationsWindow");
    // Exactly one window may be registered. This holds on each pass because the window of the pass
    // before has been deleted at the end of the loop.
    ASSERT_EQ(all.size(), 1u);
    auto* w = static_cast<ZazOperationsWindow*>(all.front());
    EXPECT_EQ(w->title(), k.title);
    auto* c = dynamic_cast<ZazParameterCanvas*>(w->parameterCanvas());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size(), k.canvas);
    // In a window the canvas keeps its size but moves to (0, 75); the position it had on the bare
    // host doesn't carry over.
    EXPECT_EQ(c->position(), (pf::Point{0, 75}));
    EXPECT_TRUE(c->isVisible());
    EXPECT_NE(c->slotPreview(0), nullptr);
    // Every child of the canvas lies inside the window's client (the canvas's empty top rows reach
    // a little past it).
    for (int offset = 1; offset <= c->childCount(); ++offset)
      EXPECT_LE(c->position().y + c->child(offset)->rect().top(), w->clientSizeFor(w->size()).height) << offset;
    delete w;
    pf::test::pump(10);
  }
}

TEST_F(ParameterCanvases, ApplyInTheRotateDialogTurnsTheSourceIntoTheDestination) {
  ZazOperationsWindow* w = open("rotate");
  ASSERT_NE(w, nullptr);
  auto* c = dynamic_cast<ZazRotateCanvas*>(w->parameterCanvas());
  ASSERT_NE(c, nullptr);
  image_keeper* source = put(c->sourcePreview(), 9, 9);
  image_keeper* dest = put(c->destinationPreview(), flat(9, 9, 1, 1, 1));
  // The 9 by 9 picture has a centre pixel, so a quarter turn maps pixels onto pixels with no
  // blending. The top-left pixel (0, 8) must arrive at the top right (8, 8), and the top-right one
  // (8, 8) at the bottom right (8, 0).
  c->angleField().setText("90");
  w->applyButton().click();
  EXPECT_EQ(c->lastOutcome(), SpecialOutcome::done);
  // A quarter turn clockwise as displayed: the top row (stored last) becomes the right column.
  for (int x = 0; x < 9; ++x) EXPECT_EQ(at(*dest, 8, 8 - x, 0), at(*source, x, 8, 0)) << x;
  // The window has no image user of its own here: Apply went to the canvas, whose user holds the
  // images.
  EXPECT_EQ(w->imageUser(), nullptr);
  // The window closes with its canvas, whose user lets the images go.
  delete w;
  pf::test::pump(10);
}

TEST_F(ParameterCanvases, SnapshotsOfTheFiveWindows) {
  const char* folder = std::getenv("K5_SNAPSHOTS");
  // Without the variable the test is reported as skipped, not passed, and no window is opened.
  if (!folder) GTEST_SKIP() << "K5_SNAPSHOTS names no folder to write them into";
  for (const char* key : {"rotate", "combineChannels", "splitChannels", "merger", "cropper"}) {
    ZazOperationsWindow* w = open(key);
    ASSERT_NE(w, nullptr);
    // Pending events are handled first so that the window can lay itself out and paint before its
    // picture is taken. The key names the file, so the first one is rotate.png.
    pf::test::pump(20);
    EXPECT_TRUE(pf::test::snapshot(*w, std::string(folder) + "/" + key + ".png"));
    delete w;
    pf::test::pump(10);
  }
}

}  // namespace
}  // namespace k5::test
