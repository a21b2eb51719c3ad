#pragma once
// The search column table asearch.txt of a database folder: a text file the user (or another tool)
// writes and the comprehensive search only reads. Its first line is the head, '|'-separated; every
// field after the first names a column as TYPE, an optional second TYPE, '-' and the name
// ("$$-Price", "#-Pages", "M-Keywords"). The rows after the head do not affect the program.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

struct SearchColumn {
  std::string name;  // valid UTF-8: a byte that starts no character reads as U+FFFD
  char type = 0;     // '$', 'F', '#', 'M', or 0 when untyped
  bool ranged = false;
};

struct SearchColumnTable {
  std::string text;  // the file's text up to its first NUL
  std::vector<SearchColumn> columns;
};

// A longer file is read only this far.
inline constexpr std::size_t kSearchColumnBytes = 1 << 20;

// The lines of a text: a line ends at LF or CR, and after it at most one LF, one CR, one LF and one
// CR, in that order, count as its end (LF, CR, CR LF and LF CR all end one line).
std::vector<std::string_view> searchColumnLines(std::string_view text);
std::vector<SearchColumn> parseSearchColumnHead(std::string_view head);
SearchColumnTable parseSearchColumns(std::string_view text);
// The table of a file: nullopt when it is missing, unreadable or no regular file (a FIFO is never
// waited on).
std::optional<SearchColumnTable> loadSearchColumns(const std::string& path);

}  // namespace k5
