#pragma once
// Printing: documents of pages on the system's default printer or in a PDF file, drawn in device
// pixels (pels) at 300 dots an inch over the whole sheet, origin at the sheet's lower left. A
// document may be made, drawn and finished on any thread; it draws from plain buffers only.
//
// The environment variable K5_PRINT_PDF, when set, sends every document to that PDF file instead
// of its target (tests, and trying the printing out on a machine without a printer).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/geometry.h"

namespace pf {

constexpr int kPrintDpi = 300;
// The sheet of a PDF file, and the sheet taken for the preview when there is no printer: 8.5 × 11.5
// inches.
constexpr Size kPlainPage{2550, 3450};

// The name of the system's default printer; empty when there is none.
std::string defaultPrinterName();
// The default printer's sheet in pels, upright; kPlainPage when there is no printer.
Size defaultPrinterPage();
// The file K5_PRINT_PDF names; empty when it is unset or empty.
std::string printRedirection();

enum class PageOrientation { Portrait, Landscape };

struct PrintTarget {
  std::string pdfFile;  // empty: the default printer
  PageOrientation orientation = PageOrientation::Portrait;
  // A PDF file's sheet in pels, upright; empty: the default printer's sheet.
  Size page{};
  std::string title = "QZ Print";  // the document's name in the printer's queue
  // Whether K5_PRINT_PDF may send the document elsewhere (a tool that names its own file says no).
  bool redirectable = true;
};

// Rows of 24-bit pixels, red, green and blue bytes, from the top row down.
struct PrintBits {
  const std::uint8_t* rgb = nullptr;
  int width = 0, height = 0;
  std::size_t rowBytes = 0;
  // The bits of the document's previous draw again, unchanged: the printer gets them once.
  bool sameAsBefore = false;
};

class PrintDocument {
 public:
  // Starts the document on its first page. Without a printer and without a file it does not start.
  explicit PrintDocument(const PrintTarget& target);
  ~PrintDocument();  // finishes a document that is not finished yet
  PrintDocument(const PrintDocument&) = delete;
  PrintDocument& operator=(const PrintDocument&) = delete;

  // Started, and nothing has failed since.
  bool ok() const;
  // The sheet in pels as it lies: a landscape sheet is wider than high.
  Size pageSize() const;
  // The file the pages go to; empty for a printer.
  const std::string& file() const;

  // Draws the bits stretched to the rectangle (pels, origin at the sheet's lower left).
  void draw(const PrintBits& bits, const Rect& target);
  // Ends the page drawn and starts the next one: called between pages, never after the last.
  void newPage();
  // Ends the document. False when it failed at any point; error() then says why.
  bool finish();
  const std::string& error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Qt's printing needs an application object: a tool that has none makes one of these in main,
// before its first document, and keeps it to the end.
class PrintingApplication {
 public:
  PrintingApplication();
  ~PrintingApplication();
  PrintingApplication(const PrintingApplication&) = delete;
  PrintingApplication& operator=(const PrintingApplication&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
