// What the options window's panels show and store, on a settings store without windows.
#include "options/options_panels.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/shell_links.h"
#include "options/dialog_logic.h"

using namespace k5;

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;
// A key and the text it holds afterwards; nullopt: the key is missing.
using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;

void fill(ZazOptions& store, const Settings& settings) {
  for (const auto& [key, text] : settings) store.set(key, text);
}

// get with a key alone tells a missing key from an empty text, which is what nullopt stands for
// here. Keys that a case does not list are not checked.
void expectSettings(const ZazOptions& store, const Expected& expected, const std::string& when) {
  for (const auto& [key, text] : expected) EXPECT_EQ(store.get(key), text) << key << " " << when;
}

// One case of a panel: the settings before, an edit of what the panel shows, what init shows and
// stores, and what getValues stores.
template <class Panel>
struct Case {
  const char* name;
  Settings before;
  // An empty function, written {} in the tables, skips its step, and an empty list of settings
  // checks nothing.
  std::function<void(const typename Panel::Shown&)> checkShown;
  Expected afterInit;
  std::function<void(typename Panel::Shown&)> edit;
  Expected afterSave;
};

// Each case gets a new store and goes through one opening and saving of the panel. The settings
// are compared before the edit too, so what init writes is kept apart from what getValues writes.
template <class Panel>
void run(const std::vector<Case<Panel>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZazOptions store;
    fill(store, c.before);
    auto shown = Panel::init(store);
    if (c.checkShown) c.checkShown(shown);
    expectSettings(store, c.afterInit, "after init");
    if (c.edit) c.edit(shown);
    Panel::getValues(shown, store);
    expectSettings(store, c.afterSave, "after getValues");
  }
}

}  // namespace

TEST(OptionsPanels, GeneralStoresItsDefaultsPathsAndClampedTime) {
  using S = GeneralPanel::Shown;
  run<GeneralPanel>({
      {"a fresh store",
       {},
       [](const S& s) {
         // These flags and the paths are written to the store by init itself, while the two
         // welcome settings stay missing until the panel is saved.
         EXPECT_TRUE(s.allowCanvasDrag && s.allowCanvasDrop && s.trackPointerPastWindow && s.trackPointerPastImage);
         EXPECT_FALSE(s.dismissWelcome);
         // 2 is both the default and the lower bound; the upper one is 120. A stored 500 is shown
         // as 120 but stays 500 in the store until saving.
         EXPECT_EQ(s.dismissWelcomeTime, 2);
         EXPECT_EQ(s.imagesPath, "./gifs");
       },
       {{"allowCanvasDrag", "1"}, {"allowCanvasDrop", "1"}, {"trackPointerPastWindow", "1"},
        {"trackPointerPastImage", "1"}, {"objectsPath", "./objects"}, {"scriptsPath", "./scripts"},
        {"imagesPath", "./gifs"}, {"animationsPath", "./anims"}, {"dismissWelcome", std::nullopt},
        {"dismissWelcomeTime", std::nullopt}},
       {},
       {{"dismissWelcome", "0"}, {"dismissWelcomeTime", "2"}, {"objectsPath", "./objects"}}},
      {"track past window edges off",
       {},
       {},
       {},
       [](S& s) { s.trackPointerPastWindow = false; },
       {{"trackPointerPastWindow", "0"}, {"trackPointerPastImage", "1"}}},
      {"stored flags and paths are shown as they are",
       {{"allowCanvasDrag", "0"}, {"trackPointerPastImage", "7"}, {"imagesPath", "/home/me/My Pictures"},
        {"dismissWelcome", "1"}},
       [](const S& s) {
         EXPECT_FALSE(s.allowCanvasDrag);
         // Here the stored text is 7: a number other than 0 counts as on, and saving turns it into
         // 1.
         EXPECT_TRUE(s.trackPointerPastImage);
         EXPECT_TRUE(s.dismissWelcome);
         EXPECT_EQ(s.imagesPath, "/home/me/My Pictures");
       },
       {{"allowCanvasDrag", "0"}},
       {},
       {{"allowCanvasDrag", "0"}, {"trackPointerPastImage", "1"}, {"imagesPath", "/home/me/My Pictures"},
        {"dismissWelcome", "1"}}},
      {"an empty path stores the working folder, a typed one untrimmed",
       {},
       {},
       {},
       [](S& s) {
         // An empty path would name no folder, so saving writes "./" for it. The blanks around the
         // other path must survive, since they may belong to a folder's name.
         s.imagesPath.clear();
         s.scriptsPath = " ./my scripts ";
       },
       {{"imagesPath", "./"}, {"scriptsPath", " ./my scripts "}}},
      {"time 500 shows and stores 120",
       {{"dismissWelcomeTime", "500"}},
       [](const S& s) { EXPECT_EQ(s.dismissWelcomeTime, 120); },
       {{"dismissWelcomeTime", "500"}},
       {},
       {{"dismissWelcomeTime", "120"}}},
      {"time below the range or not a number shows and stores 2",
       {{"dismissWelcomeTime", "-40"}},
       [](const S& s) { EXPECT_EQ(s.dismissWelcomeTime, 2); },
       {},
       {},
       {{"dismissWelcomeTime", "2"}}},
      {"a time beyond any number still stores 120",
       {{"dismissWelcomeTime", "99999999999999999999"}},
       [](const S& s) { EXPECT_EQ(s.dismissWelcomeTime, 120); },
       {},
       {},
       {{"dismissWelcomeTime", "120"}}},
  });
}

TEST(OptionsPanels, General2ChoosesByTheStoredTextsAndSetsInterpolationOnSaving) {
  using S = General2Panel::Shown;
  // The interpolation is a global that the panel changes, so it starts at 2 to make the change to
  // 1 visible.
  _interpolation = 2;
  run<General2Panel>({
      {"nearestNeighbor shows Nearest Neighbors and sets the interpolation",
       {{"interpolation", "nearestNeighbor"}, {"canvasOrigin", "lower-left"}},
       [](const S& s) {
         EXPECT_EQ(s.interpolation, 0);
         // The shown index and the global use different numbers: entry 0 sets the global to 1,
         // while bicubic, entry 1, and bilinear, entry 2, both set it to 2.
         EXPECT_EQ(_interpolation, 1);
         EXPECT_EQ(s.origin, "lower-left");
         // Conversion 1 is "Scale", the choice for a missing setting, which init also stores; 0 is
         // "Zero Pad".
         EXPECT_EQ(s.conversion, 1);
       },
       {{"canvas8to16", "Scale"}},
       {},
       {{"interpolation", "nearestNeighbor"}, {"canvasOrigin", "lower-left"}, {"canvas8to16", "Scale"}}},
  });
  EXPECT_EQ(_interpolation, 1);

  // A new choice reaches the operations at once, not only at the next opening or start.
  ZazOptions store;
  fill(store, {{"interpolation", "bicubic"}});
  S shown = General2Panel::init(store);
  EXPECT_EQ(_interpolation, 2);
  // The same shown values are saved twice with different choices, so the global has to follow each
  // save and not just init.
  shown.interpolation = 0;
  General2Panel::getValues(shown, store);
  EXPECT_EQ(store.get("interpolation", ""), "nearestNeighbor");
  EXPECT_EQ(_interpolation, 1);
  shown.interpolation = 2;
  General2Panel::getValues(shown, store);
  EXPECT_EQ(store.get("interpolation", ""), "bilinear");
  EXPECT_EQ(_interpolation, 2);

  // No entry sets the global to 7, so finding 7 after init proves that an unknown text did not
  // touch it.
  _interpolation = 7;
  run<General2Panel>({
      {"an unknown interpolation shows Bicubic and leaves the global alone; a missing one is not stored",
       {{"interpolation", "lanczos"}, {"canvas8to16", "Zero Pad"}, {"canvasOrigin", "LOWER-LEFT"}},
       [](const S& s) {
         // Entry 1 is a display choice here, not a stored one. Saving with index -1 writes no
         // interpolation, so "lanczos" survives; with nothing stored, an untouched save writes
         // "bicubic".
         EXPECT_EQ(s.interpolation, 1);
         EXPECT_EQ(_interpolation, 7);
         EXPECT_EQ(s.conversion, 0);
         EXPECT_EQ(s.origin, "upper-left");  // no value of the spin: the construction's
       },
       {{"interpolation", "lanczos"}},
       [](S& s) { s.interpolation = -1; },
       {{"interpolation", "lanczos"}, {"canvas8to16", "Zero Pad"}, {"canvasOrigin", "upper-left"}}},
      {"nothing stored",
       {},
       [](const S& s) { EXPECT_EQ(s.interpolation, 1); },
       {{"interpolation", std::nullopt}, {"canvas8to16", "Scale"}},
       {},
       {{"interpolation", "bicubic"}}},
  });
  // The global outlives this test, so it is put back to a usual value whatever the last case left
  // in it.
  _interpolation = 2;
}

TEST(OptionsPanels, HelpComparesTheBarsInAnyCaseAndFlyOverHelpExactly) {
  using S = HelpPanel::Shown;
  run<HelpPanel>({
      {"a fresh store: the untouched save is not the identity",
       {},
       [](const S& s) {
         // Init stores "above" in lower case but saving writes the entry's own text, "Above". Both
         // show as entry 1 because the bars compare without regard to case.
         EXPECT_EQ(s.toolBar, 1);
         EXPECT_EQ(s.infoBar, 1);
         EXPECT_EQ(s.editorToolBar, 1);
         EXPECT_EQ(s.bubble, 1);
       },
       {{"toolBarMode", "above"}, {"editorToolBarMode", "above"}, {"flyOverHelp", "toolBars"},
        {"infoBarMode", std::nullopt}},
       {},
       {{"toolBarMode", "Above"}, {"infoBarMode", "Below"}, {"editorToolBarMode", "Above"}, {"flyOverHelp", "toolBars"}}},
      {"LEFT shows Left and stores Left",
       {{"toolBarMode", "LEFT"}, {"infoBarMode", "NONE"}},
       [](const S& s) {
         // For the tool bar 1 is Above and 2 is Left; for the info bar 0 is None and 1 is Below.
         EXPECT_EQ(s.toolBar, 2);
         EXPECT_EQ(s.infoBar, 0);
       },
       {},
       {},
       {{"toolBarMode", "Left"}, {"infoBarMode", "None"}}},
      {"the empty entries store nothing",
       {{"infoBarMode", "below"}, {"editorToolBarMode", "none"}},
       {},
       {},
       [](S& s) {
         // Entry 2 of these two bars is blank. Choosing it leaves the stored text as it was, down
         // to its lower case.
         s.infoBar = 2;
         s.editorToolBar = 2;
       },
       {{"infoBarMode", "below"}, {"editorToolBarMode", "none"}}},
      {"ToolBars matches neither entry: Nowhere, stored as never",
       {{"flyOverHelp", "ToolBars"}, {"toolBarMode", "sideways"}},
       [](const S& s) {
         // The fly-over setting must match "toolBars" letter for letter, so a capital T falls to
         // entry 0, saved as "never". An unknown bar position falls back to entry 1 instead.
         EXPECT_EQ(s.bubble, 0);
         EXPECT_EQ(s.toolBar, 1);
       },
       {},
       {},
       {{"flyOverHelp", "never"}, {"toolBarMode", "Above"}}},
  });
}

TEST(OptionsPanels, ImportExportStoresNothingAtInitAndKeepsFullForUnknownAlpha) {
  using S = ImportExportPanel::Shown;
  ZazOptions empty;
  ImportExportPanel::init(empty);
  // Unlike the panels above, this one writes no defaults when it opens, so merely looking at it
  // leaves the store empty.
  EXPECT_TRUE(empty.entries().empty());
  run<ImportExportPanel>({
      {"the lossless Huffman box ticked and kept",
       {{"optimizeLjpegHuffman", "1"}, {"imageAlphaOnDemand", "Empty"}},
       [](const S& s) {
         EXPECT_TRUE(s.optimizeLjpegHuffman);
         EXPECT_FALSE(s.optimizeJpegHuffman);
         // Entry 1 is "Empty" and 0 is "Full". The comparison is exact, so the next case's "empty"
         // shows Full, and saving then replaces the stored text.
         EXPECT_EQ(s.alpha, 1);
       },
       {},
       {},
       {{"optimizeLjpegHuffman", "1"}, {"optimizeJpegHuffman", "0"}, {"imageAlphaOnDemand", "Empty"},
        {"allow12bitJpeg", "0"}, {"enableSystemSecondaryLoad", "0"}, {"forceGifTransIndex", "0"}}},
      {"empty in lower case keeps Full",
       {{"imageAlphaOnDemand", "empty"}},
       [](const S& s) { EXPECT_EQ(s.alpha, 0); },
       {},
       [](S& s) {
         s.allow12bitJpeg = true;
         s.forceGifTransIndex = true;
       },
       {{"imageAlphaOnDemand", "Full"}, {"allow12bitJpeg", "1"}, {"forceGifTransIndex", "1"}}},
  });
}

TEST(OptionsPanels, DatabaseShowsClampedSizesAndStoresTheWidthTwice) {
  const auto& texts = DatabasePanel::sizeTexts();
  // One entry for each size from 35 to 280 makes 280 - 35 + 1 = 246, so the index is the size
  // minus 35: 140 stands at 105. Numbers are padded to three places, and the shown text has to
  // match that padding.
  ASSERT_EQ(texts.size(), 246u);
  EXPECT_EQ(texts.front(), " 35 x  35");
  EXPECT_EQ(texts[105], "140 x 140");
  EXPECT_EQ(texts.back(), "280 x 280");

  using S = DatabasePanel::Shown;
  struct Size {
    const char* stored;
    const char* shown;
    const char* saved;
  };
  // A stored 0 counts as missing and shows 140, while 20 and 400 go to the nearer bound, 35 and
  // 280.
  for (Size c : {Size{nullptr, "140 x 140", "140"}, Size{"0", "140 x 140", "140"}, Size{"20", " 35 x  35", "35"},
                 Size{"400", "280 x 280", "280"}, Size{"70", " 70 x  70", "70"}}) {
    SCOPED_TRACE(c.stored ? c.stored : "missing");
    // The stored height of 99 differs from every width used here. It must not affect what is
    // shown, and saving replaces it with the width.
    Settings before = {{"iconHeight", "99"}, {"browserIconWidth", "210"}};
    if (c.stored) before.push_back({"iconWidth", c.stored});
    run<DatabasePanel>({{"", before,
                         [&](const S& s) {
                           EXPECT_EQ(s.cacheSize, c.shown);
                           EXPECT_EQ(s.browserSize, "210 x 210");
                         },
                         {{"iconHeight", "99"}},
                         {},
                         {{"iconWidth", c.saved}, {"iconHeight", c.saved}, {"browserIconWidth", "210"},
                          {"browserIconHeight", "210"}}}});
  }
  // A text without a size in range stores 140, not the nearer bound.
  for (const char* text : {"", "abc", "300 x 300", " 34 x  34"}) {
    ZazOptions store;
    // Saving treats a bad size differently from opening: 300 is above 280 and gives 140, whereas a
    // stored 400 is shown as 280.
    DatabasePanel::getValues({text, text}, store);
    EXPECT_EQ(store.get("iconWidth", ""), "140") << text;
    EXPECT_EQ(store.get("browserIconHeight", ""), "140") << text;
  }
}

TEST(OptionsPanels, UndoClampsItsNumbersAndPutsTheLevelsInOrder) {
  using S = UndoPanel::Shown;
  run<UndoPanel>({
      {"nothing stored: 4, 16 and 16",
       {},
       [](const S& s) {
         EXPECT_EQ(s.levelsMin, "4");
         EXPECT_EQ(s.levelsMax, "16");
         EXPECT_EQ(s.memoryMax, "16");
         EXPECT_FALSE(s.compression);
       },
       {{"undoLevelsMin", "4"}, {"undoLevelsMax", "16"}, {"undoMemoryMax", "16"}, {"undoCompression", std::nullopt}},
       {},
       {{"undoCompression", "0"}, {"undoLevelsMin", "4"}}},
      {"stored texts are shown unchecked",
       {{"undoLevelsMin", "12abc"}, {"undoCompression", "1"}},
       [](const S& s) {
         // Opening shows the text as stored, and saving reads its leading number, so "12abc"
         // becomes "12".
         EXPECT_EQ(s.levelsMin, "12abc");
         EXPECT_TRUE(s.compression);
       },
       {},
       {},
       {{"undoLevelsMin", "12"}, {"undoCompression", "1"}}},
      {"letters, 1200, 0",
       {},
       {},
       {},
       [](S& s) {
         // Text without a number reads as 0, which is raised to the minimum of 1. Levels end at
         // 999.
         s.levelsMin = "many";
         s.levelsMax = "1200";
         s.memoryMax = "0";
       },
       {{"undoLevelsMin", "1"}, {"undoLevelsMax", "999"}, {"undoMemoryMax", "1"}}},
      {"memory 300, a signed minimum",
       {},
       {},
       {},
       [](S& s) {
         // Blanks before the number are skipped. Memory has a lower top than the levels, 256, and
         // the negative minimum becomes 1.
         s.memoryMax = " 300";
         s.levelsMin = "  -5";
       },
       {{"undoMemoryMax", "256"}, {"undoLevelsMin", "1"}}},
  });

  // The minimum above the maximum: the settings change places, the entries do not.
  ZazOptions store;
  // getValues takes the shown values by reference and writes to them, so they are checked after
  // saving as well as the store.
  S shown = UndoPanel::init(store);
  shown.levelsMin = "30";
  shown.levelsMax = "20";
  shown.memoryMax = "";
  UndoPanel::getValues(shown, store);
  EXPECT_EQ(store.get("undoLevelsMin", ""), "20");
  EXPECT_EQ(store.get("undoLevelsMax", ""), "30");
  EXPECT_EQ(shown.levelsMin, "30");
  EXPECT_EQ(shown.levelsMax, "20");
  // The corrected number goes back into the entry, here 1 for an empty text, although the exchange
  // of the two levels does not.
  EXPECT_EQ(shown.memoryMax, "1");
}

TEST(OptionsPanels, PriorityKeysLeaveOutBlanksAndSlashes) {
  // A key is "tasking", the name without blanks and slashes, then "Class" or "Level". The case of
  // the name is kept, so "painting" keeps its small p.
  EXPECT_EQ(className("MainInterface"), "taskingMainInterfaceClass");
  EXPECT_EQ(levelName("MainInterface"), "taskingMainInterfaceLevel");
  EXPECT_EQ(levelName("Colormap Reduction/2"), "taskingColormapReduction2Level");
  EXPECT_EQ(className("painting"), "taskingpaintingClass");
}

TEST(OptionsPanels, LeadingNumbersReadAsTheEntriesAreRead) {
  struct Case {
    const char* text;
    long number;
  };
  // A sign counts just when a digit follows it directly, so "- 3" reads as 0. Numbers too large
  // for a long stop at its limits and do not wrap.
  for (Case c : {Case{"", 0}, Case{"abc", 0}, Case{"  42 x 42", 42}, Case{"-7", -7}, Case{"+8", 8}, Case{"- 3", 0},
                 Case{"99999999999999999999999", LONG_MAX}, Case{"-99999999999999999999999", LONG_MIN}})
    EXPECT_EQ(leadingNumber(c.text), c.number) << c.text;
}

TEST(WelcomeLogic, TheCountdownEndsOnceAfterTwelveTicksAUnit) {
  // Two units are 2 x 12 = 24 ticks: the first 23 report nothing, the 24th reports the end, and
  // the 25th must not report it again.
  WelcomeCountdown two(2);
  for (int i = 1; i < 24; ++i) ASSERT_FALSE(two.tick()) << i;
  EXPECT_TRUE(two.tick());
  EXPECT_FALSE(two.tick());
  // A time of 0 or less means no countdown, not one that ends at the first tick.
  for (long never : {0L, -5L}) {
    WelcomeCountdown c(never);
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(c.tick());
  }
  // Twelve times LONG_MAX does not fit in a long, so a plain product could turn negative and the
  // countdown would never run.
  EXPECT_GT(WelcomeCountdown(LONG_MAX).left(), 0);

  // Half the spare room is added to the corner: (781 - 650) / 2 = 65 gives 165, and (300 - 259) /
  // 2 = 20 gives 220.
  EXPECT_EQ(centredIn({100, 200, 781, 300}, {650, 259}), (pf::Point{165, 220}));
  // A window larger than the area gets a negative offset, rounded towards zero: (100 - 109) / 2 is
  // -4, where rounding down would give -5.
  EXPECT_EQ(centredIn({0, 0, 100, 100}, {298, 109}), (pf::Point{-99, -4}));
}
