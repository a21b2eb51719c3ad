#include "database/deleter.h"

#include "core/status.h"

namespace k5 {

deleter* _deleter = nullptr;

deleter::deleter() { _deleter = this; }

deleter::~deleter() {
  if (_deleter == this) _deleter = nullptr;
  // The window's going away calls back; the queue is no longer there to hear it.
  DeleteWindowLink* window = window_;
  window_ = nullptr;
  delete window;
}

std::function<DeleteWindowLink*(deleter&)>& deleter::windowMaker() {
  static std::function<DeleteWindowLink*(deleter&)> maker;
  return maker;
}

void deleter::ensureWindow() {
  if (window_) return;
  auto& maker = windowMaker();
  // Without windows (a headless run) the paths wait in the queue.
  if (!maker) return;
  DeleteWindowLink* window = maker(*this);
  if (!window) return;
  window_ = window;
  for (int i = 0; i < queue_.count(); ++i) window_->addListItem(queue_.path(i));
}

void deleter::add(const char* path) {
  if (path) add(std::string_view(path));
}

void deleter::add(std::string_view path) {
  if (path.empty()) return;
  ensureWindow();
  if (!queue_.add(path, 0)) return;
  if (window_) window_->addListItem(std::string(path));
}

void deleter::add(const ZazFileList* list) {
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) add(list->pathView(i));
}

void deleter::remove(std::string_view path) { queue_.remove(path); }

void deleter::removeAt(int index, std::string_view path) {
  if (index >= 0 && index < queue_.count() && queue_.pathView(index) == path)
    queue_.remove(index);
  else
    queue_.remove(path);
}

void deleter::setDeleteWindow(DeleteWindowLink* window) { window_ = window; }

void deleterRemove(std::string_view path) {
  if (_deleter) _deleter->remove(path);
}

void deleterWindowGone(DeleteWindowLink* window) {
  if (_deleter && _deleter->deleteWindow() == window) _deleter->setDeleteWindow(nullptr);
}

}  // namespace k5
