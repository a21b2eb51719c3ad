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

#include <memory>
#include <string>
#include <vector>

#include "opwindows/control_values.h"
#include "opwindows/operation_window_table.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_keeper;
class image_user;
class image_view_canvas;
class ZazProgressBar;
class ZazOperationsWindow;

// A parameter canvas of a two-image operation, as the operation window holds one: the window makes
// it for a canvas row, shows it in its client and tells it "perform" on Apply.
class OperationParameterCanvas {
 public:
  virtual ~OperationParameterCanvas() = default;
  virtual pf::Window& window() = 0;
  virtual void doAction(const std::string& action) = 0;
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

class ZazOperationsWindow : public pf::Frame {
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

// Plugs the window into the application shell: the main window's openDialog opens it.
void installOperationsWindow();

}  // namespace k5
