#include "platform/ui/picture_controls.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWidget>

#include "platform/gfx/qt_bridge.h"

namespace pf {

namespace {

QWidget* parentWidget(Window* parent) { return parent ? parent->native() : nullptr; }

class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(QWidget* parent) : QWidget(parent) {}
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, height() - picture.height(), picture);
  }
};

class PictureButton : public QAbstractButton {
 public:
  explicit PictureButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }
  QImage picture;

 protected:
  QSize sizeHint() const override { return picture.isNull() ? QSize(24, 24) : picture.size() + QSize(6, 6); }
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    const bool in = isDown() || isChecked();
    option.state |= in ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawPrimitive(QStyle::PE_PanelButtonCommand, option);
    if (!picture.isNull()) {
      QRect inside = rect().adjusted(3, 3, -3, -3);
      QSize fitted = picture.size();
      if (fitted.width() > inside.width() || fitted.height() > inside.height())
        fitted.scale(inside.size(), Qt::KeepAspectRatio);
      QRect at(QPoint(0, 0), fitted);
      at.moveCenter(inside.center());
      // A pressed face moves its picture a pixel down and right, as the buttons of the tool bars do.
      if (in) at.translate(1, 1);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(at, picture);
    }
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = rect().adjusted(2, 2, -2, -2);
      painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }
};

}  // namespace

BitmapControl::BitmapControl(int id, Window* parent, const Rect& rect, const Bitmap& bitmap)
    : Window(id, parent, new PictureWidget(parentWidget(parent))) {
  native()->setAttribute(Qt::WA_TransparentForMouseEvents);
  setBitmap(bitmap);
  setRect(rect);
  native()->show();
}

void BitmapControl::setBitmap(const Bitmap& bitmap) {
  bitmap_ = bitmap;
  static_cast<PictureWidget*>(native())->picture = qimage(bitmap_);
  native()->update();
}

GraphicButton::GraphicButton(int id, Window* parent, const Rect& rect, const Bitmap& bitmap)
    : Window(id, parent, new PictureButton(parentWidget(parent))) {
  auto* button = static_cast<PictureButton*>(native());
  QObject::connect(button, &QAbstractButton::clicked, button, [this] {
    notify("clicked");
    dispatchCommand(this->id());
  });
  setBitmap(bitmap);
  setRect(rect);
  native()->show();
}

void GraphicButton::setBitmap(const Bitmap& bitmap) {
  bitmap_ = bitmap;
  static_cast<PictureButton*>(native())->picture = qimage(bitmap_);
  native()->update();
}

void GraphicButton::click() { static_cast<PictureButton*>(native())->click(); }

void GraphicButton::setLatching(bool latching) {
  auto* button = static_cast<PictureButton*>(native());
  if (!latching) button->setChecked(false);
  button->setCheckable(latching);
}

bool GraphicButton::isLatching() const { return static_cast<PictureButton*>(native())->isCheckable(); }
bool GraphicButton::isLatched() const { return static_cast<PictureButton*>(native())->isChecked(); }

void GraphicButton::setLatched(bool latched) {
  auto* button = static_cast<PictureButton*>(native());
  if (button->isCheckable()) button->setChecked(latched);
  button->update();
}

}  // namespace pf
