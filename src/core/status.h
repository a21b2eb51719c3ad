#pragma once
// Status output: the main window's info bar, the running-task count and the status board.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/random15.h"
#include "core/ticker.h"

namespace k5 {

// The three fields of the main window's info bar. The shell implements it; without one the info-bar
// helpers do nothing.
class InfoBar {
 public:
  virtual ~InfoBar() = default;
  virtual void setImageText(const std::string& text) = 0;
  virtual void setInfoText(const std::string& text) = 0;
  virtual void setTasksText(const std::string& text) = 0;
};
extern InfoBar* _infoBar;

// A null text leaves its field alone.
void setItems(const char* imageText, const char* infoText);
void tasksDelta(int delta);
int runningTasks();

void showInfo(const std::string& text);
void showDimensions(int w, int h);
void showImageName(const std::string& name);
void showImageSize(int w, int h, int bitsPerPixel);
// Empties the remembered image name and size texts (a new main window starts without them).
void clearImageTexts();
inline void taskStarted() { tasksDelta(+1); }
inline void taskEnded() { tasksDelta(-1); }
std::string appendString(const std::string& text, const std::string& more);
// The size text of showImageSize ("%d", "%d.%dK" or "%dK").
std::string imageSizeText(std::int64_t bytes);

// The next object id of a database folder from its counter file "oi.dat" (a missing file starts
// at 0). nullopt when the counter cannot be read or written back: an id handed out without being
// recorded would be handed out again.
std::optional<std::int32_t> nextObjectIndex(const std::string& folder);

// A message for the user in a message box: the shell shows it on the presentation thread (a worker
// waits until it is dismissed); without a shell it goes to the standard error stream.
using UserMessageSink = void (*)(const std::string& title, const std::string& text, int helpId);
extern UserMessageSink _userMessageSink;
void showUserMessage(const std::string& title, const std::string& text, int helpId = 0);

// An action refused for want of memory. The text goes to the status board at once and into a message
// box once the event being handled is over (a paint or a pointer move must not wait inside a box
// while it holds the picture); while one such box waits or shows, further refusals go to the board
// only. Without an event loop the box comes at once.
constexpr const char* kNotEnoughMemoryTitle = "Not enough memory";
void tellNotEnoughMemory(const std::string& text);
// The same with a board line of its own, where the board has a fixed text and the box says more.
void tellNotEnoughMemory(const std::string& boardText, const std::string& boxText);
// The same for any action that failed and was given up, in a box with this title.
void tellActionGivenUp(const std::string& title, const std::string& text);
void tellActionGivenUp(const std::string& title, const std::string& boardText, const std::string& boxText);

// What the status board is shown in: the control window's list.
class BoardView {
 public:
  virtual ~BoardView() = default;
  virtual void clearRows() = 0;
  virtual void addRow(const std::string& text) = 0;
  virtual void setRow(int row, const std::string& text) = 0;
  virtual void removeRow(int row) = 0;
  // The rows, in rising order, in one step; by default one by one, last first.
  virtual void removeRows(const std::vector<int>& rows) {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) removeRow(*it);
  }
};

// A board view that passes the board's changes on to the one shown, at once while the board is
// quiet, and gathered while it is busy: a change opens a gathering that the next tick() passes on
// whole; a tick with nothing to pass on ends it. A folder being catalogued changes the board hundreds
// of times a second; shown this way its list is redrawn a few times a second, not after each change.
class GatheredBoardView : public BoardView {
 public:
  explicit GatheredBoardView(BoardView& shown) : shown_(shown) {}
  void clearRows() override;
  void addRow(const std::string& text) override;
  void setRow(int row, const std::string& text) override;
  void removeRow(int row) override;
  void removeRows(const std::vector<int>& rows) override;
  // Passes on what was gathered; the gathering stays open.
  void flush();
  // Passes on what was gathered; ends the gathering when there was nothing.
  void tick();
  bool gathering() const { return gathering_; }
  std::size_t pending() const { return pending_.size(); }

 private:
  enum class Kind { Clear, Add, Set, Remove, RemoveMany };
  struct Change {
    Kind kind;
    int row;
    std::string text;
    std::vector<int> rows;  // RemoveMany's
  };
  void change(Change c);
  void pass(const Change& c);
  BoardView& shown_;
  std::vector<Change> pending_;
  bool gathering_ = false;
  bool passedSinceTick_ = false;
};

// A text as a board line shows it: line breaks and other control characters escaped ("\n", "\t",
// "\r", "\x01"), at most forsoka::kMaxText bytes, cut between characters.
std::string boardLineText(std::string_view text);

// The status board: progress lines keyed by the job they belong to, and messages that expire.
class forsoka : public TickListener {
 public:
  static constexpr std::size_t kMaxText = 511;

  forsoka();
  ~forsoka() override;

  void info(std::uint64_t key, const std::string& text);
  void message(std::uint64_t key, const std::string& text);
  void message(const std::string& text) { message(0, text); }
  void setControlWindow(BoardView* view);
  void doAction(const std::string& action);
  void onIntuitick() override;

  struct Line {
    std::string text;
    std::uint64_t key = 0;  // 0: an expiring message
    int ticksLeft = 0;      // 0: does not expire
    std::uint64_t seq = 0;  // the order of appending
  };
  const std::deque<Line>& lines() const { return lines_; }  // oldest first
  void seedRandom(std::uint32_t seed) { random_.seed(seed); }

 private:
  // Rows; -1 when there is none.
  int findKey(std::uint64_t key) const;
  int appendLine();
  void show(int row);
  int rowOf(std::uint64_t seq) const;

  // A page of thumbnails puts hundreds of lines on the board: rows are found by sequence number,
  // lines of a job by its key.
  std::deque<Line> lines_;
  std::unordered_map<std::uint64_t, std::uint64_t> keyed_;  // key → seq
  std::uint64_t lastSeq_ = 0;
  BoardView* view_ = nullptr;
  Random15 random_{1};
};

extern forsoka* _forsoka;

}  // namespace k5
