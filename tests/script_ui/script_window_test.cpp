// The script window offscreen without long runs: its ids, layout and menus, the menu commands and
// their actions, the run states' conditions, the countdowns on a manual tick, the error window
// made once and reused, and loading and saving script files byte for byte, failures shown.
#include <sys/stat.h>

#include <string>
#include <utility>

#include "fixture.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "script/script_file.h"

namespace k5::test {
namespace {

using W = ZazScriptWindow;

// The ids asserted here are the ones the menu and command tests rely on. The window must also be
// known to the library and the ticker as soon as it opens: lookups by class use the first, and the
// countdown of the status line needs the second.
TEST_F(ScriptWindows, OpensWithItsIdsLayoutAndMenus) {
  W& w = open();
  EXPECT_EQ(w.id(), 11400);
  EXPECT_EQ(w.title(), "Vorn K5 Script");
  // The top is measured up from the screen's height, so the window sits near the bottom on any
  // screen: height - 417 + 387 leaves 30 pixels under its lower edge.
  EXPECT_EQ(W::defaultFramingSpec(), (pf::Rect{18, pf::screenSize().height - 417, 524, 387}));
  EXPECT_EQ(w.editArea().id(), 11400);
  EXPECT_EQ(w.executeButton().id(), 11401);
  EXPECT_EQ(w.statusLine().id(), 11402);
  EXPECT_EQ(w.editArea().rect(), (pf::Rect{8, 41, 498, 282}));
  EXPECT_EQ(w.executeButton().rect(), (pf::Rect{11, 8, 92, 26}));
  EXPECT_EQ(w.statusLine().rect(), (pf::Rect{109, 10, 393, 21}));
  EXPECT_EQ(w.executeButton().text(), "Execute");
  EXPECT_EQ(w.statusText(), "Ready...");
  EXPECT_EQ(w.countdown(), 20);
  EXPECT_EQ(_library->itemByClass("scriptWindow"), static_cast<void*>(&w));
  EXPECT_TRUE(_ticker->isRegistered(&w));
  const std::pair<int, const char*> items[] = {
      {11404, "File"},  {11408, "Load..."}, {11409, "Save"},   {11410, "Save As..."}, {11412, "Exit"},
      {11405, "Edit"},  {11420, "Cut"},     {11421, "Copy"},   {11422, "Paste"},      {11406, "Script"},
      {11414, "Run"},   {11415, "Stop"},    {11417, "Pause"},  {11418, "Resume"}};
  for (const auto& [id, text] : items) {
    // This has to be an ASSERT, because the next line asks for the text of the item. The id is
    // streamed so that a failure names the entry of the table.
    ASSERT_TRUE(w.menuBar().hasItem(id)) << id;
    EXPECT_EQ(w.menuBar().itemText(id), text) << id;
  }
  EXPECT_TRUE(w.menuBar().isSeparator(11411));
  EXPECT_TRUE(w.menuBar().isSeparator(11416));

  // Growing the window grows the text and the status line; the button stays.
  pf::Rect r = w.rect();
  // Moving the top up by 100 while adding 100 to the height keeps the lower edge where it was, so
  // the window does not grow off the screen. The extra 60 and 100 go to the edit area (498 to 558,
  // 282 to 382), while the status line takes only the width (393 to 453).
  w.setRect({r.x, r.y - 100, r.width + 60, r.height + 100});
  pf::test::pump(20);
  EXPECT_EQ(w.editArea().rect(), (pf::Rect{8, 41, 558, 382}));
  EXPECT_EQ(w.statusLine().rect(), (pf::Rect{109, 10, 453, 21}));
  EXPECT_EQ(w.executeButton().rect(), (pf::Rect{11, 8, 92, 26}));
  // Resizing alone stores the new width in the options; no close or save is needed for it.
  EXPECT_EQ(_options->getInt("scriptWindowWidth"), r.width + 60);
}

TEST_F(ScriptWindows, MenuCommandsReachTheirActions) {
  W& w = open();
  {
    pf::test::Prompts prompts;
    // One answer is queued for each of the three commands below, in their order. No file is chosen
    // in any of them, so the window still has an empty text when it runs further down.
    prompts.openFile("Open script...", std::nullopt)
        .saveFile("Save script...", std::nullopt)
        .saveFile("Save script...", std::nullopt);
    EXPECT_TRUE(w.onCommand(11408));
    EXPECT_TRUE(w.onCommand(11409));  // no file yet: Save asks as Save As does
    EXPECT_TRUE(w.onCommand(11410));
  }
  // Without a run, stop, pause and resume do nothing, the status line included.
  w.print("unchanged");
  // The printed text serves as a marker: had one of these commands written its own status, such as
  // "Paused.", the marker would be gone. The commands still return true, as they are known even
  // when they have nothing to act on.
  for (int id : {11415, 11417, 11418}) {
    EXPECT_TRUE(w.onCommand(id));
    EXPECT_EQ(w.statusText(), "unchanged") << id;
  }
  // The button and the Run item share one action. Even an empty script counts as running straight
  // after the command, and its end has to be awaited before the next id, because execute does
  // nothing while a run is on.
  for (int id : {11401, 11414}) {
    EXPECT_TRUE(w.onCommand(id));
    EXPECT_TRUE(w.isRunning()) << id;
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(w.statusText(), "Execution complete.");
  }
  // The edit area, the status line, both separators and ids without a menu item are not commands,
  // so false leaves them unhandled.
  for (int id : {11400, 11402, 11407, 11411, 11413, 11416, 11419, 11423}) EXPECT_FALSE(w.onCommand(id)) << id;
  // Exit closes the window.
  bool gone = false;
  // The callback is set before Exit because the window is destroyed by it. From then on w must not
  // be touched, and the last check goes through the library instead.
  w.setDestroyedCallback([&] { gone = true; });
  EXPECT_TRUE(w.onCommand(11412));
  EXPECT_TRUE(pf::test::pump([&] { return gone; }));
  EXPECT_EQ(_library->itemByClass("scriptWindow"), nullptr);
}

TEST_F(ScriptWindows, CountdownsClearTheStatusLine) {
  W& w = open();
  // The countdown opens at 20, so 19 ticks leave the text standing and the twentieth clears it.
  ticks(19);
  EXPECT_EQ(w.statusText(), "Ready...");
  ticks(1);
  EXPECT_EQ(w.statusText(), "");
  // A run's end shows for ten ticks, in its colour.
  run(w, "");
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution complete.");
  EXPECT_EQ(w.statusColour(), W::kGreen);
  EXPECT_EQ(w.countdown(), 10);
  ticks(9);
  EXPECT_EQ(w.statusText(), "Execution complete.");
  ticks(1);
  EXPECT_EQ(w.statusText(), "");
  // Text a script prints stays.
  run(w, "ScriptWindow.print(\"kept\");");
  ASSERT_TRUE(ended(w));
  // The end of the run has replaced "kept" by its own message with a countdown of ten, so it is
  // that message the ticks clear.
  ticks(20);
  EXPECT_EQ(w.statusText(), "");
  // Printing outside a run starts no countdown: thirty ticks are more than either the 20 of a new
  // window or the 10 of a finished run.
  w.print("printed");
  ticks(30);
  EXPECT_EQ(w.statusText(), "printed");
}

TEST_F(ScriptWindows, TheErrorWindowIsMadeOnceAndAgainAfterItCloses) {
  W& w = open();
  run(w, "x = 1;\nfoo;");
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution failed.");
  EXPECT_EQ(w.statusColour(), W::kRed);
  ZazScriptErrorWindow* e = w.errorWindow();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id(), 11500);
  EXPECT_EQ(e->title(), "Vorn K5 Script Error Message");
  EXPECT_EQ(ZazScriptErrorWindow::defaultFramingSpec(), (pf::Rect{30, pf::screenSize().height - 195, 472, 165}));
  EXPECT_EQ(e->ownerScriptWindow(), &w);
  // This is a copy, as the same window gets a new text from the next failure and the two are
  // compared.
  const std::string first = e->errorText();
  EXPECT_NE(first.find("Line 2 - "), std::string::npos) << first;
  EXPECT_NE(first.find("\n    ^\n"), std::string::npos) << first;  // the caret line, as composed

  run(w, "y = ;");
  ASSERT_TRUE(ended(w));
  // The same pointer shows that the window was reused, and the changed text that it was not left
  // with the old message.
  EXPECT_EQ(w.errorWindow(), e);
  EXPECT_NE(e->errorText(), first);
  EXPECT_NE(e->errorText().find("Line 1 - "), std::string::npos);

  // Closed by the user, it tells its script window; the next failure makes a new one.
  e->close();
  // Closing takes effect while events are pumped. After this e points to a destroyed window, so
  // the rest of the test asks w for the current one.
  EXPECT_TRUE(pf::test::pump([&] { return w.errorWindow() == nullptr; }));
  run(w, "foo;");
  ASSERT_TRUE(ended(w));
  ASSERT_NE(w.errorWindow(), nullptr);
  EXPECT_NE(w.errorWindow()->errorText().find("Line 1 - "), std::string::npos);

  // Closing the script window closes its error window.
  bool gone = false;
  w.errorWindow()->setDestroyedCallback([&] { gone = true; });
  // The error window must go within this delete, since gone is checked without pumping any events.
  delete &w;
  EXPECT_TRUE(gone);
}

// Load then Save As, with the prompts a user would answer.
struct FileCase {
  // Used as the base of both file names and as the trace label of a failure.
  const char* name;
  std::string bytes;
  std::string shown;  // the text the window shows
};

// Each case goes through a load, a Save As to a second file, then an edit and a plain save.
// Unedited text must come back byte for byte, edited text in the encoding and line ends of the
// original.
TEST_F(ScriptWindows, LoadAndSaveKeepTheBytes) {
  // In the latin1 case \xe4 is followed by a plain letter, which is not valid UTF-8, so the file
  // is taken as Latin-1 and each high byte is shown as two: \xe4 as \xc3\xa4, \xa0 as \xc2\xa0.
  const FileCase cases[] = {
      {"lf", "ScriptWindow.print(\"a\");\nx = 1;\n", "ScriptWindow.print(\"a\");\nx = 1;\n"},
      {"crlf", "x = 1;\r\ny = 2;\r\n", "x = 1;\ny = 2;\n"},
      {"utf8", "ScriptWindow.print(\"K\xc3\xa4se \xe2\x82\xac\");\n", "ScriptWindow.print(\"K\xc3\xa4se \xe2\x82\xac\");\n"},
      {"latin1", "ScriptWindow.print(\"K\xe4se\xa0\");\n", "ScriptWindow.print(\"K\xc3\xa4se\xc2\xa0\");\n"},
      {"empty", "", ""},
      {"mixed", "a = 1;\r\nb = 2;\nc = 3;\r", "a = 1;\nb = 2;\nc = 3;\r"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.file(std::string(c.name) + ".qzs"), out = dir.file(std::string(c.name) + "-out.qzs");
    ASSERT_TRUE(pf::writeFileAtomic(in, c.bytes));
    W& w = open();
    {
      pf::test::Prompts prompts;
      prompts.openFile("Open script...", in).saveFile("Save script...", out);
      w.doAction("open");
      EXPECT_EQ(w.scriptFileName(), in);
      EXPECT_EQ(w.title(), in);
      // For mixed line ends only the saved bytes are checked, not the shown text. A form has one
      // flag for the line ends of a whole file, which cannot tell which line ended which way.
      if (std::string(c.name) != "mixed") {
        EXPECT_EQ(w.editArea().text(), c.shown);
      }
      w.doAction("saveAs");
    }
    EXPECT_EQ(pf::readFile(out), c.bytes);
    EXPECT_EQ(w.scriptFileName(), out);
    // The remembered name belongs to the class, not to one window, so it outlives the delete at
    // the end of each round.
    EXPECT_EQ(W::rememberedFileName(), out);
    // An edited text is written in the form it was read in.
    w.editArea().setText(w.editArea().text() + "z = 9;\n");
    w.doAction("save");  // to its file, no dialog
    ScriptFileForm form;
    // The form is taken again from the original bytes. For crlf the added line must therefore be
    // saved as "z = 9;\r\n", and for latin1 the umlaut returns to the single byte \xe4.
    decodeScriptFile(c.bytes, &form);
    EXPECT_EQ(pf::readFile(out), encodeScriptFile(w.editArea().text(), form));
    delete &w;
  }
  // A new window writes LF and UTF-8.
  W& w = open();
  w.editArea().setText("a = \"\xc3\xa4\";\nb = 2;");
  const std::string fresh = dir.file("fresh.qzs");
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save script...", fresh);
    // Without a file, save asks for a name. The text was never loaded, so there is no form to
    // follow, and no line break is added at its end.
    w.doAction("save");
  }
  EXPECT_EQ(pf::readFile(fresh), std::string("a = \"\xc3\xa4\";\nb = 2;"));
}

TEST_F(ScriptWindows, DialogsStartAtTheWindowsFileOrTheRememberedOne) {
  _options->set("scriptsPath", dir.path());
  W& first = open();
  const std::string file = dir.file("one.qzs");
  ASSERT_TRUE(pf::writeFileAtomic(file, "x = 1;"));
  {
    pf::test::Prompts prompts;
    prompts.openFile("Open script...", file);
    first.doAction("open");
    // With no file in the window and none remembered, the dialog starts in the scripts folder with
    // a pattern for the extension.
    EXPECT_EQ(prompts.asked().at(0), "open: Open script...: " + dir.path() + "/*.qzs");
  }
  W& second = open();
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save script...", std::nullopt).openFile("Open script...", std::nullopt);
    second.doAction("saveAs");
    first.doAction("open");
    // The second window has no file of its own and falls back to the one remembered from the
    // first. Giving no answer here must not change the remembered name.
    EXPECT_EQ(prompts.asked().at(0), "save: Save script...: " + file);
    EXPECT_EQ(prompts.asked().at(1), "open: Open script...: " + file);
  }
  // Paths are kept whole, however long.
  std::string deep = dir.path();
  // Each pass adds 39 characters and makes that folder before going deeper, so a parent is there
  // for the next one. A start below 300 ends at 300 to 338 characters.
  while (deep.size() < 300) {
    deep += "/a-rather-long-folder-name-for-a-script";
    ASSERT_TRUE(pf::makeFolder(deep));
  }
  const std::string longName = deep + "/script.qzs";
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save script...", longName);
    second.doAction("saveAs");
  }
  EXPECT_EQ(second.scriptFileName(), longName);
  EXPECT_EQ(W::rememberedFileName(), longName);
  EXPECT_TRUE(pf::fileExists(longName));
}

TEST_F(ScriptWindows, FilesThatCannotBeReadOrWrittenAreNamedAndChangeNothing) {
  W& w = open();
  const std::string good = dir.file("good.qzs");
  ASSERT_TRUE(pf::writeFileAtomic(good, "x = 1;\n"));
  {
    pf::test::Prompts prompts;
    prompts.openFile("Open script...", good);
    w.doAction("open");
  }
  // The text now differs from the file, so a failed load that cleared or reloaded it would be
  // noticed below.
  w.editArea().setText("edited;\n");
  const std::string missing = dir.file("missing.qzs");
  const std::string folder = dir.path();
  const std::string unwritable = dir.file("nowhere/x.qzs");
  {
    pf::test::Prompts prompts;
    prompts.openFile("Open script...", missing).message("Open script...", pf::Answer::Ok);
    prompts.openFile("Open script...", folder).message("Open script...", pf::Answer::Ok);
    prompts.saveFile("Save script...", unwritable).message("Save script...", pf::Answer::Ok);
    w.doAction("open");
    w.doAction("open");
    w.doAction("saveAs");
    const auto asked = prompts.asked();
    // Three actions with two prompts each, the dialog and then the message, make six; the messages
    // stand at 1, 3 and 5. The ASSERT guards those indexes.
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked[1], "message: Open script...: The script file " + missing +
                            " could not be read: No such file or directory.");
    EXPECT_EQ(asked[3], "message: Open script...: The script file " + folder + " could not be read: Is a directory.");
    EXPECT_EQ(asked[5], "message: Save script...: The script file " + unwritable +
                            " could not be written: No such file or directory.");
  }
  EXPECT_EQ(w.editArea().text(), "edited;\n");
  EXPECT_EQ(w.scriptFileName(), good);
  EXPECT_EQ(w.title(), good);
  // A save that fails leaves the old file whole.
  if (::geteuid() != 0) {
    // Mode 0500 forbids making or renaming entries in the folder. Root is not held back by such
    // bits, so the step is left out for it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    {
      pf::test::Prompts prompts;
      prompts.message("Save script...", pf::Answer::Ok);
      w.doAction("save");
    }
    ::chmod(dir.path().c_str(), 0700);
  }
  // This holds for root too: there the edited text has simply never been saved to this file.
  EXPECT_EQ(pf::readFile(good), std::string("x = 1;\n"));
}

TEST(ScriptFiles, DecodeAndEncodeByForm) {
  struct Case {
    std::string bytes;
    bool crlf, latin1;
    std::string text;
  };
  // Each case is checked both ways, bytes to text and back. One invalid sequence is enough to read
  // the file as Latin-1, where no byte is invalid, so even broken UTF-8 survives the round trip.
  const Case cases[] = {
      {"a\nb", false, false, "a\nb"},
      {"a\r\nb\r\n", true, false, "a\nb\n"},
      {"\xc3\xa4\n", false, false, "\xc3\xa4\n"},
      {"\xe4\r\n", true, true, "\xc3\xa4\n"},
      {"\xc3", false, true, "\xc3\x83"},            // a cut sequence
      {"\xed\xa0\x80", false, true, "\xc3\xad\xc2\xa0\xc2\x80"},  // a surrogate
      {"\xc0\xaf", false, true, "\xc3\x80\xc2\xaf"},  // an overlong form
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    ScriptFileForm form;
    EXPECT_EQ(decodeScriptFile(c.bytes, &form), c.text);
    EXPECT_EQ(form.crlf, c.crlf);
    EXPECT_EQ(form.latin1, c.latin1);
    EXPECT_EQ(encodeScriptFile(c.text, form), c.bytes);
  }
  // A Latin-1 script given a character beyond Latin-1 is written as UTF-8 rather than lose it.
  ScriptFileForm latin{false, true};
  // The switch is for the whole text: the umlaut, which would fit in one Latin-1 byte, is written
  // as two here as well.
  EXPECT_EQ(encodeScriptFile("\xc3\xa4\xe2\x82\xac", latin), "\xc3\xa4\xe2\x82\xac");
}

}  // namespace
}  // namespace k5::test
