#pragma once
// The colour wheel button: a push button's face in one colour, and a popup colour wheel to choose
// another (ColourWheel draws it and says what the pointer does there). A named button keeps its
// colour in the settings under its name. Every click on the face is raised again as ButtonClickEvent;
// the face is a drag source and drop target for colours (a read-only button takes drops too, but
// opens no wheel).

#include <memory>
#include <string>

#include "colour/colour_wheel.h"
#include "core/bitmap_provider.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/drag.h"
#include "platform/ui/popup_window.h"

namespace k5 {

class ZazColorButton : public pf::Canvas {
 public:
  static constexpr const char* readyId = "ZazColorButton::readyId";
  static constexpr const char* ButtonClickEvent = "ZazColorButton::ButtonClickEvent";
  static constexpr const char* ColorId = "ZazColorButton::color";
  static constexpr const char* NameId = "ZazColorButton::name";
  static constexpr int kPopupFrameId = 3333, kPopupCanvasId = 3334;
  static pf::Rect defaultFramingSpec() { return {30, 448, 26, 26}; }

  ZazColorButton(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ~ZazColorButton() override;

  // Observes the face, wires it and raises readyId.
  virtual void initializePart();
  // Opens the popup, unless the button is read-only. Returns 0.
  virtual int onAction();
  virtual std::string name() const { return name_; }
  // Names the button and takes the colour stored under the name.
  virtual ZazColorButton& setName(const std::string& name);
  virtual int makeReadOnly() {
    readOnly_ = true;
    return 0;
  }
  bool isReadOnly() const { return readOnly_; }

  const pf::Colour* Color() const { return &colour_; }
  ZazColorButton& setColor(int red, int green, int blue);
  ZazColorButton& setColor(const pf::Colour* colour);
  static void colorOfAngle(float degrees, int* red, int* green, int* blue) { k5::colorOfAngle(degrees, red, green, blue); }

  // Parts, for the windows that hold buttons and for tests.
  pf::PushButton& face() { return *face_; }
  pf::PopupWindow* popupFrame() const { return popup_.get(); }
  pf::Canvas* popupCanvas() const { return popupCanvas_.get(); }
  const ColourWheel& wheel() const { return wheel_; }
  bool popupShown() const { return popup_ && popup_->isVisible(); }
  void removePopup();
  // Draws the popup's picture onto its canvas now.
  void onPaint();
  // Draws the picture for the state and puts what it changed onto the canvas.
  void paintChanges();

 private:
  void init();
  void uninit();
  void makeConnections();
  bool onCommand(int id);
  bool onMouse(const pf::MouseEvent& event);
  void startColourDrag();
  bool takesDrag(const pf::DragData& data) const;
  bool dropColour(const pf::DragData& data, pf::DragKeys keys);

  std::unique_ptr<pf::PushButton> face_;
  std::unique_ptr<pf::Handler> commandHandler_, resizeHandler_;
  std::unique_ptr<pf::PopupWindow> popup_;
  std::unique_ptr<pf::Canvas> popupCanvas_;
  std::unique_ptr<pf::Handler> popupMouseHandler_;
  std::unique_ptr<ZazBitmapProvider> provider_;
  std::unique_ptr<pf::DropSite> dropSite_;
  ColourWheel wheel_;
  pf::Colour colour_{255, 0, 0};
  std::string name_;
  bool readOnly_ = false;
  int faceObserver_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace k5
