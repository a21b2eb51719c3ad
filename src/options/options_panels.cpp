/*
 * Converts between the texts in the settings store and the values the options panels show. A list
 * setting goes through entryNamed on the way in and entryText on the way out, so an unknown text
 * becomes a default entry and an index outside the list becomes an empty text. Numbers are brought
 * into range on reading, on writing or both, depending on the panel. The panels keep no state of
 * their own; what outlasts a call is the store and, for resampling, the global _interpolation,
 * which General2Panel sets in both directions.
 */
#include "options/options_panels.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "core/priority.h"
#include "core/shell_links.h"

namespace k5 {

namespace {

bool flag(const ZazOptions& store, const std::string& key) { return store.getLong(key) != 0; }

void setFlag(ZazOptions& store, const std::string& key, bool on) { store.set(key, on ? 1L : 0L); }

// A flag that is on unless the user turned it off: stored as 1 when missing.
bool defaultedFlag(ZazOptions& store, const std::string& key) {
  if (!store.find(key)) store.set(key, 1L);
  return flag(store, key);
}

// A missing key gets the fallback written to the store, so that other readers of the key find the
// text the panel shows.
std::string defaultedText(ZazOptions& store, const std::string& key, const char* fallback) {
  if (!store.find(key)) store.set(key, fallback);
  return store.get(key, fallback);
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts keep std::tolower defined for characters with negative values.
bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The entry whose text the stored text names (case-insensitively when asked); the construction
// choice when none does or the key is missing.
template <std::size_t N>
int entryNamed(const std::optional<std::string>& stored, const std::array<const char*, N>& texts, int construction,
               bool anyCase) {
  if (!stored) return construction;
  for (std::size_t i = 0; i < N; ++i) {
    std::string_view t = texts[i];
    // An empty entry is a placeholder that no stored text can select, not even an empty one.
    if (t.empty()) continue;
    if (anyCase ? sameLetters(*stored, t) : *stored == t) return static_cast<int>(i);
  }
  return construction;
}

// Any index outside the list, such as -1 for no choice, gives an empty text. The sign is tested
// before the cast, which would turn -1 into a huge index.
template <std::size_t N>
const char* entryText(const std::array<const char*, N>& texts, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? texts[static_cast<std::size_t>(index)] : "";
}

// The limits are applied to the long before it is narrowed, so a number too large for int ends at
// the highest value instead of wrapping.
int clampedSetting(const ZazOptions& store, const std::string& key, int lowest, int highest) {
  return static_cast<int>(std::clamp<long>(store.getLong(key), lowest, highest));
}

}  // namespace

std::string className(const std::string& name) { return priorityClassKey(name); }
std::string levelName(const std::string& name) { return priorityLevelKey(name); }

// Reading stops at the first character that is not a digit: " 35 x  35" gives 35, "-12ab" gives
// -12 and "abc" gives 0.
long leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before the multiplication, because overflow of a signed number is undefined. The
    // bound is exact: n * 10 + digit fits in a long just when n is not above this quotient.
    if (n > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    n = n * 10 + digit;
  }
  return negative ? -n : n;
}

// General -------------------------------------------------------------------------------------------

GeneralPanel::Shown GeneralPanel::init(ZazOptions& store) {
  Shown s;
  s.allowCanvasDrag = defaultedFlag(store, "allowCanvasDrag");
  s.allowCanvasDrop = defaultedFlag(store, "allowCanvasDrop");
  s.trackPointerPastWindow = defaultedFlag(store, "trackPointerPastWindow");
  s.trackPointerPastImage = defaultedFlag(store, "trackPointerPastImage");
  s.scriptsPath = defaultedText(store, "scriptsPath", "./scripts");
  s.objectsPath = defaultedText(store, "objectsPath", "./objects");
  s.imagesPath = defaultedText(store, "imagesPath", "./gifs");
  s.animationsPath = defaultedText(store, "animationsPath", "./anims");
  // These two reads leave the store alone. A stored time of 0 is shown as 2 and one of 500 as 120,
  // and the corrected number is stored when the panel is saved.
  s.dismissWelcome = flag(store, "dismissWelcome");
  s.dismissWelcomeTime = clampedSetting(store, "dismissWelcomeTime", kTimeLowest, kTimeHighest);
  return s;
}

void GeneralPanel::getValues(const Shown& s, ZazOptions& store) {
  setFlag(store, "allowCanvasDrag", s.allowCanvasDrag);
  setFlag(store, "allowCanvasDrop", s.allowCanvasDrop);
  setFlag(store, "trackPointerPastWindow", s.trackPointerPastWindow);
  setFlag(store, "trackPointerPastImage", s.trackPointerPastImage);
  // The store ignores an empty text, so without the replacement a cleared entry would leave the
  // old folder in force.
  auto path = [&](const char* key, const std::string& typed) { store.set(key, typed.empty() ? kEmptyPath : typed); };
  path("objectsPath", s.objectsPath);
  path("scriptsPath", s.scriptsPath);
  path("imagesPath", s.imagesPath);
  path("animationsPath", s.animationsPath);
  setFlag(store, "dismissWelcome", s.dismissWelcome);
  store.set("dismissWelcomeTime", static_cast<long>(std::clamp(s.dismissWelcomeTime, kTimeLowest, kTimeHighest)));
}

// General2 ------------------------------------------------------------------------------------------

General2Panel::Shown General2Panel::init(ZazOptions& store) {
  Shown s;
  std::string interpolation = store.get("interpolation", "bicubic");
  // An unknown text leaves _interpolation as it was, although the list then shows entry 1,
  // "Bicubic".
  if (interpolation == "nearestNeighbor")
    _interpolation = 1;
  else if (interpolation == "bicubic" || interpolation == "bilinear")
    _interpolation = 2;
  s.interpolation = entryNamed(std::optional(interpolation), kInterpolationTexts, 1, false);
  s.origin = kOriginValues[0];
  // A missing or unknown origin leaves "upper-left", the value set just before.
  if (auto origin = store.get("canvasOrigin"))
    for (const char* v : kOriginValues)
      if (*origin == v) s.origin = v;
  s.conversion = entryNamed(std::optional(defaultedText(store, "canvas8to16", "Scale")), kConversionEntries, 1, false);
  return s;
}

void General2Panel::getValues(const Shown& s, ZazOptions& store) {
  // The store and _interpolation change together or not at all. Entry 0 gives 1; entries 1 and 2
  // both give 2, so bicubic and bilinear differ in the stored text alone.
  if (s.interpolation >= 0 && static_cast<std::size_t>(s.interpolation) < kInterpolationTexts.size()) {
    store.set("interpolation", kInterpolationTexts[static_cast<std::size_t>(s.interpolation)]);
    _interpolation = s.interpolation == 0 ? 1 : 2;
  }
  store.set("canvasOrigin", s.origin);
  store.set("canvas8to16", entryText(kConversionEntries, s.conversion));
}

// Help ----------------------------------------------------------------------------------------------

HelpPanel::Shown HelpPanel::init(ZazOptions& store) {
  Shown s;
  if (!store.find("toolBarMode")) store.set("toolBarMode", "above");
  // The default "above" finds the entry "Above" because case is ignored here.
  s.toolBar = entryNamed(store.get("toolBarMode"), kToolBarEntries, 1, true);
  // Unlike the two tool bars, a missing infoBarMode is shown as "Below" without being stored.
  s.infoBar = entryNamed(store.get("infoBarMode"), kInfoBarEntries, 1, true);
  if (!store.find("editorToolBarMode")) store.set("editorToolBarMode", "above");
  s.editorToolBar = entryNamed(store.get("editorToolBarMode"), kEditorToolBarEntries, 1, true);
  if (!store.find("flyOverHelp")) store.set("flyOverHelp", "toolBars");
  // The match is exact: a missing key has just become "toolBars", entry 1, while "toolbars" would
  // show entry 0, "Nowhere".
  s.bubble = entryNamed(store.get("flyOverHelp"), kBubbleTexts, 0, false);
  return s;
}

void HelpPanel::getValues(const Shown& s, ZazOptions& store) {
  // The store ignores an empty text: the empty entries leave their settings as they were.
  store.set("toolBarMode", entryText(kToolBarEntries, s.toolBar));
  store.set("infoBarMode", entryText(kInfoBarEntries, s.infoBar));
  store.set("editorToolBarMode", entryText(kEditorToolBarEntries, s.editorToolBar));
  store.set("flyOverHelp", entryText(kBubbleTexts, s.bubble));
}

// Import and export ---------------------------------------------------------------------------------

ImportExportPanel::Shown ImportExportPanel::init(const ZazOptions& store) {
  Shown s;
  // A missing or unknown text shows "Full", and saving then replaces what was stored.
  s.alpha = entryNamed(store.get("imageAlphaOnDemand"), kAlphaEntries, 0, false);
  s.enableSystemSecondaryLoad = flag(store, "enableSystemSecondaryLoad");
  s.forceGifTransIndex = flag(store, "forceGifTransIndex");
  s.allow12bitJpeg = flag(store, "allow12bitJpeg");
  s.optimizeJpegHuffman = flag(store, "optimizeJpegHuffman");
  s.optimizeLjpegHuffman = flag(store, "optimizeLjpegHuffman");
  return s;
}

void ImportExportPanel::getValues(const Shown& s, ZazOptions& store) {
  store.set("imageAlphaOnDemand", entryText(kAlphaEntries, s.alpha));
  setFlag(store, "enableSystemSecondaryLoad", s.enableSystemSecondaryLoad);
  setFlag(store, "forceGifTransIndex", s.forceGifTransIndex);
  setFlag(store, "allow12bitJpeg", s.allow12bitJpeg);
  setFlag(store, "optimizeJpegHuffman", s.optimizeJpegHuffman);
  setFlag(store, "optimizeLjpegHuffman", s.optimizeLjpegHuffman);
}

// Database ------------------------------------------------------------------------------------------

std::string DatabasePanel::sizeText(int size) {
  // Numbers below 100 are padded to three places, so the text for a size is identical wherever it
  // is made and can be matched against sizeTexts(). The buffer holds even two ints of full length.
  char text[32];
  std::snprintf(text, sizeof text, "%3d x %3d", size, size);
  return text;
}

// Built once, on the first call, and shared afterwards. The entry for a size is at size - kLowest:
// 140 is at index 105 of 246.
const std::vector<std::string>& DatabasePanel::sizeTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (int n = kLowest; n <= kHighest; ++n) t.push_back(sizeText(n));
    return t;
  }();
  return texts;
}

DatabasePanel::Shown DatabasePanel::init(const ZazOptions& store) {
  auto shown = [&](const char* key) {
    // Zero counts as not set and shows 140; other numbers move to the nearer limit, so 20 shows 35
    // and 500 shows 280. The widths alone are read, as getValues stores each height equal to its
    // width.
    long n = store.getLong(key);
    return sizeText(static_cast<int>(std::clamp<long>(n == 0 ? kDefault : n, kLowest, kHighest)));
  };
  return {shown("iconWidth"), shown("browserIconWidth")};
}

void DatabasePanel::getValues(const Shown& s, ZazOptions& store) {
  auto store2 = [&](const std::string& text, const char* width, const char* height) {
    // The number before the "x" decides both dimensions. Here a number out of range becomes 140
    // rather than the nearer limit as in init.
    long n = leadingNumber(text);
    if (n < kLowest || n > kHighest) n = kDefault;
    store.set(width, n);
    store.set(height, n);
  };
  store2(s.cacheSize, "iconWidth", "iconHeight");
  store2(s.browserSize, "browserIconWidth", "browserIconHeight");
}

// Undo ----------------------------------------------------------------------------------------------

UndoPanel::Shown UndoPanel::init(ZazOptions& store) {
  Shown s;
  s.compression = flag(store, "undoCompression");
  // The three limits are shown as stored, even when out of range; getValues is what corrects them.
  s.levelsMin = defaultedText(store, "undoLevelsMin", "4");
  s.levelsMax = defaultedText(store, "undoLevelsMax", "16");
  s.memoryMax = defaultedText(store, "undoMemoryMax", "16");
  return s;
}

void UndoPanel::getValues(Shown& s, ZazOptions& store) {
  setFlag(store, "undoCompression", s.compression);
  // The corrected number goes to both the store and the entry, so the user sees what was kept:
  // "2000" levels become 999, and "abc" reads as 0 and becomes 1.
  auto number = [&](const char* key, std::string& entry, long lowest, long highest) {
    long n = std::clamp(leadingNumber(entry), lowest, highest);
    store.set(key, n);
    entry = std::to_string(n);
  };
  number("undoLevelsMin", s.levelsMin, kLevelsLowest, kLevelsHighest);
  number("undoLevelsMax", s.levelsMax, kLevelsLowest, kLevelsHighest);
  number("undoMemoryMax", s.memoryMax, kMemoryLowest, kMemoryHighest);
  // The limits are compared after correction. A minimum of 20 with a maximum of 5 is stored as 5
  // and 20, while the entries keep 20 and 5. Writing the minimum first makes the two equal for a
  // moment, so this exchange adds no further state with the minimum above the maximum.
  long lowest = store.getLong("undoLevelsMin"), highest = store.getLong("undoLevelsMax");
  if (lowest > highest) {
    store.set("undoLevelsMin", highest);
    store.set("undoLevelsMax", lowest);
  }
}

}  // namespace k5
