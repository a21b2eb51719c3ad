/*
 * Keeps handlers attached to controls and, at its end, detaches and deletes them, newest first.
 */
#include "shell/helper.h"

#include "platform/ui/window.h"

namespace k5 {

helper* _helper = nullptr;

helper::helper() {
  handlers_.reserve(256);
  owners_.reserve(256);
  _helper = this;
}

helper::~helper() {
  if (_helper == this) _helper = nullptr;
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
    // The control must still exist here, so the registry has to go before the controls do.
    if (it->control) it->control->removeHandler(it->handler);
    delete it->handler;
  }
}

void helper::add(pf::Window* owner, pf::Window* control, pf::Handler* handler) {
  handlers_.push_back({owner, control, handler});
  owners_.emplace_back(owner, control);
  if (control) control->addHandler(handler);
}

}  // namespace k5
