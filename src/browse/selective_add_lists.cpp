#include "browse/selective_add_lists.h"

#include <string_view>
#include <unordered_map>

namespace k5 {

std::vector<std::string> addedTexts(const std::vector<std::string>& source, const std::vector<int>& selected) {
  std::vector<std::string> texts;
  texts.reserve(selected.size());
  for (int row : selected)
    if (row >= 0 && static_cast<std::size_t>(row) < source.size()) texts.push_back(source[static_cast<std::size_t>(row)]);
  return texts;
}

std::vector<int> subtractedRows(const std::vector<std::string>& target, const std::vector<std::string>& source,
                                const std::vector<int>& selected) {
  // Each selected text removes the first match still in the list, whatever order the selected
  // rows are taken in: so a text selected k times removes its first k occurrences. Counting them
  // keeps a Sub of thousands of rows one pass over each list.
  std::unordered_map<std::string_view, int> wanted;
  wanted.reserve(selected.size());
  for (int row : selected)
    if (row >= 0 && static_cast<std::size_t>(row) < source.size()) ++wanted[source[static_cast<std::size_t>(row)]];
  std::vector<int> rows;
  if (wanted.empty()) return rows;
  for (std::size_t i = 0; i < target.size(); ++i) {
    auto it = wanted.find(target[i]);
    if (it == wanted.end() || it->second == 0) continue;
    --it->second;
    rows.push_back(static_cast<int>(i));
  }
  return rows;
}

}  // namespace k5
