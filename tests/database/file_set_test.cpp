/*
 * Evaluates file set expressions through ZazFileList and compares the paths that come out with the
 * expected ones. Operands are folders of a small tree on disk, a named drive, or the catalogue,
 * and operators between parentheses combine them. The fixture builds the tree before each test,
 * while drive and catalogue operands also need connect() first. Results are mostly compared as
 * sets, so neither the order of a listing nor a repeated path shows there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "database/file_list.h"
#include "platform/os/files.h"
#include "support.h"

using namespace k5;

namespace {

class FileSets : public k5test::DatabaseTest {
 protected:
  void SetUp() override {
    t = dir.path();
    pf::makeFolder(t + "/a/sub");
    pf::makeFolder(t + "/b");
    // x.jpg lies in both folders, so an intersection that compared names instead of paths would
    // give a result where none is expected.
    for (const char* f : {"/a/x.jpg", "/a/Y.JPG", "/a/z.gif", "/b/x.jpg", "/b/w.jpg", "/root.gif"})
      ASSERT_TRUE(pf::writeFileAtomic(t + f, "x"));
  }
  std::set<std::string> eval(const std::string& expression, const std::uint8_t* bits = nullptr, std::size_t n = 0, bool desc = false) {
    ZazFileList l(expression, bits, n, desc);
    EXPECT_EQ(l.sortKey(), "name");
    std::set<std::string> out;
    // Only paths below the tree lose its prefix, so t + "/a/x.jpg" becomes "/a/x.jpg"; catalogue
    // paths such as "/p/x.jpg" stay whole.
    for (int i = 0; i < l.count(); ++i) out.insert(std::string(l.path(i)).substr(l.path(i)[0] == '/' && std::string(l.path(i)).rfind(t, 0) == 0 ? t.size() : 0));
    return out;
  }
  using S = std::set<std::string>;
  std::string t;
};

}  // namespace

TEST_F(FileSets, FolderOperands) {
  EXPECT_EQ(eval(t + "/a/*.jpg"), (S{"/a/x.jpg", "/a/Y.JPG"}));
  EXPECT_EQ(eval("!" + t + "/a/*.jpg"), (S{"/a/z.gif"})) << "folders are no files of the listing";
  EXPECT_EQ(eval("(" + t + "/a/*.jpg) | (" + t + "/b/*.jpg)"), (S{"/a/x.jpg", "/a/Y.JPG", "/b/x.jpg", "/b/w.jpg"}));
  EXPECT_EQ(eval("(" + t + "/a/*.jpg) and (" + t + "/b/*.jpg)"), S{}) << "two folders share no path";
  EXPECT_EQ(eval(t + "/a/*.jpg | " + t + "/b/*.jpg"), S{}) << "without parentheses it is one operand";
  EXPECT_EQ(eval(t + "/no/such/*"), S{});
  EXPECT_EQ(eval("(" + t + "/a/*) - (" + t + "/a/*.gif) trailing"), (S{"/a/x.jpg", "/a/Y.JPG"}));
  EXPECT_EQ(eval("(" + t + "/a/*) junk"), (S{"/a/x.jpg", "/a/Y.JPG", "/a/z.gif"})) << "text after ')' that is no operator";
  EXPECT_EQ(eval("(" + t + "/a/*"), (S{"/a/x.jpg", "/a/Y.JPG", "/a/z.gif"})) << "a missing ')'";
  // Operators group from the right: A | (B - C).
  EXPECT_EQ(eval("(" + t + "/a/x.jpg) | (" + t + "/b/*) - (" + t + "/b/w*)"), (S{"/a/x.jpg", "/b/x.jpg"}));
  // "dif" is the symmetric difference, like '~'.
  EXPECT_EQ(eval("(" + t + "/a/*.jpg) dif (" + t + "/a/x*)"), (S{"/a/Y.JPG"}));
  // The operands swapped tell this from a plain difference: {x.jpg} minus {x.jpg, Y.JPG} would be
  // empty, while the symmetric difference still holds Y.JPG.
  EXPECT_EQ(eval("(" + t + "/a/x*) dif (" + t + "/a/*.jpg)"), (S{"/a/Y.JPG"}));
  EXPECT_EQ(eval("(" + t + "/a/x*) ~ (" + t + "/a/*.gif)"), (S{"/a/x.jpg", "/a/z.gif"}));
  // "order" is no operator: the expression ends after the first operand.
  EXPECT_EQ(eval("(" + t + "/a/x*) order (" + t + "/b/*)"), (S{"/a/x.jpg"}));
  EXPECT_EQ(eval("(" + t + "/a/x*) OR(" + t + "/b/w*)"), (S{"/a/x.jpg", "/b/w.jpg"}));
  // Were && taken for stray text, the first operand alone would remain and give x.jpg; the empty
  // set shows that it intersects.
  EXPECT_EQ(eval("(" + t + "/a/x*)&&(" + t + "/b/*)"), S{});
}

TEST_F(FileSets, CurrentRootAndDriveFolders) {
  k5test::TempDir enter;
  ASSERT_TRUE(pf::writeFileAtomic(enter.file("here.gif"), "x"));
  std::string previous = pf::currentFolder();
  // The working folder belongs to the whole process, so it is put back below before the other
  // listings are made.
  ASSERT_EQ(chdir(enter.path().c_str()), 0);
  ZazFileList here("*.gif", nullptr, 0, false);
  ASSERT_EQ(here.count(), 1);
  EXPECT_EQ(fileName(here.path(0)), "here.gif");
  pf::makeFolder(enter.file("DB"));
  ASSERT_TRUE(pf::writeFileAtomic(enter.file("DB/in.jpg"), "x"));
  ZazFileList folderDb("DB:*.jpg", nullptr, 0, false);
  ASSERT_EQ(folderDb.count(), 1) << "DB:*.jpg is the folder DB";
  EXPECT_EQ(std::string(folderDb.path(0)), pf::currentFolder() + "/DB/in.jpg") << "listings give full paths";
  ASSERT_EQ(chdir(previous.c_str()), 0);
  ZazFileList root("/*", nullptr, 0, false);
  // What the root holds depends on the machine, so only the folder of each path is checked.
  for (int i = 0; i < root.count(); ++i) EXPECT_EQ(filePath(root.path(i)), "/");
  auto db = connect();
  db->drives().addDrive("PICS", t + "/b", kFixedDrive);
  ZazFileList drive("PICS:/*.jpg", nullptr, 0, false);
  std::set<std::string> got;
  for (int i = 0; i < drive.count(); ++i) got.insert(drive.path(i));
  EXPECT_EQ(got, (S{"PICS:/x.jpg", "PICS:/w.jpg"})) << "drive paths keep their drive form";
}

TEST_F(FileSets, DatabaseOperands) {
  // This has to come before connect(), since it checks the operand without a database.
  EXPECT_EQ(eval("DB:/*"), S{}) << "no database: nothing";
  auto db = connect();
  std::int32_t x = catalogue.files->catalogue("/p/x.jpg", "JPEG", 1, "described");
  catalogue.files->catalogue("/p/y.gif");
  catalogue.files->catalogue("/q/z.jpg");
  catalogue.files->catalogue("/q/gone.jpg");
  catalogue.files->removeFile("gone.jpg");
  EXPECT_EQ(eval("DB:/*.jpg"), (S{"/p/x.jpg", "/q/z.jpg"}));
  EXPECT_EQ(eval("db:/*.JPG"), S{}) << "letter case counts in a catalogue match";
  EXPECT_EQ(eval("!DB:/*.gif"), (S{"/p/x.jpg", "/q/z.jpg"})) << "negated: every catalogued file but the GIFs";
  EXPECT_EQ(eval("(DB:/*) - (DB:/*.gif)"), (S{"/p/x.jpg", "/q/z.jpg"}));
  EXPECT_EQ(eval("(DB:/*.jpg) dif (DB:/x*)"), (S{"/q/z.jpg"}));
  EXPECT_EQ(eval("DB:/*", nullptr, 0, true), (S{"/p/x.jpg"}));
  // Bit k % 8 of byte k / 8 stands for object id k, so the single byte covers ids 0 to 7 and x has
  // to be among them.
  std::uint8_t bits[1] = {static_cast<std::uint8_t>(1u << x)};
  // If the bits held for the first operand only, the second would bring in y.gif.
  EXPECT_EQ(eval("(DB:/*) | (DB:/y*)", bits, 1), (S{"/p/x.jpg"})) << "the bits restrict every database operand";
  ZazFileList l("DB:/x.jpg", nullptr, 0, false);
  ASSERT_EQ(l.count(), 1);
  EXPECT_EQ(l.item(0).oi, x);
}

TEST_F(FileSets, FolderListings) {
  ZazDirectory files(t + "/a");
  EXPECT_TRUE(files.listed());
  EXPECT_EQ(files.list()->count(), 3);
  ZazDirectory folders(t + "/a/", ZazDirectory::kFolders);
  // The two dot entries count as folders and come first, so one real subfolder makes three.
  ASSERT_EQ(folders.list()->count(), 3);
  EXPECT_EQ(std::string(folders.list()->path(0)), t + "/a/.");
  EXPECT_EQ(std::string(folders.list()->path(1)), t + "/a/..");
  EXPECT_EQ(std::string(folders.list()->path(2)), t + "/a/sub");
  ZazDirectory missing(t + "/none");
  EXPECT_FALSE(missing.listed());
  EXPECT_EQ(missing.list()->count(), 0);
  ZazFileList taken;
  taken.become(*files.list());
  EXPECT_EQ(taken.count(), 3);
}

TEST_F(FileSets, LongAndDeepExpressionsNeedNoRecursion) {
  std::string e;
  // Operators group from the right, so 5001 operands nest 5000 deep; the repeated x.jpg collapses
  // in the set.
  for (int i = 0; i < 5000; ++i) e += "(" + t + "/a/x*) | ";
  e += "(" + t + "/b/w*)";
  EXPECT_EQ(eval(e), (S{"/a/x.jpg", "/b/w.jpg"}));
}
