#pragma once
// Questions for the user: message boxes and file dialogs. Callable from any thread and from headless
// code: the windowed layer installs the boxes that show them (on the presentation thread, while a
// worker waits for the answer); tests answer them in place of a user; with neither, a question is
// answered Cancel.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class Window;

enum class Buttons { Ok, OkCancel, RetryCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Retry, Yes, No };
enum class Severity { Information, Warning, Error, Question };

Answer ask(const Window* owner, const std::string& title, const std::string& text, Buttons buttons = Buttons::Ok,
           Severity severity = Severity::Information);
// A question whose buttons carry their own texts (two or three of them): the index of the button
// pressed, or -1 when the box was closed without one. Whoever answers in place of a user answers Yes
// for the first button, No for the second and Cancel for the third.
int askChoice(const Window* owner, const std::string& title, const std::string& text,
              const std::vector<std::string>& buttons);
// The chosen file, or nothing when the user cancelled. initial is a file or a pattern to start with.
std::optional<std::string> askOpenFile(const Window* owner, const std::string& title, const std::string& initial);
std::optional<std::string> askSaveFile(const Window* owner, const std::string& title, const std::string& initial);

// What a prompt asked, for whoever answers prompts in place of a user.
struct PromptRequest {
  enum class Kind { Message, OpenFile, SaveFile, Popup } kind = Kind::Message;
  std::string title;
  std::string text;  // the message, the initial file of a file dialog, or a pop-up menu's items
  Buttons buttons = Buttons::Ok;
  std::vector<std::string> labels;  // the buttons' own texts, when they have them
};
struct PromptReply {
  Answer answer = Answer::Cancel;
  std::optional<std::string> file;  // file dialogs: nothing means cancelled
  int choice = 0;                    // pop-up menus: the chosen item's id, 0 for none
};
// While set, prompts go to this function instead of to the screen (tests). Empty restores dialogs.
// The answerer runs on the thread that asks.
void setPromptAnswerer(std::function<PromptReply(const PromptRequest&)> answerer);
// The answer of whoever answers prompts in place of a user, or nothing when prompts go to the screen.
std::optional<PromptReply> answerInPlaceOfUser(const PromptRequest& request);

// What shows a prompt to the user; it runs on the presentation thread. The windowed layer installs
// its message boxes here.
using PromptPresenter = std::function<PromptReply(const Window* owner, const PromptRequest& request, Severity severity)>;
void setPromptPresenter(PromptPresenter presenter);

}  // namespace pf
