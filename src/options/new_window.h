#pragma once
// The new-image window (id 5300, "Vorn QZ New Window"): the size, the depth (8, 24 or 48 bits) with
// the palette of an 8-bit image, the opacity's depth and the background colour, from three presets or
// a colour wheel button. OK makes the image (buildNewImage) and opens an editor on it. Every choice is
// kept in the settings; any number of these windows may be open.

#include <array>
#include <memory>
#include <string>

#include "colour/colour_button.h"
#include "options/new_image.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazNewWindow : public pf::Frame {
 public:
  static constexpr int kDefaultId = 5300;
  static constexpr const char* readyId = "ZazNewWindow::readyId";
  // Parts, by their offset from the window's id.
  enum Part {
    kRasterBox = 0, kSizeLabel = 1, kWidthField = 2, kHeightField = 3, kDepth8 = 5, kPaletteList = 6, kDepth24 = 7,
    kDepth48 = 8, kAlpha16 = 9, kAlpha8 = 10, kAlphaNone = 11, kGreyButton = 12, kWhiteButton = 14, kBlackButton = 16,
    kBackgroundButton = 18, kOk = 20, kCancel = 21, kAlphaLabel = 22, kBackgroundLabel = 23, kDepthLabel = 25,
    kPaletteLabel = 26,
  };
  static int defaultId() { return kDefaultId; }
  static std::string defaultTitle() { return "Vorn QZ New Window"; }
  static pf::Rect defaultFramingSpec();

  ZazNewWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazNewWindow() override;

  // Wires the colour buttons and the other parts, then notifies readyId.
  void initializePart();
  // Stores the choices, makes the image and an editor on it. 0 when it was made; -1 when the memory
  // for it could not be had (the user is told, and the window stays).
  int onOk();
  bool onCommand(int id);

  pf::EntryField& widthField() { return *width_; }
  pf::EntryField& heightField() { return *height_; }
  pf::RadioButton& depthButton(int bits) { return bits == 8 ? *depth8_ : bits == 24 ? *depth24_ : *depth48_; }
  // "None", "8" or "16".
  pf::RadioButton& alphaButton(const std::string& which) { return which == "None" ? *alphaNone_ : which == "8" ? *alpha8_ : *alpha16_; }
  pf::ComboBox& paletteList() { return *palette_; }
  ZazColorButton& greyButton() { return *grey_; }
  ZazColorButton& whiteButton() { return *white_; }
  ZazColorButton& blackButton() { return *black_; }
  ZazColorButton& backgroundButton() { return *background_; }
  pf::PushButton& okButton() { return *ok_; }
  pf::PushButton& cancelButton() { return *cancel_; }
  pf::Canvas& client() { return *client_; }

 private:
  void init();
  void uninit();
  void makeConnections();
  // The field's text read as a size and held to 8 … 4096, stored under the key and shown again.
  void checkSize(pf::EntryField& field, const char* key);
  void depthChosen();
  void postClose();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> rasterBox_;
  std::unique_ptr<pf::StaticText> sizeLabel_, alphaLabel_, backgroundLabel_, depthLabel_, paletteLabel_;
  std::unique_ptr<pf::EntryField> width_, height_;
  std::unique_ptr<pf::RadioButton> depth8_, depth24_, depth48_, alpha16_, alpha8_, alphaNone_;
  std::unique_ptr<pf::ComboBox> palette_;
  std::unique_ptr<ZazColorButton> grey_, white_, black_, background_;
  std::unique_ptr<pf::PushButton> ok_, cancel_;
  std::unique_ptr<pf::Handler> commandHandler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The main window's "newWindow": one more new-image window, deleting itself when it is closed.
ZazNewWindow* openNewWindow(int id);

}  // namespace k5
