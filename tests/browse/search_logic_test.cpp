/*
 * Runs searches against a small catalogue and checks the bit masks, box layout and two-sided list
 * handling that go with them. The catalogue tests share a fixture that files seven records with
 * two attributes; a brute-force model over the same records predicts what performSearch must
 * return for each combination of boxes, expression and description. The remaining tests need no
 * database: they build a bit manager, layout inputs or file lists by hand. The SearchSides tests
 * are sequences, where each action starts from the lists and stacks left by the one before.
 */
#include <gtest/gtest.h>

#include <set>

#include "browse/search_logic.h"
#include "core/paths.h"
#include "database/bit_manager.h"
#include "database/file_manager.h"
#include "database/support.h"
#include "platform/os/files.h"

using namespace k5;

namespace {

using S = std::set<std::string>;

// A null list and an empty one both give an empty set, so tests that care about the difference
// check the pointer separately. The set also drops order and duplicates.
S paths(const ZazFileList* l) {
  S out;
  if (l)
    for (int i = 0; i < l->count(); ++i) out.insert(l->path(i));
  return out;
}

// The first four fields are the literal test data; oi is filled in by SetUp with the number the
// catalogue hands back, which then indexes the attribute bits.
struct Record {
  std::string path, description;
  bool holiday, blurred;
  std::int32_t oi = 0;
};

class Perform : public k5test::DatabaseTest {
 protected:
  void SetUp() override {
    db = connect();
    ASSERT_TRUE(db);
    // The folder on disk holds a9.jpg, which is never catalogued. Its name fits "a*", so it would
    // show up in a database result if the two sources were mixed.
    disk = dir.path() + "/disk";
    pf::makeFolder(disk);
    ASSERT_TRUE(pf::writeFileAtomic(disk + "/a9.jpg", "x"));
    records = {
        {"/p/a1.jpg", "word", true, false},      {"/p/a2.jpg", "Word and more", true, true},
        {"/p/b1.jpg", "", false, false},         {"/q/b2.png", "a box", false, true},
        {"/q/cat.jpg", "wordy x", true, false},  {"/q/dog.jpg", "xx", false, false},
        {"/r/a3.gif", "words", false, false},
    };
    db->bits().addAttribute("holiday", 0);
    db->bits().addAttribute("blurred", 0);
    for (Record& r : records) {
      r.oi = catalogue.files->catalogue(r.path, "JPEG", 1, r.description);
      // The bit sets are sized to reach index oi before that bit is written; for oi 4 that takes 5
      // bits.
      db->bits().setNumBits(r.oi + 1);
      db->bits().setBit("holiday", r.oi, r.holiday);
      db->bits().setBit("blurred", r.oi, r.blurred);
    }
  }

  // The brute-force model: the names of the database terms, the boxes, the description.
  S model(const std::vector<std::string>& dbPatterns, BoxState holiday, BoxState blurred, const std::string& desc) {
    S out;
    // Indeterminate accepts either bit value; Checked needs a set bit and Cleared a clear one.
    auto agrees = [](BoxState s, bool bit) { return s == BoxState::Indeterminate || (s == BoxState::Checked) == bit; };
    for (const Record& r : records) {
      bool named = false;
      // Patterns are tried on the file name without its folder, and one match is enough. With no
      // patterns nothing is named, so the model returns an empty set.
      for (const std::string& p : dbPatterns) named = named || match_tiny(fileName(r.path), p);
      if (!named || !agrees(holiday, r.holiday) || !agrees(blurred, r.blurred)) continue;
      // An empty pattern restricts nothing, but any other pattern, even "*", rejects a record
      // without a description. "*x*" therefore keeps "a box", "wordy x" and "xx".
      if (!desc.empty() && (r.description.empty() || !match_tiny(r.description, desc))) continue;
      out.insert(r.path);
    }
    return out;
  }

  std::unique_ptr<ZazDatabase> db;
  std::vector<Record> records;
  std::string disk;
};

}  // namespace

TEST_F(Perform, BoxesExpressionsAndDescriptionsAgainstAModel) {
  const BoxState states[] = {BoxState::Indeterminate, BoxState::Checked, BoxState::Cleared};
  const struct {
    std::string expression;
    std::vector<std::string> dbPatterns;
  } expressions[] = {
      {"DB:/*", {"*"}},
      {"DB:/a*", {"a*"}},
      {"(DB:/a*) | (DB:/b*)", {"a*", "b*"}},
      {"", {}},
      {"DB:/", {}},
  };
  const char* descriptions[] = {"", "word*", "*x*", "Word*", "word", "*more", "*or?*"};
  int cases = 0;
  for (BoxState h : states)
    for (BoxState b : states)
      for (const auto& e : expressions)
        for (const char* d : descriptions) {
          PerformRequest request{e.expression, d, {{"holiday", h}, {"blurred", b}}, true};
          PerformResult r = performSearch(db.get(), request);
          // The expressions that name nothing, "" and "DB:/", must still yield a list, only an
          // empty one.
          ASSERT_TRUE(r.list) << r.status;
          EXPECT_EQ(paths(r.list.get()), model(e.dbPatterns, h, b, d))
              << "'" << e.expression << "' desc '" << d << "' boxes " << int(h) << int(b);
          ++cases;
        }
  // Two boxes of three states give 9 pairs; with 5 expressions and 7 descriptions that is 315
  // searches. The count shows that no loop ran short.
  EXPECT_EQ(cases, 9 * 5 * 7);
}

TEST_F(Perform, EdgeCases) {
  // A trailing '*' may stand for nothing: "word*" finds "word" itself, and no blank is appended
  // that would let "cat?*" find "cat".
  PerformResult r = performSearch(db.get(), {"DB:/*", "word?*", {}, true});
  // The '?' needs one more character after "word", so "wordy x" and "words" pass while "word"
  // fails. "Word and more" is absent because letter case counts.
  EXPECT_EQ(paths(r.list.get()), (S{"/q/cat.jpg", "/r/a3.gif"}));
  // A folder on disk with a description pattern: listed entries carry no object, so none passes.
  r = performSearch(db.get(), {disk + "/*", "*", {}, true});
  EXPECT_EQ(paths(r.list.get()), S{});
  r = performSearch(db.get(), {disk + "/*", "", {{"holiday", BoxState::Checked}}, true});
  EXPECT_EQ(paths(r.list.get()), S{disk + "/a9.jpg"}) << "attributes do not restrict a folder on disk";
  // f14 follows the request.
  f14 = 1;
  // f14 was set to 1 beforehand, so the 0 can only come from this request's last field.
  performSearch(db.get(), {"DB:/*", "", {}, false});
  EXPECT_EQ(f14, 0);
  // A box whose attribute went away stops the search with a reason.
  r = performSearch(db.get(), {"DB:/*", "", {{"gone", BoxState::Checked}}, true});
  EXPECT_FALSE(r.list);
  EXPECT_EQ(r.status, "The attribute \"gone\" no longer exists.");
  // No database.
  r = performSearch(nullptr, {"DB:/*", "", {}, true});
  EXPECT_FALSE(r.list);
  EXPECT_EQ(r.status, kNoDatabaseText);
  r = quickSearch(nullptr, "*", true);
  EXPECT_EQ(r.status, kNoDatabaseText);
}

TEST_F(Perform, QuickSearchMatchesTheCatalogue) {
  PerformResult r = quickSearch(db.get(), "a*", false);
  EXPECT_EQ(paths(r.list.get()), (S{"/p/a1.jpg", "/p/a2.jpg", "/r/a3.gif"}));
  EXPECT_EQ(f14, 0);
  // Seven results, one for each record; a9.jpg on disk would have made eight.
  EXPECT_EQ(paths(quickSearch(db.get(), "*", true).list.get()).size(), records.size());
}

TEST(AllowedObjects, ShortSetsAndWords) {
  ZazBitManager bits;
  bits.addAttribute("a", 0);
  bits.addAttribute("b", 0);
  bits.setNumBits(10);
  for (int k : {1, 3, 9}) bits.setBit("a", k, 1);
  bits.setBit("b", 3, 1);
  std::string status;
  // 200 objects: past the sets' ends every bit reads as clear, and nothing past them is read.
  auto none = allowedObjects(bits, {}, 200, &status);
  ASSERT_TRUE(none);
  // With no boxes every object is allowed: 200 objects at one bit each fill 25 bytes, and the last
  // byte, objects 192 to 199, is all ones.
  EXPECT_EQ(none->size(), 25u);
  EXPECT_EQ((*none)[24], 0xFF);
  auto ab = allowedObjects(bits, {{"a", BoxState::Checked}, {"b", BoxState::Cleared}}, 200, &status);
  ASSERT_TRUE(ab);
  std::set<int> on;
  // Object k is bit k % 8 of byte k / 8, counted from the low end, so object 9 is bit 1 of byte 1.
  for (int k = 0; k < 200; ++k)
    if ((*ab)[static_cast<std::size_t>(k / 8)] >> (k % 8) & 1) on.insert(k);
  EXPECT_EQ(on, (std::set<int>{0, 1, 9})) << "object 0 always, 1 and 9 have a but not b";
  auto notA = allowedObjects(bits, {{"a", BoxState::Cleared}}, 13, &status);
  ASSERT_TRUE(notA);
  // 13 objects round up to two bytes, and the three spare high bits of the second must stay clear.
  EXPECT_EQ(notA->size(), 2u);
  EXPECT_EQ((*notA)[1], 0x1D) << "bits 8, 10, 11, 12: not a, and nothing past object 12";
}

TEST(BoxLayout, RowsFromTheTop) {
  const struct {
    int n, width, height, columns, canvasHeight;
  } cases[] = {
      {0, 696, 152, 4, 152}, {4, 696, 152, 4, 152}, {5, 696, 152, 4, 152},
      {24, 696, 152, 4, 174}, {600, 696, 152, 4, 150 * 29}, {3, 140, 152, 1, 152},
  };
  // Cells are 150 wide and 29 high, with at least one column even at width 140. The canvas grows
  // only when the rows outgrow the given height: 24 boxes make 6 rows, 174 high, while 5 boxes
  // make 2 rows and keep 152.
  for (const auto& c : cases) {
    BoxLayout l = attributeBoxLayout(c.n, c.width, c.height);
    EXPECT_EQ(l.columns, c.columns) << c.n;
    EXPECT_EQ(l.canvas, (pf::Size{c.width, c.canvasHeight})) << c.n;
    ASSERT_EQ(l.boxes.size(), static_cast<std::size_t>(c.n));
    if (c.n == 0) continue;
    EXPECT_EQ(l.boxes[0], (pf::Rect{5, c.canvasHeight - 29, 148, 25}));
    const pf::Rect& last = l.boxes.back();
    EXPECT_EQ(last.x, ((c.n - 1) % c.columns) * 150 + 5);
    // The first row has the largest y. For 5 boxes the last one opens the second row, at x 5 and y
    // 152 - 58 = 94.
    EXPECT_EQ(last.y, c.canvasHeight - ((c.n - 1) / c.columns + 1) * 29);
  }
}

TEST(SearchSides, PushPerformPushPullTwice) {
  SearchSides s;
  auto enabledSet = [&] {
    std::set<int> on;
    for (const auto& b : kSearchButtonSpecs)
      if (s.enabled(b.button)) on.insert(b.id);
    return on;
  };
  EXPECT_EQ(enabledSet(), std::set<int>{8418});
  EXPECT_EQ(s.leftCounter(), "---");
  // Actions with no list or an empty stack do nothing.
  for (const char* a : {"leftPrimaryPush", "leftPrimaryPull", "rightSecondaryPull", "rightClear", "add", "xor"})
    EXPECT_TRUE(s.doAction(a)) << a;
  EXPECT_EQ(enabledSet(), std::set<int>{8418});
  // The result tells whether the name is a known action, not whether it changed anything: the
  // calls above returned true on empty sides.
  EXPECT_FALSE(s.doAction("itemChanged"));

  auto list = [](std::initializer_list<const char*> p) {
    auto l = std::make_unique<ZazFileList>();
    for (const char* x : p) l->add(x);
    return l;
  };
  s.setLeft(list({"/b", "/a"}));
  EXPECT_EQ(s.leftCounter(), "2");
  EXPECT_EQ(enabledSet(), (std::set<int>{8418, 8419, 8421, 8423, 8424, 8425, 8426, 8427}));
  s.doAction("leftPrimaryPush");
  // One primary stack serves both sides, so a push from the left enables the pull on either.
  EXPECT_TRUE(s.enabled(SearchButton::LeftPullP));
  EXPECT_TRUE(s.enabled(SearchButton::RightPullP));
  s.setLeft(list({"/c"}));
  s.doAction("leftPrimaryPush");
  // The last list pushed comes back first: "/c", then the pair pushed before it. Pushing leaves
  // the left list in place, which is why "/c" is still there for the add below.
  s.doAction("rightPrimaryPull");
  EXPECT_EQ(paths(s.right()), S{"/c"});
  EXPECT_EQ(s.rightCounter(), "1");
  EXPECT_TRUE(s.enabled(SearchButton::RightClear));
  EXPECT_TRUE(s.enabled(SearchButton::RightPullP));
  s.doAction("rightPrimaryPull");
  EXPECT_EQ(paths(s.right()), (S{"/a", "/b"}));
  EXPECT_FALSE(s.enabled(SearchButton::LeftPullP));
  EXPECT_FALSE(s.enabled(SearchButton::RightPullP));
  EXPECT_EQ(s.primaryDepth(), 0u);

  // Set operations against the left list "/c".
  s.doAction("add");
  EXPECT_EQ(paths(s.right()), (S{"/a", "/b", "/c"}));
  EXPECT_EQ(s.rightCounter(), "3");
  s.setLeft(list({"/a", "/d"}));
  s.doAction("xor");
  // "/a" is on both sides and drops out, while "/d" is only on the left and comes in.
  EXPECT_EQ(paths(s.right()), (S{"/b", "/c", "/d"}));
  s.doAction("sub");
  EXPECT_EQ(paths(s.right()), (S{"/b", "/c"}));
  s.doAction("and");
  EXPECT_EQ(paths(s.right()), S{});
  // An empty result is still a list and counts "0"; "---" stands for no list.
  EXPECT_EQ(s.rightCounter(), "0");
  // False copies the left list and true the right, which gives null once the right side is
  // cleared.
  auto copy = s.copyOf(false);
  ASSERT_TRUE(copy);
  EXPECT_EQ(paths(copy.get()), (S{"/a", "/d"}));
  s.doAction("rightClear");
  EXPECT_FALSE(s.right());
  EXPECT_EQ(s.rightCounter(), "---");
  EXPECT_FALSE(s.copyOf(true));
  for (SearchButton b : {SearchButton::RightPushP, SearchButton::RightPushS, SearchButton::RightView, SearchButton::RightClear})
    EXPECT_FALSE(s.enabled(b));

  // Secondary stack, and pulls into the left side.
  s.doAction("leftSecondaryPush");
  EXPECT_TRUE(s.enabled(SearchButton::LeftPullS));
  // The empty list replaces the left one so that the pull has something to restore.
  s.setLeft(list({}));
  s.doAction("leftSecondaryPull");
  EXPECT_EQ(paths(s.left()), (S{"/a", "/d"}));
  EXPECT_EQ(s.leftCounter(), "2");
  EXPECT_FALSE(s.enabled(SearchButton::RightPullS));
}

TEST(SearchSides, AddWithNoRightList) {
  SearchSides s;
  auto l = std::make_unique<ZazFileList>();
  l->add("/z");
  l->add("/y");
  s.setLeft(std::move(l));
  EXPECT_FALSE(s.enabled(SearchButton::RightView));
  // With no right list, add creates one from the left; the paths go in as "/z", "/y" to show the
  // sorting.
  s.doAction("add");
  ASSERT_TRUE(s.right());
  ASSERT_EQ(s.right()->count(), 2);
  EXPECT_STREQ(s.right()->path(0), "/y") << "sorted copy of the left list";
  EXPECT_TRUE(s.enabled(SearchButton::RightView));
  EXPECT_TRUE(s.enabled(SearchButton::Perform));
  EXPECT_STREQ(searchActionOf(8427), "xor");
  EXPECT_EQ(searchActionOf(8411), nullptr);
}
