// The operation window offscreen, opened as the main window opens it: each dialog's size, title and
// control positions, the values it keeps in the settings and validates, and Apply into the current
// editor's image (its floating layer when it has one), once, twice, and twice in quick succession.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_fixture.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "opwindows/operations_window.h"
#include "operations/routines.h"
#include "platform/ui/slider.h"
#include "platform/ui/testing.h"
#include "shell/main_window_k5.h"
#include "shell/progress_bar.h"
#include "support/temp_dir.h"

#include "operations_window_fixture.h"

namespace k5::test {
namespace {

class OperationsWindow : public OperationsWindowFixture {
 protected:
  editor_window* editorOn(image_keeper* k) {
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(k, 0);
    main->setCurrentEditorWindow(e);
    settle();
    return e;
  }
  // Gives the field the focus and waits until it has it.
  static void focusOn(pf::EntryField& field) {
    bool got = false;
    int token = field.attach([&](pf::Window&, const std::string& event) { got = got || event == "gotFocus"; });
    field.setFocus();
    pf::test::pump([&] { return got; }, 2000);
    field.detach(token);
    EXPECT_TRUE(got);
  }
};

// The same operation run straight on a copy of the picture, as k5img op runs it.
std::vector<std::uint8_t> engineResult(const image_keeper& picture, const std::string& name,
                                       std::initializer_list<std::string_view> fields) {
  image_keeper target, source;
  target.clone(picture, true, true);
  source.clone(picture, true, true);
  {
    image_user user;
    user.setMultitasking(0);
    user.bind(name, &source, &target, ArgumentBlock::fromFields(fields));
    user.perform(0, 0, picture.width() - 1, picture.height() - 1);
    pf::test::pump([&] { return user.requestCount() == 0; });
  }
  return std::vector<std::uint8_t>(target.raw24()->begin(), target.raw24()->end());
}

std::vector<std::uint8_t> pixelsOf(const image_keeper& k) { return {k.raw24()->begin(), k.raw24()->end()}; }

// --- Layout ----------------------------------------------------------------------------------------------

TEST_F(OperationsWindow, EachDialogHasTheSizeTitleAndControlsOfItsRows) {
  struct Control {
    int n;
    pf::Rect rect;
  };
  struct Case {
    const char* key;
    const char* title;
    pf::Size size;
    std::vector<Control> controls;
    std::vector<std::pair<std::string, pf::Point>> labels;
  } cases[] = {
      {"brightness", "Vorn K5 Brightness", {515, 200}, {{0, {160, 120, 254, 32}}}, {{"Percent:", {10, 120}}}},
      {"contrast", "Vorn K5 Contrast", {515, 200}, {{0, {160, 120, 254, 32}}}, {{"Percent:", {10, 120}}}},
      {"enhance", "Vorn K5 Enhance Filter", {515, 200}, {{0, {160, 120, 254, 32}}}, {{"Threshold:", {10, 120}}}},
      {"gammaAdjustment", "Vorn K5 Gamma Adjustment", {515, 200}, {{0, {160, 120, 254, 32}}}, {{"Amount:", {10, 120}}}},
      {"hueAndSaturation",
       "Vorn K5 Hue and Saturation",
       {515, 220},
       {{0, {160, 60, 254, 32}}, {1, {160, 100, 254, 32}}, {2, {160, 140, 254, 32}}},
       {{"Lightness:", {10, 60}}, {"Saturation:", {10, 100}}, {"Hue:", {10, 140}}}},
      {"mirror", "Vorn K5 Mirror Effect", {515, 200}, {{0, {160, 80, 254, 32}}, {1, {160, 120, 254, 32}}}, {{"Base:", {10, 120}}}},
      // correctEFs makes the 26-pixel entries 22 high, 2 up and 2 right, 4 narrower.
      {"negate", "Vorn K5 Negate/Inverse Effect", {515, 200}, {{0, {160, 80, 254, 32}}, {1, {162, 122, 96, 22}}}, {{"Base:", {10, 120}}}},
      {"histogramEqualization",
       "Vorn K5 Histogram Equalization",
       {515, 200},
       {{0, {162, 82, 96, 22}}, {1, {162, 122, 96, 22}}},
       {{"High:", {10, 80}}, {"Low:", {10, 120}}}},
      {"threshold", "Vorn K5 Threshold Filter", {515, 200}, {{0, {160, 80, 254, 32}}, {1, {160, 120, 254, 32}}}, {{"Crossover:", {10, 120}}}},
      {"equalize", "Vorn K5 Equalize Effect", {515, 194}, {}, {}},
      {"grayscale", "Vorn K5 Grayscale Effect", {515, 194}, {}, {}},
      {"inverse", "Vorn K5 Inverse Effect", {515, 194}, {}, {}},
      {"sharpen", "Vorn K5 Sharpen Filter", {515, 194}, {}, {}},
      {"smooth", "Vorn K5 Smooth Filter", {515, 194}, {}, {}},
      {"soften", "Vorn K5 Soften Filter", {515, 194}, {}, {}},
      {"rotate", "Vorn K5 Rotate Effect", {420, 249}, {}, {}},
      {"combineChannels", "Vorn K5 Combine Color Channels", {420, 251}, {}, {}},
      {"splitChannels", "Vorn K5 Split Color Channels", {420, 251}, {}, {}},
      {"cropper", "Vorn K5 Cropper", {420, 250}, {}, {}},
      {"merger", "Vorn K5 Merger", {420, 359}, {}, {}},
      // No rows: the bare window titled with the key.
      {"sepia", "Vorn K5 sepia", {515, 194}, {}, {}},
      {"Brightness", "Vorn K5 Brightness", {515, 194}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ZazOperationsWindow* w = open(c.key);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), c.title);
    EXPECT_EQ(w->size(), c.size);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->id(), 5400);
    ASSERT_EQ(w->controlCount(), static_cast<int>(c.controls.size()));
    for (const Control& k : c.controls) EXPECT_EQ(w->control(k.n)->rect(), k.rect) << "control " << k.n;
    ASSERT_EQ(w->labelCount(), static_cast<int>(c.labels.size()));
    for (int i = 0; i < w->labelCount(); ++i) {
      EXPECT_EQ(w->label(i)->text(), c.labels[static_cast<std::size_t>(i)].first);
      EXPECT_EQ(w->label(i)->position(), c.labels[static_cast<std::size_t>(i)].second);
      EXPECT_EQ(w->label(i)->size(), (pf::Size{136, 32}));
    }
    const bool canvas = c.size.width == 420;
    // The fixed controls; with a parameter canvas the previews hide and the right-hand column moves
    // 20 pixels to the left.
    EXPECT_EQ(w->doneButton().rect(), (pf::Rect{11, 8, 92, 26}));
    EXPECT_EQ(w->doneButton().text(), "Done");
    EXPECT_EQ(w->applyButton().rect(), (pf::Rect{canvas ? 320 : 340, 8, 81, 26}));
    EXPECT_EQ(w->applyButton().text(), "Apply");
    EXPECT_EQ(w->testButton().rect(), (pf::Rect{canvas ? 175 : 195, 8, 81, 26}));
    EXPECT_FALSE(w->testButton().isVisible());
    EXPECT_EQ(w->progressBar().rect(), (pf::Rect{canvas ? 351 : 371, 41, 50, 4}));
    EXPECT_EQ(w->sourcePreview().rect(), (pf::Rect{canvas ? 333 : 428, 86, 70, 70}));
    EXPECT_EQ(w->destinationPreview().rect(), (pf::Rect{canvas ? 333 : 428, 8, 70, 70}));
    EXPECT_EQ(w->sourcePreview().isVisible(), !canvas);
    EXPECT_EQ(w->destinationPreview().isVisible(), !canvas);
    EXPECT_TRUE(w->sourcePreview().imageKeeper()->isQZ());
    // Everything lies inside the client area, which the frame's title bar and borders surround.
    const pf::Size client = w->clientSizeFor(w->size());
    for (int n = 0; n < w->controlCount(); ++n) EXPECT_LE(w->control(n)->rect().top(), client.height) << n;
    if (!canvas) {
      EXPECT_LE(w->sourcePreview().rect().top(), client.height);
    }
    w->close();
    pf::test::pump(20);
  }
  EXPECT_TRUE(windows().empty());
}

TEST_F(OperationsWindow, BrightnessOpensFromTheImageMenu) {
  const int brightness = 1729;
  ASSERT_TRUE(main->dispatchCommand(brightness));
  pf::test::pump(10);
  ASSERT_EQ(windows().size(), 1u);
  ZazOperationsWindow* w = windows().front();
  EXPECT_EQ(w->title(), "Vorn K5 Brightness");
  EXPECT_EQ(w->Kind(), "brightness");
  EXPECT_NE(dynamic_cast<pf::Slider*>(w->control(0)), nullptr);
  // Any number of them, several for the same operation.
  ASSERT_TRUE(main->dispatchCommand(brightness));
  pf::test::pump(10);
  EXPECT_EQ(windows().size(), 2u);
}

TEST_F(OperationsWindow, SlidersHaveATickPerValueAndTheirMarks) {
  ZazOperationsWindow* gamma = open("gammaAdjustment");
  auto* s = controlOf<pf::Slider>(gamma, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->tickCount(), 41);
  EXPECT_EQ(s->armTick(), 0);
  std::vector<int> marked;
  for (int t = 0; t < s->tickCount(); ++t)
    if (s->tickLength(t)) marked.push_back(t);
  EXPECT_EQ(marked, (std::vector<int>{10, 17, 21}));
  EXPECT_EQ(s->tickLength(17), 3);
  EXPECT_EQ(s->tickLength(10), 1);
  EXPECT_LT(s->tickPosition(10), s->tickPosition(17));

  ZazOperationsWindow* hue = open("hueAndSaturation");
  auto* h = controlOf<pf::Slider>(hue, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->tickCount(), 101);
  EXPECT_EQ(h->tickLength(0), 3);
  EXPECT_EQ(h->tickLength(50), 3);
  EXPECT_EQ(h->tickLength(100), 3);
  EXPECT_EQ(h->tickLength(2), 1);
  EXPECT_EQ(h->tickLength(3), 0);
}

// --- Values -----------------------------------------------------------------------------------------------

TEST_F(OperationsWindow, DoneKeepsTheValuesForTheNextDialogAndTheNextRun) {
  ZazOperationsWindow* w = open("threshold");
  auto* box = controlOf<pf::CheckBox>(w, 0);
  auto* slider = controlOf<pf::Slider>(w, 1);
  ASSERT_TRUE(box && slider);
  slider->dragArmTo(63);
  box->click();
  EXPECT_EQ(_options->getInt("thresholdAmount"), 63);  // every edit is stored at once
  w->doneButton().click();
  pf::test::pump([&] { return windows().empty(); }, 2000);
  EXPECT_TRUE(windows().empty());
  EXPECT_EQ(_options->getInt("thresholdPrimary"), 1);

  w = open("threshold");
  EXPECT_TRUE(controlOf<pf::CheckBox>(w, 0)->isSelected());
  EXPECT_EQ(controlOf<pf::Slider>(w, 1)->armTick(), 63);
  // Closing with the close box keeps what the last edit stored.
  controlOf<pf::Slider>(w, 1)->stepArm(2);
  w->close();
  pf::test::pump(20);

  stop();
  start();
  w = open("threshold");
  EXPECT_EQ(controlOf<pf::Slider>(w, 1)->armTick(), 65);
  EXPECT_TRUE(controlOf<pf::CheckBox>(w, 0)->isSelected());
}

TEST_F(OperationsWindow, AStoredSliderNumberOutsideItsTicksIsBroughtOntoThem) {
  _options->set("brightnessAmount", 500L);
  EXPECT_EQ(controlOf<pf::Slider>(open("brightness"), 0)->armTick(), 100);
  _options->set("contrastAmount", -3L);
  EXPECT_EQ(controlOf<pf::Slider>(open("contrast"), 0)->armTick(), 0);
  _options->set("enhancePercent", "12abc");
  EXPECT_EQ(controlOf<pf::Slider>(open("enhance"), 0)->armTick(), 12);
}

TEST_F(OperationsWindow, TheMirrorButtonsAreOneGroup) {
  ZazOperationsWindow* w = open("mirror");
  auto* vertical = controlOf<pf::RadioButton>(w, 0);    // shows "Vertical", named "horizontal"
  auto* horizontal = controlOf<pf::RadioButton>(w, 1);  // shows "Horizontal", named "vertical"
  ASSERT_TRUE(vertical && horizontal);
  EXPECT_EQ(vertical->text(), "Vertical");
  EXPECT_EQ(horizontal->text(), "Horizontal");
  EXPECT_FALSE(vertical->isSelected() || horizontal->isSelected());
  horizontal->click();
  vertical->click();
  EXPECT_TRUE(vertical->isSelected());
  EXPECT_FALSE(horizontal->isSelected());
  EXPECT_EQ(_options->getInt("mirrorVertical"), 1);
  EXPECT_EQ(_options->getInt("mirrorHorizontal"), 0);
  w->doneButton().click();
  pf::test::pump(20);
  w = open("mirror");
  EXPECT_TRUE(controlOf<pf::RadioButton>(w, 0)->isSelected());
  EXPECT_FALSE(controlOf<pf::RadioButton>(w, 1)->isSelected());
}

TEST_F(OperationsWindow, EntriesAreClampedWhenTheyLoseTheFocus) {
  ZazOperationsWindow* w = open("negate");
  auto* base = controlOf<pf::EntryField>(w, 1);
  auto* partial = controlOf<pf::CheckBox>(w, 0);
  ASSERT_TRUE(base && partial);
  EXPECT_EQ(base->text(), "127");  // half the span of 0 … 255
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"300", "255"}, {"-5", "0"}, {"abc", "0"}, {"12abc", "12"}, {"", "0"}};
  w->raise();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    focusOn(*base);
    base->setText(c.typed);
    partial->setFocus();
    pf::test::pump([&] { return base->text() == c.shown; }, 1000);
    EXPECT_EQ(base->text(), c.shown);
    EXPECT_EQ(_options->get("negateBase").value_or(""), c.shown);
    // So that the next case's text is a change.
    _options->set("negateBase", "(none)");
  }
  // An edit of another control stores it, but not the entry.
  base->setText("77");
  partial->click();
  EXPECT_EQ(_options->getInt("negatePartial"), 1);
  EXPECT_EQ(_options->get("negateBase").value_or(""), "(none)");
  // Done stores the entry as it stands.
  w->doneButton().click();
  pf::test::pump(20);
  EXPECT_EQ(_options->get("negateBase").value_or(""), "77");
  EXPECT_EQ(controlOf<pf::EntryField>(open("negate"), 1)->text(), "77");
}

// The kinds no dialog of the table uses, through a table of our own.
TEST_F(OperationsWindow, BuildsAndKeepsEveryKindOfControl) {
  static const OperationRow rows[] = {
      {"test", "WIND", 0, nullptr, nullptr, "Every Kind", "Brightness", nullptr, nullptr},
      {"test", "ENTR", 101, "first", "First:", nullptr, "testFirst", "tfis", "0 -881"},
      {"test", "ENT2", 102, "second", nullptr, nullptr, "testSecond", "tses", "0 10"},
      {"test", "ENTF", 103, "real", "Real:", nullptr, "testReal", "tres", "0 10"},
      {"test", "COMB", 104, "choice", "Choice:", nullptr, "testChoice", "tchs", "Small|Medium|Very large indeed|"},
      {"test", "SPIN", 105, "spin", "Spin:", nullptr, "testSpin", "tsps", "North|East||West"},
      {"test", "  20", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {},
  };
  static const PackingTable packing = {{"test", {{101, FieldMaking::Text}, {104, FieldMaking::Number}, {105, FieldMaking::Text}}}};
  _options->set("testChoice", 2L);
  _options->set("testSpin", "West");
  auto* w = new ZazOperationsWindow(5400, _master_owner, ZazOperationsWindow::defaultFramingSpec(),
                                    ZazOperationsWindow::defaultTitle());
  w->initializePart();
  w->be("test", OperationRows(rows), packing);
  pf::test::pump(10);
  EXPECT_EQ(w->title(), "Vorn K5 Every Kind");
  // Walked bottom-up: spin, combo, real entry, second entry, first entry.
  ASSERT_EQ(w->controlCount(), 5);
  auto* spin = controlOf<pf::SpinButton>(w, 0);
  auto* combo = controlOf<pf::ComboBox>(w, 1);
  auto* real = controlOf<pf::EntryField>(w, 2);
  auto* second = controlOf<pf::EntryField>(w, 3);
  auto* first = controlOf<pf::EntryField>(w, 4);
  ASSERT_TRUE(spin && combo && real && second && first);
  EXPECT_EQ(spin->position(), (pf::Point{160, 80}));
  EXPECT_EQ(spin->texts(), (std::vector<std::string>{"North", "East", "", "West"}));
  EXPECT_EQ(spin->text(), "West");
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->selectedIndex(), 2);
  EXPECT_EQ(combo->itemText(2), "Very large indeed");
  EXPECT_GT(combo->size().width, spin->size().width);  // each as wide as its widest item and 50 more
  EXPECT_EQ(real->text(), "5.0");
  EXPECT_EQ(second->text(), "5");
  EXPECT_EQ(first->text(), "35");  // half the placeholder's width
  // The second entry shares the line of the row before it, 105 pixels to the right.
  EXPECT_EQ(second->rect().y, first->rect().y);
  EXPECT_EQ(second->rect().x - first->rect().x, 105);
  EXPECT_EQ(first->rect().y, 202);
  EXPECT_EQ(real->rect().y, 162);
  EXPECT_EQ(combo->position().x, 160);
  EXPECT_EQ(w->size(), (pf::Size{515, 280}));
  ASSERT_EQ(w->labelCount(), 4);
  EXPECT_EQ(w->label(0)->text(), "Spin:");
  EXPECT_EQ(w->label(3)->position(), (pf::Point{10, 200}));

  w->raise();
  focusOn(*real);
  real->setText("3.47");
  first->setFocus();
  pf::test::pump([&] { return real->text() == "3.4"; }, 1000);
  EXPECT_EQ(real->text(), "3.4");
  EXPECT_EQ(_options->get("testReal").value_or(""), "3.4");
  first->setText("1000");
  second->setFocus();
  pf::test::pump([&] { return first->text() == "70"; }, 1000);
  EXPECT_EQ(first->text(), "70");

  spin->setValue(spin->value() - 1);
  EXPECT_EQ(spin->text(), "");
  combo->select(0);
  EXPECT_EQ(_options->getInt("testChoice"), 0);
  spin->setValue(spin->value() - 1);
  EXPECT_EQ(_options->get("testSpin").value_or(""), "East");
  w->onApply();
  const WindowArgumentBlock& block = w->argumentBlock();
  EXPECT_EQ(std::string(block.data(), 10), std::string("70\0" "0\0" "East\0", 10));
  w->close();
  pf::test::pump(20);
}

// --- Apply ------------------------------------------------------------------------------------------------

TEST_F(OperationsWindow, ApplyBrightensTheEditorsImageAsTheEngineDoes) {
  image_keeper* picture = pictureKeeper(64, 48);
  const std::vector<std::uint8_t> original = pixelsOf(*picture);
  editor_window* e = editorOn(picture);
  ZazOperationsWindow* w = open("brightness");
  controlOf<pf::Slider>(w, 0)->dragArmTo(37);
  w->applyButton().click();
  EXPECT_EQ(std::string(w->argumentBlock().data(), 3), std::string("37\0", 3));
  ASSERT_NE(w->imageUser(), nullptr);
  EXPECT_EQ(w->imageUser()->name(), "Brightness");
  // The destination is the editor's own image, the source a copy that shares its planes.
  EXPECT_EQ(w->destinationPreview().boundKeeper(), picture);
  image_keeper* copy = w->sourcePreview().boundKeeper();
  ASSERT_NE(copy, picture);
  settle();
  EXPECT_EQ(pixelsOf(*e->imageKeeper()), engineResult(*copy, "Brightness", {"37"}));
  EXPECT_NE(pixelsOf(*e->imageKeeper()), original);
  EXPECT_EQ(pixelsOf(*copy), original);

  // Again with another value: from the same copy, not from the first result.
  controlOf<pf::Slider>(w, 0)->dragArmTo(10);
  w->applyButton().click();
  EXPECT_EQ(w->sourcePreview().boundKeeper(), copy);
  settle();
  EXPECT_EQ(pixelsOf(*picture), engineResult(*copy, "Brightness", {"10"}));
  EXPECT_FALSE(boardSays("Vorn K5 Brightness: no editor window shows an image to apply it to; nothing was applied."));

  // The window closes; the editor's image stays as the last result left it.
  const std::vector<std::uint8_t> last = pixelsOf(*picture);
  w->doneButton().click();
  pf::test::pump(20);
  EXPECT_TRUE(windows().empty());
  settle();
  EXPECT_EQ(pixelsOf(*picture), last);
  EXPECT_EQ(_options->getInt("brightnessAmount"), 10);
}

TEST_F(OperationsWindow, ApplyWithoutAnEditorOrWithOnePreviewSaysWhyAndRunsNothing) {
  ZazOperationsWindow* w = open("sharpen");
  w->applyButton().click();
  EXPECT_EQ(w->imageUser(), nullptr);
  EXPECT_TRUE(w->sourcePreview().imageKeeper()->isQZ());
  EXPECT_TRUE(boardSays("Vorn K5 Sharpen Filter: no editor window shows an image to apply it to; nothing was applied."));

  // A preview given an image by other means, the other still the placeholder.
  w->sourcePreview().setImageKeeper(pictureKeeper(8, 8), 0);
  editorOn(pictureKeeper(16, 16));
  w->applyButton().click();
  EXPECT_EQ(w->imageUser(), nullptr);
  EXPECT_TRUE(w->destinationPreview().imageKeeper()->isQZ());
  EXPECT_TRUE(boardSays("Vorn K5 Sharpen Filter: only one of the previews shows an image; nothing was applied."));

  // Commands other than the three buttons are left to others.
  EXPECT_FALSE(w->onCommand(5400 + 7));
  EXPECT_FALSE(w->onCommand(1729));

  // A key without rows (a damaged record, a script's stranger) runs nothing either; a long one is
  // kept whole.
  const std::string longKey(80, 'k');
  EXPECT_EQ(open(longKey)->title(), "Vorn K5 " + longKey);
  ZazOperationsWindow* bare = open("Sharpen");
  EXPECT_EQ(bare->title(), "Vorn K5 Sharpen");
  bare->applyButton().click();
  EXPECT_EQ(bare->imageUser(), nullptr);
  EXPECT_TRUE(bare->sourcePreview().imageKeeper()->isQZ());
  EXPECT_TRUE(boardSays("Vorn K5 Sharpen: no operation of that name; nothing was applied."));
}

TEST_F(OperationsWindow, TheDialogsOfAParameterCanvasBindNoPreviewAndRunNothing) {
  editorOn(pictureKeeper(16, 16));
  int performed = 0;
  struct Canvas : OperationParameterCanvas {
    Canvas(pf::Window& parent, int& performed) : window_(1, &parent, {0, 0, 387, 149}), performed_(performed) {}
    pf::Window& window() override { return window_; }
    void doAction(const std::string& action) override { performed_ += action == "perform"; }
    pf::Canvas window_;
    int& performed_;
  };
  parameterCanvasMaker() = [&](const std::string& kind, pf::Window& parent, ZazOperationsWindow&) {
    return kind == "_ROT" ? std::make_unique<Canvas>(parent, performed) : nullptr;
  };
  ZazOperationsWindow* w = open("rotate");
  ASSERT_NE(w->parameterCanvas(), nullptr);
  EXPECT_EQ(w->parameterCanvas()->window().position(), (pf::Point{0, 75}));
  w->applyButton().click();
  EXPECT_EQ(performed, 1);
  EXPECT_EQ(w->imageUser(), nullptr);
  EXPECT_TRUE(w->sourcePreview().imageKeeper()->isQZ());
  EXPECT_TRUE(w->destinationPreview().imageKeeper()->isQZ());
  parameterCanvasMaker() = nullptr;
  w->close();
  pf::test::pump(20);
}

TEST_F(OperationsWindow, ApplyWorksOnTheFloatingLayerWhenTheEditorHasOne) {
  image_keeper* picture = pictureKeeper(32, 24);
  const std::vector<std::uint8_t> original = pixelsOf(*picture);
  editor_window* e = editorOn(picture);
  image_view_canvas& c = e->ivc();
  auto* mask = new image_keeper;
  Planes m;
  m.raw8 = newPlane8(32 * 24, 0);
  for (std::size_t i = 0; i < 32 * 12; ++i) (*m.raw8)[i] = 255;  // the lower half
  mask->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 31, 23, 32, 24, m, true);
  c.setMaskImageKeeper(mask);
  c.doAction("createMaskFloat");
  image_keeper* layer = c.maskFloatImageKeeper();
  ASSERT_NE(layer, nullptr);

  ZazOperationsWindow* w = open("inverse");
  w->applyButton().click();
  EXPECT_EQ(w->destinationPreview().boundKeeper(), layer);
  EXPECT_NE(w->sourcePreview().boundKeeper(), picture);
  EXPECT_NE(w->sourcePreview().boundKeeper(), layer);
  // The layer was given its opacity from the mask first.
  ASSERT_TRUE(layer->alpha8());
  EXPECT_EQ((*layer->alpha8())[0], 255);
  EXPECT_EQ((*layer->alpha8())[32 * 23], 0);
  settle();
  EXPECT_EQ(pixelsOf(*picture), original);
  EXPECT_EQ((*layer->raw24())[0], 255 - original[0]);

  // The editor lets its floating layer go; the window still shows it and can apply again.
  c.setMaskFloatImageKeeper(nullptr);
  ASSERT_EQ(w->destinationPreview().boundKeeper(), layer);
  w->applyButton().click();
  settle();
  EXPECT_EQ((*layer->raw24())[0], 255 - original[0]);
  delete e;
  settle();
  w->applyButton().click();
  settle();
  w->close();
  pf::test::pump(20);
}

// A brightening that waits until the test lets it go on.
std::atomic<bool> gateOpen{true};
std::atomic<int> gatedRuns{0};
RoutineFn realBrighten = nullptr;
void gatedBrighten(OperationTask& task, const RoutineArgs& args) {
  ++gatedRuns;
  while (!gateOpen) std::this_thread::yield();
  realBrighten(task, args);
}

TEST_F(OperationsWindow, ASecondApplyWhileTheFirstRunsKillsTheFirstUser) {
  realBrighten = routine(RoutineId::brighten);
  ASSERT_NE(realBrighten, nullptr);
  installRoutine(RoutineId::brighten, gatedBrighten);
  image_keeper* picture = pictureKeeper(40, 30);
  const std::vector<std::uint8_t> expected10 = engineResult(*picture, "Brightness", {"10"});
  editorOn(picture);
  ZazOperationsWindow* w = open("brightness");
  gateOpen = false;
  gatedRuns = 0;
  controlOf<pf::Slider>(w, 0)->dragArmTo(100);
  w->applyButton().click();
  image_user* first = w->imageUser();
  ASSERT_NE(first, nullptr);
  pf::test::pump([] { return gatedRuns > 0; }, 5000);
  ASSERT_GT(first->requestCount(), 0);  // its task runs
  controlOf<pf::Slider>(w, 0)->dragArmTo(10);
  w->applyButton().click();
  // The first is marked, not deleted under its task; the second takes over.
  EXPECT_TRUE(first->isKilled());
  EXPECT_NE(w->imageUser(), first);
  EXPECT_EQ(w->destinationPreview().imageUser(), w->imageUser());
  gateOpen = true;
  settle();
  // Only the second result reached the image.
  EXPECT_EQ(pixelsOf(*picture), expected10);
  // Closing the window while a run works leaves the user to end with its task, which delivers
  // nothing.
  gateOpen = false;
  controlOf<pf::Slider>(w, 0)->dragArmTo(90);
  w->applyButton().click();
  image_user* running = w->imageUser();
  pf::test::pump([&] { return running->requestCount() > 0; }, 5000);
  w->close();
  pf::test::pump([&] { return windows().empty(); }, 2000);
  EXPECT_TRUE(running->isKilled());
  gateOpen = true;
  settle();
  EXPECT_EQ(pixelsOf(*picture), expected10);
}

// While the window is open its image user stays bound to the editor's image; an edit of that image
// is the user's own and is never undone by a rerun of the operation.
TEST_F(OperationsWindow, EditsOfTheImageAfterApplyStay) {
  image_keeper* picture = pictureKeeper(40, 30);
  editorOn(picture);
  ZazOperationsWindow* w = open("brightness");
  controlOf<pf::Slider>(w, 0)->dragArmTo(20);
  w->applyButton().click();
  settle();
  for (int stroke = 0; stroke < 3; ++stroke) {
    SCOPED_TRACE(stroke);
    Bytes* rgb = picture->mutableRaw24();
    for (int i = 0; i < 30; ++i) (*rgb)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(7 + stroke);
    picture->touch();
    picture->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 9, 0);
    settle();
    EXPECT_EQ((*picture->raw24())[0], 7 + stroke);
  }
  // A change of the source preview's image still reruns the operation into the editor's image.
  image_keeper* copy = w->sourcePreview().boundKeeper();
  const std::vector<std::uint8_t> expected = engineResult(*copy, "Brightness", {"20"});
  copy->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 39, 29);
  settle();
  EXPECT_EQ(pixelsOf(*picture), expected);
  picture->clearTouched();
}

// --- Pictures ---------------------------------------------------------------------------------------------

TEST_F(OperationsWindow, SnapshotsOfTwoDialogs) {
  editorOn(pictureKeeper(120, 90));
  _options->set("hueAndSaturationHue", 50L);
  _options->set("hueAndSaturationSaturation", 80L);
  _options->set("hueAndSaturationLightness", 50L);
  ZazOperationsWindow* hue = open("hueAndSaturation");
  hue->applyButton().click();
  settle();
  ZazOperationsWindow* negate = open("negate");
  pf::test::pump(50);
  // Kept in the build folder, to be looked at.
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_TRUE(pf::test::snapshot(*hue, folder + "/opwindow_hue.png"));
  EXPECT_TRUE(pf::test::snapshot(*negate, folder + "/opwindow_negate.png"));
  EXPECT_FALSE(hue->destinationPreview().imageKeeper()->isQZ());
  EXPECT_TRUE(negate->destinationPreview().imageKeeper()->isQZ());
}

}  // namespace
}  // namespace k5::test
