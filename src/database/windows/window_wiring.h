#pragma once
// Small helpers the database windows share for wiring their controls to actions.

#include <functional>
#include <string>

#include "platform/ui/frame.h"
#include "platform/ui/window.h"

namespace k5 {

// Runs fn whenever the window notifies the event; switches the window's notification on.
inline void onEvent(pf::Window& window, const std::string& event, std::function<void()> fn) {
  window.enableNotification();
  window.attach([event, fn = std::move(fn)](pf::Window&, const std::string& e) {
    if (e == event) fn();
  });
}
inline void onClick(pf::Window& button, std::function<void()> fn) { onEvent(button, "clicked", std::move(fn)); }

// A frame's client takes its size only when the frame lays it out (once shown): controls placed and
// remembered for re-layout before that need the size it will have. The frame goes on laying it out.
inline void sizeClientNow(pf::Frame& frame, pf::Window& client) {
  client.resize(frame.clientSizeFor(frame.size()));
  client.leavePlacementToParent();
}

// Tells the user through the status board that a part of the program is missing.
void noteNotBuilt(const std::string& what);

}  // namespace k5
