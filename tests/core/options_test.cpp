/*
 * Exercises a settings store through its text form, in which a setting is one "key value" line and
 * the oldest comes first. Some tests go through files with load, set, save and a second load;
 * others feed text to loadBytes and compare entries() or bytes(), both of which show the order.
 * The globals k5::_penWidth and k5::_lineOpacity live outside the store and keep their values from
 * one object to the next, so the tests set a known value before they check one.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/os/files.h"
#include "support/temp_dir.h"

using k5::ZazOptions;
using k5test::TempDir;

TEST(Options, SavesOldestFirstWithBlanksAsBackquotesAndReadsItBack) {
  TempDir dir(true);
  ZazOptions options;
  options.load("options");
  options.set("imagesPath", "/home/me/My Pictures");
  options.set("jpegQuality", 90);
  options.set("imagesPath", "/home/me/Other Pictures");  // replaced in place, keeps its position
  ASSERT_TRUE(options.save());
  // "options" was missing at load, so the store writes the fallback file.
  EXPECT_EQ(pf::readFile("options.dat").value(), "imagesPath /home/me/Other`Pictures\njpegQuality 90\n");

  ZazOptions again;
  again.load("options");
  EXPECT_TRUE(again.usedFallback());
  EXPECT_EQ(again.get("imagesPath").value(), "/home/me/Other Pictures");
  EXPECT_EQ(again.getInt("jpegQuality"), 90);
  EXPECT_EQ(again.entries(), options.entries());
}

TEST(Options, ThePrimaryFileWinsAndKeepsReceivingSaves) {
  TempDir dir(true);
  // The two files give the same key different values, so the number read back tells which file was
  // used.
  ASSERT_TRUE(pf::writeFileAtomic("options", "a 1\n"));
  ASSERT_TRUE(pf::writeFileAtomic("options.dat", "a 2\n"));
  ZazOptions options;
  options.load("options");
  EXPECT_FALSE(options.usedFallback());
  EXPECT_EQ(options.getInt("a"), 1);
  options.set("b", "x");
  ASSERT_TRUE(options.save());
  EXPECT_EQ(pf::readFile("options").value(), "a 1\nb x\n");
  EXPECT_EQ(pf::readFile("options.dat").value(), "a 2\n");
}

struct DamagedFile {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> expected;
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages
// instead of raw bytes.
void PrintTo(const DamagedFile& f, std::ostream* os) { *os << f.name; }

class DamagedOptions : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedOptions, LoadWhatIsSound) {
  ZazOptions options;
  options.loadBytes(GetParam().bytes);
  EXPECT_EQ(options.entries(), GetParam().expected);
}

// BinaryJunk passes its length, 19, because a string built from the literal alone would stop at
// the first NUL and lose the sound "ok 1" line. In DuplicateKeyKeepsOneSetting the later value 3
// lands in the place of the first "a", ahead of "b".
INSTANTIATE_TEST_SUITE_P(
    Settings, DamagedOptions,
    ::testing::Values(
        DamagedFile{"CrLfLineEnds", "a 1\r\nb two`words\r\n", {{"a", "1"}, {"b", "two words"}}},
        DamagedFile{"LastLineWithoutLineFeed", "a 1\nb 2", {{"a", "1"}}},
        DamagedFile{"ValueOver255KeepsTheNextLine", "long " + std::string(300, 'v') + "\nnext 5\n",
                    {{"long", std::string(255, 'v')}, {"next", "5"}}},
        DamagedFile{"KeyOverTheLimitIsSkipped", std::string(40, 'k') + " 1\nok 2\n", {{"ok", "2"}}},
        DamagedFile{"KeyAloneDoesNotSwallowTheNextLine", "lonely\nnext 5\n", {{"next", "5"}}},
        DamagedFile{"BinaryJunk", std::string("\x01\x02\xff\x00 junk\n\x00\x00\n ok 1\n", 19), {{"ok", "1"}}},
        DamagedFile{"TrailingControlCodesDropped", "a 1\x05\x03\n", {{"a", "1"}}},
        DamagedFile{"DuplicateKeyKeepsOneSetting", "a 1\nb 2\na 3\n", {{"a", "3"}, {"b", "2"}}},
        DamagedFile{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Options, TextAndNumericSetAndTheCachedDrawingGlobals) {
  ZazOptions options;
  options.set("penWidth", 5);
  EXPECT_EQ(k5::_penWidth, 5);
  EXPECT_EQ(options.bytes(), "penWidth 5\n");
  options.set("penWidth", "7");
  EXPECT_EQ(options.getInt("penWidth"), 7);
  EXPECT_EQ(k5::_penWidth, 5) << "the text form leaves the cached global until the next numeric set";

  // An empty text neither creates a setting nor changes one: "missing" stays absent and penWidth
  // keeps "7".
  options.set("missing", "");
  EXPECT_FALSE(options.find("missing"));
  options.set("penWidth", "");
  EXPECT_EQ(options.get("penWidth").value(), "7");

  options.set("mixed", "12abc");
  // getInt takes the leading digits, 12 from "12abc", and gives 0 when there are none; the stored
  // text stays as it was.
  EXPECT_EQ(options.getInt("mixed"), 12);
  options.set("mixed", "a");
  EXPECT_EQ(options.getInt("mixed"), 0);
  EXPECT_EQ(options.get("mixed").value(), "a");
  EXPECT_EQ(options.getLong("absent"), 0);
}

TEST(Options, AMissingLineOpacityIsFullAsTheOtherOpacitiesAre) {
  ZazOptions options;
  options.loadBytes("penWidth 3\n");
  options.set("lineOpacity", 40L);
  EXPECT_EQ(k5::_lineOpacity, 40);
  options.del("lineOpacity");
  EXPECT_EQ(k5::_lineOpacity, 100) << "deleting the setting";
  // The 0 makes the load below observable: the global must move from 0 to 100, not merely stay at
  // 100.
  options.set("lineOpacity", 0L);
  EXPECT_EQ(k5::_lineOpacity, 0) << "an opacity of 0 that is set stays 0";
  k5test::TempDir dir(true);
  options.load("options");  // neither file exists
  EXPECT_FALSE(options.find("lineOpacity"));
  EXPECT_EQ(k5::_lineOpacity, 100) << "settings without it";
}

TEST(Options, DeletingOldestNewestAndOnlyKeepsTheListConsistent) {
  ZazOptions options;
  for (const char* k : {"a", "b", "c"}) options.set(k, "1");
  // Removing the first and the last leaves "b" as both ends of the list. Once that goes too,
  // adding "d" shows that an emptied store can be filled again.
  options.del("a");
  options.del("c");
  options.del("nothing");
  EXPECT_EQ(options.entries(), (std::vector<std::pair<std::string, std::string>>{{"b", "1"}}));
  options.del("b");
  EXPECT_TRUE(options.entries().empty());
  options.set("d", "2");
  EXPECT_EQ(options.bytes(), "d 2\n");
}

TEST(Options, LineEndsInsideAValueCannotStartABogusSetting) {
  ZazOptions options;
  // Written as it is, the line feed would end the title line and "lines" would be read as a key;
  // it comes back as a blank.
  options.set("title", "two\nlines");
  ZazOptions again;
  again.loadBytes(options.bytes());
  EXPECT_EQ(again.entries(), (std::vector<std::pair<std::string, std::string>>{{"title", "two lines"}}));
}

TEST(Options, ReadersOnOtherThreadsGetWholeTexts) {
  ZazOptions options;
  options.set("path", "x");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Alternating 200 characters with one makes a half-replaced text visible, as a mixture or a
    // wrong length.
    for (int i = 0; !stop; ++i) options.set("path", i % 2 ? std::string(200, 'a') : std::string("b"));
  });
  for (int i = 0; i < 20000; ++i) {
    std::string v = options.get("path", "");
    ASSERT_TRUE(v == "x" || v == "b" || v == std::string(200, 'a')) << v;
  }
  // The writer loops until it sees stop, so setting it must come before join, which would
  // otherwise wait forever.
  stop = true;
  writer.join();
}
