#pragma once
// What the six panels of the options window show and store, without their windows. Each panel's init
// reads the settings store into the values its controls show, storing the defaults of the keys it
// owns when they are missing; getValues writes the shown values back, key by key in the panel's order
// (a worker reading settings meanwhile may see some keys of a panel stored and others not yet).
//
// A list's choice is the index of its entry (-1: none chosen, which stores nothing). Stored texts
// compare exactly unless a panel says otherwise; flags are stored as "1" or "0".

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"

namespace k5 {

// The keys of a task's thread-priority settings: "tasking", the name without its blanks and '/',
// then "Class" or "Level" (className("MainInterface") is "taskingMainInterfaceClass").
std::string className(const std::string& name);
std::string levelName(const std::string& name);

// The longest folder the path entries take: what the settings file keeps of a value.
constexpr int kPathEntryLimit = static_cast<int>(ZazOptions::kMaxValue);

// The decimal number, optionally signed, at the start of the text after its leading blanks; 0 when
// there is none. Beyond the range of long it stops at the nearer end.
long leadingNumber(std::string_view text);

// Drag and drop on image canvases, pointer tracking, the default folders and the welcome window.
struct GeneralPanel {
  struct Shown {
    bool allowCanvasDrag = false, allowCanvasDrop = false;
    bool trackPointerPastWindow = false, trackPointerPastImage = false;
    std::string objectsPath, scriptsPath, imagesPath, animationsPath;
    bool dismissWelcome = false;
    int dismissWelcomeTime = kTimeLowest;
  };
  static constexpr int kTimeLowest = 2, kTimeHighest = 120;
  // What an empty path entry stores: the working folder.
  static constexpr const char* kEmptyPath = "./";
  static Shown init(ZazOptions& store);
  static void getValues(const Shown& shown, ZazOptions& store);
};

// Resampling, the origin of the editor's coordinate display and the 8-to-16-bit conversion.
struct General2Panel {
  struct Shown {
    int interpolation = 1;    // entry of kInterpolationEntries
    std::string origin;       // one of kOriginValues
    int conversion = 1;       // entry of kConversionEntries
  };
  static constexpr std::array<const char*, 3> kInterpolationEntries = {"Nearest Neighbors", "Bicubic", "Bilinear"};
  static constexpr std::array<const char*, 3> kInterpolationTexts = {"nearestNeighbor", "bicubic", "bilinear"};
  static constexpr std::array<const char*, 2> kOriginValues = {"upper-left", "lower-left"};
  static constexpr std::array<const char*, 2> kConversionEntries = {"Zero Pad", "Scale"};
  // Sets _interpolation from a known interpolation text (1 nearest neighbour, 2 smoothing).
  static Shown init(ZazOptions& store);
  // Stores the interpolation and sets _interpolation from it, so that the operations take a new
  // choice at once.
  static void getValues(const Shown& shown, ZazOptions& store);
};

// Where the main window's tool bar and info area and the editor's tool bar go, and fly-over help.
// The bar settings compare case-insensitively, flyOverHelp exactly.
struct HelpPanel {
  struct Shown {
    int toolBar = 1, infoBar = 1, editorToolBar = 1, bubble = 0;
  };
  static constexpr std::array<const char*, 4> kToolBarEntries = {"None", "Above", "Left", "Right"};
  // The empty third entries store nothing: the setting keeps its value.
  static constexpr std::array<const char*, 3> kInfoBarEntries = {"None", "Below", ""};
  static constexpr std::array<const char*, 3> kEditorToolBarEntries = {"None", "Above", ""};
  static constexpr std::array<const char*, 2> kBubbleEntries = {"Nowhere", "Toolbars"};
  static constexpr std::array<const char*, 2> kBubbleTexts = {"never", "toolBars"};
  static Shown init(ZazOptions& store);
  static void getValues(const Shown& shown, ZazOptions& store);
};

// Switches of the image readers and writers.
struct ImportExportPanel {
  struct Shown {
    bool allow12bitJpeg = false, optimizeJpegHuffman = false, optimizeLjpegHuffman = false;
    bool enableSystemSecondaryLoad = false, forceGifTransIndex = false;
    int alpha = 0;  // entry of kAlphaEntries
  };
  static constexpr std::array<const char*, 2> kAlphaEntries = {"Full", "Empty"};
  static Shown init(const ZazOptions& store);
  static void getValues(const Shown& shown, ZazOptions& store);
};

// The sizes of the cached thumbnails and of the browsers' thumbnails, width and height alike.
struct DatabasePanel {
  struct Shown {
    std::string cacheSize, browserSize;  // values of sizeTexts()
  };
  static constexpr int kLowest = 35, kHighest = 280, kDefault = 140;
  // " 35 x  35" to "280 x 280", one for each size.
  static const std::vector<std::string>& sizeTexts();
  static std::string sizeText(int size);
  static Shown init(const ZazOptions& store);
  static void getValues(const Shown& shown, ZazOptions& store);
};

// The limits of the editor's undo.
struct UndoPanel {
  struct Shown {
    bool compression = false;
    std::string levelsMin, levelsMax, memoryMax;  // the entries' texts
  };
  static constexpr int kLevelsLowest = 1, kLevelsHighest = 999, kMemoryLowest = 1, kMemoryHighest = 256;
  static Shown init(ZazOptions& store);
  // Writes the stored numbers back into the entries (not the exchange of a minimum above the maximum).
  static void getValues(Shown& shown, ZazOptions& store);
};

}  // namespace k5
