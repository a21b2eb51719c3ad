#pragma once
// BBS file lists: a text file with one line per image, its file name (between double quotes when
// asked), one blank, then its description from the image database or "no description", each line
// ended by "\n". The export writes such lines for a list of images; the import reads them back into
// the database's descriptions, looking each file up by its name alone, whatever its folder.
//
// Both run as one pass under the catalogue lock, on the thread that calls them.

#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

class ZazFileList;
class ZazFileManager;
class ZazOptions;

// The settings of the export window and their keys.
inline constexpr const char* kExportBbsFileKey = "exportBbsFile";
inline constexpr const char* kBbsFileReplaceKey = "bbsFileReplace";
inline constexpr const char* kBbsFileAppendKey = "bbsFileAppend";
inline constexpr const char* kBbsFileQuoteNamesKey = "bbsFileQuoteNames";
inline constexpr const char* kBbsFileOnly83Key = "bbsFileOnly83";
inline constexpr const char* kBbsFileSkipSpacesKey = "bbsFileSkipSpaces";
inline constexpr const char* kBbsFileSaveNoDescKey = "bbsFileSaveNoDesc";
inline constexpr const char* kBbsImportOnlyNewKey = "bbsImportOnlyNew";

inline constexpr const char* kNoDatabaseText = "You must be connected to a database to use this action.";
inline constexpr const char* kCouldNotSaveText = "Could not save to file.";
inline constexpr const char* kFileNotFoundText = "File not found.";
inline constexpr const char* kBadDataText = "File contains bad data; action stopped.";
inline constexpr const char* kReadErrorText = "File could not be read; action stopped.";
inline constexpr const char* kNoDescriptionText = "no description";

// A list line as read, its line end included, is at most this long; a longer one is bad data.
inline constexpr std::size_t kBbsMaxLine = 8190;
// The blank that ends a name lies among a line's first this many characters.
inline constexpr std::size_t kBbsNameField = 255;

// A DOS name: at most 8 characters, then optionally "." and at most 3 more (".GIF" passes).
bool isName83(std::string_view name);

struct BbsExportOptions {
  bool append = true;  // else the list is created or replaced
  bool quoteNames = false;
  bool only83 = false;
  bool skipSpaces = true;
  bool saveNoDescription = false;
};
// The options the export window starts with for these settings (its defaults for missing keys;
// "Append" wins when both it and "Create/Replace" are set).
BbsExportOptions bbsExportOptions(const ZazOptions& settings);

struct BbsExportCounts {
  int total = 0;      // images of the list
  int described = 0;  // of them, those whose record has a description, written or not
  int toSave = 0;     // those that pass every filter
};

enum class BbsOutcome { Done, NoDatabase, CouldNotSave, NotFound, ReadError, BadData };

struct BbsExportResult {
  BbsOutcome outcome = BbsOutcome::Done;
  BbsExportCounts counts;
  std::string message;  // what the window shows: the "Export done." text or the error
  bool ok() const { return outcome == BbsOutcome::Done; }
};

// The export pass. files is null when no database is connected. A report writes nothing; a save
// writes the lines of the images that pass into the list (appended to its old bytes, or in place of
// them), through a new file renamed over the old one: a failed save leaves the old list whole.
BbsExportResult bbsReport(ZazFileManager* files, const ZazFileList& images, const BbsExportOptions& options);
BbsExportResult bbsSave(ZazFileManager* files, const ZazFileList& images, const BbsExportOptions& options,
                        const std::string& listPath);
// The lines a save writes, and the counts of the pass.
std::string bbsExportLines(ZazFileManager& files, const ZazFileList& images, const BbsExportOptions& options,
                           BbsExportCounts* counts);
// "Export done.  Total of one file name saved." or the count in words.
std::string exportDoneText(int names);

struct BbsImportCounts {
  int total = 0;    // lines with a name
  int used = 0;     // descriptions stored
  int unknown = 0;  // names the database does not know (or whose record could not be read or written)
  int skipped = 0;  // files that had a description, with "Only import new items"; "no description" lines
};

struct BbsImportResult {
  BbsOutcome outcome = BbsOutcome::Done;
  BbsImportCounts counts;
  std::string message;  // the summary, or the error
  bool ok() const { return outcome == BbsOutcome::Done; }
};

// One line of a list: the name and the description part, without the line end. A name that begins
// with a double quote runs to the next double quote followed by a blank, without the quotes; any
// other name runs to the first blank. False when the line holds no such blank among its first 255
// characters.
struct BbsLine {
  std::string_view name;
  std::string_view description;
};
bool parseBbsLine(std::string_view lineWithEnd, BbsLine* out);
// The description part cut to what a record holds: at most 127 bytes, never inside a UTF-8 sequence,
// and never past a NUL (the record's text ends there).
std::string_view fitDescription(std::string_view text);

// The import of a list file, or of its bytes. files is null when no database is connected. A line
// longer than kBbsMaxLine or without its blank stops the import; what earlier lines stored stays.
BbsImportResult bbsImport(ZazFileManager* files, const std::string& listPath, bool onlyNew);
BbsImportResult bbsImportBytes(ZazFileManager& files, std::string_view list, bool onlyNew);
// "Import complete.  ..." with the counts.
std::string importSummary(const BbsImportCounts& counts);

}  // namespace k5
