// The parameter canvases' script methods and their part of the operation window's record, carried
// out on previews by keeper slot as each canvas class binds them: setters, getters, the cropper's
// origin, the error texts, and the previews' records in slot order.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/library.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "opwindows/canvas_method_table.h"
#include "opwindows/operation_scripting.h"
#include "opwindows/parameter_canvas_scripts.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"
#include "script/program.h"
#include "script/token.h"
#include "support/test_keepers.h"

namespace k5::test {
namespace {

// The fixture builds four previews and two origin fields on one client canvas, and three numbered
// pictures to put in them. A test sends a method name and arguments through call(), which hands
// the widgets over as CanvasParts. It then reads what changed through shown(), the fields' texts
// or result.
class CanvasScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is a member of the fixture, so the global pointer is good only as long as the
    // test object. TearDown sets it back to null after everything else has gone.
    _library = &registry;
    installImageServices();
    installDisplayServices();
    frame = std::make_unique<pf::Frame>(5400, nullptr, pf::Rect{10, 10, 420, 300}, "canvas");
    client = std::make_unique<pf::Canvas>(101, frame.get());
    frame->setClient(client.get());
    makePreviews(previews);
    originX = std::make_unique<pf::EntryField>(109, client.get(), pf::Rect{245, 64, 60, 25});
    originY = std::make_unique<pf::EntryField>(110, client.get(), pf::Rect{312, 64, 60, 25});
    frame->show();
    pf::test::pump(5);
    for (int i = 0; i < 3; ++i) {
      // Widths are 6, 7 and 8 for pictures 0, 1 and 2, so an image read back from a record can be
      // told by its width. The unique_ptr gives up ownership here, and the extra use count stands
      // for the fixture's own hold.
      pictures.push_back(numberedKeeper(6 + i, 5, {.raw24 = true}, i).release());
      pictures.back()->otherUsersPlusPlus();
    }
  }
  // The order matters: children go before their parents, so previews and fields are destroyed
  // first, then the client canvas, then the frame. The pictures come last, when no preview here
  // still shows them. Giving back the use count before release() undoes the hold that SetUp took.
  void TearDown() override {
    program.freeLooseTokens();
    previews.clear();
    spare.clear();
    originX.reset();
    originY.reset();
    client.reset();
    frame.reset();
    pf::test::pump(5);
    for (image_keeper* k : pictures) {
      k->otherUsersMinusMinus();
      image_keeper::release(k);
    }
    _library = nullptr;
  }
  // Slot n gets id 102 + n and starts at x = 20 + 80 * n, so slot 3 has id 105 at x = 260. The
  // record test calls this a second time for a spare set with the same ids under the same client.
  void makePreviews(std::vector<std::unique_ptr<image_view_canvas>>& into) {
    for (int slot = 0; slot < 4; ++slot) {
      into.push_back(std::make_unique<image_view_canvas>(102 + slot, client.get(), client.get(),
                                                          pf::Rect{20 + 80 * slot, 20, 70, 70}));
      into.back()->setIs7070(1);
      into.back()->showImage(1);
    }
  }
  // The pointers are borrowed, and the index in the vector is the slot number by which the methods
  // address a preview. The fixture must therefore keep its previews in the order they were made.
  CanvasParts parts() const {
    CanvasParts p;
    for (auto& v : previews) p.previews.push_back(v.get());
    p.originX = originX.get();
    p.originY = originY.get();
    return p;
  }

  // A call with arguments: image keepers by picture number, integers, reals.
  struct Arg {
    // 'k' takes a picture by its index in pictures (0 to 2), 'i' makes an integer token, and any
    // other letter makes a real from the whole number in value.
    char type;
    int value;
  };
  // Returns no value on success and the error text on refusal. Each argument gives one token and
  // one letter of types at the same position, so {{'k', 1}, {'k', 2}} goes in as two tokens with
  // "kk". The vector tokens owns the arguments and frees them on return; a getter's answer is read
  // from result afterwards.
  std::optional<std::string> call(const char* canvasClass, const char* name, std::vector<Arg> args = {}) {
    ZazToken method;
    method.setKind(TokenKind::Identifier);
    method.text = name;
    std::vector<std::unique_ptr<ZazToken>> tokens;
    std::vector<ZazToken*> raw;
    std::string types;
    for (Arg a : args) {
      auto t = std::make_unique<ZazToken>();
      if (a.type == 'k') {
        t->setKind(TokenKind::ImageKeeper);
        t->setImageKeeperValue(pictures[static_cast<std::size_t>(a.value)]);
      } else if (a.type == 'i') {
        t->setIntValue(a.value);
      } else {
        t->setFloatValue(static_cast<float>(a.value));
      }
      types += a.type;
      raw.push_back(t.get());
      tokens.push_back(std::move(t));
    }
    // Cleared before each call, so that a getter's token from an earlier call can't be mistaken
    // for this one's answer.
    result = nullptr;
    return callCanvasMethod(canvasClass, parts(), program, &result, method, raw, types);
  }
  image_keeper* shown(int slot) const { return previews[static_cast<std::size_t>(slot)]->boundKeeper(); }

  library registry;
  std::unique_ptr<pf::Frame> frame;
  std::unique_ptr<pf::Canvas> client;
  std::vector<std::unique_ptr<image_view_canvas>> previews, spare;
  std::unique_ptr<pf::EntryField> originX, originY;
  std::vector<image_keeper*> pictures;
  ZazProgram program{""};
  ZazToken* result = nullptr;
};

TEST_F(CanvasScripts, MergerSettersAndGetters) {
  EXPECT_EQ(call("ZazMergerCanvas", "setControl", {{'k', 0}}), std::nullopt);
  // The control picture lives in slot 3; the checks below put the two sources in slots 1 and 2 and
  // the destination in slot 0.
  EXPECT_EQ(shown(3), pictures[0]);
  EXPECT_EQ(call("ZazMergerCanvas", "control"), std::nullopt);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->kind, TokenKind::ImageKeeper);
  EXPECT_EQ(result->imageKeeper, pictures[0]);
  EXPECT_EQ(result->text, "ImageKeeper{inherent}");
  // A getter refuses arguments instead of ignoring them.
  EXPECT_EQ(call("ZazMergerCanvas", "whiteSource", {{'i', 1}}), canvas_errors::kNoArguments);
  EXPECT_EQ(call("ZazMergerCanvas", "setSources", {{'k', 1}}), canvas_errors::kTwoKeepers);
  EXPECT_EQ(call("ZazMergerCanvas", "setSourceImageKeepers", {{'k', 1}, {'k', 2}}), std::nullopt);
  EXPECT_EQ(shown(1), pictures[1]);
  EXPECT_EQ(shown(2), pictures[2]);
  EXPECT_EQ(call("ZazMergerCanvas", "setDestinationSource", {{'k', 2}}), std::nullopt);
  EXPECT_EQ(shown(0), pictures[2]);
  EXPECT_EQ(call("ZazMergerCanvas", "sourceB"), std::nullopt);
  EXPECT_EQ(result->imageKeeper, pictures[2]);
  // An argument of the wrong type gets the same text as one keeper too few would suggest, and the
  // refusal leaves slot 3 with the picture set at the start.
  EXPECT_EQ(call("ZazMergerCanvas", "setControl", {{'i', 3}}), canvas_errors::kOneKeeper);
  EXPECT_EQ(shown(3), pictures[0]);
  // Method names are matched by case: "control" was answered above, "Control" is unknown.
  EXPECT_EQ(call("ZazMergerCanvas", "Control"), opw_errors::kNotRecognized);
}

TEST_F(CanvasScripts, ChannelCanvasesRotateAndDisplacement) {
  EXPECT_EQ(call("ZazMergeCanvas", "setSources", {{'k', 0}, {'k', 1}}), canvas_errors::kThreeKeepers);
  EXPECT_EQ(call("ZazMergeCanvas", "setSources", {{'k', 0}, {'k', 1}, {'k', 2}}), std::nullopt);
  EXPECT_EQ(shown(1), pictures[0]);
  EXPECT_EQ(shown(3), pictures[2]);
  // Setting one channel replaces slot 3 alone, which held pictures[2] after the joint call.
  EXPECT_EQ(call("ZazMergeCanvas", "setBlueSourceImageKeeper", {{'k', 0}}), std::nullopt);
  EXPECT_EQ(shown(3), pictures[0]);
  EXPECT_EQ(call("ZazMergeCanvas", "target"), opw_errors::kNotRecognized);  // setters only

  EXPECT_EQ(call("ZazSeparateCanvas", "setSource", {{'k', 1}}), std::nullopt);
  EXPECT_EQ(shown(0), pictures[1]);
  // The same keeper may be given for several destinations; here one picture is shown in three
  // previews at once.
  EXPECT_EQ(call("ZazSeparateCanvas", "setDestinations", {{'k', 2}, {'k', 2}, {'k', 2}}), std::nullopt);
  EXPECT_EQ(shown(2), pictures[2]);
  EXPECT_EQ(call("ZazSeparateCanvas", "setGreenDestination", {{'f', 1}}), canvas_errors::kOneKeeper);

  EXPECT_EQ(call("ZazRotateCanvas", "setSource1", {{'k', 0}}), std::nullopt);
  EXPECT_EQ(shown(1), pictures[0]);
  // Names belong to the canvas class: setSource works for the separating canvas but is unknown to
  // the rotating one, which answers to setSource1.
  EXPECT_EQ(call("ZazRotateCanvas", "setSource", {{'k', 0}}), opw_errors::kNotRecognized);
  EXPECT_EQ(call("ZazRotateCanvas", "setTarget", {{'k', 0}}), opw_errors::kNotRecognized);
  for (const char* displacement : {"ZazOffsetDisplaceCanvas", "ZazRadialDisplaceCanvas"})
    EXPECT_EQ(call(displacement, "setSource", {{'k', 0}}), opw_errors::kNotRecognized);
}

TEST_F(CanvasScripts, CropperOriginAndPreviews) {
  EXPECT_EQ(call("ZazCropperCanvas", "setOrigin", {{'i', 10}, {'i', 20}}), std::nullopt);
  EXPECT_EQ(originX->text(), "10");
  EXPECT_EQ(originY->text(), "20");
  EXPECT_EQ(call("ZazCropperCanvas", "setOrigin", {{'i', 10}}), canvas_errors::kTwoIntegers);
  EXPECT_EQ(call("ZazCropperCanvas", "SetOrigin", {{'i', 1}, {'i', 2}}), opw_errors::kNotRecognized);
  // A negative origin is written into the field as it stands, with no clamping at this stage.
  EXPECT_EQ(call("ZazCropperCanvas", "setOriginY", {{'i', -7}}), std::nullopt);
  EXPECT_EQ(originY->text(), "-7");
  // A real is refused even when its value is whole, and the X field keeps the "10" from the first
  // call.
  EXPECT_EQ(call("ZazCropperCanvas", "setOriginX", {{'f', 3}}), canvas_errors::kOneInteger);
  EXPECT_EQ(originX->text(), "10");
  EXPECT_EQ(call("ZazCropperCanvas", "setSource", {{'k', 1}}), std::nullopt);
  EXPECT_EQ(call("ZazCropperCanvas", "sourceImageKeeper"), std::nullopt);
  EXPECT_EQ(result->imageKeeper, pictures[1]);
  // The destination shows its placeholder: the getter gives that.
  EXPECT_EQ(call("ZazCropperCanvas", "destination"), std::nullopt);
  ASSERT_NE(result->imageKeeper, nullptr);
  EXPECT_TRUE(result->imageKeeper->isQZ());
}

TEST_F(CanvasScripts, PreviewRecordsInSlotOrder) {
  // Slots 0 and 3 get images while 1 and 2 keep their placeholders, so the round trip shows that
  // positions survive gaps.
  previews[0]->setImageKeeper(pictures[0], 0);
  previews[3]->setImageKeeper(pictures[2], 0);
  std::vector<image_view_canvas*> from;
  for (auto& p : previews) from.push_back(p.get());
  std::FILE* f = std::tmpfile();
  registry.clearSignatures();
  EXPECT_EQ(saveCanvasPreviewsAt(f, from), 1);
  registry.clearSignatures();
  // The same stream is written and then read, which C allows only with a repositioning call in
  // between; it also brings the reader back to the start.
  std::rewind(f);
  makePreviews(spare);
  std::vector<image_view_canvas*> to;
  for (auto& p : spare) to.push_back(p.get());
  EXPECT_EQ(loadCanvasPreviewsAt(f, to), 1);
  std::fclose(f);
  ASSERT_NE(spare[0]->boundKeeper(), nullptr);
  // Pictures 0 and 2 are 6 + 0 and 6 + 2 wide, so 6 and 8 show that each came back to its own
  // slot.
  EXPECT_EQ(spare[0]->boundKeeper()->width(), 6);
  EXPECT_EQ(spare[3]->boundKeeper()->width(), 8);
  EXPECT_TRUE(spare[1]->boundKeeper()->isQZ());
  // A record cut short reads as far as it holds, and says so.
  std::FILE* empty = std::tmpfile();
  EXPECT_EQ(loadCanvasPreviewsAt(empty, to), 0);
  std::fclose(empty);
}

}  // namespace
}  // namespace k5::test
