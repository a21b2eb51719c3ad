#include "platform/ui/controls.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QValidator>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>

#include "platform/ui/frame.h"

namespace pf {

namespace {
QWidget* parentWidget(Window* parent) { return parent ? parent->native() : nullptr; }

QString fromBytes(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Runs a function for the events a widget gets, but those of its own making and unmaking; a true
// answer takes the event from the widget.
class EventWatcher : public QObject {
 public:
  EventWatcher(QObject* parent, std::function<bool(QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ChildAdded:
      case QEvent::ChildRemoved:
      case QEvent::DeferredDelete:
      case QEvent::Destroy:
        return QObject::eventFilter(watched, event);
      default:
        return fn_(event) || QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<bool(QEvent*)> fn_;
};

// Runs a function for the keys a widget gets; a true answer takes the key from the widget.
class KeyWatcher : public QObject {
 public:
  KeyWatcher(QObject* parent, std::function<bool(QKeyEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && fn_(static_cast<QKeyEvent*>(event))) return true;
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool(QKeyEvent*)> fn_;
};

void sendKey(QWidget* to, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(to, &release);
}

// Printable Latin-1 characters are their own key codes (letters in upper case); line breaks are the
// Enter keys.
int keyOf(QChar c) {
  if (c == u'\r') return Qt::Key_Return;
  if (c == u'\n') return Qt::Key_Enter;
  return c.toUpper().unicode();
}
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

void StaticText::setWordWrap(bool wrap) {
  auto* label = static_cast<QLabel*>(native());
  label->setWordWrap(wrap);
  Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
  label->setAlignment(horizontal | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
}

// The rows as they were put in; the view asks for the ones it shows.
class ListBox::Rows : public QAbstractListModel {
 public:
  explicit Rows(QObject* parent) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(items.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return fromBytes(items[static_cast<std::size_t>(index.row())]);
  }
  void append(const std::string& text) {
    int row = rowCount();
    beginInsertRows({}, row, row);
    items.push_back(text);
    endInsertRows();
  }
  void appendAll(std::vector<std::string> more) {
    if (more.empty()) return;
    int row = rowCount();
    beginInsertRows({}, row, row + static_cast<int>(more.size()) - 1);
    items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
  }
  void replace(std::vector<std::string> all) {
    beginResetModel();
    items = std::move(all);
    endResetModel();
  }
  void set(int row, const std::string& text) {
    items[static_cast<std::size_t>(row)] = text;
    QModelIndex at = index(row);
    emit dataChanged(at, at);
  }
  void remove(int row) {
    beginRemoveRows({}, row, row);
    items.erase(items.begin() + row);
    endRemoveRows();
  }
  std::vector<std::string> items;
};

namespace {

// A list view that, once its rows were all replaced, leaves the geometry of a change of the current
// or selected row to its next layout. Qt lays the whole list out anew to find the rectangles of
// those rows, only to repaint them, while the replaced rows repaint the whole list anyway; a window
// that fills the list and selects a row at each step would pay for a layout at each step.
class RowView : public QListView {
 public:
  explicit RowView(QWidget* parent) : QListView(parent) {}

  void reset() override {
    QListView::reset();
    laidOut_ = false;
  }
  void doItemsLayout() override {
    QListView::doItemsLayout();
    laidOut_ = true;
    if (scrollToCurrent_) {
      scrollToCurrent_ = false;
      if (currentIndex().isValid()) scrollTo(currentIndex());
    }
  }

 protected:
  bool deferring() const {
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) return false;  // a reader is told of each row as it changes
#endif
    return !laidOut_ && isVisible();
  }
  // The layout to come repaints the whole list.
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
    if (!deferring()) QListView::selectionChanged(selected, deselected);
  }
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    // The rows cannot be edited, so no editor opens or closes with the current row.
    if (!deferring()) return QListView::currentChanged(current, previous);
    if (current.isValid() && hasAutoScroll()) scrollToCurrent_ = true;
    if (testAttribute(Qt::WA_InputMethodEnabled)) setAttribute(Qt::WA_InputMethodEnabled, false);
  }

 private:
  bool laidOut_ = true;
  bool scrollToCurrent_ = false;
};

}  // namespace

ListBox::ListBox(int id, Window* parent, const Rect& rect, Selection selection)
    : Window(id, parent, new RowView(parentWidget(parent))), selection_(selection) {
  auto* view = static_cast<QListView*>(native());
  rows_ = new Rows(view);
  view->setModel(rows_);
  // Rows of one height let the view lay out a long list without measuring every row.
  view->setUniformItemSizes(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(selection == Selection::Extended ? QAbstractItemView::ExtendedSelection
                                                          : QAbstractItemView::SingleSelection);
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                   [this](const QItemSelection&, const QItemSelection&) { selectionMoved(); });
  QObject::connect(view, &QAbstractItemView::doubleClicked, view, [this](const QModelIndex&) { notify("enter"); });
  view->installEventFilter(new KeyWatcher(view, [this, view](QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (view->currentIndex().isValid()) notify("enter");
    return true;
  }));
  // Installed last, so it runs first: whatever reaches the view or its rows' area finds them set.
  watcher_ = new EventWatcher(view, [this](QEvent* event) {
    catchUp(event->type() == QEvent::Paint);
    return false;
  });
  view->installEventFilter(watcher_);
  areaWatcher_ = new EventWatcher(view->viewport(), [this](QEvent* event) {
    catchUp(event->type() == QEvent::Paint);
    return false;
  });
  view->viewport()->installEventFilter(areaWatcher_);
  if (rect.width > 0 || rect.height > 0) setRect(rect);
  native()->show();
}

ListBox::~ListBox() {
  // The widget outlives this part of the window for a moment; what it gets then is not ours.
  if (native()) {
    delete watcher_;
    delete areaWatcher_;
  }
}

void ListBox::catchUp(bool layOut) const {
  if (!behind_) return;
  behind_ = false;
  auto* self = const_cast<ListBox*>(this);
  auto* view = static_cast<QListView*>(native());
  // Told already: the view's own news of these changes is not told again.
  self->changing_ = true;
  rows_->replace(std::move(pending_));
  pending_ = {};
  if (pendingRow_ >= 0) view->selectionModel()->setCurrentIndex(rows_->index(pendingRow_), QItemSelectionModel::ClearAndSelect);
  pendingRow_ = -1;
  self->changing_ = false;
  // Laid out now, not by the view's timer after a paint: a layout that comes after the paint
  // has begun costs another paint.
  if (layOut && view->isVisible()) view->doItemsLayout();
}

void ListBox::selectionMoved() {
  if (!changing_) notify("selectionChanged");
}

template <class Change>
void ListBox::changeRows(Change change) {
  // Qt says nothing when a reset or a removal takes selected rows with it.
  std::vector<int> before = selectedRows();
  changing_ = true;
  change();
  changing_ = false;
  if (selectedRows() != before) notify("selectionChanged");
}

int ListBox::count() const { return behind_ ? static_cast<int>(pending_.size()) : rows_->rowCount(); }

void ListBox::addItem(const std::string& text) {
  catchUp();
  rows_->append(text);
  notify("added");
}

void ListBox::addItems(std::vector<std::string> items) {
  if (items.empty()) return;
  catchUp();
  rows_->appendAll(std::move(items));
  notify("added");
}

const std::vector<std::string>& ListBox::items() const { return behind_ ? pending_ : rows_->items; }

void ListBox::setItems(std::vector<std::string> items) {
  // The new rows come unselected: the selection changed if a row was selected.
  bool selected = selectedIndex() >= 0;
#if QT_CONFIG(accessibility)
  const bool deferring = !QAccessible::isActive();  // a reader is told of the rows as they change
#else
  const bool deferring = true;
#endif
  if (deferring) {
    if (!behind_) QMetaObject::invokeMethod(native(), [this] { catchUp(true); }, Qt::QueuedConnection);
    pending_ = std::move(items);
    pendingRow_ = -1;
    behind_ = true;
  } else {
    catchUp();
    changing_ = true;
    rows_->replace(std::move(items));
    changing_ = false;
  }
  if (selected) notify("selectionChanged");
}

void ListBox::setItemText(int row, const std::string& text) {
  catchUp();
  if (row >= 0 && row < count()) rows_->set(row, text);
}

std::string ListBox::itemText(int row) const {
  return row >= 0 && row < count() ? items()[static_cast<std::size_t>(row)] : std::string();
}

void ListBox::removeItem(int row) {
  catchUp();
  if (row < 0 || row >= count()) return;
  changeRows([&] {
    // Without a current row the view selects no neighbour in place of a removed row.
    QItemSelectionModel* model = static_cast<QListView*>(native())->selectionModel();
    if (model->currentIndex().row() == row) model->clearCurrentIndex();
    rows_->remove(row);
  });
}

void ListBox::removeRows(const std::vector<int>& rows) {
  catchUp();
  std::vector<char> gone(static_cast<std::size_t>(count()), 0);
  bool any = false;
  for (int row : rows)
    if (row >= 0 && row < count()) gone[static_cast<std::size_t>(row)] = 1, any = true;
  if (!any) return;
  const std::vector<int> selected = selectedRows();
  // One reset, however many rows go: removing them one by one costs the view a pass each.
  std::vector<std::string> kept;
  kept.reserve(gone.size());
  std::vector<int> stay;
  std::size_t s = 0;
  for (std::size_t row = 0; row < gone.size(); ++row) {
    bool wasSelected = s < selected.size() && static_cast<std::size_t>(selected[s]) == row;
    if (wasSelected) ++s;
    if (gone[row]) continue;
    if (wasSelected) stay.push_back(static_cast<int>(kept.size()));
    kept.push_back(std::move(rows_->items[row]));
  }
  changing_ = true;
  static_cast<QListView*>(native())->selectionModel()->clearCurrentIndex();
  rows_->replace(std::move(kept));
  if (!stay.empty()) setSelection(stay);
  changing_ = false;
  // Rows that move up count as a change of the selected rows, as they do for removeItem.
  if (stay != selected) notify("selectionChanged");
}

void ListBox::clear() {
  catchUp();
  changeRows([&] { rows_->replace({}); });
}

void ListBox::select(int row, bool selected) {
  if (row < 0 || row >= count()) return;
  if (behind_ && selected && selection_ == Selection::Single) {
    // What the view will do when it catches up: the row alone selected and current.
    if (pendingRow_ != row) {
      pendingRow_ = row;
      selectionMoved();
    }
    return;
  }
  catchUp();
  auto* view = static_cast<QListView*>(native());
  QItemSelectionModel* model = view->selectionModel();
  QModelIndex at = rows_->index(row);
  if (!selected) {
    model->select(at, QItemSelectionModel::Deselect);
  } else if (selection_ == Selection::Single) {
    model->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
  } else {
    model->select(at, QItemSelectionModel::Select);
    model->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  }
}

void ListBox::setSelection(const std::vector<int>& wanted) {
  catchUp();
  std::vector<int> rows;
  for (int row : wanted)
    if (row >= 0 && row < count()) rows.push_back(row);
  if (rows.empty()) return deselectAll();
  if (selection_ == Selection::Single) return select(rows.front());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Runs of rows as single ranges: selecting 100,000 rows is one range, not 100,000.
  QItemSelection chosen;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    chosen.select(rows_->index(rows[i]), rows_->index(rows[j]));
    i = j + 1;
  }
  QItemSelectionModel* model = static_cast<QListView*>(native())->selectionModel();
  model->select(chosen, QItemSelectionModel::ClearAndSelect);
  model->setCurrentIndex(rows_->index(rows.front()), QItemSelectionModel::NoUpdate);
}

void ListBox::deselectAll() {
  catchUp();
  static_cast<QListView*>(native())->selectionModel()->clearSelection();
}

void ListBox::selectAll() {
  catchUp();
  if (count() == 0) return;
  if (selection_ == Selection::Single) return select(0);
  QItemSelectionModel* model = static_cast<QListView*>(native())->selectionModel();
  model->select(QItemSelection(rows_->index(0), rows_->index(count() - 1)), QItemSelectionModel::ClearAndSelect);
  if (!model->currentIndex().isValid()) model->setCurrentIndex(rows_->index(0), QItemSelectionModel::NoUpdate);
}

bool ListBox::isSelected(int row) const {
  if (behind_) return row >= 0 && row == pendingRow_;
  return row >= 0 && row < count() && static_cast<QListView*>(native())->selectionModel()->isRowSelected(row, {});
}

int ListBox::soleSelectedRow() const {
  if (behind_) return pendingRow_;
  // Qt merges its selection into a new one each time it is asked for it: a single-selection list
  // whose current row is selected has that row alone selected.
  QItemSelectionModel* model = static_cast<QListView*>(native())->selectionModel();
  if (!model->hasSelection()) return -1;
  if (selection_ != Selection::Single) return -2;
  QModelIndex current = model->currentIndex();
  return current.isValid() && model->isSelected(current) ? current.row() : -2;
}

std::vector<int> ListBox::selectedRows() const {
  if (int sole = soleSelectedRow(); sole != -2) return sole < 0 ? std::vector<int>{} : std::vector<int>{sole};
  std::vector<int> rows;
  for (const QItemSelectionRange& range : static_cast<QListView*>(native())->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int ListBox::selectedIndex() const {
  if (int sole = soleSelectedRow(); sole != -2) return sole;
  int lowest = -1;
  for (const QItemSelectionRange& range : static_cast<QListView*>(native())->selectionModel()->selection())
    if (lowest < 0 || range.top() < lowest) lowest = range.top();
  return lowest;
}

int ListBox::selectedCount() const { return static_cast<int>(selectedRows().size()); }

void ListBox::showRow(int row) {
  catchUp();
  if (row >= 0 && row < count()) static_cast<QListView*>(native())->scrollTo(rows_->index(row));
}

void ListBox::doubleClick(int row) {
  catchUp();
  if (row < 0 || row >= count()) return;
  auto* view = static_cast<QListView*>(native());
  showRow(row);
  QPointF at = view->visualRect(rows_->index(row)).center();
  QWidget* area = view->viewport();
  QPointF global = area->mapToGlobal(at);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &event);
  }
}

void ListBox::pressEnter() {
  catchUp();
  sendKey(native(), Qt::Key_Return, QStringLiteral("\r"));
}

MultiLineEdit::MultiLineEdit(int id, Window* parent, const Rect& rect)
    : Window(id, parent, new QPlainTextEdit(parentWidget(parent))) {
  if (rect.width > 0 || rect.height > 0) setRect(rect);
  native()->show();
}

void MultiLineEdit::setText(const std::string& text) {
  static_cast<QPlainTextEdit*>(native())->setPlainText(QString::fromStdString(text));
  notify("changed");
}

std::string MultiLineEdit::text() const {
  // The plain text would turn no-break spaces into blanks: a text read back must be the one put in.
  QString raw = static_cast<QPlainTextEdit*>(native())->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return raw.toStdString();
}

void MultiLineEdit::setReadOnly(bool readOnly) { static_cast<QPlainTextEdit*>(native())->setReadOnly(readOnly); }
void MultiLineEdit::cut() { static_cast<QPlainTextEdit*>(native())->cut(); }
void MultiLineEdit::copy() { static_cast<QPlainTextEdit*>(native())->copy(); }
void MultiLineEdit::paste() { static_cast<QPlainTextEdit*>(native())->paste(); }

PushButton::PushButton(int id, Window* parent, const Rect& rect, const std::string& text)
    : Window(id, parent, new QPushButton(QString::fromStdString(text), parentWidget(parent))) {
  auto* button = static_cast<QPushButton*>(native());
  button->setAutoDefault(false);
  // Clicks arrive from the event loop; the window outlives its widget's connections.
  QObject::connect(button, &QPushButton::clicked, button, [this] {
    notify("clicked");
    dispatchCommand(this->id());
  });
  setRect(rect);
  native()->show();
}

void PushButton::setText(const std::string& text) {
  static_cast<QPushButton*>(native())->setText(QString::fromStdString(text));
}

std::string PushButton::text() const { return static_cast<QPushButton*>(native())->text().toStdString(); }

void PushButton::click() { static_cast<QPushButton*>(native())->click(); }

void PushButton::setDragStart(std::function<void()> start) {
  dragStart_ = std::move(start);
  if (dragWatcher_) return;
  auto* button = static_cast<QPushButton*>(native());
  dragWatcher_ = new EventWatcher(button, [this, button](QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        dragArmed_ = e->button() == Qt::LeftButton || e->button() == Qt::RightButton;
        dragFromX_ = e->position().toPoint().x();
        dragFromY_ = e->position().toPoint().y();
        return false;
      }
      case QEvent::MouseButtonRelease: dragArmed_ = false; return false;
      case QEvent::MouseMove: {
        if (!dragArmed_ || !dragStart_) return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if ((at - QPoint(dragFromX_, dragFromY_)).manhattanLength() < QApplication::startDragDistance()) return false;
        dragArmed_ = false;
        // The drag takes the pointer until the drop: the button must not stay pressed, nor click.
        button->setDown(false);
        std::function<void()> start = dragStart_;
        start();
        return true;
      }
      default: return false;
    }
  });
  button->installEventFilter(dragWatcher_);
  // Moves reach a widget without tracking only while a button is held, as the window system
  // reports them; tracked, the button also sees those that come without the buttons they belong to.
  button->setMouseTracking(true);
}

void PushButton::setTextColour(Colour text) {
  if (coloured_) return setColours(background_, text);
  text_ = text;
  QPalette palette = native()->palette();
  // A disabled button keeps the style's disabled text, so that it does not look pressable.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    palette.setColor(group, QPalette::ButtonText, QColor(text.red, text.green, text.blue));
  native()->setPalette(palette);
}

void PushButton::setColours(Colour background, Colour text) {
  coloured_ = true;
  // The style sheet fills the whole button: what lies under it need not be painted first.
  native()->setAttribute(Qt::WA_OpaquePaintEvent);
  background_ = background;
  text_ = text;
  // A disabled button shows it: its colour half-way to the grey of the window, its border and text
  // greyed (without its own rule the style draws it as if it could be pressed).
  auto pale = [](int c) { return (c + 212) / 2; };
  native()->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(%1, %2, %3); color: rgb(%4, %5, %6); "
                                         "border: 1px solid rgb(96, 96, 96); } "
                                         "QPushButton:disabled { background-color: rgb(%7, %8, %9); "
                                         "color: rgb(150, 150, 150); border: 1px solid rgb(165, 165, 165); }")
                              .arg(background.red).arg(background.green).arg(background.blue)
                              .arg(text.red).arg(text.green).arg(text.blue)
                              .arg(pale(background.red)).arg(pale(background.green)).arg(pale(background.blue)));
}

namespace {

// A three-state box's marks go round in the system's order: unchecked, checked, indeterminate.
class CheckWidget : public QCheckBox {
 public:
  CheckWidget(const QString& text, QWidget* parent, bool threeState) : QCheckBox(text, parent), threeState(threeState) {}
  const bool threeState;

 protected:
  void nextCheckState() override {
    Qt::CheckState now = checkState();
    if (!threeState) {
      setCheckState(now == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      return;
    }
    setCheckState(now == Qt::Unchecked ? Qt::Checked : now == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
  }
};

}  // namespace

CheckBox::CheckBox(int id, Window* parent, const Rect& rect, const std::string& text, bool threeState)
    : Window(id, parent, new CheckWidget(QString::fromStdString(text), parentWidget(parent), threeState)) {
  auto* box = static_cast<QCheckBox*>(native());
  box->setTristate(threeState);
  QObject::connect(box, &QCheckBox::stateChanged, box, [this](int) { notify("selectionChanged"); });
  setRect(rect);
  native()->show();
}

void CheckBox::setText(const std::string& text) { static_cast<QCheckBox*>(native())->setText(QString::fromStdString(text)); }

std::string CheckBox::text() const { return static_cast<QCheckBox*>(native())->text().toStdString(); }

void CheckBox::select(bool selected) { setMark(selected ? Mark::Checked : Mark::Unchecked); }

bool CheckBox::isSelected() const { return mark() == Mark::Checked; }

void CheckBox::setMark(Mark mark) {
  static_cast<QCheckBox*>(native())->setCheckState(mark == Mark::Checked         ? Qt::Checked
                                                   : mark == Mark::Indeterminate ? Qt::PartiallyChecked
                                                                                 : Qt::Unchecked);
}

CheckBox::Mark CheckBox::mark() const {
  switch (static_cast<QCheckBox*>(native())->checkState()) {
    case Qt::Checked: return Mark::Checked;
    case Qt::PartiallyChecked: return Mark::Indeterminate;
    default: return Mark::Unchecked;
  }
}

bool CheckBox::isThreeState() const { return static_cast<CheckWidget*>(native())->threeState; }

void CheckBox::click() { static_cast<QCheckBox*>(native())->click(); }

namespace {

// The group is kept by the layer, not by Qt's auto-exclusion, which would take every radio button
// of the parent as one group and would not let the program clear the last selected one. A user's
// click on a selected button leaves it selected.
class RadioWidget : public QRadioButton {
 public:
  RadioWidget(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

 protected:
  void nextCheckState() override {
    if (!isChecked()) setChecked(true);
  }
};

}  // namespace

RadioButton::RadioButton(int id, Window* parent, const Rect& rect, const std::string& text, int group)
    : Window(id, parent, new RadioWidget(QString::fromStdString(text), parentWidget(parent))), group_(group) {
  auto* button = static_cast<QRadioButton*>(native());
  button->setAutoExclusive(false);
  button->setProperty("pfRadioGroup", group);
  QObject::connect(button, &QRadioButton::toggled, button, [this, button](bool on) {
    if (on && button->parentWidget())
      for (QRadioButton* other : button->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other != button && other->property("pfRadioGroup").toInt() == group_ && other->isChecked())
          other->setChecked(false);
    notify("selectionChanged");
  });
  setRect(rect);
  native()->show();
}

void RadioButton::setText(const std::string& text) { static_cast<QRadioButton*>(native())->setText(QString::fromStdString(text)); }

std::string RadioButton::text() const { return static_cast<QRadioButton*>(native())->text().toStdString(); }

void RadioButton::select(bool selected) { static_cast<QRadioButton*>(native())->setChecked(selected); }

bool RadioButton::isSelected() const { return static_cast<QRadioButton*>(native())->isChecked(); }

void RadioButton::click() { static_cast<QRadioButton*>(native())->click(); }

namespace {

// UTF-8 bytes of the UTF-16 text: a surrogate pair is one four-byte character.
int utf8Bytes(QChar c) {
  char16_t u = c.unicode();
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (c.isSurrogate()) return 2;
  return 3;
}

int utf8Bytes(const QString& text) {
  int bytes = 0;
  for (QChar c : text) bytes += utf8Bytes(c);
  return bytes;
}

// Takes line breaks and NULs out of the text, then whole characters until it fits the limit: those
// just before the cursor (what was just typed or pasted), else those at the end.
void fitEntry(QString& text, int& cursor, int limit) {
  for (int i = 0; i < text.size();) {
    QChar c = text.at(i);
    if (c == u'\r' || c == u'\n' || c == u'\0') {
      text.remove(i, 1);
      if (cursor > i) --cursor;
    } else {
      ++i;
    }
  }
  if (limit <= 0) return;
  int bytes = utf8Bytes(text);
  while (bytes > limit && !text.isEmpty()) {
    int end = cursor > 0 ? cursor : static_cast<int>(text.size());
    int start = end - 1;
    if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) --start;
    for (int i = start; i < end; ++i) bytes -= utf8Bytes(text.at(i));
    text.remove(start, end - start);
    if (cursor > 0) cursor = start;
  }
}

class EntryRules : public QValidator {
 public:
  explicit EntryRules(QObject* parent) : QValidator(parent) {}
  int limit = 0;
  State validate(QString& input, int& pos) const override {
    fitEntry(input, pos, limit);
    return Acceptable;
  }
};

}  // namespace

EntryField::EntryField(int id, Window* parent, const Rect& rect, const std::string& text)
    : Window(id, parent, new QLineEdit(parentWidget(parent))) {
  auto* edit = static_cast<QLineEdit*>(native());
  edit->setValidator(new EntryRules(edit));
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString&) {
    if (!catchingUp_) notify("changed");
  });
  // Anything that reaches the entry (a paint, a key, the pointer, focus) sees the text last set.
  watcher_ = new EventWatcher(edit, [this](QEvent* event) {
    catchUp();
    // A pop-up menu of the entry's own takes the focus only for a moment.
    auto reason = [event] { return static_cast<QFocusEvent*>(event)->reason(); };
    if (event->type() == QEvent::FocusIn && reason() != Qt::PopupFocusReason) notify("gotFocus");
    if (event->type() == QEvent::FocusOut && reason() != Qt::PopupFocusReason) notify("lostFocus");
    return false;
  });
  edit->installEventFilter(watcher_);
  setText(text);
  setRect(rect);
  native()->show();
}

EntryField::~EntryField() {
  // The widget outlives this part of the window for a moment; what it gets then is not ours.
  if (native()) delete watcher_;
}

void EntryField::setText(const std::string& text) {
  auto* edit = static_cast<QLineEdit*>(native());
  QString shown = fromBytes(text);
  QString fitted = shown;
  int cursor = static_cast<int>(fitted.size());
  fitEntry(fitted, cursor, limit_);
  QString before = behind_ ? fromBytes(set_) : edit->text();
  set_ = fitted == shown ? text : fitted.toStdString();
  if (fitted == before && !behind_) {
    // The same text again still puts the cursor at its end, as it does in Qt.
    edit->setText(fitted);
    return;
  }
  // Laying out the new text costs more than the rest of a step through a list of folders, and a
  // window that sets it at each step shows only the last: the entry lays it out when it is next
  // painted or reached, or once the current handler has returned, whichever comes first.
  if (!behind_) QMetaObject::invokeMethod(edit, [this] { catchUp(); }, Qt::QueuedConnection);
  behind_ = true;
  if (fitted != before) notify("changed");
}

void EntryField::catchUp() const {
  if (!behind_) return;
  behind_ = false;
  catchingUp_ = true;
  static_cast<QLineEdit*>(native())->setText(fromBytes(set_));
  catchingUp_ = false;
}

std::string EntryField::text() const {
  if (behind_) return set_;
  QString now = static_cast<QLineEdit*>(native())->text();
  if (now == fromBytes(set_)) return set_;
  return now.toStdString();
}

void EntryField::setLimit(int bytes) {
  catchUp();
  auto* edit = static_cast<QLineEdit*>(native());
  limit_ = std::max(0, bytes);
  const_cast<EntryRules*>(static_cast<const EntryRules*>(edit->validator()))->limit = limit_;
  // Qt's own limit counts characters; it must never be the one that cuts.
  edit->setMaxLength(std::max(32767, limit_));
  if (limit_ > 0 && utf8Bytes(edit->text()) > limit_) setText(text());
}

void EntryField::setReadOnly(bool readOnly) { static_cast<QLineEdit*>(native())->setReadOnly(readOnly); }

bool EntryField::isReadOnly() const { return static_cast<QLineEdit*>(native())->isReadOnly(); }

void EntryField::type(const std::string& text) {
  catchUp();
  QWidget* edit = native();
  edit->setFocus();
  for (QChar c : fromBytes(text)) sendKey(edit, keyOf(c), QString(c));
}

void EntryField::paste(const std::string& text) {
  catchUp();
  auto* edit = static_cast<QLineEdit*>(native());
  // What the entry's own paste does with the clipboard's text.
  if (!edit->isReadOnly()) edit->insert(fromBytes(text));
}

namespace {

// Frames drawn around other windows lie under them and let the pointer through.
void putUnder(QWidget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  widget->lower();
}

}  // namespace

namespace {
// A group box's title would take "&" as the mark of a keyboard shortcut: titles show it as typed.
QString literalTitle(const std::string& text) { return QString::fromStdString(text).replace("&", "&&"); }
}  // namespace

GroupBox::GroupBox(int id, Window* parent, const Rect& rect, const std::string& text)
    : Window(id, parent, new QGroupBox(literalTitle(text), parentWidget(parent))) {
  putUnder(native());
  setRect(rect);
  native()->show();
}

void GroupBox::setText(const std::string& text) { static_cast<QGroupBox*>(native())->setTitle(literalTitle(text)); }

std::string GroupBox::text() const { return static_cast<QGroupBox*>(native())->title().replace("&&", "&").toStdString(); }

OutlineBox::OutlineBox(int id, Window* parent, const Rect& rect) : Window(id, parent, new QFrame(parentWidget(parent))) {
  static_cast<QFrame*>(native())->setFrameStyle(QFrame::Box | QFrame::Plain);
  putUnder(native());
  setRect(rect);
  native()->show();
}

namespace {

// Always two lines of its font high, whatever it shows.
class InfoLabel : public QLabel {
 public:
  explicit InfoLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setMargin(2);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor(224, 224, 224));
    ground.setColor(QPalette::WindowText, QColor(0, 0, 0));
    setPalette(ground);
  }
  QSize sizeHint() const override { return {QLabel::sizeHint().width(), twoLines()}; }
  QSize minimumSizeHint() const override { return {0, twoLines()}; }
  bool hasHeightForWidth() const override { return false; }

 private:
  int twoLines() const { return 2 * fontMetrics().lineSpacing() + 2 * margin(); }
};

}  // namespace

InfoArea::InfoArea(int id, Frame& frame) : Window(id, nullptr, new QToolBar(frame.native())) {
  setOwner(&frame);
  auto* bar = static_cast<QToolBar*>(native());
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->toggleViewAction()->setVisible(false);
  bar->layout()->setContentsMargins(0, 0, 0, 0);
  bar->layout()->setSpacing(0);
  bar->addWidget(new InfoLabel(bar));
  static_cast<QMainWindow*>(frame.native())->addToolBar(Qt::BottomToolBarArea, bar);
  bar->show();
}

InfoArea::~InfoArea() {
  if (QWidget* w = native())
    if (auto* main = qobject_cast<QMainWindow*>(w->parentWidget())) main->removeToolBar(static_cast<QToolBar*>(w));
}

void InfoArea::setText(const std::string& text) {
  if (auto* label = native()->findChild<QLabel*>()) label->setText(fromBytes(text));
}

std::string InfoArea::text() const {
  auto* label = native()->findChild<QLabel*>();
  return label ? label->text().toStdString() : std::string();
}

ComboBox::ComboBox(int id, Window* parent, const Rect& rectWithList, Entry kind)
    : Window(id, parent, new QComboBox(parentWidget(parent))), typed_(kind == Entry::Typed) {
  auto* box = static_cast<QComboBox*>(native());
  box->setEditable(typed_);
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [this](int) {
    notify("selectionChanged");
    if (!typed_) notify("valueChanged");
  });
  if (typed_) {
    // Typed text is the box's text, never a new entry of its list.
    box->setInsertPolicy(QComboBox::NoInsert);
    // No completion of typed text from the list: "15" is meant as typed, not as "150%".
    box->setCompleter(nullptr);
    QLineEdit* edit = box->lineEdit();
    // The entry sees Enter twice (the box hands the key it got back to its entry): only text that
    // changed since it last counted counts again.
    QObject::connect(edit, &QLineEdit::textChanged, box, [this](const QString&) {
      unentered_ = true;
      notify("changed");
      notify("valueChanged");
    });
    QObject::connect(edit, &QLineEdit::editingFinished, box, [this] {
      if (!unentered_) return;
      unentered_ = false;
      notify("entered");
    });
    QObject::connect(box, &QComboBox::activated, box, [this](int) {
      unentered_ = false;
      notify("entered");
    });
  }
  int entry = std::min(std::max(1, rectWithList.height), box->sizeHint().height());
  int list = rectWithList.height - entry;
  int row = box->fontMetrics().height() + 4;
  box->setMaxVisibleItems(std::max(1, list / row));
  setRect({rectWithList.x, rectWithList.y + rectWithList.height - entry, rectWithList.width, entry});
  native()->show();
}

void ComboBox::setEntryLimit(int characters) {
  if (QLineEdit* edit = static_cast<QComboBox*>(native())->lineEdit()) edit->setMaxLength(std::max(1, characters));
}

void ComboBox::setText(const std::string& text) {
  auto* box = static_cast<QComboBox*>(native());
  if (QLineEdit* edit = box->lineEdit())
    edit->setText(QString::fromStdString(text));
  else
    Window::setText(text);
}

std::string ComboBox::text() const {
  auto* box = static_cast<QComboBox*>(native());
  if (QLineEdit* edit = box->lineEdit()) return edit->text().toStdString();
  return selectedText();
}

void ComboBox::type(const std::string& text, bool pressEnter) {
  QLineEdit* edit = static_cast<QComboBox*>(native())->lineEdit();
  if (!edit) return;
  edit->setFocus();
  edit->selectAll();
  for (QChar c : QString::fromStdString(text)) sendKey(edit, keyOf(c), QString(c));
  if (pressEnter) sendKey(edit, Qt::Key_Return, QString());
}

void ComboBox::repaint() { native()->repaint(); }

int ComboBox::count() const { return static_cast<QComboBox*>(native())->count(); }

void ComboBox::addItem(const std::string& text) {
  auto* box = static_cast<QComboBox*>(native());
  // Qt would select the first entry of an empty box by itself; here nothing is selected until
  // someone selects it.
  bool none = box->currentIndex() < 0;
  box->blockSignals(true);
  box->addItem(QString::fromStdString(text));
  if (none) box->setCurrentIndex(-1);
  box->blockSignals(false);
}

void ComboBox::clear() {
  auto* box = static_cast<QComboBox*>(native());
  // A typed box keeps its typed text: only the list is emptied.
  QString typed = box->lineEdit() ? box->lineEdit()->text() : QString();
  bool selected = box->currentIndex() >= 0;
  box->blockSignals(true);
  box->clear();
  if (QLineEdit* edit = box->lineEdit()) {
    edit->blockSignals(true);
    edit->setText(typed);
    edit->blockSignals(false);
  }
  box->blockSignals(false);
  if (selected) {
    notify("selectionChanged");
    if (!typed_) notify("valueChanged");
  }
}

std::string ComboBox::itemText(int index) const {
  return static_cast<QComboBox*>(native())->itemText(index).toStdString();
}

void ComboBox::select(int index) {
  auto* box = static_cast<QComboBox*>(native());
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  // A choice made here counts as the user's would.
  if (typed_ && unentered_) {
    unentered_ = false;
    notify("entered");
  }
}

int ComboBox::selectedIndex() const { return static_cast<QComboBox*>(native())->currentIndex(); }

std::string ComboBox::selectedText() const {
  int index = selectedIndex();
  return index < 0 ? std::string() : itemText(index);
}

namespace {

// A spin box that may show texts in place of its numbers: its value is the index of the text.
class SpinWidget : public QSpinBox {
 public:
  explicit SpinWidget(QWidget* parent) : QSpinBox(parent) {}
  QStringList texts;

  void setTexts(QStringList list) {
    texts = std::move(list);
    lineEdit()->setReadOnly(!texts.isEmpty());
    // The shown text changes with the texts even where the value stays.
    setRange(0, texts.isEmpty() ? 99 : static_cast<int>(texts.size()) - 1);
    setValue(0);
    lineEdit()->setText(textFromValue(value()));
  }

 protected:
  QString textFromValue(int value) const override {
    if (texts.isEmpty()) return QSpinBox::textFromValue(value);
    return value >= 0 && value < texts.size() ? texts[value] : QString();
  }
  // The box hands over its text with the blanks at its ends taken off (" 35 x  35" as "35 x  35").
  int valueFromText(const QString& text) const override {
    if (texts.isEmpty()) return QSpinBox::valueFromText(text);
    for (qsizetype i = 0; i < texts.size(); ++i)
      if (texts[i].trimmed() == text.trimmed()) return static_cast<int>(i);
    return value();
  }
  QValidator::State validate(QString& input, int& pos) const override {
    if (texts.isEmpty()) return QSpinBox::validate(input, pos);
    for (const QString& t : texts)
      if (t.trimmed() == input.trimmed()) return QValidator::Acceptable;
    return QValidator::Intermediate;
  }
};

}  // namespace

SpinButton::SpinButton(int id, Window* parent, const Rect& rect) : Window(id, parent, new SpinWidget(parentWidget(parent))) {
  auto* spin = static_cast<QSpinBox*>(native());
  QObject::connect(spin, &QSpinBox::valueChanged, spin, [this](int) { notify("valueChanged"); });
  setRect(rect);
  native()->show();
}

void SpinButton::setRange(int lowest, int highest) { static_cast<QSpinBox*>(native())->setRange(lowest, highest); }

int SpinButton::lowest() const { return static_cast<QSpinBox*>(native())->minimum(); }

int SpinButton::highest() const { return static_cast<QSpinBox*>(native())->maximum(); }

void SpinButton::setValue(int value) { static_cast<QSpinBox*>(native())->setValue(value); }

int SpinButton::value() const { return static_cast<QSpinBox*>(native())->value(); }

void SpinButton::setTexts(std::vector<std::string> texts) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& t : texts) list.push_back(fromBytes(t));
  texts_ = std::move(texts);
  static_cast<SpinWidget*>(native())->setTexts(std::move(list));
}

void SpinButton::setText(const std::string& text) {
  if (!texts_.empty()) {
    auto it = std::find(texts_.begin(), texts_.end(), text);
    if (it != texts_.end()) setValue(static_cast<int>(it - texts_.begin()));
    return;
  }
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative || (i < text.size() && text[i] == '+')) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return;
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min<long long>(n * 10 + (text[i] - '0'), 1LL << 40);
  setValue(static_cast<int>(std::clamp<long long>(negative ? -n : n, INT32_MIN, INT32_MAX)));
}

std::string SpinButton::text() const {
  int v = value();
  if (texts_.empty()) return std::to_string(v);
  return v >= 0 && v < static_cast<int>(texts_.size()) ? texts_[static_cast<std::size_t>(v)] : std::string();
}

}  // namespace pf
