/*
 * Feeds scripted replies to prompts and turns mismatches into test failures. The constructor
 * installs an answerer that routes each request to answer(), which logs it and compares it with
 * the front of the queue. Expectations must be queued before their prompts come, since answer()
 * does not wait for one.
 */
#include "platform/prompt_testing.h"

#include <gtest/gtest.h>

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
  // The installed answerer captures this object, so it is replaced first: a later prompt then
  // reaches refuse instead of a destroyed queue.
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
  // The title is empty, so a popup request that carries a title does not match. popup(3) replies
  // Ok with choice 3, popup(0) Cancel.
  expected_.push_back({PromptRequest::Kind::Popup, "", reply});
  return *this;
}

PromptReply Prompts::answer(const PromptRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  asked_.push_back(std::string(kindName(request.kind)) + ": " + request.title + ": " + request.text);
  // On a mismatch the expectation stays at the front: a later prompt can still match it, and
  // otherwise the destructor reports it as well.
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

}  // namespace pf::test
