// Thumbnails: the reduction, the signature sums, the database record (through a fake database) and
// the ".qzi" file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>

#include "core/library.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "image/catalogue.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "image/thumbnails.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// Stands in for the database behind _catalogue. An object id is a position in files plus one,
// which leaves 0 free to mean "not known yet". Records are replaced in place and not removed
// singly, so an id stays valid until a test clears the whole vector.
struct FakeDatabase : LoadCatalogue {
  std::string icons;
  std::map<std::string, std::int32_t> folders;
  std::vector<ZazDiskFile> files;  // object id n is files[n - 1]
  std::map<std::int32_t, std::string> descriptions;

  void addBytesRead(const std::string&, std::int64_t) override {}
  void addBytesWrite(const std::string&, std::int64_t) override {}
  // Looks the file up by its bare name and gives the recorded size, or nothing when no record has
  // that name. The recorded size is that of the full picture, which a loaded thumbnail cannot tell
  // by itself.
  std::optional<FileFacts> noteLoaded(const std::string& asked, bool) override {
    std::int32_t oi = findFileOI(fileName(asked));
    if (oi == 0) return std::nullopt;
    return FileFacts{files[static_cast<std::size_t>(oi - 1)].width(), files[static_cast<std::size_t>(oi - 1)].height()};
  }
  std::string iconFolder() override { return icons; }
  std::int32_t addDirectory(const std::string& folder) override {
    auto it = folders.find(folder);
    if (it != folders.end()) return it->second;
    // The right side of an assignment is evaluated first, so the size is taken before the new key
    // is inserted: the first folder gets 1, the second 2. A folder seen before keeps its number.
    return folders[folder] = static_cast<std::int32_t>(folders.size() + 1);
  }
  // Compares bare names only, so /a/cat.jpg and /b/cat.jpg find the same record here. The first
  // match wins.
  std::int32_t findFileOI(const std::string& name) override {
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].fileName() == name) return static_cast<std::int32_t>(i + 1);
    return 0;
  }
  // The count check keeps a look-up of an unknown id from inserting an empty entry into the map.
  std::string fileDesc(std::int32_t oi) override { return descriptions.count(oi) ? descriptions[oi] : ""; }
  // Id 0 means a new record: it is appended and takes the new length as its id, so the first one
  // gets 1. Another id overwrites the record at id - 1, and at() throws if there is none.
  void addFile(const ZazDiskFile& record) override {
    if (record.objectId() == 0) {
      files.push_back(record);
      files.back().setObjectId(static_cast<std::int32_t>(files.size()));
    } else {
      files.at(static_cast<std::size_t>(record.objectId() - 1)) = record;
    }
  }
};

// The lambda given to _iconFolder in SetUp captures nothing, so it reaches the current fixture's
// database through this pointer. It is set only between SetUp and TearDown.
FakeDatabase* database = nullptr;

// Keeps the board's text lines in a vector, so a test can compare the last row with the message it
// expects.
struct BoardRows : BoardView {
  std::vector<std::string> rows;
  void clearRows() override { rows.clear(); }
  void addRow(const std::string& t) override { rows.push_back(t); }
  void setRow(int r, const std::string& t) override { rows.at(static_cast<std::size_t>(r)) = t; }
  void removeRow(int r) override { rows.erase(rows.begin() + r); }
};

// A load record as the load worker hands it over: rows bottom-up.
std::unique_ptr<AsyncLoadData> rgbRecord(const std::string& name, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto rec = std::make_unique<AsyncLoadData>();
  rec->name = rec->askedForName = name;
  rec->width = w;
  rec->height = h;
  rec->depth = 24;
  // The format is set here whatever the file name's extension is, so tests expect "JPEG" in the
  // record even for names such as accepted.jpg or cat.JPG alike.
  rec->token = "JPEG";
  // An arbitrary length, unrelated to the pixel count; it must come back unchanged as the record's
  // file size.
  rec->length = 1234;
  rec->raw24 = std::make_shared<Bytes>();
  // Three bytes per pixel, all pixels alike. A plain colour survives averaging unchanged, so tests
  // can predict reduced pixels and signature sums exactly.
  for (int i = 0; i < w * h; ++i) rec->raw24->insert(rec->raw24->end(), {r, g, b});
  return rec;
}

// Points the program's global pointers at members of the fixture, so each test runs against its
// own options, library, queue handler, board, database and temporary folder. TearDown must clear
// those pointers before the members are destroyed.
class Thumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    _options = &options;
    _library = &lib;
    _exec = &exec;
    registerImageEventHandlers(exec);
    board.setControlWindow(&rows);
    // The icon folder has to exist before a thumbnail can be written into it; a missing folder
    // makes the save fail with "Can't open file".
    db.icons = dir.file("icons");
    ASSERT_EQ(mkdir(db.icons.c_str(), 0755), 0);
    database = &db;
    _catalogue = &db;
    _iconFolder = [] { return database->icons; };
    // The browser cell size is global and some tests change it, so it is set again for every test.
    _w7070i = _h7070i = 140;
  }
  void TearDown() override {
    // Events still queued may use the catalogue, the board or the options, so the queue is emptied
    // while those pointers are still set.
    pf::test::pump([] { return pendingEventCount() == 0; });
    _catalogue = nullptr;
    _iconFolder = nullptr;
    database = nullptr;
    _exec = nullptr;
    _library = nullptr;
    _options = nullptr;
    board.setControlWindow(nullptr);
  }
  // Members are destroyed in reverse order, so the folder, declared first, outlives everything
  // declared below it.
  k5test::TempDir dir{true};
  ZazOptions options;
  library lib;
  TaskCommandHandler exec;
  forsoka board;
  BoardRows rows;
  FakeDatabase db;
};

}  // namespace

// The longer side takes its cell limit; the shorter becomes its length times its own limit divided
// by the longer side. 640 × 480 in 140 × 140 gives 480 * 140 / 640 = 105, and 1000 × 500 in 200 ×
// 100 gives 500 * 100 / 1000 = 50. For 1 × 1000 the division gives 0, which is raised to 1.
TEST(ThumbnailSize, KeepsProportionsAndNeverGivesZero) {
  // Each row holds the image size, the cell size and the expected thumbnail size, in that order.
  struct Case {
    int w, h, tw, th, nw, nh;
  } cases[] = {{1000, 500, 140, 140, 140, 70}, {500, 1000, 140, 140, 70, 140}, {1000, 500, 200, 100, 200, 50},
               {1, 1000, 140, 140, 1, 140},    {1000, 1, 140, 140, 140, 1},    {7, 7, 140, 140, 140, 140},
               {640, 480, 140, 140, 140, 105}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    ThumbnailSize n = thumbnailSize(c.w, c.h, c.tw, c.th);
    EXPECT_EQ(n.width, c.nw);
    EXPECT_EQ(n.height, c.nh);
  }
}

TEST_F(Thumbnails, ReductionAveragesFourSamplesAndEnlargesSmallImagesByRepeating) {
  _catalogue = nullptr;  // no database: reduced to the browser cell size, nothing recorded
  _w7070i = _h7070i = 1;
  AsyncLoadData deep;
  deep.name = "deep.png";
  deep.width = deep.height = 2;
  // Samples are interleaved red, green, blue, so the values at 0 and 3 make both pixels of the
  // first row full red while the second row stays black.
  deep.raw48 = std::make_shared<Words>(Words{65535, 0, 0, 65535, 0, 0, 0, 0, 0, 0, 0, 0});
  // catalogueImage changes the record in place: the 16-bit plane is dropped and an 8-bit colour
  // plane of the new size takes its place.
  catalogueImage(deep);
  ASSERT_TRUE(deep.raw24);
  EXPECT_FALSE(deep.raw48);
  EXPECT_EQ(deep.width, 1);
  EXPECT_EQ((*deep.raw24)[0], 127) << "(65535 + 65535 + 0 + 0) / 4 >> 8";

  _w7070i = _h7070i = 140;
  // Each of the four input pixels fills a 70 × 70 block of the 140 × 140 result, so only the block
  // with the highest rows and columns may show 200.
  auto small = rgbRecord("small.bmp", 2, 2, 0, 0, 0);
  (*small->raw24)[9] = 200;  // pixel (1, 1)
  catalogueImage(*small);
  ASSERT_EQ(small->width, 140);
  ASSERT_EQ(small->height, 140);
  EXPECT_EQ((*small->raw24)[0], 0);
  EXPECT_EQ((*small->raw24)[3 * (140 * 140 - 1)], 200) << "the last pixel repeats input pixel (1, 1)";
  // Row 70, column 70 is the first output pixel whose source is 70 * 2 / 140 = 1 on both axes.
  EXPECT_EQ((*small->raw24)[3 * (140 * 70 + 70)], 200);
  EXPECT_EQ((*small->raw24)[3 * 69], 0);
  EXPECT_TRUE(db.files.empty());
}

TEST_F(Thumbnails, AnEightBitImageBecomesColourAndAnEightBitPlaneBesideColourIsIgnored) {
  _catalogue = nullptr;
  AsyncLoadData indexed;
  indexed.name = "i.gif";
  indexed.width = indexed.height = 4;
  indexed.raw8 = std::make_shared<Bytes>(16, 5);
  // The palette is stored by channel: 256 reds, then 256 greens, then 256 blues. Entry 5 therefore
  // lies at 5, 261 and 517, and a picture made only of index 5 must turn into 10, 20, 30.
  indexed.palette = std::make_shared<Bytes>(kPaletteSize, 0);
  (*indexed.palette)[5] = 10;
  (*indexed.palette)[256 + 5] = 20;
  (*indexed.palette)[512 + 5] = 30;
  catalogueImage(indexed);
  EXPECT_FALSE(indexed.raw8);
  EXPECT_FALSE(indexed.palette);
  ASSERT_TRUE(indexed.raw24);
  EXPECT_EQ(Bytes(indexed.raw24->begin(), indexed.raw24->begin() + 3), (Bytes{10, 20, 30}));

  // With both planes present the colour plane is the one reduced and the 8-bit plane and its
  // palette are not used. The opacity plane has to follow to the new size, or it would no longer
  // match the pixels; being 77 throughout, it stays 77.
  auto both = rgbRecord("both.png", 4, 4, 250, 0, 0);
  both->raw8 = std::make_shared<Bytes>(16, 0);
  both->palette = greyRamp();
  both->alpha8 = std::make_shared<Bytes>(16, 77);
  catalogueImage(*both);
  ASSERT_TRUE(both->raw24);
  EXPECT_EQ((*both->raw24)[0], 250) << "the colour picture, not its grey plane";
  EXPECT_FALSE(both->raw8);
  ASSERT_TRUE(both->alpha8);
  EXPECT_EQ(both->alpha8->size(), static_cast<std::size_t>(both->width * both->height)) << "opacity shrinks too";
  EXPECT_EQ((*both->alpha8)[0], 77);
}

// The sums take 64 × 64 = 4096 samples whatever the image size, and each sample is masked with
// 0xFC before it is added: 200 stays 200, 101 becomes 100 and 50 becomes 48.
TEST_F(Thumbnails, SignatureSumsSampleAGridOfTheFullImage) {
  auto r = rgbRecord("sig.tga", 128, 128, 200, 101, 50);
  long red, green, blue;
  calculateSig(*r, &red, &green, &blue);
  EXPECT_EQ(red, 4096 * 200);
  EXPECT_EQ(green, 4096 * 100) << "masked with 0xFC";
  EXPECT_EQ(blue, 4096 * 48);
  AsyncLoadData deep;
  deep.width = deep.height = 64;
  // A 16-bit sample counts by its high byte: 0x8000 gives 0x80 = 128, which the mask leaves alone.
  deep.raw48 = std::make_shared<Words>(64 * 64 * 3, 0x8000);
  calculateSig(deep, &red, &green, &blue);
  EXPECT_EQ(red, 4096 * 128);
}

TEST_F(Thumbnails, SignatureGridAndEveryPlaneAdds) {
  // Each pixel tells where it is, so a wrong grid gives other sums.
  const int w = 640, h = 480;
  auto r = rgbRecord("grid.tga", w, h, 0, 0, 0);
  auto value = [](int x, int y) { return static_cast<std::uint8_t>((x + 3 * y) & 0xFF); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (*r->raw24)[3 * (static_cast<std::size_t>(y) * w + x)] = value(x, y);
  // The expected sum is built independently from the grid rule. Row i is i * 480 / 64, which is
  // 7.5 rounded down per step, so multiplying before dividing matters: 480 / 64 first would give
  // 7, 14, 21 instead of 7, 15, 22. The mask applies to each sample, not to the total.
  long want = 0;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) want += value(j * w / 64, i * h / 64) & 0xFC;
  long red, green, blue;
  calculateSig(*r, &red, &green, &blue);
  EXPECT_EQ(red, want) << "rows 0, 7, 15, ... and columns 0, 10, 20, ...";

  // A record without any plane must still set all three results, here to zero, since the variables
  // hold the previous sums.
  AsyncLoadData none;
  none.width = none.height = 8;
  calculateSig(none, &red, &green, &blue);
  EXPECT_EQ(red + green + blue, 0);

  // At 3 × 3 the grid is finer than the image, so positions repeat but there are still 4096
  // samples. Palette colours are masked like others: 255 gives 252, 3 gives 0, 128 stays.
  AsyncLoadData indexed;
  indexed.width = indexed.height = 3;
  indexed.raw8 = std::make_shared<Bytes>(9, 0);
  indexed.palette = std::make_shared<Bytes>(kPaletteSize, 0);
  (*indexed.palette)[0] = 255;
  (*indexed.palette)[256] = 3;
  (*indexed.palette)[512] = 128;
  calculateSig(indexed, &red, &green, &blue);
  EXPECT_EQ(red, 4096 * 252);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(blue, 4096 * 128);
  indexed.raw24 = std::make_shared<Bytes>(27, 8);
  // 257 * 8 is 0x0808, whose high byte is 8, so this plane contributes as much as the 24-bit plane
  // beside it.
  indexed.raw48 = std::make_shared<Words>(27, 257 * 8);
  calculateSig(indexed, &red, &green, &blue);
  EXPECT_EQ(red, 4096 * (252 + 8 + 8)) << "every plane there is adds its samples";
  EXPECT_EQ(green, 4096 * (0 + 8 + 8));
}

TEST_F(Thumbnails, AConnectedDatabaseRecordsTheFileAndTheThumbnailIsWritten) {
  options.set("iconWidth", 100);
  options.set("iconHeight", 0);  // 0 gives 140
  // A record of that name exists beforehand with id 1, so cataloguing has to find it, carry over
  // its description and replace it. The description is longer than the field to show that it is
  // cut rather than overrun.
  db.files.push_back(ZazDiskFile{});
  db.files.back().setObjectId(1);
  db.files.back().setFileName("cat.JPG");
  db.descriptions[1] = std::string(200, 'd');
  auto r = rgbRecord("/pics/cat.JPG", 400, 200, 200, 101, 50);
  r->depth = 24;
  // The recorded size, depth and signature describe the 400 × 200 picture, while the record object
  // itself leaves this call reduced to the thumbnail.
  catalogueImage(*r);
  EXPECT_EQ(r->width, 100);
  EXPECT_EQ(r->height, 70) << "200 × 140 / 400";

  ASSERT_EQ(db.files.size(), 1u) << "a known file is updated, not added again";
  const ZazDiskFile& f = db.files[0];
  EXPECT_EQ(f.objectId(), 1);
  EXPECT_EQ(f.directoryId(), db.folders.at("/pics/"));
  EXPECT_EQ(f.description(), std::string(127, 'd')) << "the record's field holds 127 bytes and its terminator";
  EXPECT_EQ(f.formatName(), "JPEG");
  EXPECT_EQ(f.width(), 400);
  EXPECT_EQ(f.height(), 200);
  EXPECT_EQ(f.bitsPerPixel(), 24);
  EXPECT_EQ(f.iconWidth(), 100);
  EXPECT_EQ(f.iconHeight(), 70);
  EXPECT_EQ(f.fileSize(), 1234);
  EXPECT_EQ(f.sigRed(), 4096 * 200);

  // multitasking is off: the thumbnail exists when the step returns.
  std::string qzi = db.icons + "/cat.qzi";
  ASSERT_TRUE(pf::fileExists(qzi));
  EXPECT_EQ(qziOwner(qzi), "/pics/cat.JPG");
  EXPECT_EQ(iconFullName("/pics/cat.JPG"), qzi);
  AsyncLoadData back;
  back.sync = true;
  // The thumbnail is JPEG data in spite of its extension, so it is read by format token; a null
  // result means success.
  ASSERT_EQ(readByToken("JPEG", qzi, back), nullptr);
  EXPECT_EQ(back.width, 100);
  EXPECT_EQ(back.height, 70);
  // JPEG is lossy, so the colour is compared with a tolerance.
  EXPECT_NEAR((*back.raw24)[0], 200, 4);
  // The save's progress reaches the board through the event queue, so the rows are complete only
  // once it is empty.
  pf::test::pump([] { return pendingEventCount() == 0; });
  ASSERT_FALSE(rows.rows.empty());
  EXPECT_EQ(rows.rows.back(), "Save: " + qzi + " (100% done)");
}

TEST_F(Thumbnails, TheLoadWorkerHandsOnOnlyTheThumbnailAndASizeChangedMeanwhileKeepsThePicturesSums) {
  options.set("iconWidth", 100);
  options.set("iconHeight", 0);
  auto r = rgbRecord("/pics/dog.JPG", 400, 200, 200, 101, 50);
  // With depth 0 the 24 bits have to be derived from the plane present, and before the reduction
  // is handed on.
  r->depth = 0;  // a reader that does not say: the decoded planes tell
  r->alpha8 = std::make_shared<Bytes>(400 * 200, 255);
  prepareThumbnail(*r);
  // What waits in the queue for the presentation thread is thumbnail-sized.
  EXPECT_EQ(r->width, 100);
  EXPECT_EQ(r->height, 70) << "200 × 140 / 400";
  ASSERT_TRUE(r->raw24 && r->alpha8);
  EXPECT_EQ(r->raw24->size(), 100u * 70 * 3);
  EXPECT_EQ(r->alpha8->size(), 100u * 70);
  // Width and height now describe the thumbnail, so the decoded size travels in these two fields
  // for the database record.
  EXPECT_EQ(r->fullWidth, 400);
  EXPECT_EQ(r->fullHeight, 200);
  EXPECT_EQ(r->depth, 24);
  ASSERT_TRUE(r->prepared);
  EXPECT_EQ(r->prepared->decodedBits, 24);

  options.set("iconWidth", 60);  // changed before the presentation thread took the load
  // The height stays 70 because the new size is worked out from the full picture, 200 * 140 / 400.
  // Worked out from the 100 × 70 thumbnail it would be 70 * 140 / 100 = 98.
  catalogueImage(*r);
  EXPECT_EQ(r->width, 60);
  EXPECT_EQ(r->height, 70);
  ASSERT_EQ(db.files.size(), 1u);
  const ZazDiskFile& f = db.files[0];
  EXPECT_EQ(f.width(), 400);
  EXPECT_EQ(f.height(), 200);
  EXPECT_EQ(f.bitsPerPixel(), 24);
  EXPECT_EQ(f.iconWidth(), 60);
  EXPECT_EQ(f.iconHeight(), 70);
  EXPECT_EQ(f.sigRed(), 4096 * 200) << "the sums are the decoded picture's";
  EXPECT_EQ(f.sigGreen(), 4096 * 100);
  AsyncLoadData back;
  back.sync = true;
  ASSERT_EQ(readByToken("JPEG", db.icons + "/dog.qzi", back), nullptr);
  EXPECT_EQ(back.width, 60);
  EXPECT_NEAR((*back.raw24)[0], 200, 4);
}

TEST_F(Thumbnails, SameNamedImagesInTwoFoldersKeepThumbnailsOfTheirOwn) {
  auto red = rgbRecord("/a/cat.jpg", 50, 50, 250, 0, 0);
  auto blue = rgbRecord("/b/cat.jpg", 50, 50, 0, 0, 250);
  auto png = rgbRecord("/a/cat.png", 50, 50, 0, 250, 0);
  // The order matters: the first image of a base name takes cat.qzi, and later ones with another
  // owner get a name of their own. The png collides too, because the extension is replaced.
  catalogueImage(*red);
  catalogueImage(*blue);
  catalogueImage(*png);
  std::string first = iconFullName("/a/cat.jpg"), second = iconFullName("/b/cat.jpg"), third = iconFullName("/a/cat.png");
  EXPECT_EQ(first, db.icons + "/cat.qzi") << "the first image keeps the plain name";
  EXPECT_EQ(second, db.icons + "/" + qziClashName("/b/cat.jpg"));
  EXPECT_NE(third, second);
  EXPECT_NE(third, first);
  // Each picture is strong in one channel only, so a high value there proves that the thumbnail
  // was not overwritten by one of the others.
  struct Case {
    std::string qzi;
    int channel;
  } cases[] = {{first, 0}, {second, 2}, {third, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qzi);
    AsyncLoadData r;
    r.sync = true;
    ASSERT_EQ(readByToken("JPEG", c.qzi, r), nullptr);
    EXPECT_GT((*r.raw24)[static_cast<std::size_t>(c.channel)], 200);
  }
  // Writing the first again goes to its own file still.
  auto again = rgbRecord("/a/cat.jpg", 50, 50, 250, 0, 0);
  // The owner path stored in cat.qzi is what lets the same picture reclaim that name instead of
  // treating it as taken.
  catalogueImage(*again);
  EXPECT_EQ(qziOwner(first), "/a/cat.jpg");
  EXPECT_EQ(qziOwner(second), "/b/cat.jpg");
}

TEST_F(Thumbnails, WhatIsNotWrittenAndWhatFailsIsSaidSo) {
  // A thumbnail read as the image is reduced, not recorded or written again.
  auto qzi = rgbRecord(db.icons + "/old.QZI", 300, 300, 1, 2, 3);
  catalogueImage(*qzi);
  EXPECT_EQ(qzi->width, 140);
  EXPECT_TRUE(db.files.empty());

  // No icon folder: the file is recorded, no thumbnail lands in the working or the root folder.
  db.icons = "";
  auto loose = rgbRecord("/pics/loose.jpg", 30, 30, 1, 2, 3);
  catalogueImage(*loose);
  EXPECT_EQ(db.files.size(), 1u);
  EXPECT_FALSE(pf::fileExists("loose.qzi"));
  EXPECT_FALSE(pf::fileExists("/loose.qzi"));

  // A thumbnail that cannot be written is reported as failed, not as done.
  db.icons = dir.file("no-such-folder");
  auto lost = rgbRecord("/pics/lost.jpg", 30, 30, 1, 2, 3);
  catalogueImage(*lost);
  pf::test::pump([] { return pendingEventCount() == 0; });
  ASSERT_FALSE(rows.rows.empty());
  EXPECT_EQ(rows.rows.back(), "Save: " + db.icons + "/lost.qzi (failed: Can't open file)");
}

TEST_F(Thumbnails, AThumbnailLoadShowsTheReducedImageAndTheNextOneReadsTheThumbnail) {
  // Loading and saving now run beside the test, so it must wait for results that the other tests
  // find ready on return.
  options.set("multitasking", 1);
  std::vector<std::uint8_t> picture = k5test::testPicture(300, 200);
  AsyncSaveData s;
  s.sync = true;
  s.width = 300;
  s.height = 200;
  s.quality = 90;
  s.raw24 = std::make_shared<Bytes>(picture);
  ASSERT_EQ(jpeg_export_main(dir.file("photo.jpg"), s), nullptr);

  image_keeper k;
  k.load(dir.file("photo.jpg"), true, false);
  ASSERT_TRUE(pf::test::pump([&] { return !k.isBusy(); }, 10000));
  EXPECT_EQ(k.width(), 140);
  // 200 * 140 / 300 is 93.3, rounded down.
  EXPECT_EQ(k.height(), 93);
  // Both conditions are needed: the queue can be empty while the thumbnail is still being written,
  // and the file can exist before the events about it are handled.
  ASSERT_TRUE(pf::test::pump([&] { return pf::fileExists(db.icons + "/photo.qzi") && pendingEventCount() == 0; }, 10000));
  ASSERT_EQ(db.files.size(), 1u);
  EXPECT_EQ(db.files[0].width(), 300);

  image_keeper again;
  again.load(dir.file("photo.jpg"), true, true);
  EXPECT_EQ(again.fileName(), db.icons + "/photo.qzi") << "the thumbnail stood in for the image";
  // The pixels now come from a 140 × 93 thumbnail, so 300x200 must come from the database record,
  // and the path shown is still the picture's.
  EXPECT_EQ(again.fileInfo(), dir.file("photo.jpg") + "\n300x200 [i]");
  EXPECT_EQ(again.width(), 140);
}

TEST_F(Thumbnails, APictureChangedAfterItsThumbnailWasMadeGetsANewOne) {
  const std::string photo = dir.file("photo.ppm"), qzi = db.icons + "/photo.qzi";
  auto picture = [&](int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    // ASSERT returns from the enclosing function, which here is only the lambda; the lambda must
    // also return void for it to compile.
    ASSERT_TRUE(k5test::writePpm(photo, w, h, rgb));
  };
  auto setModified = [&](const std::string& path, long long secondsFromNow) {
    // UTIME_OMIT leaves the access time alone; only the modification time moves, counted in
    // seconds from now.
    timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + secondsFromNow, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  // Loads the picture's cell as the grid does; true when the thumbnail stood in for the picture.
  auto thumbnailRead = [&](int* width = nullptr, std::array<int, 3>* colour = nullptr) {
    image_keeper k;
    k.load(photo, true, true);
    if (width) *width = k.width();
    if (colour && k.raw24()) *colour = {(*k.raw24())[0], (*k.raw24())[1], (*k.raw24())[2]};
    return k.fileName() == qzi;
  };

  picture(60, 40, 250, 0, 0);
  // No thumbnail exists yet, so the picture is read, and this load makes the first one.
  EXPECT_FALSE(thumbnailRead());
  ASSERT_TRUE(pf::fileExists(qzi));
  EXPECT_EQ(qziStamp(qzi), pictureStamp(photo)) << "the thumbnail names what it was made from";
  EXPECT_EQ(qziOwner(qzi), photo);
  EXPECT_TRUE(thumbnailRead());

  // The changes build on each other. The two that only move the time keep the blue 30 × 60 picture
  // of the first, hence the same colour and the width 30 * 140 / 60 = 70. The last writes equally
  // many bytes, so the file's length alone cannot reveal it.
  struct Change {
    const char* what;
    std::function<void()> make;
    int width;
    std::array<int, 3> colour;
  } changes[] = {
      {"replaced by another picture", [&] { picture(30, 60, 0, 0, 250); }, 70, {0, 0, 250}},
      {"the same bytes, modified later", [&] { setModified(photo, 50); }, 70, {0, 0, 250}},
      {"the same bytes, an older time put back", [&] { setModified(photo, -5000); }, 70, {0, 0, 250}},
      {"another picture of the same size", [&] { picture(30, 60, 0, 250, 0); }, 70, {0, 250, 0}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    int width = 0;
    std::array<int, 3> colour{};
    EXPECT_FALSE(thumbnailRead(&width, &colour)) << "the picture itself is read";
    EXPECT_EQ(width, c.width);
    // An exact match is possible because the PPM is lossless and the picture is reduced in memory;
    // a colour read back from the JPEG thumbnail could be slightly off.
    EXPECT_EQ(colour, c.colour);
    ASSERT_EQ(db.files.size(), 1u);
    EXPECT_EQ(db.files[0].width(), 30) << "the record is the new picture's";
    EXPECT_EQ(qziStamp(qzi), pictureStamp(photo));
    EXPECT_TRUE(thumbnailRead()) << "and the next load reads the new thumbnail";
  }

  // A thumbnail of an earlier build says nothing of its picture: it serves while the picture is
  // older than it, and is made again once the picture was modified after it.
  auto older = rgbRecord(photo, 30, 60, 9, 9, 9);
  // Cataloguing a hand-made record writes a thumbnail without a stamp, which leaves only the two
  // modification times to compare.
  catalogueImage(*older);
  ASSERT_EQ(qziStamp(qzi), std::nullopt);
  // Both times are set explicitly, so the outcome does not depend on how quickly the test runs:
  // the thumbnail is 100 seconds newer first, then 100 seconds older.
  setModified(qzi, 0);
  setModified(photo, -100);
  EXPECT_TRUE(thumbnailRead());
  setModified(photo, 100);
  EXPECT_FALSE(thumbnailRead());
  EXPECT_EQ(qziStamp(qzi), pictureStamp(photo));

  // A picture that is not there (a medium taken out) keeps its thumbnail.
  ASSERT_EQ(std::remove(photo.c_str()), 0);
  // With no picture to compare against, the thumbnail is accepted as it is.
  EXPECT_TRUE(thumbnailRead());
}

TEST_F(Thumbnails, ALargeJpegIsDecodedSmallerForItsThumbnailAndKeepsItsOwnSize) {
  std::vector<std::uint8_t> picture = k5test::testPicture(1200, 800);
  AsyncSaveData s;
  s.sync = true;
  s.width = 1200;
  s.height = 800;
  s.quality = 90;
  s.raw24 = std::make_shared<Bytes>(picture);
  ASSERT_EQ(jpeg_export_main(dir.file("big.jpg"), s), nullptr);
  std::int64_t length = *pf::fileSize(dir.file("big.jpg"));

  image_keeper k;
  k.load(dir.file("big.jpg"), true, true);
  EXPECT_EQ(k.width(), 140);
  EXPECT_EQ(k.height(), 93);
  // 2880000 is 1200 * 800 * 3, the size of the full picture in memory, even though only a 140 × 93
  // picture is kept.
  EXPECT_EQ(k.fileInfo(), dir.file("big.jpg") + "\n1200x800x24 (" + std::to_string(length) + "/2880000 bytes)");
  ASSERT_EQ(db.files.size(), 1u);
  EXPECT_EQ(db.files[0].width(), 1200);
  EXPECT_EQ(db.files[0].height(), 800);
  // The picture is still the picture: red grows to the right, the top rows are the keeper's last.
  const Bytes& p = *k.raw24();
  // Rows are stored bottom-up, so row 92, the last of 93, is the top one, and column 139 is its
  // right end. Index 0 is the bottom left corner, where red is low and green high.
  std::size_t topRight = (static_cast<std::size_t>(92) * 140 + 139) * 3;
  EXPECT_GT(p[topRight], 230);
  EXPECT_LT(p[topRight + 1], 30);
  EXPECT_LT(p[0], 30);
  EXPECT_GT(p[1], 220);
}

TEST_F(Thumbnails, AnAcceptedImageIsCataloguedWithItsFormatAndSizeAndItsKeeperGoes) {
  // The chooser posts 5008, the slideshow 5018: one handler serves both.
  for (int id : {kEventCatalogueLoaded, kEventCatalogueAccepted}) {
    SCOPED_TRACE(id);
    // Both rounds use the same file name, so the record of the first must go for the second to
    // show that its own event added one.
    db.files.clear();
    auto r = rgbRecord("/pics/accepted.jpg", 60, 40, 9, 9, 9);
    // Ownership passes to the handler with the event, so the test must not delete or use the
    // keeper afterwards.
    r->keeper = new image_keeper;  // the chooser's clone; the handler deletes it
    _master_postEvent(static_cast<std::uint32_t>(id), std::move(r));
    ASSERT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }, 10000));
    ASSERT_EQ(db.files.size(), 1u);
    EXPECT_EQ(db.files[0].fileName(), "accepted.jpg");
    EXPECT_EQ(db.files[0].formatName(), "JPEG");
    EXPECT_EQ(db.files[0].fileSize(), 1234);
    EXPECT_EQ(db.files[0].width(), 60);
    EXPECT_TRUE(pf::fileExists(db.icons + "/accepted.qzi"));
  }
}

// The keeper is gone and nothing is recorded in these cases, so the board row is where the user
// learns that the image was accepted but not catalogued, and why.
TEST_F(Thumbnails, AnAcceptedImageThatIsNotCataloguedSaysWhyOnTheBoard) {
  struct Case {
    const char* what;
    std::string name;
    bool database;
    std::string reason;
  };
  const Case cases[] = {
      {"no database", "/pics/a.jpg", false, "no database is connected"},
      {"a name the record cannot hold", "/pics/" + std::string(200, 'n') + ".jpg", true,
       "the database does not take this file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _catalogue = c.database ? &db : nullptr;
    auto r = rgbRecord(c.name, 20, 20, 1, 2, 3);
    r->keeper = new image_keeper;
    _master_postEvent(kEventCatalogueLoaded, std::move(r));
    ASSERT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }, 10000));
    EXPECT_TRUE(db.files.empty());
    ASSERT_FALSE(rows.rows.empty());
    EXPECT_EQ(rows.rows.back(), c.name + " accepted; not catalogued: " + c.reason + ".");
  }
  _catalogue = &db;
}

namespace {

// Bytes this thread has read through system calls so far (the kernel's own count).
std::int64_t bytesReadByThisThread() {
  std::FILE* f = std::fopen("/proc/thread-self/io", "r");
  if (!f) return -1;
  char line[128];
  // rchar counts bytes returned by read calls even when they come from the page cache, so repeated
  // reads of one small file still show up.
  std::int64_t rchar = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "rchar: %lld", reinterpret_cast<long long*>(&rchar)) == 1) break;
  std::fclose(f);
  return rchar;
}

// Maps drive names to mount points. Changing an entry in targets acts as unmounting the drive and
// mounting it elsewhere.
struct MovableDrives : DriveTable {
  std::map<std::string, std::string> targets;  // drive name -> mount point
  std::optional<EndDrive> findEndDrive(const std::string& d) override {
    auto it = targets.find(d);
    if (it == targets.end()) return std::nullopt;
    return EndDrive{it->second, ""};
  }
  std::optional<std::string> mediumName(const std::string&) override { return std::nullopt; }
  // The slash after the mount point keeps a sibling folder from matching: /mnt/usb must not claim
  // /mnt/usb2/a.jpg.
  std::optional<Holder> driveHolding(const std::string& path) override {
    for (const auto& [drive, target] : targets)
      if (path.rfind(target + "/", 0) == 0) return Holder{drive, target};
    return std::nullopt;
  }
};

}  // namespace

TEST_F(Thumbnails, LookingUpAThumbnailReadsOnlyItsOwnerComment) {
  // A thumbnail of noise, so the file is many times the size of its comment.
  auto r = rgbRecord("/pics/noisy/cat.jpg", 140, 140, 0, 0, 0);
  // Multiplying by a large odd constant and keeping middle bits gives repeatable noise, which JPEG
  // compresses poorly.
  for (std::size_t i = 0; i < r->raw24->size(); ++i) (*r->raw24)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  catalogueImage(*r);
  std::string qzi = db.icons + "/cat.qzi";
  std::string bytes = pf::readFile(qzi).value();
  ASSERT_GT(bytes.size(), 5000u);
  const std::string comment = std::string(kQziOwnerPrefix) + "/pics/noisy/cat.jpg";
  // Bytes 0 and 1 are the JPEG start marker, 2 and 3 the comment marker, 4 and 5 the segment
  // length, so the comment text begins at 6. Being at the front, it can be read without going
  // through the image data.
  EXPECT_EQ(bytes.substr(2, 2), "\xFF\xFE") << "the comment comes first after the start of image";
  EXPECT_EQ(bytes.substr(6, comment.size()), comment);
  AsyncLoadData back;
  back.sync = true;
  ASSERT_EQ(readByToken("JPEG", qzi, back), nullptr) << "and the file still reads";
  EXPECT_EQ(back.width, 140);
  if (k5test::haveTool("djpeg")) {
    EXPECT_TRUE(k5test::run("djpeg -outfile /dev/null '" + qzi + "'"));
  }

  std::int64_t before = bytesReadByThisThread();
  if (before < 0) GTEST_SKIP() << "no per-thread I/O counts here";
  // Each round makes two look-ups, one by the owner and one by another picture of the same name,
  // which has to read the owner to find the plain name taken. That makes 1000 in all, the divisor
  // below.
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(iconFullName("/pics/noisy/cat.jpg"), qzi);
    ASSERT_EQ(iconFullName("/pics/other/cat.jpg"), db.icons + "/" + qziClashName("/pics/other/cat.jpg"));
  }
  std::int64_t perLookUp = (bytesReadByThisThread() - before) / 1000;
  // The file is over 5000 bytes, so reading it whole at each look-up would far exceed this limit.
  EXPECT_LE(perLookUp, 300) << "bytes read per look-up";
}

TEST_F(Thumbnails, ThumbnailsOfADriveSurviveItsMovingToAnotherMountPoint) {
  MovableDrives drives;
  drives.targets["PHOTOS1:"] = "/media/me/PHOTOS1";
  // Points at a local object, so it must be cleared before the test ends. The checks up to there
  // are EXPECTs, which do not return early.
  _driveTable = &drives;
  auto r = rgbRecord("/media/me/PHOTOS1/cats/tabby.jpg", 60, 40, 9, 9, 9);
  catalogueImage(*r);
  std::string qzi = db.icons + "/tabby.qzi";
  EXPECT_EQ(qziOwner(qzi), "PHOTOS1:/cats/tabby.jpg") << "the owner in the database's form";
  // A second tabby.jpg elsewhere gets its clash name, hashed from the database's form too.
  auto other = rgbRecord("/media/me/PHOTOS1/dogs/tabby.jpg", 60, 40, 9, 9, 9);
  catalogueImage(*other);
  std::string clash = db.icons + "/" + qziClashName("PHOTOS1:/dogs/tabby.jpg");
  EXPECT_TRUE(pf::fileExists(clash));

  drives.targets["PHOTOS1:"] = "/mnt/usb";  // mounted elsewhere now
  // After the move, the path under the new mount point and the drive form both reduce to the same
  // owner, so each finds the thumbnail made before, under the plain name or the clash name.
  struct Case {
    const char* path;
    std::string qzi;
  } cases[] = {{"/mnt/usb/cats/tabby.jpg", qzi},
               {"PHOTOS1:/cats/tabby.jpg", qzi},
               {"/mnt/usb/dogs/tabby.jpg", clash},
               {"PHOTOS1:/dogs/tabby.jpg", clash}};
  for (const Case& c : cases) EXPECT_EQ(iconFullName(c.path), c.qzi) << c.path;
  EXPECT_NE(iconFullName("/media/me/PHOTOS1/cats/tabby.jpg"), qzi) << "the old mount point holds other files now";
  _driveTable = nullptr;
  EXPECT_EQ(databaseName("/mnt/usb/cats/tabby.jpg"), "/mnt/usb/cats/tabby.jpg") << "no database, no drive form";
}

TEST_F(Thumbnails, AFileDeletedBeforeItsThumbnailLoadEndsIsNotCatalogued) {
  const std::string kept = dir.file("kept.ppm"), gone = dir.file("gone.ppm");
  for (const std::string& p : {kept, gone}) ASSERT_TRUE(k5test::writePpm(p, 8, 6, std::vector<std::uint8_t>(8 * 6 * 3, 90)));
  image_keeper a, b;
  a.load(kept, true, false);
  b.load(gone, true, false);  // multitasking is off: decoded now, reported through the queue
  // The deletion falls between decoding and the queued report, so the handler must look again
  // whether the file exists; the pixels in memory are no proof of it.
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  pf::test::pump([] { return pendingEventCount() == 0; });
  // The kept file goes the same way and is recorded, which shows that the queue did run and that
  // only the deleted one was left out.
  ASSERT_EQ(db.files.size(), 1u);
  EXPECT_EQ(db.files[0].fileName(), "kept.ppm");
  EXPECT_FALSE(pf::fileExists(db.icons + "/gone.qzi"));
  EXPECT_TRUE(b.raw24());  // the picture still shows
}
