// Objects files headless: the script window's record byte for byte, and the collapse and resurrect
// loop over fake window classes that write and read real keeper records.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/status.h"
#include "image/image_keeper.h"
#include "platform/os/loop.h"
#include "script/objects_file.h"
#include "script/script_record.h"
#include "support/record_bytes.h"

using namespace k5;

namespace {

// The tests write windows to objects files with collapseAs, read them back with resurrect, and
// compare bytes, windows, image keepers and user messages. The fixture registers fake window
// classes whose save and read callbacks go through the library's own record functions, with real
// keeper records in between. The fakes add themselves to the current library when they are made
// and remove themselves when deleted, so they must live and die while _library points at the
// fixture's library. The script window's record and closing by name are tested on their own.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read at once. The explicit length keeps zero bytes in the data.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using k5test::le;

// Posted calls wait here until the test serves them, as the presentation thread would.
struct QueueLoop : pf::EventLoop {
  std::deque<std::function<void()>> queue;
  // Installs itself for as long as it lives, so a test that needs posted calls declares one as a
  // local and the other tests run without it.
  QueueLoop() { pf::installEventLoop(this); }
  ~QueueLoop() override { pf::installEventLoop(nullptr); }
  bool hasApplication() const override { return true; }
  // Even though the caller counts as being on the loop thread, post still queues the call, so a
  // test can look at the state before anything is served.
  bool isLoopThread() const override { return true; }
  bool post(std::function<void()> fn) override {
    queue.push_back(std::move(fn));
    return true;
  }
  std::unique_ptr<pf::TimerHandle> startTimer(int, std::function<void()>) override { return nullptr; }
  void serve() {
    while (!queue.empty()) {
      // The call is taken off the queue before it runs, so it may post more; those are served in
      // the same loop.
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
  }
};

// A window of a test class: it shows one keeper (or none) and a text. Its record is
// "FKWx" kind, "THSl", "IK_k" keeper, "TXTs", "ENDx" end, after its keeper's own record.
struct FakeWindow {
  std::string className;
  image_keeper* keeper = nullptr;
  std::string text;
  // Set by the class's show callback, and so marks windows that resurrect brought back; windows
  // made by open stay false.
  bool shown = false;
  bool closed = false;
  FakeWindow(std::string c) : className(std::move(c)) { _library->add(className, this); }
  ~FakeWindow() {
    // The window leaves the library first, then gives up its hold; release can then free a keeper
    // that has no other user.
    _library->remove(this);
    if (keeper) {
      keeper->otherUsersMinusMinus();
      image_keeper::release(keeper);
    }
  }
  // Takes a hold on the new keeper without giving up an earlier one, so call it once for each
  // window.
  void show(image_keeper* k) {
    keeper = k;
    if (k) k->otherUsersPlusPlus();
  }
};

image_keeper* keeperOf(int w, int h, std::uint8_t fill) {
  auto* k = new image_keeper;
  Planes p;
  p.raw24 = std::make_shared<Bytes>(static_cast<std::size_t>(w) * h * 3, fill);
  // The corners are inclusive, hence w - 1 and h - 1, and the rows have no padding. The cast gives
  // the null observer a type. The keeper is returned without a user; FakeWindow::show takes the
  // first hold.
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

class ObjectsFile : public ::testing::Test {
 protected:
  // The library comes first because later steps and the fakes rely on it. The process id in the
  // folder name keeps test processes that run at the same time apart.
  void SetUp() override {
    _library = &lib;
    dir = std::filesystem::temp_directory_path() / ("k5objects_test." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    _userMessageSink = [](const std::string&, const std::string& text, int) { messages().push_back(text); };
    messages().clear();
    // Registered in a different order from the one expected in the file, where holders come before
    // scripts, so the file order cannot simply follow registration.
    for (const char* kind : {"EW__", "SCR_", "IHW_"}) registerFake(kind);
  }
  // Windows go first, while the library is still there for their destructors. Keepers that no
  // window held are deleted next, and the library pointer is cleared only after that.
  void TearDown() override {
    for (auto* w : windows) delete w;
    windows.clear();
    for (const char* c : {"editorWindow", "scriptWindow", "imageHolderWindow"}) unregisterObjectsClass(c);
    for (void* k : lib.items("imageKeeper")) delete static_cast<image_keeper*>(k);
    _userMessageSink = nullptr;
    _library = nullptr;
    std::filesystem::remove_all(dir);
  }
  // The list is static so that the message sink can reach it without capturing the fixture; SetUp
  // empties it for each test.
  static std::vector<std::string>& messages() {
    static std::vector<std::string> all;
    return all;
  }
  static std::string classFor(const std::string& kind) {
    return kind == "EW__" ? "editorWindow" : kind == "SCR_" ? "scriptWindow" : "imageHolderWindow";
  }
  void registerFake(const std::string& kind) {
    ObjectsClass c;
    c.className = classFor(kind);
    c.kind = kind;
    c.scriptName = kind == "EW__" ? "EditorWindow" : kind == "SCR_" ? "ScriptWindow" : "ImageHolderWindow";
    // Editors alone get this test, so an editor without a keeper is left out of the file while
    // empty holders and script windows are written.
    if (kind == "EW__") c.collapses = [](void* o) { return static_cast<FakeWindow*>(o)->keeper != nullptr; };
    c.save = [kind](void* o, std::FILE* file) {
      auto* w = static_cast<FakeWindow*>(o);
      // The keeper's record has to stand before the window's, because the reader can resolve a
      // keeper number only after the keeper has been read.
      if (w->keeper) w->keeper->saveAt(file);
      std::int32_t self = static_cast<std::int32_t>(_library->identityOf(w));
      void* keeper = w->keeper;
      // The end mark is the first three letters of the kind and an E: "EW__" ends with "EW_E" and
      // "SCR_" with "SCRE".
      std::string text = w->text, end = kind.substr(0, 3) + "E";
      LibraryDiskData rows[] = {LibraryDiskData::mark("FKWx", kind.c_str()), LibraryDiskData::integer("THSl", &self),
                                LibraryDiskData::reference("IK_k", &keeper), LibraryDiskData::text("TXTs", &text),
                                LibraryDiskData::mark("ENDx", end.c_str()), LibraryDiskData::end()};
      _library->saveData(file, rows);
    };
    c.read = [this, kind](std::FILE* file) {
      auto* w = new FakeWindow(classFor(kind));
      // Listed before anything is read, so a window whose record turns out damaged is already in
      // the list that drop takes it from.
      windows.push_back(w);
      std::int32_t self = 0;
      void* keeper = nullptr;
      LibraryDiskData rows[] = {LibraryDiskData::integer("THSl", &self), LibraryDiskData::reference("IK_k", &keeper),
                                LibraryDiskData::text("TXTs", &w->text), LibraryDiskData::end()};
      bool whole = _library->loadData(file, rows) == ChunkError::None;
      // The number in the record must belong to a keeper read from this same file. A number that
      // merely matches some live keeper counts as damage.
      if (rows[1].identity && !keeperReadFrom(file, rows[1].identity)) _library->noteReadDamage(ChunkError::UnknownReference);
      // The window takes its own hold on the claimed keeper, so two editors that name the same
      // number end up sharing one keeper.
      w->show(claimKeeperReadFrom(file, keeper, false));
      return ReadWindow{w, whole};
    };
    c.show = [](void* o) { static_cast<FakeWindow*>(o)->shown = true; };
    c.drop = [this](void* o) {
      auto* w = static_cast<FakeWindow*>(o);
      // Taken out of the list before it is deleted, otherwise TearDown would delete it a second
      // time.
      windows.erase(std::find(windows.begin(), windows.end(), w));
      delete w;
    };
    c.close = [](void* o) { static_cast<FakeWindow*>(o)->closed = true; };
    registerObjectsClass(std::move(c));
  }
  FakeWindow* open(const std::string& className, image_keeper* keeper, const std::string& text = "") {
    auto* w = new FakeWindow(className);
    w->show(keeper);
    w->text = text;
    windows.push_back(w);
    return w;
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::vector<FakeWindow*> shownWindows() const {
    std::vector<FakeWindow*> out;
    for (auto* w : windows)
      if (w->shown) out.push_back(w);
    return out;
  }
  void closeShown() {
    // shownWindows gives a separate list, so windows can be changed inside the loop.
    for (auto* w : shownWindows()) {
      windows.erase(std::find(windows.begin(), windows.end(), w));
      delete w;
    }
  }

  library lib;
  std::filesystem::path dir;
  std::vector<FakeWindow*> windows;
};

TEST_F(ObjectsFile, ScriptRecordIsTheBytesOfTheExample) {
  const std::string file = path("scr.bin");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ScriptRecord r;
  r.self = 0x11223344;
  r.x = 100, r.y = 200, r.width = 500, r.height = 300;
  r.text = "abc";
  ASSERT_EQ(writeScriptRecord(f, r), ChunkError::None);
  std::fclose(f);
  // Each tag takes four bytes and is followed by a value or a length. The marks take 12 bytes
  // each, the seven numbers 8 each, the text 12 and the empty file name 8: 12 + 56 + 12 + 8 + 12 =
  // 100. The text length of 4 counts the closing zero byte.
  const std::string expected = "SCRx" + le(4) + "SCR_" + "VERl" + le(1) + "THSl" + le(0x11223344) + "WIXl" + le(100) +
                               "WIYl" + le(200) + "WIWl" + le(500) + "WIHl" + le(300) + "SCLl" + le(4) + "SCRa" +
                               le(4) + std::string("abc\0", 4) + "FINs" + le(0) + "ENDx" + le(4) + "SCRE";
  EXPECT_EQ(bytesOf(file), expected);
  EXPECT_EQ(expected.size(), 100u);
  // In an objects file the four header bytes come before the record.
  EXPECT_EQ(("XXXX" + expected).size(), 104u);

  f = std::fopen(file.c_str(), "rb");
  ScriptRecordRead read;
  ASSERT_EQ(readScriptRecord(f, read), ScriptRecordResult::Read);
  std::fclose(f);
  // The closing zero byte that was written with the text is not part of what is read back.
  EXPECT_EQ(read.text, "abc");
  EXPECT_EQ(read.fileName, "");
  EXPECT_EQ(read.x, 100);
  EXPECT_EQ(read.height, 300);
}

TEST_F(ObjectsFile, ScriptRecordWithoutItsRectangleOrTextKeepsTheWindowsOwn) {
  const std::string file = path("scr.bin");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  // Only one of the four rectangle values is written. The reader then leaves x empty as well: the
  // rectangle counts as a whole or not at all.
  std::int32_t x = 5;
  std::string name(300, 'n');
  LibraryDiskData rows[] = {LibraryDiskData::mark("SCRx", "SCR_"), LibraryDiskData::integer("WIXl", &x),
                            LibraryDiskData::text("FINs", &name), LibraryDiskData::mark("ENDx", "SCRE"),
                            LibraryDiskData::end()};
  lib.saveData(f, rows);
  std::fclose(f);
  f = std::fopen(file.c_str(), "rb");
  ScriptRecordRead read;
  ASSERT_EQ(readScriptRecord(f, read), ScriptRecordResult::Read);
  std::fclose(f);
  EXPECT_FALSE(read.x.has_value());
  EXPECT_FALSE(read.width.has_value());
  EXPECT_EQ(read.text, "");
  // The name was written with 300 characters; reading keeps the first 255.
  EXPECT_EQ(read.fileName, std::string(255, 'n'));
}

TEST_F(ObjectsFile, EmptyShortAndOlderFiles) {
  // Nothing after the header, or less than a header, is an empty file and passes without a
  // message. A different header is refused. Bytes that start no known record stop the reading
  // quietly, while a record that promises 4 bytes and has 2 is damage and is reported.
  struct Case {
    std::string bytes;
    ResurrectResult::End end;
    bool message;
  } cases[] = {
      {"", ResurrectResult::End::Done, false},
      {"XX", ResurrectResult::End::Done, false},
      {"XXXX", ResurrectResult::End::Done, false},
      {"QZO1", ResurrectResult::End::Refused, true},
      {"XXXXnot an objects file at all", ResurrectResult::End::UnknownObject, false},
      {"XXXX" "KINx" + le(4) + "IK", ResurrectResult::End::Damaged, true},
  };
  for (const auto& c : cases) {
    messages().clear();
    writeBytes(path("f.qzo"), c.bytes);
    ResurrectResult r = resurrect(path("f.qzo"));
    EXPECT_EQ(r.end, c.end) << c.bytes;
    EXPECT_TRUE(r.opened.empty());
    EXPECT_EQ(!messages().empty(), c.message) << c.bytes;
  }
  messages().clear();
  EXPECT_EQ(resurrect(path("missing.qzo")).end, ResurrectResult::End::Unopenable);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "The objects file " + path("missing.qzo") + " could not be opened.");
}

TEST_F(ObjectsFile, CollapseWritesEditorsWithImagesThenHoldersThenScripts) {
  image_keeper* shared = keeperOf(4, 3, 7);
  // Opened scripts first and editors last, so the expected file order does not come from the order
  // of opening.
  open("scriptWindow", nullptr, "print(1)");
  open("imageHolderWindow", nullptr);
  open("editorWindow", nullptr);  // no image: not written
  open("editorWindow", shared, "first");
  open("editorWindow", shared, "second");
  ASSERT_TRUE(collapseAs(path("a.qzo")));
  const std::string bytes = bytesOf(path("a.qzo"));
  ASSERT_EQ(bytes.substr(0, 4), "XXXX");
  // One keeper record for the two editors that show it; the newest editor first.
  std::size_t ik = 0;
  // "IK__" is the mark that opens a keeper record; its end mark is "IK_E" and a window's reference
  // has the tag "IK_k", so each hit is one record.
  for (std::size_t at = bytes.find("IK__"); at != std::string::npos; at = bytes.find("IK__", at + 1)) ++ik;
  EXPECT_EQ(ik, 1u);
  EXPECT_LT(bytes.find("second"), bytes.find("first"));
  EXPECT_LT(bytes.find("first"), bytes.find("IHW_"));
  EXPECT_LT(bytes.find("IHW_"), bytes.find("SCR_"));

  // The same windows write the same bytes.
  ASSERT_TRUE(collapseAs(path("b.qzo")));
  // The records contain the windows' identity numbers, so equal bytes also mean that writing
  // leaves those numbers unchanged.
  EXPECT_EQ(bytesOf(path("b.qzo")), bytes);

  // Two editors on one new keeper; a second resurrect gives separate keepers.
  for (auto* w : std::vector<FakeWindow*>(windows)) delete w;
  windows.clear();
  for (int round = 0; round < 2; ++round) {
    ResurrectResult r = resurrect(path("a.qzo"));
    EXPECT_EQ(r.end, ResurrectResult::End::Done);
    EXPECT_EQ(r.opened, (std::vector<std::string>{"EditorWindow", "EditorWindow", "ImageHolderWindow", "ScriptWindow"}));
  }
  auto shown = shownWindows();
  // Four windows for each round, in the order they were read: 0 and 1 are the editors of the first
  // round, 4 and 5 those of the second.
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[0]->keeper, shown[1]->keeper);
  EXPECT_EQ(shown[4]->keeper, shown[5]->keeper);
  EXPECT_NE(shown[0]->keeper, shown[4]->keeper);
  ASSERT_TRUE(shown[0]->keeper);
  EXPECT_EQ(shown[0]->keeper->width(), 4);
  EXPECT_EQ((*shown[0]->keeper->raw24())[5], 7);
  EXPECT_EQ(lib.items("imageKeeper").size(), 2u);

  // Written again from what came back, in the same order: the same bytes.
  closeShown();
  ASSERT_EQ(resurrect(path("a.qzo")).end, ResurrectResult::End::Done);
  ASSERT_TRUE(collapseAs(path("c.qzo")));
  // Editors are written newest first. If reading simply made the first one in the file the oldest,
  // the two would change places here, so equal bytes show that resurrect restores their order of
  // age as well.
  EXPECT_EQ(bytesOf(path("c.qzo")), bytes);
}

TEST_F(ObjectsFile, WhatCameBackIsWrittenAsItWas) {
  open("scriptWindow", nullptr, "print(1)");
  // The holder has a keeper of its own here, so the round trip covers keeper records in front of
  // two kinds of window.
  open("imageHolderWindow", keeperOf(2, 2, 8));
  open("editorWindow", keeperOf(3, 3, 1), "editor");
  ASSERT_TRUE(collapseAs(path("a.qzo")));
  const std::string bytes = bytesOf(path("a.qzo"));
  for (auto* w : std::vector<FakeWindow*>(windows)) delete w;
  windows.clear();
  ASSERT_EQ(resurrect(path("a.qzo")).end, ResurrectResult::End::Done);
  ASSERT_TRUE(collapseAs(path("b.qzo")));
  EXPECT_EQ(bytesOf(path("b.qzo")), bytes);
}

TEST_F(ObjectsFile, CollapseOfOneEditorWritesThatEditorAlone) {
  FakeWindow* one = open("editorWindow", keeperOf(2, 2, 1), "one");
  open("editorWindow", keeperOf(2, 2, 2), "two");
  open("scriptWindow", nullptr, "script");
  // With a window given, the others are left out, whatever their class. The texts "one" and "two"
  // serve to find the records in the bytes.
  ASSERT_TRUE(collapseAs(path("one.qzo"), one));
  const std::string bytes = bytesOf(path("one.qzo"));
  EXPECT_NE(bytes.find("one"), std::string::npos);
  EXPECT_EQ(bytes.find("two"), std::string::npos);
  EXPECT_EQ(bytes.find("SCR_"), std::string::npos);
}

TEST_F(ObjectsFile, AFailedCollapseKeepsTheOldFile) {
  writeBytes(path("keep.qzo"), "XXXXold");
  open("editorWindow", keeperOf(2, 2, 1));
  // A folder where the temporary file should go: nothing can be written there.
  EXPECT_FALSE(collapseAs((dir / "no such folder" / "x.qzo").string()));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "The objects file " + (dir / "no such folder" / "x.qzo").string() + " could not be written.");
  // The same call in a folder that exists does replace the old content.
  EXPECT_TRUE(collapseAs(path("keep.qzo")));
  EXPECT_NE(bytesOf(path("keep.qzo")), "XXXXold");
  // No temporary file stays beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  // keep.qzo is the one regular file left.
  EXPECT_EQ(files, 1);
}

TEST_F(ObjectsFile, ReadingStopsAtAnUnknownKindAndReadsOnPastHolders) {
  open("scriptWindow", nullptr, "after holder");
  open("imageHolderWindow", nullptr);
  open("editorWindow", keeperOf(2, 2, 3));
  open("editorWindow", keeperOf(2, 2, 4));
  ASSERT_TRUE(collapseAs(path("a.qzo")));
  closeShown();
  for (auto* w : std::vector<FakeWindow*>(windows)) delete w;
  windows.clear();

  ResurrectResult r = resurrect(path("a.qzo"));
  EXPECT_EQ(r.opened, (std::vector<std::string>{"EditorWindow", "EditorWindow", "ImageHolderWindow", "ScriptWindow"}));
  EXPECT_EQ(r.statusText(), "Resurrect done.");
  closeShown();

  // Two editors and then a record of a kind no class reads.
  std::string bytes = bytesOf(path("a.qzo"));
  // The kind "IHW_" stands 8 bytes into its record, after the tag and the length, so going back 8
  // finds the holder's "FKWx". The file is cut there and gets a whole, well-formed record of a
  // kind that has no reader.
  bytes = bytes.substr(0, bytes.find("FKWx", bytes.find("IHW_") - 8)) + "ZZZx" + le(4) + "ZZZ_" + "ENDx" + le(4) + "ZZZE";
  writeBytes(path("u.qzo"), bytes);
  r = resurrect(path("u.qzo"));
  EXPECT_EQ(r.end, ResurrectResult::End::UnknownObject);
  // Stopping at an unknown kind has an exit code of its own, but brings no user message, and the
  // two editors before it stay.
  EXPECT_EQ(r.exitCode(), 3);
  EXPECT_EQ(r.opened.size(), 2u);
  EXPECT_EQ(r.statusText(), "Resurrect done. (stopped by unknown object)");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ObjectsFile, AFileCutAnywhereRestoresTheWindowsBeforeTheCut) {
  open("scriptWindow", nullptr, "s");
  open("editorWindow", keeperOf(3, 2, 5), "e1");
  open("editorWindow", keeperOf(2, 2, 6), "e2");
  ASSERT_TRUE(collapseAs(path("a.qzo")));
  closeShown();
  for (auto* w : std::vector<FakeWindow*>(windows)) delete w;
  windows.clear();
  const std::string bytes = bytesOf(path("a.qzo"));
  // Where each window's records end: a cut before that loses the window.
  // A cut at the end of any record leaves a file that is whole as far as it goes.
  std::vector<std::size_t> ends, recordEnds;
  for (std::size_t at = bytes.find("ENDx"); at != std::string::npos; at = bytes.find("ENDx", at + 1)) {
    // An end mark is 12 bytes: tag, length and the four letters at offset 8. "IK_E" ends a keeper,
    // so every record end goes into recordEnds and only those of windows into ends.
    recordEnds.push_back(at + 12);
    if (bytes.compare(at + 8, 4, "IK_E") != 0) ends.push_back(at + 12);
  }
  ASSERT_EQ(ends.size(), 3u);
  // The cuts begin at 4, where the header is complete.
  for (std::size_t cut = 4; cut <= bytes.size(); ++cut) {
    messages().clear();
    writeBytes(path("cut.qzo"), bytes.substr(0, cut));
    ResurrectResult r = resurrect(path("cut.qzo"));
    // Counts the windows whose last byte lies before the cut; these must come back, and no others.
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    EXPECT_EQ(r.opened.size(), whole) << "cut at " << cut;
    // A cut between records looks like a shorter but whole file. That includes a cut right after a
    // keeper whose window is missing: the result is Done, and the keeper must still be gone
    // afterwards.
    const bool atRecordEnd = cut == 4 || std::find(recordEnds.begin(), recordEnds.end(), cut) != recordEnds.end();
    EXPECT_EQ(r.end, atRecordEnd ? ResurrectResult::End::Done : ResurrectResult::End::Damaged) << "cut at " << cut;
    EXPECT_EQ(messages().size(), atRecordEnd ? 0u : 1u) << "cut at " << cut;
    closeShown();
    // Nothing half-read stays: no window unshown, no keeper without a window.
    EXPECT_TRUE(windows.empty()) << "cut at " << cut;
    EXPECT_TRUE(lib.items("imageKeeper").empty()) << "cut at " << cut;
  }
  // Cuts into the first window's end mark: it promises four letters and one is left, which is the
  // length error named in the message.
  writeBytes(path("cut.qzo"), bytes.substr(0, ends[0] - 3));
  resurrect(path("cut.qzo"));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "The objects file " + path("cut.qzo") + " is damaged (Record length beyond the end of the file); the windows before it were restored.");
}

TEST_F(ObjectsFile, LyingLengthsEndAsDamageWithoutAllocatingThem) {
  // The largest positive signed 32-bit number, and one that would be -1 if read as signed. Three
  // bytes of data follow in both cases.
  for (std::uint32_t length : {0x7fffffffu, 0xffffffffu}) {
    messages().clear();
    writeBytes(path("l.qzo"), "XXXX" "KINx" + le(4) + "IK__" + "RW3a" + le(length) + "abc");
    ResurrectResult r = resurrect(path("l.qzo"));
    EXPECT_EQ(r.end, ResurrectResult::End::Damaged);
    EXPECT_EQ(r.damage, ChunkError::BadLength);
    EXPECT_TRUE(lib.items("imageKeeper").empty());
  }
}

TEST_F(ObjectsFile, UnknownTagsAreSkippedAndForeignKeepersAreNotTaken) {
  // A live keeper that carries the number the record names, but was not read from this file.
  image_keeper* live = keeperOf(2, 2, 9);
  // Gives the live keeper number 1, the number the second record below refers to.
  lib.setItemSig(live, 1);
  // The two unknown tags, one a text and one a number, stand in front of the text, so "hi" is
  // found only if each is skipped by its proper size. The record also has no identity and no
  // keeper, and both may be missing.
  std::string record = "FKWx" + le(4) + "EW__" + "QQQs" + le(3) + "abc" + "QQQl" + le(7) + "TXTs" + le(2) + "hi" +
                       "ENDx" + le(4) + "EW_E";
  writeBytes(path("t.qzo"), "XXXX" + record);
  ResurrectResult r = resurrect(path("t.qzo"));
  EXPECT_EQ(r.end, ResurrectResult::End::Done);
  ASSERT_EQ(shownWindows().size(), 1u);
  EXPECT_EQ(shownWindows()[0]->text, "hi");
  closeShown();

  record = "FKWx" + le(4) + "EW__" + "IK_k" + le(1) + "ENDx" + le(4) + "EW_E";
  writeBytes(path("k.qzo"), "XXXX" + record);
  r = resurrect(path("k.qzo"));
  EXPECT_EQ(r.end, ResurrectResult::End::Damaged);
  EXPECT_EQ(r.damage, ChunkError::UnknownReference);
  EXPECT_TRUE(shownWindows().empty());
  EXPECT_TRUE(windows.empty());
  // The live keeper was neither claimed by the dropped window nor deleted with it.
  EXPECT_EQ(live->numberOfUsers(), 0);
  EXPECT_TRUE(lib.contains(live));
}

TEST_F(ObjectsFile, PlanesThatDoNotFitTheSizeAreDamage) {
  // A 4 by 4 plane of 24 bits needs 4 * 4 * 3 = 48 bytes and the record has 5. The record itself
  // is well formed, so the error comes from comparing the plane with the size, not from the
  // lengths.
  std::string keeper = "KINx" + le(4) + "IK__" + "THSl" + le(1) + "WIDl" + le(4) + "HEIl" + le(4) + "RW3a" + le(5) +
                       "abcde" + "ENDx" + le(4) + "IK_E";
  writeBytes(path("p.qzo"), "XXXX" + keeper);
  ResurrectResult r = resurrect(path("p.qzo"));
  EXPECT_EQ(r.end, ResurrectResult::End::Damaged);
  EXPECT_EQ(r.damage, ChunkError::BadPlanes);
  EXPECT_TRUE(lib.items("imageKeeper").empty());
}

TEST_F(ObjectsFile, CloseItemByClassObjectAndScriptClassName) {
  QueueLoop loop;
  ObjectsClass op;
  op.className = "operationsWindow";
  op.kind = "OPW_";
  op.scriptName = "OperationsWindow";
  op.close = [](void* o) { static_cast<FakeWindow*>(o)->closed = true; };
  // An operations window is addressed by its own class name, here its text, so "Blur" finds it
  // although the class is registered as OperationsWindow.
  op.scriptClassName = [](void* o) { return static_cast<FakeWindow*>(o)->text; };
  registerObjectsClass(op);
  FakeWindow* blur = open("operationsWindow", nullptr, "Blur");
  FakeWindow* older = open("editorWindow", nullptr);
  FakeWindow* newer = open("editorWindow", nullptr);
  lib.setItemName(older, "pic");
  image_keeper* keeper = keeperOf(2, 2, 0);
  // A named object that is no window: neither "img" nor "ImageKeeper" may find anything to close.
  lib.setItemName(keeper, "img");

  struct Case {
    std::string name;
    FakeWindow* closes;
    bool fails;
  } cases[] = {
      {"editorwindow", newer, false},  // ignoring case, the newest
      {"EditorWindow", older, false},  // the newest is closing already
      {"EditorWindow", nullptr, true},
      {"Blur", blur, false},
      {"ImageKeeper", nullptr, true},  // no window
      {"img", nullptr, true},
      {"nothing", nullptr, true},
  };
  for (const auto& c : cases) {
    // An empty optional means that a close was posted, not that the window is closed yet.
    auto error = closeItem(c.name);
    EXPECT_EQ(error.has_value(), c.fails) << c.name;
    if (error) {
      EXPECT_EQ(*error, "0 No matching object found.");
    }
  }
  EXPECT_FALSE(newer->closed);  // posted, not yet served
  loop.serve();
  EXPECT_TRUE(newer->closed);
  EXPECT_TRUE(older->closed);
  EXPECT_TRUE(blur->closed);

  // Once served, a window still there is matched again; the object name matches exactly.
  older->closed = false;
  EXPECT_FALSE(closeItem("pic").has_value());
  EXPECT_TRUE(closeItem("PIC").has_value());
  loop.serve();
  EXPECT_TRUE(older->closed);

  // A window that goes before its close is served is not touched.
  EXPECT_FALSE(closeItem("EditorWindow").has_value());
  windows.erase(std::find(windows.begin(), windows.end(), newer));
  // The posted close is still waiting when its window is deleted, and serving it must not reach
  // the deleted object.
  delete newer;
  loop.serve();

  for (auto* w : windows) w->closed = false;
  // Closes are posted here too, so the flags are checked after the queue has been served.
  EXPECT_EQ(libraryDoAction("killAll"), 0);
  loop.serve();
  for (auto* w : windows) EXPECT_TRUE(w->closed) << w->className;
  // TearDown unregisters the three classes of the fixture, so the test removes this fourth one
  // itself.
  unregisterObjectsClass("operationsWindow");
}

}  // namespace
