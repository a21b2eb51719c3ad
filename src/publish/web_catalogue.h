#pragma once
// The web catalogue: a main index page, sub-index pages of linked thumbnail tables, one page per
// image and one icon per image, all made from the user's four HTML templates. Headless: the web
// catalogue window and `k5pub web` run the same code.
//
// Pages are built in one left-to-right pass over their template: at each "K5::" the longest variable
// the template knows is taken, and an inserted value is never looked at again, so a name that holds
// "K5::file" stays as it is. Names inserted as text are HTML-escaped; names inserted into href and
// src are percent-encoded byte by byte (A-Z a-z 0-9 - . _ ~ / stay), so plain names give plain links.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

class ZazFileList;
class ZazOptions;

inline constexpr const char* kWebSavePathKey = "webSavePath";
inline constexpr const char* kWebIconsDirKey = "webIconsDir";
inline constexpr const char* kWebImagesDirKey = "webImagesDir";
inline constexpr const char* kWebIconWidthKey = "webIconWidth";
inline constexpr const char* kWebIconHeightKey = "webIconHeight";
inline constexpr const char* kWebSubColumnsKey = "webSubColumns";
inline constexpr const char* kWebSubRowsKey = "webSubRows";
inline constexpr const char* kWebIndexSourceKey = "webIndexSource";
inline constexpr const char* kWebSubSourceKey = "webSubSource";
inline constexpr const char* kWebItemSourceKey = "webItemSource";
inline constexpr const char* kWebPageSourceKey = "webPageSource";

inline constexpr const char* kWebNoDatabaseText = "You must be connected to a database to use this action.";
inline constexpr const char* kWebNoImagesText = "You must have at least one image to create Web pages.";
inline constexpr const char* kWebIndexUnreadableText = "Main index source could not be read.";
inline constexpr const char* kWebSubUnreadableText = "Sub-index source could not be read.";
inline constexpr const char* kWebItemUnreadableText = "Item source could not be read.";
inline constexpr const char* kWebPageUnreadableText = "Page source could not be read.";
inline constexpr const char* kWebIndexNotSavedText = "Index could not be saved.";
inline constexpr const char* kWebDoneText = "Done.";

// The eleven texts of one run, by the setting keys the window stores them under.
struct WebCatalogueSettings {
  std::string savePath, iconsDir, imagesDir;
  std::string iconWidth, iconHeight, subColumns, subRows;
  std::string indexSource, subSource, itemSource, pageSource;

  static WebCatalogueSettings fromOptions(const ZazOptions& options);
  // The key of each field with a pointer to it, in the order the window saves them.
  std::vector<std::pair<const char*, std::string*>> fields();
};

// The numbers of a run: the field's leading decimal number clamped to its range; a field that does
// not begin with a digit gives the range's low end.
struct WebCatalogueNumbers {
  int rows = 1, columns = 1, iconWidth = 10, iconHeight = 10;
  int perPage() const { return rows * columns; }
};
WebCatalogueNumbers webCatalogueNumbers(const WebCatalogueSettings& settings);
int leadingNumberClamped(std::string_view text, int low, int high);

// The name of page k made from a template's file name: k before the first ".htm", then before the
// first ".HTM", then before the first ".Htm" (case-sensitive, each at most once). A name with none of
// them is numbered before its last "." (list.txt gives list1.txt), or at its end when it has none, so
// that pages never share a name.
std::string subPageName(std::string_view fileName, int k);

std::string htmlEscaped(std::string_view text);
std::string urlEncoded(std::string_view path);
// A sub-path as the site uses it: "\" is a separator like "/".
std::string webSubPath(std::string_view subPath);

// What the pages know of the images: each image's name (the part of its path after the last "/")
// and the name of its icon file (the name, made unique and given a writable format).
struct WebImages {
  std::vector<std::string> names, iconNames;
  int count() const { return static_cast<int>(names.size()); }
};

// The page texts. subSource and pageSource are the template paths whose file names name the pages;
// iconsDir and imagesDir are sub-paths as webSubPath gives them.
std::string buildMainIndex(const WebImages& images, std::string_view page, int perPage, std::string_view subSource);
std::string buildSubIndex(const WebImages& images, std::string_view page, std::string_view item, int a, int b,
                          int columns, std::string_view pageSource, std::string_view iconsDir);
std::string fillItemTemplate(const WebImages& images, std::string_view item, int i, std::string_view iconsDir,
                             std::string_view pageSource);
std::string buildImagePage(const WebImages& images, std::string_view page, int i, std::string_view imagesDir);

// The icon of a w × h image within W × H: the longer side gets its bound, the other follows the
// image's proportions (in single precision, truncated), and no side is below 1.
struct IconSize {
  int width = 0, height = 0;
};
IconSize webIconSize(int w, int h, int boundWidth, int boundHeight);

// Where a run tells what it does. Both may be called from any thread.
struct WebCatalogueReport {
  std::function<void(const std::string&)> status;
  std::function<void(const std::string&)> error;
};

struct WebCatalogueResult {
  bool done = false;          // the run reached "Done."
  std::string lastStatus;
  std::vector<std::string> messages;  // every error message, in order
  int iconFailures = 0;
  double pagesSeconds = 0, iconsSeconds = 0;  // wall time from the first template read to the last page, and of the icons
};

// The whole run. databaseConnected stands for the connected database the run requires. Icons are
// made on a pool of workers, one per core (threads 0; the environment's K5PUB_THREADS overrides).
WebCatalogueResult createWebCatalogue(const ZazFileList& images, const WebCatalogueSettings& settings,
                                      bool databaseConnected, const WebCatalogueReport& report, int threads = 0);

}  // namespace k5
