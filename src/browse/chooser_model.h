#pragma once
// The image chooser's logic without a window: how many cells fit and where they go, the queue of
// paths waiting for a cell, which cell takes which path, what accepting and rejecting hand on, the
// images loaded ahead of the cells, and the memory all their pictures may take. The window gives it
// cells and a loader; tests give it fakes of both.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "raster/records.h"

namespace k5 {

class image_keeper;

// The grid of cells for a client area: columns × rows cells at pitchX × pitchY, the spare room split
// evenly (truncated) on both sides, row 0 on top.
struct ChooserLayout {
  static constexpr int kMaxCells = 256;
  int columns = 1, rows = 1;
  int marginX = 0, marginY = 0;
  int pitchX = 1, pitchY = 1;
  int cells() const { return columns * rows; }
  // The lower-left corner of cell k (row by row from the top left), origin at the lower left.
  int x(int k) const { return marginX + (k % columns) * pitchX; }
  int y(int k) const { return marginY + (rows - 1 - k / columns) * pitchY; }
};
// Cells are cellWidth × cellHeight, two pixels apart. A client area that would hold more than 256
// cells gets fewer rows (and at most 256 columns); the margins are those of the grid it gets.
ChooserLayout chooserLayout(int width, int height, int cellWidth, int cellHeight);

// One cell as the chooser sees it. The cell holds the keeper it shows and lets it go when it is
// emptied or deleted.
class ChooserCell {
 public:
  virtual ~ChooserCell() = default;
  virtual void moveTo(int x, int y) = 0;
  // The keeper shown, or being loaded to be shown; the placeholder (isQZ) when the cell is idle.
  virtual image_keeper* keeper() = 0;
  // Takes the keeper (loaded or still loading) and shows it in place of whatever the cell shows,
  // which it lets go.
  virtual void show(image_keeper* keeper) = 0;
  // Lets its image go, loaded or still loading; shows the placeholder again.
  virtual void empty() = 0;
};

// The selective add window a chooser opened, as far as the chooser handles it.
class ChooserAdder {
 public:
  virtual ~ChooserAdder() = default;
  virtual void bringForward() = 0;
  // Closes the window; it may still report back (adderExiting with nothing) while it closes.
  virtual void close() = 0;
};

// What the chooser needs of the program around it.
class ChooserLoader {
 public:
  virtual ~ChooserLoader() = default;
  virtual std::unique_ptr<ChooserCell> makeCell(int index) = 0;
  // A new keeper loading the whole image of the path in the background; busy until it is loaded.
  virtual image_keeper* startLoad(const std::string& path) = 0;
  // A keeper from startLoad that no cell took: the loader lets it go, loaded or not.
  virtual void letGo(image_keeper* keeper) = 0;
  // Event 5008 with an accepted image's record; the record and its keeper go with it.
  virtual void postAccepted(std::unique_ptr<AsyncLoadData> record) = 0;
  virtual void acceptFile(const std::string& path) = 0;
  virtual void rejectFile(const std::string& path) = 0;
  // A line on the status board.
  virtual void status(const std::string& text) = 0;
  virtual std::unique_ptr<ChooserAdder> openAdder() = 0;
};

// The bytes an image's planes take.
std::size_t keeperBytes(const image_keeper& keeper);
// A quarter of the machine's memory: what the pictures of cells and loads ahead may take.
std::size_t defaultChooserBudget();

// A catalogued image's thumbnail as the database keeps it (its .qzi file), rows bottom-up as a
// keeper holds them. Reads files only, so a worker reads it while the image itself still loads.
struct ThumbnailPicture {
  std::string file;  // the .qzi read
  int width = 0, height = 0, depth = 0;
  Planes planes;
};
// Nothing when no database is connected, the image has no thumbnail there, or it does not read.
std::optional<ThumbnailPicture> readCataloguedThumbnail(const std::string& image);

// The record event 5008 gets for an accepted image: the copy's planes (shared, not duplicated),
// size, depth, format token and file size, and the copy itself as its keeper.
std::unique_ptr<AsyncLoadData> acceptedRecord(image_keeper* copy);

class ChooserModel {
 public:
  ChooserModel(ChooserLoader& loader, int cellWidth, int cellHeight);
  // Closes: the adder first, then the loads ahead, the cells and the queue.
  ~ChooserModel();
  ChooserModel(const ChooserModel&) = delete;
  ChooserModel& operator=(const ChooserModel&) = delete;

  // Lays the cells out for a client area of this size and dispatches. Cells that still fit only
  // move; surplus cells that are loading or showing an image give their paths back behind those
  // waiting.
  void layout(int width, int height);
  // Appends the path to the queue; dispatches nothing.
  void add(std::string path);
  // Gives queued paths to idle cells in index order, then loads the next ones ahead. Also what a
  // finished load calls: a cell waiting for memory may go on now.
  void dispatchWork();
  // The selective add window reports: its list on OK, nothing whenever it closes (also after OK);
  // the chooser forgets it on its closing.
  void adderExiting(std::optional<std::vector<std::string>> list);
  // "Add Files...": opens a selective add window, or brings this chooser's open one forward.
  void addFiles();
  // Accept and reject of cell k; an idle or loading cell does nothing.
  void accept(int k);
  void reject(int k);
  // Every cell shows the placeholder and the queue is empty; nothing is handed on, nothing dispatched.
  void clearAll();
  // Closes the adder, if any (it goes before the chooser does).
  void closeAdder();
  // Closes the chooser: the adder first, then the loads ahead, the queue and the cells. Nothing is
  // kept: a closed chooser forgets its batch.
  void close();

  // Loading the next queued images ahead, one per cell (on by default), and at least this many
  // (a window asks for one per core, so that the user's pace is not held by half the machine).
  void setPrefetch(bool on);
  void setMinimumAhead(int n) { minimumAhead_ = n; }
  void setMemoryBudget(std::size_t bytes) { budget_ = bytes; }
  std::size_t memoryBudget() const { return budget_; }
  // The bytes of pictures that cells and loads ahead hold now, loads still running counted at the
  // largest picture seen (a large photograph before the first one).
  std::size_t bytesHeld() const;

  int cellCount() const { return static_cast<int>(cells_.size()); }
  ChooserCell& cell(int k) { return *cells_[static_cast<std::size_t>(k)].cell; }
  // The index of the cell, or -1.
  int indexOf(const ChooserCell* cell) const;
  const ChooserLayout& currentLayout() const { return layout_; }
  // The path cell k is loading or showing; empty for an idle cell.
  const std::string& cellPath(int k) const { return cells_[static_cast<std::size_t>(k)].path; }
  bool isIdle(int k);
  bool isBusy(int k);
  const std::deque<std::string>& queue() const { return queue_; }
  // How many of the queued paths are loading ahead (the first ones).
  int prefetched() const { return static_cast<int>(ahead_.size()); }
  bool hasAdder() const { return adder_ != nullptr; }

 private:
  struct Slot {
    std::unique_ptr<ChooserCell> cell;
    std::string path;
    // Accepted or rejected, still showing that image while the dispatch finds it the next one.
    bool vacant = false;
  };
  bool mayStartLoad() const;
  void noteSizes();
  void loadAhead();
  void dropAhead();
  bool usable(int k);
  void finish(int k);

  ChooserLoader& loader_;
  int cellWidth_, cellHeight_;
  ChooserLayout layout_;
  std::vector<Slot> cells_;
  std::deque<std::string> queue_;
  std::deque<image_keeper*> ahead_;  // loads of queue_[0 .. ahead_.size() - 1]
  std::unique_ptr<ChooserAdder> adder_;
  bool prefetch_ = true;
  int minimumAhead_ = 0;
  std::size_t budget_;
  std::size_t largest_ = 0;  // the largest picture seen, the guess for a load still running
};

}  // namespace k5
