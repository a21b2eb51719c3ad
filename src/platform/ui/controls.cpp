#include "platform/ui/controls.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace pf {

namespace {
QWidget* parentWidget(Window* parent) { return parent ? parent->native() : nullptr; }
}  // namespace

StaticText::StaticText(int id, Window* parent, const Rect& rect, const std::string& text)
    : Window(id, parent, new QLabel(QString::fromStdString(text), parentWidget(parent))) {
  static_cast<QLabel*>(native())->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setRect(rect);
  native()->show();
}

void StaticText::setText(const std::string& text) {
  if (auto* label = static_cast<QLabel*>(native())) label->setText(QString::fromStdString(text));
}

std::string StaticText::text() const {
  auto* label = static_cast<QLabel*>(native());
  return label ? label->text().toStdString() : std::string();
}

void StaticText::setAlignment(Align align) {
  Qt::Alignment a = align == Align::Right ? Qt::AlignRight : align == Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
  static_cast<QLabel*>(native())->setAlignment(a | Qt::AlignVCenter);
}

void StaticText::setTextColour(Colour c) {
  QPalette palette = native()->palette();
  palette.setColor(QPalette::WindowText, QColor(c.red, c.green, c.blue));
  native()->setPalette(palette);
}

ListBox::ListBox(int id, Window* parent, const Rect& rect) : Window(id, parent, new QListWidget(parentWidget(parent))) {
  if (rect.width > 0 || rect.height > 0) setRect(rect);
  native()->show();
}

int ListBox::count() const { return static_cast<QListWidget*>(native())->count(); }

void ListBox::addItem(const std::string& text) {
  static_cast<QListWidget*>(native())->addItem(QString::fromStdString(text));
  notify("added");
}

void ListBox::setItemText(int row, const std::string& text) {
  if (QListWidgetItem* item = static_cast<QListWidget*>(native())->item(row)) item->setText(QString::fromStdString(text));
}

std::string ListBox::itemText(int row) const {
  QListWidgetItem* item = static_cast<QListWidget*>(native())->item(row);
  return item ? item->text().toStdString() : std::string();
}

void ListBox::removeItem(int row) {
  auto* list = static_cast<QListWidget*>(native());
  if (row >= 0 && row < list->count()) delete list->takeItem(row);
}

void ListBox::clear() { static_cast<QListWidget*>(native())->clear(); }

MultiLineEdit::MultiLineEdit(int id, Window* parent, const Rect& rect)
    : Window(id, parent, new QPlainTextEdit(parentWidget(parent))) {
  if (rect.width > 0 || rect.height > 0) setRect(rect);
  native()->show();
}

void MultiLineEdit::setText(const std::string& text) {
  static_cast<QPlainTextEdit*>(native())->setPlainText(QString::fromStdString(text));
  notify("changed");
}

std::string MultiLineEdit::text() const { return static_cast<QPlainTextEdit*>(native())->toPlainText().toStdString(); }

void MultiLineEdit::setReadOnly(bool readOnly) { static_cast<QPlainTextEdit*>(native())->setReadOnly(readOnly); }

}  // namespace pf
