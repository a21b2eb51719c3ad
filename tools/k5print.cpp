// k5print: images printed into one PDF file with the print job's own steps, for tests and the
// printing benchmark. Not a user feature.
//
//   k5print [--page WxH] [--copies N] OUT.pdf IN... [KEY=VALUE...]
//
// Each IN is read with the program's readers and printed in N copies (1 to 100), one page each, at
// the size the print window's job gives on the default printer's page (WxH pels at 300 dpi with
// --page; 2550x3450 without a printer). One line per page on standard output:
// "IWxIH -> WxH on PWxPH" (the image's size, its printed size, the page's). KEY=VALUE sets a setting
// first (printCoverageMultiplier=0.8); an argument is a setting when it holds "=" and no "/" before
// it (name a file such as a=b.jpg as ./a=b.jpg). An IN that cannot be read or an OUT that cannot be
// written: a message, exit 1, and no OUT (an OUT that was there stays as it was). Usage: exit 2.
//
// The images are read and brought to their printed size ahead of the page being drawn, on two
// workers, so that decoding overlaps with the printer's own compression of the pages.

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "image/load.h"
#include "platform/gfx/printing.h"
#include "platform/os/files.h"
#include "platform/os/worker_pool.h"
#include "publish/print_geometry.h"
#include "publish/print_job.h"
#include "publish/print_picture.h"
#include "raster/records.h"

using namespace k5;

namespace {

int usage() {
  std::fprintf(stderr, "usage: k5print [--page WxH] [--copies N] OUT.pdf IN... [KEY=VALUE...]\n");
  return 2;
}

bool isSetting(const std::string& arg) {
  const auto eq = arg.find('=');
  return eq != std::string::npos && eq > 0 && arg.find('/') > eq;
}

std::optional<pf::Size> pageFrom(const std::string& text) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w <= 0 || h <= 0 ||
      w > 100000 || h > 100000)
    return std::nullopt;
  return pf::Size{w, h};
}

// One input on its way: read and brought to its printed size by a worker.
struct Prepared {
  bool done = false;
  std::string error;
  pf::Size image{};
  pf::Size printed{};
  std::optional<PrintPicture> picture;
};

class Pipeline {
 public:
  Pipeline(const std::vector<std::string>& inputs, pf::Size page, float coverage, int workers)
      : inputs_(inputs), page_(page), coverage_(coverage), slots_(inputs.size()), pool_("k5print", workers) {
    ahead_ = static_cast<std::size_t>(std::max(1, pool_.workers()));
  }
  ~Pipeline() {
    // Jobs still queued are answered as cancelled; the ones running finish before the pool ends.
  }

  // The input's result, once ready; inputs after it are started ahead meanwhile.
  Prepared take(std::size_t i) {
    while (next_ < inputs_.size() && next_ <= i + ahead_) start(next_++);
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return slots_[i].done; });
    Prepared p = std::move(slots_[i]);
    slots_[i] = Prepared{};
    return p;
  }

 private:
  void start(std::size_t i) {
    pool_.submit(0, [this, i](bool cancelled) {
      Prepared p;
      if (!cancelled) prepare(inputs_[i], p);
      std::lock_guard<std::mutex> lock(mutex_);
      p.done = true;
      slots_[i] = std::move(p);
      ready_.notify_all();
    });
  }

  void prepare(const std::string& path, Prepared& p) {
    AsyncLoadData r;
    r.name = r.askedForName = path;
    r.sync = true;
    r.addOpacity = false;
    if (const char* error = decodeImageFile(r)) {
      p.error = error;
      return;
    }
    p.image = {r.width, r.height};
    p.printed = printedSize(p.image, page_, coverage_);
    if (p.printed.width <= 0 || p.printed.height <= 0) {
      p.error = "the image is too small for the page";
      return;
    }
    Planes planes;
    planes.raw8 = r.raw8;
    planes.raw24 = r.raw24;
    planes.raw48 = r.raw48;
    planes.rgb = r.palette;
    p.picture = printPicture(planes, r.width, r.height, embeddedSize(p.image, p.printed));
    if (!p.picture) p.error = "there is not enough memory";
  }

  const std::vector<std::string>& inputs_;
  pf::Size page_;
  float coverage_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Prepared> slots_;
  std::size_t next_ = 0, ahead_ = 1;
  pf::WorkerPool pool_;  // last: it ends, and its jobs with it, before the slots go
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<pf::Size> page;
  int copies = 1;
  int at = 1;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at];
    if (at + 1 >= argc) return usage();
    if (option == "--page") {
      page = pageFrom(argv[++at]);
      if (!page) return usage();
    } else if (option == "--copies") {
      copies = copiesFrom(argv[++at]);
    } else {
      return usage();
    }
  }
  if (argc - at < 2) return usage();
  const std::string out = argv[at++];
  std::vector<std::string> inputs;
  ZazOptions options;
  _options = &options;
  library registry;
  _library = &registry;
  for (; at < argc; ++at) {
    const std::string arg = argv[at];
    if (isSetting(arg)) {
      const auto eq = arg.find('=');
      if (eq + 1 == arg.size())
        options.del(arg.substr(0, eq));
      else
        options.set(arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) return usage();
  _loadAddsOpacity = false;

  pf::PrintingApplication printing;
  const pf::Size sheet = page ? *page : pf::defaultPrinterPage();
  // The pages go to a file beside OUT that takes OUT's name only once every page is in it.
  const std::string partial = out + ".k5print-" + std::to_string(::getpid());
  pf::PrintTarget target;
  target.pdfFile = partial;
  target.page = sheet;
  target.redirectable = false;
  auto fail = [&](const std::string& what, const std::string& why) {
    std::fprintf(stderr, "k5print: %s: %s\n", what.c_str(), why.c_str());
    std::remove(partial.c_str());
    return 1;
  };
  auto document = std::make_unique<pf::PrintDocument>(target);
  if (!document->ok()) return fail(out, "could not be written");
  const pf::Size paper = document->pageSize();
  const float coverage = printCoverage();
  const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));

  Pipeline pipeline(inputs, paper, coverage, workers);
  PagePrinter pages(*document);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Prepared p = pipeline.take(i);
    if (!p.error.empty()) {
      document.reset();
      return fail(inputs[i], "could not be read (" + p.error + ")");
    }
    pages.print(*p.picture, p.printed, copies);
    for (int c = 0; c < copies; ++c)
      std::printf("%dx%d -> %dx%d on %dx%d\n", p.image.width, p.image.height, p.printed.width, p.printed.height,
                  paper.width, paper.height);
  }
  if (!document->finish()) {
    document.reset();
    return fail(out, "could not be written");
  }
  document.reset();
  if (std::rename(partial.c_str(), out.c_str()) != 0) return fail(out, std::strerror(errno));
  return 0;
}
