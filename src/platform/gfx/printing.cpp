/*
 * Prints pages of RGB images through one QPrinter, with one QPainter that stays open from the
 * constructor to finish(). The constructor picks the printer or the PDF file, sets up the sheet
 * and begins painting; draw() and newPage() then work on the current page, and finish() closes the
 * painter and looks for failures that show only at the end. Failures are not thrown but kept as
 * text for error(), and the started and finished flags decide whether a call still does something.
 */
#include "platform/gfx/printing.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>

namespace pf {

namespace {

QString fromBytes(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

Size upright(Size s) { return s.width > s.height ? Size{s.height, s.width} : s; }

}  // namespace

std::string defaultPrinterName() { return QPrinterInfo::defaultPrinterName().toStdString(); }

Size defaultPrinterPage() {
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  // Without a printer, or with one that reports no usable sheet, the plain page keeps both sides
  // above zero for callers.
  if (info.isNull()) return kPlainPage;
  QSize s = info.defaultPageSize().sizePixels(kPrintDpi);
  if (s.width() <= 0 || s.height() <= 0) return kPlainPage;
  return upright({s.width(), s.height()});
}

std::string printRedirection() {
  const char* file = std::getenv("K5_PRINT_PDF");
  return file ? std::string(file) : std::string();
}

// The printer is declared before the painter, so the painter is destroyed first, while the device
// it paints on still exists.
struct PrintDocument::Impl {
  std::unique_ptr<QPrinter> printer;
  QPainter painter;
  Size page;
  std::string file;
  std::string error;
  bool started = false;
  bool finished = false;
  // The image last drawn: the PDF engine keeps an image it has seen by its key, so copies of one
  // picture on several pages are written once.
  QImage image;

  void fail(const std::string& why) {
    // The first reason is kept, since later failures mostly follow from it.
    if (error.empty()) error = why;
  }
};

PrintDocument::PrintDocument(const PrintTarget& target) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  std::string redirected = target.redirectable ? printRedirection() : std::string();
  d.file = redirected.empty() ? target.pdfFile : redirected;
  // The file name is set before this check, so file() names the target even when the document does
  // not start.
  if (!QCoreApplication::instance()) {
    d.fail("printing is not available in this program");
    return;
  }
  if (d.file.empty()) {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
      d.fail("there is no printer");
      return;
    }
    d.printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  } else {
    // Qt only says that it could not begin: a file that cannot be made is found out here first.
    QFile probe(fromBytes(d.file));
    // Opening for writing creates the file, or empties one already there, before Qt begins.
    if (!probe.open(QIODevice::WriteOnly)) {
      d.fail("the file " + d.file + " could not be written");
      return;
    }
    probe.close();
    // No printer is looked up for a file: the file gets the sheet asked for.
    d.printer = std::make_unique<QPrinter>(QPrinterInfo(), QPrinter::HighResolution);
    d.printer->setOutputFormat(QPrinter::PdfFormat);
    d.printer->setOutputFileName(fromBytes(d.file));
    Size sheet = target.page.width > 0 && target.page.height > 0 ? upright(target.page) : defaultPrinterPage();
    // Pels become points, 72 to the inch: 2550 × 3450 pels give 612 × 828 points. ExactMatch keeps
    // Qt from taking a standard size that is merely close.
    d.printer->setPageSize(QPageSize(QSizeF(sheet.width * 72.0 / kPrintDpi, sheet.height * 72.0 / kPrintDpi),
                                     QPageSize::Point, QString(), QPageSize::ExactMatch));
  }
  QPrinter& p = *d.printer;
  p.setDocName(fromBytes(target.title));
  // One painter unit is now one pel, and the full page with no margins puts the painter's origin
  // at the sheet's corner instead of the printable area's.
  p.setResolution(kPrintDpi);
  p.setFullPage(true);
  p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  p.setPageOrientation(target.orientation == PageOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (!d.painter.begin(&p)) {
    d.fail(d.file.empty() ? "the printer refused the job" : "the file " + d.file + " could not be written");
    return;
  }
  d.started = true;
  // Read from the device after the orientation is set, so the sides are already swapped for
  // landscape; draw() needs this height to turn rows over.
  d.page = {d.painter.device()->width(), d.painter.device()->height()};
}

PrintDocument::~PrintDocument() {
  if (impl_->started && !impl_->finished) finish();
}

bool PrintDocument::ok() const { return impl_->started && impl_->error.empty(); }
Size PrintDocument::pageSize() const { return impl_->page; }
const std::string& PrintDocument::file() const { return impl_->file; }
const std::string& PrintDocument::error() const { return impl_->error; }

void PrintDocument::draw(const PrintBits& bits, const Rect& target) {
  Impl& d = *impl_;
  // Such a call draws nothing and records no error, so ok() stays as it was.
  if (!d.started || d.finished || !bits.rgb || bits.width <= 0 || bits.height <= 0 || target.width <= 0 ||
      target.height <= 0)
    return;
  // A new image has a new key, even where its buffer lies where an earlier one lay.
  if (d.image.isNull() || !bits.sameAsBefore || d.image.constBits() != bits.rgb || d.image.width() != bits.width ||
      d.image.height() != bits.height || d.image.bytesPerLine() != static_cast<qsizetype>(bits.rowBytes))
    d.image = QImage(bits.rgb, bits.width, bits.height, static_cast<qsizetype>(bits.rowBytes), QImage::Format_RGB888);
  // Qt counts rows from the top of the sheet.
  QRect at(target.x, d.page.height - target.y - target.height, target.width, target.height);
  // On a sheet 3450 high, a target with y 100 and height 200 starts at row 3150 from the top. The
  // image wraps the caller's rows without copying them.
  d.painter.drawImage(at, d.image);
}

void PrintDocument::newPage() {
  Impl& d = *impl_;
  if (!d.started || d.finished) return;
  if (!d.printer->newPage()) d.fail(d.file.empty() ? "the printer refused the page" : "the file " + d.file + " could not be written");
}

bool PrintDocument::finish() {
  Impl& d = *impl_;
  if (d.started && !d.finished) {
    // Set first, so that a second call, or the destructor's, only reports the result.
    d.finished = true;
    // Ending the painter completes the output, so the printer's state and the file's size mean
    // something only after it.
    d.painter.end();
    d.image = QImage();
    if (d.printer->printerState() == QPrinter::Error || d.printer->printerState() == QPrinter::Aborted)
      d.fail(d.file.empty() ? "the printer refused the job" : "the file " + d.file + " could not be written");
    else if (!d.file.empty() && QFileInfo(fromBytes(d.file)).size() <= 0)
      d.fail("the file " + d.file + " could not be written");
  }
  return ok();
}

// QCoreApplication keeps referring to argc and argv, so they live here beside it; app comes last
// and is destroyed before them.
struct PrintingApplication::Impl {
  int argc = 1;
  char name[8] = "k5print";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
};

PrintingApplication::PrintingApplication() : impl_(std::make_unique<Impl>()) {
  // An application object that already exists is used as it is, and app stays null.
  if (!QCoreApplication::instance()) impl_->app = std::make_unique<QCoreApplication>(impl_->argc, impl_->argv);
}

PrintingApplication::~PrintingApplication() = default;

}  // namespace pf
