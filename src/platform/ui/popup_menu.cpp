#include "platform/ui/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"

namespace pf {

PopupMenu::PopupMenu() : root_(std::make_unique<QMenu>()) {}
PopupMenu::~PopupMenu() = default;

const PopupMenu::Entry* PopupMenu::find(int id) const {
  for (const Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

QMenu* PopupMenu::menuOf(int parentId) const {
  if (parentId == kTop) return root_.get();
  const Entry* e = find(parentId);
  return e ? e->submenu : nullptr;
}

void PopupMenu::addItem(int parentId, int id, const std::string& text) {
  if (QMenu* m = menuOf(parentId)) entries_.push_back({id, parentId, m->addAction(QString::fromStdString(text)), nullptr});
}

void PopupMenu::addSubmenu(int parentId, int id, const std::string& text) {
  QMenu* m = menuOf(parentId);
  if (!m) return;
  QMenu* sub = m->addMenu(QString::fromStdString(text));
  entries_.push_back({id, parentId, sub->menuAction(), sub});
}

void PopupMenu::addSeparator(int parentId, int id) {
  if (QMenu* m = menuOf(parentId)) entries_.push_back({id, parentId, m->addSeparator(), nullptr});
}

void PopupMenu::enableItem(int id, bool enabled) {
  for (Entry& e : entries_)
    if (e.id == id) e.action->setEnabled(enabled);
}

bool PopupMenu::isItemEnabled(int id) const {
  const Entry* e = find(id);
  return e && e->action->isEnabled();
}

void PopupMenu::checkItem(int id, bool checked) {
  for (Entry& e : entries_)
    if (e.id == id && !e.submenu && !e.action->isSeparator()) {
      e.action->setCheckable(true);
      e.action->setChecked(checked);
    }
}

bool PopupMenu::isItemChecked(int id) const {
  const Entry* e = find(id);
  return e && e->action->isChecked();
}

bool PopupMenu::hasItem(int id) const { return find(id) != nullptr; }

std::string PopupMenu::itemText(int id) const {
  const Entry* e = find(id);
  if (!e) return {};
  return (e->submenu ? e->submenu->title() : e->action->text()).toStdString();
}

std::vector<int> PopupMenu::entries(int parentId) const {
  std::vector<int> ids;
  for (const Entry& e : entries_)
    if (e.parent == parentId) ids.push_back(e.id);
  return ids;
}

bool PopupMenu::isChoosable(int id) const {
  const Entry* e = find(id);
  if (!e || e->submenu || e->action->isSeparator()) return false;
  for (const Entry* up = e; up; up = up->parent == kTop ? nullptr : find(up->parent))
    if (!up->action->isEnabled()) return false;
  return true;
}

int PopupMenu::idOf(const QAction* action) const {
  for (const Entry& e : entries_)
    if (e.action == action && !e.submenu && !e.action->isSeparator()) return e.id;
  return 0;
}

int popup(PopupMenu& menu, Window& over, Point at) {
  PromptRequest request;
  request.kind = PromptRequest::Kind::Popup;
  for (int id : menu.entries(PopupMenu::kTop))
    if (menu.isItemEnabled(id) && !menu.itemText(id).empty())
      request.text += (request.text.empty() ? "" : "|") + menu.itemText(id);
  int chosen = 0;
  if (auto reply = answerInPlaceOfUser(request)) {
    chosen = menu.isChoosable(reply->choice) ? reply->choice : 0;
  } else if (QWidget* w = over.native()) {
    QPoint global = w->mapToGlobal(QPoint(at.x, w->height() - 1 - at.y));
    chosen = menu.idOf(menu.native()->exec(global));
  }
  if (chosen) over.dispatchCommand(chosen);
  return chosen;
}

}  // namespace pf
