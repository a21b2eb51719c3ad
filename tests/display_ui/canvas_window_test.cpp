#include <gtest/gtest.h>

#include <memory>

#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"

using namespace k5;

namespace {

// Pixel (x, y) of the test images: a colour of its own, so a drawn pixel tells where it came from.
pf::Colour colourAt(int x, int y) {
  return {static_cast<unsigned char>(x * 7 + y), static_cast<unsigned char>(x + y * 5), static_cast<unsigned char>(x ^ y)};
}

image_keeper* makeImage(int w, int h) {
  auto* k = new image_keeper;
  k->setWidth(w);
  k->setHeight(h);
  auto p = newPlane8(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pf::Colour c = colourAt(x, y);
      std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
      (*p)[i] = c.red, (*p)[i + 1] = c.green, (*p)[i + 2] = c.blue;
    }
  k->setRaw24(p);
  return k;
}

struct FakeOwner : CanvasOwner {
  int x = 0, y = 0, resizes = 0, sizes = 0, fronts = 0, closes = 0;
  std::vector<std::string> actions;
  int scrollX() const override { return x; }
  int scrollY() const override { return y; }
  void setImageSize() override { ++sizes; }
  void onResize() override { ++resizes; }
  void doAction(const std::string& a) override { actions.push_back(a); }
  bool isVisible() const override { return true; }
  void bringToFront() override { ++fronts; }
  void closeWindow() override { ++closes; }
};

// A keeper that says when it is destroyed.
struct WatchedKeeper : image_keeper {
  explicit WatchedKeeper(bool* gone) : gone(gone) {}
  ~WatchedKeeper() override { *gone = true; }
  bool* gone;
};

struct CanvasTest : ::testing::Test {
  void SetUp() override {
    _options = &options;
    frame.show();
  }
  void TearDown() override { _options = nullptr; }
  void blacken(pf::Canvas& c) {
    auto g = c.gc();
    g.setColour({0, 0, 0});
    g.fillRect({0, 0, c.size().width, c.size().height});
  }
  ZazOptions options;
  pf::Frame frame{1, nullptr, {10, 10, 700, 600}, "canvas"};
};

}  // namespace

TEST_F(CanvasTest, ScrolledZoomedViewDrawsOnlyTheVisiblePartOfAPush) {
  image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 400, 300});
  FakeOwner owner;
  owner.x = 600, owner.y = 300;
  canvas.setOwnerEditorWindow(&owner);
  canvas.setZoomLevel(300.0f);
  canvas.setImageKeeper(makeImage(1000, 800));
  blacken(canvas);
  canvas.boundKeeper()->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 9, 9);
  EXPECT_EQ(canvas.surface().pixel(0, 0), (pf::Colour{0, 0, 0}));
  canvas.boundKeeper()->putRaster(static_cast<UserObserver*>(nullptr), 200, 100, 209, 109);
  EXPECT_EQ(canvas.damagedViewRectangle(), (pf::Rect{600, 300, 30, 30}));
  EXPECT_EQ(canvas.surface().pixel(0, 0), colourAt(200, 100));
  EXPECT_EQ(canvas.surface().pixel(29, 29), colourAt(209, 109));
  EXPECT_EQ(canvas.surface().pixel(30, 30), (pf::Colour{0, 0, 0}));
  EXPECT_GT(owner.resizes, 0);
  EXPECT_GT(owner.sizes, 0);  // the first raster told the editor of the new image's size
}

TEST_F(CanvasTest, FullSizeViewDrawsTheWholeImageAndNothingBeyond) {
  image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 150, 120});
  canvas.setImageKeeper(makeImage(100, 80));
  EXPECT_EQ(canvas.surface().pixel(99, 79), colourAt(99, 79));
  EXPECT_EQ(canvas.surface().pixel(0, 0), colourAt(0, 0));
  EXPECT_EQ(canvas.surface().pixel(100, 79), (pf::Colour{0, 0, 0}));
  EXPECT_EQ(canvas.surface().pixel(99, 80), (pf::Colour{0, 0, 0}));
  // A push without a colour plane draws nothing.
  blacken(canvas);
  Raster alphaOnly;
  alphaOnly.x2 = alphaOnly.y2 = 9;
  alphaOnly.width = 100, alphaOnly.height = 80;
  alphaOnly.planes.alpha8 = newPlane8(8000, 255);
  canvas.putRaster(canvas.boundKeeper(), alphaOnly, 0);
  EXPECT_EQ(canvas.surface().pixel(5, 5), (pf::Colour{0, 0, 0}));
}

TEST_F(CanvasTest, PaintsRedrawTheWholeImageBelowFullSizeAndTheScrolledAreaAbove) {
  image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 200, 200});
  FakeOwner owner;
  canvas.setOwnerEditorWindow(&owner);
  canvas.setImageKeeper(makeImage(300, 300));
  pf::test::pump(20);
  canvas.invalidate({10, 10, 5, 5});
  pf::test::pump(20);
  EXPECT_EQ(canvas.damagedViewRectangle(), (pf::Rect{10, 10, 5, 5}));
  owner.x = 40;
  canvas.invalidate({10, 10, 5, 5});
  pf::test::pump(20);
  EXPECT_EQ(canvas.damagedViewRectangle(), (pf::Rect{50, 10, 5, 5}));
  canvas.setZoomLevel(50.0f);
  canvas.invalidate({10, 10, 5, 5});
  pf::test::pump(20);
  EXPECT_EQ(canvas.damagedViewRectangle().width, 150 - 40);
}

TEST_F(CanvasTest, ZoomIsClampedAndAnUnchangedZoomLaysNothingOut) {
  image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 50, 50});
  FakeOwner owner;
  canvas.setOwnerEditorWindow(&owner);
  struct Case {
    const char* text;
    int numerator;
  } cases[] = {{"abc", 100}, {"0", 1}, {"3000", 2500}, {"150.7", 150}, {"1e40", 2500}};
  for (const Case& c : cases) {
    canvas.setZoomLevel(c.text);
    EXPECT_EQ(canvas.zoomNumerator(), c.numerator) << c.text;
    EXPECT_EQ(canvas.zoomDenominator(), 100);
  }
  int before = owner.resizes;
  canvas.setZoomLevel("2500");
  EXPECT_EQ(owner.resizes, before);
  EXPECT_EQ(oldZoom1Msg, 2500);
  canvas.setZoomLevel(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(canvas.zoomNumerator(), 100);
  EXPECT_EQ(owner.actions.back(), "updateZoomSpinButton");
}

TEST_F(CanvasTest, BindingLetsTheOldKeeperGoAndCellsAreNeverEmpty) {
  bool gone = false, busyGone = false, heldGone = false;
  {
    image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 70, 70});
    canvas.setImageKeeper(new WatchedKeeper(&gone));
    canvas.setImageKeeper(makeImage(4, 4));
    EXPECT_TRUE(gone);
    auto* busy = new WatchedKeeper(&busyGone);
    busy->beginBusy();
    canvas.setImageKeeper(busy);
    canvas.setImageKeeper(nullptr);
    EXPECT_FALSE(busyGone);  // its load ends first
    EXPECT_TRUE(busy->disposeWhenDone());
    if (busy->endBusy()) delete busy;
    EXPECT_TRUE(busyGone);
    auto* held = new WatchedKeeper(&heldGone);
    held->otherUsersPlusPlus();
    canvas.setImageKeeper(held);
    canvas.setImageKeeper(nullptr);
    EXPECT_FALSE(heldGone);
    held->otherUsersMinusMinus();
    delete held;
    EXPECT_EQ(canvas.boundKeeper(), nullptr);
    canvas.setIs7070(1);
    ASSERT_NE(canvas.imageKeeper(), nullptr);
    EXPECT_TRUE(canvas.imageKeeper()->isQZ());
    canvas.setImageKeeper(nullptr);
    ASSERT_NE(canvas.boundKeeper(), nullptr);
    EXPECT_TRUE(canvas.boundKeeper()->isQZ());
  }
}

TEST_F(CanvasTest, CellsFitCentreAndShowThePlaceholderAtTheirSize) {
  image_view_canvas cell(7200, &frame, nullptr, {100, 50, 70, 70});
  cell.setIs7070(1);
  EXPECT_EQ(cell.placeholderWidth(), 70);
  EXPECT_EQ(cell.rect(), (pf::Rect{100, 50, 70, 70}));
  cell.setImageKeeper(makeImage(35, 70));
  EXPECT_EQ(cell.rect(), (pf::Rect{117, 50, 35, 70}));
  EXPECT_EQ(cell.surface().pixel(34, 69), colourAt(34, 69));
  cell.setImageKeeper(makeImage(1, 200));
  EXPECT_EQ(cell.rect().width, 1);
  cell.set7070Size(140, 140);
  cell.setImageKeeper(nullptr);
  EXPECT_EQ(cell.placeholderWidth(), 140);
  EXPECT_EQ(cell.rect(), (pf::Rect{100, 50, 140, 140}));
  pf::Colour noise = cell.surface().pixel(139, 139);
  EXPECT_GE(noise.red, 160);
  EXPECT_EQ(noise.red, noise.blue);
  // A cell in alpha view of an image without opacity is white.
  cell.setImageKeeper(makeImage(10, 10));
  cell.doAction("showAlpha");
  EXPECT_EQ(cell.surface().pixel(5, 5), (pf::Colour{255, 255, 255}));
}

TEST_F(CanvasTest, AFloatingLayersPushMakesTheImagePushItself) {
  image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 20, 20});
  canvas.setImageKeeper(makeImage(10, 10));
  int pushes = 0;
  struct Counter : CanvasObserver {
    int* n;
    explicit Counter(int* n) : n(n) {}
    void putRaster(image_keeper*, const Raster&, int) override { ++*n; }
  } counter(&pushes);
  canvas.boundKeeper()->registerMe(&counter);
  image_keeper* layer = makeImage(2, 2);
  ASSERT_TRUE(canvas.setFloatImageKeeper(layer, nullptr));
  EXPECT_NE(layer->alpha8(), nullptr);  // a layer always has an opacity
  layer->putRaster();
  EXPECT_EQ(pushes, 1);
  canvas.boundKeeper()->unregisterMe(&counter);
  // The layer records hold 255 layers: the 256th is refused and stays the caller's.
  for (int i = 1; i < kMaxFloatLayers; ++i) ASSERT_TRUE(canvas.setFloatImageKeeper(makeImage(1, 1), nullptr));
  auto extra = std::unique_ptr<image_keeper>(makeImage(1, 1));
  EXPECT_FALSE(canvas.setFloatImageKeeper(extra.get(), nullptr));
  EXPECT_EQ(canvas.floatCount(), kMaxFloatLayers);
  EXPECT_EQ(canvas.floatImageKeeper(0)->width(), 1);
  EXPECT_EQ(canvas.floatImageKeeper(kMaxFloatLayers - 1), layer);
}

TEST_F(CanvasTest, PopupMenuItemsActionsAndReadOnly) {
  image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 60, 60});
  FakeOwner owner;
  canvas.setOwnerEditorWindow(&owner);
  pf::PopupMenu& m = canvas.popupMenu();
  std::vector<std::string> texts;
  for (int id : m.entries(pf::PopupMenu::kTop)) texts.push_back(m.itemText(id));
  EXPECT_EQ(texts, (std::vector<std::string>{"Open Image...", "", "Shadow Image", "Clone Image", "", "Show", "",
                                             "Attributes...", "", "Pick Image", "Put Image", "", "Close Shadow",
                                             "Close Image", "Close and Delete"}));
  EXPECT_EQ(m.itemText(7216), "Alpha");
  const int guarded[] = {7201, 7203, 7208, 7209, 7211, 7212, 7213};
  canvas.setIsReadOnly(1);
  for (int id : guarded) EXPECT_FALSE(m.isItemEnabled(id)) << id;
  EXPECT_TRUE(m.isItemEnabled(7204));
  canvas.setIsReadOnly(0);
  for (int id : guarded) EXPECT_TRUE(m.isItemEnabled(id)) << id;
  EXPECT_FALSE(canvas.onCommand(image_view_canvas::kCloseAndDelete));
  EXPECT_TRUE(canvas.dispatchCommand(7222));
  EXPECT_EQ(owner.actions.back(), "undo");
  EXPECT_TRUE(canvas.dispatchCommand(7211));
  EXPECT_EQ(owner.closes, 1);

  // A right click opens the menu; choosing "Alpha" shows the alpha.
  canvas.setImageKeeper(makeImage(8, 8));
  {
    pf::test::Prompts prompts;
    prompts.popup(7216);
    pf::test::mouse(canvas, pf::MouseEvent::Kind::Click, 2, {5, 5});
    EXPECT_EQ(prompts.pending(), 0u);
  }
  EXPECT_EQ(canvas.imageShown(), 0);
  {
    pf::test::Prompts prompts;
    prompts.popup(7215);
    canvas.disablePopupMenu();
    pf::test::mouse(canvas, pf::MouseEvent::Kind::Click, 2, {5, 5});
    EXPECT_EQ(prompts.pending(), 1u);
    canvas.enablePopupMenu();
    pf::test::mouse(canvas, pf::MouseEvent::Kind::Click, 2, {5, 5});
  }
  EXPECT_EQ(canvas.imageShown(), 1);
  canvas.set7070Size(35, 35);
  EXPECT_FALSE(m.isItemEnabled(7206));
}

TEST_F(CanvasTest, DoubleClickOnACellBringsTheImagesWindowsForward) {
  forsoka board;
  _forsoka = &board;
  image_keeper* k = makeImage(10, 10);
  k->otherUsersPlusPlus();
  FakeOwner owner;
  {
    image_view_canvas editorCanvas(7200, &frame, nullptr, {0, 0, 100, 100});
    editorCanvas.setOwnerEditorWindow(&owner);
    editorCanvas.setImageKeeper(k);
    image_view_canvas cell(7300, &frame, nullptr, {200, 0, 70, 70});
    cell.setIs7070(1);
    cell.setImageKeeper(k);
    // On the editor's own canvas the double click is taken and does nothing.
    pf::test::mouse(editorCanvas, pf::MouseEvent::Kind::DoubleClick, 1, {5, 5});
    EXPECT_EQ(owner.fronts, 0);
    pf::test::mouse(cell, pf::MouseEvent::Kind::DoubleClick, 1, {5, 5});
    EXPECT_EQ(owner.fronts, 1);
    // The menu button asks for "attributes", which without a database does nothing.
    std::size_t lines = board.lines().size();
    pf::test::mouse(cell, pf::MouseEvent::Kind::Press, 3, {5, 5});
    EXPECT_EQ(board.lines().size(), lines);
    cell.doAction("\"save\"");
  }
  _forsoka = nullptr;
  k->otherUsersMinusMinus();
  delete k;
}

TEST_F(CanvasTest, InfoBarCellsShowThePlaceholderAndFollowPushes) {
  auto view = makeInfoBarCell(1513, &frame, {6, 0, 70, 70});
  auto* canvas = canvasOf(view.get());
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->is7070());
  EXPECT_TRUE(canvas->isReadOnly());
  EXPECT_EQ(view->window().rect(), (pf::Rect{6, 0, 70, 70}));
  pf::Colour noise = canvas->surface().pixel(30, 30);
  EXPECT_GE(noise.red, 160);
  image_keeper* k = makeImage(70, 70);
  k->otherUsersPlusPlus();
  KeeperLink link(k);
  view->setImageKeeper(&link);
  EXPECT_EQ(keeperOf(view->imageKeeper()), k);
  EXPECT_EQ(canvas->surface().pixel(10, 10), colourAt(10, 10));
  (*k->mutableRaw24())[0] = 250;
  k->putRaster();
  EXPECT_EQ(canvas->surface().pixel(0, 0).red, 250);
  view->setImageKeeper(nullptr);
  EXPECT_TRUE(canvas->boundKeeper()->isQZ());
  k->otherUsersMinusMinus();
  delete k;
}

// Pointer events reach the window's handlers as presses, releases, clicks, double clicks and moves;
// a press and release apart is no click; an untaken menu-button click asks for the context menu.
TEST_F(CanvasTest, PointerEventsGoThroughTheHandlerChain) {
  pf::Canvas canvas(5, &frame, {0, 0, 100, 100});
  std::vector<std::string> seen;
  auto name = [](const pf::MouseEvent& e) {
    const char* kinds[] = {"press", "release", "click", "double", "move"};
    return std::string(kinds[static_cast<int>(e.kind)]) + " " + std::to_string(e.button) + " " +
           std::to_string(e.at.x) + "," + std::to_string(e.at.y);
  };
  pf::MouseHandler handler([&](const pf::MouseEvent& e) {
    seen.push_back(name(e));
    return false;
  }, [&](pf::Point at) {
    seen.push_back("menu " + std::to_string(at.x) + "," + std::to_string(at.y));
    return true;
  });
  canvas.addHandler(&handler);
  pf::test::mouse(canvas, pf::MouseEvent::Kind::Click, 1, {10, 90});
  pf::test::mouse(canvas, pf::MouseEvent::Kind::Move, 0, {11, 12});
  pf::test::mouse(canvas, pf::MouseEvent::Kind::Press, 1, {10, 10});
  pf::test::mouse(canvas, pf::MouseEvent::Kind::Release, 1, {60, 10});
  pf::test::mouse(canvas, pf::MouseEvent::Kind::Click, 2, {3, 4});
  pf::test::mouse(canvas, pf::MouseEvent::Kind::DoubleClick, 1, {5, 5});
  EXPECT_EQ(seen, (std::vector<std::string>{"press 1 10,90", "release 1 10,90", "click 1 10,90", "move 0 11,12",
                                            "press 1 10,10", "release 1 60,10", "press 2 3,4", "release 2 3,4",
                                            "click 2 3,4", "menu 3,4", "press 1 5,5", "release 1 5,5", "click 1 5,5",
                                            "press 1 5,5", "double 1 5,5", "release 1 5,5", "click 1 5,5"}));
  canvas.removeHandler(&handler);
}

// In a 35-pixel cell a floating layer of the current editor shows where it lies in the editor's
// image; a keeper that is no layer of it draws nothing.
TEST_F(CanvasTest, ThirtyFivePixelCellsPreviewTheCurrentEditorsLayers) {
  image_view_canvas big(7200, &frame, nullptr, {0, 0, 200, 200});
  big.setImageKeeper(makeImage(100, 100));
  image_keeper* layer = makeImage(50, 100);  // shared by the editor's canvas and the cell
  FloatItem item;
  item.x = 50;
  ASSERT_TRUE(big.setFloatImageKeeper(layer, &item));
  struct Editor : EditorLink {
    CanvasLink* link;
    CanvasLink* canvas() override { return link; }
    void doAction(const std::string&) override {}
    bool undoAvailable() const override { return false; }
  } editor;
  editor.link = &big.link();
  struct Master : MasterWindow {
    EditorLink* editor = nullptr;
    void doAction(const std::string&) override {}
    EditorLink* currentEditorWindow() const override { return editor; }
  } master;
  master.editor = &editor;
  _master = &master;
  {
    image_view_canvas cell(7300, &frame, nullptr, {300, 0, 35, 35});
    cell.setIs7070(1);
    cell.set7070Size(35, 35);
    cell.setImageKeeper(layer);
    // Fitted from the editor's 100 × 100 image: the layer fills the right half, white on the left.
    EXPECT_EQ(cell.rect(), (pf::Rect{300, 0, 35, 35}));
    EXPECT_EQ(cell.surface().pixel(5, 17), (pf::Colour{255, 255, 255}));
    EXPECT_EQ(cell.surface().pixel(30, 17), colourAt(static_cast<int>(30 * (100.0f / 35) - 50), static_cast<int>(17 * (100.0f / 35))));
  }
  {
    image_view_canvas other(7400, &frame, nullptr, {400, 0, 35, 35});
    other.setIs7070(1);
    other.set7070Size(35, 35);
    {
      auto g = other.gc();
      g.setColour({1, 2, 3});
      g.fillRect({0, 0, 35, 35});
    }
    other.setImageKeeper(makeImage(10, 10));
    EXPECT_EQ(other.surface().pixel(5, 5), (pf::Colour{1, 2, 3}));
  }
  _master = nullptr;
  big.setImageKeeper(nullptr);
}

TEST_F(CanvasTest, ProgressRegistryAndUnscaledBlits) {
  library registry;
  _library = &registry;
  struct Owner : FakeOwner {
    int percent = -1;
    void setPercent(int p) override { percent = p; }
  } owner;
  {
    image_view_canvas canvas(7200, &frame, nullptr, {0, 0, 100, 40});
    EXPECT_EQ(registry.itemByClass("imageViewCanvas"), &canvas);
    canvas.setOwnerEditorWindow(&owner);
    canvas.setPercent(42);
    EXPECT_EQ(owner.percent, 42);
    int blue = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x) {
        pf::Colour c = canvas.surface().pixel(x, y);
        blue += c.red == 0 && c.green == 0 && c.blue > 100;
      }
    EXPECT_GT(blue, 10);  // the text "42%" in blue over the middle
    // Bits copied one for one, cut to the surface.
    std::vector<std::uint8_t> bits(16 * 3 * 2, 0);
    bits[0] = 10, bits[1] = 20, bits[2] = 30;               // (0, 0): blue, green, red
    bits[16 * 3 + 15 * 3 + 2] = 99;                          // (15, 1)
    canvas.drawBits24(bits.data(), 16, 2, {0, 0, 16, 2}, {90, 38});
    EXPECT_EQ(canvas.surface().pixel(90, 38), (pf::Colour{30, 20, 10}));
    EXPECT_EQ(canvas.surface().pixel(99, 39).red, 0);  // (9, 1) of the bits; columns past 99 are cut
    canvas.drawBits24(bits.data(), 16, 2, {0, 0, 16, 2}, {-15, -1});
    EXPECT_EQ(canvas.surface().pixel(0, 0).red, 99);
  }
  EXPECT_EQ(registry.itemByClass("imageViewCanvas"), nullptr);
  _library = nullptr;
}

// The paint hook is asked once for an invalidated area, also when it draws more than that area,
// and never for what the system drew and refreshed itself.
TEST_F(CanvasTest, PaintHookIsAskedOnlyForInvalidatedAreas) {
  pf::Canvas canvas(5, &frame, {0, 0, 100, 100});
  std::vector<pf::Rect> asked;
  canvas.setPaintHook([&](const pf::Rect& area) {
    asked.push_back(area);
    auto g = canvas.gc();  // draws and refreshes the whole canvas
    g.setColour({9, 9, 9});
    g.fillRect({0, 0, 100, 100});
  });
  pf::test::pump(30);
  asked.clear();
  {
    auto g = canvas.gc();
    g.fillRect({0, 0, 50, 50});
  }
  pf::test::pump(30);
  EXPECT_TRUE(asked.empty());
  canvas.invalidate({10, 20, 5, 5});
  pf::test::pump(30);
  pf::test::pump(30);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (pf::Rect{10, 20, 5, 5}));
  canvas.setPaintHook({});
}
