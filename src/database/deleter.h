#pragma once
// The deletion queue: files are never deleted at once. Whoever wants a file gone queues its path, and
// the Confirm Delete window lists the queue, where the user deletes the files, all or some, or skips
// them. One queue serves the whole program.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "database/file_list.h"

namespace k5 {

// The Confirm Delete window as the queue sees it. The window tells the queue when it opens and when
// it goes away (deleterWindowGone), and which paths it has deleted or dropped (deleterRemove).
class DeleteWindowLink {
 public:
  virtual ~DeleteWindowLink() = default;
  virtual void addListItem(const std::string& path) = 0;
};

class deleter {
 public:
  deleter();
  ~deleter();  // deletes the window when one is open
  deleter(const deleter&) = delete;
  deleter& operator=(const deleter&) = delete;

  void add(const char* path);
  void add(std::string_view path);
  void add(const ZazFileList* list);
  void remove(std::string_view path);
  // Removes the entry at index when it holds this path exactly (the window's line i is entry i),
  // else the last entry with this path.
  void removeAt(int index, std::string_view path);
  void setDeleteWindow(DeleteWindowLink* window);
  int doAction(const std::string&) { return 0; }
  const ZazFileList& queue() const { return queue_; }
  DeleteWindowLink* deleteWindow() const { return window_; }

  // Opens the Confirm Delete window (it calls setDeleteWindow itself); null when there is none.
  static std::function<DeleteWindowLink*(deleter& queue)>& windowMaker();

 private:
  void ensureWindow();
  ZazFileList queue_;
  DeleteWindowLink* window_ = nullptr;
};

extern deleter* _deleter;

// What the window calls, safe when the queue has gone already.
void deleterRemove(std::string_view path);
void deleterWindowGone(DeleteWindowLink* window);

}  // namespace k5
