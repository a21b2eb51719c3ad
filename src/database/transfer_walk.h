#pragma once
// Perform and Skip of the Batched Actions window, without the window: a walk over the selected lines
// that carries out each copy or move on a worker and says, line by line in list order, whether the
// line is done (it leaves the list and its queues) or stays, and why.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/transferer.h"

namespace k5 {

// What the walk hands on: a line's outcome, or (id 0) only progress, the bytes of a copy made but not
// yet named (the line's own outcome follows with bytes 0).
struct WalkOutcome {
  std::uint64_t id = 0;
  bool done = false;
  std::string message;     // for the status board; empty when there is nothing to say
  std::int64_t bytes = 0;  // the size of the file the line moved or copied
};

class TransferWalk {
 public:
  enum class Action { Perform, Skip };

  // The selected lines, in list order.
  TransferWalk(Action action, std::vector<transferer::Entry> lines);

  // Carries out one line (for Perform). A line that a killed run had finished already (a move whose
  // source is gone and whose target is there; a copy whose target has the source's size and time)
  // counts as done without touching a file again.
  static WalkOutcome performLine(const transferer::Entry& line);

  // Walks the lines until stop is set, handing each outcome to sink as it is known, in list order
  // (from the calling thread or the walk's committing worker, one call at a time). Copies are made
  // in batches that one flush of the disk covers before they get their names, each batch flushed
  // while the next is copied; a stop names what is copied already. Skip touches no file and never
  // stops half way.
  void run(const std::atomic<bool>& stop, const std::function<void(const WalkOutcome&)>& sink) const;

  // The bytes the walk will move or copy: the sizes of the sources that exist.
  std::int64_t totalBytes() const;
  Action action() const { return action_; }
  const std::vector<transferer::Entry>& lines() const { return lines_; }

 private:
  Action action_;
  std::vector<transferer::Entry> lines_;
};

}  // namespace k5
