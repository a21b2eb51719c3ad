// The print window offscreen: its first state from the settings, the copies field's range, "Resize:"
// and "Reset", the preview's page without a printer and in landscape, and printing three copies
// into a PDF file (through K5_PRINT_PDF, and through "PDF file" and its file dialog).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/options.h"
#include "image/image_keeper.h"
#include "platform/gfx/printing.h"
#include "platform/os/files.h"
#include "platform/prompt_testing.h"
#include "platform/testing.h"
#include "publish/print_geometry.h"
#include "publish/print_job.h"
#include "publish/windows/print_window.h"
#include "support/pdf_pages.h"
#include "support/temp_dir.h"
#include "support/test_keepers.h"

using namespace k5;

namespace {

using W = ZazPrintWindow;

// Opens the window on a picture the fixture owns, with options of its own. The window and its
// print thread outlive the click that starts a job, so the fixture also waits for both to end.
class PrintWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    _options = &options;
    // A value from the surrounding environment would redirect the printout and change what "Print"
    // does in these tests.
    unsetenv("K5_PRINT_PDF");
    image = k5::test::numberedKeeper(400, 300, {.raw24 = true});
  }
  // The window goes first, then the print jobs, and only then the options and the picture. Each
  // wait has a limit, so a stuck job cannot hang the whole run.
  void TearDown() override {
    if (window) window->close();
    pf::test::pump([this] { return window == nullptr; }, 3000);
    // A print thread hands its image back to this thread when it ends.
    pf::test::pump([] { return runningPrintJobs() == 0; }, 10000);
    // One more pass handles what the threads left for this thread as they ended.
    pf::test::pump();
    unsetenv("K5_PRINT_PDF");
    _options = nullptr;
  }
  // The callback clears the pointer when the window is gone, which is what closed() waits for. The
  // reference returned here must not be used after that.
  W& open() {
    window = openPrintWindow(W::defaultId(), image.get());
    window->setDestroyedCallback([this] { window = nullptr; });
    pf::test::pump();
    return *window;
  }
  bool closed() { return pf::test::pump([this] { return window == nullptr; }, 3000); }
  pf::Colour previewAt(int x, int y) { return window->preview().surface().pixel(x, y); }
  // Waits for the print thread to have written the file.
  std::optional<k5test::PdfPages> printed(const std::string& pdf, int pages) {
    // The file can be seen while it is still being written, so besides the page count the end mark
    // "%%EOF" must be there. After ten seconds the last reading is returned as it is, so callers
    // still have to check the contents.
    std::optional<k5test::PdfPages> p;
    pf::test::pump(
        [&] {
          p = k5test::readPdfPages(pdf);
          return p && p->pages == pages && pf::readFile(pdf).value_or("").find("%%EOF") != std::string::npos;
        },
        10000);
    return p;
  }

  ZazOptions options;
  std::unique_ptr<image_keeper> image;
  // Not an owner; the window destroys itself after closing, and this is then null.
  W* window = nullptr;
  k5test::TempDir dir;
};

TEST_F(PrintWindow, OpensWithTheSettingsAndAPreviewOfThePage) {
  options.set(kPaperOrientationKey, "landscape");  // only "Landscape" exactly selects it
  options.set(kPrintMultiplierKey, "3");
  W& w = open();
  EXPECT_EQ(w.title(), "Vorn K5 Print");
  EXPECT_EQ(w.id(), 5700);
  EXPECT_EQ(w.rect(), W::defaultFramingSpec());
  EXPECT_TRUE(w.portraitButton().isSelected());
  EXPECT_FALSE(w.landscapeButton().isSelected());
  EXPECT_EQ(w.copiesField().text(), "1");
  EXPECT_EQ(options.get(kPrintMultiplierKey, ""), "1");  // "1.0" at every opening, then "resize" by 100 %
  EXPECT_EQ(options.get(kPaperSizeKey, ""), "*DEFAULT*");
  // The size text is filled in although its control is hidden.
  EXPECT_EQ(w.control(W::kImageSize)->text(), "(400x300)");
  EXPECT_FALSE(w.control(W::kImageSize)->isVisible());
  EXPECT_FALSE(w.control(W::kPrinterLabel)->isEnabled());
  EXPECT_FALSE(w.resizeButton().isEnabled());
  EXPECT_FALSE(w.resetButton().isEnabled());
  ASSERT_NE(w.printImage(), nullptr);
  EXPECT_NE(w.printImage(), image.get());  // a copy: later edits do not reach the printout
  if (!pf::defaultPrinterName().empty()) GTEST_SKIP() << "a printer is installed: the page is its own";
  EXPECT_EQ(w.printerField().text(), W::kPdfFileEntry);
  // The page is 2550 × 3450, so at a height of 128 the box is 128 · 2550 / 3450 = 94 wide. That
  // leaves 17 grey columns on each side: x = 5 and x = 122 are grey, and x = 19 lies in the white
  // margin.
  EXPECT_EQ(w.pageSize(), (pf::Size{2550, 3450}));
  // A white page box of 94 × 128 in the grey square, the picture on it.
  EXPECT_EQ(previewAt(5, 64), (pf::Colour{204, 204, 204}));
  EXPECT_EQ(previewAt(122, 64), (pf::Colour{204, 204, 204}));
  EXPECT_EQ(previewAt(19, 64), (pf::Colour{255, 255, 255}));
  EXPECT_EQ(previewAt(64, 64).blue, 7);  // the numbered picture's blue
  // Landscape turns the page box.
  w.landscapeButton().click();
  // Lets the preview redraw before its pixels are read.
  pf::test::pump();
  EXPECT_EQ(options.get(kPaperOrientationKey, ""), "Landscape");
  EXPECT_EQ(w.pageSize(), (pf::Size{3450, 2550}));
  // The grey bands are now above and below, so y = 5 is grey, while x = 2 already lies on the
  // page's white margin.
  EXPECT_EQ(previewAt(64, 5), (pf::Colour{204, 204, 204}));
  EXPECT_EQ(previewAt(2, 64), (pf::Colour{255, 255, 255}));
  EXPECT_EQ(previewAt(5, 64).blue, 7);
}

TEST_F(PrintWindow, OrientationSettingSelectsLandscape) {
  // With a capital letter the same word is accepted, unlike the spelling in the test before.
  options.set(kPaperOrientationKey, "Landscape");
  W& w = open();
  EXPECT_TRUE(w.landscapeButton().isSelected());
  EXPECT_FALSE(w.portraitButton().isSelected());
}

TEST_F(PrintWindow, CopiesPercentResizeAndReset) {
  W& w = open();
  struct Copies {
    const char* typed;
    const char* shown;
  };
  // Numbers are held between 1 and 100, and text that is no number gives 1. The correction comes
  // when the field loses the focus, so a half-typed number is left alone.
  for (const Copies& c : {Copies{"0", "1"}, Copies{"250", "100"}, Copies{"x", "1"}, Copies{"7", "7"}}) {
    w.copiesField().setText(c.typed);
    w.copiesField().notify("lostFocus");
    EXPECT_EQ(w.copiesField().text(), c.shown) << c.typed;
  }
  // The button follows the text at once, without a change of focus. 1000 and 1 are the ends of the
  // range, and both are allowed.
  for (const char* text : {"1001", "0.5", "abc"}) {
    w.percentField().setText(text);
    EXPECT_FALSE(w.resizeButton().isEnabled()) << text;
  }
  for (const char* text : {"1000", "1"}) {
    w.percentField().setText(text);
    EXPECT_TRUE(w.resizeButton().isEnabled()) << text;
  }
  w.percentField().setText("50");
  w.resizeButton().click();
  EXPECT_EQ(options.get(kPrintMultiplierKey, ""), "0.5");
  EXPECT_EQ(w.percentField().text(), "");
  EXPECT_FALSE(w.resizeButton().isEnabled());
  EXPECT_TRUE(w.resetButton().isEnabled());
  // Percentages apply to the current size and not to the original: 50 % of 0.5 gives 0.25.
  w.percentField().setText("50");
  w.resizeButton().click();
  EXPECT_EQ(options.get(kPrintMultiplierKey, ""), "0.25");
  w.resetButton().click();
  EXPECT_EQ(options.get(kPrintMultiplierKey, ""), "1.0");
  EXPECT_FALSE(w.resetButton().isEnabled());
  w.percentField().setText("150");
  w.resizeButton().click();
  EXPECT_EQ(options.get(kPrintMultiplierKey, ""), "1.5");
  // Reset was enabled at 0.5, but enlarging to 1.5 leaves it off.
  EXPECT_FALSE(w.resetButton().isEnabled());
  // "Center" does nothing.
  EXPECT_EQ(w.doAction("center"), 0);
  EXPECT_EQ(options.get(kPrintMultiplierKey, ""), "1.5");
}

TEST_F(PrintWindow, PrintsThreeCopiesIntoTheRedirectedFileAndCloses) {
  const std::string pdf = dir.file("three.pdf");
  setenv("K5_PRINT_PDF", pdf.c_str(), 1);
  W& w = open();
  w.copiesField().setText("3");
  w.copiesField().notify("lostFocus");
  w.printButton().click();
  // The window is still there directly after the click, because it is destroyed in the event loop;
  // after closed() it may not be touched.
  EXPECT_EQ(w.printImage(), nullptr);  // the job has it
  EXPECT_TRUE(closed());
  auto pages = printed(pdf, 3);
  ASSERT_TRUE(pages);
  // Each copy is a page of its own with the picture on it once.
  EXPECT_EQ(pages->imagesOnPage, (std::vector<int>{1, 1, 1}));
}

TEST_F(PrintWindow, PdfFileAsksForTheFileAndACancelKeepsTheWindow) {
  if (!pf::defaultPrinterName().empty()) GTEST_SKIP() << "a printer is installed";
  const std::string pdf = dir.file("chosen.pdf");
  W& w = open();
  {
    pf::test::Prompts prompts;
    // No file name stands for a cancelled dialog. The job must not start, and the window keeps its
    // image for another try.
    prompts.saveFile("Print to PDF File", std::nullopt);
    w.printButton().click();
    pf::test::pump();
    EXPECT_EQ(prompts.asked(), (std::vector<std::string>{"save: Print to PDF File: print.pdf"}));
  }
  ASSERT_NE(window, nullptr);
  EXPECT_NE(w.printImage(), nullptr);
  // Changed between the two tries, so the job must take the orientation at the moment of printing.
  w.landscapeButton().click();
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Print to PDF File", pdf);
    w.printButton().click();
  }
  EXPECT_TRUE(closed());
  EXPECT_EQ(options.get(kPrintPdfFileKey, ""), pdf);
  auto pages = printed(pdf, 1);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->sheets.size(), 1u);
  // The sheet is the landscape page of 3450 × 2550 times 0.24, which gives 828 × 612 points.
  EXPECT_DOUBLE_EQ(pages->sheets[0].first, 828.0);  // landscape reached the job
  EXPECT_DOUBLE_EQ(pages->sheets[0].second, 612.0);
}

TEST_F(PrintWindow, AFailedJobIsToldToTheUser) {
  // The folder does not exist, so the file cannot be created.
  const std::string bad = dir.file("missing folder/x.pdf");
  setenv("K5_PRINT_PDF", bad.c_str(), 1);
  W& w = open();
  // Lives to the end of the test, because the message comes only after the print thread has
  // failed, well after the click has returned.
  pf::test::Prompts prompts;
  prompts.message("Vorn K5 Print", pf::Answer::Ok);
  w.printButton().click();
  // Runs the event loop until the prepared answer has been used, which shows that the message has
  // appeared.
  EXPECT_TRUE(pf::test::pump([&] { return prompts.pending() == 0; }, 10000));
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0],
            "message: Vorn K5 Print: The image could not be printed: the file " + bad + " could not be written.");
}

}  // namespace
