// The catalogue's records, name index and descriptions: their files, lookups, changes and connects.
#include <gtest/gtest.h>

#include "catalogue_generator.h"
#include "catalogue_support.h"
#include "core/status.h"
#include "support.h"

using namespace k5;
using k5test::fileBytes;
using k5test::le32;
using k5test::makeRecord;
using k5test::putFile;
using k5test::recordBytes;
using k5test::Store;

namespace {

// Tests the file store through the bytes it leaves on disk and the answers it gives. A test fills
// a folder either through a Store, by adds and a flush, or by writing record bytes straight into
// files.dat, and then connects a Store to that folder. The records are the source from which the
// index and the description heap can be made again, so many tests leave out, shorten or damage
// those two. Progress lines tell whether a connect rebuilt the index, and an empty answer from the
// invariant check means that the files on disk agree.
std::string itemBytes(std::int32_t oi, std::int32_t dir, const std::string& name, std::int32_t desc = 0, std::uint16_t access = 0) {
  catalogue::IndexItem it;
  it.objectId = oi;
  it.directoryId = dir;
  it.setName(name);
  it.description = desc;
  it.access = access;
  unsigned char b[32];
  it.encode(b);
  return std::string(reinterpret_cast<char*>(b), 32);
}

// One whole record of zeros: record 0 of a files.dat, so that object k starts at byte k * 512.
const std::string kZeros512(512, '\0');
// The length is given because the text ends in a zero byte that belongs to the heap. These 9 bytes
// come first in descs.dat, so the first description stored gets offset 9.
const std::string kHeap("reserved\0", 9);

// Each test gets a fresh folder, and message boxes raised during it land in the log of messages,
// where a test can ask that there were none.
struct FileStoreTest : ::testing::Test {
  k5test::TempDir dir;
  k5test::Messages messages;
  std::string path() const { return dir.path(); }
};

TEST_F(FileStoreTest, ANewDatabaseHasRecordZeroAndItsItem) {
  {
    Store s(path());
    EXPECT_EQ(s.files->recordCount(), 1);
    EXPECT_EQ(s.files->indexEntries(), 1) << "item 0 comes with record 0 at once";
    // The number is the size of the index in bytes, not its item count: one item of 32 here, and
    // 250 items give 8000 further down.
    EXPECT_EQ(s.files->statusLine(), "DB::File Manager initialized.  (32 idx)");
    EXPECT_TRUE(s.files->clean());
    EXPECT_TRUE(s.progress.lines.empty());
  }
  EXPECT_EQ(fileBytes(path(), "files.dat"), kZeros512);
  EXPECT_EQ(fileBytes(path(), "files.idx"), std::string(32, '\0'));
  // A 3 in files.ivr marks an index that can be used as it stands. A 0 is the dirty mark, which
  // makes the next connect build the index from the records.
  EXPECT_EQ(fileBytes(path(), "files.ivr"), le32(3));
  EXPECT_EQ(fileBytes(path(), "descs.dat"), kHeap);
  EXPECT_EQ(fileBytes(path(), "descs.fre"), "");
  Store again(path());
  EXPECT_TRUE(again.progress.lines.empty()) << "a new database connects again without a rebuild";
  EXPECT_TRUE(again.notes.empty());
}

TEST_F(FileStoreTest, AddsWriteRecordsAtOnceAndTheFlushWritesTheIndex) {
  Store s(path());
  std::int32_t pics = s.dirs.addDirectory("/pics/");
  ZazDiskFile r = makeRecord("Cat.jpg", pics, "tabby");
  EXPECT_EQ(s.files->addFile(r), 1) << "the first file of a new database is object 1";
  EXPECT_EQ(r.objectId(), 1);
  // The order matters: if the program ended between the record write and the flush, the 0 already
  // on disk would send the next connect to the records, where the new file is.
  EXPECT_EQ(fileBytes(path(), "files.ivr"), le32(0)) << "the dirty mark precedes the first record write";
  std::string dat = fileBytes(path(), "files.dat");
  ASSERT_EQ(dat.size(), 1024u);
  EXPECT_EQ(dat.substr(0, 512), kZeros512) << "record 0 stays all zeros";
  // Built afresh rather than copied from r, because addFile writes the new id back into the
  // caller's record. The id and the valid word, the last two bytes of the record, are set here by
  // hand as the store is expected to set them.
  k5::ZazDiskFile expected = makeRecord("Cat.jpg", pics, "tabby");
  expected.setObjectId(1);
  expected.setValidWord(1);
  EXPECT_EQ(dat.substr(512), std::string(reinterpret_cast<const char*>(expected.bytes), 512));
  EXPECT_EQ(fileBytes(path(), "files.idx"), std::string(32, '\0')) << "the index waits for the flush";

  ASSERT_TRUE(s.flush());
  EXPECT_EQ(fileBytes(path(), "files.ivr"), le32(3));
  // The item's last argument, 9, is the heap offset of "tabby", directly behind the 9 reserved
  // bytes.
  EXPECT_EQ(fileBytes(path(), "files.idx"), std::string(32, '\0') + itemBytes(1, pics, "Cat.jpg", 9));
  EXPECT_EQ(fileBytes(path(), "descs.dat"), kHeap + std::string("tabby\0", 6));
  EXPECT_TRUE(s.files->clean());
  EXPECT_TRUE(s.files->flushData().empty());
}

TEST_F(FileStoreTest, LookupsFoldCaseAndReadRecordsOnlyForLongNames) {
  {
    Store s(path());
    std::int32_t d = s.dirs.addDirectory("/p/");
    // Names chosen around the 13 bytes the index can answer for: "thirteen.jpeg" has exactly 13,
    // "fourteen1.jpeg" has 14, and the last two share their first 13 letters, "averylongname".
    // They become objects 1 to 4 in this order.
    for (const char* n : {"thirteen.jpeg", "fourteen1.jpeg", "averylongname.gif", "averylongname.png"}) {
      ZazDiskFile r = makeRecord(n, d);
      ASSERT_NE(s.files->addFile(r), 0);
    }
    ASSERT_TRUE(s.flush());
  }
  Store s(path(), true, false);
  auto& f = *s.files;
  // The counter runs on for the life of the store, so each check compares it with a value taken
  // just before.
  std::int64_t reads = f.recordsRead();
  EXPECT_EQ(f.findFileOI("THIRTEEN.JPEG"), 1);
  EXPECT_EQ(f.recordsRead(), reads) << "a 13-byte name is answered from the index";
  EXPECT_EQ(f.findFileOI("Fourteen1.JPEG"), 2);
  EXPECT_GT(f.recordsRead(), reads) << "a 14-byte name is checked against its record";
  reads = f.recordsRead();
  EXPECT_EQ(f.findFileOI("AveryLongName.png"), 4);
  EXPECT_EQ(f.findFileOI("averylongname.gif"), 3) << "two long names of one prefix are told apart";
  // The miss has the same first 13 letters as objects 3 and 4, so only their full names can rule
  // it out. Both were read by the two lookups above, which is why three lookups cost two reads in
  // all.
  EXPECT_EQ(f.findFileOI("averylongname.tif"), 0);
  EXPECT_EQ(f.recordsRead(), reads + 2) << "a run's records are read once, then never again";
  // 0 means not found. It cannot be mistaken for a file, because record 0 stays zeros and the
  // first file is object 1.
  EXPECT_EQ(f.findFileOI("nosuch.jpg"), 0);
  EXPECT_EQ(f.findFileOI(""), 0);
  EXPECT_EQ(f.findFileOI("a/b.jpg"), 0);
}

TEST_F(FileStoreTest, AKnownNameIsRewrittenNeverAddedTwice) {
  Store s(path());
  std::int32_t a = s.dirs.addDirectory("/a/"), b = s.dirs.addDirectory("/b/");
  ZazDiskFile r = makeRecord("dog.png", a);
  r.setAccessCount(5);
  ASSERT_EQ(s.files->addFile(r), 1);
  ZazDiskFile again = makeRecord("DOG.png", b);  // a cataloguing record: zeroed, so no access count
  // The name matches object 1 when case is ignored, so the add turns into an update of that
  // record. Folder and spelling come from the new record, while its count of 0 gives way to the
  // stored 5.
  EXPECT_EQ(s.files->addFile(again), 1);
  EXPECT_EQ(s.files->indexEntries(), 2);
  auto stored = s.files->findFile(1);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->directoryId(), b) << "the file moved to the folder it was catalogued from";
  EXPECT_EQ(stored->accessCount(), 5) << "the zeroed record does not reset the count of loads";
  EXPECT_EQ(stored->fileName(), "DOG.png");

  ZazDiskFile byId = makeRecord("dog.png", a);
  byId.setObjectId(1);
  // 6 differs from the stored 5, so the check below can tell that this record's own count was
  // written.
  byId.setAccessCount(6);
  EXPECT_EQ(s.files->addFile(byId), 1) << "a record with an id rewrites that record";
  EXPECT_EQ(s.files->indexEntries(), 2);
  EXPECT_EQ(s.files->findFile(1)->accessCount(), 6);
}

TEST_F(FileStoreTest, RefusesNamesAndIdsItCannotKeep) {
  Store s(path());
  struct Row {
    const char* what;
    std::string name;
    // With record 0 alone in the file, 9 names no record. An add takes 0 for "find or make the
    // record by name", or the id of a record that exists.
    std::int32_t oi;
  } rows[] = {
      {"empty", "", 0}, {"slash", "a/b.jpg", 0}, {"negative id", "x.jpg", -1}, {"past the end", "x.jpg", 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ZazDiskFile r;
    // Bytes 8 to 135 hold the name. They are filled directly, so the empty name and the one with a
    // slash reach addFile unaltered and the refusal tested is its own.
    std::memset(r.bytes + 8, 0, 128);
    std::memcpy(r.bytes + 8, row.name.data(), row.name.size());
    r.setObjectId(row.oi);
    EXPECT_EQ(s.files->addFile(r), 0);
  }
  EXPECT_EQ(s.files->indexEntries(), 1);
  EXPECT_EQ(s.files->recordCount(), 1);

  // Stands before the failing update, since it is where the error line of that call is looked for.
  forsoka board;
  ZazDiskFile zero = makeRecord("zero.jpg", 1);
  EXPECT_FALSE(s.files->updateFileInfo(zero, false)) << "id 0 must not overwrite record 0";
  ASSERT_FALSE(board.lines().empty());
  EXPECT_EQ(board.lines().back().text, "ERROR update file");
  EXPECT_EQ(fileBytes(path(), "files.dat"), kZeros512);
  EXPECT_FALSE(s.files->findFile(0));
  EXPECT_FALSE(s.files->findFile(1));
}

TEST_F(FileStoreTest, SoftDeleteKeepsTheRecordAndTheLiveFileComesFirst) {
  Store s(path());
  std::int32_t a = s.dirs.addDirectory("/a/");
  ZazDiskFile r = makeRecord("old.jpg", a, "kept text");
  ASSERT_EQ(s.files->addFile(r), 1);
  // Removal changes the record's folder id to that of the removed folder and leaves the record,
  // its id and its description in place. The lookup by name still finds it; matching and folder
  // listings skip it.
  s.files->removeFile("OLD.JPG");
  std::int32_t removed = s.dirs.findDirectory(std::string_view(kRemovedFolder));
  ASSERT_NE(removed, 0);
  auto rec = s.files->findFile(1);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->directoryId(), removed);
  EXPECT_EQ(rec->description(), "kept text");
  EXPECT_EQ(s.files->findFileOIrec("old.jpg")->directoryId, removed);
  int hits = 0;
  s.files->matchFiles("*", nullptr, 0, false, [&](const std::string&, std::int32_t, std::int32_t) { ++hits; });
  EXPECT_EQ(hits, 0) << "removed files are never reported";
  EXPECT_TRUE(s.files->deriveContent("/a/").empty());

  ZazDiskFile twin = makeRecord("old.jpg", a);
  // Without an id the name alone must lead to the record, and it does so although the file lies in
  // the removed folder.
  twin.setObjectId(0);
  // Catalogued again, the name revives its record instead of making a second one.
  EXPECT_EQ(s.files->addFile(twin), 1);
  EXPECT_EQ(s.files->findFile(1)->directoryId(), a);
  // Item 0 and object 1: a second record for the revived name would make this 3.
  EXPECT_EQ(s.files->indexEntries(), 2);
}

TEST_F(FileStoreTest, DescriptionsShareTheHeapUntilTheyChange) {
  Store s(path());
  std::int32_t a = s.dirs.addDirectory("/a/");
  ZazDiskFile r = makeRecord("d.jpg", a, "first");
  ASSERT_EQ(s.files->addFile(r), 1);
  std::int32_t off = s.files->addDescData("first", 1);
  EXPECT_EQ(off, 9);
  // 9 reserved bytes and the 6 of "first" with its closing zero make 15. A second copy would have
  // made 21.
  EXPECT_EQ(s.files->heapBytes().size(), 15u) << "the same text twice keeps its place";
  r.setDescription("second");
  ASSERT_TRUE(s.files->updateFileInfo(r, true));
  EXPECT_EQ(s.files->fileDesc(1), "second");
  // "second" needs 7 bytes with its zero and the old place has 6, so the new text goes behind it
  // at offset 15 and the old bytes become zeros.
  EXPECT_EQ(s.files->heapBytes(), kHeap + std::string(6, '\0') + std::string("second\0", 7)) << "the old text is zeroed";
  // A free pair is offset and length, and the length leaves out the closing zero: "first" at 9
  // counts as 5 although 6 bytes were cleared.
  EXPECT_EQ(s.files->freeListBytes(), le32(9) + le32(5));
  // Offset 0 stands for no description, and the call also takes the text away from object 1, as
  // the next check shows. The reserved bytes at the start of the heap keep a real text from ever
  // getting that offset.
  EXPECT_EQ(s.files->addDescData("", 1), 0);
  EXPECT_EQ(s.files->fileDesc(1), "");
  EXPECT_EQ(s.files->fileDesc(99), "");
}

TEST_F(FileStoreTest, AnIncrementalFlushWritesWhatAWholeRewriteWould) {
  Store s(path());
  std::int32_t a = s.dirs.addDirectory("/a/");
  for (int i = 0; i < 30; ++i) {
    // Files 0, 3, 6 and so on get no description, so items with and without a heap offset are
    // mixed.
    ZazDiskFile r = makeRecord("file" + std::to_string(i) + ".jpg", a, i % 3 ? "about " + std::to_string(i) : "");
    ASSERT_NE(s.files->addFile(r), 0);
  }
  ASSERT_TRUE(s.flush());
  // Changes after the first flush: new files, a changed description, a removal.
  for (int i = 30; i < 35; ++i) {
    // The new names share their first 13 letters, "averylongfile", so the index alone cannot tell
    // them apart.
    ZazDiskFile r = makeRecord("averylongfilename" + std::to_string(i) + ".jpg", a, "new " + std::to_string(i));
    ASSERT_NE(s.files->addFile(r), 0);
  }
  // Object ids start at 1, so object 4 is file3.jpg, one of those without a text. The change gives
  // it its first description and frees nothing.
  ZazDiskFile c = *s.files->findFile(4);
  c.setDescription("changed");
  ASSERT_TRUE(s.files->updateFileInfo(c, true));
  s.files->removeFile("file7.jpg");
  ASSERT_TRUE(s.flush());
  // The store's own byte images are what a whole rewrite would put on disk. Comparing all three
  // files shows that the second flush, after only a few changes, left no stale bytes behind.
  EXPECT_EQ(fileBytes(path(), "files.idx"), s.files->indexBytes());
  EXPECT_EQ(fileBytes(path(), "descs.dat"), s.files->heapBytes());
  EXPECT_EQ(fileBytes(path(), "descs.fre"), s.files->freeListBytes());
  std::string idx = fileBytes(path(), "files.idx"), heap = fileBytes(path(), "descs.dat");
  Store again(path());
  EXPECT_TRUE(again.progress.lines.empty()) << "a flushed store connects without a rebuild";
  EXPECT_EQ(again.files->indexBytes(), idx);
  EXPECT_EQ(again.files->heapBytes(), heap);
  EXPECT_EQ(k5test::catalogueInvariant(path()), "");
}

TEST_F(FileStoreTest, ManyFreedTextsCompactTheHeap) {
  Store s(path());
  std::int32_t a = s.dirs.addDirectory("/a/");
  ZazDiskFile r = makeRecord("c.jpg", a, "v0");
  ASSERT_EQ(s.files->addFile(r), 1);
  // Each pass replaces the text of the one file, so 19 old texts are given up before the flush.
  for (int i = 1; i < 20; ++i) {
    r.setDescription("version " + std::to_string(i));
    ASSERT_TRUE(s.files->updateFileInfo(r, true));
  }
  ASSERT_TRUE(s.flush());
  // Only the reserved bytes and the last text are left, 9 + 11 = 20 bytes, and the free list is
  // empty. The text now sits at another offset than when it was added, so the item has to follow
  // it; the fileDesc check below covers that.
  EXPECT_EQ(fileBytes(path(), "descs.dat"), kHeap + std::string("version 19\0", 11));
  EXPECT_EQ(fileBytes(path(), "descs.fre"), "");
  EXPECT_EQ(s.files->fileDesc(1), "version 19");
}

TEST_F(FileStoreTest, FolderListingAndRegistration) {
  Store s(path());
  std::int32_t a = s.dirs.addDirectory("/a/");
  std::int32_t b = s.dirs.addDirectory("/b/");
  ZazDiskFile r = makeRecord("known.jpg", b);
  ASSERT_EQ(s.files->addFile(r), 1);
  // Keeps the info texts in the order they were shown. The other two calls are ignored, as nothing
  // here checks them.
  struct Bar : InfoBar {
    std::vector<std::string> info;
    void setImageText(const std::string&) override {}
    void setInfoText(const std::string& t) override { info.push_back(t); }
    void setTasksText(const std::string&) override {}
  } bar;
  // The global points at a local object, so it must be cleared again before bar goes out of scope,
  // or later code would write through a dead pointer.
  _infoBar = &bar;
  // Four paths, four cases: a name already known in /b/, a new short name, a new long name, and
  // one of 130 letters, which the 128-byte name field cannot hold.
  s.files->realizePath({"/a/known.jpg", "/a/new1.jpg", "/a/averylongname_new.jpg", "/a/" + std::string(130, 'x')}, a);
  _infoBar = nullptr;
  EXPECT_EQ(bar.info, (std::vector<std::string>{"Check/update /a/known.jpg", "Optimizing database", ""}));
  // Item 0, the known file and the two new ones.
  EXPECT_EQ(s.files->indexEntries(), 4) << "an over-long name is not registered";
  auto listed = s.files->deriveContent("/a/");
  ASSERT_EQ(listed.size(), 3u);
  // The listing goes by name, not by id: known.jpg is object 1 yet comes second. Each pair holds
  // the full path and the object id, and the unchanged id 1 shows that the file was moved, not
  // added again.
  EXPECT_EQ(listed[0].first, "/a/averylongname_new.jpg");
  EXPECT_EQ(listed[1].first, "/a/known.jpg");
  EXPECT_EQ(listed[1].second, 1);
  EXPECT_EQ(listed[2].first, "/a/new1.jpg");
  EXPECT_TRUE(s.files->deriveContent("/b/").empty()) << "the known file moved";
  EXPECT_TRUE(s.files->deriveContent("/none/").empty());
}

// --- connects --------------------------------------------------------------------------------------

// A database of records written straight to files.dat, no index.
void writeRecords(const std::string& folder, const std::vector<std::string>& records) {
  // Record 0 has to come first, so that the first record passed in lands at byte 512 and is object
  // 1. A record whose own id differs from its place counts as bad.
  std::string dat = kZeros512;
  for (const auto& r : records) dat += r;
  putFile(folder, "files.dat", dat);
  // Each entry is a folder id followed by its path with a closing zero, so records can use folder
  // ids 1 to 3 without a directory having been added.
  putFile(folder, "dirs.dat", le32(1) + std::string("/a/\0", 4) + le32(2) + std::string("/b/\0", 4) + le32(3) + std::string("/c/\0", 4));
}

TEST_F(FileStoreTest, ARebuildShowsItsStepsAndCounts) {
  std::vector<std::string> records;
  // 249 files and record 0 make the 250 blocks reported below. The access count equals the id, so
  // each item can be told by it.
  for (int k = 1; k < 250; ++k) records.push_back(recordBytes(k, 1, "f" + std::to_string(k) + ".jpg", k));
  writeRecords(path(), records);
  Store s(path());
  // Blocks are reported for the first, for each hundredth after it and for the last: 1, 101, 201
  // and 250.
  const std::vector<std::string> expected = {
      "1: Examine old index structure", "2: Create new index structure", "3: Recover data from old index",
      "4: Order index data based on object ID", "5: Recover information on missing objects...",
      "7: Block 1/250", "8: Repair 1/250.", "7: Block 101/250", "8: Repair 101/250.", "7: Block 201/250", "8: Repair 201/250.",
      "7: Block 250/250", "8: Repair 250/250.", "5: Sort new index", "6: Filter short names.", "7: ", "8: ",
      "6: Database repair complete."};
  EXPECT_EQ(s.progress.lines, expected);
  EXPECT_EQ(s.files->indexEntries(), 250);
  EXPECT_EQ(s.files->statusLine(), "DB::File Manager initialized.  (8000 idx)");
  EXPECT_EQ(fileBytes(path(), "files.ivr"), le32(3)) << "a rebuild writes everything, files.ivr last";
  EXPECT_TRUE(messages.log().empty());
  std::string idx = fileBytes(path(), "files.idx");
  // Items lie in order of object id, 32 bytes each, so item 5 starts at byte 160. Its access count
  // is the 5 written into the record.
  EXPECT_EQ(idx.substr(5 * 32, 32), itemBytes(5, 1, "f5.jpg", 0, 5)) << "rebuilt items carry the access count's low bits";
  Store again(path());
  EXPECT_TRUE(again.progress.lines.empty());
  EXPECT_EQ(k5test::catalogueInvariant(path()), "");
}

struct VersionRow {
  const char* what;
  std::string ivr;  // "" for none
  bool withIndex;
  bool upgradeBox;
};

// Each row leads to a rebuild; what differs is whether the user is told. The box appears only when
// an older version number lies beside an index, since without an index there is nothing to
// upgrade.
TEST_F(FileStoreTest, WhatTheVersionFileAsksFor) {
  const VersionRow rows[] = {
      {"no version, no index", "", false, false},
      {"no version beside an index", "", true, false},
      {"an older version beside an index", le32(2), true, true},
      {"an older version alone", le32(2), false, false},
      {"the dirty mark", le32(0), true, false},
  };
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(row.what);
    k5test::TempDir d;
    k5test::Messages box;
    writeRecords(d.path(), {recordBytes(1, 1, "a.jpg"), recordBytes(2, 2, "b.jpg", 0, "described")});
    if (!row.ivr.empty()) putFile(d.path(), "files.ivr", row.ivr);
    // Two items of zeros for three records: enough for an index to be present, yet of no use for
    // finding a file.
    if (row.withIndex) putFile(d.path(), "files.idx", std::string(64, '\0'));
    Store s(d.path());
    EXPECT_FALSE(s.progress.lines.empty()) << "the index is made from the records";
    EXPECT_EQ(box.log().size(), row.upgradeBox ? 1u : 0u);
    if (row.upgradeBox) {
      EXPECT_EQ(box.log()[0], "Vorn K5: Software upgrade requires re-creation of image index, this may take a few minutes.");
    }
    // No descs.dat was written, so this text can only have come out of the record.
    EXPECT_EQ(s.files->fileDesc(2), "described");
    EXPECT_EQ(s.files->findFileOI("B.JPG"), 2);
    EXPECT_EQ(k5test::catalogueInvariant(d.path()), "");
  }
}

TEST_F(FileStoreTest, AShortIndexKeepsItsItemsAndGainsTheMissingOnes) {
  // An index of an older program: version 3, one item fewer than records; its items keep their
  // stored fields (an access count of 77 at offset 28, a description from the old heap).
  writeRecords(path(), {recordBytes(1, 1, "a.jpg", 3), recordBytes(2, 2, "b.jpg", 4, "from record")});
  putFile(path(), "files.ivr", le32(3));
  // The access count of 77 and the offset 9 differ from what the record would give, which has a
  // count of 3. An item made anew would therefore show up in the byte comparison below.
  putFile(path(), "files.idx", itemBytes(0, 0, "") + itemBytes(1, 1, "a.jpg", 9, 77));
  putFile(path(), "descs.dat", kHeap + std::string("old text\0", 9));
  Store s(path());
  // Step 1/3 is record 0 and 3/3 is object 2, the only one without an item. A full rebuild would
  // have reported the first block as well.
  EXPECT_FALSE(s.progress.saw("8: Repair 1/3.")) << "kept items are not made again";
  EXPECT_TRUE(s.progress.saw("8: Repair 3/3."));
  std::string idx = s.files->indexBytes();
  EXPECT_EQ(idx.substr(32, 32), itemBytes(1, 1, "a.jpg", 9, 77));
  EXPECT_EQ(s.files->fileDesc(1), "old text");
  EXPECT_EQ(s.files->fileDesc(2), "from record");
}

TEST_F(FileStoreTest, TheShortNameFilterKeepsTheMostUsedFile) {
  // Three spellings of one short name with counts 2, 9 and 9. Object 2 wins over 1 by its count
  // and over 3 by its lower id; the other two go to the removed folder.
  writeRecords(path(), {recordBytes(1, 1, "Same.jpg", 2), recordBytes(2, 2, "same.JPG", 9), recordBytes(3, 3, "SAME.jpg", 9),
                        recordBytes(4, 1, "averylongname.gif"), recordBytes(5, 2, "averylongname.gif"), recordBytes(6, 1, "other.jpg")});
  Store s(path());
  std::int32_t removed = s.dirs.findDirectory(std::string_view(kRemovedFolder));
  ASSERT_NE(removed, 0);
  EXPECT_EQ(s.files->findFile(1)->directoryId(), removed);
  EXPECT_EQ(s.files->findFile(2)->directoryId(), 2) << "the highest access count, then the lowest id, stays live";
  EXPECT_EQ(s.files->findFile(3)->directoryId(), removed);
  EXPECT_EQ(s.files->findFile(4)->directoryId(), 1) << "a repeated long name is left alone";
  EXPECT_EQ(s.files->findFile(5)->directoryId(), 2);
  EXPECT_EQ(s.files->findFileOI("same.jpg"), 2);
  std::string dat = fileBytes(path(), "files.dat");
  // Reads the folder id at byte 4 of record 3 from the disk. Were the move made in the index
  // alone, a later rebuild from the records would bring the file back.
  EXPECT_EQ(catalogue::getI32(reinterpret_cast<const unsigned char*>(dat.data()) + 3 * 512 + 4), removed) << "files.dat says so too";
  EXPECT_EQ(k5test::catalogueInvariant(path()), "");
}

struct HostileStoreRow {
  const char* what;
  std::function<void(const std::string&)> damage;
  bool connects;
  bool rebuilds;
};

TEST_F(FileStoreTest, HostileFilesAreBoundedMendedAndReported) {
  // Ids are 1 for one.jpg, 2 for two.jpg and 3 for the long name. The Store ends with the lambda,
  // so the damage is done to files that no store has open.
  auto goodDatabase = [](const std::string& folder) {
    Store s(folder);
    std::int32_t a = s.dirs.addDirectory("/a/");
    for (const char* n : {"one.jpg", "two.jpg", "averylongname.gif"}) {
      ZazDiskFile r = makeRecord(n, a, std::string("about ") + n);
      s.files->addFile(r);
    }
    s.flush();
  };
  auto append = [](const std::string& folder, const char* name, const std::string& bytes) {
    putFile(folder, name, fileBytes(folder, name) + bytes);
  };
  // Overwrites bytes in place and keeps the file's size, so the row tests the changed value and
  // not a wrong length.
  auto poke = [](const std::string& folder, const char* name, std::size_t at, const std::string& bytes) {
    std::string b = fileBytes(folder, name);
    b.replace(at, bytes.size(), bytes);
    putFile(folder, name, b);
  };
  // In files.idx item n starts at n * 32 and its heap offset lies 22 bytes in: 64 is the id of
  // item 2, 32 + 22 the offset of object 1. Offset 11 falls inside the text that starts at 9. In
  // files.dat 2 * 512 is two.jpg; those rows also write the dirty mark, so that the connect goes
  // through the records.
  const HostileStoreRow rows[] = {
      {"a cut record at the end of files.dat", [&](const std::string& f) { append(f, "files.dat", std::string(100, 'x')); }, true, false},
      {"files.idx of an odd size", [&](const std::string& f) { append(f, "files.idx", "xyz"); }, true, true},
      {"files.idx out of order", [&](const std::string& f) { poke(f, "files.idx", 64, le32(1)); }, true, true},
      {"an index item naming no record", [&](const std::string& f) { poke(f, "files.idx", 96, le32(99)); }, true, true},
      {"more items than records", [&](const std::string& f) { append(f, "files.idx", itemBytes(4, 1, "ghost.jpg")); }, true, true},
      {"a heap offset past the heap", [&](const std::string& f) { poke(f, "files.idx", 32 + 22, le32(100000)); }, true, true},
      {"a heap offset inside a text", [&](const std::string& f) { poke(f, "files.idx", 32 + 22, le32(11)); }, true, true},
      {"a heap without its start", [&](const std::string& f) { poke(f, "descs.dat", 0, "X"); }, true, true},
      {"a negative heap offset", [&](const std::string& f) { poke(f, "files.idx", 32 + 22, le32(-7)); }, true, true},
      {"descs.fre of an odd size", [&](const std::string& f) { append(f, "descs.fre", "abc"); }, true, false},
      {"a free pair past the heap", [&](const std::string& f) { putFile(f, "descs.fre", le32(5000) + le32(3)); }, true, false},
      {"a record with a wrong id", [&](const std::string& f) { poke(f, "files.dat", 2 * 512, le32(7)); poke(f, "files.ivr", 0, le32(0)); }, true, true},
      {"a record without its valid word", [&](const std::string& f) { poke(f, "files.dat", 2 * 512 + 510, std::string(2, '\0')); poke(f, "files.ivr", 0, le32(0)); }, true, true},
      {"files.dat missing beside an index", [&](const std::string& f) { pf::removeFile(k5::fullName(f, "files.dat")); }, false, false},
      {"a folder in the place of files.dat", [&](const std::string& f) { pf::removeFile(k5::fullName(f, "files.dat")); pf::makeFolder(k5::fullName(f, "files.dat")); }, false, false},
  };
  for (const HostileStoreRow& row : rows) {
    SCOPED_TRACE(row.what);
    k5test::TempDir d;
    goodDatabase(d.path());
    row.damage(d.path());
    std::string datAfterDamage = fileBytes(d.path(), "files.dat");
    Store s(d.path(), false);
    ASSERT_EQ(static_cast<bool>(s.files), row.connects) << s.error;
    if (!row.connects) {
      EXPECT_FALSE(s.error.empty());
      continue;
    }
    EXPECT_EQ(!s.progress.lines.empty(), row.rebuilds);
    EXPECT_FALSE(s.notes.empty()) << "what was mended is reported";
    // A bad record still has its item. The index needs one item for each record, because an item's
    // place follows from its id.
    EXPECT_EQ(s.files->indexEntries(), s.files->recordCount());
    EXPECT_EQ(k5test::catalogueInvariant(d.path()), "");
    // Picks the rows by their text: "record with" is found in "a record with a wrong id" and in "a
    // record without its valid word". Rewording a row can move it to the other branch.
    if (std::string(row.what).find("record with") != std::string::npos) {
      EXPECT_EQ(s.files->findFileOI("two.jpg"), 0) << "a record that is not what it says is kept out of sight";
      EXPECT_EQ(fileBytes(d.path(), "files.dat"), datAfterDamage) << "and it is not written";
    } else {
      EXPECT_EQ(s.files->findFileOI("averylongname.gif"), 3);
      EXPECT_EQ(s.files->fileDesc(1), "about one.jpg");
    }
  }
}

TEST_F(FileStoreTest, ALiveTwinAnswersBeforeARemovedOneThenTheLowestId) {
  writeRecords(path(), {recordBytes(1, 4, "x.jpg"), recordBytes(2, 1, "X.JPG"), recordBytes(3, 4, "x.Jpg")});
  // Replaces the dirs.dat that writeRecords made, so that folder 4, used by records 1 and 3, is
  // the removed folder.
  putFile(path(), "dirs.dat", le32(1) + std::string("/a/\0", 4) + le32(4) + std::string("NULL:/\0", 7));
  Store s(path());
  EXPECT_EQ(s.files->findFileOI("x.jpg"), 2);
  s.files->removeFile("x.jpg");
  EXPECT_EQ(s.files->findFile(2)->directoryId(), 4);
  // Object 2 now lies in the removed folder with the others, so none is live and 1 is the lowest
  // of the three.
  EXPECT_EQ(s.files->findFileOI("x.jpg"), 1) << "all removed: the lowest id";
}

TEST_F(FileStoreTest, ABadRecordIsNotRewritten) {
  // The second record lies in place 2 but calls itself 9.
  writeRecords(path(), {recordBytes(1, 1, "a.jpg"), recordBytes(9, 1, "wrong.jpg")});
  std::string before = fileBytes(path(), "files.dat");
  Store s(path());
  EXPECT_EQ(fileBytes(path(), "files.dat"), before);
  EXPECT_FALSE(s.files->findFile(2));
  EXPECT_EQ(s.files->findFileOI("wrong.jpg"), 0);
  // Items 0, 1 and 2: the bad record is counted, though neither its place nor its name finds it.
  EXPECT_EQ(s.files->indexEntries(), 3);
}

TEST_F(FileStoreTest, ANewUsersGeneratedDatabaseIsRebuiltOnce) {
  k5test::generateCatalogue(path(), 10000);
  {
    Store s(path());
    // 10000 files and record 0 make 10001 blocks, and 10001 * 32 gives the 320032 bytes in the
    // status line.
    EXPECT_TRUE(s.progress.saw("7: Block 10001/10001"));
    EXPECT_TRUE(s.progress.saw("6: Database repair complete."));
    EXPECT_EQ(s.files->statusLine(), "DB::File Manager initialized.  (320032 idx)");
  }
  Store again(path());
  EXPECT_TRUE(again.progress.lines.empty());
  EXPECT_EQ(k5test::catalogueInvariant(path()), "");
}

}  // namespace
