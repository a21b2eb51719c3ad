#pragma once
// "Vorn QZ Script": a script's text, an Execute button and a status line. Execute builds the
// program from the text here and runs it on a script thread of its own; every call the script
// makes on a window or an image is served here on the presentation thread (EventBroker), and the
// ScriptWindow rows write into the status line. Any number may be open, each running at most one
// script at a time.
//
// The program is shared by the window and its thread: the thread lets go of it when the run has
// ended, the window when the end is shown or the run is stopped, and pause and resume reach the
// run through its shared run state, never through a program that may be gone.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/event_handlers.h"
#include "core/ticker.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "script/methods.h"
#include "script/script_file.h"

namespace k5 {

class ZazProgram;
class ScriptRunState;
class ZazScriptErrorWindow;

class ZazScriptWindow : public pf::Frame, public TickListener, public ScriptOutput, public ScriptWindowLink {
 public:
  static constexpr int kClientId = 32776;
  // Menu and control ids are the window id plus these offsets.
  enum Offset {
    kEdit = 0, kExecute = 1, kStatus = 2,
    kFileMenu = 4, kEditMenu = 5, kScriptMenu = 6,
    kLoad = 8, kSave = 9, kSaveAs = 10, kFileSeparator = 11, kExit = 12,
    kRun = 14, kStop = 15, kScriptSeparator = 16, kPause = 17, kResume = 18,
    kCut = 20, kCopy = 21, kPaste = 22,
  };
  static constexpr int kReadyTicks = 20;  // "Ready..." stays this many ticks
  static constexpr int kEndTicks = 10;    // and the end of a run's text this many
  static constexpr pf::Colour kBlack{0, 0, 0}, kGreen{0, 255, 0}, kRed{255, 0, 0};
  static int defaultId() { return 11400; }
  static std::string defaultTitle() { return "Vorn QZ Script"; }
  static pf::Rect defaultFramingSpec();

  ZazScriptWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazScriptWindow() override;
  virtual void initializePart();

  // The actions of the menus and the button; always 0. A name it does not know, or an action whose
  // condition does not hold, does nothing.
  int doAction(const std::string& name);
  bool onCommand(int command);
  void doneExecute(const std::string& result) override;
  void onIntuitick() override;

  // The status line, as the ScriptWindow rows use it.
  std::string statusText() const override;
  void setStatusText(const std::string& text) override { print(text); }
  void print(const std::string& text);
  void print(long number);
  void printAppend(const std::string& text);
  void printAppend(long number);

  // The window's record in an objects file ("SCR_"): its client rectangle, its text and its file
  // name. loadAt reads into a window just made; the script is shown, never run. Both 1 when the
  // record was written or read whole.
  int saveAt(std::FILE* file);
  int loadAt(std::FILE* file);

  bool isRunning() const { return running_ != nullptr; }
  std::int32_t taskId() const { return taskId_; }
  int countdown() const { return countdown_; }
  const std::string& scriptFileName() const { return fileName_; }
  ZazScriptErrorWindow* errorWindow() const { return errorWindow_; }
  pf::MultiLineEdit& editArea() { return *edit_; }
  pf::PushButton& executeButton() { return *execute_; }
  pf::StaticText& statusLine() { return *status_; }
  pf::Colour statusColour() const { return statusColour_; }
  // The run state of the current run, null when idle: for tests and the command-line runner.
  std::shared_ptr<ScriptRunState> runState() const { return running_; }
  // Whether the thread of the last run still holds its program.
  bool lastProgramAlive() const { return !lastProgram_.expired(); }
  // What Execute starts a thread with; tests put in one that fails.
  using ThreadStarter = bool (*)(const std::string& name, std::size_t stack, std::function<void()> body);
  static void setThreadStarter(ThreadStarter starter);
  // The name shared by every script window's file dialogs (the last file chosen in any of them).
  static std::string& rememberedFileName();

  // Called with every text the status line gets (the command-line runner prints them).
  void setStatusObserver(std::function<void(const std::string&)> observer) { statusObserver_ = std::move(observer); }

 private:
  void init();
  void uninit();
  void makeConnections();
  void execute();
  void stop();
  void load();
  void save(bool choose);
  bool writeScript(const std::string& file);
  std::string startingName();
  void showStatus(const std::string& text, pf::Colour colour);
  void showError(const std::string& text);
  void requestClose();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::MultiLineEdit> edit_;
  std::unique_ptr<pf::PushButton> execute_;
  std::unique_ptr<pf::StaticText> status_;
  std::unique_ptr<pf::Handler> commandHandler_, resizeHandler_;
  int moveToken_ = 0;
  ZazScriptErrorWindow* errorWindow_ = nullptr;
  std::shared_ptr<ScriptRunState> running_;
  std::weak_ptr<ZazProgram> lastProgram_;
  std::string fileName_;
  // What was read from the file, and the text it showed: a text left as it was is written back
  // as those very bytes.
  std::string loadedBytes_, loadedText_;
  ScriptFileForm form_;
  int countdown_ = 0;
  std::int32_t taskId_ = 0;
  pf::Colour statusColour_ = kBlack;
  bool registered_ = false;
  std::function<void(const std::string&)> statusObserver_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new script window for the desktop (it deletes itself when closed), made active.
ZazScriptWindow* openScriptWindow();
// Puts the script window behind the main window's "scriptWindow".
void installScriptWindow();

}  // namespace k5
