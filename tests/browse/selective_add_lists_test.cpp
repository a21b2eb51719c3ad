// What the Selective Add window's Add and Sub do to the lists' texts.
#include "browse/selective_add_lists.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace k5;

namespace {

// Erases from the highest row down, so the lower row numbers still point at the right entries. The
// rows must be ascending and distinct.
std::vector<std::string> without(std::vector<std::string> target, const std::vector<int>& rows) {
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) target.erase(target.begin() + *it);
  return target;
}

}  // namespace

TEST(SelectiveAddLists, AddCopiesTheSelectedTextsInListOrder) {
  const std::vector<std::string> source{"/p/a.jpg", "/p/b.jpg", "/p/a.jpg", "/p/c.jpg"};
  // Rows 0 and 2 hold the same text and both are copied; duplicates are not merged.
  EXPECT_EQ(addedTexts(source, {0, 2, 3}), (std::vector<std::string>{"/p/a.jpg", "/p/a.jpg", "/p/c.jpg"}));
  EXPECT_TRUE(addedTexts(source, {}).empty());
  EXPECT_EQ(addedTexts(source, {-1, 1, 4}), (std::vector<std::string>{"/p/b.jpg"})) << "rows outside are skipped";
}

TEST(SelectiveAddLists, SubTakesOneFirstExactMatchPerSelectedText) {
  // "a" stands at rows 0 and 4, so selecting both asks for two removals; "A" at row 2 is a
  // different text.
  const std::vector<std::string> source{"a", "b", "A", "c", "a"};
  struct Case {
    const char* what;
    std::vector<std::string> target;
    std::vector<int> selected;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"added twice, one Sub leaves one of each", {"a", "b", "a", "b"}, {0, 1}, {"a", "b"}},
      {"the first occurrence goes, not a later one", {"x", "a", "y", "a"}, {0}, {"x", "y", "a"}},
      {"a text selected twice takes two", {"a", "a", "a"}, {0, 4}, {"a"}},
      {"case counts", {"a", "A"}, {2}, {"a"}},
      {"a text the target lacks takes nothing", {"a", "b"}, {3}, {"a", "b"}},
      {"more selected than present empties", {"a"}, {0, 4}, {}},
      {"no selection takes nothing", {"a", "b"}, {}, {"a", "b"}},
      {"an empty target stays empty", {}, {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the target x, a, y, a with row 0 selected, the text "a" is first found at row 1, so the
    // result is {1}.
    std::vector<int> rows = subtractedRows(c.target, source, c.selected);
    // The helper above relies on this order when it erases from the back.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(without(c.target, rows), c.left);
  }
}
