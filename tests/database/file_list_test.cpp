#include "database/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>

#include "platform/os/files.h"
#include "support.h"
#include "support/match_rows.h"

using namespace k5;
using k5test::DatabaseTest;
using k5test::Messages;

namespace {

std::vector<std::string> paths(const ZazFileList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.count(); ++i) out.emplace_back(l.path(i));
  return out;
}

std::unique_ptr<ZazFileList> listOf(std::initializer_list<const char*> ps, int firstOi = 0) {
  auto l = std::make_unique<ZazFileList>();
  int oi = firstOi;
  for (const char* p : ps) l->add(p, firstOi ? oi++ : 0);
  return l;
}

std::string read(const std::string& path) { return pf::readFile(path).value_or("<missing>"); }

}  // namespace

TEST(FileList, GrowsKeepingEveryPathAndOrder) {
  ZazFileList l;
  EXPECT_EQ(l.capacity(), 2048);
  EXPECT_EQ(l.poolSize(), 131072u);
  for (int i = 0; i < 2049; ++i) l.add("/pics/" + std::to_string(i) + ".jpg", i);
  EXPECT_GE(l.capacity(), 4096) << "grows by at least one step";
  std::string big(3000, 'x');
  for (int i = 0; i < 200; ++i) l.add("/" + big + std::to_string(i));
  EXPECT_GT(l.poolSize(), 131072u);
  for (int i = 0; i < 2049; ++i) {
    ASSERT_EQ(std::string(l.path(i)), "/pics/" + std::to_string(i) + ".jpg");
    ASSERT_EQ(l.item(i).oi, i);
  }
  EXPECT_EQ(std::string(l.path(2049 + 199)), "/" + big + "199");
  EXPECT_EQ(l.add(nullptr), nullptr);
  EXPECT_EQ(l.add(std::string(4097, 'a')), nullptr) << "longer than any Linux path";
  EXPECT_NE(l.add(std::string(4096, 'a')), nullptr) << "511 characters are no limit";
}

TEST(FileList, RemovalsCompareExactlyAndRemoveByItemWorks) {
  auto l = listOf({"/a.jpg", "/A.JPG", "/b.jpg", "/a.jpg"});
  l->remove(std::string_view("/A.JPG"));
  EXPECT_EQ(paths(*l), (std::vector<std::string>{"/a.jpg", "/b.jpg", "/a.jpg"})) << "a.jpg and A.jpg are two files";
  l->remove(std::string_view("/a.jpg"));
  EXPECT_EQ(paths(*l), (std::vector<std::string>{"/a.jpg", "/b.jpg"})) << "the last equal one goes";
  l->remove(&l->item(0));
  EXPECT_EQ(paths(*l), (std::vector<std::string>{"/b.jpg"}));
  ZazFileItem stranger;
  l->remove(&stranger);
  EXPECT_EQ(l->count(), 1);
  l->remove(std::string_view("/none"));
  EXPECT_EQ(l->count(), 1);
}

TEST(FileList, CopiesSelectionsAndBecome) {
  auto l = listOf({"/a", "/b", "/c"}, 7);
  int tag = 0;
  l->item(1).userData = &tag;
  l->item(1).flags = ZazFileItem::kSelected | 0x100;
  l->item(2).setSelected(true);
  auto copy = l->listCloned();
  EXPECT_EQ(paths(*copy), paths(*l));
  EXPECT_EQ(copy->item(1).userData, &tag);
  EXPECT_EQ(copy->item(1).flags, ZazFileItem::kSelected | 0x100);
  EXPECT_EQ(copy->item(2).oi, 9);
  auto selected = l->listSelected();
  EXPECT_EQ(paths(*selected), (std::vector<std::string>{"/b", "/c"}));
  EXPECT_EQ(selected->item(0).flags, 0);
  EXPECT_EQ(selected->item(0).userData, nullptr);
  EXPECT_EQ(l->numSelected(), 2);
  l->removeSelected();
  EXPECT_EQ(paths(*l), (std::vector<std::string>{"/a"}));

  ZazFileList target;
  target.setSortKey("size");
  target.become(*copy);
  EXPECT_EQ(target.count(), 3);
  EXPECT_EQ(target.sortKey(), "size") << "keeps its own key";
  EXPECT_EQ(copy->count(), 0);
  EXPECT_FALSE(copy->hasStorage());
  ASSERT_NE(copy->add("/again"), nullptr) << "an emptied list takes items again";
  EXPECT_EQ(std::string(copy->path(0)), "/again");
  ZazFileList fromNull(static_cast<const ZazFileList*>(nullptr));
  EXPECT_EQ(fromNull.count(), 0);
}

TEST(FileList, SortKeys) {
  Messages messages;
  struct Case {
    const char* key;
    std::vector<std::string> in, out;
  } cases[] = {
      {"name", {"b", "C", "a", "B"}, {"a", "B", "b", "C"}},
      {"smartName", {"0.jpg", "_a.jpg", "a.jpg"}, {"_a.jpg", "0.jpg", "a.jpg"}},
      {"nameNoImgExt", {"a0.gif", "a.jpg"}, {"a.jpg", "a0.gif"}},
      {"smartNameNoImgExt", {"a.png", "__b.gif", "0.jpg"}, {"__b.gif", "0.jpg", "a.png"}},
      {"date", {"b", "a"}, {"b", "a"}},  // needs the database: no change without one
  };
  for (const auto& c : cases) {
    ZazFileList l;
    for (const auto& p : c.in) l.add(p);
    bool done = l.sort(c.key);
    EXPECT_EQ(paths(l), c.out) << c.key;
    EXPECT_EQ(l.sortKey(), c.key);
    EXPECT_EQ(done, std::string(c.key) != "date") << c.key;
  }
  ZazFileList l;
  l.add("b");
  l.add("a");
  Messages::log().clear();
  EXPECT_FALSE(l.sort("size"));
  EXPECT_EQ(Messages::log(), (std::vector<std::string>{"Not connected to database.: You can not perform this action while not connected to a database."}));
  EXPECT_EQ(paths(l), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(l.sortKey(), "size");
  ZazFileList empty(0, 0);
  ZazFileList holder;
  holder.become(empty);
  EXPECT_TRUE(empty.sort("size")) << "a list without storage counts as ordered";
  // a.png and a.gif compare equal under "nameNoImgExt": both come before a0.
  ZazFileList same;
  for (const char* p : {"a0.gif", "a.png", "a.gif"}) same.add(p);
  same.sort("nameNoImgExt");
  EXPECT_EQ(std::string(same.path(2)), "a0.gif");
}

TEST(FileList, NameOrderAgreesWithThePathComparison) {
  std::mt19937 random(7);
  const char alphabet[] = "aAbB_.0/";
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> ps;
    std::string common = round % 2 ? "/home/Photos/" : "";
    for (int i = 0; i < 300; ++i) {
      std::string p = common;
      int len = static_cast<int>(random() % 24);
      for (int k = 0; k < len; ++k) p += alphabet[random() % 8];
      ps.push_back(p);
    }
    ZazFileList l;
    for (const auto& p : ps) l.add(p);
    l.sort("name");
    std::sort(ps.begin(), ps.end(), [](const std::string& a, const std::string& b) { return comparePathNames(a, b) < 0; });
    ASSERT_EQ(paths(l), ps) << "round " << round;
  }
  // Long paths that agree, folded, far past the first 16 bytes and differ in letter case, length and
  // duplicates: the order is decided 16 bytes at a time, exactly as the comparison decides it.
  const std::string bases[] = {"/Photos/2026/Holiday in the mountains/", "/photos/2026/holiday in the Mountains/x"};
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> ps;
    for (int i = 0; i < 400; ++i) {
      std::string p = bases[random() % 2];
      for (char& c : p)
        if (random() % 5 == 0) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
      int len = static_cast<int>(random() % 40);
      for (int k = 0; k < len; ++k) p += "aA/"[random() % 3];
      ps.push_back(p);
    }
    ZazFileList l;
    for (const auto& p : ps) l.add(p);
    l.sort("name");
    std::sort(ps.begin(), ps.end(), [](const std::string& a, const std::string& b) { return comparePathNames(a, b) < 0; });
    ASSERT_EQ(paths(l), ps) << "long round " << round;
  }
  // Lists large enough for the byte passes, at the top and in tied runs: bytes above 0x7F, letter
  // case, duplicates, paths ending inside and just past a key, long stretches shared by some.
  const char wide[] = "aAbB/._0\xC3\xA9\xFF";
  for (int round = 0; round < 6; ++round) {
    std::vector<std::string> ps;
    const std::string shared = round % 2 ? "/home/me/Pictures/2026/Holiday in the mountains/" : "/";
    for (int i = 0; i < 3000; ++i) {
      std::string p = shared;
      int len = static_cast<int>(random() % (round < 4 ? 20 : 48));
      for (int k = 0; k < len; ++k) p += wide[random() % (sizeof wide - 1)];
      if (round >= 4 && random() % 3 == 0) p = shared + std::string(static_cast<std::size_t>(16 + random() % 3), 'a') + "x";
      // A group that agrees on 40 bytes past where the others part, then on its own tail.
      if (round >= 4 && random() % 3 == 0) p = shared + (random() % 2 ? "B" : "b") + std::string(40, 'c') + p.substr(shared.size());
      ps.push_back(p);
    }
    // A pool just large enough: the last paths end where it ends.
    std::size_t bytes = 0;
    for (const auto& p : ps) bytes += p.size() + 1;
    ZazFileList l(static_cast<int>(ps.size()), static_cast<int>(bytes));
    for (const auto& p : ps) l.add(p);
    ASSERT_EQ(l.poolSize(), bytes);
    l.sort("name");
    std::sort(ps.begin(), ps.end(), [](const std::string& a, const std::string& b) { return comparePathNames(a, b) < 0; });
    ASSERT_EQ(paths(l), ps) << "large round " << round;
  }
  EXPECT_LT(comparePathNames("a", "B"), 0);
  EXPECT_LT(comparePathNames("B", "b"), 0) << "equal folded: the exact bytes decide";
  EXPECT_LT(comparePathNames("ab", "abc"), 0);
  EXPECT_EQ(comparePathNames("x", "x"), 0);
}

TEST_F(DatabaseTest, DatabaseSortKeysReadTheRecords) {
  auto db = connect();
  catalogue.files->catalogue("/p/big.jpg", "JPEG", 900);
  catalogue.files->catalogue("/p/small.gif", "GIF", 10);
  catalogue.files->catalogue("/p/mid.png", "PNG", 50);
  ZazFileList l;
  for (const char* p : {"/p/big.jpg", "/p/small.gif", "/p/mid.png"}) l.add(p);
  EXPECT_TRUE(l.sort("size"));
  EXPECT_EQ(paths(l), (std::vector<std::string>{"/p/small.gif", "/p/mid.png", "/p/big.jpg"}));
  ASSERT_NE(l.record(l.item(0)), nullptr);
  EXPECT_EQ(l.record(l.item(0))->fileSize(), 10);
  EXPECT_TRUE(l.sort("fileFormat"));
  EXPECT_EQ(std::string(l.path(0)), "/p/small.gif");
  EXPECT_FALSE(l.sort("noSuchKey"));
  l.add("/p/unknown.jpg");
  Messages::log().clear();
  EXPECT_FALSE(l.sort("size"));
  ASSERT_EQ(Messages::log().size(), 1u);
  EXPECT_EQ(Messages::log()[0].substr(0, 26), "Not all files in database.");
  EXPECT_NE(l.item(0).oi, 0) << "items already visited keep their object ids";
}

TEST(FileList, SetOperations) {
  struct Case {
    const char* op;
    std::vector<const char*> a, b;
    std::vector<std::string> out;
  } cases[] = {
      {"and", {"b", "a", "c"}, {"c", "a"}, {"a", "c"}},
      {"and", {"b", "a", "c"}, {"C", "A"}, {}},  // paths name files exactly
      {"sub", {"a", "a", "b"}, {"a"}, {"b"}},
      {"or", {"a"}, {"a", "a"}, {"a", "a"}},
      {"or", {"a.jpg"}, {"A.jpg"}, {"a.jpg", "A.jpg"}},  // a case-blind merge would drop one
      {"dif", {"a", "b"}, {"b", "c"}, {"a", "c"}},
      {"and", {"x", "x", "y"}, {"x"}, {"x"}},
  };
  for (const auto& c : cases) {
    ZazFileList a, b;
    for (const char* p : c.a) a.add(p, 1);
    int oi = 100;
    for (const char* p : c.b) b.add(p, oi++);
    std::string op = c.op;
    if (op == "and") a.and_(b);
    if (op == "or") a.or_(b);
    if (op == "sub") a.sub(b);
    if (op == "dif") a.dif(b);
    EXPECT_EQ(paths(a), c.out) << op;
  }
  // Appended items carry the object id they had in the other list.
  ZazFileList a, b;
  a.add("a", 1);
  a.add("b", 2);
  b.add("b", 20);
  b.add("c", 30);
  a.dif(b);
  ASSERT_EQ(a.count(), 2);
  EXPECT_EQ(a.item(1).oi, 30);
  EXPECT_EQ(a.item(1).flags, 0);
}

TEST(FileList, SetOperationsAgreeWithAMultisetModel) {
  std::mt19937 random(20261226);
  const char* names[] = {"a", "A", "b", "c", "Cat.jpg", "cat.jpg", "d/e", "_x", "0"};
  for (int round = 0; round < 200; ++round) {
    std::multiset<std::string> ma, mb;
    ZazFileList a, b;
    int na = static_cast<int>(random() % 8), nb = static_cast<int>(random() % 8);
    for (int i = 0; i < na; ++i) {
      std::string p = names[random() % 9];
      ma.insert(p);
      a.add(p);
    }
    for (int i = 0; i < nb; ++i) {
      std::string p = names[random() % 9];
      mb.insert(p);
      b.add(p);
    }
    int op = round % 4;
    std::multiset<std::string> want;
    for (const std::string& p : ma) {
      auto ca = ma.count(p), cb = mb.count(p);
      if (want.count(p)) continue;
      std::size_t n = 0;
      switch (op) {
        case 0: n = std::min(ca, cb); break;               // and
        case 1: n = std::max(ca, cb); break;               // or
        case 2: n = cb ? 0 : ca; break;                    // sub removes all copies
        case 3: n = ca > cb ? ca - cb : cb - ca; break;    // dif
      }
      for (std::size_t k = 0; k < n; ++k) want.insert(p);
    }
    for (const std::string& p : mb)
      if (!ma.count(p) && !want.count(p) && (op == 1 || op == 3))
        for (std::size_t k = 0; k < mb.count(p); ++k) want.insert(p);
    if (op == 0) a.and_(b);
    if (op == 1) a.or_(b);
    if (op == 2) a.sub(b);
    if (op == 3) a.dif(b);
    auto got = paths(a);
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()), want) << "round " << round << " op " << op;
    EXPECT_EQ(b.count(), nb) << "the other list keeps its items";
  }
}

TEST(FileList, NameListsEndInNameOrderOthersAreResorted) {
  ZazFileList a, b;
  for (const char* p : {"d", "b"}) a.add(p);
  for (const char* p : {"c", "a"}) b.add(p);
  a.or_(b);
  EXPECT_EQ(paths(a), (std::vector<std::string>{"b", "d", "a", "c"})) << "kept ones in name order, then the appended";
  ZazFileList s, t;
  s.setSortKey("smartName");
  for (const char* p : {"b", "_z"}) s.add(p);
  t.add("a");
  s.or_(t);
  EXPECT_EQ(paths(s), (std::vector<std::string>{"_z", "a", "b"}));
  EXPECT_EQ(s.sortKey(), "smartName");
}

TEST(FileList, FilterByMatchesFileNamesFoldingAToZ) {
  ZazFileList l;
  l.add("/a/b.JPG");
  l.add("/a/b.jpeg");
  l.add("/a.jpg/c");
  l.filterBy("*.jpg");
  EXPECT_EQ(paths(l), (std::vector<std::string>{"/a/b.JPG"}));
  ZazFileList n;
  n.add("/a/b.JPG");
  n.add("/a/b.jpeg");
  n.setNegate(true);
  n.filterBy("*.jpg");
  EXPECT_EQ(paths(n), (std::vector<std::string>{"/a/b.jpeg"}));
  EXPECT_FALSE(n.negate());
  for (const auto& row : k5test::kMatchRows) EXPECT_EQ(matchFileName(row.text, row.pattern), row.match) << row.text << " ~ " << row.pattern;
  EXPECT_TRUE(matchFileName("ABC", "abc"));
  EXPECT_TRUE(matchFileName("abc", "A?C"));
  EXPECT_FALSE(matchFileName("\xC4", "\xE4")) << "only A to Z fold";
  std::string text(4000, 'a');
  std::string pattern;
  for (int i = 0; i < 60; ++i) pattern += "a?*";
  EXPECT_FALSE(matchFileName(text, pattern + "b")) << "and quickly";
}

TEST(FileList, ListFiles) {
  k5test::TempDir dir;
  ZazFileList l;
  l.add("/x/a.jpg");
  l.add("B:/y z.gif");
  ASSERT_TRUE(l.saveAs(dir.file("l.qzv")));
  EXPECT_EQ(read(dir.file("l.qzv")), "/x/a.jpg\nB:/y z.gif\n");

  struct Case {
    std::string bytes;
    std::vector<std::string> paths;
    int skipped;
  } cases[] = {
      {"/a\n/b", {"/a", "/b"}, 0},                          // no last line end
      {"/a\r\n\r\n\n/b\r\n", {"/a", "/b"}, 0},               // CR LF, empty lines
      {"\r\n\r", {}, 0},                                     // a lone CR
      {"/a\rb\n", {"/a\rb"}, 0},                             // a CR inside is a byte of the name
      {std::string(5000, 'l') + "\n/ok\n", {"/ok"}, 1},       // too long: skipped and counted
      {std::string("/n\0ul\n/ok", 9), {"/ok"}, 1},            // NUL-bearing
      {std::string(4096, 'm'), {std::string(4096, 'm')}, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("in.vfl"), c.bytes));
    ZazFileList in;
    in.add("/kept");
    auto skipped = in.loadAs(dir.file("in.vfl"));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(*skipped, c.skipped);
    // Read in place: adding and saving go on as for any list.
    in.add("/after");
    std::vector<std::string> want{"/kept"};
    want.insert(want.end(), c.paths.begin(), c.paths.end());
    want.push_back("/after");
    EXPECT_EQ(paths(in), want);
    const bool lineBreak = std::any_of(want.begin(), want.end(), [](const std::string& p) { return p.find('\r') != std::string::npos; });
    EXPECT_EQ(in.saveAs(dir.file("out.vfl")), !lineBreak);
    if (lineBreak) continue;
    ZazFileList again;
    ASSERT_TRUE(again.loadAs(dir.file("out.vfl")));
    EXPECT_EQ(paths(again), want);
  }
  ZazFileList back;
  ASSERT_TRUE(back.loadAs(dir.file("l.qzv")));
  EXPECT_EQ(paths(back), paths(l));
  EXPECT_EQ(back.item(0).oi, 0);
  EXPECT_FALSE(back.loadAs(dir.file("missing")));
  EXPECT_EQ(back.count(), 2);

  ZazFileList bad;
  bad.add("/ok");
  bad.add("/two\nlines");
  std::string error;
  EXPECT_FALSE(bad.saveAs(dir.file("bad.vfl"), &error));
  EXPECT_NE(error.find("line break"), std::string::npos);
  EXPECT_FALSE(pf::fileExists(dir.file("bad.vfl")));
  EXPECT_FALSE(l.saveAs(dir.file("no/such/folder/l.qzv"), &error));
  EXPECT_NE(error.find("could not be written"), std::string::npos);
}
