#include "platform/ui/slider.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cstdlib>

namespace pf {

// The shaft and the arm as the style draws them, the marks below them.
class SliderWidget : public QSlider {
 public:
  explicit SliderWidget(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
  Slider* slider = nullptr;

  // The x of the arm's centre when it stands on the tick.
  int centreAt(int tick) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int span = std::max(0, groove.width() - handle.width());
    return groove.x() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), tick, span, option.upsideDown);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QSlider::paintEvent(event);
    if (!slider) return;
    QPainter marks(this);
    marks.setPen(palette().color(QPalette::WindowText));
    for (int tick = 0; tick < slider->ticks_; ++tick) {
      int length = slider->lengths_[static_cast<std::size_t>(tick)];
      if (length <= 0) continue;
      int x = centreAt(tick);
      marks.drawLine(x, height() - 1, x, height() - length);
    }
  }
};

Slider::Slider(int id, Window* parent, const Rect& rect, int ticks)
    : Window(id, parent, new SliderWidget(parent ? parent->native() : nullptr)) {
  auto* widget = static_cast<SliderWidget*>(native());
  widget->slider = this;
  widget->setSingleStep(1);
  widget->setTickPosition(QSlider::NoTicks);
  // A user's action moves the position before the value follows it; the program's moves both at once.
  QObject::connect(widget, &QSlider::actionTriggered, widget,
                   [this, widget](int) { userMove_ = widget->sliderPosition() != widget->value(); });
  QObject::connect(widget, &QSlider::valueChanged, widget, [this](int) {
    bool user = userMove_;
    userMove_ = false;
    notify("changed");
    if (user) notify("armMoved");
  });
  setTickCount(ticks);
  setRect(rect);
  native()->show();
}

void Slider::setTickCount(int ticks) {
  ticks_ = std::max(1, ticks);
  lengths_.resize(static_cast<std::size_t>(ticks_), 0);
  auto* widget = static_cast<SliderWidget*>(native());
  widget->setRange(0, ticks_ - 1);
  widget->setPageStep(std::max(1, ticks_ / 10));
  widget->update();
}

void Slider::setArmTick(int tick) { static_cast<QSlider*>(native())->setValue(std::clamp(tick, 0, ticks_ - 1)); }

int Slider::armTick() const { return static_cast<QSlider*>(native())->value(); }

void Slider::setTickLength(int tick, int length) {
  if (tick < 0 || tick >= ticks_) return;
  lengths_[static_cast<std::size_t>(tick)] = std::max(0, length);
  native()->update();
}

int Slider::tickLength(int tick) const {
  return tick >= 0 && tick < ticks_ ? lengths_[static_cast<std::size_t>(tick)] : 0;
}

int Slider::tickPosition(int tick) const {
  return static_cast<SliderWidget*>(native())->centreAt(std::clamp(tick, 0, ticks_ - 1));
}

void Slider::dragArmTo(int tick) {
  auto* widget = static_cast<QSlider*>(native());
  if (!widget->isEnabled()) return;
  widget->setSliderDown(true);
  widget->setSliderPosition(std::clamp(tick, 0, ticks_ - 1));
  widget->setSliderDown(false);
}

void Slider::stepArm(int steps) {
  auto* widget = static_cast<QSlider*>(native());
  if (!widget->isEnabled()) return;
  for (int i = 0; i < std::abs(steps); ++i)
    widget->triggerAction(steps > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
}

}  // namespace pf
