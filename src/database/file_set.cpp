// File-set expressions: "folder/pattern" operands, "DB:/pattern" for the connected database, combined
// by set operators. An operand that is followed by an operator stands in parentheses; operators group
// from the right: "(A) | (B) - C" is A or (B minus C).

#include <cctype>
#include <vector>

#include "core/paths.h"
#include "database/database.h"
#include "database/file_list.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

enum class Op { None, And, Or, Sub, Dif };

struct Operand {
  bool negate = false;
  std::string folder;
  std::string pattern;
};

bool equalsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The separator is the last '/' that is not the first character; "/x" is the root's x, and an operand
// without '/' splits at its drive part's ':'.
Operand split(std::string_view text) {
  Operand o;
  std::size_t slash = text.rfind('/');
  if (slash != std::string_view::npos && slash > 0) {
    o.folder = std::string(text.substr(0, slash));
    o.pattern = std::string(text.substr(slash + 1));
  } else if (slash == 0) {
    o.folder = "/";
    o.pattern = std::string(text.substr(1));
  } else if (std::size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0) {
    o.folder = std::string(text.substr(0, colon));
    o.pattern = std::string(text.substr(colon + 1));
  } else {
    o.pattern = std::string(!text.empty() && text[0] == ':' ? text.substr(1) : text);
  }
  return o;
}

// An operator word stands alone: a blank, '(' or the end follows it ("order" is no operator).
Op readOperator(std::string_view text, std::size_t& at) {
  std::string_view rest = text.substr(at);
  auto take = [&](std::size_t n, Op op) {
    at += n;
    return op;
  };
  if (rest.substr(0, 2) == "&&") return take(2, Op::And);
  if (rest.substr(0, 2) == "||") return take(2, Op::Or);
  if (!rest.empty()) {
    switch (rest[0]) {
      case '&': return take(1, Op::And);
      case '|': return take(1, Op::Or);
      case '-': return take(1, Op::Sub);
      case '~': return take(1, Op::Dif);
      default: break;
    }
  }
  static const struct {
    const char* word;
    Op op;
  } kWords[] = {{"or", Op::Or}, {"and", Op::And}, {"sub", Op::Sub}, {"dif", Op::Dif}};
  for (const auto& w : kWords) {
    std::size_t n = std::char_traits<char>::length(w.word);
    if (rest.size() < n || !equalsFolded(rest.substr(0, n), w.word)) continue;
    if (rest.size() > n && rest[n] != ' ' && rest[n] != '(') continue;
    return take(n, w.op);
  }
  return Op::None;
}

void evaluateOperand(const Operand& o, ZazFileList& out, const std::uint8_t* bits, std::size_t bitBytes, bool description) {
  out.setNegate(o.negate);
  if (equalsFolded(o.folder, "DB:")) {
    ZazDatabase* db = connectedDatabase();
    if (!db) {
      out.setNegate(false);
      return;
    }
    ZazFileList found;
    // "!DB:/*.gif": every catalogued file but the GIFs.
    db->files().matchFile(o.negate ? std::string_view("*") : std::string_view(o.pattern), found, bits, bitBytes, description);
    out.become(found);
    if (o.negate) out.filterBy(o.pattern);
    out.setNegate(false);
    return;
  }
  ZazDirectory listing(o.folder.empty() ? pf::currentFolder() : o.folder);
  out.become(*listing.list());
  out.filterBy(o.pattern);
}

}  // namespace

ZazFileList::ZazFileList(std::string_view e, const std::uint8_t* bits, std::size_t bitBytes, bool descriptionRequired) {
  allocate(0, 0);
  // The operands and the operators between them, read left to right without recursion.
  std::vector<Operand> operands;
  std::vector<Op> ops;
  std::size_t at = 0;
  for (;;) {
    bool negate = at < e.size() && e[at] == '!';
    if (negate) ++at;
    bool parenthesis = at < e.size() && e[at] == '(';
    if (parenthesis) ++at;
    std::size_t close = e.find(')', at);
    Operand o = split(e.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at));
    o.negate = negate;
    operands.push_back(std::move(o));
    if (!parenthesis || close == std::string_view::npos) break;
    at = close + 1;
    while (at < e.size() && e[at] == ' ') ++at;
    Op op = readOperator(e, at);
    if (op == Op::None) break;
    while (at < e.size() && e[at] == ' ') ++at;
    ops.push_back(op);
  }

  // From the right: the result so far is the right operand of the operator before it.
  ZazFileList right;
  for (std::size_t k = operands.size(); k-- > 0;) {
    ZazFileList left;
    // Every database operand is restricted alike: "(DB:/a*) | (DB:/b*)" must not bring in b-files
    // that the bits exclude.
    evaluateOperand(operands[k], left, bits, bitBytes, descriptionRequired);
    if (k + 1 < operands.size()) {
      switch (ops[k]) {
        case Op::And: left.and_(right); break;
        case Op::Or: left.or_(right); break;
        case Op::Sub: left.sub(right); break;
        case Op::Dif: left.dif(right); break;
        case Op::None: break;
      }
    }
    right.become(left);
  }
  become(right);
  sortKey_ = "name";
  negate_ = false;
}

}  // namespace k5
