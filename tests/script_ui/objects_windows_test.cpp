// Objects files over the program's own editors and image holders, offscreen: what a collapse writes
// and what a resurrect makes of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/editor/editor_fixture.h"
#include "display/viewers/image_holder.h"
#include "platform/ui/app.h"
#include "opwindows/operations_window.h"
#include "script/objects_file.h"
#include "script/objects_windows.h"
#include "script/windows/script_window.h"

using namespace k5;

namespace {

// Reads in binary so that no byte is changed; a file that cannot be opened gives an empty string.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count(const std::string& bytes, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
  return n;
}

// Where two files first differ (npos when they are equal), so that a failure says where.
std::size_t firstDifference(const std::string& a, const std::string& b) {
  // The mismatch stops at the end of the shorter text, so "ab" against "abc" gives 2 and not npos.
  auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return m.first == a.end() && m.second == b.end() ? std::string::npos : static_cast<std::size_t>(m.first - a.begin());
}

// A static inside a function can be reached by the message sink, which captures nothing. It lasts
// for the whole process, so SetUp clears it before each test.
std::vector<std::string>& messages() {
  static std::vector<std::string> all;
  return all;
}

// Gives each test the window classes an objects file can hold, a folder for its files and a list
// of the messages shown to the user. Tests collapse the open windows into a file, call closeAll,
// and resurrect, so that whatever is open afterwards came from the file.
class ObjectsWindows : public test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    installImageHolder();
    installObjectsWindows();
    messages().clear();
    _userMessageSink = [](const std::string&, const std::string& text, int) { messages().push_back(text); };
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("k5objects_ui." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The windows have to go while the base fixture's main window and library still exist.
    closeAll();
    std::filesystem::remove_all(dir);
    for (const char* c : {"editorWindow", "imageHolderWindow", "operationsWindow", "scriptWindow"}) unregisterObjectsClass(c);
    EditorFixture::TearDown();
  }
  // Editors are deleted last, after the operation windows opened for them. Events are served
  // before and after, so that nothing pending is left to open or close a window later.
  void closeAll() {
    settle();
    for (void* h : _library->items("imageHolderWindow")) delete static_cast<ZazImageHolderWindow*>(h);
    for (void* s : _library->items("scriptWindow")) delete static_cast<ZazScriptWindow*>(s);
    for (void* o : _library->items("operationsWindow")) delete static_cast<ZazOperationsWindow*>(o);
    for (editor_window* e : editors()) delete e;
    settle();
  }
  editor_window* editorWith(image_keeper* k) {
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(k, 0);
    settle();
    return e;
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::filesystem::path dir;
};

TEST_F(ObjectsWindows, TwoEditorsOnOneImageComeBackOnOneNewImage) {
  editor_window* first = editorWith(test::pictureKeeper(6, 4));
  // The shadow is a second editor on the same image, which is why the file below holds one image
  // record but two editor and two canvas records.
  first->ivc().doAction("shadowImage");
  settle();
  editor_window::create();  // no image: not written
  settle();
  ASSERT_EQ(editors().size(), 3u);
  ASSERT_TRUE(collapseAs(path("two.qzo")));
  const std::string bytes = bytesOf(path("two.qzo"));
  EXPECT_EQ(count(bytes, "IK__"), 1u);
  EXPECT_EQ(count(bytes, "EW__"), 2u);
  EXPECT_EQ(count(bytes, "IVC_"), 2u);
  closeAll();

  ResurrectResult r = resurrect(path("two.qzo"));
  settle();
  EXPECT_EQ(r.end, ResurrectResult::End::Done);
  EXPECT_EQ(r.opened, (std::vector<std::string>{"EditorWindow", "EditorWindow"}));
  auto back = editors();
  ASSERT_EQ(back.size(), 2u);
  ASSERT_TRUE(back[0]->imageKeeper());
  EXPECT_EQ(back[0]->imageKeeper(), back[1]->imageKeeper());
  image_keeper* k = back[0]->imageKeeper();
  EXPECT_EQ(k->width(), 6);
  pf::Colour c = test::colourAt(5, 3);
  // Column 5 of row 3 in an image 6 wide is pixel 23, the last of 24, and at three bytes each its
  // red is at index 69.
  EXPECT_EQ((*k->raw24())[(3 * 6 + 5) * 3], c.red);
  EXPECT_TRUE(back[0]->isVisible());

  // Reading the file a second time makes another image rather than joining the one already open:
  // the new pair of editors shares its own keeper, and the library then holds two.
  resurrect(path("two.qzo"));
  settle();
  back = editors();
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0]->imageKeeper(), back[1]->imageKeeper());
  EXPECT_NE(back[0]->imageKeeper(), back[2]->imageKeeper());
  EXPECT_EQ(_library->items("imageKeeper").size(), 2u);
}

// Comparing whole files means that nothing which differs from one run to the next, such as an
// address, may be written into a record.
TEST_F(ObjectsWindows, WrittenAgainFromWhatCameBackTheBytesAreTheSame) {
  editorWith(test::pictureKeeper(5, 5, true));
  ZazImageHolderWindow* holder = openImageHolder();
  settle();
  holder->canvas().cell(0)->setImageKeeper(test::pictureKeeper(3, 2), 0);
  settle();
  ASSERT_TRUE(collapseAs(path("a.qzo")));
  const std::string bytes = bytesOf(path("a.qzo"));
  EXPECT_EQ(count(bytes, "IHW_"), 1u);
  closeAll();

  ResurrectResult r = resurrect(path("a.qzo"));
  settle();
  EXPECT_EQ(r.opened, (std::vector<std::string>{"EditorWindow", "ImageHolderWindow"}));
  auto holders = _library->items("imageHolderWindow");
  ASSERT_EQ(holders.size(), 1u);
  image_view_canvas* cell = static_cast<ZazImageHolderWindow*>(holders[0])->canvas().cell(0);
  ASSERT_TRUE(cell && cell->boundKeeper());
  EXPECT_EQ(cell->boundKeeper()->width(), 3);
  ASSERT_TRUE(collapseAs(path("b.qzo")));
  const std::string again = bytesOf(path("b.qzo"));
  EXPECT_EQ(again.size(), bytes.size());
  std::size_t at = firstDifference(again, bytes);
  // The message shows 24 bytes starting 16 before the difference, to help find the chunk it lies
  // in. It is evaluated only on failure, so substr is not called with npos when the files are
  // equal.
  EXPECT_EQ(at, std::string::npos) << bytes.substr(at < 16 ? 0 : at - 16, 24);
}

TEST_F(ObjectsWindows, ScriptAndOperationWindowsComeBackAsTheyWere) {
  installOperationsWindow();
  editor_window* e = editorWith(test::pictureKeeper(8, 8));
  main->setCurrentEditorWindow(e);
  main->openDialog("brightness");
  settle();
  ZazScriptWindow* script = openScriptWindow();
  script->editArea().setText("print(\"back\")");
  settle();
  ZazScriptWindow* other = openScriptWindow();  // no text, no file
  // Apart from the first, so that placing neither steps it clear of the other.
  other->setRect({400, 100, 420, 300});
  settle();
  // Taken now because closeAll deletes the window, and the rectangle is compared with that of its
  // successor.
  const pf::Rect client = other->clientRectFor(other->rect());
  ASSERT_TRUE(collapseAs(path("a.qzo")));
  const std::string bytes = bytesOf(path("a.qzo"));
  EXPECT_EQ(count(bytes, "OPW_"), 1u);
  EXPECT_EQ(count(bytes, "SCR_"), 2u);
  EXPECT_LT(bytes.find("OPW_"), bytes.find("SCR_"));
  closeAll();

  ResurrectResult r = resurrect(path("a.qzo"));
  settle();
  EXPECT_EQ(r.end, ResurrectResult::End::Done);
  EXPECT_EQ(r.opened, (std::vector<std::string>{"EditorWindow", "OperationsWindow", "ScriptWindow", "ScriptWindow"}));
  auto scripts = _library->items("scriptWindow");
  ASSERT_EQ(scripts.size(), 2u);
  // Windows are opened again in the order of the file and the library lists the newest first, so
  // the empty window, opened last, is at 0 and the one with text at 1.
  auto* newest = static_cast<ZazScriptWindow*>(scripts[0]);
  EXPECT_EQ(newest->editArea().text(), "");
  EXPECT_EQ(newest->clientRectFor(newest->rect()), client);
  auto* back = static_cast<ZazScriptWindow*>(scripts[1]);
  EXPECT_EQ(back->editArea().text(), "print(\"back\")");
  EXPECT_FALSE(back->isRunning());  // shown, never run
  ASSERT_TRUE(collapseAs(path("b.qzo")));
  // Written again as they were, the script windows' rectangles too.
  const std::string again = bytesOf(path("b.qzo"));
  const std::size_t at = firstDifference(again, bytes);
  EXPECT_EQ(at, std::string::npos) << bytes.substr(at < 16 ? 0 : at - 16, 24);
}

TEST_F(ObjectsWindows, OneEditorAloneAndADamagedFile) {
  editor_window* one = editorWith(test::pictureKeeper(4, 4));
  editorWith(test::pictureKeeper(7, 3));
  // Naming an editor limits the file to that one, although a second is open.
  ASSERT_TRUE(collapseAs(path("one.qzo"), one));
  EXPECT_EQ(count(bytesOf(path("one.qzo")), "EW__"), 1u);
  ASSERT_TRUE(collapseAs(path("all.qzo")));
  closeAll();

  // Cut inside the second editor's canvas record: the first comes back, the second not at all.
  const std::string bytes = bytesOf(path("all.qzo"));
  // The last canvas tag belongs to the second editor. Keeping 100 bytes from there leaves its
  // record begun but with a length that runs past the end of the file.
  const std::size_t second = bytes.rfind("IVC_");
  std::ofstream(path("cut.qzo"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(second + 100));
  ResurrectResult r = resurrect(path("cut.qzo"));
  settle();
  EXPECT_EQ(r.end, ResurrectResult::End::Damaged);
  EXPECT_EQ(r.opened.size(), 1u);
  EXPECT_EQ(editors().size(), 1u);
  // One image is left for one editor, so the half-read second editor leaves no image behind
  // without a window.
  EXPECT_EQ(_library->items("imageKeeper").size(), 1u);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "The objects file " + path("cut.qzo") +
                               " is damaged (Record length beyond the end of the file); the windows before it were restored.");
}

TEST_F(ObjectsWindows, AStoredRectangleIsKeptOnTheDesktop) {
  editorWith(test::pictureKeeper(4, 4));
  ASSERT_TRUE(collapseAs(path("a.qzo")));
  closeAll();
  std::string bytes = bytesOf(path("a.qzo"));
  // The editor's width and height chunks made huge.
  for (const char* tag : {"WIWl", "WIHl"}) {
    // The search starts at the editor record so that an earlier match is passed over. The value
    // follows the four letters of the tag, and ff ff ff 7f in little-endian order is 2147483647.
    std::size_t at = bytes.find(tag, bytes.find("EW__"));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 4, 4, std::string("\xff\xff\xff\x7f", 4));
  }
  std::ofstream(path("big.qzo"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ResurrectResult r = resurrect(path("big.qzo"));
  settle();
  ASSERT_EQ(r.opened.size(), 1u);
  pf::Rect at = editors()[0]->rect();
  pf::Size screen = pf::screenSize();
  EXPECT_LE(at.width, screen.width);
  EXPECT_LE(at.height, screen.height);
  EXPECT_GE(at.x, 0);
}

TEST_F(ObjectsWindows, DeleteClosesTheNewestEditorOnceItIsServed) {
  editor_window* older = editorWith(test::pictureKeeper(2, 2));
  editorWith(test::pictureKeeper(2, 2));
  // closeItem returns nothing on success and an error text otherwise. The two calls take one
  // editor each, whatever the case of the name, and the third finds none even though no events
  // have been served in between.
  EXPECT_FALSE(closeItem("EditorWindow").has_value());
  EXPECT_FALSE(closeItem("editorwindow").has_value());
  EXPECT_EQ(closeItem("EditorWindow").value_or(""), "0 No matching object found.");
  // An image is not a window, so its class name finds nothing to close.
  EXPECT_EQ(closeItem("ImageKeeper").value_or(""), "0 No matching object found.");
  settle();
  EXPECT_TRUE(editors().empty());
  (void)older;
}

TEST_F(ObjectsWindows, AnOperationWindowClosesByItsScriptClassNameAndKillAllClosesEveryWindow) {
  installOperationsWindow();
  editor_window* e = editorWith(test::pictureKeeper(8, 8));
  main->setCurrentEditorWindow(e);
  main->openDialog("brightness");
  settle();
  auto* w = static_cast<ZazOperationsWindow*>(_library->itemByClass("operationsWindow"));
  ASSERT_TRUE(w);
  // The name is copied while the window exists; after the close w is only looked up in the
  // library, not followed.
  const std::string name = w->className();
  ASSERT_FALSE(name.empty());
  EXPECT_FALSE(closeItem(name).has_value());
  settle();
  EXPECT_FALSE(_library->contains(w));
  EXPECT_EQ(editors().size(), 1u);

  main->openDialog("brightness");
  openImageHolder();
  settle();
  // The three kinds of window are open at this point, and the lists are checked only once the
  // events have been served.
  libraryDoAction("killAll");
  settle();
  EXPECT_TRUE(_library->items("operationsWindow").empty());
  EXPECT_TRUE(_library->items("imageHolderWindow").empty());
  EXPECT_TRUE(editors().empty());
}

struct ToolRun {
  int status;
  std::string out, err;
};

// Like the fixture's own files, out and err lie in the test folder and are overwritten by each
// call, so their contents are returned as copies.
ToolRun k5objects(const std::string& arguments, const std::filesystem::path& dir) {
  const std::string out = (dir / "out").string(), err = (dir / "err").string();
  const std::string command = std::string(K5OBJECTS_PATH) + " " + arguments + " >" + out + " 2>" + err;
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytesOf(out), bytesOf(err)};
}

TEST_F(ObjectsWindows, TheDeveloperAidCollapsesAndResurrects) {
  {
    // The inner block closes the picture, so its bytes are on disk before the tool reads it. 3 by
    // 2 pixels need 18 bytes, here 0 to 170 in steps of 10.
    std::ofstream ppm(path("p.ppm"), std::ios::binary);
    ppm << "P6\n3 2\n255\n";
    for (int i = 0; i < 18; ++i) ppm.put(static_cast<char>(i * 10));
  }
  ToolRun r = k5objects("collapse " + path("a.qzo") + " --editor " + path("p.ppm") + " --shadow --holder " + path("p.ppm"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = k5objects("resurrect " + path("a.qzo") + " " + path("b.qzo"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "EditorWindow\nEditorWindow\nImageHolderWindow\nResurrect done.\n");
  // The file written by the second process equals the first, so the round trip does not depend on
  // anything kept in memory.
  EXPECT_EQ(bytesOf(path("b.qzo")), bytesOf(path("a.qzo")));

  const std::string bytes = bytesOf(path("a.qzo"));
  // Replaces the image holder's part with a record of an unknown tag: ZZZx, the length 4 in
  // little-endian order, and four bytes of content. The count of 8 is needed because the literal
  // contains NULs, which would otherwise end it.
  const std::string unknown = bytes.substr(0, bytes.find("IHWx") - 0) + "ZZZx" + std::string("\4\0\0\0ZZZ_", 8);
  std::ofstream(path("u.qzo"), std::ios::binary) << unknown;
  r = k5objects("resurrect " + path("u.qzo"), dir);
  // An unknown record ends the reading with its own exit code, but the two editors before it stay
  // open and are listed.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "EditorWindow\nEditorWindow\nResurrect done. (stopped by unknown object)\n");
  std::ofstream(path("q.qzo"), std::ios::binary) << "QZO1";
  r = k5objects("resurrect " + path("q.qzo"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is an objects file of an older format and cannot be read."), std::string::npos);
  // A picture that cannot be read is a failure with code 1, while an unknown command gives 2.
  EXPECT_EQ(k5objects("collapse " + path("c.qzo") + " --editor " + path("none.ppm"), dir).status, 1);
  EXPECT_EQ(k5objects("nonsense x", dir).status, 2);
}

}  // namespace
