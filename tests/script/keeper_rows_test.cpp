// The ImageKeeper rows as a script calls them: pixel reads on every plane depth with clamped
// coordinates, blank, merge dark against a smaller source, the painted elements and their size
// bound.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/library.h"
#include "image/image_keeper.h"
#include "script/keeper_rows.h"
#include "script_support.h"

using k5::Bytes;
using k5::image_keeper;
using k5::Words;
using k5test::runScript;

namespace {

// The tests run short scripts against image keepers they build themselves, then check the values
// the script read or the planes it changed. The fixture registers one editor and installs
// giveShown as its imageKeeper action, so EditorWindow.imageKeeper() in a script reaches the
// keeper this pointer names. A test must therefore set the pointer before it runs a script.
// Scripts count rows from the top while the planes are stored bottom row first, and the expected
// values depend on that flip.
image_keeper* shown = nullptr;

std::optional<std::string> giveShown(k5::MethodCall& c) {
  if (!shown) return std::string("0 Editor Window did not have an image keeper.");
  c.giveImageKeeper(shown);
  return std::nullopt;
}

// A keeper held by the test; rows bottom-up as keepers store them.
struct Held {
  Held(int w, int h) : keeper(new image_keeper()) {
    keeper->setWidth(w);
    keeper->setHeight(h);
    // The test counts itself as a user, so the keeper outlives the holds that scripts take and
    // give up. The destructor gives up this hold before it calls release.
    keeper->otherUsersPlusPlus();
  }
  ~Held() {
    keeper->otherUsersMinusMinus();
    image_keeper::release(keeper);
  }
  image_keeper* keeper;
};

class KeeperRows : public ::testing::Test {
 protected:
  // A script finds EditorWindow through the library, so the registry has to be current and hold an
  // editor before the first script runs.
  void SetUp() override {
    previous_ = k5::_library;
    k5::_library = &registry;
    registry.add("editorWindow", &editor);
    k5::installImageKeeperRows();
    ASSERT_TRUE(k5::setMethodAction("ew.imageKeeper", giveShown));
  }
  // Held objects are locals of the test bodies, so they are gone before this runs and are released
  // while the registry is still current.
  void TearDown() override {
    shown = nullptr;
    k5::_library = previous_;
  }
  // Runs the script on the shown keeper k and gives the integer variable v.
  int integer(const std::string& script, const std::string& v = "v") {
    k5test::Outcome out = runScript(script);
    EXPECT_EQ(out.result, "done") << script;
    const k5::ZazToken* t = out.program->findVariable(v);
    // A missing variable gives -1, a value that no expectation here uses.
    return t ? t->intValue : -1;
  }
  k5::library registry;
  // Stands in for an editor window; giveShown does not look at the object, so its address is
  // enough.
  int editor = 0;
  k5::library* previous_ = nullptr;
};

TEST_F(KeeperRows, PixelReadsClampAndCountRowsFromTheTopOnEveryDepth) {
  // Stored bottom row first: pixel (x, row) has red 10·row + x.
  Held p8(3, 2), p24(3, 2), p48(3, 2);
  auto raw8 = std::make_shared<Bytes>(Bytes{0, 1, 2, 10, 11, 12});
  auto palette = std::make_shared<Bytes>(k5::kPaletteSize);
  // The palette is three runs of 256 bytes: the reds, then the greens, then the blues. Index i has
  // red i, green 100 and blue 7, so the paletted keeper shows the same colours as the 24-bit one.
  for (int i = 0; i < 256; ++i) (*palette)[i] = static_cast<std::uint8_t>(i), (*palette)[256 + i] = 100,
                                (*palette)[512 + i] = 7;
  p8.keeper->setRaw8(raw8);
  p8.keeper->setRgb(palette);
  auto raw24 = std::make_shared<Bytes>(18);
  auto raw48 = std::make_shared<Words>(18);
  for (int i = 0; i < 6; ++i) {
    // i / 3 is the stored row and i % 3 the column: i = 5 is row 1, column 2, red 12. In the
    // 48-bit plane that pixel becomes 12 * 257 + 60000 = 63084, which still fits 16 bits.
    int red = 10 * (i / 3) + i % 3;
    (*raw24)[3 * i] = static_cast<std::uint8_t>(red), (*raw24)[3 * i + 1] = 100, (*raw24)[3 * i + 2] = 7;
    (*raw48)[3 * i] = static_cast<std::uint16_t>(red * 257 + 60000 * (i == 5)), (*raw48)[3 * i + 1] = 100,
    (*raw48)[3 * i + 2] = 7;
  }
  p24.keeper->setRaw24(raw24);
  p48.keeper->setRaw48(raw48);
  auto alpha16 = std::make_shared<Words>(6, std::uint16_t{0xABCD});
  p48.keeper->setAlpha16(alpha16);

  // Row 0 of the script is stored row 1, so (0, 0) reads 10 and (1, 1) reads 1. Coordinates
  // outside go to the nearest edge: (7, 1) reads column 2 of the bottom row, red 2, and (0, 12)
  // reads the bottom row, red 0.
  struct Case {
    int x, y, red;
  } cases[] = {{0, 0, 10}, {2, 0, 12}, {1, 1, 1}, {-5, 0, 10}, {7, 1, 2}, {0, 12, 0}, {-5, -3, 10}};
  for (image_keeper* k : {p8.keeper, p24.keeper}) {
    shown = k;
    for (const Case& c : cases) {
      std::string at = "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ");";
      EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelRed" + at), c.red) << c.x << "," << c.y;
      // The weights 11, 16 and 5 add up to 32, hence the shift by 5. Red 10 gives 110 + 1600 + 35
      // = 1745, and 1745 >> 5 is 54.
      EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelGray" + at), (11 * c.red + 16 * 100 + 5 * 7) >> 5);
    }
    EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelGreen(0, 0);"), 100);
    EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelBlue(0, 0);"), 7);
    EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelAlpha(0, 0);"), 255);  // no alpha plane
    EXPECT_EQ(integer("v = EditorWindow.imageKeeper().depth();"), 8);
  }
  shown = p48.keeper;
  // Colour from a 48-bit plane comes back with its full 16 bits, whereas the alpha read below
  // gives the high byte of 0xABCD.
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelRed(2, 0);"), 12 * 257 + 60000);
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelRed(0, 1);"), 0);
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelAlpha(1, 1);"), 0xAB);
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().depth();"), 16);
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().alphaDepth();"), 16);
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().width() * 10 + EditorWindow.imageKeeper().height();"), 32);

  // A keeper with a size but no planes reads as black and opaque.
  Held none(3, 2);
  shown = none.keeper;
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelRed(1, 1) + EditorWindow.imageKeeper().pixelGray(0, 0);"), 0);
  EXPECT_EQ(integer("v = EditorWindow.imageKeeper().pixelAlpha(1, 1);"), 255);
}

TEST_F(KeeperRows, BlankClearsColourAndMakesAlphaOpaque) {
  Held h(2, 2);
  // The fills 9 and 3 differ from the expected 0 and 255, so a plane left untouched would be
  // noticed.
  h.keeper->setRaw24(std::make_shared<Bytes>(12, std::uint8_t{9}));
  h.keeper->setAlpha8(std::make_shared<Bytes>(4, std::uint8_t{3}));
  shown = h.keeper;
  EXPECT_EQ(runScript("EditorWindow.imageKeeper().blank();").result, "done");
  EXPECT_EQ(*h.keeper->raw24(), Bytes(12, 0));
  EXPECT_EQ(*h.keeper->alpha8(), Bytes(4, 255));
}

TEST_F(KeeperRows, MergeDarkBlendsTowardsTheDarkerOnlyWhereTheSourceHasPixels) {
  Held source(1, 1);
  // Against a destination of 45 the three channels are darker, lighter and equal, so only the
  // first may change. At 50 percent it goes half way from 45 to 0, and 22.5 is cut to 22.
  source.keeper->setRaw24(std::make_shared<Bytes>(Bytes{0, 200, 45}));
  struct Case {
    int percent;
    Bytes first;  // the first pixel afterwards; the others stay 45
  } cases[] = {{100, {0, 45, 45}}, {50, {22, 45, 45}}, {0, {45, 45, 45}}};
  for (const Case& c : cases) {
    Held destination(2, 2);
    destination.keeper->setRaw24(std::make_shared<Bytes>(12, std::uint8_t{45}));
    k5::mergeDark(*destination.keeper, *source.keeper, c.percent, false);
    Bytes expected(12, 45);
    std::copy(c.first.begin(), c.first.end(), expected.begin());
    EXPECT_EQ(*destination.keeper->raw24(), expected) << c.percent;
  }
  // White first, and a source of 48 bits only read by its high bytes.
  Held deep(1, 1);
  // The high bytes are 0x10, 0xFF and 0x80. The source covers one of the two pixels, so the 255s
  // expected in the other can come only from whitening the destination first.
  deep.keeper->setRaw48(std::make_shared<Words>(Words{0x1000, 0xFFFF, 0x8000}));
  Held destination(1, 2);
  destination.keeper->setRaw8(std::make_shared<Bytes>(Bytes{0, 0}));
  k5::mergeDark(*destination.keeper, *deep.keeper, 100, true);
  EXPECT_EQ(*destination.keeper->raw24(), (Bytes{0x10, 0xFF, 0x80, 255, 255, 255}));
  EXPECT_FALSE(destination.keeper->raw8());
}

// The copy must keep its 45 while the shown keeper is blanked, which shows that copyOf shares no
// plane with it. White and 45 blended half way give (255 + 45) / 2 = 150.
TEST_F(KeeperRows, MergeDarkRowsTakeTheSourceFromTheScript) {
  Held h(2, 1);
  h.keeper->setRaw24(std::make_shared<Bytes>(6, std::uint8_t{45}));
  shown = h.keeper;
  // Keepers are targets only as results, never as variables; as arguments variables serve.
  EXPECT_EQ(runScript("c = EditorWindow.imageKeeper().copyOf(); EditorWindow.imageKeeper().blank();"
                      "EditorWindow.imageKeeper().mergeDark(c, 50, 1);").result,
            "done");
  EXPECT_EQ(*h.keeper->raw24(), Bytes(6, 150));  // white blended half way to the copy's 45
  EXPECT_EQ(runScript("c = EditorWindow.imageKeeper().copyOf(); EditorWindow.imageKeeper().mergeDark(c, 100);").result,
            "done");
  EXPECT_EQ(*h.keeper->raw24(), Bytes(6, 150));
}

TEST_F(KeeperRows, PaintRowsDrawIntoTheTwentyFourBitPlaneWithinABoundedSize) {
  Held h(9, 9);
  h.keeper->setRaw8(std::make_shared<Bytes>(81, std::uint8_t{0}));
  shown = h.keeper;
  EXPECT_EQ(runScript("EditorWindow.imageKeeper().paintStar(4, 2, 3, 1, 255, 128, 0);").result, "done");
  // Painting replaces the 8-bit plane with a 24-bit one, so the old plane must be gone afterwards.
  ASSERT_TRUE(h.keeper->raw24());
  EXPECT_FALSE(h.keeper->raw8());
  // Script row 2 from the top is stored row 6.
  const Bytes& p = *h.keeper->raw24();
  // With nine rows, row 2 from the top is stored row 9 - 1 - 2 = 6, so pixel (4, 2) starts at byte
  // 3 * 58 = 174.
  std::size_t centre = 3 * (6 * 9 + 4);
  EXPECT_EQ(p[centre], 255);
  EXPECT_EQ(p[centre + 1], 128);
  EXPECT_EQ(p[centre + 2], 0);
  EXPECT_EQ(p[3 * (2 * 9 + 4)], 0);  // the mirrored row stays dark
  for (const char* row : {"EditorWindow.imageKeeper().paintStar(4, 4, 2, 0, 9, 9, 9);", "EditorWindow.imageKeeper().paintPulsar(4, 4, 3, 0.5, 9, 9, 9);",
                          "EditorWindow.imageKeeper().paintRadialStar(4, 4, 3, 0.5, 1.5, 2, 9, 9, 9);",
                          "EditorWindow.imageKeeper().paintSphere(4, 4, 3, 2, 1, 9, 9, 9, 0.5);", "EditorWindow.imageKeeper().paintLoop(4, 4, 3, 0.5, 9, 9, 9, 0.5);"})
    EXPECT_EQ(runScript(row).result, "done") << row;
  // 4·s² beyond 64 times the 81 pixels.
  std::string huge = runScript("EditorWindow.imageKeeper().paintStar(1, 1, 37, 0, 9, 9, 9);").result;
  EXPECT_NE(huge.find("Pattern size too large for this image."), std::string::npos) << huge;
  // The limit is 64 * 81 = 5184. Size 37 gives 4 * 1369 = 5476 and is refused, while 36 gives
  // exactly 5184 and is accepted.
  EXPECT_EQ(runScript("EditorWindow.imageKeeper().paintSphere(1, 1, 36, 0, 0, 9, 9, 9, 1.0);").result, "done");
}

}  // namespace
