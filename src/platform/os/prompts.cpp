#include "platform/os/prompts.h"

#include <mutex>

#include "platform/os/loop.h"

namespace pf {

namespace {

std::mutex promptMutex;
std::function<PromptReply(const PromptRequest&)> answerer;
PromptPresenter presenter;

PromptReply prompt(const Window* owner, const PromptRequest& request, Severity severity = Severity::Information) {
  if (auto replaced = answerInPlaceOfUser(request)) return *replaced;
  PromptPresenter show;
  {
    std::lock_guard<std::mutex> lock(promptMutex);
    show = presenter;
  }
  PromptReply reply;
  if (!show) return reply;
  // Windows belong to the presentation thread: a worker's prompt is shown there while it waits.
  send([&] { reply = show(owner, request, severity); });
  return reply;
}

}  // namespace

void setPromptAnswerer(std::function<PromptReply(const PromptRequest&)> fn) {
  std::lock_guard<std::mutex> lock(promptMutex);
  answerer = std::move(fn);
}

void setPromptPresenter(PromptPresenter fn) {
  std::lock_guard<std::mutex> lock(promptMutex);
  presenter = std::move(fn);
}

std::optional<PromptReply> answerInPlaceOfUser(const PromptRequest& request) {
  std::function<PromptReply(const PromptRequest&)> replace;
  {
    std::lock_guard<std::mutex> lock(promptMutex);
    replace = answerer;
  }
  if (!replace) return std::nullopt;
  return replace(request);
}

Answer ask(const Window* owner, const std::string& title, const std::string& text, Buttons buttons, Severity severity) {
  return prompt(owner, {PromptRequest::Kind::Message, title, text, buttons, {}}, severity).answer;
}

int askChoice(const Window* owner, const std::string& title, const std::string& text,
              const std::vector<std::string>& buttons) {
  PromptRequest request{PromptRequest::Kind::Message, title, text, buttons.size() > 2 ? Buttons::YesNoCancel : Buttons::YesNo, {}};
  request.labels = buttons;
  switch (prompt(owner, request, Severity::Question).answer) {
    case Answer::Yes: return 0;
    case Answer::No: return 1;
    case Answer::Cancel: return buttons.size() > 2 ? 2 : -1;
    default: return -1;
  }
}

std::optional<std::string> askOpenFile(const Window* owner, const std::string& title, const std::string& initial) {
  return prompt(owner, {PromptRequest::Kind::OpenFile, title, initial, Buttons::OkCancel, {}}).file;
}

std::optional<std::string> askSaveFile(const Window* owner, const std::string& title, const std::string& initial) {
  return prompt(owner, {PromptRequest::Kind::SaveFile, title, initial, Buttons::OkCancel, {}}).file;
}

}  // namespace pf
