// The named colours: reading "colors" whatever its bytes, the two look-ups and the walk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/named_colours.h"
#include "platform/os/files.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// Feeds byte strings and files to ZazColorManager and checks the entries it reads, their order and
// what the look-ups return. Most tests build a table straight from bytes, which are parsed in the
// constructor; the default constructor reads the file "colors" in the working folder instead.
// entriesOf() copies a whole table into plain Entry values, so that the parsing cases can be
// compared as lists. Other tests add entries directly or walk the table through its virtual
// callback.
struct Entry {
  std::string name;
  int red, green, blue;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> entriesOf(std::string_view bytes) {
  ZazColorManager table(bytes);
  std::vector<Entry> out;
  for (std::size_t i = 0; i < table.count(); ++i) {
    const ZazColor& c = table.at(i);
    out.push_back({c.name, c.red, c.green, c.blue});
  }
  return out;
}

// The test library finds this by argument-dependent look-up, so it has to stay in the same
// namespace as Entry; without it a failure would print raw bytes.
void PrintTo(const Entry& e, std::ostream* os) { *os << '"' << e.name << "\" " << e.red << ' ' << e.green << ' ' << e.blue; }

}  // namespace

TEST(NamedColours, FileCasesReadAsTheirLinesSay) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string made from a plain literal stops at the first NUL, so the case with embedded
    // NULs needs the s suffix to keep its whole length.
    std::string bytes;
    std::vector<Entry> entries;
  } cases[] = {
      {"plain lines", "255 0 0 red\n0 0 255 blue\n", {{"red", 255, 0, 0}, {"blue", 0, 0, 255}}},
      {"CR LF: the CR is no part of the name", "255 0 0 red\r\n0 0 255 blue\r\n", {{"red", 255, 0, 0}, {"blue", 0, 0, 255}}},
      {"only one CR goes", "1 2 3 a\r\r\n", {{"a\r", 1, 2, 3}}},
      {"blanks and tabs before the name go, those inside and after stay", "1 2 3 \t \tnavy  blue \n", {{"navy  blue ", 1, 2, 3}}},
      {"no last line feed", "1 2 3 a\n4 5 6 b", {{"a", 1, 2, 3}, {"b", 4, 5, 6}}},
      {"blank lines and leading white space", "\n\n  \t1\n2\n3 a\n\n\n4 5 6 b\n\n", {{"a", 1, 2, 3}, {"b", 4, 5, 6}}},
      {"numbers and nothing after", "7 8 9\n", {{"", 7, 8, 9}}},
      {"a first line without numbers", "abc\n", {{"abc", 0, 0, 0}}},
      {"digits then letters", "10 20 30 a\n12ab\n", {{"a", 10, 20, 30}, {"ab", 12, 20, 30}}},
      {"a missing number keeps the one before", "10 20 30 a\n40 q r\n", {{"a", 10, 20, 30}, {"q r", 40, 20, 30}}},
      {"signs", "-7 +8 -0 s\n", {{"s", -7, 8, 0}}},
      {"a sign without digits starts the name", "1 2 3 a\n- x\n", {{"a", 1, 2, 3}, {"- x", 1, 2, 3}}},
      {"NUL ends a name, and NULs where numbers stand give one entry each",
       "1 2 3 a\0b\n\0\0"s,
       {{"a", 1, 2, 3}, {"b", 1, 2, 3}, {"", 1, 2, 3}, {"", 1, 2, 3}}},
      {"FF ends a name", "1 2 3 a\fb\n", {{"a", 1, 2, 3}, {"b", 1, 2, 3}}},
      {"numbers beyond 16 bits count as the nearest 16-bit value",
       "70000 -70000 99999999999999999999 big\n",
       {{"big", 32767, -32768, 32767}}},
      {"the end of the file inside the numbers ends the table", "1 2 3 a\n4 5", {{"a", 1, 2, 3}}},
      {"white space only", " \n\t\r\n", {}},
      {"empty", "", {}},
  };
  // The three numbers carry over from entry to entry, starting at 0. After "10 20 30 a", the line
  // "40 q r" replaces only the first number and gives 40 20 30. In the same way the "b" left after
  // a NUL or form feed becomes an entry of its own with the numbers of "a".
  for (const Case& c : cases) EXPECT_EQ(entriesOf(c.bytes), c.entries) << c.what;
}

// The limit is in bytes, not characters. Thirty x and a two-byte é make 32 bytes, and a cut at 31
// would leave half the é, so the name falls back to 30. With 29 x the é ends exactly at 31 and
// stays.
TEST(NamedColours, NamesAreCutAt31BytesNeverInsideACharacter) {
  const std::string x30(30, 'x'), x40(40, 'x');
  const std::string e = "\xc3\xa9";  // é
  struct Case {
    std::string name, kept;
  } cases[] = {
      {x40, std::string(31, 'x')},
      {x30 + e + "z", x30},            // é would straddle byte 31
      {std::string(29, 'x') + e + "z", std::string(29, 'x') + e},  // ends exactly at 31
      {std::string(28, 'x') + "\xe2\x82\xac" + "z", std::string(28, 'x') + "\xe2\x82\xac"},  // €, three bytes
      {std::string(29, 'x') + "\xe2\x82\xac", std::string(29, 'x')},
      {x30 + "\x80\x80\x80\x80\x80", x30 + "\x80"},  // no UTF-8: cut where it falls
  };
  for (const Case& c : cases) {
    auto entries = entriesOf("1 2 3 " + c.name + "\n");
    // One entry also means that the part cut off is skipped up to the line feed and does not start
    // a second entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, c.kept) << c.name;
    EXPECT_LE(entries[0].name.size(), 31u);
  }
  ZazColorManager table("");
  // add() applies the same limit to a name that never went through the parser.
  table.add(x40, 1, 2, 3);
  EXPECT_STREQ(table.at(0).name, std::string(31, 'x').c_str());
}

TEST(NamedColours, LookUpsFindTheFirstAndNeverUnnamed) {
  ZazColorManager table("255 0 0 red\n255 0 0 scarlet\n0 0 255 red\n9 9 9 unnamed\n");
  ASSERT_NE(table.find("red"), nullptr);
  EXPECT_EQ(table.find("red")->blue, 0) << "the first of two names wins";
  EXPECT_STREQ(table.find(255, 0, 0)->name, "red") << "the first of two colours wins";
  // The two look-ups can end at different entries of one name: by name "red" is the first line, by
  // colour 0 0 255 it is the third.
  EXPECT_STREQ(table.find(0, 0, 255)->name, "red");
  EXPECT_EQ(table.find("Red"), nullptr) << "letter case counts";
  EXPECT_EQ(table.find("unnamed"), nullptr);
  EXPECT_EQ(table.find(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_STREQ(table.find(9, 9, 9)->name, "unnamed");
  // A colour look-up without a match gives an entry with an empty name, so the name can be read
  // without a null check. A name look-up gives null and needs one.
  const ZazColor* none = table.find(1, 2, 3);
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none->name, "");
  EXPECT_EQ(table.find(1, 2, 3), table.find(4, 5, 6)) << "one shared entry for every colour without a name";
}

TEST(NamedColours, ComponentsAreUsedLimitedTo0To255) {
  // The limit to 0..255 comes from component(), not from the table, which keeps 300 and -7 as read
  // and 70000 as 32767.
  ZazColorManager table("300 -7 70000 odd\n");
  const ZazColor* c = table.find("odd");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(component(c->red), 255);
  EXPECT_EQ(component(c->green), 0);
  EXPECT_EQ(component(c->blue), 255);
}

TEST(NamedColours, IterateGoesFromTheLastEntryToTheFirst) {
  struct Names : ZazColorManager {
    using ZazColorManager::ZazColorManager;
    // iterate() passes the entries one at a time to this override, which records the order of the
    // calls.
    void onIterate(ZazColor* c) override { seen.push_back(c->name); }
    std::vector<std::string> seen;
  } table("1 1 1 first\n2 2 2 second\n3 3 3 third\n");
  table.iterate();
  EXPECT_EQ(table.seen, (std::vector<std::string>{"third", "second", "first"}));
}

TEST(NamedColours, TheTableGrowsBy128EntriesWhenItFills) {
  ZazColorManager table("");
  EXPECT_EQ(table.capacity(), 1024u);
  // The table grows as soon as its last slot is filled, not when the next entry arrives: the
  // 1024th entry makes the capacity 1152 and the 1152nd makes it 1280. A free slot therefore
  // remains after each add.
  for (int i = 1; i <= 1152; ++i) {
    table.add("c", i, i, i);
    if (i == 1023) {
      EXPECT_EQ(table.capacity(), 1024u);
    } else if (i == 1024 || i == 1151) {
      EXPECT_EQ(table.capacity(), 1152u) << i;
    }
  }
  EXPECT_EQ(table.capacity(), 1280u);
  EXPECT_EQ(table.count(), 1152u);
}

TEST(NamedColours, AHundredThousandLinesAreReadOnce) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += std::to_string(i % 256) + " " + std::to_string(i / 256 % 256) + " 7 colour " + std::to_string(i) + "\n";
  ZazColorManager table(bytes);
  ASSERT_EQ(table.count(), 100000u);
  EXPECT_STREQ(table.at(99999).name, "colour 99999");
  EXPECT_STREQ(table.find(3, 2, 7)->name, "colour 515");
}

TEST(NamedColours, TheFileIsTheWorkingFoldersOneAndAnythingElseThereGivesAnEmptyTable) {
  k5test::TempDir dir(true);
  ASSERT_TRUE(pf::writeFileAtomic("colors", "1 2 3 mine\r\n"));
  {
    // The file is read when the table is constructed, so the changed folder below needs a new
    // table.
    ZazColorManager table;
    ASSERT_EQ(table.count(), 1u);
    EXPECT_NE(table.find("mine"), nullptr);
  }
  // A folder of that name is no file: nothing is read and nobody waits.
  std::remove("colors");
  ASSERT_EQ(mkdir("colors", 0700), 0);
  ZazColorManager table;
  EXPECT_EQ(table.count(), 0u);
  // Even an empty table answers a colour look-up with the nameless entry, not with null.
  EXPECT_STREQ(table.find(0, 0, 0)->name, "");
  EXPECT_EQ(table.find("red"), nullptr);
}

TEST(NamedColours, TheProgramsOwnListReadsWhole) {
  const char* source = std::getenv("K5_SOURCE_DIR");
  // The test fails, and is not skipped, when the environment variable is not set.
  ASSERT_NE(source, nullptr);
  auto bytes = pf::readFile(std::string(source) + "/resources/colors");
  ASSERT_TRUE(bytes);
  ZazColorManager table(*bytes);
  EXPECT_GE(table.count(), 20u);
  for (const char* name : {"black", "white", "red", "green", "blue", "yellow", "grey 50"}) EXPECT_NE(table.find(name), nullptr) << name;
  // The first entry of this colour has to be "yellow": a second name for 255 255 0 placed before
  // it in the list would break this.
  EXPECT_STREQ(table.find(255, 255, 0)->name, "yellow");
  for (std::size_t i = 0; i < table.count(); ++i) {
    const ZazColor& c = table.at(i);
    EXPECT_NE(c.name[0], '\0');
    // The raw values are checked, because component() would hide a number out of range.
    for (int v : {c.red, c.green, c.blue}) EXPECT_TRUE(v >= 0 && v <= 255) << c.name;
  }
}
