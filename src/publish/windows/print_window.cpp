/*
 * Runs the print window: it previews an image on the chosen page, lets the user scale it and
 * starts the print job. The constructor clones the image, and init makes a small picture of it for
 * onPaint and fills the controls. Control events end in valueChanged, which stores the choices and
 * repaints, while the buttons go through the command handler to doAction. The scale lives in the
 * options under kPrintMultiplierKey, where resize and reset write it and onPaint reads it. Print
 * moves the cloned image into the job, after which the window can only close.
 */
#include "publish/windows/print_window.h"

#include <algorithm>
#include <cstdio>

#include "core/options.h"
#include "image/image_keeper.h"
#include "platform/gfx/printing.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/ui/app.h"
#include "publish/print_geometry.h"
#include "publish/print_job.h"
#include "publish/print_picture.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
constexpr pf::Colour kPaleGrey{204, 204, 204}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
constexpr int kPreviewPictureSide = 256;
const char kPdfTitle[] = "Print to PDF File";

// Reads as empty both for a missing key and when there are no options, so callers need no check of
// their own.
std::string setting(const char* key) { return _options ? _options->get(key, "") : std::string(); }

void store(const char* key, const std::string& text) {
  if (_options) _options->set(key, text);
}

}  // namespace

// 398 is the height of 337 plus 61, so the top edge lies 61 below the top of the screen.
pf::Rect ZazPrintWindow::defaultFramingSpec() { return {45, pf::screenSize().height - 398, 571, 337}; }

ZazPrintWindow::ZazPrintWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title,
                               const image_keeper* image)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  client_->setBackground(kPaleGrey);
  setClient(client_.get());
  setFont(kFont);
  layOutClient();
  pf::Canvas* c = client_.get();
  const pf::Size s = c->size();
  const int w = s.width, h = s.height;
  const int right = 190;  // the left edge of the right-hand column

  // The outline leaves 3 pixels around the preview canvas on each side: 13 + 3 = 16, 161 + 3 = 164
  // and 134 - 6 = 128. Move or size the two together.
  previewFrame_ = std::make_unique<pf::OutlineBox>(id + kPreviewFrame, c, pf::Rect{13, 161, 134, 134});
  preview_ = std::make_unique<pf::Canvas>(id + kPreview, c, pf::Rect{16, 164, 128, 128});
  preview_->setBackground(kPaleGrey);
  center_ = std::make_unique<pf::PushButton>(id + kCenter, c, pf::Rect{13, 126, 134, 26}, "Center");
  resize_ = std::make_unique<pf::PushButton>(id + kResize, c, pf::Rect{13, 92, 72, 26}, "Resize:");
  percent_ = std::make_unique<pf::EntryField>(id + kPercentField, c, pf::Rect{90, 93, 40, 24});
  percent_->setLimit(8);
  percentLabel_ = std::make_unique<pf::StaticText>(id + kPercentLabel, c, pf::Rect{133, 93, 16, 24}, "%");
  reset_ = std::make_unique<pf::PushButton>(id + kReset, c, pf::Rect{13, 58, 72, 26}, "Reset");
  print_ = std::make_unique<pf::PushButton>(id + kPrint, c, pf::Rect{13, 10, 90, 28}, "Print");

  printerLabel_ = std::make_unique<pf::StaticText>(id + kPrinterLabel, c, pf::Rect{right, h - 44, 86, 24}, "Printer:");
  printer_ = std::make_unique<pf::SpinButton>(id + kPrinterField, c, pf::Rect{right + 90, h - 44, 276, 26});
  copiesLabel_ = std::make_unique<pf::StaticText>(id + kCopiesLabel, c, pf::Rect{right, h - 82, 86, 24}, "Copies:");
  copies_ = std::make_unique<pf::EntryField>(id + kCopiesField, c, pf::Rect{right + 90, h - 82, 60, 24});
  copies_->setLimit(8);
  orientationLabel_ = std::make_unique<pf::StaticText>(id + kOrientationLabel, c, pf::Rect{right, h - 120, 86, 24}, "Orientation:");
  portrait_ = std::make_unique<pf::RadioButton>(id + kPortrait, c, pf::Rect{right + 90, h - 120, 140, 24}, "Portrait", 1);
  landscape_ = std::make_unique<pf::RadioButton>(id + kLandscape, c, pf::Rect{right + 90, h - 146, 140, 24}, "Landscape", 1);
  cancel_ = std::make_unique<pf::PushButton>(id + kCancel, c, pf::Rect{w - 103, 10, 90, 28}, "Cancel");

  paperSize_ = std::make_unique<pf::ComboBox>(id + kPaperSize, c, pf::Rect{right, 60, 160, 100});
  smallEntry_ = std::make_unique<pf::EntryField>(id + kSmallEntry, c, pf::Rect{right + 170, 60, 40, 24});
  imageSize_ = std::make_unique<pf::StaticText>(id + kImageSize, c, pf::Rect{right + 220, 60, 120, 24}, "(0x0)");
  paperSize_->hide();
  smallEntry_->hide();
  imageSize_->hide();
  imageSize_->setEnabled(false);
  printerLabel_->setEnabled(false);

  for (int offset = kPrinterLabel; offset <= kImageSize; ++offset)
    if (pf::Window* control = this->control(offset)) control->setFont(kFont);

  if (image && image->hasColourPlane()) {
    // The window works on its own clone, so the caller's image is not tied to how long the window
    // or the print job lasts.
    image_ = std::make_unique<image_keeper>();
    image_->clone(*image, true, true);
  }
  init();
}

ZazPrintWindow::~ZazPrintWindow() {
  *alive_ = false;
  uninit();
}

pf::Window* ZazPrintWindow::control(int offset) const {
  switch (offset) {
    case kPrinterLabel: return printerLabel_.get();
    case kPrinterField: return printer_.get();
    case kCopiesLabel: return copiesLabel_.get();
    case kCopiesField: return copies_.get();
    case kOrientationLabel: return orientationLabel_.get();
    case kPortrait: return portrait_.get();
    case kLandscape: return landscape_.get();
    case kPreviewFrame: return previewFrame_.get();
    case kPreview: return preview_.get();
    case kCenter: return center_.get();
    case kResize: return resize_.get();
    case kPercentField: return percent_.get();
    case kPercentLabel: return percentLabel_.get();
    case kReset: return reset_.get();
    case kPrint: return print_.get();
    case kCancel: return cancel_.get();
    case kPaperSize: return paperSize_.get();
    case kSmallEntry: return smallEntry_.get();
    case kImageSize: return imageSize_.get();
    default: return nullptr;
  }
}

void ZazPrintWindow::init() {
  if (image_) {
    imageDims_ = {image_->width(), image_->height()};
    // The preview draws a picture of the image no larger than it needs, not the whole image: a
    // photograph of many millions of pixels would be stretched down at every paint.
    const int side = std::max(imageDims_.width, imageDims_.height);
    pf::Size fit = imageDims_;
    // The longer side becomes 256 and the other keeps the proportion: 4000x3000 gives 256x192. The
    // product is taken in 64 bits, as an int would overflow from a side of 8388608 on. A very
    // narrow image would round down to 0, so 1 is the least: 10000x20 gives 256x1.
    if (side > kPreviewPictureSide)
      fit = {std::max(1, static_cast<int>(static_cast<long long>(imageDims_.width) * kPreviewPictureSide / side)),
             std::max(1, static_cast<int>(static_cast<long long>(imageDims_.height) * kPreviewPictureSide / side))};
    // If no picture can be made, previewBits_ stays empty and onPaint shows the bare page.
    if (auto picture = printPicture(image_->planes(), imageDims_.width, imageDims_.height, fit)) {
      previewPicture_ = {picture->width, picture->height};
      previewInfo_.rowPixels = picture->width;
      previewInfo_.rows = picture->height;
      previewInfo_.bitsPerPixel = 24;
      // Rows are packed without padding, three bytes to a pixel. A 256x192 picture has rows of 768
      // bytes and a buffer of 147456.
      const std::size_t row = static_cast<std::size_t>(picture->width) * 3;
      previewBits_.resize(row * static_cast<std::size_t>(picture->height));
      // Bottom-up blue, green, red rows, as the drawing context takes bits.
      for (int y = 0; y < picture->height; ++y) {
        // Output row 0 takes the last input row: with 192 rows, y = 0 reads from row 191. The loop
        // below swaps the first and third byte of each pixel, turning red, green, blue into blue,
        // green, red.
        const std::uint8_t* in = picture->rgb.data() + row * static_cast<std::size_t>(picture->height - 1 - y);
        std::uint8_t* out = previewBits_.data() + row * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < row; i += 3) {
          out[i] = in[i + 2];
          out[i + 1] = in[i + 1];
          out[i + 2] = in[i];
        }
      }
    }
  }
  // Each new window starts again at the full multiplier, whatever an earlier one left in the
  // options.
  store(kPrintMultiplierKey, "1.0");
  store(kPaperSizeKey, "*DEFAULT*");
  paperSize_->addItem(setting(kPaperSizeKey).empty() ? "*DEFAULT*" : setting(kPaperSizeKey));
  paperSize_->select(0);
  char size[48];
  std::snprintf(size, sizeof size, "(%dx%d)", imageDims_.width, imageDims_.height);
  imageSize_->setText(size);
  (setting(kPaperOrientationKey) == "Landscape" ? landscape_ : portrait_)->select();

  // The printer field offers the default printer and a PDF file; the last choice stays chosen.
  const std::string printer = pf::defaultPrinterName();
  if (!printer.empty()) store(kPrinterNameKey, printer);
  std::vector<std::string> entries;
  if (!printer.empty()) entries.push_back(printer);
  // The PDF entry is added unconditionally, so the list is never empty; without a default printer
  // it is the sole entry.
  entries.push_back(kPdfFileEntry);
  printer_->setTexts(entries);
  if (_options && _options->find(kPrinterNameKey)) printer_->setText(setting(kPrinterNameKey));
  printerPage_ = pf::defaultPrinterPage();

  preview_->setPaintHook([this](const pf::Rect&) { onPaint(); });
  copies_->setText("1");
  placeWindow(this);
  doAction("showSample");
  // The percent field is still empty here. The call serves to bring the buttons into their
  // starting state: Resize disabled, and Reset as resizeBy decides.
  doAction("resize");
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) {
    if (command == id() + kPrint) {
      // The job takes the image first; only then does the window close. A file dialog cancelled
      // keeps it open.
      if (doAction("print")) requestClose();
      return true;
    }
    if (command == id() + kCancel) {
      requestClose();
      return true;
    }
    if (command == id() + kCenter) {
      doAction("center");
      return true;
    }
    if (command == id() + kResize) {
      doAction("resize");
      return true;
    }
    if (command == id() + kReset) {
      doAction("reset");
      return true;
    }
    return false;
  });
  addHandler(commandHandler_.get());
  // Until this point valueChanged returns at once, so filling the controls cannot write half-made
  // settings to the options.
  initialising_ = false;
  show();
}

void ZazPrintWindow::uninit() {
  if (commandHandler_) removeHandler(commandHandler_.get());
  // The hook captures this, so it is cleared before the members it paints from are destroyed.
  preview_->setPaintHook({});
}

void ZazPrintWindow::initializePart() {
  makeConnections();
  enableNotification();
  notify("readyId");
}

void ZazPrintWindow::makeConnections() {
  // Builds a listener that reacts to one event name and ignores the rest. The name is captured as
  // a pointer, which is fine for the string literals passed below; a temporary string's text would
  // be gone by the time an event arrives.
  auto changed = [this](const char* wanted) {
    return [this, wanted](pf::Window&, const std::string& event) {
      if (event == wanted) valueChanged();
    };
  };
  printer_->attach(changed("valueChanged"));
  copies_->attach(changed("lostFocus"));
  portrait_->attach(changed("selectionChanged"));
  landscape_->attach(changed("selectionChanged"));
  percent_->attach(changed("changed"));
  paperSize_->attach(changed("selectionChanged"));
  smallEntry_->attach(changed("changed"));
  for (pf::Window* w : {static_cast<pf::Window*>(printer_.get()), static_cast<pf::Window*>(copies_.get()),
                        static_cast<pf::Window*>(portrait_.get()), static_cast<pf::Window*>(landscape_.get()),
                        static_cast<pf::Window*>(percent_.get()), static_cast<pf::Window*>(paperSize_.get()),
                        static_cast<pf::Window*>(smallEntry_.get()), static_cast<pf::Window*>(print_.get()),
                        static_cast<pf::Window*>(cancel_.get()), static_cast<pf::Window*>(center_.get()),
                        static_cast<pf::Window*>(resize_.get()), static_cast<pf::Window*>(reset_.get())})
    w->enableNotification();
}

bool ZazPrintWindow::printsToFile() const { return printer_->text() == kPdfFileEntry; }

pf::Size ZazPrintWindow::pageSize() const {
  // The page is kept upright and its sides are swapped for landscape, so 600 by 800 becomes 800 by
  // 600. A PDF file uses the same plain page here as in the print action, so the preview has the
  // proportions of the job's page.
  const pf::Size upright = printsToFile() ? pf::kPlainPage : printerPage_;
  return landscape_->isSelected() ? pf::Size{upright.height, upright.width} : upright;
}

void ZazPrintWindow::valueChanged() {
  if (initialising_) return;
  if (const std::string printer = printer_->text(); !printer.empty()) store(kPrinterNameKey, printer);
  const std::string copies = std::to_string(copiesFrom(copies_->text()));
  // The field is rewritten only when its text differs from the number understood, so a proper
  // entry is left alone.
  if (copies_->text() != copies) copies_->setText(copies);
  store(kPaperOrientationKey, portrait_->isSelected() ? "Portrait" : "Landscape");
  // Typing a percentage only decides whether Resize can be pressed; the scale itself changes in
  // the resize action.
  resize_->setEnabled(resizeAllowed(percent_->text()));
  // The printer and the orientation change the page the preview shows.
  doAction("showSample");
}

void ZazPrintWindow::onPaint() {
  pf::GC gc(preview_->surface());
  const pf::Size page = previewPageBox(pageSize());
  gc.setColour(kPaleGrey);
  gc.fillRect({0, 0, kPreviewSide, kPreviewSide});
  gc.setColour(kWhite);
  gc.fillRect({(kPreviewSide - page.width) / 2, (kPreviewSide - page.height) / 2, page.width, page.height});
  gc.setColour(kBlack);
  gc.frameRect({(kPreviewSide - page.width) / 2, (kPreviewSide - page.height) / 2, page.width, page.height});
  if (previewBits_.empty()) return;
  // The box is worked out from the image's full dimensions, not from the reduced picture, whose
  // sides were rounded. drawBits then stretches the small picture into the resulting rectangle.
  const pf::Size box = previewImageBox(imageDims_, page, coverageFrom(setting(kPrintCoverageKey)));
  const pf::Rect at = previewImageRect(box, multiplierFrom(setting(kPrintMultiplierKey)));
  if (at.width <= 0 || at.height <= 0) return;
  // An enlarged image may reach beyond the preview, so drawing is cut to the preview square, not
  // to the page.
  gc.setClip({0, 0, kPreviewSide, kPreviewSide});
  gc.drawBits(previewInfo_, previewBits_.data(), {0, 0, previewPicture_.width, previewPicture_.height}, at);
}

int ZazPrintWindow::doAction(const std::string& name) {
  if (name == "showSample") {
    onPaint();
    preview_->refresh();
  } else if (name == "resize") {
    if (_options && !_options->find(kPrintMultiplierKey)) store(kPrintMultiplierKey, "1.0");
    // The new multiplier is worked out from the stored one together with the percentage typed, so
    // each resize builds on the one before. Reset is the way back to 1.0.
    const Resized r = resizeBy(multiplierFrom(setting(kPrintMultiplierKey)), percent_->text());
    store(kPrintMultiplierKey, r.stored);
    reset_->setEnabled(r.resetEnabled);
    percent_->setText("");
    resize_->setEnabled(false);
    doAction("showSample");
  } else if (name == "reset") {
    store(kPrintMultiplierKey, "1.0");
    reset_->setEnabled(false);
    doAction("showSample");
  } else if (name == "print") {
    // A first Print has already moved the image away, so a second press before the posted close
    // has run starts no second job.
    if (!image_) return 0;
    auto job = std::make_unique<PrintJobData>();
    job->copies = copiesFrom(copies_->text());
    job->target.orientation = landscape_->isSelected() ? pf::PageOrientation::Landscape : pf::PageOrientation::Portrait;
    // With a print redirection set, no file is asked for and the target keeps its default file and
    // page, as it does for a printer. The dialog comes before the image is moved, so cancelling it
    // leaves the window able to print.
    if (printsToFile() && pf::printRedirection().empty()) {
      const std::string last = setting(kPrintPdfFileKey);
      auto file = pf::askSaveFile(this, kPdfTitle, last.empty() ? "print.pdf" : last);
      if (!file || file->empty()) return 0;
      store(kPrintPdfFileKey, *file);
      job->target.pdfFile = *file;
      job->target.page = pf::kPlainPage;
    }
    // Ownership passes to the job here, so the window can be closed and destroyed without taking
    // the image from it.
    job->image = std::move(image_);
    startPrintJob(std::move(job));
    return 1;
  }
  return 0;
}

void ZazPrintWindow::requestClose() {
  // The flag is shared with the posted call, which may run after the window is gone; it closes
  // only if the flag still exists and is true.
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

ZazPrintWindow* openPrintWindow(int id, const image_keeper* image) {
  // Nothing is opened for an image without a colour plane, so callers have to expect null.
  if (!image || !image->hasColourPlane()) return nullptr;
  auto* w = new ZazPrintWindow(id, _master_owner, ZazPrintWindow::defaultFramingSpec(), ZazPrintWindow::defaultTitle(), image);
  w->setAutoDelete(true);
  w->initializePart();
  return w;
}

}  // namespace k5
