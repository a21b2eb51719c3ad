/*
 * Checks how the first line of a search text becomes columns, and how such a text is loaded from
 * disk. What stands before the first bar is dropped; a column is then a type code, a '-' and a
 * name. The parsing tests use literals, while the last one goes through loadSearchColumns, which
 * refuses a folder or FIFO and cuts a long file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "browse/search_columns.h"
#include "platform/os/files.h"
#include "support/temp_dir.h"

using namespace k5;
using namespace std::string_view_literals;

namespace {

std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  for (const SearchColumn& c : parseSearchColumns(text).columns) out.push_back(c.name);
  return out;
}
using V = std::vector<std::string>;

}  // namespace

TEST(SearchColumns, HeadsAndLineEnds) {
  // The sv suffix keeps the length, so the NUL in the "Pri" case reaches the parser, where it ends
  // the whole head and Pages is lost. In "Name" the skip takes "Nam" and then "e", which leaves an
  // empty name.
  const struct {
    std::string_view text;
    V names;
  } cases[] = {
      {"File|$$-Price|#-Pages|M-Keywords\nx|1|2|k\n"sv, {"Price", "Pages", "Keywords"}},
      {"File|$$-Price|#-Pages|M-Keywords\r\nx|1|2|k\r\n"sv, {"Price", "Pages", "Keywords"}},
      {"File|$$-Price|#-Pages|M-Keywords\rx\r"sv, {"Price", "Pages", "Keywords"}},
      {"File|$$-Price|#-Pages|M-Keywords\n\rx\n\r"sv, {"Price", "Pages", "Keywords"}},
      {"File|$$-Price"sv, {"Price"}},
      {"no bars at all\n"sv, {}},
      {""sv, {}},
      // The skip runs over a '|': one column.
      {"File|$|#-Pages"sv, {"Pages"}},
      // No '-': three characters and one more are skipped.
      {"File|Name|F-Weight"sv, {"", "Weight"}},
      {"File|ab"sv, {""}},
      {"File|$$-Pri\0ce|#-Pages"sv, {"Pri"}},
      {"File|M-\xff" "bad\n"sv, {"\xEF\xBF\xBD" "bad"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(c.text), c.names) << c.text;
  }
}

TEST(SearchColumns, TypesAndRanges) {
  auto t = parseSearchColumns("File|$$-Price|#-Pages|FF-Weight|M-Keywords|X-Other|MM-Twice");
  ASSERT_EQ(t.columns.size(), 6u);
  // A doubled $ or F makes a range, but a doubled M does not; the unknown letter X gives type 0
  // and still keeps its column.
  const struct {
    char type;
    bool ranged;
  } want[] = {{'$', true}, {'#', false}, {'F', true}, {'M', false}, {0, false}, {'M', false}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.columns[i].type, want[i].type) << i;
    EXPECT_EQ(t.columns[i].ranged, want[i].ranged) << i;
  }
  EXPECT_EQ(searchColumnLines("a\n\nb").size(), 2u) << "LF LF is one line end";
  EXPECT_EQ(searchColumnLines("a\n\r\n\r\nb").size(), 3u);
}

TEST(SearchColumns, FilesMissingFifoAndLarge) {
  k5test::TempDir dir;
  EXPECT_FALSE(loadSearchColumns(dir.file("asearch.txt")));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(loadSearchColumns(dir.file("fifo"))) << "a FIFO is refused without waiting for a writer";
  EXPECT_FALSE(loadSearchColumns(dir.path())) << "a folder";
  std::string big = "File|M-Long" + std::string(kSearchColumnBytes + 100, 'x');
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("asearch.txt"), big));
  auto t = loadSearchColumns(dir.file("asearch.txt"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text.size(), kSearchColumnBytes);
  ASSERT_EQ(t->columns.size(), 1u);
  // "File|" takes 5 bytes and "M-" takes 2, so 7 of the bytes kept are not part of the name.
  EXPECT_EQ(t->columns[0].name.size(), kSearchColumnBytes - 7);
}
