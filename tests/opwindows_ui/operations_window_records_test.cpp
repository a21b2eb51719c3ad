// The operation window offscreen in objects files and under scripts: the record it writes (the
// worked example byte for byte), a window made from a record as resurrect makes it, damaged records,
// the script methods with their error texts, the dispatcher's way to a window by class or object
// name, and `delete` from the script thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/event_handlers.h"
#include "core/library.h"
#include "core/master.h"
#include "core/task_command_handler.h"
#include "core/options.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "opwindows/operation_scripting.h"
#include "opwindows/operation_window_record.h"
#include "opwindows/operations_window.h"
#include "opwindows/parameter_canvases.h"
#include "operations/routines.h"
#include "platform/ui/controls.h"
#include "platform/ui/slider.h"
#include "platform/ui/testing.h"
#include "script/methods.h"
#include "script/program.h"
#include "script/token.h"
#include "shell/main_window_k5.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"
#include "support/test_keepers.h"

#include "operations_window_fixture.h"

namespace k5::test {
namespace {

using k5test::le;
using k5test::chunkL;
using k5test::chunkS;
using k5test::windowBlock;
using k5test::controlBlock;
using k5test::bytesOf;
using k5test::fileWith;

std::size_t countOf(const std::string& bytes, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
  return n;
}

// Adds the way of a window through a file to the common fixture: recordOf turns an open window
// into bytes, resurrect makes a window from bytes, and a test can cut or splice the bytes in
// between.
class OperationsWindowRecords : public OperationsWindowFixture {
 protected:
  void TearDown() override {
    // The base closes all windows first; the scripting setup is global, so it is emptied
    // afterwards and not carried into the next test.
    OperationsWindowFixture::TearDown();
    setOperationsWindowScripting({});
  }
  // The record as collapse writes it: every keeper once per file.
  std::string recordOf(ZazOperationsWindow& w) {
    // A keeper is written once per file, so marks left by an earlier save would keep its picture
    // out of this record. Clearing again at the end gives the next save the same fresh start.
    _library->clearSignatures();
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(w.saveAt(f), 1);
    std::string bytes = bytesOf(f);
    std::fclose(f);
    _library->clearSignatures();
    return bytes;
  }
  // Returns null when the bytes don't begin with a window record. The file is closed before the
  // events run, so everything has to be read by then. The caller owns the window, though the
  // fixture's stop() also deletes those still open.
  ZazOperationsWindow* resurrect(const std::string& bytes, bool* whole = nullptr) {
    std::FILE* f = fileWith(bytes);
    ZazOperationsWindow* w = resurrectOperationsWindow(f, whole);
    std::fclose(f);
    pf::test::pump(5);
    return w;
  }
  // Matches the beginning of a line, for messages whose end varies; boardSays wants the whole
  // line.
  bool boardStartsWith(const std::string& text) const {
    if (_forsoka)
      for (auto& l : _forsoka->lines())
        if (l.text.rfind(text, 0) == 0) return true;
    return false;
  }
};

// --- Records ----------------------------------------------------------------------------------------------

TEST_F(OperationsWindowRecords, BrightnessWritesTheWorkedExampleThenBothPreviews) {
  ZazOperationsWindow* w = open("brightness");
  ASSERT_NE(w, nullptr);
  // Position and slider are set to fixed values, since the expected bytes below contain them.
  w->move({27, 500});
  controlOf<pf::Slider>(w, 0)->setArmTick(37);
  ASSERT_EQ(w->size(), (pf::Size{515, 200}));
  const std::string bytes = recordOf(*w);
  // The expected bytes are built from the layout, not from the window: kind, position and size,
  // then one chunk with the slider's value as the text "37".
  const std::string head = windowBlock("brightness", 27, 500, 515, 200) + controlBlock(chunkS("bras", "37"));
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // Then the previews: the source's keeper and canvas records, the destination's.
  EXPECT_EQ(bytes.substr(head.size() + 8, 4), "IK__");
  EXPECT_EQ(countOf(bytes, "IVC_"), 2u);
  EXPECT_EQ(countOf(bytes, "IVCE"), 2u);
  // The record ends with the closing mark of the second preview; nothing follows it.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "IVCE");
}

TEST_F(OperationsWindowRecords, ValueChunksOfEqualizeThresholdAndHistogram) {
  ZazOperationsWindow* equalize = open("equalize");
  equalize->move({40, 300});
  const pf::Size size = equalize->size();
  // windowBlock is as long for zeros as for real numbers, so it serves to measure the length. The
  // 24 is the size of a control block without values, which is what a dialog without fields
  // writes.
  EXPECT_EQ(recordOf(*equalize).substr(0, windowBlock("equalize", 0, 0, 0, 0).size() + 24),
            windowBlock("equalize", 40, 300, static_cast<std::uint32_t>(size.width),
                        static_cast<std::uint32_t>(size.height)) +
                controlBlock(""));

  ZazOperationsWindow* threshold = open("threshold");
  controlOf<pf::Slider>(threshold, 1)->setArmTick(50);
  controlOf<pf::CheckBox>(threshold, 0)->select(true);
  // The chunks follow the numbers of the controls: the check box is control 0 and comes before the
  // slider, control 1.
  EXPECT_NE(recordOf(*threshold).find(controlBlock(chunkS("thps", "1") + chunkS("thas", "50"))), std::string::npos);

  ZazOperationsWindow* histogram = open("histogramEqualization");
  // An emptied field is still written, as a chunk of length zero, so reading it back can tell it
  // from a missing one.
  controlOf<pf::EntryField>(histogram, 0)->setText("");
  controlOf<pf::EntryField>(histogram, 1)->setText("12");
  EXPECT_NE(recordOf(*histogram).find(controlBlock(chunkS("hehs", "") + chunkS("hels", "12"))), std::string::npos);
}

TEST_F(OperationsWindowRecords, ResurrectBringsTheWindowBackWhereItWasWithItsValues) {
  ZazOperationsWindow* w = open("hueAndSaturation");
  w->move({33, 410});
  controlOf<pf::Slider>(w, 0)->setArmTick(10);
  controlOf<pf::Slider>(w, 1)->setArmTick(20);
  controlOf<pf::Slider>(w, 2)->setArmTick(30);
  // Record and rectangle are taken while the window still exists. It is then deleted and the
  // events settled, so what comes back can only stem from the bytes.
  const std::string bytes = recordOf(*w);
  const pf::Rect was = w->rect();
  delete w;
  settle();

  bool whole = false;
  ZazOperationsWindow* back = resurrect(bytes, &whole);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(whole);
  EXPECT_TRUE(boardSays("Resurrect OperationsWindow."));
  EXPECT_EQ(back->Kind(), "hueAndSaturation");
  EXPECT_EQ(back->id(), 5400);
  EXPECT_EQ(back->rect(), was);
  EXPECT_TRUE(back->isVisible());
  EXPECT_EQ(controlOf<pf::Slider>(back, 0)->armTick(), 10);
  EXPECT_EQ(controlOf<pf::Slider>(back, 1)->armTick(), 20);
  EXPECT_EQ(controlOf<pf::Slider>(back, 2)->armTick(), 30);
  // Written again, the window and control blocks are the same bytes.
  const std::size_t blocks = bytes.find("IK__") - 8;
  EXPECT_EQ(recordOf(*back).substr(0, blocks), bytes.substr(0, blocks));
}

TEST_F(OperationsWindowRecords, PreviewsComeBackBoundToTheirImages) {
  ZazOperationsWindow* w = open("contrast");
  // The source gets a picture with known pixels, while the destination is left as it was opened;
  // the checks below tell the two apart by isQZ.
  image_keeper* picture = numberedKeeper(80, 60, {.raw24 = true}).release();
  w->sourcePreview().setImageKeeper(picture, 0);
  const std::string bytes = recordOf(*w);
  delete w;
  settle();
  ZazOperationsWindow* back = resurrect(bytes);
  ASSERT_NE(back, nullptr);
  if (const char* out = std::getenv("K5_SNAPSHOT_DIR")) pf::test::snapshot(*back, std::string(out) + "/resurrected.png");
  image_keeper* source = back->sourcePreview().boundKeeper();
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->isQZ());
  EXPECT_EQ(source->width(), 80);
  EXPECT_EQ(source->height(), 60);
  ASSERT_TRUE(source->raw24());
  // Pixel (1, 1) comes after the 80 pixels of row 0 and one of row 1, so it begins at byte 3 * 81
  // = 243 and its green is byte 244.
  EXPECT_EQ(source->raw24()->at(3 * 81 + 1), 1);  // pixel (1, 1): green is y
  ASSERT_NE(back->destinationPreview().boundKeeper(), nullptr);
  EXPECT_TRUE(back->destinationPreview().boundKeeper()->isQZ());
}

TEST_F(OperationsWindowRecords, ReorderedBlockStoredSizeAndOutOfRangeValues) {
  ZazOperationsWindow* w = open("threshold");
  w->move({50, 320});
  controlOf<pf::Slider>(w, 1)->setArmTick(50);
  controlOf<pf::CheckBox>(w, 0)->select(true);
  std::string bytes = recordOf(*w);
  delete w;
  settle();
  // The block as the window wrote it. Each case swaps it for another and keeps the preview records
  // behind it, so the record still counts as whole.
  const std::string written = controlBlock(chunkS("thps", "1") + chunkS("thas", "50"));
  const std::size_t at = bytes.find(written);
  ASSERT_NE(at, std::string::npos);

  struct Case {
    std::string block;
    std::uint32_t storedWidth, storedHeight;
    int tick;
    bool selected;
  };
  // In turn: the chunks may come in either order; a stored size of 900 by 900 is not used; a tick
  // of 500 is held to 100 and a 7 selects the box; -3 is held to 0 and the unknown chunk "zzzs" is
  // passed over; a missing slider chunk leaves the tick at 0.
  const Case cases[] = {
      {controlBlock(chunkS("thas", "50") + chunkS("thps", "1")), 515, 200, 50, true},
      {written, 900, 900, 50, true},
      {controlBlock(chunkS("thas", "500") + chunkS("thps", "7")), 515, 200, 100, true},
      {controlBlock(chunkS("thas", "-3") + chunkS("zzzs", "?") + chunkS("thps", "0")), 515, 200, 0, false},
      {controlBlock(chunkS("thps", "1")), 515, 200, 0, true},
  };
  for (const Case& c : cases) {
    std::string record = windowBlock("threshold", 50, 320, c.storedWidth, c.storedHeight) + c.block +
                         bytes.substr(at + written.size());
    bool whole = false;
    ZazOperationsWindow* back = resurrect(record, &whole);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(whole);
    EXPECT_EQ(back->position(), (pf::Point{50, 320}));
    // The size comes from the dialog and not from the record, whatever the case stored.
    EXPECT_EQ(back->size(), (pf::Size{515, 200}));
    EXPECT_EQ(controlOf<pf::Slider>(back, 1)->armTick(), c.tick);
    EXPECT_EQ(controlOf<pf::CheckBox>(back, 0)->isSelected(), c.selected);
    delete back;
    settle();
  }
}

TEST_F(OperationsWindowRecords, DamagedRecordsShowTheWindowAsFarAsTheyHold) {
  // A kind of 40 characters is cut to 31 and names no operation: the bare window.
  bool whole = true;
  // The control block is present but empty, and no preview follows it.
  ZazOperationsWindow* bare = resurrect(windowBlock(std::string(40, 'b'), 60, 300, 1, 1) + controlBlock(""), &whole);
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(whole);  // the previews' records are missing
  EXPECT_FALSE(bare->isBuilt());
  EXPECT_EQ(bare->className(), "");
  delete bare;
  settle();

  // Only the window block: the dialog with the values be gave it, and a line on the board.
  ZazOperationsWindow* cut = resurrect(windowBlock("brightness", 60, 300, 515, 200), &whole);
  ASSERT_NE(cut, nullptr);
  EXPECT_FALSE(whole);
  EXPECT_TRUE(cut->isBuilt());
  EXPECT_TRUE(boardStartsWith("Operation window record not read whole"));
  delete cut;
  settle();

  // Another kind of record is not read at all.
  std::FILE* f = fileWith(chunkS("KINx", "IVC_") + chunkS("ENDx", "IVCE"));
  EXPECT_EQ(resurrectOperationsWindow(f), nullptr);
  // The reader puts the file back where it was, so whoever reads other kinds of record can begin
  // at the same place.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST_F(OperationsWindowRecords, EveryTruncationOfARecordIsSurvived) {
  ZazOperationsWindow* w = open("negate");
  controlOf<pf::EntryField>(w, 1)->setText("128");
  const std::string bytes = recordOf(*w);
  delete w;
  settle();
  const std::size_t blocks = bytes.find("IK__") - 8;
  // Cuts at each byte of the window and control blocks and 16 bytes beyond, where the structure is
  // dense, then at every 1009th byte of the previews. The last cut lacks a single byte and must
  // still be noticed.
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 0; cut <= blocks + 16; ++cut) cuts.push_back(cut);
  for (std::size_t cut = blocks + 16; cut < bytes.size(); cut += 1009) cuts.push_back(cut);
  cuts.push_back(bytes.size() - 1);
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    // Starts as true, so the expectation holds only if the call itself stores false.
    bool whole = true;
    ZazOperationsWindow* back = resurrect(bytes.substr(0, cut), &whole);
    EXPECT_FALSE(whole);
    // Twelve bytes are the opening chunk: four of tag, four of length and the value "OPW_". With
    // less than that there is nothing to recognize; from there on a window must come, however
    // little follows.
    if (cut >= 12) {
      ASSERT_NE(back, nullptr);
      delete back;
    } else {
      EXPECT_EQ(back, nullptr);
    }
    settle();
  }
}

TEST_F(OperationsWindowRecords, RotateWritesItsHiddenPreviewsThenItsCanvas) {
  ZazOperationsWindow* w = open("rotate");
  ASSERT_NE(w, nullptr);
  // The kinds with a canvas hide the window's own two previews, but the record still contains
  // them, ahead of those of the canvas.
  EXPECT_FALSE(w->sourcePreview().isVisible());
  auto* canvas = dynamic_cast<ZazRotateCanvas*>(w->parameterCanvas());
  ASSERT_NE(canvas, nullptr);
  // Only the source of the canvas gets a picture; the destination keeps what it had, which the
  // isQZ check after reading relies on.
  canvas->sourcePreview()->setImageKeeper(numberedKeeper(30, 20, {.raw24 = true}).release(), 0);
  canvas->angleField().setText("30");
  const std::string bytes = recordOf(*w);
  // The window's two hidden previews, then the canvas's destination (slot 0) and source (slot 1).
  EXPECT_EQ(countOf(bytes, "IVC_"), 4u);
  delete w;
  settle();
  bool whole = false;
  ZazOperationsWindow* back = resurrect(bytes, &whole);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(whole);
  EXPECT_EQ(back->Kind(), "rotate");
  auto* again = dynamic_cast<ZazRotateCanvas*>(back->parameterCanvas());
  ASSERT_NE(again, nullptr);
  image_keeper* source = again->sourcePreview()->boundKeeper();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->width(), 30);
  EXPECT_TRUE(again->destinationPreview()->boundKeeper()->isQZ());
  EXPECT_EQ(again->angleField().text(), "");  // the fields are not saved

  // The canvas's records missing (the file ends after the window's two previews): the window is
  // shown with its canvas, and the record is not whole.
  const std::size_t previewsEnd = bytes.find("IVCE", bytes.find("IVCE") + 1) + 4;
  ZazOperationsWindow* shortened = resurrect(bytes.substr(0, previewsEnd), &whole);
  ASSERT_NE(shortened, nullptr);
  EXPECT_FALSE(whole);
  EXPECT_NE(shortened->parameterCanvas(), nullptr);
}

TEST_F(OperationsWindowRecords, MergerPreviewsComeBackInSlotOrder) {
  ZazOperationsWindow* w = open("merger");
  auto* canvas = dynamic_cast<ZazMergerCanvas*>(w->parameterCanvas());
  ASSERT_NE(canvas, nullptr);
  // The order of this list is the slot order in the record: destination 0, white source 1, black
  // source 2, control 3.
  image_view_canvas* previews[] = {canvas->destinationPreview(), canvas->whiteSourcePreview(),
                                   canvas->blackSourcePreview(), canvas->controlPreview()};
  // Each slot gets a picture of its own width, 10 to 13, so two previews that changed places would
  // show in the check after reading.
  for (int slot = 0; slot < 4; ++slot)
    previews[slot]->setImageKeeper(numberedKeeper(10 + slot, 10, {.raw24 = true}, slot).release(), 0);
  const std::string bytes = recordOf(*w);
  delete w;
  settle();
  ZazOperationsWindow* back = resurrect(bytes);
  ASSERT_NE(back, nullptr);
  auto* again = dynamic_cast<ZazMergerCanvas*>(back->parameterCanvas());
  ASSERT_NE(again, nullptr);
  image_view_canvas* read[] = {again->destinationPreview(), again->whiteSourcePreview(), again->blackSourcePreview(),
                               again->controlPreview()};
  for (int slot = 0; slot < 4; ++slot) {
    ASSERT_NE(read[slot]->boundKeeper(), nullptr) << slot;
    EXPECT_EQ(read[slot]->boundKeeper()->width(), 10 + slot) << slot;
  }
}

TEST_F(OperationsWindowRecords, CollapseWritesEveryWindowOldestFirst) {
  ZazOperationsWindow* first = open("brightness");
  ZazOperationsWindow* second = open("sharpen");
  ASSERT_NE(first, second);
  // Marks from an earlier save would keep shared pictures out of this file, as in recordOf.
  _library->clearSignatures();
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(saveOperationsWindowsAt(f), 1);
  const std::string bytes = bytesOf(f);
  std::fclose(f);
  EXPECT_TRUE(boardSays("Collapsing OperationsWindow."));
  // open() takes the front of the library's list as the window just opened, so that list runs from
  // the newest; the file has to run the other way.
  EXPECT_LT(bytes.find("brightness"), bytes.find("sharpen"));
  EXPECT_EQ(countOf(bytes, "OPW_"), 2u);
}

// --- Script methods ---------------------------------------------------------------------------------------

class ScriptCall {
 public:
  // Builds one script call. Each of i, f, s and k adds a token and its type letter together, so
  // the arguments and the type string stay in step; on() then calls a window directly, and to()
  // goes through the dispatcher.
  explicit ScriptCall(const std::string& method) {
    method_.kind = TokenKind::Identifier;
    method_.text = method;
  }
  ScriptCall& i(std::int32_t v) {
    auto t = std::make_unique<ZazToken>();
    t->setIntValue(v);
    types_ += 'i';
    args_.push_back(std::move(t));
    return *this;
  }
  ScriptCall& f(float v) {
    auto t = std::make_unique<ZazToken>();
    t->setFloatValue(v);
    types_ += 'f';
    args_.push_back(std::move(t));
    return *this;
  }
  ScriptCall& s(const std::string& v) {
    auto t = std::make_unique<ZazToken>();
    t->kind = TokenKind::String;
    t->text = v;
    types_ += 's';
    args_.push_back(std::move(t));
    return *this;
  }
  // Gives the token the same text that a method returning a keeper is expected to put into its
  // result.
  ScriptCall& k(image_keeper* keeper) {
    auto t = std::make_unique<ZazToken>();
    t->kind = TokenKind::ImageKeeper;
    t->text = "ImageKeeper{inherent}";
    t->setImageKeeperValue(keeper);
    types_ += 'k';
    args_.push_back(std::move(t));
    return *this;
  }
  // Stays null unless the method hands back a value. To read it, keep the ScriptCall in a named
  // variable, since a temporary is gone after the statement.
  ZazToken* result() const { return result_; }
  // No value means the method was carried out; otherwise the string is the error text. The raw
  // pointers are lent for the call only, the tokens remain with this object.
  std::optional<std::string> on(ZazOperationsWindow& w) {
    std::vector<ZazToken*> raw;
    for (auto& a : args_) raw.push_back(a.get());
    return w.callMethod(program_, &result_, method_, raw, types_);
  }
  // Through the dispatcher, to the object the target names.
  std::optional<std::string> to(const std::string& target) {
    ZazToken t;
    t.kind = TokenKind::Identifier;
    t.text = target;
    std::vector<ZazToken*> raw;
    for (auto& a : args_) raw.push_back(a.get());
    // The request refers to the target token and the method of this call, so all of them must live
    // until callMethod returns.
    MethodRequest request{&t, &method_, raw, types_};
    return callMethod(program_, &result_, request);
  }

 private:
  ZazProgram program_{""};
  ZazToken method_;
  ZazToken* result_ = nullptr;
  std::vector<std::unique_ptr<ZazToken>> args_;
  std::string types_;
};

TEST_F(OperationsWindowRecords, ControlMethodsSetTheControlsAndTheirErrorsChangeNothing) {
  ZazOperationsWindow* brightness = open("brightness");
  auto* slider = controlOf<pf::Slider>(brightness, 0);
  // The common start of the range messages. Their ends are compared exactly: the percent text
  // closes with a full stop, the one for 0..255 does not.
  const std::string range = "0 Set method of this control expects a value in range of ";
  // 100 is still within the range and 101 is the first value refused.
  EXPECT_EQ(ScriptCall("setPercent").i(100).on(*brightness), std::nullopt);
  EXPECT_EQ(slider->armTick(), 100);
  EXPECT_EQ(ScriptCall("setPercent").i(101).on(*brightness), range + "0..100.");
  EXPECT_EQ(ScriptCall("setPercent").f(2.5f).on(*brightness), opw_errors::kNeedsInteger);
  EXPECT_EQ(ScriptCall("selectPercent").on(*brightness), opw_errors::kNoMethodsMatched);
  // The three refused calls since then have left the slider alone.
  EXPECT_EQ(slider->armTick(), 100);
  EXPECT_EQ(ScriptCall("setSource").i(5).on(*brightness), opw_errors::kNeedsKeeper);
  EXPECT_EQ(ScriptCall("apply").i(1).on(*brightness), opw_errors::kApplyNoArguments);
  EXPECT_EQ(ScriptCall("perform").on(*brightness), opw_errors::kNotRecognized);

  ZazOperationsWindow* histogram = open("histogramEqualization");
  // 300 lies above 255. The accepted 7 then shows up in control 1, as the low field is the second
  // control.
  EXPECT_EQ(ScriptCall("setLow").i(300).on(*histogram), range + "0..255");
  EXPECT_EQ(ScriptCall("setLow").i(7).on(*histogram), std::nullopt);
  EXPECT_EQ(controlOf<pf::EntryField>(histogram, 1)->text(), "7");

  ZazOperationsWindow* mirror = open("mirror");
  // A radio button can be selected but not deselected by a script; it goes off when another one is
  // chosen.
  EXPECT_EQ(ScriptCall("deselectVertical").on(*mirror), opw_errors::kNoMethodsMatched);
  EXPECT_EQ(ScriptCall("setVertical").i(1).on(*mirror), opw_errors::kNotRecognized);
  EXPECT_EQ(ScriptCall("selectVertical").on(*mirror), std::nullopt);
  EXPECT_TRUE(controlOf<pf::RadioButton>(mirror, 1)->isSelected());  // the button showing "Horizontal"
  EXPECT_EQ(controlOf<pf::RadioButton>(mirror, 1)->text(), "Horizontal");
}

TEST_F(OperationsWindowRecords, ControlMethodsThenApplyPackTheirValues) {
  ZazOperationsWindow* w = open("threshold");
  // select and deselect take no argument, so even a harmless 1 is refused.
  EXPECT_EQ(ScriptCall("selectSeparateChannels").i(1).on(*w), opw_errors::kSelectCheckbox);
  EXPECT_EQ(ScriptCall("setCrossOver").i(50).on(*w), std::nullopt);
  EXPECT_EQ(ScriptCall("selectSeparateChannels").on(*w), std::nullopt);
  EXPECT_EQ(ScriptCall("apply").on(*w), std::nullopt);
  // Apply packs the fields one after another as text with a closing zero. Slider value 50 becomes
  // "128", which takes four bytes, so the check box's "1" begins at offset 4.
  const WindowArgumentBlock& block = w->argumentBlock();
  EXPECT_STREQ(block.data(), "128");
  EXPECT_STREQ(block.data() + 4, "1");
  EXPECT_EQ(ScriptCall("deselectSeparateChannels").on(*w), std::nullopt);
  EXPECT_FALSE(controlOf<pf::CheckBox>(w, 0)->isSelected());
}

TEST_F(OperationsWindowRecords, PreviewSettersAndTheHiddenPreviewsOfACanvasKind) {
  ZazOperationsWindow* w = open("smooth");
  image_keeper* picture = numberedKeeper(4, 4, {.raw24 = true}).release();
  // The test counts itself as a user of the keeper while it compares pointers, and takes that back
  // at the end.
  picture->otherUsersPlusPlus();
  EXPECT_EQ(ScriptCall("setSource").k(picture).on(*w), std::nullopt);
  EXPECT_EQ(w->sourcePreview().boundKeeper(), picture);
  EXPECT_EQ(ScriptCall("setDestinationImageKeeper").k(picture).on(*w), std::nullopt);
  EXPECT_EQ(w->destinationPreview().boundKeeper(), picture);
  // The name is known, since the error asks for a keeper; it is the second argument that makes the
  // call fail.
  EXPECT_EQ(ScriptCall("setTarget").k(picture).k(picture).on(*w), opw_errors::kNeedsKeeper);

  picture->otherUsersMinusMinus();
}

TEST_F(OperationsWindowRecords, CanvasMethodsThroughTheWindow) {
  image_keeper* picture = numberedKeeper(12, 9, {.raw24 = true}).release();
  // One picture goes through several windows here, so the test holds its own use of it until the
  // last of them is done.
  picture->otherUsersPlusPlus();

  ZazOperationsWindow* rotate = open("rotate");
  auto* turn = dynamic_cast<ZazRotateCanvas*>(rotate->parameterCanvas());
  ASSERT_NE(turn, nullptr);
  // The window's previews are hidden: its canvas answers setSource, which it does not know.
  EXPECT_EQ(ScriptCall("setSource").k(picture).on(*rotate), opw_errors::kNotRecognized);
  EXPECT_NE(rotate->sourcePreview().boundKeeper(), picture);
  // The canvas answers to its own names, with a number on the source, and the call reaches it
  // through the window's callMethod.
  EXPECT_EQ(ScriptCall("setSource1").k(picture).on(*rotate), std::nullopt);
  EXPECT_EQ(turn->sourcePreview()->boundKeeper(), picture);

  ZazOperationsWindow* merger = open("merger");
  auto* merge = dynamic_cast<ZazMergerCanvas*>(merger->parameterCanvas());
  ASSERT_NE(merge, nullptr);
  ScriptCall control("setControl");
  EXPECT_EQ(control.k(picture).on(*merger), std::nullopt);
  EXPECT_EQ(merge->controlPreview()->boundKeeper(), picture);
  // The name without "set" reads the preview back: the result must be the very same keeper, not a
  // copy, and such a call accepts no argument.
  ScriptCall get("control");
  EXPECT_EQ(get.on(*merger), std::nullopt);
  ASSERT_NE(get.result(), nullptr);
  EXPECT_EQ(get.result()->imageKeeper, picture);
  EXPECT_EQ(get.result()->text, "ImageKeeper{inherent}");
  EXPECT_EQ(ScriptCall("whiteSource").i(1).on(*merger), "0 Method requires no arguments.");

  ZazOperationsWindow* cropper = open("cropper");
  auto* crop = dynamic_cast<ZazCropperCanvas*>(cropper->parameterCanvas());
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(ScriptCall("setOrigin").i(10).i(20).on(*cropper), std::nullopt);
  EXPECT_EQ(crop->originXField().text(), "10");
  EXPECT_EQ(crop->originYField().text(), "20");
  // The number of arguments is checked as well as their type; one Integer is not enough for x and
  // y.
  EXPECT_EQ(ScriptCall("setOrigin").i(10).on(*cropper), "0 Set method requires two Integer arguments.");
  // Both arguments are right here, so the refusal comes from the capital S alone.
  EXPECT_EQ(ScriptCall("SetOrigin").i(1).i(2).on(*cropper), opw_errors::kNotRecognized);
  EXPECT_EQ(ScriptCall("apply").on(*cropper), std::nullopt);
  picture->otherUsersMinusMinus();
}

TEST_F(OperationsWindowRecords, TheDispatcherFindsWindowsByClassAndObjectName) {
  ZazOperationsWindow* equalize = open("equalize");
  ZazOperationsWindow* inverse = open("inverse");
  // Two windows of one class are open at the same time, so the calls below show which of them a
  // name reaches.
  ZazOperationsWindow* older = open("threshold");
  ZazOperationsWindow* newer = open("threshold");
  ASSERT_TRUE(equalize && inverse && older && newer);
  // Only the full class name leads to an operation; a part of it gives an empty string.
  EXPECT_EQ(shellServices().operationForScriptClass("ThresholdFilterWindow"), "threshold");
  EXPECT_EQ(shellServices().operationForScriptClass("Threshold"), "");

  // The class name reaches the newer of the two. Once the older one has a name of its own, a call
  // can pick it out.
  EXPECT_EQ(ScriptCall("setCrossOver").i(9).to("ThresholdFilterWindow"), std::nullopt);
  EXPECT_EQ(controlOf<pf::Slider>(newer, 1)->armTick(), 9);
  EXPECT_NE(controlOf<pf::Slider>(older, 1)->armTick(), 9);
  _library->setItemName(older, "first");
  EXPECT_EQ(ScriptCall("setCrossOver").i(11).to("first"), std::nullopt);
  EXPECT_EQ(controlOf<pf::Slider>(older, 1)->armTick(), 11);
  // This error is the window's own, which proves that the call arrived there; the next one comes
  // from the dispatcher, which found no object.
  EXPECT_EQ(ScriptCall("apply").i(3).to("EqualizeEffectWindow"), opw_errors::kApplyNoArguments);
  EXPECT_EQ(ScriptCall("apply").to("NoSuchWindow"), "0 No object matches 'NoSuchWindow'.");
  EXPECT_EQ(inverse->className(), "InverseEffectWindow");
}

TEST_F(OperationsWindowRecords, ScriptNewOpensTheWindowOfTheClassUnderTheObjectName) {
  ASSERT_NE(_exec, nullptr);
  // The event carries the number of a task, which the test takes here and gives back with doneID
  // at the end.
  const std::int32_t task = _exec->getID();
  auto record = std::make_unique<ScriptNewEvent>();
  record->taskId = task;
  record->name = "ThresholdFilterWindow";
  record->className = "operationsWindow";
  record->objectName = "crossing";
  // The future has to be fetched before the record is moved into the post, since the pointer is
  // empty afterwards.
  std::future<bool> done = record->done->get_future();
  _master_postEvent(kEventScriptNewOperation, std::move(record));
  // The event is handled on this very thread, so waiting on the future directly would block for
  // good; pumping lets the handler run.
  pf::test::pump([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000);
  // The pump may also have ended at its time limit, and get() would then hang, so readiness is
  // asked once more.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(done.get());
  ASSERT_EQ(windows().size(), 1u);
  EXPECT_EQ(windows().front()->Kind(), "threshold");
  // The new window is listed under the object name from the event, which is the name the next call
  // uses to reach it.
  EXPECT_EQ(_library->itemName(windows().front()), "crossing");
  EXPECT_EQ(ScriptCall("setCrossOver").i(70).to("crossing"), std::nullopt);
  _exec->doneID(task);
}

TEST_F(OperationsWindowRecords, DeleteFromTheScriptThreadPostsTheClose) {
  ZazOperationsWindow* w = open("soften");
  ASSERT_NE(w, nullptr);
  bool found = false, again = true, none = true;
  // The thread writes to local variables by reference; they are read only after the join, so no
  // lock is needed.
  std::thread script([&] {
    found = closeOperationsWindowNamed("SoftenFilterWindow");
    // Asked once already: not matched again.
    again = closeOperationsWindowNamed("SoftenFilterWindow");
    none = closeOperationsWindowNamed("SharpenFilterWindow");
  });
  // No events run during the join, so it returns only because the close is posted and not waited
  // for by the calls.
  script.join();
  EXPECT_TRUE(found);
  EXPECT_FALSE(again);
  EXPECT_FALSE(none);
  // Nothing happened to the window until the presentation thread ran the close.
  EXPECT_TRUE(_library->contains(w));
  // Now the events run, and the posted close takes the window out of the library.
  pf::test::pump([&] { return !_library->contains(w); }, 5000);
  EXPECT_TRUE(windows().empty());
}

}  // namespace
}  // namespace k5::test
