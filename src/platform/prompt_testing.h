#pragma once
// Prompts answered in place of a user, for headless and window tests alike.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/prompts.h"

namespace pf::test {

// While it lives, prompts are answered from its queue in order. A prompt that was not expected, or
// one of another kind or title, fails the test and is answered Cancel, so no test ever waits on a
// dialog. Expectations still queued when it ends fail the test too.
class Prompts {
 public:
  Prompts();
  ~Prompts();
  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  Prompts& message(const std::string& title, Answer answer);
  Prompts& openFile(const std::string& title, std::optional<std::string> file);
  Prompts& saveFile(const std::string& title, std::optional<std::string> file);
  // A pop-up menu: the item with this id is chosen (0 dismisses the menu).
  Prompts& popup(int choice);

  // What was asked, in order: "message: TITLE: TEXT", "open: TITLE: INITIAL", "save: TITLE: INITIAL",
  // "popup: : ITEMS" (the enabled items' texts, "|" between them).
  std::vector<std::string> asked() const;
  std::size_t pending() const;

 private:
  struct Expected {
    PromptRequest::Kind kind;
    std::string title;
    PromptReply reply;
  };
  PromptReply answer(const PromptRequest& request);
  mutable std::mutex mutex_;
  std::deque<Expected> expected_;
  std::vector<std::string> asked_;
};

// Outside any Prompts a window test fails on every prompt (installed by the window tests' main).
void failOnPrompts();

}  // namespace pf::test
