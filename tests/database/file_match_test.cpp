// Catalogue matches: names by pattern, descriptions and attribute bits, to a view or into a list, in
// name order; the store and the in-memory catalogue alike, and both against a plain scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "both_catalogues.h"
#include "catalogue_support.h"
#include "core/paths.h"
#include "database/catalogue_store.h"
#include "database/file_list.h"
#include "database/memory_catalogue.h"

using namespace k5;
using k5test::makeRecord;

namespace {

struct Hit {
  std::string name;
  std::int32_t dir, oi;
  bool operator==(const Hit&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Hit& h) { return os << h.name << "@" << h.dir << "#" << h.oi; }

struct Collect : FileMatchReceiver {
  std::vector<Hit> hits;
  int done = 0;
  void onFileMatch(std::string_view name, std::int32_t dir, std::int32_t oi) override {
    EXPECT_EQ(done, 0) << "no hit after the end";
    hits.push_back({std::string(name), dir, oi});
  }
  void onFileMatchDone() override { ++done; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Hit& h : hits) out.push_back(h.name);
    return out;
  }
};

struct F14 {
  explicit F14(int on) : saved(f14) { f14 = on; }
  ~F14() { f14 = saved; }
  int saved;
};

struct Matching : ::testing::TestWithParam<k5test::CatalogueMaker> {
  k5test::TempDir dir;
  CatalogueParts parts = GetParam().make(dir.path());
  ZazFileManager& files() { return *parts.files; }
  ZazDirectoryManager& dirs() { return *parts.directories; }
  std::int32_t add(const std::string& name, const std::string& folder, const std::string& description = "") {
    ZazDiskFile r = makeRecord(name, dirs().addDirectory(folder), description);
    return files().addFile(r);
  }
  std::vector<std::string> match(const std::string& pattern, const std::uint8_t* bits = nullptr, std::size_t bytes = 0,
                                 bool described = false) {
    Collect c;
    files().matchFile(pattern, c, bits, bytes, described);
    EXPECT_EQ(c.done, 1);
    return c.names();
  }
};

using V = std::vector<std::string>;

TEST_P(Matching, NamesDescriptionsBitsAndRemovedFiles) {
  Collect none;
  files().matchFile("*", none, nullptr, 0, false);
  EXPECT_TRUE(none.hits.empty());
  EXPECT_EQ(none.done, 1) << "an empty index ends at once";

  std::int32_t abc = add("abc.gif", "/a/", "a cat");
  add("ABD.GIF", "/a/");
  std::int32_t longGif = add("averylongname.gif", "/b/");
  add("averylongname.jpg", "/b/", "long");
  add("averylongnamX.gif", "/b/");
  add("IMG_0001.JPG", "/c/");
  add("img_1002.jpg", "/c/");
  add("IMG_1003.jpg", "/c/");
  add("gone.jpg", "/c/");
  files().removeFile("gone.jpg");

  struct Row {
    const char* pattern;
    int f14;
    V hits;
  } rows[] = {
      {"*", 0, {"abc.gif", "ABD.GIF", "averylongname.gif", "averylongname.jpg", "averylongnamX.gif", "IMG_0001.JPG", "img_1002.jpg", "IMG_1003.jpg"}},
      {"*.gif", 0, {"abc.gif", "averylongname.gif", "averylongnamX.gif"}},
      {"*.gif", 1, {"abc.gif"}},
      {"*.jpg", 0, {"averylongname.jpg", "img_1002.jpg", "IMG_1003.jpg"}},
      {"IMG_1*", 0, {"IMG_1003.jpg"}},
      {"img_*", 0, {"img_1002.jpg"}},
      {"averylongname.*", 0, {"averylongname.gif", "averylongname.jpg"}},
      {"averylongname.*", 1, {"averylongname.gif", "averylongname.jpg"}},
      {"averylongnam?.gif", 0, {"averylongname.gif", "averylongnamX.gif"}},
      {"averylongname.", 1, {"averylongname.gif", "averylongname.jpg"}},
      {"averylongname.", 0, {}},
      {"averylongname.gif", 0, {"averylongname.gif"}},
      {"averylongname.gif", 1, {}},
      {"AVERYLONGNAME.GIF", 0, {}},
      {"abc.gif", 0, {"abc.gif"}},
      {"ABC.GIF", 0, {}},
      {"*X.gif", 0, {"averylongnamX.gif"}},
      {"#x.gif", 0, {"abc.gif", "averylongname.gif", "averylongnamX.gif"}},
      {"gone.jpg", 0, {}},
      {"", 0, {}},
  };
  for (const Row& row : rows) {
    F14 flag(row.f14);
    EXPECT_EQ(match(row.pattern), row.hits) << row.pattern << " f14=" << row.f14;
  }
  EXPECT_EQ(match("*", nullptr, 0, true), (V{"abc.gif", "averylongname.jpg"})) << "descriptions only";

  // Bits for object ids 0 to 15: object 0 is never reported, an id past the bits never.
  std::uint8_t bits[2] = {0xFF, 0xFF};
  std::set<std::int32_t> ids;
  Collect bitHits;
  files().matchFile("*", bitHits, bits, 1, false);
  for (const Hit& h : bitHits.hits) ids.insert(h.oi);
  EXPECT_EQ(ids.count(0), 0u);
  EXPECT_EQ(ids.size(), 7u) << "ids 1 to 7";
  std::uint8_t one[2] = {static_cast<std::uint8_t>(1u << abc | 1u << longGif), 0};
  EXPECT_EQ(match("*", one, 2), (V{"abc.gif", "averylongname.gif"}));

  // Both receivers: the list gets folder and name, the view the ids.
  ZazFileList list;
  files().matchFile("*.gif", list, nullptr, 0, false);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(std::string(list.path(0)), "/a/abc.gif");
  EXPECT_EQ(std::string(list.path(1)), "/b/averylongname.gif");
  EXPECT_EQ(list.item(1).oi, longGif);
  Collect view;
  ZazFileList unused;
  files().matchFile("*.gif", &view, &unused, nullptr, 0, false);
  EXPECT_EQ(view.hits.size(), 3u);
  EXPECT_EQ(view.hits[0], (Hit{"abc.gif", dirs().findDirectory(std::string("/a/")), abc}));
  EXPECT_EQ(unused.count(), 0) << "a view wins";
}

// Random names and patterns: the match gives what a scan of every name in name order gives.
TEST_P(Matching, AgreesWithAPlainScan) {
  std::mt19937 rng(20261226);
  const std::string alphabet = "abAB1._x";
  auto pick = [&](const std::string& from) { return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)]; };
  std::set<std::string> folded;
  struct Entry {
    std::string name;
    std::int32_t oi;
  };
  std::vector<Entry> entries;
  while (entries.size() < 5000) {
    std::size_t n = std::uniform_int_distribution<std::size_t>(1, 22)(rng);
    std::string name;
    for (std::size_t i = 0; i < n; ++i) name += pick(alphabet);
    std::string key = name;
    for (char& c : key) c = static_cast<char>(catalogue::fold(static_cast<unsigned char>(c)));
    if (!folded.insert(key).second) continue;
    std::int32_t oi = add(name, entries.size() % 3 ? "/m/" : "/n/");
    ASSERT_NE(oi, 0);
    entries.push_back({name, oi});
  }
  // Name order: the 14 first name bytes with letter case folded, then the id.
  std::vector<Entry> order = entries;
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    catalogue::IndexItem x, y;
    x.setName(a.name);
    y.setName(b.name);
    int c = catalogue::compareFolded(x.name, y.name);
    return c < 0 || (c == 0 && a.oi < b.oi);
  });
  const std::string wild = "abAB1._x*?#";
  for (int k = 0; k < 40; ++k) {
    std::string pattern;
    std::size_t n = std::uniform_int_distribution<std::size_t>(1, 16)(rng);
    for (std::size_t i = 0; i < n; ++i) pattern += pick(k % 2 ? wild : alphabet + "**?");
    if (k == 0) pattern = "*";
    if (k == 1) pattern = order[7].name;  // an exact name
    for (int flag : {0, 1}) {
      V expected;
      for (const Entry& e : order) {
        std::string_view compared = e.name;
        if (flag && compared.size() > catalogue::kPrefix) compared = compared.substr(0, catalogue::kPrefix);
        if (pattern == "*" || match_tiny(compared, pattern)) expected.push_back(e.name);
      }
      F14 f(flag);
      EXPECT_EQ(match(pattern), expected) << "'" << pattern << "' f14=" << flag;
    }
  }
}

// The description filter: in the bits given, the described objects the test accepts, by id.
TEST_P(Matching, DescriptionsAreJudgedWithinTheBitsByTheirIds) {
  std::vector<std::int32_t> ids;
  const char* texts[] = {"a cat", "", "a Cat", "catalogue", "dog", "", "cat", "the cat sat", "x", "cats", "a cat"};
  for (std::size_t i = 0; i < std::size(texts); ++i) ids.push_back(add("f" + std::to_string(i) + ".jpg", "/d/", texts[i]));
  // Object 0 through 15 (and more bits than the index holds); then a set one byte short.
  std::vector<std::uint8_t> all(5, 0xFF), some = {0xFF, 0x00, 0xFF};
  auto described = [&](const std::vector<std::uint8_t>& bits, const TinyPattern& pattern) {
    std::set<std::string> seen;
    std::vector<std::uint8_t> out = files().describedObjects(bits.data(), bits.size(), [&](std::string_view text) {
      seen.insert(std::string(text));
      return pattern.matches(text);
    });
    EXPECT_EQ(out.size(), bits.size());
    EXPECT_EQ(seen.count(""), 0u) << "an empty description is not judged";
    std::set<std::int32_t> hits;
    for (std::size_t k = 0; k < out.size() * 8; ++k)
      if (out[k / 8] >> (k % 8) & 1) hits.insert(static_cast<std::int32_t>(k));
    return hits;
  };
  auto model = [&](const std::vector<std::uint8_t>& bits, std::string_view pattern) {
    std::set<std::int32_t> hits;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto k = static_cast<std::size_t>(ids[i]);
      if (k / 8 < bits.size() && bits[k / 8] >> (k % 8) & 1 && *texts[i] && match_tiny(texts[i], pattern)) hits.insert(ids[i]);
    }
    return hits;
  };
  for (const char* pattern : {"*cat*", "*cat", "cat*", "cat", "*", "a?cat", "*C*", "#xt#x", ""})
    for (const auto* bits : {&all, &some}) {
      std::set<std::int32_t> got = described(*bits, TinyPattern(pattern));
      EXPECT_EQ(got, model(*bits, pattern)) << pattern << " over " << bits->size() << " bytes";
      EXPECT_EQ(got.count(0), 0u);
    }
  EXPECT_TRUE(files().describedObjects(nullptr, 0, [](std::string_view) { return true; }).empty());
}

INSTANTIATE_TEST_SUITE_P(Catalogues, Matching, ::testing::ValuesIn(k5test::kCatalogueMakers),
                         k5test::catalogueMakerName);

TEST(MatchingStore, LongNamesAreReadOnceAndPrefixesSearchOnlyTheirRun) {
  k5test::TempDir dir;
  {
    std::string error;
    auto parts = openCatalogueStore(dir.path(), &error);
    ASSERT_TRUE(parts) << error;
    for (int i = 0; i < 300; ++i) {
      ZazDiskFile r = makeRecord("IMG_" + std::to_string(1000 + i) + "_holiday_at_sea.jpg", parts->directories->addDirectory("/h/"));
      ASSERT_NE(parts->files->addFile(r), 0);
    }
    parts->directories->flushData();
    parts->files->flushData();
  }
  std::string error;
  auto parts = openCatalogueStore(dir.path(), &error);
  ASSERT_TRUE(parts) << error;
  auto& store = static_cast<CatalogueFileManager&>(*parts->files).store();
  Collect first;
  parts->files->matchFile("IMG_1010*", first, nullptr, 0, false);
  ASSERT_EQ(first.hits.size(), 1u);
  EXPECT_EQ(first.hits[0].name, "IMG_1010_holiday_at_sea.jpg");
  EXPECT_LE(store.recordsRead(), 1) << "only the run of the prefix is looked at";
  Collect all;
  parts->files->matchFile("*sea.jpg", all, nullptr, 0, false);
  EXPECT_EQ(all.hits.size(), 300u);
  std::int64_t read = store.recordsRead();
  Collect again;
  parts->files->matchFile("*sea.jpg", again, nullptr, 0, false);
  EXPECT_EQ(store.recordsRead(), read) << "a full name is read once";
  EXPECT_EQ(again.hits, all.hits);
}

// The f14 a match starts with holds to its end, whatever is set meanwhile; a job may give its own.
TEST_P(Matching, FourteenByteMatchingIsFixedAsAMatchStarts) {
  add("averylongname1.gif", "/b/");
  add("averylongname2.gif", "/b/");
  add("averylongname3.gif", "/b/");
  struct Flipping : Collect {
    void onFileMatch(std::string_view name, std::int32_t dir, std::int32_t oi) override {
      f14 = 1;
      Collect::onFileMatch(name, dir, oi);
    }
  };
  F14 flag(0);
  Flipping flipping;
  files().matchFile("*.gif", flipping, nullptr, 0, false);
  EXPECT_EQ(flipping.hits.size(), 3u) << "f14 set by the first hit does not narrow the rest";
  f14 = 0;
  Collect given;
  files().matchFile("*.gif", given, nullptr, 0, false, true);
  EXPECT_TRUE(given.hits.empty()) << "the value given wins over the global";
  ZazFileList list;
  f14 = 1;
  files().matchFile("*.gif", list, nullptr, 0, false, false);
  EXPECT_EQ(list.count(), 3);
}

// A store of short names m0000.jpg ... in /m/, for the matches that are cut into slices.
struct SlicedMatch : ::testing::Test {
  k5test::TempDir dir;
  CatalogueParts parts;
  std::int32_t folder = 0;
  void SetUp() override {
    std::string error;
    auto opened = openCatalogueStore(dir.path(), &error);
    ASSERT_TRUE(opened) << error;
    parts = std::move(*opened);
    folder = parts.directories->addDirectory("/m/");
    std::vector<ZazDiskFile> records;
    for (int i = 0; i < 2000; ++i) records.push_back(makeRecord(textf("m%04d.jpg", i), folder));
    ASSERT_EQ(parts.files->addFiles(records), 2000);
  }
  static std::string textf(const char* format, int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, i);
    return buffer;
  }
  void rename(const std::string& from, const std::string& to) {
    std::int32_t oi = parts.files->findFileOI(from);
    ASSERT_NE(oi, 0) << from;
    auto r = parts.files->findFile(oi);
    ASSERT_TRUE(r);
    r->setFileName(to);
    ASSERT_TRUE(parts.files->updateFileInfo(*r, false)) << from << " -> " << to;
  }
};

// A receiver slow enough that the match is cut into slices; betweenSlices runs with the lock free.
struct SlowUntilBreak : Collect {
  std::function<void()> atBreak;
  int breaks = 0;
  void onFileMatch(std::string_view name, std::int32_t dir, std::int32_t oi) override {
    if (breaks == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    Collect::onFileMatch(name, dir, oi);
  }
  void betweenSlices() override {
    if (breaks++ == 0 && atBreak) atBreak();
  }
};

TEST_F(SlicedMatch, ALookupFromAnotherThreadGetsInWhileAMatchRuns) {
  std::atomic<int> seen{0};
  std::atomic<bool> looked{false};
  struct Slow : Collect {
    std::atomic<int>* seen;
    std::atomic<bool>* looked;
    void onFileMatch(std::string_view name, std::int32_t dir, std::int32_t oi) override {
      Collect::onFileMatch(name, dir, oi);
      seen->store(static_cast<int>(hits.size()));
      // Slow until the lookup got through, so the match outlasts it by far.
      if (!looked->load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  } slow;
  slow.seen = &seen;
  slow.looked = &looked;
  int hitsWhenLookedUp = -1;
  std::int32_t found = 0;
  std::thread lookup([&] {
    while (seen.load() == 0) std::this_thread::yield();
    found = parts.files->findFileOI("m1999.jpg");
    hitsWhenLookedUp = seen.load();
    looked = true;
  });
  parts.files->matchFile("*", slow, nullptr, 0, false);
  lookup.join();
  EXPECT_NE(found, 0);
  EXPECT_LT(hitsWhenLookedUp, 2000) << "the lookup waited for a slice, not for the whole match";
  ASSERT_EQ(slow.hits.size(), 2000u);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(slow.hits[static_cast<std::size_t>(i)].name, textf("m%04d.jpg", i));
}

// Files added, removed and renamed while a match has let go of the lock: the match goes on after
// the last name it passed, as the catalogue is then; it reports no object twice, names passed
// before the break are not seen again, and what lies behind the break is reported as it now is.
TEST_F(SlicedMatch, ChangesBetweenSlicesGiveNoDuplicateAndTheCatalogueAsItIsNow) {
  SlowUntilBreak match;
  std::vector<Hit> before;
  std::int32_t firstId = 0, lastId = 0;
  match.atBreak = [&] {
    before = match.hits;
    ASSERT_FALSE(before.empty());
    ASSERT_LT(before.size(), 1500u) << "the break comes early in the walk";
    firstId = before.front().oi;
    lastId = before.back().oi;
    std::thread other([&] {
      rename(before.front().name, "z_first_moved_back.jpg");  // passed: not again
      rename(before.back().name, "zz_resume_point_moved.jpg");  // the place resumed from
      rename("m1990.jpg", "m1990b.jpg");                        // ahead: as it is now
      rename("m1995.jpg", "a_moved_ahead.jpg");                 // moved behind the break: missed
      ZazDiskFile late = makeRecord("zz_new.jpg", folder), early = makeRecord("a_new.jpg", folder);
      EXPECT_NE(parts.files->addFile(late), 0);
      EXPECT_NE(parts.files->addFile(early), 0);
      parts.files->removeFile("m1999.jpg");
      // Enough new names to split blocks of the name order and move the items in memory.
      std::vector<ZazDiskFile> more;
      for (int i = 0; i < 1500; ++i) more.push_back(makeRecord(textf("m%04d_extra.jpg", 1900 - i % 1000 + i / 1000 * 7), folder));
      parts.files->addFiles(more);
    });
    other.join();
  };
  parts.files->matchFile("*", match, nullptr, 0, false);
  ASSERT_GE(match.breaks, 1);
  ASSERT_FALSE(before.empty());

  std::set<std::int32_t> ids;
  for (const Hit& h : match.hits) EXPECT_TRUE(ids.insert(h.oi).second) << "reported twice: " << h;
  auto names = match.names();
  auto has = [&](const std::string& n) { return std::count(names.begin(), names.end(), n); };
  EXPECT_EQ(has("zz_new.jpg"), 1);
  EXPECT_EQ(has("a_new.jpg"), 0);
  EXPECT_EQ(has("m1999.jpg"), 0) << "removed before its turn";
  EXPECT_EQ(has("m1990b.jpg"), 1);
  EXPECT_EQ(has("m1990.jpg"), 0);
  EXPECT_EQ(has("a_moved_ahead.jpg") + has("m1995.jpg"), 0);
  EXPECT_EQ(has("z_first_moved_back.jpg"), 0);
  EXPECT_EQ(has("zz_resume_point_moved.jpg"), 0);
  EXPECT_EQ(ids.count(firstId), 1u);
  EXPECT_EQ(ids.count(lastId), 1u);

  // Behind the break: exactly what a match now finds after the resume point, in its order.
  Collect now;
  parts.files->matchFile("*", now, nullptr, 0, false);
  std::set<std::int32_t> passed;
  for (const Hit& h : before) passed.insert(h.oi);
  catalogue::IndexItem resume;
  resume.setName(before.back().name);
  std::vector<Hit> expected = before;
  for (const Hit& h : now.hits) {
    catalogue::IndexItem key;
    key.setName(h.name);
    int c = catalogue::compareFolded(key.name, resume.name);
    if ((c > 0 || (c == 0 && h.oi > lastId)) && !passed.count(h.oi)) expected.push_back(h);
  }
  EXPECT_EQ(match.hits, expected);
}

// The description filter over 2000 described files, slow enough to be cut into slices: a lookup
// from another thread gets in meanwhile, and a description changed then is judged as it is when its
// turn comes (one already passed keeps the answer it got).
TEST_F(SlicedMatch, TheDescriptionFilterLetsOthersInAndJudgesTextsAsTheyAreThen) {
  std::vector<std::int32_t> ids;  // in id order, as the files were added
  for (int i = 0; i < 2000; ++i) {
    std::int32_t oi = parts.files->findFileOI(textf("m%04d.jpg", i));
    auto r = parts.files->findFile(oi);
    ASSERT_TRUE(r);
    r->setDescription(textf("picture %d at the beach", i));
    ASSERT_TRUE(parts.files->updateFileInfo(*r, true));
    ids.push_back(oi);
  }
  ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(ids.back()) / 8 + 1, 0xFF);
  std::atomic<int> judged{0};
  std::atomic<bool> changed{false};
  int judgedWhenChanged = -1;
  std::thread other([&] {
    while (judged.load() == 0) std::this_thread::yield();
    EXPECT_NE(parts.files->findFileOI("m1999.jpg"), 0);
    for (std::int32_t oi : {ids.front(), ids.back()}) {
      auto r = parts.files->findFile(oi);
      r->setDescription("a cat");
      EXPECT_TRUE(parts.files->updateFileInfo(*r, true));
    }
    judgedWhenChanged = judged.load();
    changed = true;
  });
  const TinyPattern beach("*beach*");
  std::vector<std::uint8_t> out = parts.files->describedObjects(bits.data(), bits.size(), [&](std::string_view text) {
    ++judged;
    // Slow until the other thread is through, so the filter outlasts it by far.
    if (!changed.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    return beach.matches(text);
  });
  other.join();
  EXPECT_GT(judgedWhenChanged, 0);
  EXPECT_LT(judgedWhenChanged, 2000) << "the other thread waited for a slice, not for the whole filter";
  EXPECT_EQ(judged.load(), 2000);
  auto has = [&](std::int32_t oi) { return (out[static_cast<std::size_t>(oi) / 8] >> (oi % 8) & 1) != 0; };
  EXPECT_TRUE(has(ids.front())) << "judged before the change";
  EXPECT_FALSE(has(ids.back())) << "judged as it is now";
  for (std::size_t i = 1; i + 1 < ids.size(); ++i) EXPECT_TRUE(has(ids[i])) << i;
  EXPECT_FALSE(has(0));
}

// A caller that holds the lock itself keeps it: the match then runs through without a break.
TEST_F(SlicedMatch, ACallerHoldingTheLockKeepsItThroughTheMatch) {
  auto& store = static_cast<CatalogueFileManager&>(*parts.files).store();
  SlowUntilBreak match;
  store.lock();
  parts.files->matchFile("m00*", match, nullptr, 0, false);
  store.unlock();
  EXPECT_EQ(match.breaks, 0);
  EXPECT_EQ(match.hits.size(), 100u);
}

}  // namespace
