/*
 * Turns the text of a search column file into a table of typed, named columns. Loading reads a
 * bounded part of the file, cuts it at the first NUL, splits it into lines and parses only the
 * first. The line views point into the text passed in, which must outlive them, while column names
 * are copies.
 */
#include "browse/search_columns.h"

#include "core/paths.h"
#include "platform/os/files.h"

namespace k5 {

std::vector<std::string_view> searchColumnLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\n\r", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end;
    // Each character is tried once, in this order, so two LFs also end a single line: "a\n\nb"
    // gives "a" and "b", and only a third LF adds an empty line.
    for (char c : {'\n', '\r', '\n', '\r'})
      if (at < text.size() && text[at] == c) ++at;
  }
  return lines;
}

std::vector<SearchColumn> parseSearchColumnHead(std::string_view head) {
  std::vector<SearchColumn> columns;
  std::size_t bar = head.find('|');
  if (bar == std::string_view::npos) return columns;
  std::size_t at = bar + 1;
  for (;;) {
    SearchColumn c;
    char t = at < head.size() ? head[at] : 0;
    if (t == '$' || t == 'F' || t == '#' || t == 'M') {
      c.type = t;
      c.ranged = t != 'M' && at + 1 < head.size() && head[at + 1] == t;
    }
    // The name follows the first '-' of the field's first four characters. The skip runs over a
    // '|' too (so "$|#-Pages" is one column), but never past the line's end.
    std::size_t p = at;
    // In "$$-Price" the skip stops at the dash and the name is "Price"; without a dash four
    // characters go, so "Pages" leaves "s".
    for (int k = 0; k < 3 && p < head.size() && head[p] != '-'; ++k) ++p;
    if (p < head.size()) ++p;
    std::size_t end = head.find('|', p);
    c.name = validUtf8(head.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
    columns.push_back(std::move(c));
    // Testing for the end after the push means a head ending in '|' still yields a last, untyped
    // column with an empty name.
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return columns;
}

SearchColumnTable parseSearchColumns(std::string_view text) {
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  SearchColumnTable table;
  table.text = std::string(text);
  std::vector<std::string_view> lines = searchColumnLines(table.text);
  if (!lines.empty()) table.columns = parseSearchColumnHead(lines.front());
  return table;
}

std::optional<SearchColumnTable> loadSearchColumns(const std::string& path) {
  std::optional<std::string> bytes = pf::readRegularFileHead(path, kSearchColumnBytes);
  if (!bytes) return std::nullopt;
  return parseSearchColumns(*bytes);
}

}  // namespace k5
