// The canvas, editor and image holder records: their bytes, their round trips and what damaged or
// hostile records do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/library.h"
#include "display/canvas/canvas_record.h"
#include "display/editor/editor_record.h"
#include "display/viewers/holder_layout.h"
#include "image/image_keeper.h"
#include "support/record_bytes.h"
#include "support/test_keepers.h"

using namespace k5;

using k5test::Registry;
using k5test::bytesOf;
using k5test::le;
using k5test::fileWith;
using k5test::chunkL;
using k5test::chunkS;

TEST(EditorRecord, GoldenBytesAndRoundTrip) {
  Registry registry;
  int window = 0;
  registry.lib.add("editorWindow", &window);
  std::int32_t serial = static_cast<std::int32_t>(registry.lib.serialOf(&window));
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(writeEditorRecord(f, {serial, 120, 200, 440, 300}), ChunkError::None);
  std::string want = chunkS("EW_x", "EW__") + chunkL("VERl", 1) + chunkL("THSl", static_cast<std::uint32_t>(serial)) +
                     chunkL("WIXl", 120) + chunkL("WIYl", 200) + chunkL("WIWl", 440) + chunkL("WIHl", 300) +
                     chunkS("ENDx", "EW_E");
  ASSERT_EQ(want.size(), kEditorRecordBytes);
  EXPECT_EQ(bytesOf(f), want);
  EditorRecordRead back;
  ASSERT_EQ(readEditorRecord(f, back), EditorRecordResult::Read);
  EXPECT_EQ(std::ftell(f), 72);
  EXPECT_EQ(back.x, 120);
  EXPECT_EQ(back.y, 200);
  EXPECT_EQ(back.width, 440);
  EXPECT_EQ(back.height, 300);
  std::fclose(f);
}

TEST(EditorRecord, ExtraMissingAndBadValuesAndOtherKinds) {
  Registry registry;
  struct Case {
    const char* what;
    std::string bytes;
    EditorRecordResult result;
    std::optional<std::int32_t> x, width, height;
  };
  const std::string head = chunkS("EW_x", "EW__") + chunkL("VERl", 1) + chunkL("THSl", 5);
  const std::string end = chunkS("ENDx", "EW_E");
  const Case cases[] = {
      {"an unknown chunk before the end", head + chunkL("WIXl", 7) + chunkL("ZZZl", 9) + chunkL("WIWl", 50) + end,
       EditorRecordResult::Read, 7, 50, std::nullopt},
      {"no rectangle at all", head + end, EditorRecordResult::Read, std::nullopt, std::nullopt, std::nullopt},
      {"non-positive sizes keep the default", head + chunkL("WIWl", 0) + chunkL("WIHl", 0xFFFFFFF6u) + end,
       EditorRecordResult::Read, std::nullopt, std::nullopt, std::nullopt},
      {"cut short", head + chunkL("WIXl", 7), EditorRecordResult::Damaged, std::nullopt, std::nullopt, std::nullopt},
      {"another record", chunkS("KINx", "IVC_") + end, EditorRecordResult::Refused, std::nullopt, std::nullopt,
       std::nullopt},
      {"an empty file", "", EditorRecordResult::Refused, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::FILE* f = fileWith(c.bytes);
    EditorRecordRead back;
    ChunkError error = ChunkError::None;
    EXPECT_EQ(readEditorRecord(f, back, &error), c.result) << c.what;
    if (c.result == EditorRecordResult::Refused) {
      EXPECT_EQ(std::ftell(f), 0) << c.what;
    }
    if (c.result == EditorRecordResult::Damaged) {
      EXPECT_EQ(error, ChunkError::EndOfFile) << c.what;
    }
    EXPECT_EQ(back.x, c.x) << c.what;
    EXPECT_EQ(back.width, c.width) << c.what;
    EXPECT_EQ(back.height, c.height) << c.what;
    std::fclose(f);
  }
}

TEST(CanvasRecord, OffsetsOfItsChunks) {
  Registry registry;
  CanvasRecord r;
  r.layerCount = 0;
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(writeCanvasRecord(f, r), ChunkError::None);
  std::string b = bytesOf(f);
  ASSERT_EQ(b.size(), kCanvasRecordBytes);
  const std::pair<std::size_t, const char*> at[] = {
      {0, "KINx"},     {8, "IVC_"},     {12, "VERl"},    {20, "THSl"},    {28, "IK_k"},    {36, "IKMk"},
      {44, "IKFk"},    {52, "IKDk"},    {60, "IKAk"},    {68, "IKLa"},    {1100, "IFLa"},  {26708, "NL_l"},
      {26716, "EW_l"}, {26724, "OW_l"}, {26732, "SWIl"}, {26740, "ZO1l"}, {26748, "ZO2l"}, {26756, "ENDx"},
      {26764, "IVCE"}};
  for (auto [offset, tag] : at) EXPECT_EQ(b.substr(offset, 4), tag) << offset;
  EXPECT_EQ(b.substr(72, 4), le(1024));
  EXPECT_EQ(b.substr(1104, 4), le(25600));
  EXPECT_EQ(b.substr(26744, 4), le(100));
  std::fclose(f);
}

namespace {

// A canvas's state written the way a canvas writes it: keeper records, then its record.
struct SavedCanvas {
  std::unique_ptr<image_keeper> image, mask, layer0, layer1;
  std::FILE* file = std::tmpfile();
  ~SavedCanvas() { std::fclose(file); }
};

}  // namespace

TEST(CanvasRecord, RoundTripWithMaskTwoPlacedLayersZoomAndAlphaView) {
  Registry registry;
  SavedCanvas s;
  s.image = test::numberedKeeper(6, 4, {.raw24 = true});
  s.mask = test::maskKeeper(6, 4, 255);
  s.layer0 = test::numberedKeeper(2, 2, {.raw24 = true, .alpha8 = true}, 1);
  s.layer1 = test::numberedKeeper(3, 1, {.raw8 = true, .alpha8 = true}, 2);
  registry.lib.clearSignatures();
  for (image_keeper* k : {s.image.get(), s.layer0.get(), s.mask.get(), s.layer1.get()}) ASSERT_EQ(k->saveAt(s.file), 1);
  CanvasRecord r;
  r.image = s.image.get();
  r.mask = s.mask.get();
  r.firstFloat = s.layer0.get();
  r.layers[0] = registry.lib.serialOf(s.layer0.get());
  r.layers[1] = registry.lib.serialOf(s.layer1.get());
  r.items[0].x = 4, r.items[0].y = 1, r.items[0].weight = 0.5f, r.items[0].visible = 1;
  r.items[1].x = -2, r.items[1].weight = std::numeric_limits<float>::quiet_NaN();
  r.layerCount = 2;
  r.imageShown = 0;
  r.zoomNumerator = 250;
  ASSERT_EQ(writeCanvasRecord(s.file, r), ChunkError::None);

  std::rewind(s.file);
  int keepers = 0;
  while (loadImageKeeperAt(s.file)) ++keepers;
  EXPECT_EQ(keepers, 4);
  CanvasRecordRead back;
  ASSERT_EQ(readCanvasRecord(s.file, back), RecordRead::Read);
  ASSERT_TRUE(back.image && back.mask);
  EXPECT_NE(back.image, s.image.get());  // the keepers read from the file, not the ones written
  EXPECT_EQ(back.image->width(), 6);
  EXPECT_EQ(*back.image->raw24(), *s.image->raw24());
  EXPECT_EQ(*back.mask->raw8(), *s.mask->raw8());
  EXPECT_FALSE(back.ants);
  ASSERT_EQ(back.layers.size(), 2u);
  // Oldest first, as they are pushed back: layer 1, then layer 0 which ends up newest.
  EXPECT_EQ(back.layers[0].keeper->width(), 3);
  EXPECT_EQ(back.layers[0].item.x, -2);
  EXPECT_EQ(back.layers[0].item.weight, 1.0f);
  EXPECT_EQ(back.layers[1].keeper->width(), 2);
  EXPECT_EQ(back.layers[1].item.x, 4);
  EXPECT_EQ(back.layers[1].item.weight, 0.5f);
  EXPECT_EQ(back.layers[1].item.visible, 1);
  EXPECT_EQ(back.imageShown, 0);
  EXPECT_EQ(back.zoomNumerator, 250);
  EXPECT_EQ(back.zoomDenominator, 100);
  for (auto* k : {back.image, back.mask, back.layers[0].keeper, back.layers[1].keeper}) delete k;
}

TEST(CanvasRecord, AnEmptyCanvasReadsBackEmpty) {
  Registry registry;
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(writeCanvasRecord(f, CanvasRecord{}), ChunkError::None);
  std::rewind(f);
  EXPECT_FALSE(loadImageKeeperAt(f));
  CanvasRecordRead back;
  ASSERT_EQ(readCanvasRecord(f, back), RecordRead::Read);
  EXPECT_FALSE(back.image || back.mask || back.maskFloat || back.ants);
  EXPECT_TRUE(back.layers.empty());
  EXPECT_EQ(back.imageShown, 1);
  EXPECT_EQ(back.zoomNumerator, 100);
  std::fclose(f);
}

TEST(CanvasRecord, ZoomFromEveryKindOfRecord) {
  struct Case {
    const char* what;
    bool h1;
    int z1;
    bool h2;
    int z2;
    bool h0;
    int z0;
    int want;
  };
  const Case cases[] = {
      {"ZO1l and ZO2l", true, 250, true, 100, false, 0, 250},
      {"the older ZOOl = 2", false, 0, false, 0, true, 2, 200},
      {"ZO1l alone", true, 300, false, 0, false, 0, 300},
      {"a zero denominator", true, 300, true, 0, false, 0, 300},
      {"no zoom at all", false, 0, false, 0, false, 0, 100},
      {"ZO1l over another denominator", true, 50, true, 10, false, 0, 500},
      {"too large", true, 900000, true, 100, false, 0, 2500},
      {"negative", true, -5, true, 100, false, 0, 1},
      {"a huge whole factor", false, 0, false, 0, true, 0x7FFFFFFF, 2500},
  };
  for (const Case& c : cases) {
    std::int32_t n = 0, d = 0;
    recordZoom(c.h1, c.z1, c.h2, c.z2, c.h0, c.z0, n, d);
    EXPECT_EQ(n, c.want) << c.what;
    EXPECT_EQ(d, 100) << c.what;
  }
}

TEST(CanvasRecord, HostileReferencesBindNothingTwiceAndNothingForeign) {
  Registry registry;
  auto image = test::numberedKeeper(2, 2, {.raw24 = true});
  int stranger = 0;
  registry.lib.add("imageViewCanvas", &stranger);
  registry.lib.setItemSig(&stranger, 4242);
  auto liveKeeper = test::numberedKeeper(2, 2, {.raw24 = true});
  registry.lib.setItemSig(liveKeeper.get(), 4343);
  registry.lib.clearSignatures();
  registry.lib.setItemSig(&stranger, 4242);
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(image->saveAt(f), 1);
  registry.lib.setItemSig(liveKeeper.get(), 4343);  // live, but not read from this file
  std::uint32_t id = registry.lib.serialOf(image.get());
  std::string layers = le(id) + le(id) + le(4242) + std::string(1024 - 12, '\0');
  std::string record = chunkS("KINx", "IVC_") + chunkL("IK_k", id) + chunkL("IKMk", id) + chunkL("IKAk", 4343) +
                       chunkL("IKDk", 4242) + chunkS("IKLa", layers) + chunkS("IFLa", std::string(25600, '\0')) +
                       chunkL("NL_l", 3) + chunkS("ENDx", "IVCE");
  std::fwrite(record.data(), 1, record.size(), f);
  std::rewind(f);
  ASSERT_TRUE(loadImageKeeperAt(f));
  CanvasRecordRead back;
  ASSERT_EQ(readCanvasRecord(f, back), RecordRead::Read);
  ASSERT_TRUE(back.image);
  EXPECT_FALSE(back.mask);       // the image keeper cannot also be the mask the canvas owns
  EXPECT_FALSE(back.ants);       // a live keeper of no file
  EXPECT_FALSE(back.maskFloat);  // not a keeper at all
  EXPECT_TRUE(back.layers.empty());
  delete back.image;
  std::fclose(f);
}

TEST(CanvasRecord, DamagedLayerChunksAreIgnoredAndLayerZeroComesBackUnplaced) {
  Registry registry;
  auto layer = test::numberedKeeper(2, 2, {.raw24 = true});
  registry.lib.clearSignatures();
  const std::string bad[] = {"IKLa short", "NL_l too large", "NL_l negative", "IFLa long"};
  for (const std::string& what : bad) {
    registry.lib.clearSignatures();
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(layer->saveAt(f), 1);
    std::uint32_t id = registry.lib.serialOf(layer.get());
    std::string ids = le(id) + std::string(1020, '\0');
    std::string items(25600, '\x01');
    std::uint32_t count = 1;
    if (what == "IKLa short") ids.resize(1020);
    if (what == "NL_l too large") count = 256;
    if (what == "NL_l negative") count = 0xFFFFFFFFu;
    if (what == "IFLa long") items += "x";
    std::string record = chunkS("KINx", "IVC_") + chunkL("IKFk", id) + chunkS("IKLa", ids) + chunkS("IFLa", items) +
                         chunkL("NL_l", count) + chunkS("ENDx", "IVCE");
    std::fwrite(record.data(), 1, record.size(), f);
    std::rewind(f);
    ASSERT_TRUE(loadImageKeeperAt(f));
    CanvasRecordRead back;
    ASSERT_EQ(readCanvasRecord(f, back), RecordRead::Read) << what;
    EXPECT_FALSE(back.layerChunksUsable) << what;
    ASSERT_EQ(back.layers.size(), 1u) << what;
    EXPECT_EQ(back.layers[0].item.x, 0) << what;
    EXPECT_EQ(back.layers[0].item.weight, 0.0f) << what;
    delete back.layers[0].keeper;
    std::fclose(f);
  }
}

TEST(CanvasRecord, TruncationAtEveryLengthGivesAnErrorAndNoBinding) {
  Registry registry;
  auto image = test::numberedKeeper(3, 2, {.raw24 = true});
  registry.lib.clearSignatures();
  std::FILE* whole = std::tmpfile();
  ASSERT_EQ(image->saveAt(whole), 1);
  CanvasRecord r;
  r.image = image.get();
  ASSERT_EQ(writeCanvasRecord(whole, r), ChunkError::None);
  std::string bytes = bytesOf(whole);
  std::fclose(whole);
  std::size_t keeperBytes = bytes.size() - kCanvasRecordBytes;
  // Every cut inside the keeper's record, and a spread of cuts inside the canvas record.
  for (std::size_t cut = 0; cut < bytes.size(); cut += cut < keeperBytes + 80 ? 1 : 997) {
    registry.lib.clearSignatures();
    std::FILE* f = fileWith(bytes.substr(0, cut));
    while (loadImageKeeperAt(f)) {
    }
    CanvasRecordRead back;
    ChunkError error = ChunkError::None;
    RecordRead result = readCanvasRecord(f, back, &error);
    EXPECT_NE(result, RecordRead::Read) << cut;
    if (result == RecordRead::Damaged) {
      EXPECT_NE(error, ChunkError::None) << cut;
    }
    EXPECT_FALSE(back.image) << cut;
    std::fclose(f);
  }
  for (void* k : registry.lib.items("imageKeeper"))
    if (k != image.get()) delete static_cast<image_keeper*>(k);
}

TEST(HolderRecord, GoldenBytesForTwoPooledKeepersAndSixCells) {
  Registry registry;
  HolderRecord r;
  r.self = 9;
  r.pool = {11, 12};
  r.cells = {21, 22, 23, 24, 25, 26};
  r.x = 30, r.y = 488, r.width = 228, r.height = 250;
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(writeHolderRecord(f, r), ChunkError::None);
  std::string want = chunkS("IHWx", "IHW_") + chunkL("VERl", 1) + chunkL("THSl", 9) + chunkL("NIKl", 2) +
                     chunkS("PIKa", le(11) + le(12)) + chunkL("NIVl", 6) +
                     chunkS("PIVa", le(21) + le(22) + le(23) + le(24) + le(25) + le(26)) + chunkL("WIXl", 30) +
                     chunkL("WIYl", 488) + chunkL("WIWl", 228) + chunkL("WIHl", 250) + chunkS("ENDx", "IHWE");
  EXPECT_EQ(want.size(), 136u);
  EXPECT_EQ(holderRecordBytes(2, 6), 136u);
  EXPECT_EQ(bytesOf(f), want);
  HolderRecordRead back;
  ASSERT_EQ(readHolderRecord(f, back), HolderRecordResult::Read);
  EXPECT_EQ(back.pool, (std::vector<std::uint32_t>{11, 12}));
  EXPECT_EQ(back.cellCount, 6u);
  EXPECT_EQ(back.width, 228);
  EXPECT_EQ(back.y, 488);
  std::fclose(f);
}

TEST(HolderRecord, CountsThatDisagreeWithTheirLists) {
  Registry registry;
  const std::string head = chunkS("IHWx", "IHW_") + chunkL("VERl", 1);
  const std::string end = chunkS("ENDx", "IHWE");
  struct Case {
    const char* what;
    std::string bytes;
    HolderRecordResult result;
    std::size_t pool, cells;
  };
  const Case cases[] = {
      {"pool count too large: the pool is ignored",
       head + chunkL("NIKl", 3) + chunkS("PIKa", le(1)) + chunkL("NIVl", 1) + chunkS("PIVa", le(2)) + end,
       HolderRecordResult::Read, 0, 1},
      {"cell count unlike its list", head + chunkL("NIVl", 5) + chunkS("PIVa", le(2)) + end,
       HolderRecordResult::Damaged, 0, 0},
      {"a ragged cell list", head + chunkL("NIVl", 1) + chunkS("PIVa", "abcde") + end, HolderRecordResult::Damaged,
       0, 0},
      {"no lists", head + end, HolderRecordResult::Read, 0, 0},
      {"cut short", head + chunkL("NIVl", 1), HolderRecordResult::Damaged, 0, 0},
      {"another record", chunkS("EW_x", "EW__") + end, HolderRecordResult::Refused, 0, 0},
  };
  for (const Case& c : cases) {
    std::FILE* f = fileWith(c.bytes);
    HolderRecordRead back;
    EXPECT_EQ(readHolderRecord(f, back), c.result) << c.what;
    EXPECT_EQ(back.pool.size(), c.pool) << c.what;
    EXPECT_EQ(back.cellCount, c.cells) << c.what;
    std::fclose(f);
  }
}

TEST(HolderGrid, ColumnsRowsMarginsAndCellPlaces) {
  struct Case {
    int w, h, columns, rows, left, bottom;
  };
  const Case cases[] = {
      {300, 200, 4, 2, 8, 30}, {50, 50, 1, 1, 27, 27}, {72, 72, 1, 1, 2, 2}, {228, 250, 3, 3, 8, 19}, {0, 0, 1, 1, 2, 2},
  };
  for (const Case& c : cases) {
    HolderGrid g = holderGrid(c.w, c.h);
    EXPECT_EQ(g.columns, c.columns) << c.w;
    EXPECT_EQ(g.rows, c.rows) << c.h;
    EXPECT_EQ(g.leftMargin, c.left) << c.w;
    EXPECT_EQ(g.bottomMargin, c.bottom) << c.h;
  }
  HolderGrid g = holderGrid(300, 200);
  EXPECT_EQ(g.cellCount(), 8);
  EXPECT_EQ(g.cellX(0), 8);
  EXPECT_EQ(g.cellY(0), 102);  // the top-left cell
  EXPECT_EQ(g.cellX(7), 8 + 3 * 72);
  EXPECT_EQ(g.cellY(7), 30);
}
