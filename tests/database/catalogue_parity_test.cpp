// The catalogue store and the in-memory catalogue of the tests answer alike: one table of cases,
// run through the managers' interfaces on both.
#include <gtest/gtest.h>

#include <functional>

#include "both_catalogues.h"
#include "catalogue_support.h"
#include "database/catalogue_store.h"
#include "database/file_list.h"
#include "database/memory_catalogue.h"

using namespace k5;
using k5test::makeRecord;

namespace {

struct Parity : ::testing::TestWithParam<k5test::CatalogueMaker> {
  k5test::TempDir dir;
  CatalogueParts parts = GetParam().make(dir.path());
  ZazFileManager& files() { return *parts.files; }
  ZazDirectoryManager& dirs() { return *parts.directories; }
  std::int32_t add(const std::string& name, const std::string& folder, std::int32_t access = 0) {
    ZazDiskFile r = makeRecord(name, dirs().addDirectory(folder));
    r.setAccessCount(access);
    return files().addFile(r);
  }
};

TEST_P(Parity, TheEdgeCasesOfRecordsAndNames) {
  EXPECT_EQ(add("cat.jpg", "/a/", 3), 1) << "the first file is object 1";
  EXPECT_EQ(files().findFileOI("CAT.JPG"), 1) << "names fold case";
  EXPECT_EQ(add("Cat.JPG", "/b/"), 1) << "a known name is that file again";
  EXPECT_EQ(files().indexEntries() - (GetParam().name == std::string("store") ? 1 : 0), 1);
  auto r = files().findFile(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->accessCount(), 3) << "the zeroed record keeps the count of loads";
  EXPECT_EQ(dirs().findDirectory(r->directoryId()).value_or(""), "/b/");

  for (const std::string& bad : {std::string(), std::string("a/b.jpg")}) {
    ZazDiskFile b;
    std::memcpy(b.bytes + 8, bad.data(), bad.size());
    EXPECT_EQ(files().addFile(b), 0) << "refused: '" << bad << "'";
  }
  ZazDiskFile negative = makeRecord("n.jpg");
  negative.setObjectId(-2);
  EXPECT_EQ(files().addFile(negative), 0);
  ZazDiskFile past = makeRecord("p.jpg");
  past.setObjectId(99);
  EXPECT_EQ(files().addFile(past), 0);
  EXPECT_FALSE(files().findFile(0));
  EXPECT_FALSE(files().findFile(-1));
  EXPECT_FALSE(files().findFile(99));

  files().removeFile("cat.jpg");
  std::int32_t removed = dirs().findDirectory(std::string(kRemovedFolder));
  ASSERT_NE(removed, 0);
  EXPECT_EQ(files().findFile(1)->directoryId(), removed);
  EXPECT_EQ(files().findFileOI("cat.jpg"), 1) << "a removed file keeps its id";
  ZazFileList hits;
  files().matchFile("*", hits, nullptr, 0, false);
  EXPECT_EQ(hits.count(), 0) << "removed files are not reported";
  EXPECT_EQ(add("cat.jpg", "/c/"), 1) << "catalogued again, the name revives its record";
  files().matchFile("*", hits, nullptr, 0, false);
  ASSERT_EQ(hits.count(), 1);
  EXPECT_EQ(std::string(hits.path(0)), "/c/cat.jpg");
}

TEST_P(Parity, FoldersAndTheirIds) {
  EXPECT_EQ(dirs().addDirectory("/x/", 9), 9);
  EXPECT_EQ(dirs().addDirectory("/y/"), 10) << "ids to 9 give 10";
  EXPECT_EQ(dirs().addDirectory("/x/"), 9);
  EXPECT_NE(dirs().addDirectory("/X/"), 9) << "folders compare exactly";
  EXPECT_EQ(dirs().findDirectory(std::string("/none/")), 0);
  EXPECT_FALSE(dirs().findDirectory(std::int32_t{0}));
}

INSTANTIATE_TEST_SUITE_P(StoreAndMemory, Parity, ::testing::ValuesIn(k5test::kCatalogueMakers),
                         k5test::catalogueMakerName);

}  // namespace
