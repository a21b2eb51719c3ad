/*
 * Turns a list of images into name-and-description lines and reads such lines back into the
 * database's records. One filtering pass serves both the report, which only counts, and the save,
 * which also collects the text, so the two apply the same filters. The import cuts its bytes into
 * lines, parses each into views of those bytes, looks the name up, trims the description and
 * updates the record. The export pass and the import each hold the catalogue lock from start to
 * end. Outcomes come back as a result with counts and a message for the window.
 */
#include "publish/bbs_list.h"

#include <cstdint>
#include <optional>

#include "core/int256.h"
#include "core/options.h"
#include "core/paths.h"
#include "database/catalogue_lock.h"
#include "database/file_list.h"
#include "database/file_manager.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

// A name with a line end (or any other control character) in it would break the list's lines, or
// come back as another name.
bool hasControlCharacter(std::string_view name) {
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20, so
    // without the cast every non-ASCII name would be refused.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

void appendDescription(std::string& out, std::string_view description) {
  // Each line-end byte becomes its own blank, so "a\r\nb" is written with two blanks, and the
  // import does not turn them back into line ends.
  for (char c : description) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
}

// One pass over the images; the lines go to *lines when it is given.
BbsExportCounts exportPass(ZazFileManager& files, const ZazFileList& images, const BbsExportOptions& options,
                           std::string* lines) {
  CatalogueGuard lock(catalogueMutex());
  BbsExportCounts counts;
  counts.total = images.count();
  for (int i = 0; i < images.count(); ++i) {
    std::string name = fileName(images.pathView(i));
    std::string description;
    if (std::int32_t oi = files.findFileOI(name))
      if (std::optional<ZazDiskFile> record = files.findFile(oi)) description = record->description();
    const bool described = !description.empty();
    // Counted ahead of the filters, so described can be larger than toSave.
    if (described) ++counts.described;
    if (!described && !options.saveNoDescription) continue;
    if (options.skipSpaces && name.find(' ') != std::string::npos) continue;
    if (options.only83 && !isName83(name)) continue;
    if (hasControlCharacter(name)) continue;
    if (lines) {
      if (options.quoteNames) {
        lines->push_back('"');
        lines->append(name);
        lines->append("\" ");
      } else {
        lines->append(name);
        lines->push_back(' ');
      }
      if (described)
        appendDescription(*lines, description);
      else
        lines->append(kNoDescriptionText);
      lines->push_back('\n');
    }
    // Reached with or without lines, which is what makes a report's count agree with a save's
    // under the same options and data.
    ++counts.toSave;
  }
  return counts;
}

std::string plural(int n) { return n == 1 ? "" : "s"; }
std::string verb(int n) { return n == 1 ? "was" : "were"; }
std::string number(int n) { return std::to_string(n); }

}  // namespace

bool isName83(std::string_view name) {
  if (name.size() > 12) return false;
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  if (name.find('.', dot + 1) != std::string_view::npos) return false;
  // The lengths are in bytes. "IMAGE001.GIF" has its dot at 8 and 12 - 8 - 1 = 3 bytes after it,
  // so it passes; "README.HTML" has 11 - 6 - 1 = 4 and fails.
  return dot <= 8 && name.size() - dot - 1 <= 3;
}

BbsExportOptions bbsExportOptions(const ZazOptions& settings) {
  BbsExportOptions options;
  // find tells a missing key from a stored 0: a missing one leaves appending on, a stored 0 turns
  // it off. The blank-skipping option below works the same way.
  options.append = !settings.find(kBbsFileAppendKey) || settings.getInt(kBbsFileAppendKey) != 0;
  options.quoteNames = settings.getInt(kBbsFileQuoteNamesKey) != 0;
  options.only83 = settings.getInt(kBbsFileOnly83Key) != 0;
  options.skipSpaces = !settings.find(kBbsFileSkipSpacesKey) || settings.getInt(kBbsFileSkipSpacesKey) != 0;
  options.saveNoDescription = settings.getInt(kBbsFileSaveNoDescKey) != 0;
  return options;
}

std::string bbsExportLines(ZazFileManager& files, const ZazFileList& images, const BbsExportOptions& options,
                           BbsExportCounts* counts) {
  std::string lines;
  BbsExportCounts c = exportPass(files, images, options, &lines);
  if (counts) *counts = c;
  return lines;
}

BbsExportResult bbsReport(ZazFileManager* files, const ZazFileList& images, const BbsExportOptions& options) {
  BbsExportResult result;
  if (!files) {
    result.outcome = BbsOutcome::NoDatabase;
    result.message = kNoDatabaseText;
    return result;
  }
  result.counts = exportPass(*files, images, options, nullptr);
  return result;
}

BbsExportResult bbsSave(ZazFileManager* files, const ZazFileList& images, const BbsExportOptions& options,
                        const std::string& listPath) {
  BbsExportResult result;
  if (!files) {
    result.outcome = BbsOutcome::NoDatabase;
    result.message = kNoDatabaseText;
    return result;
  }
  auto couldNotSave = [&] {
    result.outcome = BbsOutcome::CouldNotSave;
    result.message = kCouldNotSaveText;
    return result;
  };
  // The list is opened before the pass, as a file opened for writing would be: the old bytes of an
  // appended list first, then the new file beside it.
  std::string old;
  if (options.append && pf::fileExists(listPath)) {
    std::optional<std::string> bytes = pf::readFile(listPath);
    // Going on without the old bytes would replace the existing list by the new lines alone. A
    // list that does not exist yet is no error and starts empty.
    if (!bytes) return couldNotSave();
    old = std::move(*bytes);
  }
  pf::AtomicFile file(listPath);
  if (listPath.empty() || !file.open()) return couldNotSave();
  // The lines are gathered in memory, so the catalogue lock is already released when the writing
  // starts.
  std::string lines = bbsExportLines(*files, images, options, &result.counts);
  // The order matters: old bytes, new lines, then the commit, which a failed write never reaches.
  if (!file.write(old) || !file.write(lines) || !file.commit()) return couldNotSave();
  result.message = exportDoneText(result.counts.toSave);
  return result;
}

std::string exportDoneText(int names) {
  if (names == 1) return "Export done.  Total of one file name saved.";
  std::string text = "Export done.  Total of ";
  strcat256(text, names);
  text += " file names saved.";
  return text;
}

bool parseBbsLine(std::string_view line, BbsLine* out) {
  std::size_t nameStart = 0, nameEnd = std::string_view::npos, rest = std::string_view::npos;
  if (!line.empty() && line.front() == '"') {
    // The blank after the closing quote sits at q + 1, which must be below 255. In "a"b" text the
    // quote at 2 is followed by b and passed over; the one at 4 is followed by a blank, giving the
    // name a"b and the description from 6 on.
    for (std::size_t q = line.find('"', 1); q != std::string_view::npos && q + 1 < kBbsNameField;
         q = line.find('"', q + 1)) {
      if (q + 1 < line.size() && line[q + 1] == ' ') {
        nameStart = 1;
        nameEnd = q;
        rest = q + 2;
        break;
      }
    }
  }
  // Also taken when a line opens with a quote that is never properly closed: the quote then stays
  // part of the name, so "abc def gives the name "abc and the description def.
  if (rest == std::string_view::npos) {
    std::size_t blank = line.substr(0, kBbsNameField).find(' ');
    if (blank == std::string_view::npos) return false;
    nameEnd = blank;
    rest = blank + 1;
  }
  std::string_view description = line.substr(rest);
  // One round removes "\n" and then "\r"; the second catches a doubled carriage return, as in
  // "text\r\r\n". Trailing blanks are kept.
  for (int i = 0; i < 2; ++i) {
    if (!description.empty() && description.back() == '\n') description.remove_suffix(1);
    if (!description.empty() && description.back() == '\r') description.remove_suffix(1);
  }
  // Both parts are views into line, valid only as long as its bytes are.
  if (out) *out = {line.substr(nameStart, nameEnd - nameStart), description};
  return true;
}

std::string_view fitDescription(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const std::size_t limit = ZazDiskFile::kMaxDescription;
  if (text.size() <= limit) return text;
  // The first byte left out may continue a character that began before the cut: the cut moves to
  // that character's first byte. Bytes that form no character are cut where they fall.
  std::size_t start = limit;
  while (start > 0 && limit - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto lead = static_cast<unsigned char>(text[start]);
  std::size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 && lead < 0xE0 ? 2 : 1;
  // With a limit of 127, a two-byte character at 126 and 127 moves start to 126; 126 + 2 exceeds
  // 127, so the cut is 126. A stray continuation byte gets length 1 and leaves the cut at the
  // limit.
  std::size_t cut = start < limit && start + length > limit ? start : limit;
  return text.substr(0, cut);
}

BbsImportResult bbsImport(ZazFileManager* files, const std::string& listPath, bool onlyNew) {
  BbsImportResult result;
  if (!files) {
    result.outcome = BbsOutcome::NoDatabase;
    result.message = kNoDatabaseText;
    return result;
  }
  // Regular files only: a FIFO would keep the window waiting, a device might never end.
  std::optional<std::string> bytes = pf::readRegularFileHead(listPath, SIZE_MAX);
  if (!bytes) {
    // A folder or an empty path is reported as not found; anything else that exists gives the read
    // error.
    const bool there = !listPath.empty() && pf::fileExists(listPath) && !pf::isFolder(listPath);
    result.outcome = there ? BbsOutcome::ReadError : BbsOutcome::NotFound;
    result.message = there ? kReadErrorText : kFileNotFoundText;
    return result;
  }
  return bbsImportBytes(*files, *bytes, onlyNew);
}

BbsImportResult bbsImportBytes(ZazFileManager& files, std::string_view list, bool onlyNew) {
  CatalogueGuard lock(catalogueMutex());
  BbsImportResult result;
  BbsImportCounts& counts = result.counts;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t newline = list.find('\n', at);
    // The line keeps its "\n", which therefore counts towards the length limit. The last line may
    // lack one and runs to the end of the bytes.
    std::size_t end = newline == std::string_view::npos ? list.size() : newline + 1;
    std::string_view line = list.substr(at, end - at);
    at = end;
    BbsLine parsed;
    // An empty line has no blank either, so it stops the import too. The counts of the lines
    // before it stay in the result.
    if (line.size() > kBbsMaxLine || !parseBbsLine(line, &parsed)) {
      result.outcome = BbsOutcome::BadData;
      result.message = kBadDataText;
      return result;
    }
    // From here each line ends in exactly one of used, unknown or skipped, so total is their sum,
    // which the summary relies on.
    ++counts.total;
    // A record's name is a NUL-ended text: a name holding a NUL names no record.
    std::int32_t oi = parsed.name.find('\0') == std::string_view::npos ? files.findFileOI(parsed.name) : 0;
    std::optional<ZazDiskFile> record = oi ? files.findFile(oi) : std::nullopt;
    if (!record) {
      ++counts.unknown;
      continue;
    }
    if (onlyNew && !record->description().empty()) {
      ++counts.skipped;
      continue;
    }
    // What the export writes for a file without a description is no description to store.
    if (parsed.description == kNoDescriptionText) {
      ++counts.skipped;
      continue;
    }
    // An empty description is passed on as well, so without onlyNew it takes the place of the
    // record's text.
    record->setDescription(fitDescription(parsed.description));
    if (!files.updateFileInfo(*record, true)) {
      ++counts.unknown;
      continue;
    }
    ++counts.used;
  }
  result.message = importSummary(counts);
  return result;
}

std::string importSummary(const BbsImportCounts& c) {
  const int t = c.total, u = c.used, n = c.unknown, s = c.skipped;
  const std::string head = "Import complete.  ";
  if (t == 0) return "Import complete.";
  // The number before this text is n + s, as unknown names count as skipped here. With t = 10, u =
  // 7, n = 2 and s = 1 the message ends "7 were used and 3 were skipped (including 2 unknowns)."
  const std::string unknown = " skipped (including " + number(n) + " unknown" + plural(n) + ").";
  if (u > 0) {
    std::string of = head + "Of " + number(t) + " total file name" + plural(t) + ", " + number(u) + " " + verb(u) + " used and ";
    if (n > 0) return of + number(n + s) + " " + verb(n + s) + unknown;
    if (s > 0) return of + number(s) + " " + verb(s) + " skipped.";
    // Nothing was unknown or skipped, so u equals t.
    return head + "Total of " + number(t) + " file name" + plural(t) + " read and used.";
  }
  std::string none = head + "Total of " + number(t) + " file name" + plural(t) + ", none were used and ";
  if (n > 0) return none + number(n + s) + " " + verb(n + s) + unknown;
  return none + number(s) + " " + verb(s) + " skipped.";
}

}  // namespace k5
