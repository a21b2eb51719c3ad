#pragma once
// What the comprehensive and quick searches do, apart from their windows: the comprehensive
// search's Perform (attribute states, a file-set expression and a description pattern), its two
// sides with the set operations and the two stacks of saved lists, the layout of its attribute
// boxes; the quick search's catalogue match.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/file_list.h"
#include "platform/gfx/geometry.h"

namespace k5 {

class ZazBitManager;
class ZazDatabase;
class ZazFileManager;

// Shown when a search needs the database and none is connected.
inline constexpr const char* kNoDatabaseText = "No image database is connected.";

enum class BoxState { Indeterminate, Checked, Cleared };

struct AttributeBox {
  std::string name;
  BoxState state = BoxState::Indeterminate;
};

struct PerformRequest {
  std::string expression;
  std::string description;
  std::vector<AttributeBox> boxes;
  bool f14 = true;
};

struct PerformResult {
  std::unique_ptr<ZazFileList> list;  // null when the search did not run
  std::string status;                 // why it did not run
};

// The objects 0 to n − 1 that every determinate box agrees with, one bit each (bit k of byte k / 8,
// least significant first); object 0 always. A box's bit set may be shorter than n: the missing bits
// read as clear. nullopt with *status naming the box when its attribute no longer exists.
std::optional<std::vector<std::uint8_t>> allowedObjects(const ZazBitManager& bits, const std::vector<AttributeBox>& boxes,
                                                        std::int32_t n, std::string* status);
// The allowed set over every object of the database's index.
std::optional<std::vector<std::uint8_t>> allowedObjects(ZazDatabase& db, const std::vector<AttributeBox>& boxes,
                                                        std::string* status);
// A description the pattern accepts: not empty, and matched with letter case counting.
bool descriptionMatches(std::string_view description, std::string_view pattern);
// Perform against a database: f14 is set from the request first. Every database term of the
// expression is restricted to the allowed objects (and to described ones when a pattern is given);
// entries listed from disk do not pass a description pattern.
PerformResult performSearch(ZazDatabase* db, const PerformRequest& request);
// The part of Perform after the allowed set, safe on a worker while the caller holds
// databaseGate() shared: it reads the catalogue under the catalogue's own lock.
std::unique_ptr<ZazFileList> searchList(ZazDatabase& db, std::string_view expression, std::string_view description,
                                        const std::vector<std::uint8_t>& allowed);

// The quick search: every catalogued file whose name matches the pattern, f14 set first.
PerformResult quickSearch(ZazDatabase* db, std::string_view pattern, bool f14Flag);

// Attribute boxes in rows of columns cells from the top left of the canvas.
struct BoxLayout {
  int columns = 1;
  pf::Size canvas;
  std::vector<pf::Rect> boxes;  // canvas coordinates, origin at the lower left
};
BoxLayout attributeBoxLayout(int count, int viewportWidth, int viewportHeight);

// The push buttons of the comprehensive search and the actions they send.
enum class SearchButton {
  Perform, LeftPushP, LeftPullP, LeftPushS, LeftPullS, LeftView,
  Add, Sub, And, Dif,
  RightClear, RightPushS, RightPullS, RightPushP, RightPullP, RightView,
};
inline constexpr int kSearchButtons = 16;
struct SearchButtonSpec {
  SearchButton button;
  int id;
  const char* text;
  pf::Rect rect;
  const char* action;
};
extern const std::array<SearchButtonSpec, kSearchButtons> kSearchButtonSpecs;
// The action of a button id; null for any other id.
const char* searchActionOf(int id);

// The two sides of the comprehensive search: the left list (the last result or pull), the right
// list (the accumulator of the set operations) and the two stacks they share, with the states of
// the push buttons and the counters' texts.
class SearchSides {
 public:
  SearchSides();
  bool enabled(SearchButton b) const { return enabled_[static_cast<std::size_t>(b)]; }
  const std::string& leftCounter() const { return leftCounter_; }
  const std::string& rightCounter() const { return rightCounter_; }
  const ZazFileList* left() const { return left_.get(); }
  const ZazFileList* right() const { return right_.get(); }
  std::size_t primaryDepth() const { return primary_.size(); }
  std::size_t secondaryDepth() const { return secondary_.size(); }

  // A Perform's result becomes the left list.
  void setLeft(std::unique_ptr<ZazFileList> list);
  // The side and stack actions and the set operations; false for any other name. An action whose
  // list or stack is missing does nothing.
  bool doAction(std::string_view name);
  // A copy of a side's list for a browser; null when the side has none.
  std::unique_ptr<ZazFileList> copyOf(bool rightSide) const;
  // The names doAction takes.
  static bool handles(std::string_view name);

 private:
  using Stack = std::vector<std::unique_ptr<ZazFileList>>;  // the newest last
  void enable(std::initializer_list<SearchButton> buttons, bool on = true);
  void push(bool rightSide, bool primary);
  void pull(bool rightSide, bool primary);
  void setOperation(std::string_view name);
  void enableRight();

  std::unique_ptr<ZazFileList> left_, right_;
  Stack primary_, secondary_;
  std::array<bool, kSearchButtons> enabled_{};
  std::string leftCounter_ = "---", rightCounter_ = "---";
};

}  // namespace k5
