/*
 * Computes which catalogued objects a search may return, runs the search, and keeps the lists that
 * the user then combines. Perform first folds the attribute boxes into a bit set, then searchList
 * narrows that set by description and matches names against what is left. The quick search goes
 * straight to the name match without such a set. SearchSides holds the resulting lists, and each
 * of its actions also updates the button states and counter texts, so a window only has to read
 * them back. Both searches write the shared f14 before anything else.
 */
#include "browse/search_logic.h"

#include <algorithm>

#include "core/paths.h"
#include "database/bit_manager.h"
#include "database/database.h"
#include "database/file_manager.h"

namespace k5 {

std::optional<std::vector<std::uint8_t>> allowedObjects(const ZazBitManager& bits, const std::vector<AttributeBox>& boxes,
                                                        std::int32_t n, std::string* status) {
  if (n < 1) n = 1;
  const std::size_t bytes = (static_cast<std::size_t>(n) + 7) / 8;
  const std::size_t words = (bytes + 7) / 8;
  // Starts with every object allowed, and each determinate box can only remove some. Working in
  // 64-bit words handles 64 objects per step.
  std::vector<std::uint64_t> allowed(words, ~std::uint64_t{0});
  for (const AttributeBox& box : boxes) {
    if (box.state == BoxState::Indeterminate) continue;
    // An unknown attribute stops the whole search; skipping the box would return files the user
    // meant to exclude.
    if (!bits.hasAttribute(box.name)) {
      if (status) *status = "The attribute \"" + box.name + "\" no longer exists.";
      return std::nullopt;
    }
    std::int32_t count = 0;
    std::vector<std::uint8_t> set = bits.getBitsCloned(box.name, &count);
    // Only the copy's bytes are read; the objects past its end have the bit clear.
    const std::size_t have = std::min(set.size(), bytes);
    const bool required = box.state == BoxState::Checked;
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t word = 0;
      const std::size_t from = w * 8;
      if (from < have) {
        const std::size_t take = std::min<std::size_t>(8, have - from);
        // Bytes are placed by shifting, least significant first, and taken out the same way below,
        // so the result does not depend on the machine's byte order.
        for (std::size_t b = 0; b < take; ++b) word |= std::uint64_t{set[from + b]} << (8 * b);
      }
      // Take n = 10 and a box whose set is the single byte 0x06, so word is 0x0006. Checked keeps
      // objects 1 and 2; cleared keeps all but those two, because the missing second byte reads as
      // clear.
      allowed[w] &= required ? word : ~word;
    }
  }
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(allowed[i / 8] >> (8 * (i % 8)));
  // Set after the boxes have been applied, so that no box can remove object 0.
  out[0] |= 1;
  // Bits past the last object stay clear, so no one reads an object the index does not hold.
  if (unsigned tail = static_cast<unsigned>(n) % 8; tail != 0) out[bytes - 1] &= static_cast<std::uint8_t>((1u << tail) - 1);
  return out;
}

std::optional<std::vector<std::uint8_t>> allowedObjects(ZazDatabase& db, const std::vector<AttributeBox>& boxes,
                                                        std::string* status) {
  // One bit past the index: a manager that does not count the empty entry 0 still has its last
  // object covered, and the store's matcher never reports an id it does not hold.
  return allowedObjects(db.bits(), boxes, db.files().indexEntries() + 1, status);
}

bool descriptionMatches(std::string_view description, std::string_view pattern) {
  // The empty check comes first, so an object without a description is refused even by a pattern
  // that would accept empty text.
  return !description.empty() && match_tiny(description, pattern);
}

PerformResult performSearch(ZazDatabase* db, const PerformRequest& request) {
  PerformResult result;
  // Written before the database check, so f14 changes even when the search does not run.
  f14 = request.f14 ? 1 : 0;
  if (!db) {
    result.status = kNoDatabaseText;
    return result;
  }
  std::optional<std::vector<std::uint8_t>> allowed = allowedObjects(*db, request.boxes, &result.status);
  // The list stays null here, and allowedObjects has already put the reason in the status.
  if (!allowed) return result;
  result.list = searchList(*db, request.expression, request.description, *allowed);
  return result;
}

namespace {

// The pattern of an expression that is one database term and nothing else ("DB:/IMG*"); nullopt for
// any other expression.
std::optional<std::string_view> soleDatabasePattern(std::string_view e) {
  if (e.size() < 4 || (e[0] != 'D' && e[0] != 'd') || (e[1] != 'B' && e[1] != 'b') || e.substr(2, 2) != ":/")
    return std::nullopt;
  std::string_view pattern = e.substr(4);
  // "DB:/IMG*" yields "IMG*", while a further slash or a parenthesis, as in "DB:/A/B", leaves the
  // expression to the general parser. The result is a view into the expression, so it must not
  // outlive it.
  if (pattern.find_first_of("/()") != std::string_view::npos) return std::nullopt;
  return pattern;
}

}  // namespace

std::unique_ptr<ZazFileList> searchList(ZazDatabase& db, std::string_view expression, std::string_view description,
                                        const std::vector<std::uint8_t>& allowed) {
  if (description.empty()) return std::make_unique<ZazFileList>(expression, allowed.data(), allowed.size(), false);
  ZazFileManager& files = db.files();
  // The allowed objects whose description the pattern accepts, judged in id order (the store keeps
  // entry k as object k) before any name is matched: the match then visits only the hits' names.
  const TinyPattern pattern(description);
  const std::vector<std::uint8_t> described = files.describedObjects(
      allowed.data(), allowed.size(), [&pattern](std::string_view text) { return pattern.matches(text); });
  if (std::optional<std::string_view> names = soleDatabasePattern(expression)) {
    auto list = std::make_unique<ZazFileList>();
    // No object left: no name needs matching.
    if (std::any_of(described.begin(), described.end(), [](std::uint8_t b) { return b != 0; }))
      files.matchFile(*names, *list, described.data(), described.size(), true);
    return list;
  }
  auto list = std::make_unique<ZazFileList>(expression, described.data(), described.size(), true);
  // Folder terms are listed from disk, past the allowed set: their entries are judged here (those
  // without an object have no description).
  for (int i = 0; i < list->count(); ++i) {
    ZazFileItem& item = list->item(i);
    // Selection serves as the removal mark here. Every item is set one way or the other, so a
    // selection left from building the list cannot cause a wrong removal.
    item.setSelected(item.oi == 0 || !descriptionMatches(files.fileDesc(item.oi), description));
  }
  list->removeSelected();
  return list;
}

PerformResult quickSearch(ZazDatabase* db, std::string_view pattern, bool f14Flag) {
  PerformResult result;
  f14 = f14Flag ? 1 : 0;
  if (!db) {
    result.status = kNoDatabaseText;
    return result;
  }
  result.list = std::make_unique<ZazFileList>();
  // The null set of length 0 means no restriction by object, unlike a set with all bits clear.
  db->files().matchFile(pattern, *result.list, nullptr, 0, false);
  return result;
}

BoxLayout attributeBoxLayout(int count, int viewportWidth, int viewportHeight) {
  constexpr int kCell = 150, kRow = 29;
  BoxLayout l;
  l.columns = std::max(1, viewportWidth / kCell);
  count = std::max(0, count);
  // Rounds up so that a partly filled row counts. Seven boxes in a 500 by 80 viewport make 3
  // columns and 3 rows, and the canvas grows to 87 high.
  const int rows = (count + l.columns - 1) / l.columns;
  l.canvas = {viewportWidth, std::max(rows * kRow, viewportHeight)};
  int y = l.canvas.height;
  for (int i = 0; i < count; ++i) {
    // y has its origin at the bottom, so it starts at the canvas height and drops at each new row.
    // In that example the rows lie at 58, 29 and 0, and box index 4 is at x 155, y 29.
    if (i % l.columns == 0) y -= kRow;
    l.boxes.push_back({(i % l.columns) * kCell + 5, y, 148, 25});
  }
  return l;
}

using B = SearchButton;

// Rows follow the order of the SearchButton enum. Each action text must match the name its handler
// compares with: SearchSides takes all but "leftPerform", "leftView" and "rightView", which its
// owner has to handle.
const std::array<SearchButtonSpec, kSearchButtons> kSearchButtonSpecs = {{
    {B::Perform, 8418, "Perform", {16, 45, 99, 26}, "leftPerform"},
    {B::LeftPushP, 8419, ">P", {114, 45, 40, 26}, "leftPrimaryPush"},
    {B::LeftPullP, 8420, "<P", {153, 45, 40, 26}, "leftPrimaryPull"},
    {B::LeftPushS, 8421, ">S", {192, 45, 40, 26}, "leftSecondaryPush"},
    {B::LeftPullS, 8422, "<S", {231, 45, 40, 26}, "leftSecondaryPull"},
    {B::LeftView, 8423, "View", {195, 16, 76, 26}, "leftView"},
    {B::Add, 8424, "Add", {324, 45, 60, 26}, "add"},
    {B::Sub, 8425, "Sub", {383, 45, 60, 26}, "sub"},
    {B::And, 8426, "And", {324, 19, 60, 26}, "and"},
    {B::Dif, 8427, "Xor", {383, 19, 60, 26}, "xor"},
    {B::RightClear, 8430, "Clear", {485, 45, 71, 26}, "rightClear"},
    {B::RightPushS, 8431, ">S", {555, 45, 40, 26}, "rightSecondaryPush"},
    {B::RightPullS, 8432, "<S", {594, 45, 40, 26}, "rightSecondaryPull"},
    {B::RightPushP, 8433, ">P", {633, 45, 40, 26}, "rightPrimaryPush"},
    {B::RightPullP, 8434, "<P", {672, 45, 40, 26}, "rightPrimaryPull"},
    {B::RightView, 8435, "View", {636, 16, 76, 26}, "rightView"},
}};

const char* searchActionOf(int id) {
  for (const SearchButtonSpec& s : kSearchButtonSpecs)
    if (s.id == id) return s.action;
  return nullptr;
}

namespace {

std::string countText(const ZazFileList* list) { return list ? std::to_string(list->count()) : "---"; }

}  // namespace

// With no lists yet, only Perform has something to do; the other buttons come on as lists and
// stack entries appear.
SearchSides::SearchSides() { enabled_[static_cast<std::size_t>(B::Perform)] = true; }

void SearchSides::enable(std::initializer_list<SearchButton> buttons, bool on) {
  for (SearchButton b : buttons) enabled_[static_cast<std::size_t>(b)] = on;
}

// Expects a list: the buttons turned on here all act on the left one.
void SearchSides::setLeft(std::unique_ptr<ZazFileList> list) {
  left_ = std::move(list);
  leftCounter_ = countText(left_.get());
  enable({B::LeftPushP, B::LeftPushS, B::LeftView, B::Add, B::Sub, B::And, B::Dif});
}

void SearchSides::enableRight() { enable({B::RightPushP, B::RightPushS, B::RightView, B::RightClear}); }

// Saves a copy, so the side keeps its list and later set operations cannot alter the saved one.
// The stacks are shared, so a push from either side turns on the pull buttons of both.
void SearchSides::push(bool rightSide, bool primary) {
  const ZazFileList* from = rightSide ? right_.get() : left_.get();
  if (!from) return;
  (primary ? primary_ : secondary_).push_back(std::make_unique<ZazFileList>(from));
  if (primary)
    enable({B::LeftPullP, B::RightPullP});
  else
    enable({B::LeftPullS, B::RightPullS});
}

void SearchSides::pull(bool rightSide, bool primary) {
  Stack& stack = primary ? primary_ : secondary_;
  if (stack.empty()) return;
  std::unique_ptr<ZazFileList>& side = rightSide ? right_ : left_;
  // The saved list moves to the side and replaces the list there, which is freed unless it was
  // pushed before.
  side = std::move(stack.back());
  stack.pop_back();
  // Taking the last entry turns off this stack's pull button on both sides, since neither has
  // anything left to pull.
  if (stack.empty()) {
    if (primary)
      enable({B::LeftPullP, B::RightPullP}, false);
    else
      enable({B::LeftPullS, B::RightPullS}, false);
  }
  if (rightSide) {
    enableRight();
    rightCounter_ = countText(right_.get());
  } else {
    // The set operation buttons need no enabling here: a stack can only be filled after some list
    // arrived through setLeft, which turned them on for good.
    enable({B::LeftPushP, B::LeftPushS, B::LeftView});
    leftCounter_ = countText(left_.get());
  }
}

void SearchSides::setOperation(std::string_view name) {
  if (!left_) return;
  // The right side accumulates, so the first operation, or the first after a clear, starts from an
  // empty list.
  if (!right_) {
    right_ = std::make_unique<ZazFileList>();
    enableRight();
  }
  // Both lists are brought into the same order before they are combined. This reorders the left
  // list too, so a later push or view of it shows the sorted order.
  left_->sort(nullptr);
  right_->sort(nullptr);
  if (name == "add")
    right_->or_(*left_);
  else if (name == "sub")
    right_->sub(*left_);
  else if (name == "and")
    right_->and_(*left_);
  else
    right_->dif(*left_);
  rightCounter_ = countText(right_.get());
}

namespace {

// doAction reads side, stack and direction out of the push and pull names, so a new one must keep
// the same pattern.
constexpr std::string_view kSideActions[] = {
    "leftPrimaryPush", "rightPrimaryPush", "leftSecondaryPush", "rightSecondaryPush",
    "leftPrimaryPull", "rightPrimaryPull", "leftSecondaryPull", "rightSecondaryPull",
    "add",             "sub",              "and",               "xor",
    "rightClear",
};

}  // namespace

bool SearchSides::handles(std::string_view name) {
  return std::find(std::begin(kSideActions), std::end(kSideActions), name) != std::end(kSideActions);
}

bool SearchSides::doAction(std::string_view name) {
  // This check also protects the slicing below: with a name shorter than four characters, size() -
  // 4 would wrap around and substr would throw.
  if (!handles(name)) return false;
  if (name == "rightClear") {
    if (!right_) return true;
    // Only the right list goes; both stacks keep their entries, so a pull can fill the side again.
    right_.reset();
    enable({B::RightPushP, B::RightPushS, B::RightView, B::RightClear}, false);
    rightCounter_ = "---";
  } else if (name == "add" || name == "sub" || name == "and" || name == "xor") {
    setOperation(name);
  } else {
    // "rightSecondaryPull" gives rightSide true and primary false, and its last four letters are
    // not "Push", so it pulls from the secondary stack into the right side.
    const bool rightSide = name.substr(0, 5) == "right";
    const bool primary = name.find("Primary") != std::string_view::npos;
    if (name.substr(name.size() - 4) == "Push")
      push(rightSide, primary);
    else
      pull(rightSide, primary);
  }
  // True means the name was recognised, even when a missing list or an empty stack left nothing to
  // do.
  return true;
}

// The caller owns the copy, so later actions on the sides do not reach a browser that shows it.
std::unique_ptr<ZazFileList> SearchSides::copyOf(bool rightSide) const {
  const ZazFileList* from = rightSide ? right_.get() : left_.get();
  return from ? std::make_unique<ZazFileList>(from) : nullptr;
}

}  // namespace k5
