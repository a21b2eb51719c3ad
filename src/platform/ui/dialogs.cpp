/*
 * Shows the headless layer's prompts in Qt's own modal boxes. Once useMessageBoxes has installed
 * showPrompt as the presenter, a request is translated to Qt's terms, shown on top of its owner's
 * window, and the user's choice translated back into a PromptReply. showPrompt returns when the
 * box closes.
 */
#include "platform/ui/dialogs.h"

#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>

#include "platform/ui/window.h"

namespace pf {

namespace {

// Dialogs hang on the top-level window around the owner; null (no owner, or one without a widget)
// gives a dialog without a parent.
QWidget* ownerWidget(const Window* owner) { return owner && owner->native() ? owner->native()->window() : nullptr; }

QMessageBox::StandardButtons standardButtons(Buttons b) {
  switch (b) {
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::Ok: break;
  }
  // Also catches a value outside the enum, so a box is never left without a button.
  return QMessageBox::Ok;
}

Answer answerOf(int button) {
  switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

PromptReply showPrompt(const Window* owner, const PromptRequest& request, Severity severity) {
  PromptReply reply;
  QString title = QString::fromStdString(request.title), text = QString::fromStdString(request.text);
  switch (request.kind) {
    case PromptRequest::Kind::Message: {
      QMessageBox::Icon icon = severity == Severity::Warning   ? QMessageBox::Warning
                               : severity == Severity::Error    ? QMessageBox::Critical
                               : severity == Severity::Question ? QMessageBox::Question
                                                                : QMessageBox::Information;
      QMessageBox box(icon, title, text, standardButtons(request.buttons), ownerWidget(owner));
      // Buttons with texts of their own keep the standard buttons' answers, in order.
      const QMessageBox::StandardButton standard[] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
      // Just the captions change, so answerOf needs no knowledge of labels. With YesNo and three
      // labels, the third finds no Cancel button and is dropped.
      for (std::size_t i = 0; i < request.labels.size() && i < 3; ++i)
        if (QAbstractButton* b = box.button(standard[i])) b->setText(QString::fromStdString(request.labels[i]));
      reply.answer = answerOf(box.exec());
      break;
    }
    case PromptRequest::Kind::Popup: break;  // pop-up menus are shown by pf::popup
    case PromptRequest::Kind::OpenFile:
    case PromptRequest::Kind::SaveFile: {
      // For the file kinds, the request's text is the directory or file the dialog starts at, not
      // a message.
      QString chosen = request.kind == PromptRequest::Kind::OpenFile
                           ? QFileDialog::getOpenFileName(ownerWidget(owner), title, text)
                           : QFileDialog::getSaveFileName(ownerWidget(owner), title, text);
      // Qt returns an empty name when the user cancels; the reply then stays as it was
      // constructed.
      if (!chosen.isEmpty()) {
        reply.answer = Answer::Ok;
        reply.file = chosen.toStdString();
      }
      break;
    }
  }
  return reply;
}

}  // namespace

void useMessageBoxes() { setPromptPresenter(showPrompt); }

}  // namespace pf
