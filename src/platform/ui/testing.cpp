#include "platform/ui/testing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "platform/ui/window.h"

namespace pf::test {

namespace {

const char* kindName(PromptRequest::Kind kind) {
  switch (kind) {
    case PromptRequest::Kind::OpenFile: return "open";
    case PromptRequest::Kind::SaveFile: return "save";
    case PromptRequest::Kind::Popup: return "popup";
    case PromptRequest::Kind::Message: break;
  }
  return "message";
}

PromptReply refuse(const PromptRequest& request) {
  ADD_FAILURE() << "unexpected prompt: " << kindName(request.kind) << ": " << request.title << ": " << request.text;
  return {};
}

}  // namespace

void failOnPrompts() { setPromptAnswerer(refuse); }

Prompts::Prompts() {
  setPromptAnswerer([this](const PromptRequest& r) { return answer(r); });
}

Prompts::~Prompts() {
  failOnPrompts();
  for (const Expected& e : expected_) ADD_FAILURE() << "expected prompt never came: " << kindName(e.kind) << ": " << e.title;
}

Prompts& Prompts::message(const std::string& title, Answer a) {
  std::lock_guard<std::mutex> lock(mutex_);
  expected_.push_back({PromptRequest::Kind::Message, title, {a, std::nullopt}});
  return *this;
}

Prompts& Prompts::openFile(const std::string& title, std::optional<std::string> file) {
  std::lock_guard<std::mutex> lock(mutex_);
  expected_.push_back({PromptRequest::Kind::OpenFile, title, {file ? Answer::Ok : Answer::Cancel, file}});
  return *this;
}

Prompts& Prompts::saveFile(const std::string& title, std::optional<std::string> file) {
  std::lock_guard<std::mutex> lock(mutex_);
  expected_.push_back({PromptRequest::Kind::SaveFile, title, {file ? Answer::Ok : Answer::Cancel, file}});
  return *this;
}

Prompts& Prompts::popup(int choice) {
  std::lock_guard<std::mutex> lock(mutex_);
  PromptReply reply{choice ? Answer::Ok : Answer::Cancel, std::nullopt};
  reply.choice = choice;
  expected_.push_back({PromptRequest::Kind::Popup, "", reply});
  return *this;
}

PromptReply Prompts::answer(const PromptRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  asked_.push_back(std::string(kindName(request.kind)) + ": " + request.title + ": " + request.text);
  if (expected_.empty() || expected_.front().kind != request.kind || expected_.front().title != request.title) {
    ADD_FAILURE() << "unexpected prompt: " << asked_.back();
    return {};
  }
  PromptReply reply = expected_.front().reply;
  expected_.pop_front();
  return reply;
}

std::vector<std::string> Prompts::asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

std::size_t Prompts::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return expected_.size();
}

namespace {

void sendMouse(Window& window, MouseEvent::Kind kind, int button, Point at, bool toHolder) {
  QWidget* over = window.native();
  if (!over) return;
  const QPointF global = over->mapToGlobal(QPointF(at.x, over->height() - 1 - at.y));
  const Qt::MouseButton b = button == 1 ? Qt::LeftButton : button == 2 ? Qt::RightButton : button == 3 ? Qt::MiddleButton : Qt::NoButton;
  auto send = [&](QEvent::Type type, Qt::MouseButton which, Qt::MouseButtons held) {
    QWidget* w = toHolder && QWidget::mouseGrabber() ? QWidget::mouseGrabber() : over;
    QPointer<QWidget> alive(w);
    QMouseEvent e(type, w->mapFromGlobal(global), global, which, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
    return !alive.isNull();
  };
  switch (kind) {
    case MouseEvent::Kind::Press: send(QEvent::MouseButtonPress, b, b); break;
    case MouseEvent::Kind::Release: send(QEvent::MouseButtonRelease, b, Qt::NoButton); break;
    case MouseEvent::Kind::Move: send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton); break;
    case MouseEvent::Kind::Click:
      if (send(QEvent::MouseButtonPress, b, b)) send(QEvent::MouseButtonRelease, b, Qt::NoButton);
      break;
    case MouseEvent::Kind::DoubleClick:
      if (send(QEvent::MouseButtonPress, b, b) && send(QEvent::MouseButtonRelease, b, Qt::NoButton) &&
          send(QEvent::MouseButtonDblClick, b, b))
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
      break;
  }
}

}  // namespace

void mouse(Window& window, MouseEvent::Kind kind, int button, Point at) { sendMouse(window, kind, button, at, false); }

void mouseOver(Window& window, MouseEvent::Kind kind, int button, Point at) { sendMouse(window, kind, button, at, true); }

bool snapshot(const Window& window, const std::string& pngPath) {
  QWidget* w = window.native();
  if (!w) return false;
  return w->grab().save(QString::fromStdString(pngPath), "PNG");
}

}  // namespace pf::test
