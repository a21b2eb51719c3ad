#pragma once
// The print job: an image printed in copies, each on a page of its own, at the size the print
// geometry gives at the page's lower left corner. The print window hands its image to a job that
// runs on a thread of its own, so nothing ever waits for the printer; k5print runs the same steps in
// turn for many images into one PDF file.

#include <memory>
#include <string>

#include "platform/gfx/printing.h"
#include "publish/print_picture.h"

namespace k5 {

class image_keeper;

inline constexpr const char* kPrintJobTitle = "Vorn K5 Print";

// The record handed to the print thread: the print image, now the job's own, and the copies.
struct PrintJobData {
  std::unique_ptr<image_keeper> image;
  int copies = 1;
  pf::PrintTarget target;
};

// printCoverageMultiplier, written "0.95" when it is missing; 0.95 without a settings store.
float printCoverage();

// "The image could not be printed: <reason>."
std::string printFailureText(const std::string& reason);

// Prints pictures onto a document, one page per copy, with a page break only between pages.
class PagePrinter {
 public:
  explicit PagePrinter(pf::PrintDocument& document) : document_(document) {}
  // Prints the copies of a picture made for the printed size: the picture goes to the printer at
  // its own size and is stretched to the printed size on the page. samePicture: the picture of the
  // previous call, unchanged since (the printer gets it once).
  void print(const PrintPicture& picture, pf::Size printed, int copies, bool samePicture = false);
  int pages() const { return pages_; }

 private:
  pf::PrintDocument& document_;
  int pages_ = 0;
};

// The job's steps on the calling thread: returns an empty text when every page went out, else the
// reason it failed. The coverage is read once per copy.
std::string runPrintJob(PrintJobData& job);

// The body of the print thread: runs the job, tells the user of a failure, then lets the image go.
void PrintThread(std::unique_ptr<PrintJobData> job);
// Starts the print thread and returns at once. A thread that does not start is told as a failure.
void startPrintJob(std::unique_ptr<PrintJobData> job);
// Print threads started and not yet ended. A thread's image is on its way to the presentation thread
// before the count drops, so one more turn of the event loop after the count reaches 0 frees it.
int runningPrintJobs();

}  // namespace k5
