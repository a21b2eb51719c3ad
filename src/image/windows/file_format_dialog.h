#pragma once
// The save-format dialog "Select File Format...": the user picks the format an image is saved in,
// with an option panel below the list for JPEG, lossless JPEG and PNG. OK stores the panel's options
// in the settings, gives the image the chosen format and starts the save of the dialog's copy of it.
// The dialog is modeless and destroys itself when it closes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_keeper;

// JPEG options: quality, smoothing and progressive, and the mark "(!)" that warns that the image
// will be written with 12-bit samples.
class ZazFileFormatJPEGCanvas : public pf::Canvas {
 public:
  static constexpr int kId = 12700;
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec() { return {0, 0, 350, 109}; }

  ZazFileFormatJPEGCanvas(int id, pf::Window* parent, const pf::Rect& rect);
  ~ZazFileFormatJPEGCanvas() override;
  void initializePart();
  // "OK" writes the options into the settings; any other name does nothing.
  void doAction(const std::string& action);

  pf::SpinButton& quality() const { return *quality_; }
  pf::SpinButton& smoothing() const { return *smoothing_; }
  pf::CheckBox& progressive() const { return *progressive_; }
  pf::StaticText& warning() const { return *warning_; }

 private:
  void makeConnections();
  void init();
  void uninit() {}
  std::unique_ptr<pf::StaticText> qualityLabel_, smoothingLabel_;
  std::unique_ptr<pf::SpinButton> quality_, smoothing_;
  std::unique_ptr<pf::CheckBox> progressive_;
  std::unique_ptr<pf::StaticText> warning_;
};

// Lossless JPEG options: the precision of the samples.
class ZazFileFormatLJPEGCanvas : public pf::Canvas {
 public:
  static constexpr int kId = 12800;
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec() { return {0, 0, 350, 39}; }
  // What the precision shows while the setting holds none (missing or 0): what the save uses then.
  static constexpr int kDefaultPrecision = 8;

  ZazFileFormatLJPEGCanvas(int id, pf::Window* parent, const pf::Rect& rect);
  ~ZazFileFormatLJPEGCanvas() override;
  void initializePart();
  void doAction(const std::string& action);

  pf::SpinButton& precision() const { return *precision_; }

 private:
  void makeConnections();
  void init();
  void uninit() {}
  std::unique_ptr<pf::StaticText> precisionLabel_;
  std::unique_ptr<pf::SpinButton> precision_;
};

// PNG options: interlacing.
class ZazFileFormatPNGCanvas : public pf::Canvas {
 public:
  static constexpr int kId = 12900;
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec() { return {0, 0, 350, 39}; }

  ZazFileFormatPNGCanvas(int id, pf::Window* parent, const pf::Rect& rect);
  ~ZazFileFormatPNGCanvas() override;
  void initializePart();
  void doAction(const std::string& action);

  pf::CheckBox& interlace() const { return *interlace_; }

 private:
  void makeConnections();
  void init();
  void uninit() {}
  std::unique_ptr<pf::CheckBox> interlace_;
};

class ZazFileFormat : public pf::Frame {
 public:
  static constexpr int kId = 12200;
  static constexpr int kOk = 12202;
  static constexpr int kCancel = 12204;
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Select File Format..."; }

  ZazFileFormat(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazFileFormat() override;

  void initializePart();
  // The copy becomes the dialog's (it is let go when the dialog closes); the source is the editor's
  // image, which gets the chosen format too. Preselects the copy's format and shows the dialog.
  void setImageKeeper(image_keeper* copy, image_keeper* source);
  // "resize", "selection", "save" and "dismiss"; any other name does nothing.
  void doAction(const std::string& action);
  bool onCommand(int id);

  pf::Canvas& client() const { return *client_; }
  pf::StaticText& label() const { return *label_; }
  pf::ComboBox& formatList() const { return *formatList_; }
  pf::PushButton& okButton() const { return *ok_; }
  pf::PushButton& cancelButton() const { return *cancel_; }
  ZazFileFormatJPEGCanvas* jpegPanel() const { return jpeg_.get(); }
  ZazFileFormatLJPEGCanvas* ljpegPanel() const { return ljpeg_.get(); }
  ZazFileFormatPNGCanvas* pngPanel() const { return png_.get(); }
  image_keeper* copy() const { return copy_; }

 private:
  void makeConnections();
  void init();
  void uninit();
  void selection();
  void save();
  void dismiss();
  void rememberControls();
  // The source, unless it was destroyed while the dialog was open.
  image_keeper* liveSource() const;
  // Whether the source still shows exactly the picture the copy was taken of, under the copy's name.
  bool holdsTheCopiedPicture(const image_keeper& source) const;

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::StaticText> label_;
  std::unique_ptr<pf::ComboBox> formatList_;
  std::unique_ptr<pf::PushButton> ok_, cancel_;
  std::unique_ptr<pf::Handler> resizeConnection_;
  int selectionConnection_ = 0;
  image_keeper* copy_ = nullptr;
  image_keeper* source_ = nullptr;
  std::uint32_t sourceSerial_ = 0;
  std::uint64_t sourceEdits_ = 0;
  std::unique_ptr<pf::Handler> commandHandler_;
  std::unique_ptr<ZazFileFormatJPEGCanvas> jpeg_;
  std::unique_ptr<ZazFileFormatLJPEGCanvas> ljpeg_;
  std::unique_ptr<ZazFileFormatPNGCanvas> png_;
  std::shared_ptr<bool> alive_;
  bool initialized_ = false;
};

// Opens the dialog for a copy of the image, as the main window's "saveAs2" asks for it. Returns the
// dialog (it deletes itself when it closes), or null when there is no image.
ZazFileFormat* openSaveFormatDialog(image_keeper* source);

// Plugs the dialog into the application shell.
void installSaveFormatDialog();

}  // namespace k5
