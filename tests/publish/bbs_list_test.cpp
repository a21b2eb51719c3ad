// BBS file lists on an in-memory catalogue: the 8.3 test, the export's filters and lines, its
// "Export done." texts, appending and replacing, a save that fails, the import's line rules and
// summaries, and lists that go out and come back.
#include "publish/bbs_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "database/file_list.h"
#include "database/memory_catalogue.h"
#include "platform/os/files.h"
#include "support/temp_dir.h"

using namespace k5;
using namespace std::string_literals;

namespace {

class BbsList : public ::testing::Test {
 protected:
  std::int32_t add(const std::string& path, const std::string& description = "") {
    return files.catalogue(path, "GIF", 100, description);
  }
  // Goes from name to id to record. The "<unknown>" answer keeps a file that was not found apart
  // from one whose description is empty, which several tests expect.
  std::string descriptionOf(const std::string& name) {
    auto record = files.findFile(files.findFileOI(name));
    return record ? record->description() : "<unknown>";
  }
  static std::unique_ptr<ZazFileList> listOf(const std::vector<std::string>& paths) {
    auto list = std::make_unique<ZazFileList>();
    for (const auto& p : paths) list->add(p);
    return list;
  }
  static std::string read(const std::string& path) { return pf::readFile(path).value_or("<none>"); }

  // Must stay declared before the file manager, which is constructed from it; members are
  // initialised in the order of their declaration.
  MemoryDirectoryManager dirs;
  MemoryFileManager files{dirs};
  k5test::TempDir dir;
};

// A name passes with at most eight characters before the dot, at most three after it and no second
// dot. Either part may be empty, as in ".GIF" and "A.", but an empty first part does not excuse a
// long extension, as ".JPEG" shows.
TEST(BbsName83, DosNamesPassAndOthersDoNot) {
  struct Case {
    const char* name;
    bool passes;
  } cases[] = {
      {"README", true},        {".GIF", true},          {"CAT.GIF", true},       {"EIGHTCHR.TXT", true},
      {"A.", true},            {"PICTURE1.JPEG", false}, {"LONGNAME1.GIF", false}, {"A.B.C", false},
      {"NINECHAR9.GI", false}, {"NINECHARS", false},    {".JPEG", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isName83(c.name), c.passes) << c.name;
}

// The count of one is the exception to the two blanks: it takes the singular and a single blank.
// The texts are compared exactly, so blanks matter.
TEST(BbsExportDone, CountsInWordsWithTwoBlanksBeforeFile) {
  struct Case {
    int names;
    const char* text;
  } cases[] = {
      {0, "Export done.  Total of zero  file names saved."},
      {1, "Export done.  Total of one file name saved."},
      {12, "Export done.  Total of twelve  file names saved."},
      {18, "Export done.  Total of eightteen  file names saved."},
      {40, "Export done.  Total of fourty  file names saved."},
      {105, "Export done.  Total of one hundred five  file names saved."},
      {2048, "Export done.  Total of two thousand fourty eight  file names saved."},
      {15000, "Export done.  Total of fifteen thousand  file names saved."},
  };
  for (const Case& c : cases) EXPECT_EQ(exportDoneText(c.names), c.text) << c.names;
}

TEST(BbsExportSettings, WindowDefaultsAndAppendWinning) {
  ZazOptions settings;
  BbsExportOptions o = bbsExportOptions(settings);
  EXPECT_TRUE(o.append);
  EXPECT_TRUE(o.skipSpaces);
  EXPECT_FALSE(o.quoteNames || o.only83 || o.saveNoDescription);
  settings.set(kBbsFileReplaceKey, 1L);
  EXPECT_TRUE(bbsExportOptions(settings).append) << "Append is selected after Create/Replace when its key is missing";
  // The replace key is still 1 from above. Append ends only now that its own key holds an explicit
  // 0.
  settings.set(kBbsFileAppendKey, 0L);
  settings.set(kBbsFileSkipSpacesKey, 0L);
  settings.set(kBbsFileQuoteNamesKey, 1L);
  settings.set(kBbsFileOnly83Key, 1L);
  settings.set(kBbsFileSaveNoDescKey, 1L);
  o = bbsExportOptions(settings);
  EXPECT_FALSE(o.append);
  EXPECT_FALSE(o.skipSpaces);
  EXPECT_TRUE(o.quoteNames && o.only83 && o.saveNoDescription);
}

TEST_F(BbsList, ExportLinesForEachFilterOnAndOff) {
  add("/pics/cat.gif", "A cat on a mat");
  add("/pics/my pic.gif", "Two words");
  add("/pics/LONGNAME1.GIF", "Long");
  add("/pics/plain.gif");
  // The images come from other folders: the database is asked by the file name alone.
  auto images = listOf({"/else/cat.gif", "/else/my pic.gif", "/else/LONGNAME1.GIF", "/else/plain.gif",
                               "/else/unknown.gif"});
  // Lines come out in the order of the image list. With the defaults, "my pic.gif" falls out for
  // its blank, and plain.gif and unknown.gif for having no description, which leaves two. The 8.3
  // filter also drops LONGNAME1.GIF, whose first part has nine characters.
  struct Case {
    const char* what;
    BbsExportOptions options;
    const char* lines;
    int toSave;
  } cases[] = {
      {"window defaults", {}, "cat.gif A cat on a mat\nLONGNAME1.GIF Long\n", 2},
      {"spaces kept", {.skipSpaces = false}, "cat.gif A cat on a mat\nmy pic.gif Two words\nLONGNAME1.GIF Long\n", 3},
      {"8.3 only", {.only83 = true}, "cat.gif A cat on a mat\n", 1},
      {"no description saved", {.saveNoDescription = true},
       "cat.gif A cat on a mat\nLONGNAME1.GIF Long\nplain.gif no description\nunknown.gif no description\n", 4},
      {"quoted", {.quoteNames = true, .skipSpaces = false},
       "\"cat.gif\" A cat on a mat\n\"my pic.gif\" Two words\n\"LONGNAME1.GIF\" Long\n", 3},
  };
  for (const Case& c : cases) {
    BbsExportCounts counts;
    EXPECT_EQ(bbsExportLines(files, *images, c.options, &counts), c.lines) << c.what;
    // The total and the described count are taken regardless of the filters: five images in the
    // list, three of them with a description in the database. Just the number to save follows the
    // options.
    EXPECT_EQ(counts.total, 5) << c.what;
    EXPECT_EQ(counts.described, 3) << c.what;
    EXPECT_EQ(counts.toSave, c.toSave) << c.what;
    // The report takes no path and must reach the same number to save as the export lines do, or
    // the user would be told one count and get another.
    BbsExportResult report = bbsReport(&files, *images, c.options);
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.counts.toSave, c.toSave) << c.what;
  }
}

TEST_F(BbsList, ExportKeepsEveryLineOneLine) {
  // A line end inside a name would split its entry in two on import. Names with control characters
  // are therefore left out whole, while descriptions are kept and mended.
  add("/pics/two\nlines.gif", "Named with a line end");
  add("/pics/tab\tname.gif", "Named with a tab");
  add("/pics/broken.gif", "First\nsecond\r\nthird");
  BbsExportCounts counts;
  std::string lines = bbsExportLines(files, *listOf({"/pics/two\nlines.gif", "/pics/tab\tname.gif", "/pics/broken.gif"}),
                                     {.saveNoDescription = true}, &counts);
  // Each control character becomes one blank: the single line feed after "First" gives one, the CR
  // LF after "second" gives two.
  EXPECT_EQ(lines, "broken.gif First second  third\n");
  EXPECT_EQ(counts.described, 3);
  EXPECT_EQ(counts.toSave, 1) << "names with control characters are not counted among the names to save";
}

TEST_F(BbsList, SaveReplacesAppendsAndCreates) {
  add("/pics/cat.gif", "A cat");
  add("/pics/dog.gif", "A dog");
  const std::string list = dir.file("files.bbs");
  auto cat = listOf({"/pics/cat.gif"}), dog = listOf({"/pics/dog.gif"});

  // Every save here works on the file the one before it left: created with the cat, extended with
  // the dog, replaced by the dog alone, then emptied.
  BbsExportResult r = bbsSave(&files, *cat, {.append = true}, list);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.message, "Export done.  Total of one file name saved.");
  EXPECT_EQ(read(list), "cat.gif A cat\n") << "appending to a missing list creates it";
  EXPECT_TRUE(bbsSave(&files, *dog, {.append = true}, list).ok());
  EXPECT_EQ(read(list), "cat.gif A cat\ndog.gif A dog\n");
  EXPECT_TRUE(bbsSave(&files, *dog, {.append = false}, list).ok());
  EXPECT_EQ(read(list), "dog.gif A dog\n");

  // Nothing passing still empties the list, and says so with "zero".
  r = bbsSave(&files, *listOf({"/pics/none.gif"}), {.append = false}, list);
  EXPECT_EQ(r.message, "Export done.  Total of zero  file names saved.");
  EXPECT_EQ(read(list), "");
}

TEST_F(BbsList, SaveThatFailsLeavesTheOldListAndSaysSo) {
  add("/pics/cat.gif", "A cat on a mat, described at length so that the new list outgrows the limit");
  const std::string list = dir.file("files.bbs");
  ASSERT_TRUE(pf::writeFileAtomic(list, "old.gif Old\n"));
  auto cat = listOf({"/pics/cat.gif"});

  // Files of this process may grow no longer than 20 bytes while the save runs.
  struct sigaction ignore {}, previous {};
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with an error instead, and that is the path under test.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // The old list has 12 bytes and fits within 20; the new line does not. Lowering just the soft
  // limit lets the process raise it again afterwards without special rights.
  small.rlim_cur = 20;
  setrlimit(RLIMIT_FSIZE, &small);
  // Both results are kept and checked after the limit is lifted, because it holds for every file
  // this process writes, a redirected test log included.
  BbsExportResult appended = bbsSave(&files, *cat, {.append = true}, list);
  BbsExportResult replaced = bbsSave(&files, *cat, {.append = false}, list);
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &previous, nullptr);

  for (const BbsExportResult& r : {appended, replaced}) {
    EXPECT_EQ(r.outcome, BbsOutcome::CouldNotSave);
    EXPECT_EQ(r.message, "Could not save to file.");
  }
  EXPECT_EQ(read(list), "old.gif Old\n");
  auto entries = pf::listFolder(dir.path());
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u) << "no temporary file is left behind";

  // An empty path, a folder, and a file in a folder that does not exist: all three give the same
  // text as a failed write.
  for (const std::string& bad : {std::string(), dir.path(), dir.file("missing/files.bbs")})
    EXPECT_EQ(bbsSave(&files, *cat, {.append = true}, bad).message, "Could not save to file.") << bad;
}

TEST_F(BbsList, NoDatabaseCountsAndWritesNothing) {
  const std::string list = dir.file("files.bbs");
  auto images = listOf({"/pics/cat.gif"});
  // The total stays 0 although the list holds one image, so the missing database is noticed before
  // anything is counted.
  for (const BbsExportResult& r : {bbsReport(nullptr, *images, {}), bbsSave(nullptr, *images, {}, list)}) {
    EXPECT_EQ(r.outcome, BbsOutcome::NoDatabase);
    EXPECT_EQ(r.message, "You must be connected to a database to use this action.");
    EXPECT_EQ(r.counts.total, 0);
  }
  EXPECT_FALSE(pf::fileExists(list));
  // The list is written first so that a missing file cannot be the reason the import refuses.
  ASSERT_TRUE(pf::writeFileAtomic(list, "cat.gif A cat\n"));
  EXPECT_EQ(bbsImport(nullptr, list, false).message, "You must be connected to a database to use this action.");
}

TEST(BbsImportSummary, CountsPluralsAndVerbs) {
  // Skipped includes the unknown names. In the four-line case cat.gif is used, old.gif is skipped
  // because it already has a description and onlyNew is set, and mouse.gif and rat.gif are not in
  // the catalogue: three skipped, two of them unknown.
  struct Case {
    const char* list;
    bool onlyNew;
    const char* summary;
  } cases[] = {
      {"cat.gif A cat\nmouse.gif A mouse\n", true,
       "Import complete.  Of 2 total file names, 1 was used and 1 was skipped (including 1 unknown)."},
      {"cat.gif A\ndog.gif B\neel.gif C\n", true, "Import complete.  Total of 3 file names read and used."},
      {"cat.gif A\n", true, "Import complete.  Total of 1 file name read and used."},
      {"", true, "Import complete."},
      {"cat.gif A\nold.gif B\n", true, "Import complete.  Of 2 total file names, 1 was used and 1 was skipped."},
      {"cat.gif A\nold.gif B\nmouse.gif C\nrat.gif D\n", true,
       "Import complete.  Of 4 total file names, 1 was used and 3 were skipped (including 2 unknowns)."},
      {"mouse.gif A\n", true, "Import complete.  Total of 1 file name, none were used and 1 was skipped (including 1 unknown)."},
      {"old.gif A\nold.gif B\n", true, "Import complete.  Total of 2 file names, none were used and 2 were skipped."},
      {"cat.gif no description\n", false, "Import complete.  Total of 1 file name, none were used and 1 was skipped."},
      {"old.gif New\n", false, "Import complete.  Total of 1 file name read and used."},
  };
  for (const Case& c : cases) {
    // Imports change the stored descriptions, so each case gets a fresh catalogue. Sharing one
    // would make cat.gif count as already described from the second case on.
    MemoryDirectoryManager dirs;
    MemoryFileManager files(dirs);
    for (const char* name : {"/pics/cat.gif", "/pics/dog.gif", "/pics/eel.gif"}) files.catalogue(name);
    files.catalogue("/pics/old.gif", "GIF", 0, "Kept");
    EXPECT_EQ(bbsImportBytes(files, c.list, c.onlyNew).message, c.summary) << c.list;
    // Just this one case names old.gif with onlyNew off, so in all the others its description has
    // to survive.
    const bool replaced = std::string(c.list) == "old.gif New\n";
    EXPECT_EQ(files.fileDesc(files.findFileOI("old.gif")), replaced ? "New" : "Kept") << c.list;
  }
}

TEST_F(BbsList, ImportLineRules) {
  add("/pics/cat.gif", "Old cat");
  add("/pics/my pic.gif");
  add("/pics/crlf.gif");
  add("/pics/twice.gif");
  add("/pics/last.gif");
  add("/pics/clear.gif", "Goes");
  add("/pics/nul.gif");
  // The s suffix on the literal makes a string that knows its length. Without it the list would
  // end at the first NUL, in the nul.gif line, and the lines after it would not be read.
  BbsImportResult r = bbsImportBytes(files,
                                     "cat.gif A cat on a mat\n"
                                     "\"my pic.gif\" Two words\n"
                                     "crlf.gif Ends in CR LF\r\n"
                                     "twice.gif Two  blanks, \"quotes\" kept\n"
                                     "clear.gif \n"
                                     "nul.gif Before\0after\n"
                                     "\"never.gif\"no blank after the quote\n"
                                     " leading blank\n"
                                     "cat.gif\0 A NUL is a byte of the name\n"
                                     "last.gif No line end at the end"s,
                                     false);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.counts.total, 10);
  // The seven include clear.gif, whose description is emptied: storing an empty text counts as a
  // use.
  EXPECT_EQ(r.counts.used, 7);
  EXPECT_EQ(r.counts.unknown, 3) << "\"never.gif\"no, the empty name and the name with a NUL";
  EXPECT_EQ(descriptionOf("cat.gif"), "A cat on a mat");
  EXPECT_EQ(descriptionOf("my pic.gif"), "Two words");
  EXPECT_EQ(descriptionOf("crlf.gif"), "Ends in CR LF");
  EXPECT_EQ(descriptionOf("twice.gif"), "Two  blanks, \"quotes\" kept");
  EXPECT_EQ(descriptionOf("clear.gif"), "") << "an empty description part clears it";
  // A NUL ends the description, whereas in a name it stays and merely makes the name one that
  // matches nothing.
  EXPECT_EQ(descriptionOf("nul.gif"), "Before");
  EXPECT_EQ(descriptionOf("last.gif"), "No line end at the end");
}

// A line end, LF or CR LF, is taken off at most twice. Three CR LF pairs therefore leave one in
// the description, and a CR in the middle of the text is not touched.
TEST_F(BbsList, ImportLineEndsComeOffTwice) {
  BbsLine line;
  struct Case {
    const char* text;
    const char* description;
  } cases[] = {
      {"a b\n", "b"}, {"a b\r\n", "b"}, {"a b\r\n\r\n", "b"}, {"a b\n\n", "b"}, {"a b\r\n\r\n\r\n", "b\r\n"},
      {"a b\rc\n", "b\rc"}, {"a \n", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(parseBbsLine(c.text, &line)) << c.text;
    EXPECT_EQ(line.name, "a");
    EXPECT_EQ(line.description, c.description) << c.text;
  }
  // The blank that ends a name lies among the first 255 characters.
  EXPECT_TRUE(parseBbsLine(std::string(254, 'n') + " d\n", &line));
  EXPECT_EQ(line.name.size(), 254u);
  EXPECT_FALSE(parseBbsLine(std::string(255, 'n') + " d\n", &line));
  // The quotes count as well: two of them and 252 characters make 254, so the blank is again
  // character 255.
  EXPECT_TRUE(parseBbsLine("\"" + std::string(252, 'n') + "\" d\n", &line));
  EXPECT_EQ(line.name.size(), 252u);
  EXPECT_FALSE(parseBbsLine("\"" + std::string(253, 'n') + "\" d\n", &line))
      << "the blank after the closing quote too lies among the first 255 characters";
}

TEST_F(BbsList, BadDataStopsTheImportAndKeepsEarlierLines) {
  add("/pics/cat.gif");
  add("/pics/dog.gif");
  const std::string never = "dog.gif Never read\n";
  // The bad lines are an empty one, an empty one with CR LF, a name without a blank, the same at
  // the end of the data, and a line too long by one. In the last, "dog.gif " is 8 characters, so
  // the text alone fills kBbsMaxLine and its line end goes over.
  for (const std::string& tail : {"\n" + never, "\r\n" + never, "nameonly.gif\n" + never, std::string("nameonly.gif"),
                                  "dog.gif " + std::string(kBbsMaxLine - 8, 'x') + "\n" + never}) {
    BbsImportResult r = bbsImportBytes(files, "cat.gif Stored first\n" + tail, false);
    EXPECT_EQ(r.outcome, BbsOutcome::BadData) << tail.size();
    EXPECT_EQ(r.message, "File contains bad data; action stopped.");
    // Lines are stored as they are read and nothing is rolled back, so what came before the bad
    // line stays.
    EXPECT_EQ(descriptionOf("cat.gif"), "Stored first");
    EXPECT_EQ(descriptionOf("dog.gif"), "");
  }
  // 8 characters of name and blank, kBbsMaxLine - 9 of text and the line end add up to exactly
  // kBbsMaxLine.
  const std::string longest = "dog.gif " + std::string(kBbsMaxLine - 9, 'x') + "\n";
  ASSERT_EQ(longest.size(), kBbsMaxLine);
  EXPECT_TRUE(bbsImportBytes(files, longest, false).ok()) << "a line of 8190 characters with its line end is read whole";
  // The line is read whole, but the description stored from it is still cut to 127 bytes.
  EXPECT_EQ(descriptionOf("dog.gif"), std::string(127, 'x'));
}

TEST_F(BbsList, ImportOfAMissingOrUnreadableList) {
  add("/pics/cat.gif");
  // A folder and an empty path get the same answer as a file that does not exist.
  for (const std::string& path : {dir.file("missing.bbs"), dir.path(), std::string()}) {
    BbsImportResult r = bbsImport(&files, path, false);
    EXPECT_EQ(r.outcome, BbsOutcome::NotFound) << path;
    EXPECT_EQ(r.message, "File not found.");
  }
}

// A file manager whose rewrite of one name fails.
class FailingRewrite : public MemoryFileManager {
 public:
  using MemoryFileManager::MemoryFileManager;
  // Only the store is made to fail, and only for this name. The file is still catalogued, so the
  // import gets past the lookup before it meets the failure.
  bool updateFileInfo(const ZazDiskFile& record, bool storeDescription) override {
    if (record.fileName() == "stuck.gif") return false;
    return MemoryFileManager::updateFileInfo(record, storeDescription);
  }
};

TEST(BbsImportFailure, ARewriteThatFailsCountsAsUnknown) {
  MemoryDirectoryManager dirs;
  FailingRewrite files(dirs);
  files.catalogue("/pics/cat.gif");
  files.catalogue("/pics/stuck.gif");
  BbsImportResult r = bbsImportBytes(files, "cat.gif A cat\nstuck.gif Stuck\n", false);
  EXPECT_EQ(r.counts.used, 1);
  // The unknown count covers more than names missing from the catalogue: stuck.gif is in it, but
  // its description could not be stored.
  EXPECT_EQ(r.counts.unknown, 1);
  EXPECT_EQ(r.message, "Import complete.  Of 2 total file names, 1 was used and 1 was skipped (including 1 unknown).");
}

TEST(BbsDescription, CutAt127BytesNeverInsideACharacter) {
  const std::string e = "\xC3\xA9";            // é, two bytes
  const std::string euro = "\xE2\x82\xAC";     // €, three bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, four bytes
  // The limit is counted in bytes, and a UTF-8 character that would straddle it is dropped whole.
  // 126 letters and é make 128 bytes; cutting at 127 would split the é, so 126 stay. With 125
  // letters the é ends exactly at 127 and just the "z" goes.
  struct Case {
    std::string text;
    std::size_t kept;
  } cases[] = {
      {std::string(127, 'a'), 127},
      {std::string(128, 'a'), 127},
      {std::string(126, 'a') + e, 126},
      {std::string(125, 'a') + e + "z", 127},
      {std::string(125, 'a') + euro, 125},
      {std::string(124, 'a') + euro + "z", 127},
      {std::string(126, 'a') + clef, 126},
      {std::string(124, 'a') + clef, 124},
      {std::string(123, 'a') + clef + "z", 127},
      {std::string(200, '\x80'), 127},  // bytes that form no character are cut where they fall
  };
  for (const Case& c : cases) EXPECT_EQ(fitDescription(c.text).size(), c.kept) << c.text.size();
}

TEST_F(BbsList, ExportedListsComeBack) {
  // 120 letters, one character of two bytes and five digits: the longest description that is kept
  // whole, so the round trip must not lose a byte of it.
  const std::string full = std::string(120, 'd') + "\xC3\xA9" + "12345";  // 127 bytes
  ASSERT_EQ(full.size(), 127u);
  add("/pics/cat.gif", "A cat on a mat");
  add("/pics/my pic.gif", "Two words");
  add("/pics/full.gif", full);
  add("/pics/bare.gif");
  auto images = listOf({"/pics/cat.gif", "/pics/my pic.gif", "/pics/full.gif", "/pics/bare.gif"});
  const std::string list = dir.file("round.bbs");
  // Quoting matters for "my pic.gif": without quotes the first blank would end the name at "my" on
  // import. Saving names without a description puts bare.gif into the list, so that its
  // placeholder text is read back too.
  ASSERT_TRUE(bbsSave(&files, *images, {.append = false, .quoteNames = true, .skipSpaces = false, .saveNoDescription = true}, list).ok());

  for (const char* name : {"cat.gif", "my pic.gif", "full.gif"}) {
    auto record = files.findFile(files.findFileOI(name));
    // The import below takes only files without a description, so these have to be emptied first
    // or all three would be skipped.
    record->setDescription("");
    files.updateFileInfo(*record, true);
  }
  BbsImportResult r = bbsImport(&files, list, true);
  ASSERT_TRUE(r.ok()) << r.message;
  // The one skipped is bare.gif. It is in the catalogue, so the summary mentions no unknown.
  EXPECT_EQ(r.message, "Import complete.  Of 4 total file names, 3 were used and 1 was skipped.");
  EXPECT_EQ(descriptionOf("cat.gif"), "A cat on a mat");
  EXPECT_EQ(descriptionOf("my pic.gif"), "Two words");
  EXPECT_EQ(descriptionOf("full.gif"), full);
  EXPECT_EQ(descriptionOf("bare.gif"), "") << "\"no description\" is not stored as a description";

  // A longer description in a list is cut to what a record holds.
  ASSERT_TRUE(pf::writeFileAtomic(list, "cat.gif " + std::string(128, 'L') + "\n"));
  // cat.gif has its description back by now, so the import must be allowed to replace existing
  // ones.
  EXPECT_TRUE(bbsImport(&files, list, false).ok());
  EXPECT_EQ(descriptionOf("cat.gif"), std::string(127, 'L'));
}

}  // namespace
