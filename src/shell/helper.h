#pragma once
// The registry of controls with help of their own. No window registers any yet, so it stays empty;
// it exists for the whole run of the main window.

#include <vector>

namespace pf {
class Handler;
class Window;
}  // namespace pf

namespace k5 {

class helper {
 public:
  helper();
  ~helper();
  helper(const helper&) = delete;
  helper& operator=(const helper&) = delete;

  // The handler is owned by the registry and detached from the control when the registry goes.
  void add(pf::Window* owner, pf::Window* control, pf::Handler* handler);
  std::size_t handlerCount() const { return handlers_.size(); }

 private:
  struct Entry {
    pf::Window* owner;
    pf::Window* control;
    pf::Handler* handler;
  };
  std::vector<Entry> handlers_;
  std::vector<std::pair<pf::Window*, pf::Window*>> owners_;
};

extern helper* _helper;

}  // namespace k5
