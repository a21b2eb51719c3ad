#pragma once
// What the Selective Add window's buttons do to its two lists, on the texts alone: the window shows
// the result. Both lists may hold the same text more than once.

#include <string>
#include <vector>

namespace k5 {

// "Add": copies of the selected rows' texts, in list order. Rows outside the list are skipped.
std::vector<std::string> addedTexts(const std::vector<std::string>& source, const std::vector<int>& selected);

// "Sub": the target rows that go, ascending. Every selected source text takes away one exact
// (case-sensitive) match, the first one left in the target list; a text selected k times takes
// away its first k occurrences, and a text the target list lacks takes nothing.
std::vector<int> subtractedRows(const std::vector<std::string>& target, const std::vector<std::string>& source,
                                const std::vector<int>& selected);

}  // namespace k5
