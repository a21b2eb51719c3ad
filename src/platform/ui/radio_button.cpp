#include "platform/ui/radio_button.h"

#include <QRadioButton>
#include <QVariant>

namespace pf {

namespace {

constexpr const char* kGroupProperty = "pfRadioGroup";

// Qt's own exclusion would make one group of all the parent's buttons and never let the last
// selected one go: the layer keeps the groups itself.
class RadioWidget : public QRadioButton {
 public:
  RadioWidget(const QString& text, QWidget* parent) : QRadioButton(text, parent) { setAutoExclusive(false); }

 protected:
  void nextCheckState() override {
    if (!isChecked()) setChecked(true);
  }
};

QString fromBytes(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

RadioButton::RadioButton(int id, Window* parent, const Rect& rect, const std::string& text, int group)
    : Window(id, parent, new RadioWidget(fromBytes(text), parent ? parent->native() : nullptr)), group_(group) {
  auto* button = static_cast<QRadioButton*>(native());
  button->setProperty(kGroupProperty, group);
  QObject::connect(button, &QRadioButton::toggled, button, [this, button](bool on) {
    if (on && button->parentWidget())
      for (auto* other : button->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other != button && other->isChecked() && other->property(kGroupProperty).isValid() &&
            other->property(kGroupProperty).toInt() == group_)
          other->setChecked(false);
    notify("selectionChanged");
  });
  setRect(rect);
  native()->show();
}

void RadioButton::setText(const std::string& text) { static_cast<QRadioButton*>(native())->setText(fromBytes(text)); }

std::string RadioButton::text() const { return static_cast<QRadioButton*>(native())->text().toStdString(); }

void RadioButton::select(bool selected) { static_cast<QRadioButton*>(native())->setChecked(selected); }

bool RadioButton::isSelected() const { return static_cast<QRadioButton*>(native())->isChecked(); }

void RadioButton::click() { static_cast<QRadioButton*>(native())->click(); }

}  // namespace pf
