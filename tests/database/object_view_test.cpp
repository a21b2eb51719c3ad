#include "database/object_view.h"

#include <gtest/gtest.h>

#include "database/bit_manager.h"
#include "database/file_list.h"
#include "core/paths.h"
#include "database/memory_catalogue.h"

using namespace k5;

namespace {

// A memory catalogue that counts what is asked of it, and can refuse every new file.
class CountingFiles : public MemoryFileManager {
 public:
  using MemoryFileManager::MemoryFileManager;
  std::int32_t addFile(ZazDiskFile& record) override {
    ++adds;
    inside = true;
    std::int32_t oi = refuse ? 0 : MemoryFileManager::addFile(record);
    inside = false;
    return oi;
  }
  int addFiles(std::vector<ZazDiskFile>& records) override {
    ++batches;
    batched += static_cast<int>(records.size());
    return ZazFileManager::addFiles(records);
  }
  std::int32_t findFileOI(std::string_view name) override {
    if (!inside) ++lookups;
    return MemoryFileManager::findFileOI(name);
  }
  bool updateFileInfo(const ZazDiskFile& record, bool storeDescription) override {
    ++updates;
    return MemoryFileManager::updateFileInfo(record, storeDescription);
  }
  int adds = 0, batches = 0, batched = 0, lookups = 0, updates = 0;
  bool refuse = false, inside = false;
};

struct Catalogue {
  MemoryDirectoryManager dirs;
  CountingFiles files{dirs};
  ZazBitManager bits;
  Catalogue() {
    bits.addAttribute("_sys", 0);
    bits.addAttribute("cats", 0);
    bits.addAttribute("dogs", 0);
    bits.setNumBits(100);
  }
};

}  // namespace

TEST(ObjectView, BoxLayout) {
  struct Case {
    pf::Size viewport;
    int boxes, columns, height;
    pf::Rect first, last;
  } cases[] = {
      {{140, 152}, 3, 1, 152, {5, 117, 148, 32}, {5, 47, 148, 32}},
      {{696, 152}, 20, 4, 175, {5, 140, 148, 32}, {455, 0, 148, 32}},
      {{696, 152}, 2, 4, 152, {5, 117, 148, 32}, {155, 117, 148, 32}},
      {{0, 0}, 1, 1, 35, {5, 0, 148, 32}, {5, 0, 148, 32}},
  };
  for (const Case& c : cases) {
    AttributeBoxLayout l = attributeBoxLayout(c.viewport, c.boxes);
    EXPECT_EQ(l.columns, c.columns) << c.viewport.width;
    EXPECT_EQ(l.canvas, (pf::Size{c.viewport.width, c.height})) << c.boxes;
    EXPECT_EQ(l.box(0), c.first) << c.boxes;
    EXPECT_EQ(l.box(c.boxes - 1), c.last) << c.boxes;
  }
  EXPECT_EQ(attributeBoxLayout({696, 152}, 0).canvas.height, 152);
}

TEST(ObjectView, TextsOfARecordAndOfAList) {
  ZazDiskFile r;
  r.setObjectId(7);
  r.setFileName("tabby.jpg");
  ObjectTexts t = objectTexts(&r, std::nullopt);
  EXPECT_EQ(t.id, "[7]");
  EXPECT_EQ(t.dimensions, "0x0");
  EXPECT_EQ(t.format, "Unavailable");
  EXPECT_FALSE(t.sizeShown);
  EXPECT_EQ(t.folder, "") << "an id without a folder shows an empty folder";
  EXPECT_TRUE(t.descriptionEditable);
  r.setWidth(640), r.setHeight(480), r.setFileSize(12345), r.setFormatName("JPEG"), r.setDescription("a cat");
  t = objectTexts(&r, std::string("/pics"));
  EXPECT_EQ(t.dimensions, "640x480");
  EXPECT_EQ(t.size, "12345");
  EXPECT_TRUE(t.sizeShown);
  EXPECT_EQ(t.format, "JPEG");
  EXPECT_EQ(t.description, "a cat");
  ObjectTexts list = objectTexts(nullptr, std::nullopt);
  EXPECT_EQ(list.id, "MUL");
  EXPECT_EQ(list.name, "---");
  EXPECT_EQ(list.description, "---");
  EXPECT_FALSE(list.descriptionEditable);
  EXPECT_EQ(objectTexts(nullptr, std::nullopt, false).id, "---");
}

TEST(ObjectView, CataloguingAFileByItsName) {
  Catalogue c;
  std::int32_t oi = catalogueFile(c.files, c.dirs, "/pics/tabby.jpg");
  ASSERT_GT(oi, 0);
  auto r = c.files.findFile(oi);
  EXPECT_EQ(r->fileName(), "tabby.jpg");
  EXPECT_EQ(c.dirs.findDirectory(r->directoryId()), "/pics/");
  EXPECT_EQ(catalogueFile(c.files, c.dirs, "/other/tabby.jpg"), oi) << "the database knows files by name";
  EXPECT_EQ(c.files.adds, 1);
  c.files.refuse = true;
  EXPECT_EQ(catalogueFile(c.files, c.dirs, "/pics/new.jpg"), 0);
  c.files.refuse = false;
  EXPECT_EQ(catalogueFile(c.files, c.dirs, "/pics/" + std::string(200, 'n') + ".jpg"), 0)
      << "a name the record cannot hold is not cut to another file's name";
}

TEST(ObjectView, SavingOneObject) {
  Catalogue c;
  std::int32_t oi = c.files.catalogue("/pics/a.jpg", "JPEG", 10, "old");
  saveObjectBits(c.bits, c.files, oi, {{"cats", 1}, {"dogs", 0}}, "old");
  EXPECT_EQ(c.bits.getBit("cats", oi), 1);
  EXPECT_EQ(c.files.updates, 0) << "an unchanged description is not written";
  saveObjectBits(c.bits, c.files, oi, {{"cats", 0}, {"dogs", 1}}, "new");
  EXPECT_EQ(c.bits.getBit("cats", oi), 0);
  EXPECT_EQ(c.bits.getBit("dogs", oi), 1);
  EXPECT_EQ(c.files.updates, 1);
  EXPECT_EQ(c.files.fileDesc(oi), "new");
  saveObjectBits(c.bits, c.files, 99, {{"cats", 1}}, "x");
  EXPECT_EQ(c.files.updates, 1) << "no record, no description";
  EXPECT_EQ(c.bits.getBit("cats", 99), 1) << "the bits are written all the same";
}

TEST(ObjectView, SavingAListAddsTheUnknownInOneBatch) {
  Catalogue c;
  std::int32_t known = c.files.catalogue("/pics/known.jpg");
  c.bits.setBit("dogs", known);
  ZazFileList list;
  for (int i = 0; i < 25; ++i) list.add("/pics/new" + std::to_string(i) + ".jpg");
  list.add(std::string("/pics/known.jpg"));
  std::vector<std::string> status;
  c.files.lookups = 0;
  saveListBits(c.bits, c.files, c.dirs, list, {{"cats", 1}, {"dogs", kIndeterminate}},
               [&](const std::string& s) { status.push_back(s); });
  EXPECT_EQ(c.files.batches, 1);
  EXPECT_EQ(c.files.batched, 25);
  EXPECT_EQ(c.files.lookups, 26) << "one lookup per path, not per box";
  for (int i = 0; i < list.count(); ++i) {
    std::int32_t oi = c.files.findFileOI(fileName(list.path(i)));
    ASSERT_GT(oi, 0);
    EXPECT_EQ(c.bits.getBit("cats", oi), 1);
    EXPECT_EQ(c.bits.getBit("dogs", oi), oi == known ? 1 : 0) << "an indeterminate box changes nothing";
  }
  EXPECT_EQ(status, (std::vector<std::string>{"Saving attributes for /pics/new0.jpg", "Saving attributes for /pics/new10.jpg",
                                               "Saving attributes for /pics/new20.jpg", "", ""}));
  c.files.batches = 0;
  saveListBits(c.bits, c.files, c.dirs, list, {{"cats", 0}}, {});
  EXPECT_EQ(c.files.batches, 0) << "a list whose files are all known adds none";
  EXPECT_EQ(c.bits.getBit("cats", known), 0);
}
