#pragma once
// The batched file actions: copies and moves queued by drag and drop, listed in the Batched Actions
// window and performed or skipped there. Nine queue files in the working folder keep them between
// runs; they are written after every change, as one set (see saveQueues), so that a kill at any
// instant leaves either the old set or the new one, never a copy queue out of step with itself.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/file_list.h"

namespace k5 {

// The Batched Actions window as the queues see it.
class TransferWindowLink {
 public:
  virtual ~TransferWindowLink() = default;
  // A line for a queued entry (id: transferer::LineRef::id).
  virtual void addListItem(const std::string& text, std::uint64_t id) = 0;
};

enum class TransferKind { Accept, Copy, Delete, Move, Reject };

class transferer {
 public:
  // The queue files, in the order of the fields.
  static constexpr int kQueues = 9;
  enum Queue { CopySources, CopyDirs, CopyTargets, MoveSources, MoveDirs, MoveTargets, Deletions, Accepts, Rejects };
  static const char* queueFileName(int queue);
  static constexpr const char* kCommitMarker = "vfl.commit";

  // A queued action as a line of the window shows it. The id stays with its entry while it is queued.
  struct Entry {
    TransferKind kind = TransferKind::Copy;
    std::string source, target, transferDirectory;
    std::uint64_t id = 0;
  };

  // Queue files live in folder (fixed for the run: a later change of the working folder does not move
  // them). Finishes or drops an interrupted save, then loads the queues.
  explicit transferer(std::string folder);
  transferer();  // the working folder
  ~transferer();  // saves, then deletes an open window
  transferer(const transferer&) = delete;
  transferer& operator=(const transferer&) = delete;

  void copyFile(const char* source, const char* destination);
  void moveFile(const char* source, const char* destination);
  void rejectFile(const char* path);
  void acceptFile(const char*) {}
  void deleteFile(const char*) {}
  int doAction(const std::string& name);
  void setTransferWindow(TransferWindowLink* window) { window_ = window; }
  TransferWindowLink* transferWindow() const { return window_; }

  // The queues as they stand, copied in a few blocks however many entries they hold: a walk of
  // thousands of lines makes its entries from it on its worker, not on the presentation thread.
  class Queues {
   public:
    // The entries with these ids, in this order; ids no longer queued are left out.
    std::vector<Entry> entries(const std::vector<std::uint64_t>& ids) const;

   private:
    friend class transferer;
    std::unique_ptr<ZazFileList> lists_[kQueues];
    std::vector<std::uint64_t> ids_[5];  // by TransferKind
  };

  // Every queued entry in the window's order: accepts, copies, deletions, moves, rejects.
  std::vector<Entry> entries() const;
  std::optional<Entry> entry(std::uint64_t id) const;
  // A copy of the queues to read on another thread.
  std::shared_ptr<const Queues> queues() const;
  // Drops the entries (all queues of a kind together); saves soon unless told the caller saves.
  void remove(const std::vector<std::uint64_t>& ids, bool save = true);
  static std::string lineText(const Entry& entry);

  const ZazFileList& queue(int q) const { return *lists_[q]; }
  const std::string& folder() const { return folder_; }
  // Messages of the load (damaged queue files), for the status board; taken once.
  std::vector<std::string> takeLoadMessages() { return std::move(loadMessages_); }

  // Writes the nine lists as one set: each changed one to NAME.new (flushed), then (when more than one
  // changed) the marker file, then the renames, then the marker goes. onDisk, when given, holds what
  // the files hold (empty: unknown, all are written) and is brought up to date. False with the reason
  // when a file could not be written.
  static bool saveQueues(const std::string& folder, const std::vector<std::string>& bytes, std::string* error,
                         std::vector<std::string>* onDisk = nullptr);
  // What a start does before loading: with the marker, the renames it promises are finished; without
  // it, stray NAME.new files of a save that never got that far go.
  static void recoverQueues(const std::string& folder);
  // Saves the state as it is when the event loop comes back (at once without a loop), on the saver's
  // worker; later requests meanwhile coalesce.
  void saveSoon();
  // Saves now and waits (shut-down, tests).
  bool saveNow(std::string* error = nullptr);

  // Opens the Batched Actions window (it calls setTransferWindow itself); null when there is none.
  static std::function<TransferWindowLink*(transferer&)>& windowMaker();

 private:
  void load();
  void add(TransferKind kind, const char* source, const char* destination);
  std::vector<std::string> snapshot() const;
  void handToSaver();
  std::vector<std::uint64_t>& idsOf(TransferKind kind);
  const std::vector<std::uint64_t>& idsOf(TransferKind kind) const;

  std::string folder_;
  std::unique_ptr<ZazFileList> lists_[kQueues];
  // One id per entry, for the copies, moves, deletions, accepts and rejects.
  std::vector<std::uint64_t> copyIds_, moveIds_, deleteIds_, acceptIds_, rejectIds_;
  // Entries removed from each kind's lists (by its first queue) whose paths still take room.
  std::size_t dead_[kQueues] = {};
  std::uint64_t nextId_ = 1;
  TransferWindowLink* window_ = nullptr;
  std::vector<std::string> loadMessages_;

  struct Saver {
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::string> pending;
    bool hasPending = false;
    bool writing = false;
    std::string lastError;
    std::vector<std::string> onDisk;  // what the queue files hold; only the writer touches it
  };
  std::shared_ptr<Saver> saver_ = std::make_shared<Saver>();
  // A save asked for and not yet handed to the saver; the token lets a late call find us gone.
  bool savePosted_ = false;
  std::shared_ptr<transferer*> alive_ = std::make_shared<transferer*>(this);
};

extern transferer* _transferer;

// What the window calls, safe when the transferer has gone already.
void transfererWindowGone(TransferWindowLink* window);

}  // namespace k5
