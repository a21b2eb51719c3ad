// The operation tool palette offscreen, constructed as nothing in the program constructs it: its
// frame, its list from the layout file, the controls built for an operation, the two button kinds
// stepping, and ">>>" widening the window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "image/shell_bridge.h"
#include "opwindows/operation_tools.h"
#include "platform/gfx/gc.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

namespace k5::test {
namespace {

// A control line gives x, y from the top, width, height and id, then the start value and the
// caption. "2 5101 5104 1" means two bitmaps beginning with index 1, so 5104; "3 Low,Mid,High,2"
// begins with index 2, High. RC opens an operation and EL closes it.
const char* kLayout =
    "Vorn QZ operations layout\n"
    "RC Blur|\n"
    "   RB 010 005 080 020 201 :1:Soft|\n"
    "   CB 010 030 080 020 202 :0:Preview|\n"
    "   EF 100 005 060 020 203 :w/2:Radius|\n"
    "   IB 200 005 038 038 205 :2 5101 5104 1:Shape|\n"
    "   YB 300 040 120 030 207 :3 Low,Mid,High,2:Level|\n"
    "   GB 005 000 560 110 209 ::Options|\n"
    "   EL\n"
    "RC Missing|\n"
    "   IB 010 010 038 038 301 :1 9999 0:Lost|\n"
    "   EL\n"
    "EF\n";

class OperationTools : public ::testing::Test {
 protected:
  void SetUp() override {
    installImageServices();
    installDisplayServices();
  }
  void writeLayout(const std::string& text) {
    // The name is relative, so the file lands in the working folder. It must be there before
    // make(), since the list is already filled when that returns.
    std::FILE* f = std::fopen("operations", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Construction takes two steps, the constructor and then initializePart; the pump lets the
  // posted events run before a test looks at the window. The caller deletes it.
  ZazOperationToolsWindow* make() {
    auto* w = new ZazOperationToolsWindow(ZazOperationToolsWindow::kDefaultId, nullptr,
                                          ZazOperationToolsWindow::defaultFramingSpec(),
                                          ZazOperationToolsWindow::defaultTitle());
    w->initializePart();
    pf::test::pump(10);
    return w;
  }
  k5test::TempDir dir{true};
};

TEST_F(OperationTools, TheFrameAndItsListFromTheFile) {
  writeLayout(kLayout);
  ZazOperationToolsWindow* w = make();
  EXPECT_EQ(w->title(), "Vorn QZ Operation Selector");
  EXPECT_EQ(w->rect(), (pf::Rect{28, pf::screenSize().height - 288, 596, 196}));
  EXPECT_TRUE(w->isVisible());
  ZazOperationTools& p = w->palette();
  // The list has entries but none is chosen yet, so it shows its placeholder and no controls are
  // built.
  EXPECT_EQ(p.operationList().text(), "<NONE>");
  ASSERT_EQ(p.operationList().count(), 2);
  EXPECT_EQ(p.operationList().itemText(0), "Blur");
  EXPECT_EQ(p.operationList().itemText(1), "Missing");
  EXPECT_EQ(p.builtCount(), 0);
  EXPECT_EQ(p.operationArea().rect(), (pf::Rect{7, 6, 573, 115}));
  EXPECT_EQ(p.preview(0).rect(), (pf::Rect{588, 77, 70, 70}));
  EXPECT_EQ(p.preview(1).id(), p.id() + 117);
  EXPECT_EQ(p.moreButton().text(), ">>>");

  // ">>>" widens by 80 and narrows again.
  p.moreButton().click();
  pf::test::pump(5);
  EXPECT_TRUE(w->isWidened());
  EXPECT_EQ(w->size(), (pf::Size{676, 196}));
  p.moreButton().click();
  pf::test::pump(5);
  EXPECT_EQ(w->size(), (pf::Size{596, 196}));
  delete w;
}

TEST_F(OperationTools, ChoosingAnOperationBuildsItsControls) {
  writeLayout(kLayout);
  ZazOperationToolsWindow* w = make();
  ZazOperationTools& p = w->palette();
  p.operationList().select(0);
  pf::test::pump(5);
  EXPECT_EQ(p.chosenOperation(), "Blur");
  // Six layout lines give nine controls, because EF, IB and YB each put a caption (kind 2) before
  // their own control. That is why the image button is number 5 and the cycle button number 7.
  ASSERT_EQ(p.builtCount(), 9);
  const int kinds[] = {1, 4, 2, 3, 2, 5, 2, 9, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p.builtKind(i), kinds[i]) << i;
  const int h = p.operationArea().size().height;
  // The layout counts y from the top, the toolkit from the bottom: with an area 115 high, y is 115
  // - 5 - 20 = 90.
  EXPECT_EQ(p.built(0)->rect(), (pf::Rect{10, h - 5 - 20, 80, 20}));
  EXPECT_TRUE(dynamic_cast<pf::RadioButton*>(p.built(0))->isSelected());
  EXPECT_FALSE(dynamic_cast<pf::CheckBox*>(p.built(1))->isSelected());
  auto* caption = dynamic_cast<pf::StaticText*>(p.built(2));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Radius:");
  EXPECT_EQ(caption->id(), 203);
  EXPECT_EQ(p.built(3)->id(), 204);
  // The field begins 5 to the right of its caption, whose width depends on the font, so the
  // expected place is worked out from the real caption.
  EXPECT_EQ(p.built(3)->position().x, 100 + caption->size().width + 5);
  EXPECT_EQ(p.built(3)->text(), "");

  auto* image = dynamic_cast<ZazImageButton*>(p.built(5));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), (pf::Size{38, 38}));
  EXPECT_EQ(image->shownId(), 5104);
  EXPECT_TRUE(image->hasBitmap());
  // The last of the two bitmaps is shown, so the click wraps round to the first.
  image->click();
  pf::test::pump(5);
  EXPECT_EQ(image->shownId(), 5101);

  auto* cycle = dynamic_cast<ZazCycleButton*>(p.built(7));
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(cycle->shownText(), "High");
  EXPECT_EQ(cycle->size().height, 30);
  // The face is 6 smaller than the button each way: 114 by 24 in a button of 120 by 30.
  EXPECT_EQ(cycle->face().width(), 120 - 6);
  EXPECT_EQ(cycle->face().height(), 24);
  cycle->click();
  pf::test::pump(5);
  EXPECT_EQ(cycle->shownText(), "Low");
  cycle->click();
  pf::test::pump(5);
  EXPECT_EQ(cycle->shownText(), "Mid");

  // Writes a picture for the eye only when the variable is set; no check depends on it.
  if (const char* out = std::getenv("K5_SNAPSHOT_DIR")) pf::test::snapshot(*w, std::string(out) + "/operation_tools.png");

  // A missing bitmap id shows nothing; a name no header has changes nothing.
  p.selectOperation("Missing");
  ASSERT_EQ(p.builtCount(), 2);
  EXPECT_FALSE(dynamic_cast<ZazImageButton*>(p.built(1))->hasBitmap());
  p.selectOperation("Nothing");
  EXPECT_EQ(p.chosenOperation(), "Missing");
  EXPECT_EQ(p.builtCount(), 2);
  delete w;
}

TEST_F(OperationTools, WithoutAFileOrWithADamagedOne) {
  // No layout was written, so the window has to come up with an empty list.
  ZazOperationToolsWindow* w = make();
  EXPECT_EQ(w->palette().operationList().count(), 0);
  EXPECT_EQ(w->palette().operationList().text(), "<NONE>");
  delete w;

  // 150 characters end in the indentation of the IB line: Blur keeps three control lines and has
  // no EL, and Missing is gone, which leaves one entry in the list.
  writeLayout(std::string(kLayout).substr(0, 150));
  w = make();
  EXPECT_EQ(w->palette().operationList().count(), 1);
  w->palette().selectOperation("Blur");
  // Only the upper bound is fixed; how many controls a cut operation still gets is left open.
  EXPECT_LE(w->palette().builtCount(), 9);
  delete w;
}

}  // namespace
}  // namespace k5::test
