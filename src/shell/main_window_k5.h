#pragma once
// The program's main window (window id 1000): menu bar, main tool bar, info bar and the named-action
// dispatcher of the application shell.

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/master.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "core/ticker.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace pf {
class FlyOverHelp;
class FlyText;
class HelpWindow;
class Menu;
class ToolBar;
}  // namespace pf

namespace k5 {

class TaskCommandHandler;
class ZazOptions;
class library;
class ZazControlWindow;
class helper;

class main_window_k5 : public pf::Frame, public MasterWindow, public InfoBar {
 public:
  static constexpr int kId = 1000;
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn K5"; }

  // What a run may choose: tests drive the ticker by hand and read the order of start and end.
  struct Startup {
    ZazTicker::Drive tickerDrive = ZazTicker::Drive::Timer;
    std::string settingsFile = "options";
    std::function<void(const std::string&)> trace;
  };

  main_window_k5();
  explicit main_window_k5(Startup startup);
  ~main_window_k5() override;

  // Wires the window and completes the start (sends "main_window_k5::readyId").
  void initializePart();

  void doAction(const std::string& action) override;
  void openDialog(const std::string& name) override;

  void setImageText(const std::string& text) override;
  void setInfoText(const std::string& text) override;
  void setTasksText(const std::string& text) override;

  void onResize(const pf::Rect& rect);
  void setCurrentEditorWindow(EditorLink* w);
  void removeCurrentEditorWindow(EditorLink* w);
  EditorLink* currentEditorWindow() const override { return editor_; }
  void setColorWindow(ColourWindowLink* w) { colourWindow_ = w; }
  ColourWindowLink* colorWindow() const { return colourWindow_; }
  void setControlWindow(ZazControlWindow* w) { controlWindow_ = w; }
  ZazControlWindow* controlWindow() const { return controlWindow_; }
  void setOpArg(const char* block);
  const std::array<char, 256>& opArg() const { return opArg_; }
  ImageLink* opImageKeeper() const { return nullptr; }

  // For tests and the windows of later subsystems.
  pf::Menu& menu();
  pf::ToolBar* toolBar() const { return toolBar_.get(); }
  pf::ToolBar* infoBar() const { return infoBar_.get(); }
  pf::Canvas* infoBarCanvas() const { return infoBarCanvas_.get(); }
  pf::Canvas* clientCanvas() const { return client_.get(); }
  pf::FlyOverHelp* flyOverHelp() const { return flyOverHelp_.get(); }
  pf::HelpWindow* helpWindow() const { return helpWindow_.get(); }
  // The info bar's views of the current image and of its opacity; null without an info bar or
  // before the display has plugged in its views.
  InfoBarView* tinyView() const { return tinyView_.get(); }
  InfoBarView* tinyAlphaView() const { return tinyAlphaView_.get(); }
  pf::StaticText* infoBarText(int id) const;
  int quitHoldCount() const { return quitHolds_; }
  // The drawing tool the editors take at every press and when they become current.
  int drawAction() const { return drawAction_; }
  void setDrawAction(int tool) { drawAction_ = tool; }
  bool selectorMode() const { return selectorMode_; }
  const std::string& lastResurrectName() const { return lastResurrectName_; }
  // The file of the last one-image collapse: kept apart, so that it never takes the place of a
  // whole collapse's file.
  const std::string& lastImageCollapseName() const { return lastImageCollapseName_; }

 private:
  void init();
  void onReady();
  void uninit();
  void trace(const std::string& step);
  bool menuCommand(int id);

  void doToolBar();
  void doInfoBar();
  void removeWelcome();
  void openWindow(const std::string& action);
  void imageAction(const std::string& action);
  void menuStateAction(const std::string& action);
  void objectsAction(const std::string& action);
  void miEditorWindowSet();
  void miEditorWindowSetFast();
  void miDatabaseSet();
  void updateUndo();
  void miQuitSet();
  void firstTick();
  void save();
  void saveAs();
  void saveAs2();
  std::optional<std::string> chooseObjectsFile(const std::string& title, bool save);
  std::optional<std::string> chooseObjectsFile(const std::string& title, bool save, std::string& remembered);
  void showTinyViews(ImageLink* keeper, bool alphaView);
  ImageLink* currentImage() const;
  std::string imageText(ImageLink& image) const;
  void controlWindowAction();
  // The check mark of the Edit menu's Tool cascade on the tool just chosen.
  void checkDrawingTool(const std::string& name);

  Startup startup_;
  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::ToolBar> toolBar_, infoBar_;
  std::unique_ptr<pf::FlyText> flyText_;
  std::unique_ptr<pf::FlyOverHelp> flyOverHelp_;
  std::unique_ptr<pf::Canvas> infoBarCanvas_;
  std::map<int, std::unique_ptr<pf::StaticText>> infoTexts_;
  std::unique_ptr<InfoBarView> tinyView_, tinyAlphaView_;
  std::unique_ptr<pf::Handler> commandHandler_, resizeHandler_;
  std::unique_ptr<TaskCommandHandler> exec_;
  std::unique_ptr<ZazOptions> options_;
  std::unique_ptr<library> library_;
  std::unique_ptr<forsoka> forsoka_;
  std::unique_ptr<helper> helper_;
  std::unique_ptr<ZazTicker> ticker_;
  std::shared_ptr<void> deleter_, transferer_, colours_;
  std::unique_ptr<WelcomeLink> welcome_;
  std::unique_ptr<pf::HelpWindow> helpWindow_;
  EditorLink* editor_ = nullptr;
  ColourWindowLink* colourWindow_ = nullptr;
  ZazControlWindow* controlWindow_ = nullptr;
  std::array<char, 256> opArg_{};
  int quitHolds_ = 0;
  int drawAction_ = 0;
  bool selectorMode_ = false;
  std::string lastImageText_;
  std::string lastResurrectName_;
  std::string lastImageCollapseName_;
  bool initialized_ = false;
};

// The main window while it exists.
extern main_window_k5* iPart;
// The main window's client canvas: the owner of the windows that actions open.
extern pf::Window* _master_window;
extern pf::Window* _master_owner;
// The welcome window while it exists.
extern WelcomeLink* _welcome_window;

// The program's start: builds the main window (asking Retry or Cancel when that fails), shows it
// and runs the event loop until it closes.
int main0(int argc, char** argv);
// main's guard: runs main0; an exception that escapes it is written to "MSG.TXT".
int runGuarded(const std::function<int()>& body);
// What main0 does with an exception that escapes an event handler: it is noted in "MSG.TXT", the
// user is told in a message box and on the status board, and the program goes on, so no modified
// image is lost with it.
void reportEscapedException(std::exception_ptr escaped);
void writeEscapedException(const std::exception& e);

}  // namespace k5
