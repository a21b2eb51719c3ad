#include "platform/ui/slider.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace pf {

// The shaft and arm as the style draws them, on the slider's ground, with the marks over them.
class SliderWidget : public QSlider {
 public:
  SliderWidget(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}
  Slider* slider = nullptr;

  // Pixels from the widget's top-left corner (Qt's coordinates) to the tick's place along the shaft.
  int along(int tick) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (orientation() == Qt::Horizontal) {
      int span = groove.width() - handle.width();
      return groove.x() + handle.width() / 2 +
             QStyle::sliderPositionFromValue(minimum(), maximum(), tick, std::max(0, span), option.upsideDown);
    }
    int span = groove.height() - handle.height();
    return groove.y() + handle.height() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), tick, std::max(0, span), option.upsideDown);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (slider && slider->coloured_) {
      QPainter ground(this);
      Colour b = slider->background_;
      ground.fillRect(event->rect(), QColor(b.red, b.green, b.blue));
    }
    QSlider::paintEvent(event);
    if (!slider) return;
    QPainter marks(this);
    Colour f = slider->foreground_;
    marks.setPen(QColor(f.red, f.green, f.blue));
    for (int tick = 0; tick < slider->ticks_; ++tick) {
      int length = slider->lengths_[static_cast<std::size_t>(tick)];
      if (length <= 0) continue;
      int at = along(tick);
      if (orientation() == Qt::Horizontal)
        marks.drawLine(at, height() - 1, at, height() - length);
      else
        marks.drawLine(0, at, length - 1, at);
    }
  }
};

Slider::Slider(int id, Window* parent, const Rect& rect, int ticks, Orientation orientation)
    : Window(id, parent,
             new SliderWidget(orientation == Orientation::Vertical ? Qt::Vertical : Qt::Horizontal,
                              parent ? parent->native() : nullptr)),
      vertical_(orientation == Orientation::Vertical) {
  auto* widget = static_cast<SliderWidget*>(native());
  widget->slider = this;
  widget->setSingleStep(1);
  widget->setPageStep(1);
  widget->setTickPosition(QSlider::NoTicks);
  // A user's action reaches its new position before the value follows it.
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

void Slider::setAllTickLengths(int length) {
  std::fill(lengths_.begin(), lengths_.end(), std::max(0, length));
  native()->update();
}

int Slider::tickLength(int tick) const {
  return tick >= 0 && tick < ticks_ ? lengths_[static_cast<std::size_t>(tick)] : 0;
}

int Slider::tickPosition(int tick) const {
  auto* widget = static_cast<SliderWidget*>(native());
  int at = widget->along(std::clamp(tick, 0, ticks_ - 1));
  return vertical_ ? widget->height() - 1 - at : at;
}

void Slider::setColours(Colour background, Colour foreground) {
  background_ = background;
  foreground_ = foreground;
  coloured_ = true;
  // The ground covers the whole slider: nothing beneath it need be drawn first.
  native()->setAttribute(Qt::WA_OpaquePaintEvent);
  native()->update();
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
