// Loading and saving through the reader and writer frame, with a small test format of our own:
// "TFMT", width and height as bytes, then RGB rows top-down.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "fakes.h"
#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"
#include "platform/testing.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace k5;
using k5test::FakeCanvas;

namespace {

// Atomic because a threaded load reads it on the worker, in testReader. Set it before load(), so
// that the first row already waits.
std::atomic<int> readerDelayMs{0};
const char* writerResult = nullptr;

// Null means success; an error constant ends the load. The rows stay in the file's top-down order
// here, and are turned into the keeper's bottom-up order after this reader is done.
const char* testReader(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "TESTFMT", FrameLock::Loader, [](AsyncLoadData& r) -> const char* {
    ByteReader in(r.buffer);
    in.skip(4);
    int w = in.u8(), h = in.u8();
    if (!in.ok() || w == 0 || h == 0) return kInvalidHeader;
    // Has to come before the copy, which takes its range from in.here() with no check of its own.
    // A 4 × 4 header asks for 48 bytes; the largest one, 255 × 255, asks for 195075, which an int
    // holds.
    if (!in.has(static_cast<std::size_t>(w * h * 3))) return kFileCorrupt;
    r.width = w;
    r.height = h;
    r.raw24 = std::make_shared<Bytes>(in.here(), in.here() + w * h * 3);
    for (int y = 0; y < h; ++y) {
      pf::sleepMs(readerDelayMs);
      loadProgress(r, y + 1, h);
    }
    return nullptr;
  });
}

const char* testWriter(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, [](AsyncSaveData& r) -> const char* {
    unsigned char head[6] = {'T', 'F', 'M', 'T', static_cast<unsigned char>(r.width), static_cast<unsigned char>(r.height)};
    std::fwrite(head, 1, 6, r.file);
    // The failure comes after the header and seven more bytes are written, so a test can tell
    // whether a half-written file replaces the old one.
    if (writerResult) {
      std::fwrite("partial", 1, 7, r.file);
      return writerResult;
    }
    if (r.raw24) std::fwrite(r.raw24->data(), 1, r.raw24->size(), r.file);
    return nullptr;
  });
}

// Pixel bytes count up from 0, so in a small picture a value names its own position: 3 × 2 gives 0
// to 17, with the second row starting at 9. Past 255 the count wraps to 0.
std::string testFile(int w, int h) {
  std::string bytes = "TFMT";
  bytes += static_cast<char>(w);
  bytes += static_cast<char>(h);
  for (int i = 0; i < w * h * 3; ++i) bytes += static_cast<char>(i);
  return bytes;
}

std::vector<std::string> messages;
void recordMessage(const std::string&, const std::string& text, int) { messages.push_back(text); }

struct BoardRows : BoardView {
  std::vector<std::string> rows;
  void clearRows() override { rows.clear(); }
  void addRow(const std::string& t) override { rows.push_back(t); }
  void setRow(int r, const std::string& t) override { rows.at(static_cast<std::size_t>(r)) = t; }
  void removeRow(int r) override { rows.erase(rows.begin() + r); }
};

// Builds what a load or save needs and publishes it through global pointers. Those pointers aim at
// members of this fixture, so SetUp fills them before the test body runs and TearDown clears them
// before the members are destroyed.
class LoadSave : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFormat({"TESTFMT", testReader, testWriter});
    // Ties the letters TFMT at offset 0 to the name TESTFMT. It has to be the name registered in
    // the line above, or a load finds no reader for the file.
    ASSERT_TRUE(pf::writeFileAtomic("mformats", "0 string TFMT TESTFMT Test format\n"));
    _options = &options;
    _library = &lib;
    _exec = &exec;
    registerImageEventHandlers(exec);
    board.setControlWindow(&rows);
    _userMessageSink = recordMessage;
    messages.clear();
    readerDelayMs = 0;
    writerResult = nullptr;
  }
  void TearDown() override {
    // Handles the events still queued while the library, the handler and the options are in place;
    // a completion needs them, so this comes before the pointers are cleared.
    pf::test::pump([] { return pendingEventCount() == 0; });
    _exec = nullptr;
    _library = nullptr;
    _options = nullptr;
    _userMessageSink = nullptr;
    // rows is declared after board and so is destroyed first; once detached, the board no longer
    // holds a pointer to it.
    board.setControlWindow(nullptr);
  }
  k5test::TempDir dir{true};
  ZazOptions options;
  library lib;
  TaskCommandHandler exec;
  forsoka board;
  BoardRows rows;
};

}  // namespace

TEST_F(LoadSave, ASynchronousLoadFillsTheKeeperBottomUpBeforeItReturns) {
  ASSERT_TRUE(pf::writeFileAtomic("a.tfm", testFile(3, 2)));
  image_keeper k;
  FakeCanvas canvas;
  k.registerMe(&canvas);
  k.load("a.tfm", false, true);
  EXPECT_FALSE(k.isBusy());
  ASSERT_EQ(k.width(), 3);
  ASSERT_TRUE(k.raw24());
  // File row 0 (the top) is the keeper's last row.
  const Bytes& p = *k.raw24();
  // A row of three pixels takes 9 bytes. Index 9 starts the keeper's second and last row, which is
  // the file's top row with its first byte 0; index 0 holds the file's second row, which starts
  // with 9.
  EXPECT_EQ(p[9], 0);
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(*k.alpha8(), Bytes(6, 255));
  EXPECT_EQ(k.fileFormatName(), "TESTFMT");
  EXPECT_EQ(k.fileInfo(), "a.tfm\n3x2x24 (24/18 bytes)");
  EXPECT_EQ(canvas.received.size(), 1u);
  EXPECT_EQ(canvas.name, "a.tfm");
  EXPECT_TRUE(rows.rows.empty()) << "a synchronous load writes no status line";
  EXPECT_EQ(options.get("imageAlphaOnDemand", ""), "Full");
}

TEST_F(LoadSave, AThreadedLoadReportsProgressAndHandsThePlanesOverOnThePresentationThread) {
  options.set("multitasking", 1);
  // Set before the load, which would otherwise settle on "Full": the 8 × 20 picture brings no
  // alpha and gets 160 zeros instead of 255s.
  options.set("imageAlphaOnDemand", "None");
  readerDelayMs = 2;
  ASSERT_TRUE(pf::writeFileAtomic("b.tfm", testFile(8, 20)));
  image_keeper k;
  FakeCanvas canvas;
  k.registerMe(&canvas);
  k.load("b.tfm", false, false);
  EXPECT_TRUE(k.isBusy());
  // The canvas goes on asking for pixels while the worker decodes; it sees an empty image, never
  // half-freed planes.
  ASSERT_TRUE(pf::test::pump([&] {
    k.giveMeRaster(&canvas, 0, 0, 0, 0, 0);
    return !k.isBusy();
  }, 10000));
  EXPECT_EQ(k.height(), 20);
  EXPECT_EQ(*k.alpha8(), Bytes(160, 0));
  ASSERT_FALSE(rows.rows.empty());
  EXPECT_EQ(rows.rows.back(), "Load: b.tfm (100% done)");
  EXPECT_EQ(board.lines().back().key, 0u) << "the progress line has become a message that expires";
}

TEST_F(LoadSave, AFileNoReaderKnowsGivesTheCrossPlaceholderAndTheErrorNote) {
  ASSERT_TRUE(pf::writeFileAtomic("junk.bin", "this is no picture"));
  image_keeper k;
  k.load("junk.bin", false, true);
  ASSERT_EQ(k.width(), 256);
  ASSERT_TRUE(k.raw8());
  EXPECT_EQ((*k.raw8())[0], 1) << "a corner lies on the diagonal";
  EXPECT_EQ((*k.alpha8())[0], 255);
  EXPECT_EQ((*k.raw8())[128], 0);
  EXPECT_EQ((*k.alpha8())[128], 0) << "the background is transparent";
  // The whole cross: five pixels wide about both diagonals, opaque exactly there.
  int wrong = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Measures the distance to both diagonals. (0, 0) gives 0 for the first and is stroke; (255,
      // 0) gives 0 for the second and is stroke; (128, 0) gives 128 and 127 and is background.
      bool stroke = std::abs(x - y) <= 2 || std::abs(x - (255 - y)) <= 2;
      std::size_t i = static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(x);
      wrong += (*k.raw8())[i] != (stroke ? 1 : 0) || (*k.alpha8())[i] != (stroke ? 255 : 0);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(k.fileInfo(), "junk.bin\nunknown");
  EXPECT_EQ(pf::readFile("msg.txt").value(), "Load error message: Unknown file format\n");

  // The header promises 4 × 4 pixels, 48 bytes, but three follow, so testReader answers
  // kFileCorrupt. The literal is split because a hex escape swallows the hex digits after it, and
  // a, b and c are such digits.
  ASSERT_TRUE(pf::writeFileAtomic("short.tfm", "TFMT\x04\x04" "abc"));
  image_keeper t;
  t.load("short.tfm", false, true);
  EXPECT_EQ(t.width(), 256);
  EXPECT_EQ(pf::readFile("msg.txt").value(), "Load error message: File Corrupt\n");
}

TEST_F(LoadSave, AFileThatCannotBeOpenedSaysWhyInsteadOfUnknownFormat) {
  ASSERT_TRUE(pf::writeFileAtomic("locked.tfm", testFile(3, 2)));
  // Lets other users into the folder, so that the file's own mode 0 is what stops the open. Root
  // is not held back by that mode, hence the load without root rights.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod("locked.tfm", 0), 0);
  EXPECT_TRUE(k5test::withoutRootRights([] {
    image_keeper k;
    k.load("locked.tfm", false, true);
    return k.loadFailed() && k.fileInfo() == "locked.tfm\nPermission denied";
  }));
  image_keeper gone;
  gone.load("missing.tfm", false, true);
  EXPECT_TRUE(gone.loadFailed());
  EXPECT_EQ(gone.fileInfo(), "missing.tfm\nNo such file or directory");
  EXPECT_EQ(pf::readFile("msg.txt").value(), "Load error message: No such file or directory\n");
}

TEST_F(LoadSave, RawScannerFilesAreClampedAndCanBeTurnedOff) {
  std::string txr(12, '\0');
  txr[5] = 0x07;  // height 2000 (0x7d0), width 0
  txr[4] = static_cast<char>(0xd0);
  txr += std::string(100, '\x80');
  ASSERT_TRUE(pf::writeFileAtomic("scan.TXR", txr));
  image_keeper k;
  k.load("scan.TXR", false, true);
  // Both sides end at 1500: the height of 2000 is cut down, and the width of 0 is replaced by the
  // limit too.
  EXPECT_EQ(k.width(), 1500);
  EXPECT_EQ(k.height(), 1500);
  EXPECT_EQ((*k.raw8())[1500 * 1499], 0x80) << "the first file row is the top row";
  EXPECT_EQ((*k.raw8())[0], 0) << "what the short file lacks is black";
  options.set("enableTintrixFeatures", 0);
  image_keeper off;
  off.load("scan.TXR", false, true);
  EXPECT_EQ(off.width(), 256) << "turned off: not read";
  EXPECT_EQ(options.getInt("enableTintrixFeatures"), 0) << "a load never overrides the user's choice";
}

TEST_F(LoadSave, TheSystemLoaderReadsWhatNoReaderOfOursKnows) {
  // A 2 × 1 icon file: red, then blue, in 24 bits.
  std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\2\1\0\0\1\0\x18\0", 8) +
                    std::string("\x30\0\0\0\x16\0\0\0", 8);
  std::string bmp(40, '\0');
  bmp[0] = 40, bmp[4] = 2, bmp[8] = 2, bmp[12] = 1, bmp[14] = 24;
  // Pixels are stored blue first, so 0, 0, ff is red. Two bytes pad the row from 6 to 8, a
  // multiple of four, and the mask row follows. The explicit lengths keep the zero bytes, at which
  // a C string would end.
  ico += bmp + std::string("\0\0\xff\xff\0\0\0\0", 8) + std::string(4, '\0');
  ASSERT_TRUE(pf::writeFileAtomic("tiny.ico", ico));
  options.set("enableSystemSecondaryLoad", 1);
  _systemBitmapReader = pf::readSystemBitmap;
  image_keeper k;
  k.load("tiny.ico", false, true);
  ASSERT_EQ(k.width(), 2);
  ASSERT_TRUE(k.raw24());
  EXPECT_EQ((Bytes{(*k.raw24())[0], (*k.raw24())[1], (*k.raw24())[2]}), (Bytes{255, 0, 0}));
  EXPECT_EQ((Bytes{(*k.raw24())[3], (*k.raw24())[4], (*k.raw24())[5]}), (Bytes{0, 0, 255}));
}

TEST_F(LoadSave, AKeeperLetGoWhileLoadingIsDestroyedWhenTheLoadArrives) {
  options.set("multitasking", 1);
  readerDelayMs = 1;
  ASSERT_TRUE(pf::writeFileAtomic("c.tfm", testFile(4, 30)));
  auto* k = new image_keeper;
  k->load("c.tfm", false, false);
  // False means the keeper could not go yet. From here on the pointer must not be used, as the
  // arriving load deletes the object; the test watches the library instead.
  EXPECT_FALSE(image_keeper::release(k));
  ASSERT_TRUE(pf::test::pump([&] { return lib.items("imageKeeper").empty(); }, 10000));
}

TEST_F(LoadSave, SavingWritesTopDownRowsAndClearsTheMarks) {
  ASSERT_TRUE(pf::writeFileAtomic("d.tfm", testFile(2, 2)));
  image_keeper k;
  k.load("d.tfm", false, true);
  k.touch();
  k.doAction("saveSync");
  EXPECT_EQ(pf::readFile("d.tfm").value(), testFile(2, 2)) << "the rows go back in the file's order";
  EXPECT_FALSE(k.isBusy());
  EXPECT_FALSE(k.isTouched());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(lib.items("imageKeeper").size() == 1) << "the save's copy is gone";
}

TEST_F(LoadSave, EditsMadeWhileASaveRunsStayUnsaved) {
  ASSERT_TRUE(pf::writeFileAtomic("m.tfm", testFile(2, 2)));
  options.set("multitasking", 1);
  image_keeper k;
  k.load("m.tfm", false, true);
  const std::string before = testFile(2, 2);
  // Byte 0 is in the keeper's bottom row, the file's last, where testFile(2, 2) has a 6. Writing 1
  // to 4 there makes a saved file differ from the first one.
  auto edit = [&](std::uint8_t v) {
    (*k.mutableRaw24())[0] = v;
    k.touch();
  };

  // Edited after the save took its copy and before its 5012 arrives: the file has the copy, and the
  // edit is still unsaved.
  edit(1);
  k.doAction("save");
  // The worker has written the file and posted its 5012, which waits for the presentation thread.
  for (int i = 0; i < 10000 && pendingEventCount() == 0; ++i) pf::sleepMs(1);
  ASSERT_GT(pendingEventCount(), 0u);
  edit(2);
  ASSERT_TRUE(pf::test::pump([&] { return !k.isBusy(); }, 10000));
  EXPECT_TRUE(k.isTouched()) << "the edit made during the save is not in the file";
  std::string written = pf::readFile("m.tfm").value();
  EXPECT_NE(written, before);

  // Two saves overlapping an edit: the first one's end leaves the mark, the second one's clears it.
  k.doAction("save");
  edit(3);
  k.doAction("save");
  ASSERT_TRUE(pf::test::pump([&] { return !k.isBusy(); }, 10000));
  EXPECT_FALSE(k.isTouched());

  // A save with no edit behind it clears the mark.
  edit(4);
  k.doAction("save");
  ASSERT_TRUE(pf::test::pump([&] { return !k.isBusy(); }, 10000));
  EXPECT_FALSE(k.isTouched());
}

TEST_F(LoadSave, AFailedSaveKeepsTheOldFileAndSaysSo) {
  ASSERT_TRUE(pf::writeFileAtomic("e.tfm", testFile(2, 2)));
  image_keeper k;
  k.load("e.tfm", false, true);
  k.touch();
  writerResult = kWriteFailed;
  options.set("multitasking", 1);
  k.doAction("save");
  ASSERT_TRUE(pf::test::pump([&] { return !k.isBusy(); }, 10000));
  EXPECT_EQ(pf::readFile("e.tfm").value(), testFile(2, 2));
  EXPECT_EQ(messages, (std::vector<std::string>{"File could not be saved."}));
  EXPECT_TRUE(k.isTouched());
  ASSERT_FALSE(rows.rows.empty());
  EXPECT_NE(rows.rows.back().find("failed"), std::string::npos) << rows.rows.back();
  auto entries = pf::listFolder(".").value();
  // With position 0, rfind can match at the start of the name alone, so this is a prefix test;
  // e.tfm itself passes, having no leading dot.
  for (const auto& e : entries) EXPECT_NE(e.name.rfind(".e.tfm", 0), 0u) << "temporary file left: " << e.name;
}

TEST_F(LoadSave, SavingInAFormatWithoutAWriterIsReported) {
  ASSERT_TRUE(pf::writeFileAtomic("f.tfm", testFile(2, 2)));
  image_keeper k;
  k.load("f.tfm", false, true);
  k.setFileFormatName("PCX");
  k.doAction("saveSync");
  EXPECT_EQ(messages, (std::vector<std::string>{"File could not be saved."}));
  image_keeper empty;
  empty.doAction("saveSync");
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(LoadSave, SavingAsGifReducesTheCopyNotTheKeeper) {
  const FormatEntry* previous = findFormat("GIF");
  // Copied by value before the registration below takes over the name GIF; the last line of the
  // test puts the copy back for whatever runs later in the process.
  FormatEntry saved = previous ? *previous : FormatEntry{"GIF", nullptr, nullptr};
  // The writer lambda captures nothing, so it can reach static locals but not ordinary ones.
  static bool sawRaw8, sawRaw24;
  registerFormat({"GIF", nullptr, [](const std::string&, AsyncSaveData& r) -> const char* {
                    sawRaw8 = r.raw8 != nullptr;
                    sawRaw24 = r.raw24 != nullptr;
                    return nullptr;
                  }});
  ASSERT_TRUE(pf::writeFileAtomic("g.tfm", testFile(2, 2)));
  image_keeper k;
  k.load("g.tfm", false, true);
  k.setFileFormatName("GIF");
  k.doAction("saveSync");
  EXPECT_TRUE(sawRaw8);
  EXPECT_FALSE(sawRaw24);
  EXPECT_TRUE(k.raw24()) << "the keeper stays 24-bit";
  registerFormat(saved);
}
