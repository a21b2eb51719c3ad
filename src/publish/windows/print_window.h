#pragma once
// "Vorn QZ Print": prints a copy of the current editor's image, taken when the window opens, on the
// default printer or into a PDF file. A 128 × 128 preview shows the page with the image on it; the
// copies (1 to 100), the orientation and the preview's size factor are set here; the job runs on a
// thread of its own, so the window never waits for the printer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gc.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_keeper;

class ZazPrintWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  // The printer field's entry for printing into a file.
  static constexpr const char* kPdfFileEntry = "PDF file";
  // Control ids are the window id plus these offsets.
  enum Offset {
    kPrinterLabel = 1,
    kPrinterField = 2,
    kCopiesLabel = 3,
    kCopiesField = 4,
    kOrientationLabel = 5,
    kPortrait = 6,
    kLandscape = 7,
    kPreviewFrame = 8,
    kPreview = 9,
    kCenter = 10,
    kResize = 11,
    kPercentField = 12,
    kPercentLabel = 13,
    kReset = 14,
    kPrint = 15,
    kCancel = 16,
    kPaperSize = 17,
    kSmallEntry = 18,
    kImageSize = 19,
  };
  static int defaultId() { return 5700; }
  static std::string defaultTitle() { return "Vorn QZ Print"; }
  static pf::Rect defaultFramingSpec();

  // The window works on a copy of the image (nothing is printed without one).
  ZazPrintWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title, const image_keeper* image);
  ~ZazPrintWindow() override;
  virtual void initializePart();
  // Any change in the window: the settings, the copies field brought into range, "Resize:" enabled.
  virtual void valueChanged();
  // "showSample", "resize", "reset", "print" (1 when the job was handed its image); any other name,
  // "center" among them, does nothing. Otherwise 0.
  virtual int doAction(const std::string& name);

  pf::Window* control(int offset) const;
  pf::SpinButton& printerField() { return *printer_; }
  pf::EntryField& copiesField() { return *copies_; }
  pf::EntryField& percentField() { return *percent_; }
  pf::RadioButton& portraitButton() { return *portrait_; }
  pf::RadioButton& landscapeButton() { return *landscape_; }
  pf::PushButton& resizeButton() { return *resize_; }
  pf::PushButton& resetButton() { return *reset_; }
  pf::PushButton& printButton() { return *print_; }
  pf::Canvas& preview() { return *preview_; }
  // The page the preview shows, in pels as it lies.
  pf::Size pageSize() const;
  // The image to print, until "print" hands it to the job.
  const image_keeper* printImage() const { return image_.get(); }

 private:
  void init();
  void uninit();
  void makeConnections();
  void onPaint();
  bool printsToFile() const;
  void requestClose();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::StaticText> printerLabel_, copiesLabel_, orientationLabel_, percentLabel_, imageSize_;
  std::unique_ptr<pf::SpinButton> printer_;
  std::unique_ptr<pf::EntryField> copies_, percent_, smallEntry_;
  std::unique_ptr<pf::RadioButton> portrait_, landscape_;
  std::unique_ptr<pf::PushButton> center_, resize_, reset_, print_, cancel_;
  std::unique_ptr<pf::OutlineBox> previewFrame_;
  std::unique_ptr<pf::Canvas> preview_;
  std::unique_ptr<pf::ComboBox> paperSize_;
  std::unique_ptr<image_keeper> image_;
  // The preview's picture: the image brought down to at most 256 pixels a side, as bits to draw.
  pf::BitsInfo previewInfo_;
  std::vector<std::uint8_t> previewBits_;
  pf::Size previewPicture_{};
  pf::Size imageDims_{};
  pf::Size printerPage_{};
  std::unique_ptr<pf::Handler> commandHandler_;
  bool initialising_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The print window on the current editor's image (the main window's action "print"); it deletes
// itself when closed. Null when the editor shows no image.
ZazPrintWindow* openPrintWindow(int id, const image_keeper* image);

}  // namespace k5
