#include "platform/ui/text_spin.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace pf {

namespace {

QString fromBytes(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A spin box whose numbers are the indices of its texts and which shows the texts in their place.
class TextSpinWidget : public QSpinBox {
 public:
  explicit TextSpinWidget(QWidget* parent) : QSpinBox(parent) {
    lineEdit()->setReadOnly(true);
    setRange(0, 0);
  }
  QStringList texts;

  void setTexts(QStringList list) {
    texts = std::move(list);
    setRange(0, std::max<int>(0, static_cast<int>(texts.size()) - 1));
    setValue(0);
    // The shown text follows the new texts even where the value stays 0.
    lineEdit()->setText(textFromValue(value()));
  }

 protected:
  QString textFromValue(int value) const override {
    return value >= 0 && value < texts.size() ? texts[value] : QString();
  }
  int valueFromText(const QString& text) const override {
    for (qsizetype i = 0; i < texts.size(); ++i)
      if (texts[i] == text) return static_cast<int>(i);
    return value();
  }
  QValidator::State validate(QString& input, int&) const override {
    return texts.contains(input) ? QValidator::Acceptable : QValidator::Intermediate;
  }
};

}  // namespace

TextSpinButton::TextSpinButton(int id, Window* parent, const Rect& rect)
    : Window(id, parent, new TextSpinWidget(parent ? parent->native() : nullptr)) {
  auto* spin = static_cast<QSpinBox*>(native());
  QObject::connect(spin, &QSpinBox::valueChanged, spin, [this](int) { notify("valueChanged"); });
  setRect(rect);
  native()->show();
}

void TextSpinButton::setTexts(std::vector<std::string> texts) {
  QStringList list;
  for (const std::string& t : texts) list.push_back(fromBytes(t));
  const std::string before = text();
  texts_ = std::move(texts);
  auto* spin = static_cast<TextSpinWidget*>(native());
  const bool stays = spin->value() == 0;
  spin->setTexts(std::move(list));
  // At index 0 already, the value does not change, but the text may have.
  if (stays && text() != before) notify("valueChanged");
}

void TextSpinButton::setText(const std::string& text) {
  auto it = std::find(texts_.begin(), texts_.end(), text);
  if (it != texts_.end()) setValue(static_cast<int>(it - texts_.begin()));
}

std::string TextSpinButton::text() const {
  int v = value();
  return v >= 0 && v < static_cast<int>(texts_.size()) ? texts_[static_cast<std::size_t>(v)] : std::string();
}

void TextSpinButton::setValue(int index) { static_cast<QSpinBox*>(native())->setValue(index); }

int TextSpinButton::value() const { return static_cast<QSpinBox*>(native())->value(); }

void TextSpinButton::spin(int steps) {
  auto* spin = static_cast<QSpinBox*>(native());
  if (!spin->isEnabled()) return;
  spin->stepBy(steps);
}

}  // namespace pf
