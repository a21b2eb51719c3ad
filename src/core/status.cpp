/*
 * Puts texts on the info bar, shows messages to the user, numbers objects from a counter file and
 * keeps the lines of the status board. The image text is joined from a remembered name and size,
 * so either can change alone. Board texts come in through info and message, which find or append a
 * line, escape its text and pass it to the attached view; each tick then counts message lines down
 * and drops the expired ones. GatheredBoardView forwards a first change at once and holds those
 * that follow until its tick.
 */
#include "core/status.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/idle_completions.h"
#include "core/paths.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"

namespace k5 {

InfoBar* _infoBar = nullptr;
UserMessageSink _userMessageSink = nullptr;
forsoka* _forsoka = nullptr;

namespace {

int taskCount = 0;
std::string imageNameP;
std::string imageSizeP;

std::string format(const char* fmt, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

}  // namespace

// A null text leaves that part of the bar as it is; an empty one blanks it.
void setItems(const char* imageText, const char* infoText) {
  if (!_infoBar) return;
  if (imageText) _infoBar->setImageText(imageText);
  if (infoText) _infoBar->setInfoText(infoText);
}

// The count is held at zero, so a surplus decrement cannot hide tasks started later. Whenever it
// stands at zero after a change, the idle completions are drained, after the bar has been updated.
void tasksDelta(int delta) {
  taskCount += delta;
  if (taskCount < 0) taskCount = 0;
  if (_infoBar) _infoBar->setTasksText(format("%d tasks", taskCount));
  if (taskCount == 0) drainIdleCompletions();
}

int runningTasks() { return taskCount; }

std::string appendString(const std::string& text, const std::string& more) { return text + more; }

void showInfo(const std::string& text) { setItems(nullptr, text.c_str()); }

void showDimensions(int w, int h) { showInfo(format("%d x %d", w, h)); }

void showImageName(const std::string& name) {
  // Cut at 127 bytes, which bounds the name for both texts built from it.
  imageNameP = name.substr(0, 127);
  std::string text;
  if (!imageNameP.empty()) text = imageSizeP.empty() ? imageNameP : imageNameP + " (" + imageSizeP + ")";
  setItems(text.c_str(), nullptr);
}

// 9999 gives "9999", 15000 gives "14.6K" (150000 / 1024 is 146, whose last digit is the tenth) and
// 921600 gives "900K". Tenths are cut, not rounded.
std::string imageSizeText(std::int64_t n) {
  if (n < 10000) return format("%lld", static_cast<long long>(n));
  if (n < 100000) return format("%lld.%lldK", static_cast<long long>(n / 1024), static_cast<long long>((n * 10 / 1024) % 10));
  return format("%lldK", static_cast<long long>(n / 1024));
}

void showImageSize(int w, int h, int bitsPerPixel) {
  // A 48-bit image of 20,000 × 20,000 pixels is 2.4 GB: the product needs 64 bits.
  std::int64_t n = static_cast<std::int64_t>(w) * h * bitsPerPixel / 8;
  // 640 x 480 at 24 bits is 921600 bytes, remembered as "640x480x24,900K".
  imageSizeP = format("%dx%dx%d,", w, h, bitsPerPixel) + imageSizeText(n);
  std::string text = imageNameP + " (" + imageSizeP + ")";
  setItems(text.c_str(), nullptr);
}

// Forgets the remembered parts; the bar keeps its text until the next call that sets it.
void clearImageTexts() {
  imageNameP.clear();
  imageSizeP.clear();
}

// The last number given out is kept in oi.dat as four bytes, lowest first: 01 02 00 00 is 513, and
// the next call returns 514. Without a file the first number is 1.
std::optional<std::int32_t> nextObjectIndex(const std::string& folder) {
  std::string path = fullName(folder, "oi.dat");
  std::uint32_t counter = 0;
  if (pf::fileExists(path)) {
    auto bytes = pf::readFile(path);
    // An unreadable or short file fails the call; starting again from 0 would give out numbers
    // already in use.
    if (!bytes || bytes->size() < 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
    counter = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  // 0x7fffffff is the last number given out, so the result stays positive as a signed 32-bit
  // value.
  if (counter >= 0x7fffffffu) return std::nullopt;
  ++counter;
  unsigned char out[4] = {static_cast<unsigned char>(counter), static_cast<unsigned char>(counter >> 8),
                          static_cast<unsigned char>(counter >> 16), static_cast<unsigned char>(counter >> 24)};
  // The number is returned only once it is stored; otherwise a later call could return it again.
  if (!pf::writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(out), 4))) return std::nullopt;
  return static_cast<std::int32_t>(counter);
}

void showUserMessage(const std::string& title, const std::string& text, int helpId) {
  if (_userMessageSink) {
    _userMessageSink(title, text, helpId);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void tellActionGivenUp(const std::string& title, const std::string& text) { tellActionGivenUp(title, text, text); }

// Every call writes to the board, but one box at most waits or is open: a burst of failures gives
// many lines and a single box.
void tellActionGivenUp(const std::string& title, const std::string& boardText, const std::string& text) {
  static std::atomic<bool> boxWaiting{false};
  // Telling needs a little memory too; what cannot be told goes to the standard error stream.
  try {
    if (_forsoka) _forsoka->message(boardText);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n", boardText.c_str());
  }
  // The exchange tests and sets the flag in one step, so of two threads arriving together just one
  // goes on.
  if (boxWaiting.exchange(true)) return;
  // Title and text are captured by copy, since the posted call may run after this function has
  // returned.
  auto show = [title, text] {
    try {
      showUserMessage(title, text);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    boxWaiting = false;
  };
  bool posted = false;
  try {
    posted = pf::post(show);
  } catch (const std::bad_alloc&) {
  }
  // When posting failed, the box is shown from here, which also resets boxWaiting; left set, it
  // would hold back every later box.
  if (!posted) show();
}

void tellNotEnoughMemory(const std::string& text) { tellActionGivenUp(kNotEnoughMemoryTitle, text); }
void tellNotEnoughMemory(const std::string& boardText, const std::string& boxText) {
  tellActionGivenUp(kNotEnoughMemoryTitle, boardText, boxText);
}

void GatheredBoardView::clearRows() { change({Kind::Clear, 0, {}, {}}); }
void GatheredBoardView::addRow(const std::string& text) { change({Kind::Add, 0, text, {}}); }
void GatheredBoardView::setRow(int row, const std::string& text) { change({Kind::Set, row, text, {}}); }
void GatheredBoardView::removeRow(int row) { change({Kind::Remove, row, {}, {}}); }
void GatheredBoardView::removeRows(const std::vector<int>& rows) { change({Kind::RemoveMany, 0, {}, rows}); }

// The first change after a quiet spell is passed on directly and starts gathering; later ones
// queue until flush or tick.
void GatheredBoardView::change(Change c) {
  if (gathering_) {
    // Rows cleared make every change before them moot.
    if (c.kind == Kind::Clear) pending_.clear();
    pending_.push_back(std::move(c));
    return;
  }
  pass(c);
  gathering_ = passedSinceTick_ = true;
}

void GatheredBoardView::pass(const Change& c) {
  switch (c.kind) {
    case Kind::Clear: shown_.clearRows(); break;
    case Kind::Add: shown_.addRow(c.text); break;
    case Kind::Set: shown_.setRow(c.row, c.text); break;
    case Kind::Remove: shown_.removeRow(c.row); break;
    case Kind::RemoveMany: shown_.removeRows(c.rows); break;
  }
}

void GatheredBoardView::flush() {
  // In order: each change's row is counted after those before it.
  for (const Change& c : pending_) pass(c);
  if (!pending_.empty()) passedSinceTick_ = true;
  pending_.clear();
}

void GatheredBoardView::tick() {
  flush();
  // Gathering goes on while changes were passed since the last tick. A full interval without one
  // ends it, and the next change goes straight through again.
  gathering_ = passedSinceTick_;
  passedSinceTick_ = false;
}

forsoka::forsoka() { _forsoka = this; }

forsoka::~forsoka() {
  // A newer board may have taken the global over; it must not be cleared then.
  if (_forsoka == this) _forsoka = nullptr;
  if (_ticker) _ticker->unregisterMe(this);
}

// Keys map to sequence numbers rather than rows, because rows shift when lines above them leave.
// Gives -1 for an unknown key.
int forsoka::findKey(std::uint64_t key) const {
  auto it = keyed_.find(key);
  return it == keyed_.end() ? -1 : rowOf(it->second);
}

// The view gets an empty row to match the new line; the caller sets the text and then calls show.
int forsoka::appendLine() {
  lines_.emplace_back();
  lines_.back().seq = ++lastSeq_;
  if (view_) view_->addRow("");
  return static_cast<int>(lines_.size()) - 1;
}

int forsoka::rowOf(std::uint64_t seq) const {
  // Lines are appended in sequence order and leave from anywhere, so the order stays sorted.
  auto it = std::lower_bound(lines_.begin(), lines_.end(), seq, [](const Line& l, std::uint64_t s) { return l.seq < s; });
  return it != lines_.end() && it->seq == seq ? static_cast<int>(it - lines_.begin()) : -1;
}

void forsoka::show(int row) {
  if (view_) view_->setRow(row, lines_[static_cast<std::size_t>(row)].text);
}

std::string boardLineText(std::string_view text) {
  // A file name may hold any byte but '/' and NUL: a line break or a control character in one would
  // break the board's line or reach the display raw. They are shown escaped; the line is cut at its
  // room, never inside an escape or a UTF-8 sequence.
  std::string out;
  out.reserve(std::min(text.size(), forsoka::kMaxText));
  for (std::size_t i = 0; i < text.size();) {
    // Unsigned, because bytes from 0x80 up could otherwise be negative and pass for control
    // characters.
    const auto c = static_cast<unsigned char>(text[i]);
    char unit[8];
    std::size_t n = 1;
    if (c == '\n' || c == '\t' || c == '\r') {
      unit[0] = '\\';
      unit[1] = c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
      n = 2;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(unit, sizeof unit, "\\x%02x", c);
      n = 4;
    } else {
      // A whole UTF-8 sequence (or one stray byte) goes in one piece.
      n = 1;
      // A lead byte takes up to three continuation bytes with it: E2 82 AC is added as one unit of
      // three or not at all.
      if (c >= 0xC0)
        while (i + n < text.size() && n < 4 && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      if (out.size() + n > forsoka::kMaxText) break;
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (out.size() + n > forsoka::kMaxText) break;
    out.append(unit, n);
    ++i;
  }
  return out;
}

// A known key rewrites its line in place; key 0 appends a new line each time.
void forsoka::info(std::uint64_t key, const std::string& text) {
  int row = key ? findKey(key) : -1;
  if (row < 0) {
    row = appendLine();
    lines_.back().key = key;
    if (key) keyed_[key] = lines_.back().seq;
  }
  lines_[static_cast<std::size_t>(row)].text = boardLineText(text);
  show(row);
}

void forsoka::message(std::uint64_t key, const std::string& text) {
  int row = key ? findKey(key) : -1;
  if (row < 0) row = appendLine();
  Line& line = lines_[static_cast<std::size_t>(row)];
  // The line gives up its key and becomes a message that expires, so a later info with that key
  // starts a new line.
  if (line.key) keyed_.erase(line.key);
  line.key = 0;
  // 10 to 15 ticks, as the remainder is 0 to 5.
  line.ticksLeft = random_.next() % 6 + 10;
  line.text = boardLineText(text);
  show(row);
}

void forsoka::setControlWindow(BoardView* view) {
  // A newly attached view is cleared and filled with the present lines, so its rows match lines_
  // from the start; null detaches.
  view_ = view;
  if (!view_) return;
  view_->clearRows();
  for (const auto& line : lines_) view_->addRow(line.text);
}

void forsoka::doAction(const std::string& action) {
  if (action == "tickInit" && _ticker) _ticker->registerMe(this, 40);
}

void forsoka::onIntuitick() {
  // A walk of thousands of files puts a line on the board for each, and they expire together: they
  // leave in one pass and the view drops them in one step. Expiring lines are messages, which have
  // no key.
  std::vector<int> expired;
  std::size_t kept = 0;
  for (std::size_t row = 0; row < lines_.size(); ++row) {
    Line& line = lines_[row];
    // Lines whose count is 0 are not counted down and stay.
    if (line.ticksLeft > 0 && --line.ticksLeft == 0) {
      expired.push_back(static_cast<int>(row));
      continue;
    }
    // Kept lines close up in order, which rowOf's binary search depends on. With rows 1 and 3 of
    // five expiring, row 2 moves to 1 and row 4 to 2, and kept ends at 3.
    if (kept != row) lines_[kept] = std::move(line);
    ++kept;
  }
  if (expired.empty()) return;
  lines_.resize(kept);
  // The row numbers are ascending and counted as they were before any line left.
  if (view_) view_->removeRows(expired);
}

}  // namespace k5
