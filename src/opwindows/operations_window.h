#pragma once
// The operation window: one frame class that becomes the dialog of any operation of the operation
// window's table (operation_window_table.h). A fresh window holds Done, a hidden Test and Apply, a
// small progress bar and two 70 × 70 previews, the source above the destination; be(key) builds the
// operation's labels and controls from its rows (bottom-up, as the table is walked), sizes the frame
// and shows it. Every control keeps its value in the settings under its row's key; Apply packs the
// values into the argument block and runs the operation from a copy of the current editor's image
// into that image (onApply).
//
// Positions are in the client area, from its lower-left corner; the frame's rectangle counts its
// title bar and borders.

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "opwindows/control_values.h"
#include "opwindows/operation_window_table.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "script/methods.h"

namespace k5 {

class image_keeper;
class image_user;
class image_view_canvas;
class ZazProgressBar;
class ZazOperationsWindow;
class ZazProgram;
class ZazToken;

// A parameter canvas of a two-image operation, as the operation window holds one: the window makes
// it for a canvas row, shows it in its client and tells it "perform" on Apply.
class OperationParameterCanvas {
 public:
  virtual ~OperationParameterCanvas() = default;
  virtual pf::Window& window() = 0;
  virtual void doAction(const std::string& action) = 0;
  // The canvas's part of the window's record: its previews' records in slot order. 1 when read or
  // written whole.
  virtual int saveAt(std::FILE* file) {
    (void)file;
    return 1;
  }
  virtual int loadAt(std::FILE* file) {
    (void)file;
    return 1;
  }
  // The script methods the window passes on: null or a script error text; a getter stores a
  // temporary of the program in *result.
  virtual std::optional<std::string> callMethod(ZazProgram& program, ZazToken** result, ZazToken& method,
                                                std::span<ZazToken* const> arguments, std::string_view types);
};
// Makes the parameter canvas of a canvas row kind ("_ROT", "_MER", ...) in the parent at its class's
// default rectangle, or null. Empty until the parameter canvases plug themselves in; the window then
// keeps the canvas's room free.
using ParameterCanvasMaker =
    std::function<std::unique_ptr<OperationParameterCanvas>(const std::string& kind, pf::Window& parent, ZazOperationsWindow& owner)>;
ParameterCanvasMaker& parameterCanvasMaker();
// The default size of each kind's canvas.
pf::Size parameterCanvasSize(const OperationRow& row);

class ZazOperationsWindowCommandHandler;
class ZazOperationsWindowEditHandler;
class ZazOperationsWindowFocusHandler;

class ZazOperationsWindow : public pf::Frame, public OperationsWindowScripting {
 public:
  static constexpr int kDefaultId = 5400;
  static constexpr int kClientId = 32776;
  // The fixed controls' ids from the window's id.
  enum Fixed { kDone = 0, kTest = 1, kApply = 2, kDestination = 3, kProgress = 4, kSource = 5 };
  static int defaultId() { return kDefaultId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Operation/Effect "; }

  ZazOperationsWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazOperationsWindow() override;

  void initializePart();
  // Becomes the dialog of the operation (once per window). The table and packing are the window's
  // own unless given; given ones must live as long as the window.
  void be(const std::string& key);
  void be(const std::string& key, OperationRows table, const PackingTable& packing);
  void setKind(const std::string& key);
  void setWinTitle(const std::string& text);
  const std::string& Kind() const { return kind_; }
  int doAction(const std::string& name) {
    (void)name;
    return 0;
  }

  // Values, validation and buttons.
  void saveSettings();
  bool onEdit();
  bool onGotFocus();
  bool onLostFocus(pf::Window& control);
  bool onCommand(int id);
  void onTest() {}
  int onApply();

  // Objects files: the window block, the control block, the two previews' records and the parameter
  // canvas's. loadAt reads into a window just constructed and not yet given an operation; it runs
  // be with the stored kind. Both return 1 when the record was written or read whole, else 0 (with a
  // line on the status board; what was read before the damage stays shown).
  int saveAt(std::FILE* file);
  int loadAt(std::FILE* file);

  // Scripts: the class name of the window's kind (empty for a kind without rows), the operation
  // key of a class name (any thread), and one method call on the presentation thread.
  std::string className() const override;
  static std::optional<std::string> validName(std::string_view name);
  std::optional<std::string> callMethod(ZazProgram& program, ZazToken** result, ZazToken& method,
                                        std::span<ZazToken* const> arguments, std::string_view types) override;

  // The window's parts, for the records, the scripts and tests.
  pf::Canvas& clientCanvas() const { return *client_; }
  pf::PushButton& doneButton() const { return *done_; }
  pf::PushButton& testButton() const { return *test_; }
  pf::PushButton& applyButton() const { return *apply_; }
  image_view_canvas& sourcePreview() const { return *source_; }
  image_view_canvas& destinationPreview() const { return *destination_; }
  ZazProgressBar& progressBar() const { return *progress_; }
  // Row controls in walk order (control 0 belongs to the operation's last control row), and labels.
  int controlCount() const { return static_cast<int>(controls_.size()); }
  pf::Window* control(int n) const;
  int labelCount() const { return static_cast<int>(labels_.size()); }
  pf::StaticText* label(int n) const;
  // The control of a row of the operation, by its control id; null when none.
  pf::Window* controlById(int controlId) const;
  OperationParameterCanvas* parameterCanvas() const { return canvas_.get(); }
  image_user* imageUser() const { return user_; }
  const WindowArgumentBlock& argumentBlock() const { return block_; }
  OperationRows table() const { return table_; }
  // Whether be found rows for the key.
  bool isBuilt() const { return built_; }
  // The cores the operations of later Applies split their rows across; 0 (the default) uses all.
  void setThreads(int threads) { threads_ = threads; }

 private:
  void init();
  void uninit();
  // The controls of the operation's control rows, in walk order, with their rows.
  std::vector<std::pair<const OperationRow*, pf::Window*>> rowControls() const;
  void storeValue(const OperationRow& row, pf::Window& control);
  ControlStates controlStates() const;
  void buildRow(const OperationRow& row, int& y, int& width, bool& previewsHidden);
  pf::Window* addControl(std::unique_ptr<pf::Window> control);
  // The source preview's image size, for upper-bound codes (the placeholder's when it shows none).
  pf::Size sourceSize() const;
  void retireUser();
  void bindPreviews();
  void say(const std::string& text) const;

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::PushButton> done_, test_, apply_;
  std::unique_ptr<image_view_canvas> destination_;
  std::unique_ptr<ZazProgressBar> progress_;
  std::unique_ptr<image_view_canvas> source_;
  std::string kind_;
  std::string title_;
  WindowArgumentBlock block_{};
  std::unique_ptr<ZazOperationsWindowCommandHandler> commandHandler_;
  std::unique_ptr<ZazOperationsWindowEditHandler> editHandler_;
  std::unique_ptr<ZazOperationsWindowFocusHandler> focusHandler_;
  std::vector<std::unique_ptr<pf::Window>> controls_;
  std::vector<const OperationRow*> controlRows_;  // beside controls_: each control's row
  std::vector<std::unique_ptr<pf::StaticText>> labels_;
  std::unique_ptr<OperationParameterCanvas> canvas_;
  image_user* user_ = nullptr;
  OperationRows table_ = operationWindowTable();
  const PackingTable* packing_ = &operationPackingTable();
  bool built_ = false;
  bool beCalled_ = false;
  int threads_ = 0;
};

// A new operation window with the id (5400 from the main window) owned by the main window's client,
// made as the main window's openDialog makes one: notification on, initializePart run, deleting
// itself when it is closed, and be(key) called. Several may be open at once.
ZazOperationsWindow* openOperationsWindow(const std::string& key, int id = ZazOperationsWindow::kDefaultId);

// Plugs the window into the application shell: the main window's openDialog opens it, a script's
// `new` finds the operation of a class name and its calls reach the windows.
void installOperationsWindow();
// The script part of it alone: operationForScriptClass and the dispatcher's way to the windows.
void installOperationsWindowScripting();

// Collapse: "Collapsing OperationsWindow." on the status board, then every registered operation
// window's record, the oldest first (so that resurrect registers them in the same order again).
// 1 when every record was written whole.
int saveOperationsWindowsAt(std::FILE* file);
// Resurrect, at a record of kind "OPW_": "Resurrect OperationsWindow." on the status board, a window
// made as openDialog makes one but without be, its record read (loadAt), placed and shown. The window
// is shown as far as the record holds; whole tells whether it was read whole. Null when the record
// at the position is of another kind (nothing read).
ZazOperationsWindow* resurrectOperationsWindow(std::FILE* file, bool* whole = nullptr);

// The script's `delete` of an operation window, from any thread: the newest registered window whose
// class name is the name and that was not asked to close already is asked to close, by a close
// posted to its frame; nothing else of it is touched from the calling thread. False when none.
bool closeOperationsWindowNamed(const std::string& className);

namespace detail {
// The class names of the live windows, kept beside the registry under a lock of their own so that
// the script thread can look them up without reading a window.
void noteOperationsWindowClass(const ZazOperationsWindow* window, const std::string& className);
void forgetOperationsWindowClass(const ZazOperationsWindow* window);
}  // namespace detail

}  // namespace k5
