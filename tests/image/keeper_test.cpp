#include "image/image_keeper.h"

#include <gtest/gtest.h>

#include "core/library.h"
#include "fakes.h"

using namespace k5;
using k5test::FakeCanvas;
using k5test::FakeUser;

namespace {

// A w × h keeper holding the given planes.
void fill(image_keeper& k, int w, int h, const Planes& p) {
  k.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
}

Planes rgbImage(int w, int h) {
  Planes p;
  p.raw24 = std::make_shared<Bytes>(static_cast<std::size_t>(w * h * 3));
  for (int i = 0; i < w * h * 3; ++i) (*p.raw24)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
  return p;
}

}  // namespace

TEST(Keeper, ANewKeeperIsEmptyAndCountsItsHolders) {
  library lib;
  _library = &lib;
  {
    image_keeper k;
    EXPECT_EQ(lib.itemByClass("imageKeeper"), &k);
    EXPECT_EQ(k.width(), 0);
    EXPECT_FALSE(k.hasColourPlane());
    EXPECT_EQ(k.numberOfUsers(), 0);
    k.otherUsersMinusMinus();
    EXPECT_EQ(k.numberOfUsers(), 0);
    FakeCanvas c;
    k.registerMe(&c);
    k.registerMe(&c);
    k.otherUsersPlusPlus();
    EXPECT_EQ(k.numberOfUsers(), 2);
  }
  EXPECT_EQ(lib.itemByClass("imageKeeper"), nullptr);
  _library = nullptr;
}

TEST(Keeper, ReleaseDestroysAnIdleKeeperAndDefersABusyOne) {
  auto* idle = new image_keeper;
  EXPECT_TRUE(image_keeper::release(idle));
  auto* busy = new image_keeper;
  busy->setBusy(true);
  EXPECT_FALSE(image_keeper::release(busy));
  EXPECT_EQ(busy->disposeWhenDone(), 1);
  delete busy;
}

TEST(Keeper, PullingNormalisesTheRectangle) {
  image_keeper k;
  fill(k, 100, 80, rgbImage(100, 80));
  FakeUser u;
  k.giveMeRaster(&u, 0, 0, 0, 0);
  k.giveMeRaster(&u, 5, 5, 5000, 5000);
  k.giveMeRaster(&u, -3, -1, 10, 10);
  ASSERT_EQ(u.received.size(), 3u);
  EXPECT_EQ(u.received[0].x2, 99);
  EXPECT_EQ(u.received[0].y2, 79);
  EXPECT_EQ(u.received[1].x1, 5);
  EXPECT_EQ(u.received[1].x2, 99);
  EXPECT_EQ(u.received[1].y2, 79);
  EXPECT_EQ(u.received[2].x1, 0);
  EXPECT_EQ(u.received[2].y1, 0);
}

TEST(Keeper, IntakeKeepsMarksFromUsersAndDropsThemFromCanvases) {
  image_keeper k;
  Planes marked = rgbImage(4, 4);
  marked.raw8 = std::make_shared<Bytes>(16, 1);
  marked.rgb = greyRamp();
  fill(k, 4, 4, marked);
  ASSERT_TRUE(k.raw8());
  FakeUser sender;
  k.putRaster(&sender, 0, 0, 3, 3, 4, 4, rgbImage(4, 4), true);
  EXPECT_TRUE(k.raw8()) << "an operation's result keeps the marking plane";
  EXPECT_TRUE(k.rgb());
  FakeCanvas canvas;
  k.putRaster(&canvas, 0, 0, 3, 3, 4, 4, rgbImage(4, 4), true);
  EXPECT_FALSE(k.raw8()) << "a canvas's drawing without marks drops them";
  EXPECT_FALSE(k.rgb());
}

TEST(Keeper, IntakeCopiesRowsResizesAndNotifiesEveryoneButTheSender) {
  image_keeper k;
  fill(k, 100, 100, rgbImage(100, 100));
  int changes = k.geometryChanges();
  FakeUser sender, other;
  FakeCanvas plain, editor, thumbs;
  editor.inEditor = true;
  thumbs.placeholderView = true;
  k.registerMe(&sender);
  k.registerMe(&other);
  k.registerMe(&plain);
  k.registerMe(&editor);
  k.registerMe(&thumbs);
  Planes big = rgbImage(200, 100);
  k.putRaster(&sender, 0, 0, 199, 99, 200, 100, big, false);
  EXPECT_EQ(k.width(), 200);
  EXPECT_EQ(k.geometryChanges(), changes + 1);
  EXPECT_NE(k.raw24(), big.raw24) << "not adopted: copied";
  EXPECT_EQ(*k.raw24(), *big.raw24);
  EXPECT_TRUE(sender.received.empty());
  EXPECT_EQ(other.received.size(), 1u);
  EXPECT_EQ(plain.received.size(), 1u);
  EXPECT_EQ(thumbs.received.size(), 1u);
  EXPECT_EQ(editor.received.size(), 0u) << "an editor's canvas remaps after a size change";
  EXPECT_EQ(editor.remaps, 1);

  // Not adopted and not larger: only the rows y1..y2 are copied.
  Planes stripe = rgbImage(200, 100);
  std::fill(stripe.raw24->begin(), stripe.raw24->end(), 9);
  auto before = *k.raw24();
  k.putRaster(&sender, 0, 10, 5, 11, 200, 100, stripe, false);
  const Bytes& after = *k.raw24();
  for (std::size_t i = 0; i < after.size(); ++i) {
    std::size_t row = i / (200 * 3);
    ASSERT_EQ(after[i], row == 10 || row == 11 ? 9 : before[i]) << i;
  }
  // An intake without a size does not count as a change of geometry.
  int now = k.geometryChanges();
  k.putRaster(&sender, 0, 0, 0, 0, 0, 0, Planes{}, true);
  EXPECT_EQ(k.geometryChanges(), now);
}

TEST(Keeper, ASnapshotNeverChangesUnderItsReader) {
  image_keeper k;
  fill(k, 10, 10, rgbImage(10, 10));
  Plane8 snapshot = k.raw24();  // what an operation worker holds
  Bytes copy = *snapshot;
  Planes paint = rgbImage(10, 10);
  std::fill(paint.raw24->begin(), paint.raw24->end(), 1);
  k.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 9, 9, 10, 10, paint, false);
  EXPECT_EQ(*snapshot, copy);
  EXPECT_EQ((*k.raw24())[0], 1);
  (*k.mutableRaw24())[0] = 2;
  EXPECT_EQ(*snapshot, copy);
}

struct DepthCase {
  const char* name;
  bool raw8, raw24, raw48;
  void (image_keeper::*convert)();
  bool wantRaw8, wantRaw24, wantRaw48;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class DepthConversions : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthConversions, KeepTheRightPlanes) {
  const DepthCase& c = GetParam();
  image_keeper k;
  Planes p;
  if (c.raw8) {
    p.raw8 = std::make_shared<Bytes>(6, 5);
    p.rgb = std::make_shared<Bytes>(kPaletteSize, 0);
    (*p.rgb)[5] = 10, (*p.rgb)[256 + 5] = 20, (*p.rgb)[512 + 5] = 30;
  }
  if (c.raw24) p.raw24 = std::make_shared<Bytes>(18, 200);
  if (c.raw48) p.raw48 = std::make_shared<Words>(18, 0x1234);
  fill(k, 3, 2, p);
  FakeUser u;
  k.registerMe(&u);
  (k.*c.convert)();
  EXPECT_EQ(static_cast<bool>(k.raw8()), c.wantRaw8);
  EXPECT_EQ(static_cast<bool>(k.raw24()), c.wantRaw24);
  EXPECT_EQ(static_cast<bool>(k.raw48()), c.wantRaw48);
  if (k.raw8()) {
    EXPECT_TRUE(k.rgb());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keeper, DepthConversions,
    ::testing::Values(DepthCase{"Only24From8", true, false, false, &image_keeper::only24, false, true, false},
                      DepthCase{"Only24From48KeepsMarks", true, false, true, &image_keeper::only24, true, true, false},
                      DepthCase{"Only48From24", false, true, false, &image_keeper::only48, false, false, true},
                      DepthCase{"Only48From8", true, false, false, &image_keeper::only48, false, false, true},
                      DepthCase{"Only8gsFrom24", false, true, false, &image_keeper::only8gs, true, false, false},
                      DepthCase{"Only8gsOn8KeepsIndices", true, false, false, &image_keeper::only8gs, true, false, false},
                      DepthCase{"Only24or48Keeps48", false, false, true, &image_keeper::only24or48, false, false, true},
                      DepthCase{"NothingOnAnEmptyKeeper", false, false, false, &image_keeper::only24, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keeper, ConversionValues) {
  image_keeper k;
  Planes p;
  p.raw8 = std::make_shared<Bytes>(1, 5);
  p.rgb = std::make_shared<Bytes>(kPaletteSize, 0);
  (*p.rgb)[5] = 10, (*p.rgb)[256 + 5] = 20, (*p.rgb)[512 + 5] = 30;
  fill(k, 1, 1, p);
  k.only48();
  EXPECT_EQ(*k.raw48(), (Words{10 * 257, 20 * 257, 30 * 257}));
  k.only24();
  EXPECT_EQ(*k.raw24(), (Bytes{10, 20, 30}));
  k.only8gs();
  EXPECT_EQ((*k.raw8())[0], greyOf(10, 20, 30));
  EXPECT_EQ((*k.rgb())[77], 77);

  image_keeper g;
  Planes q;
  q.raw8 = std::make_shared<Bytes>(1, 5);
  q.rgb = std::make_shared<Bytes>(*p.rgb);
  fill(g, 1, 1, q);
  g.only8gs();
  EXPECT_EQ((*g.raw8())[0], 5) << "an 8-bit image keeps its indices";
  EXPECT_EQ((*g.rgb())[5], greyOf(10, 20, 30));
  EXPECT_EQ((*g.rgb())[256 + 5], greyOf(10, 20, 30));
}

TEST(Keeper, ReductionTo8BitsKeepsFewColoursExactly) {
  image_keeper k;
  Planes p;
  p.raw24 = std::make_shared<Bytes>(Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0});
  fill(k, 2, 2, p);
  FakeUser u;
  k.registerMe(&u);
  ASSERT_TRUE(k.only8());
  ASSERT_TRUE(k.raw8());
  EXPECT_FALSE(k.raw24());
  const Bytes& pal = *k.rgb();
  auto colour = [&](int i) {
    int idx = (*k.raw8())[static_cast<std::size_t>(i)];
    return std::tuple<int, int, int>(pal[idx], pal[256 + idx], pal[512 + idx]);
  };
  EXPECT_EQ(colour(0), std::make_tuple(255, 0, 0));
  EXPECT_EQ(colour(1), std::make_tuple(0, 255, 0));
  EXPECT_EQ(colour(2), std::make_tuple(0, 0, 255));
  EXPECT_EQ((*k.raw8())[0], (*k.raw8())[3]);
  EXPECT_FALSE(u.received.empty());

  image_keeper eight;
  Planes q;
  q.raw8 = std::make_shared<Bytes>(4, 1);
  q.rgb = greyRamp();
  fill(eight, 2, 2, q);
  FakeUser v;
  eight.registerMe(&v);
  EXPECT_TRUE(eight.assure8());
  EXPECT_TRUE(v.received.empty()) << "an 8-bit image is left alone and nothing is pushed";
}

TEST(Keeper, CloneWithAndWithoutPixels) {
  image_keeper k;
  Planes p = rgbImage(4, 3);
  p.alpha8 = std::make_shared<Bytes>(12, 100);
  (*p.alpha8)[0] = 7;
  fill(k, 4, 3, p);
  k.setImageName("cat");
  k.setFileName("/pics/cat.bmp");

  image_keeper full;
  full.clone(k, true, true);
  EXPECT_EQ(*full.raw24(), *k.raw24());
  EXPECT_EQ(*full.alpha8(), *k.alpha8());
  EXPECT_EQ(full.shadowName(), "Unnamed");
  EXPECT_EQ(full.fileName(), "/pics/cat.bmp");

  image_keeper opaque;
  opaque.clone(k, true, false);
  EXPECT_EQ(*opaque.alpha8(), Bytes(12, 255));

  image_keeper mask;
  mask.clone(k, false, false);
  ASSERT_TRUE(mask.raw8());
  EXPECT_FALSE(mask.raw24());
  EXPECT_EQ(*mask.raw8(), *k.alpha8());
  EXPECT_EQ(*mask.alpha8(), Bytes(12, 255));

  image_keeper noAlpha;
  fill(noAlpha, 4, 3, rgbImage(4, 3));
  image_keeper opacity;
  opacity.clone(noAlpha, false, false);
  ASSERT_TRUE(opacity.raw48()) << "an image without opacity is opaque: a white picture";
  EXPECT_EQ(*opacity.raw48(), Words(36, 65535));

  image_keeper marked;
  Planes m = rgbImage(2, 1);
  m.raw8 = std::make_shared<Bytes>(Bytes{0, 1});
  m.rgb = greyRamp();
  m.alpha8 = std::make_shared<Bytes>(2, 255);
  fill(marked, 2, 1, m);
  image_keeper markedCopy;
  markedCopy.clone(marked, true, true);
  EXPECT_EQ(*markedCopy.alpha8(), (Bytes{0, 255})) << "unmarked pixels become transparent";
  EXPECT_EQ(*marked.alpha8(), (Bytes{255, 255})) << "the original is not touched";
}

TEST(Keeper, PlaceholderAndItsDoubleSizeView) {
  image_keeper k;
  k.beQZ(false);
  EXPECT_TRUE(k.isQZ());
  EXPECT_EQ(k.width(), 70);
  EXPECT_EQ(k.raw8()->size(), 140u * 140u);
  for (auto v : *k.raw8()) ASSERT_TRUE(v >= 160 && v <= 239);
  FakeCanvas big;
  big.placeholderSize = 140;
  k.giveMeRaster(&big, 0, 0, 0, 0, 0);
  ASSERT_EQ(big.received.size(), 1u);
  EXPECT_EQ(big.received[0].width, 140);
  EXPECT_EQ(big.received[0].x2, 139);
  k.beQZ(true);  // already the placeholder: nothing happens
  EXPECT_TRUE(k.isQZ());

  image_keeper pushed;
  FakeCanvas c;
  pushed.registerMe(&c);
  pushed.beQZ(true);
  EXPECT_FALSE(pushed.isQZ());
  EXPECT_EQ(c.received.size(), 1u);
}

TEST(Keeper, CloseImageLetsEveryOtherCanvasGo) {
  image_keeper k;
  FakeCanvas a, b, c, d;
  for (auto* x : {&a, &b, &c, &d}) k.registerMe(x);
  k.closeImage(&c);
  ASSERT_EQ(k.canvases().size(), 1u);
  EXPECT_EQ(k.canvases()[0], &c);
}

TEST(Keeper, AlphaPlanesAndSmallSetters) {
  image_keeper k;
  fill(k, 4, 3, rgbImage(4, 3));
  k.createAlpha("Full");
  EXPECT_FALSE(k.alpha8());
  k.createAlpha("full");
  EXPECT_EQ(*k.alpha8(), Bytes(12, 255));
  k.onlyAlpha16();
  EXPECT_FALSE(k.alpha8());
  EXPECT_EQ(*k.alpha16(), Words(12, 65535));
  k.onlyAlpha8();
  EXPECT_EQ(*k.alpha8(), Bytes(12, 255));

  image_keeper s;
  s.setWidth(100);
  EXPECT_EQ(s.geometryChanges(), 0);
  s.setWidth(120);
  EXPECT_EQ(s.geometryChanges(), 1);
  FakeCanvas c;
  s.registerMe(&c);
  s.setPercent(40);
  EXPECT_EQ(c.percent, 40);
  s.doAction("SAVE");  // not an action: nothing happens
  s.doAction("needsResizeAll");
  EXPECT_EQ(c.resizes, 1);
}
