#pragma once
// Pop-up menus: items, submenus and separators by id, shown over a window with pf::popup. The chosen
// item's id goes as a command through that window's handler chain.

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

class QAction;
class QMenu;

namespace pf {

class Window;

class PopupMenu {
 public:
  static constexpr int kTop = 0;  // the parent id of the menu's own entries

  PopupMenu();
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  void addItem(int parentId, int id, const std::string& text);
  void addSubmenu(int parentId, int id, const std::string& text);
  void addSeparator(int parentId, int id);

  void enableItem(int id, bool enabled = true);
  void disableItem(int id) { enableItem(id, false); }
  bool isItemEnabled(int id) const;
  // A check mark beside an item (the current choice of a group).
  void checkItem(int id, bool checked = true);
  bool isItemChecked(int id) const;
  bool hasItem(int id) const;
  std::string itemText(int id) const;
  std::vector<int> entries(int parentId) const;
  // Whether a user could choose the item: it and every submenu above it enabled.
  bool isChoosable(int id) const;

  QMenu* native() const { return root_.get(); }
  // The id of an action of the menu, 0 when it is none of ours.
  int idOf(const QAction* action) const;

 private:
  struct Entry {
    int id;
    int parent;
    QAction* action;
    QMenu* submenu;
  };
  const Entry* find(int id) const;
  QMenu* menuOf(int parentId) const;

  std::unique_ptr<QMenu> root_;
  std::vector<Entry> entries_;
};

// Shows the menu at the point of the window (its own coordinates) and waits for the user. The chosen
// item's id is sent as a command through the window's chain and returned; 0 when the menu was
// dismissed. In tests the answer comes from pf::test::Prompts.
int popup(PopupMenu& menu, Window& over, Point at);

}  // namespace pf
