// The read after a connect: the folder table lost beside a whole index, files.dat damaged behind a
// whole index, and lookups and matches while the worker reads every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "catalogue_generator.h"
#include "catalogue_support.h"

using namespace k5;
using k5test::fileBytes;
using k5test::le32;
using k5test::makeRecord;
using k5test::putFile;
using k5test::Store;

namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct Hit {
  std::string name;
  std::int32_t dir, oi;
  bool operator==(const Hit&) const = default;
};

std::vector<Hit> match(FileStore& st, const std::string& pattern) {
  std::vector<Hit> hits;
  st.matchFiles(pattern, nullptr, 0, false, [&](const std::string& n, std::int32_t d, std::int32_t oi) { hits.push_back({n, d, oi}); });
  return hits;
}

// /a/, /b/ and /c/ with ids 1 to 3, four files in them, flushed: a clean catalogue.
void fourFiles(const std::string& folder) {
  Store s(folder);
  std::int32_t a = s.dirs.addDirectory("/a/"), b = s.dirs.addDirectory("/b/"), c = s.dirs.addDirectory("/c/");
  ASSERT_EQ(c, 3);
  const std::pair<const char*, std::int32_t> files[] = {{"a1.jpg", a}, {"b1.jpg", b}, {"averylongname_b2.jpg", b}, {"c1.jpg", c}};
  for (auto [name, dir] : files) {
    ZazDiskFile r = makeRecord(name, dir, std::string("about ") + name);
    ASSERT_NE(s.files->addFile(r), 0);
  }
  ASSERT_TRUE(s.flush());
}

struct LostTableRow {
  const char* what;
  bool dirtyMark;  // the index is made from the records
};

TEST(FirstRead, ALostFolderTableNeverGivesARecordsFolderIdAgain) {
  for (const LostTableRow& row : {LostTableRow{"a clean connect", false}, LostTableRow{"a rebuild", true}}) {
    SCOPED_TRACE(row.what);
    k5test::TempDir d;
    fourFiles(d.path());
    const std::string table = fileBytes(d.path(), "dirs.dat");
    pf::removeFile(d.file("dirs.dat"));
    pf::removeFile(d.file("oi.dat"));
    if (row.dirtyMark) putFile(d.path(), "files.ivr", le32(0));
    {
      Store s(d.path());
      s.files->awaitFirstRead();
      EXPECT_TRUE(has(s.notes, "files.dat: 4 records name folders that are not registered: they are kept among the removed files"));
      EXPECT_TRUE(match(*s.files, "*").empty()) << "files whose folders are unknown are out of sight";
      std::int32_t fresh = s.dirs.addDirectory("/new/");
      EXPECT_GT(fresh, 3) << "a new folder never takes an id a record names";
      EXPECT_EQ(fileBytes(d.path(), "oi.dat"), le32(fresh));
      ZazDiskFile n = makeRecord("n.jpg", fresh);
      ASSERT_NE(s.files->addFile(n), 0);
      ASSERT_TRUE(s.flush());
      ASSERT_EQ(s.files->deriveContent("/new/").size(), 1u) << "no file of the lost table moved into the new folder";
    }
    EXPECT_EQ(k5test::catalogueInvariant(d.path()), "");

    // The old table comes back from a backup: the files it names are live in their folders again.
    putFile(d.path(), "dirs.dat", table);
    Store s(d.path());
    EXPECT_TRUE(s.files->awaitFirstRead().size() > 0) << "the repair is reported";
    EXPECT_EQ(s.files->deriveContent("/b/").size(), 2u);
    auto a1 = s.files->findFile(s.files->findFileOI("a1.jpg"));
    ASSERT_TRUE(a1);
    EXPECT_EQ(a1->directoryId(), 1);
    EXPECT_EQ(s.files->fileDesc(a1->objectId()), "about a1.jpg");
    EXPECT_EQ(match(*s.files, "*").size(), 4u) << "n.jpg's folder is the one the backup does not hold";
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(k5test::catalogueInvariant(d.path()), "");
  }
}

// A catalogue of short and long names (runs sharing 14 bytes among them), flushed: a clean one.
std::vector<std::string> manyFiles(const std::string& folder, int n) {
  Store s(folder);
  std::int32_t a = s.dirs.addDirectory("/a/"), b = s.dirs.addDirectory("/b/");
  s.dirs.removedFolderId();  // which a match adds when missing
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    std::string name = i % 3 ? "s" + std::to_string(i) + ".jpg" : "holiday_at_sea_" + std::to_string(i) + ".jpg";
    ZazDiskFile r = makeRecord(name, i % 2 ? a : b, i % 4 ? "" : "described " + std::to_string(i));
    EXPECT_NE(s.files->addFile(r), 0);
    names.push_back(name);
  }
  EXPECT_TRUE(s.flush());
  return names;
}

TEST(FirstRead, AZeroedRecordFileIsFoundReportedAndNeverWritten) {
  k5test::TempDir d;
  std::vector<std::string> names = manyFiles(d.path(), 300);
  const std::string zeros(fileBytes(d.path(), "files.dat").size(), '\0');
  putFile(d.path(), "files.dat", zeros);
  Store s(d.path());
  std::vector<std::string> report = s.files->awaitFirstRead();
  EXPECT_TRUE(has(report, "files.idx does not match files.dat in 300 entries: they are made anew from the records"));
  EXPECT_TRUE(has(report, "files.dat: 300 records with a wrong id or valid word are kept among the removed files"));
  for (const std::string& name : names) EXPECT_EQ(s.files->findFileOI(name), 0) << name;
  EXPECT_TRUE(match(*s.files, "*").empty());
  ASSERT_TRUE(s.flush());
  EXPECT_EQ(fileBytes(d.path(), "files.dat"), zeros) << "records that are not what they say are never written";
  EXPECT_EQ(k5test::catalogueInvariant(d.path()), "");
}

struct DisagreementRow {
  const char* what;
  const char* file;
  std::size_t at;
  std::string bytes;
  std::vector<std::pair<std::string, std::int32_t>> found;  // name: object id, 0 for none
  std::string extraNote;
};

TEST(FirstRead, ARecordThatDisagreesWithItsIndexEntryIsMadeAnewFromTheRecord) {
  // Objects: 1 a1.jpg in /a/, 2 b1.jpg in /b/, 3 averylongname_b2.jpg in /b/, 4 c1.jpg in /c/.
  const DisagreementRow rows[] = {
      {"a short name in files.dat", "files.dat", 512 + 8 + 1, "x", {{"ax.jpg", 1}, {"a1.jpg", 0}}, ""},
      {"a short name in files.idx", "files.idx", 32 + 8 + 1, "x", {{"a1.jpg", 1}, {"ax.jpg", 0}}, ""},
      {"a long name's first bytes in files.dat", "files.dat", 3 * 512 + 8 + 5, "X",
       {{"averyXongname_b2.jpg", 3}, {"averylongname_b2.jpg", 0}}, ""},
      {"a name that becomes another file's", "files.dat", 512 + 8, "b", {{"b1.jpg", 1}, {"a1.jpg", 0}},
       "1 files repeating another file's name were moved to the removed files"},
      {"a record's folder", "files.dat", 4 * 512 + 4, le32(1), {{"c1.jpg", 4}}, ""},
  };
  for (const DisagreementRow& row : rows) {
    SCOPED_TRACE(row.what);
    k5test::TempDir d;
    fourFiles(d.path());
    std::string bytes = fileBytes(d.path(), row.file);
    bytes.replace(row.at, row.bytes.size(), row.bytes);
    putFile(d.path(), row.file, bytes);
    const std::string dat = fileBytes(d.path(), "files.dat");
    {
      Store s(d.path());
      EXPECT_TRUE(s.progress.lines.empty()) << "the connect itself finds a clean index";
      std::vector<std::string> report = s.files->awaitFirstRead();
      EXPECT_TRUE(has(report, "files.idx does not match files.dat in 1 entries: they are made anew from the records"));
      if (!row.extraNote.empty()) {
        EXPECT_TRUE(has(report, row.extraNote));
      }
      for (const auto& [name, oi] : row.found) EXPECT_EQ(s.files->findFileOI(name), oi) << name;
      if (row.at == 4 * 512 + 4) {
        EXPECT_EQ(s.files->deriveContent("/a/").size(), 2u) << "the record's folder holds";
      }
      ASSERT_TRUE(s.flush());
    }
    if (row.extraNote.empty()) {
      EXPECT_EQ(fileBytes(d.path(), "files.dat"), dat) << "the records are the truth and stay";
    }
    EXPECT_EQ(k5test::catalogueInvariant(d.path()), "");
    Store again(d.path());
    std::vector<std::string> later = again.files->awaitFirstRead();
    EXPECT_TRUE(later.empty()) << "mended once, found whole from then on: " << (later.empty() ? "" : later[0]);
  }
}

TEST(FirstRead, AfterTheReadNoLookupOrMatchReadsARecordAndNothingIsWritten) {
  k5test::TempDir d;
  std::vector<std::string> names = manyFiles(d.path(), 3000);
  std::vector<std::string> files = {"files.dat", "files.idx", "files.ivr", "descs.dat", "descs.fre", "dirs.dat", "oi.dat"};
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(fileBytes(d.path(), f.c_str()));
  Store s(d.path());
  auto& st = *s.files;
  EXPECT_TRUE(st.awaitFirstRead().empty());
  EXPECT_EQ(st.recordsReadAfterConnect(), 3000);
  std::int64_t reads = st.recordsRead();
  for (const std::string& name : names) EXPECT_NE(st.findFileOI(name), 0) << name;
  EXPECT_EQ(st.findFileOI("holiday_at_sea_1.jpg"), 0);
  EXPECT_EQ(match(st, "*sea_2*").size(),
            static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("sea_2") != std::string::npos; })));
  EXPECT_EQ(st.recordsRead(), reads) << "every full name is known";
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(fileBytes(d.path(), files[i].c_str()), before[i]) << files[i];
}

TEST(FirstRead, LookupsMatchesAndChangesDuringTheReadAnswerAsAfterIt) {
  k5test::TempDir d;
  k5test::generateCatalogue(d.path(), 60000);
  { Store first(d.path()); }  // the rebuild that makes the index
  std::vector<Hit> during, after;
  std::vector<std::int32_t> foundDuring, foundAfter;
  const auto g = k5test::generateCatalogue("", 60000);
  std::vector<std::string> sample;
  for (std::size_t oi = 1; oi < g.names.size(); oi += 97) sample.push_back(g.names[oi]);
  {
    Store s(d.path());
    auto& st = *s.files;
    std::int32_t moved = s.dirs.addDirectory("/moved/");
    // Files move to another folder and get descriptions while the worker reads: what they become
    // is no disagreement of record and item.
    std::atomic<bool> stop{false};
    std::thread changer([&] {
      for (std::int32_t oi = 1; oi < 60000 && !stop; oi += 13) {
        auto r = st.findFile(oi);
        if (!r) continue;
        r->setDirectoryId(moved);
        r->setDescription("moved " + std::to_string(oi));
        st.updateFileInfo(*r, true);
      }
    });
    during = match(st, "*-run-00012*");
    for (const std::string& name : sample) foundDuring.push_back(st.findFileOI(name));
    changer.join();
    EXPECT_TRUE(st.awaitFirstRead().empty()) << "nothing disagreed";
    after = match(st, "*-run-00012*");
    for (const std::string& name : sample) foundAfter.push_back(st.findFileOI(name));
    ASSERT_TRUE(s.flush());
  }
  EXPECT_FALSE(during.empty());
  std::vector<std::int32_t> idsDuring, idsAfter;
  for (const Hit& h : during) idsDuring.push_back(h.oi);
  for (const Hit& h : after) idsAfter.push_back(h.oi);
  EXPECT_EQ(idsDuring, idsAfter);
  EXPECT_EQ(foundDuring, foundAfter);
  for (std::size_t i = 0; i < sample.size(); ++i) EXPECT_NE(foundAfter[i], 0) << sample[i];
  EXPECT_EQ(k5test::catalogueInvariant(d.path()), "");
}

}  // namespace
