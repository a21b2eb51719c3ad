/*
 * Runs a print job from image to finished document and reports failures as text. startPrintJob
 * moves the job to a new thread, where PrintThread calls runPrintJob; that sizes each copy, makes
 * the picture when needed and passes it to PagePrinter. The image then goes back to the
 * presentation thread to be deleted. The atomic printThreads is the state shared between threads,
 * and it counts jobs from before their start until their image is handed off.
 */
#include "publish/print_job.h"

#include <atomic>
#include <optional>

#include "core/options.h"
#include "image/image_keeper.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/os/threads.h"
#include "publish/print_geometry.h"

namespace k5 {

namespace {

constexpr std::size_t kPrintThreadStack = 65536;

std::atomic<int> printThreads{0};

void tellFailure(const std::string& reason) {
  pf::ask(nullptr, kPrintJobTitle, printFailureText(reason), pf::Buttons::Ok, pf::Severity::Error);
}

// The image belongs to the presentation thread's registry: it goes there, when there is one.
void letGo(std::unique_ptr<image_keeper> image) {
  if (!image) return;
  image_keeper* raw = image.release();
  // Ownership was released above, so exactly one path must delete: the posted call, or this thread
  // when it is the presentation thread or post returns false.
  if (pf::isPresentationThread() || !pf::post([raw] { delete raw; })) delete raw;
}

}  // namespace

float printCoverage() {
  if (!_options) return kDefaultCoverage;
  if (!_options->find(kPrintCoverageKey)) _options->set(kPrintCoverageKey, "0.95");
  return coverageFrom(_options->get(kPrintCoverageKey, ""));
}

std::string printFailureText(const std::string& reason) { return "The image could not be printed: " + reason + "."; }

void PagePrinter::print(const PrintPicture& picture, pf::Size printed, int copies, bool samePicture) {
  pf::PrintBits bits{picture.rgb.data(), picture.width, picture.height, static_cast<std::size_t>(picture.width) * 3};
  // The caller's claim counts only once a page has gone out, since before that the printer has no
  // earlier picture to reuse.
  bits.sameAsBefore = samePicture && pages_ > 0;
  for (int copy = 0; copy < copies && document_.ok(); ++copy) {
    // pages_ persists across calls, so the break also separates one call's last page from the next
    // call's first, and the document never starts with one.
    if (pages_ > 0) document_.newPage();
    document_.draw(bits, {0, 0, printed.width, printed.height});
    bits.sameAsBefore = true;
    ++pages_;
  }
}

std::string runPrintJob(PrintJobData& job) {
  if (!job.image || !job.image->hasColourPlane() || job.image->width() <= 0 || job.image->height() <= 0)
    return "there is no image";
  pf::PrintDocument document(job.target);
  if (!document.ok()) return document.error();
  const pf::Size image{job.image->width(), job.image->height()};
  PagePrinter pages(document);
  std::optional<PrintPicture> picture;
  // Going through text applies the same limits as the copies field: 0 becomes 1 and 250 becomes
  // 100.
  const int copies = copiesFrom(std::to_string(job.copies));
  for (int copy = 0; copy < copies && document.ok(); ++copy) {
    const pf::Size printed = printedSize(image, document.pageSize(), printCoverage());
    if (printed.width <= 0 || printed.height <= 0) return "the image is too small for the page";
    const pf::Size size = embeddedSize(image, printed);
    // Page size and coverage are read anew for each copy, so the wanted size can change between
    // copies. The picture is rebuilt only when it does.
    bool same = picture && size == pf::Size{picture->width, picture->height};
    if (!same) {
      // The old pixels are freed first so that two pictures are not held in memory at once.
      picture.reset();
      picture = printPicture(job.image->planes(), image.width, image.height, size);
      if (!picture) return "there is not enough memory";
    }
    pages.print(*picture, printed, 1, same);
  }
  if (!document.finish()) return document.error();
  return {};
}

void PrintThread(std::unique_ptr<PrintJobData> job) {
  std::string failure = runPrintJob(*job);
  // The image is handed off before any failure is told, so the message does not keep it held.
  letGo(std::move(job->image));
  if (!failure.empty()) tellFailure(failure);
}

void startPrintJob(std::unique_ptr<PrintJobData> job) {
  // The thread takes the job; when it does not start, the job is still here.
  auto held = std::make_shared<std::unique_ptr<PrintJobData>>(std::move(job));
  // Counted before the start, because the new thread may finish and decrement before startThread
  // even returns. A failed start takes the count back below.
  ++printThreads;
  if (pf::startThread("print", kPrintThreadStack, [held] {
        PrintThread(std::move(*held));
        --printThreads;
      }))
    return;
  --printThreads;
  letGo(std::move((*held)->image));
  tellFailure("the print thread could not be started");
}

int runningPrintJobs() { return printThreads.load(); }

}  // namespace k5
