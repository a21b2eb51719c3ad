/*
 * Exercises drawing surfaces, image conversion, the progress bar, font mapping, compiled-in
 * resources, menus, prompts, pattern images and control notifications. The tests build their own
 * windows or bitmaps and act on them by direct calls, then compare pixels, values or recorded
 * events and commands. Positions count from the lower left throughout. Two tests use a worker
 * thread: the prompt test has to pump events while its worker runs, whereas the pattern test can
 * simply join. The pattern test also points the global settings at a local object and has to clear
 * that pointer again.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/make_bitmap.h"
#include "shell/pattern_images.h"
#include "core/options.h"
#include "shell/progress_bar.h"
#include "fakes.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/fonts.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/help.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

using namespace k5;

TEST(Drawing, CanvasCoordinatesStartAtTheLowerLeft) {
  pf::Frame frame(1, nullptr, {10, 10, 200, 100}, "t");
  pf::Canvas canvas(2, &frame, {0, 0, 40, 30});
  {
    // The drawing context lives in its own block, so it is gone before the surface is read.
    auto gc = canvas.gc();
    gc.setColour({255, 0, 0});
    gc.fillRect({0, 0, 10, 5});
    gc.setColour({0, 0, 255});
    gc.drawLine({0, 29}, {39, 29});
  }
  pf::Bitmap& s = canvas.surface();
  EXPECT_EQ(s.pixel(0, 0), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(s.pixel(9, 4), (pf::Colour{255, 0, 0}));
  // The rectangle 0,0,10,5 fills x 0 to 9 and y 0 to 4, so 9,4 is its last red pixel and row 5
  // lies just outside.
  EXPECT_NE(s.pixel(9, 5), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(s.pixel(20, 29), (pf::Colour{0, 0, 255}));
  // A grown surface keeps its picture at the lower left.
  canvas.resize({60, 50});
  EXPECT_EQ(canvas.surface().pixel(0, 0), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(canvas.surface().pixel(20, 29), (pf::Colour{0, 0, 255}));
}

TEST(Drawing, ImagesAreStretchedIntoBitmaps) {
  k5test::FakeImage image;
  image.width = 2;
  image.height = 1;
  image.raw24 = {255, 0, 0, 0, 255, 0};
  // The source corners are inclusive: 0,0 to 1,0 is the whole 2 x 1 image. Stretched to 4 x 2, a
  // source pixel covers a 2 x 2 block, which makes x 0 and 1 red and x 2 and 3 green.
  auto bitmap = makeBitmap(&image, 0, 0, 1, 0, 1, nullptr, 0, 0, 4, 2);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width(), 4);
  EXPECT_EQ(bitmap->height(), 2);
  EXPECT_EQ(bitmap->pixel(0, 0), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(bitmap->pixel(1, 1), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(bitmap->pixel(3, 1), (pf::Colour{0, 255, 0}));
  // A target size of 0 x 0 means the size of the source part. Corners 1,0 to 1,0 pick just the
  // right-hand pixel, the green one.
  auto own = makeBitmap(&image, 1, 0, 1, 0, 1, nullptr, 0, 0, 0, 0);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->width(), 1);
  EXPECT_EQ(own->pixel(0, 0), (pf::Colour{0, 255, 0}));

  // Into a drawing context: rows from the bottom up, as the image stores them.
  k5test::FakeImage tall;
  tall.width = 1;
  tall.height = 2;
  tall.raw24 = {0, 0, 255, 255, 255, 0};
  pf::Bitmap target(1, 2);
  {
    pf::GC gc(target);
    // Given a drawing context, makeBitmap paints into it and returns nothing, so an empty result
    // is no failure here.
    EXPECT_FALSE(makeBitmap(&tall, 0, 0, 0, 1, 1, &gc, 0, 0, 0, 0));
  }
  EXPECT_EQ(target.pixel(0, 0), (pf::Colour{0, 0, 255}));
  EXPECT_EQ(target.pixel(0, 1), (pf::Colour{255, 255, 0}));

  // An image without pixel data gives no bitmap.
  k5test::FakeImage empty;
  empty.raw24.clear();
  EXPECT_FALSE(makeBitmap(&empty, 0, 0, 0, 0, 1, nullptr, 0, 0, 0, 0));
}

TEST(Drawing, ProgressBarGrowsFromTheRight) {
  pf::Frame frame(1, nullptr, {10, 10, 200, 100}, "t");
  ZazProgressBar bar(7, &frame, {0, 0, 100, 10});
  EXPECT_EQ(bar.shownPercent(), 100);
  // Half of 100 columns is done, counted from the right: x 90 has the done colour and x 10 is
  // still to do.
  bar.setPercent(50);
  EXPECT_EQ(bar.shownPercent(), 50);
  EXPECT_EQ(bar.surface().pixel(90, 5), ZazProgressBar::kDone);
  EXPECT_EQ(bar.surface().pixel(10, 5), ZazProgressBar::kToDo);
  int paints = bar.paints();
  // Setting the percentage already shown must not paint again, hence the compared paint counts.
  bar.setPercent(50);
  EXPECT_EQ(bar.paints(), paints);
  // A full 100 is shown as 99; the bar starts at 100, but setPercent does not bring it back there.
  bar.setPercent(100);
  EXPECT_EQ(bar.shownPercent(), 99);
  // The arguments are a count and a total: 1 of 4 gives 25. With a total of 0 there is nothing to
  // divide by, and the bar still shows 99.
  bar.setPercentNH(3, 0);
  EXPECT_EQ(bar.shownPercent(), 99);
  bar.setPercentNH(1, 4);
  EXPECT_EQ(bar.shownPercent(), 25);
  bar.reset();
  EXPECT_EQ(bar.shownPercent(), 0);
  EXPECT_EQ(ZazProgressBar::boundary(100, 50), 49);
}

TEST(Platform, FontsMapToInstalledFamilies) {
  struct Case {
    const char* face;
    int points;
    // Empty when the face has no mapping. "Helv" is known but "Helvetica" is not, so a face is
    // matched by its whole name, not by its beginning.
    const char* family;
    // Points at 96 dots per inch, rounded to the nearest pixel: 9 * 96 / 72 = 12, 8 points give
    // 10.67 and so 11, and 10 give 13.33 and so 13. An unmapped face gets its size the same way.
    int pixels;
    bool bold;
  } cases[] = {{"WarpSans Bold", 9, "DejaVu Sans", 12, true}, {"WarpSans", 9, "DejaVu Sans", 12, false},
               {"System Proportional", 12, "DejaVu Sans", 16, false}, {"Helv", 8, "DejaVu Sans", 11, false},
               {"System VIO", 8, "DejaVu Sans Mono", 11, false}, {"System Monospaced", 10, "DejaVu Sans Mono", 13, false},
               {"Helvetica", 10, "", 13, false}, {"System VIO", 5, "DejaVu Sans Mono", 7, false},
               {"System Proportional", 10, "DejaVu Sans", 13, false}};
  for (const Case& c : cases) {
    pf::MappedFont m = pf::mapFont({c.face, c.points});
    EXPECT_EQ(m.family, c.family) << c.face;
    EXPECT_EQ(m.pixelSize, c.pixels) << c.face;
    EXPECT_EQ(m.bold, c.bold) << c.face;
  }
}

TEST(Platform, PicturesAndHelpPagesAreCompiledIn) {
  for (int id : {5227, 5101, 5104, 5109, 5160, 5161, 5162, 28673, 28674, 28680}) {
    pf::Bitmap b = pf::Bitmap::resource(id);
    EXPECT_FALSE(b.isNull()) << id;
  }
  EXPECT_EQ(pf::Bitmap::resource(5227).width(), 32);
  EXPECT_EQ(pf::Bitmap::resource(5101).width(), 24);
  EXPECT_TRUE(pf::Bitmap::resource(4711).isNull());
  pf::HelpWindow help(1000, nullptr, "Vorn K5 Help");
  ASSERT_TRUE(help.hasPages());
  help.showUsing();
  EXPECT_EQ(help.currentPage(), "using.html");
  EXPECT_EQ(help.pageTitle(), "Using Help");
  // The help window is on using.html at this point, so index.html shows that 4711 led to the start
  // page and did not just leave the page as it was.
  help.showPanel(4711);
  EXPECT_EQ(help.currentPage(), "index.html");
}

TEST(Platform, MenusChooseOnlyWhatIsEnabledAllTheWayUp) {
  pf::Frame frame(1000, nullptr, {10, 10, 300, 200}, "t");
  std::vector<int> commands;
  pf::CommandHandler handler([&](int id) {
    commands.push_back(id);
    return true;
  });
  frame.addHandler(&handler);
  pf::Menu& menu = frame.menuBar();
  menu.addSubmenu(pf::Menu::kBar, 11, "Top");
  menu.addItem(11, 13, "Item");
  menu.addSubmenu(11, 15, "Cascade");
  menu.addItem(15, 17, "Inner");
  // Lets the submenu entry 15 be chosen itself, with a command of its own, besides leading to 17.
  menu.setConditionalCascade(15);
  EXPECT_TRUE(menu.choose(13));
  EXPECT_TRUE(menu.choose(15));
  EXPECT_TRUE(menu.choose(17));
  // Entry 17 sits two levels below 11 and was never disabled itself, yet it is refused because an
  // entry above it is. Refused choices send no command, so the list ends at 17 from the earlier
  // choice.
  menu.disableItem(11);
  EXPECT_FALSE(menu.choose(17));
  EXPECT_FALSE(menu.choose(11));
  EXPECT_EQ(commands, (std::vector<int>{13, 15, 17}));
  frame.removeHandler(&handler);
}

TEST(Platform, PromptsFromWorkersAreAnsweredOnThePresentationThread) {
  pf::test::Prompts prompts;
  prompts.message("Vorn Help", pf::Answer::Ok).openFile("Open...", std::string("/tmp/a.png"));
  std::atomic<bool> done{false};
  // Starts as the answer that is not expected, so Ok can only come from the prompt.
  pf::Answer answer = pf::Answer::Cancel;
  std::optional<std::string> file;
  std::thread worker([&] {
    answer = pf::ask(nullptr, "Vorn Help", "Help could not be initialized.");
    file = pf::askOpenFile(nullptr, "Open...", "");
    done = true;
  });
  // Pumping has to come before the join: the worker's prompts are answered on this thread, and
  // joining first would leave the two waiting for each other. The join then makes the plain
  // variables answer and file readable here.
  ASSERT_TRUE(pf::test::pump([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer, pf::Answer::Ok);
  EXPECT_EQ(file, "/tmp/a.png");
  EXPECT_EQ(prompts.asked().front(), "message: Vorn Help: Help could not be initialized.");
}

TEST(Platform, PatternImagesAreReadyForAnyThread) {
  k5test::TempDir dir;
  pf::Bitmap pattern(3, 2, {10, 20, 30});
  {
    pf::GC gc(pattern);
    gc.setColour({200, 100, 50});
    // Only the lower left pixel differs from the rest, which shows both the row order and the
    // colour order of the image made from it.
    gc.fillRect({0, 0, 1, 1});
  }
  ASSERT_TRUE(pattern.savePng(dir.file("line.png")));
  ZazOptions options;
  _options = &options;
  options.set("borderPattern", dir.file("line.png"));
  // A pattern whose file does not exist is left out without disturbing the other: there is no fill
  // bitmap, and fillPatternImage gives null.
  options.set("foregroundPattern", dir.file("missing.png"));
  loadPatternBitmaps();
  EXPECT_TRUE(hasLinePatternBitmap());
  EXPECT_FALSE(hasFillPatternBitmap());
  std::shared_ptr<const PatternImage> line;
  std::thread worker([&] {
    readyPatternImageKeepers();
    line = linePatternImage();
  });
  worker.join();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->width, 3);
  // Three bytes for each of 3 x 2 pixels, with no padding at the row ends.
  EXPECT_EQ(line->rgb.size(), 18u);
  // Red, green, blue from the bottom row up.
  EXPECT_EQ(std::vector<int>(line->rgb.begin(), line->rgb.begin() + 6), (std::vector<int>{200, 100, 50, 10, 20, 30}));
  EXPECT_EQ(fillPatternImage(), nullptr);
  releasePatterns();
  EXPECT_TRUE(line);  // a holder keeps its image
  EXPECT_EQ(linePatternImage(), nullptr);
  // The settings are a local object, so the global pointer must not outlive them.
  _options = nullptr;
}

TEST(Platform, ControlsNotifyProgrammaticChangesLikeTheUsersOnceEnabled) {
  pf::Frame frame(1, nullptr, {10, 10, 300, 200}, "t");
  pf::Canvas client(2, &frame, {0, 0, 300, 200});
  std::vector<std::string> events;
  auto record = [&](pf::Window& w, const std::string& event) { events.push_back(std::to_string(w.id()) + " " + event); };
  std::vector<int> commands;
  pf::CommandHandler handler([&](int id) {
    commands.push_back(id);
    return true;
  });
  frame.addHandler(&handler);

  pf::ComboBox combo(11, &client, {10, -50, 120, 200});
  pf::CheckBox check(12, &client, {10, 10, 100, 27}, "Mark");
  pf::SpinButton spin(13, &client, {150, 10, 80, 24});
  pf::PushButton button(14, &client, {150, 50, 60, 26}, "Go");
  // One recorder serves the four controls; the id it puts first tells whose event it was.
  for (pf::Window* w : std::initializer_list<pf::Window*>{&combo, &check, &spin, &button}) w->attach(record);

  // Silent until notification is enabled.
  check.select();
  spin.setValue(5);
  EXPECT_TRUE(events.empty());
  for (pf::Window* w : std::initializer_list<pf::Window*>{&combo, &check, &spin, &button}) w->enableNotification();

  // A drop-down list starts with nothing chosen, whatever it holds; its entry is the top of its
  // rectangle.
  combo.addItem("A");
  combo.addItem("B");
  EXPECT_EQ(combo.selectedIndex(), -1);
  EXPECT_EQ(combo.selectedCount(), 0);
  // The rectangle starts at -50 and is 200 high, so its top is at 150; the part below is room for
  // the list.
  EXPECT_EQ(combo.rect().top(), 150);
  EXPECT_EQ(combo.rect().width, 120);
  combo.select(1);
  EXPECT_EQ(combo.selectedText(), "B");
  combo.select(1);  // no change, no notification
  combo.select(7);  // out of the list: nothing chosen
  EXPECT_EQ(combo.selectedIndex(), -1);

  check.deselect();
  EXPECT_FALSE(check.isSelected());
  // The value 5 already lies within 2 to 8, so the new range changes nothing and sends nothing.
  // The next two calls are cut to 2 and 8 and send one event each.
  spin.setRange(2, 8);
  EXPECT_EQ(spin.value(), 5);
  spin.setValue(0);
  EXPECT_EQ(spin.value(), 2);
  spin.setValue(12);
  EXPECT_EQ(spin.value(), 8);

  button.click();
  button.setEnabled(false);
  button.click();
  // The combo box sends a pair of events for each real change, first for choosing entry 1 and then
  // for losing the choice with 7. The disabled button adds neither an event nor a command.
  EXPECT_EQ(events, (std::vector<std::string>{"11 selectionChanged", "11 valueChanged", "11 selectionChanged",
                                              "11 valueChanged", "12 selectionChanged",
                                              "13 valueChanged", "13 valueChanged", "14 clicked"}));
  // The command travels up from the button through its parent to the frame.
  EXPECT_EQ(commands, (std::vector<int>{14}));
  frame.removeHandler(&handler);
}
