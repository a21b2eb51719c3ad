// The print job into PDF files: copies as pages with no blank one, the picture at the page's lower
// left, landscape sheets, K5_PRINT_PDF, failures told to the user; and k5print's lines and exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/options.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"
#include "platform/prompt_testing.h"
#include "publish/print_geometry.h"
#include "publish/print_job.h"
#include "support/netpbm.h"
#include "support/pdf_pages.h"
#include "support/temp_dir.h"
#include "support/test_keepers.h"

// Prints numbered test pictures into PDF files and reads these back, first as structure (pages,
// sheets, image objects) and then, where pdftoppm is installed, as rendered pixels. The fixture
// tests call the print job in this process; its settings come through the global _options pointer,
// and K5_PRINT_PDF can redirect it, so the fixture sets up and clears both around each test. The
// K5print tests start the command line program as a child instead and check its lines, its exit
// codes and the files left in the folder.
extern char** environ;

using namespace k5;

namespace {

// An empty file name leaves the job aimed at the default printer, unless K5_PRINT_PDF redirects
// it.
std::unique_ptr<PrintJobData> jobFor(int w, int h, int copies, const std::string& file) {
  auto job = std::make_unique<PrintJobData>();
  job->image = k5::test::numberedKeeper(w, h, {.raw24 = true});
  job->copies = copies;
  job->target.pdfFile = file;
  return job;
}

class PrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    _options = &options;
    // A value inherited from the shell would otherwise send the printer jobs to a file.
    unsetenv("K5_PRINT_PDF");
  }
  void TearDown() override {
    unsetenv("K5_PRINT_PDF");
    // The options die with the fixture, so the global pointer must not outlive them.
    _options = nullptr;
  }
  // GoogleTest builds a new fixture for each test, so every test starts without a stored coverage.
  ZazOptions options;
  k5test::TempDir dir;
};

TEST_F(PrintJob, CopiesArePagesEachDrawingThePictureAndNoBlankPageFollows) {
  const std::string pdf = dir.file("three.pdf");
  auto job = jobFor(400, 300, 3, pdf);
  EXPECT_EQ(runPrintJob(*job), "");
  auto pages = k5test::readPdfPages(pdf);
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->pages, 3);
  EXPECT_EQ(pages->imagesOnPage, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(pages->imageObjects, 1);  // the copies share one picture
  ASSERT_EQ(pages->sheets.size(), 3u);
  EXPECT_DOUBLE_EQ(pages->sheets[0].first, 612.0);  // 2550 pels at 300 dpi
  EXPECT_DOUBLE_EQ(pages->sheets[0].second, 828.0);
  // The coverage was written when it was missing.
  EXPECT_EQ(options.get(kPrintCoverageKey, ""), "0.95");

  // Skipping ends the test here, so the checks that need no renderer come first.
  if (!k5test::havePdftoppm()) GTEST_SKIP() << "pdftoppm is not installed: the pages were not looked at";
  // At 30 dpi the sheet is 255 × 345 and the picture 2422 × 1816 pels, 242 × 181, at the lower left.
  for (int page = 1; page <= 3; ++page) {
    auto shot = k5test::renderPdfPage(pdf, page, 30, dir.file("page"));
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 255);
    ASSERT_EQ(shot->height, 345);
    auto at = [&](int x, int yFromBottom) {
      // The samples run from the top row down, three bytes a pixel, so a height counted from the
      // bottom is turned over: on 345 rows, 5 from the bottom is row 339.
      const std::size_t i = (static_cast<std::size_t>(shot->height - 1 - yFromBottom) * shot->width + x) * 3;
      return std::vector<int>{shot->samples[i], shot->samples[i + 1], shot->samples[i + 2]};
    };
    // The numbered picture's blue is 7 everywhere: dark inside, white paper outside.
    EXPECT_LT(at(5, 5)[2], 60) << "page " << page;
    // Just inside the picture's far corner at 242 × 181; the points below lie beyond it, above at
    // 190 and to the right at 248.
    EXPECT_LT(at(235, 175)[2], 60) << "page " << page;
    EXPECT_GT(at(250, 340)[2], 240) << "page " << page;
    EXPECT_GT(at(5, 190)[2], 240) << "page " << page;
    EXPECT_GT(at(248, 5)[2], 240) << "page " << page;
  }
}

TEST_F(PrintJob, LandscapeTurnsTheSheetAndTheCoverageIsReadFromTheSettings) {
  // Must be set before the job runs, since the job reads the coverage from the settings.
  options.set(kPrintCoverageKey, "0.5");
  const std::string pdf = dir.file("wide.pdf");
  auto job = jobFor(300, 400, 1, pdf);
  job->target.orientation = pf::PageOrientation::Landscape;
  EXPECT_EQ(runPrintJob(*job), "");
  auto pages = k5test::readPdfPages(pdf);
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->pages, 1);
  ASSERT_EQ(pages->sheets.size(), 1u);
  EXPECT_DOUBLE_EQ(pages->sheets[0].first, 828.0);
  EXPECT_DOUBLE_EQ(pages->sheets[0].second, 612.0);
  if (!k5test::havePdftoppm()) GTEST_SKIP() << "pdftoppm is not installed";
  // s = 2550: the picture prints 956 × 1275 pels (0.5 of 1912 × 2550), 95 × 127 at 30 dpi.
  auto shot = k5test::renderPdfPage(pdf, 1, 30, dir.file("page"));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 345);
  auto blue = [&](int x, int yFromBottom) {
    return shot->samples[(static_cast<std::size_t>(shot->height - 1 - yFromBottom) * shot->width + x) * 3 + 2];
  };
  // The picture covers 95 × 127 pixels: (90, 120) is inside, x = 100 is past its right edge and y
  // = 132 above its top.
  EXPECT_LT(blue(90, 120), 60);
  EXPECT_GT(blue(100, 120), 240);
  EXPECT_GT(blue(90, 132), 240);
}

TEST_F(PrintJob, CopiesOutsideTheRangeAndALargeImageBroughtDown) {
  const std::string pdf = dir.file("big.pdf");
  auto job = jobFor(3000, 2000, 0, pdf);  // 0 copies print one; 3000 wide goes down to 2422
  EXPECT_EQ(runPrintJob(*job), "");
  auto pages = k5test::readPdfPages(pdf);
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->pages, 1);
  // The height is 2550 × 2000 / 3000 = 1700, times 0.95 and cut to 1614. Both sizes are searched
  // for in the raw bytes, so the image's dictionary has to stay uncompressed in the PDF.
  const std::string text = pf::readFile(pdf).value_or("");
  EXPECT_NE(text.find("/Width 2422"), std::string::npos);
  EXPECT_NE(text.find("/Height 1614"), std::string::npos);
}

TEST_F(PrintJob, TheEnvironmentSendsThePrinterJobToAFile) {
  const std::string pdf = dir.file("redirected.pdf");
  // The job names neither a file nor a printer, so without this variable it would go to the
  // machine's default printer.
  setenv("K5_PRINT_PDF", pdf.c_str(), 1);
  auto job = jobFor(40, 30, 2, "");  // the default printer
  EXPECT_EQ(runPrintJob(*job), "");
  auto pages = k5test::readPdfPages(pdf);
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->pages, 2);
}

TEST_F(PrintJob, FailuresAreToldAndTheImageIsLetGo) {
  const std::string bad = dir.file("no such folder/out.pdf");
  pf::test::Prompts prompts;
  // The answer has to be in place before the job fails and asks.
  prompts.message(kPrintJobTitle, pf::Answer::Ok);
  // Called directly, not on a thread of its own, so the prompt is already recorded when the next
  // line counts it. The job's error text becomes the second half of the message.
  PrintThread(jobFor(40, 30, 1, bad));
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0], "message: Vorn K5 Print: The image could not be printed: the file " + bad +
                                    " could not be written.");
  EXPECT_FALSE(pf::fileExists(bad));

  auto empty = std::make_unique<PrintJobData>();
  // A keeper that was never given a picture; the job must notice this and return a reason.
  empty->image = std::make_unique<image_keeper>();
  empty->target.pdfFile = dir.file("empty.pdf");
  EXPECT_EQ(runPrintJob(*empty), "there is no image");

  // Tried only on a machine without a printer: elsewhere this job would come out on paper.
  if (pf::defaultPrinterName().empty()) {
    auto nowhere = jobFor(40, 30, 1, "");
    EXPECT_EQ(runPrintJob(*nowhere), "there is no printer");
  }
}

struct Outcome {
  // Remains -1 unless the child was started and ended by itself, so a failed spawn or a crash
  // matches none of the expected codes.
  int code = -1;
  std::string out;
};

// Runs k5print with the arguments, collects its standard output until the end and only then waits
// for its status; standard error is thrown away.
Outcome k5print(const std::vector<std::string>& args) {
  std::vector<std::string> all = {K5PRINT_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers stay good only while "all" keeps its strings in place, so nothing is added to it
  // after this loop.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome outcome;
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  char buffer[4096];
  // An interrupted read is tried again; 0 means that the last write end is closed. If the spawn
  // failed, nobody holds one and the loop ends at once.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    outcome.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  if (spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
  return outcome;
}

TEST(K5print, PrintsEachImageInCopiesIntoOnePdf) {
  k5test::TempDir dir;
  const std::string a = dir.file("a.ppm"), b = dir.file("b.ppm"), out = dir.file("out.pdf");
  ASSERT_TRUE(k5test::writePpm(a, 40, 30, std::vector<std::uint8_t>(40 * 30 * 3, 90)));
  ASSERT_TRUE(k5test::writePpm(b, 30, 40, std::vector<std::uint8_t>(30 * 40 * 3, 200)));
  Outcome done = k5print({"--page", "2400x3300", "--copies", "2", out, a, b});
  EXPECT_EQ(done.code, 0);
  // One line for each page, not for each image, so two copies repeat the line. On 2400 × 3300 the
  // long side is 2400 × 0.95, cut to 2279 in single precision, and the short one 1800 × 0.95, cut
  // to 1709.
  EXPECT_EQ(done.out,
            "40x30 -> 2279x1709 on 2400x3300\n40x30 -> 2279x1709 on 2400x3300\n"
            "30x40 -> 1709x2279 on 2400x3300\n30x40 -> 1709x2279 on 2400x3300\n");
  auto pages = k5test::readPdfPages(out);
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->pages, 4);
  // Two images in two copies give four pages but only two stored pictures.
  EXPECT_EQ(pages->imageObjects, 2);
  EXPECT_EQ(pages->imagesOnPage, (std::vector<int>{1, 1, 1, 1}));

  // A setting first; the default page without a printer is 2550 × 3450.
  Outcome covered = k5print({dir.file("half.pdf"), a, "printCoverageMultiplier=0.5"});
  EXPECT_EQ(covered.code, 0);
  // A default printer may bring its own page size, so the numbers are checked only without one:
  // 2550 × 0.5 = 1275, and 2550 × 30 / 40 is cut to 1912, half of which is 956.
  if (pf::defaultPrinterName().empty()) {
    EXPECT_EQ(covered.out, "40x30 -> 1275x956 on 2550x3450\n");
  }
}

TEST(K5print, UnreadableInputsAndUnwritableOutputsLeaveNoFile) {
  k5test::TempDir dir;
  const std::string a = dir.file("a.ppm"), out = dir.file("out.pdf"), junk = dir.file("junk.jpg");
  ASSERT_TRUE(k5test::writePpm(a, 4, 3, std::vector<std::uint8_t>(4 * 3 * 3, 9)));
  // Starts with the bytes of a JPEG file, so the failure has to come from decoding and not from an
  // unknown type.
  ASSERT_TRUE(pf::writeFileAtomic(junk, "\xff\xd8\xff not a picture"));
  // The readable image comes first, so the run fails with one good input already given, and still
  // no PDF may appear.
  EXPECT_EQ(k5print({out, a, dir.file("missing.png")}).code, 1);
  EXPECT_FALSE(pf::fileExists(out));
  EXPECT_EQ(k5print({out, junk}).code, 1);
  EXPECT_FALSE(pf::fileExists(out));
  EXPECT_EQ(k5print({dir.file("none/out.pdf"), a}).code, 1);
  // An OUT that was there stays as it was.
  ASSERT_TRUE(pf::writeFileAtomic(out, "before"));
  EXPECT_EQ(k5print({out, a, dir.file("missing.png")}).code, 1);
  EXPECT_EQ(pf::readFile(out).value_or(""), "before");
  int files = 0;
  // Each regular file adds 1, so a leftover temporary file under whatever name would raise the
  // count.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 3);  // a.ppm, junk.jpg and the old out.pdf: no partial file stays
  // A page without width, an output without images and an empty command line are errors in the
  // arguments, hence 2 and not 1.
  EXPECT_EQ(k5print({"--page", "0x5", out, a}).code, 2);
  EXPECT_EQ(k5print({out}).code, 2);
  EXPECT_EQ(k5print({}).code, 2);
}

}  // namespace
