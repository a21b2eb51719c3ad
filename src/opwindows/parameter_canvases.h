#pragma once
// The parameter canvases of the operations that take images rather than numbers: combining three
// channel images into one, splitting one into three, merging two images through a control image,
// cropping and turning by any angle, and the two displacements steered by a control image. Each is a
// child of an operation window's client canvas; its previews are image cells that take their images
// through their own pop-up menu and drops. On "perform" the canvas binds the images of its previews
// into the keeper slots of an image user of its own and has the first source hand over its whole
// picture: the engine computes the destination at once and keeps it live while a source changes.
//
// Every child is described by a row of its class's table (id offset, kind, lower-left position and
// size within the canvas, text, keeper slot or length limit); the canvas builds them in table order
// with the canvas id plus the offset.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/argument_block.h"
#include "image/image_user.h"
#include "opwindows/operations_window.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"

namespace k5 {

class image_keeper;
class image_view_canvas;

// One child of a parameter canvas.
struct CanvasChild {
  enum class Part { group, preview, previewLabel, arrow, label, rightLabel, entry, panel, line, check, list };
  int offset;
  Part part;
  pf::Rect rect;              // lower-left corner within the canvas, width × height
  const char* text = nullptr;  // a preview's name for tools and scripts ("dest", "red", ...)
  int slot = -1;              // a preview's keeper slot; an entry's length limit (0: none)
  const char* name = nullptr;  // an entry's name for tools ("x", "y", "angle", ...)
};

class ZazParameterCanvas : public pf::Canvas, public OperationParameterCanvas {
 public:
  // The operation table's canvas rows all carry this control id.
  static constexpr int kRowId = 101;
  static constexpr std::size_t kMaxOperationName = 15;
  static constexpr pf::Colour kBackground{204, 204, 204};  // pale grey

  ~ZazParameterCanvas() override;

  virtual void initializePart();
  int makeConnections();
  pf::Window& window() override { return *this; }
  // The class's be actions and "perform", compared exactly; any other name is ignored.
  void doAction(const std::string& name) override;
  // The canvas's part of the operation window's record: its previews' records in slot order (the
  // displacements' control preview only); neither its mode nor its fields are saved. And its script
  // methods (parameter_canvas_scripts.cpp); the displacements have none.
  int saveAt(std::FILE* file) override;
  int loadAt(std::FILE* file) override;
  std::optional<std::string> callMethod(ZazProgram& program, ZazToken** result, ZazToken& method,
                                        std::span<ZazToken* const> arguments, std::string_view types) override;

  // State, for the records, the script methods and the tools.
  std::span<const CanvasChild> table() const { return table_; }
  pf::Window* child(int offset) const;
  int childCount() const { return static_cast<int>(children_.size()); }
  // The preview bound to a keeper slot, null when the canvas has none for it.
  image_view_canvas* slotPreview(int slot) const;
  // The canvas's own previews in slot order (slot 0 first).
  std::vector<image_view_canvas*> previewsInSlotOrder() const;
  // By the names of the tables ("dest", "source", "red", "green", "blue", "white", "black",
  // "control"), the displacements' "source" and "dest" being the window's own previews.
  virtual image_view_canvas* previewNamed(std::string_view name) const;
  pf::EntryField* fieldNamed(std::string_view name) const;
  image_user* imageUser() const { return imageUser_; }
  const std::string& operationName() const { return operationName_; }
  // The slot whose keeper hands over its picture on "perform".
  virtual int pushSlot() const { return 1; }
  // What the last "perform" made of it.
  SpecialOutcome lastOutcome() const { return lastOutcome_; }
  // The name the status board's lines begin with (the operation's dialog title).
  const std::string& statusName() const { return statusName_; }
  void setStatusName(const std::string& name) { statusName_ = name; }
  // The cores the engine splits its rows across (0: all); results are the same for every count.
  void setThreads(int threads);

 protected:
  ZazParameterCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect,
                     std::span<const CanvasChild> table, std::string statusName);
  // The class's be actions: true when the name was one of them.
  virtual bool beAction(const std::string& name) = 0;
  // The slots in the order "perform" binds them, each with the keeper it binds.
  virtual std::vector<std::pair<int, image_keeper*>> bindings();
  // The argument block of "perform"; the null block for the operations that read none.
  virtual ArgumentBlock arguments() { return {}; }
  virtual void initializePreviews();
  // Sets the entries' heights, runs the class's be action and shows the previews' placeholders.
  void init(const std::string& be);
  void uninit();
  void setOperationName(const std::string& name) { operationName_ = name.substr(0, kMaxOperationName); }
  void setLabel(int offset, const std::string& text);
  void perform();

 private:
  void build(pf::Window* owner);

  std::span<const CanvasChild> table_;
  std::vector<std::unique_ptr<pf::Window>> children_;  // in table order
  std::string operationName_;
  std::string statusName_;
  image_user* imageUser_ = nullptr;
  SpecialOutcome lastOutcome_ = SpecialOutcome::done;
  int threads_ = 0;
};

class ZazMergeCanvas : public ZazParameterCanvas {
 public:
  static pf::Rect defaultFramingSpec() { return {30, 325, 410, 151}; }
  static std::span<const CanvasChild> children();
  ZazMergeCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = defaultFramingSpec());
  ~ZazMergeCanvas() override;
  image_view_canvas* destinationPreview() const { return slotPreview(0); }
  // Sources A, B and C: 0, 1, 2.
  image_view_canvas* sourcePreview(int n) const { return slotPreview(1 + n); }

 protected:
  bool beAction(const std::string& name) override;
};

class ZazSeparateCanvas : public ZazParameterCanvas {
 public:
  static pf::Rect defaultFramingSpec() { return {30, 345, 410, 151}; }
  static std::span<const CanvasChild> children();
  ZazSeparateCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = defaultFramingSpec());
  ~ZazSeparateCanvas() override;
  int pushSlot() const override { return 0; }
  image_view_canvas* sourcePreview() const { return slotPreview(0); }
  // Destinations A, B and C: 0, 1, 2.
  image_view_canvas* destinationPreview(int n) const { return slotPreview(1 + n); }

 protected:
  bool beAction(const std::string& name) override;
};

class ZazMergerCanvas : public ZazParameterCanvas {
 public:
  static pf::Rect defaultFramingSpec() { return {30, 215, 343, 259}; }
  static std::span<const CanvasChild> children();
  ZazMergerCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = defaultFramingSpec());
  ~ZazMergerCanvas() override;
  image_view_canvas* destinationPreview() const { return slotPreview(0); }
  image_view_canvas* whiteSourcePreview() const { return slotPreview(1); }
  image_view_canvas* blackSourcePreview() const { return slotPreview(2); }
  image_view_canvas* controlPreview() const { return slotPreview(3); }

 protected:
  bool beAction(const std::string& name) override;
};

class ZazCropperCanvas : public ZazParameterCanvas {
 public:
  static pf::Rect defaultFramingSpec() { return {30, 325, 408, 150}; }
  static std::span<const CanvasChild> children();
  ZazCropperCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = defaultFramingSpec());
  ~ZazCropperCanvas() override;
  image_view_canvas* destinationPreview() const { return slotPreview(0); }
  image_view_canvas* sourcePreview() const { return slotPreview(1); }
  pf::EntryField& originXField() const { return *fieldNamed("x"); }
  pf::EntryField& originYField() const { return *fieldNamed("y"); }

 protected:
  bool beAction(const std::string& name) override;
  ArgumentBlock arguments() override;
};

class ZazRotateCanvas : public ZazParameterCanvas {
 public:
  static pf::Rect defaultFramingSpec() { return {30, 326, 387, 149}; }
  static std::span<const CanvasChild> children();
  ZazRotateCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = defaultFramingSpec());
  ~ZazRotateCanvas() override;
  image_view_canvas* destinationPreview() const { return slotPreview(0); }
  image_view_canvas* sourcePreview() const { return slotPreview(1); }
  pf::EntryField& angleField() const { return *fieldNamed("angle"); }

 protected:
  bool beAction(const std::string& name) override;
  ArgumentBlock arguments() override;
};

// The displacements: one preview of their own, the control (slot 1); the source (slot 0) and the
// destination (slot 2) are the images of the operation window's own previews, which the window keeps
// visible for these kinds.
class ZazDisplaceCanvas : public ZazParameterCanvas {
 public:
  int pushSlot() const override { return 0; }
  image_view_canvas* controlPreview() const { return slotPreview(1); }
  image_view_canvas* previewNamed(std::string_view name) const override;
  ZazOperationsWindow* ownerWindow() const { return ownerWindow_; }
  void setOwnerWindow(ZazOperationsWindow* window) { ownerWindow_ = window; }

 protected:
  using ZazParameterCanvas::ZazParameterCanvas;
  std::vector<std::pair<int, image_keeper*>> bindings() override;

 private:
  ZazOperationsWindow* ownerWindow_ = nullptr;
};

class ZazOffsetDisplaceCanvas : public ZazDisplaceCanvas {
 public:
  static pf::Rect defaultFramingSpec() { return {30, 284, 488, 195}; }
  static std::span<const CanvasChild> children();
  ZazOffsetDisplaceCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = defaultFramingSpec());
  ~ZazOffsetDisplaceCanvas() override;
  pf::EntryField& whiteAngleField() const { return *fieldNamed("whiteAngle"); }
  pf::EntryField& whiteAmountField() const { return *fieldNamed("whiteAmount"); }
  pf::EntryField& blackAngleField() const { return *fieldNamed("blackAngle"); }
  pf::EntryField& blackAmountField() const { return *fieldNamed("blackAmount"); }
  pf::CheckBox& anchorBox() const;
  pf::CheckBox& pushPullBox() const;

 protected:
  bool beAction(const std::string& name) override;
  ArgumentBlock arguments() override;
};

class ZazRadialDisplaceCanvas : public ZazDisplaceCanvas {
 public:
  static pf::Rect defaultFramingSpec() { return {30, 304, 527, 177}; }
  static std::span<const CanvasChild> children();
  ZazRadialDisplaceCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = defaultFramingSpec());
  ~ZazRadialDisplaceCanvas() override;
  pf::EntryField& degreeField() const { return *fieldNamed("degree"); }
  pf::EntryField& amountField() const { return *fieldNamed("amount"); }
  pf::ComboBox& typeList() const;
  pf::CheckBox& pushPullBox() const;

 protected:
  bool beAction(const std::string& name) override;
  ArgumentBlock arguments() override;
};

// Makes the canvas of a canvas row kind ("_MER", "_SEP", "_MGR", "_CRO", "_ROT", "_DIO", "_DIR") in
// the window's client, at its class's default rectangle, initialised; null for any other kind.
std::unique_ptr<ZazParameterCanvas> makeParameterCanvas(const std::string& kind, pf::Window& parent,
                                                         ZazOperationsWindow& owner);
// Plugs makeParameterCanvas into the operation window.
void installParameterCanvases();

}  // namespace k5
