// Media on real file systems (tmpfs and a loop-mounted ext2 image): signing, an unmounted medium's
// question, mounting it while the listing waits, and a read-only medium. Only root may mount; the
// tests skip elsewhere, and where mounting is refused.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include "core/paths.h"
#include "database/directory.h"
#include "database/file_list.h"
#include "database/media_definitions.h"
#include "database/media_signature.h"
#include "platform/os/files.h"
#include "platform/os/mounts.h"
#include "platform/prompt_testing.h"
#include "support.h"

namespace k5 {
namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class RealMedia : public k5test::DatabaseTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    point = stickRoot.path() + "/stick";
    ASSERT_TRUE(pf::makeFolder(point));
    db = connect();
    ASSERT_TRUE(db);
    db->setWriteOnDestroy(false);
    db->drives().addDrive("STICK", point, kRemovableDrive);
  }
  void TearDown() override {
    if (!point.empty()) while (pf::isMountPoint(point)) umount2(point.c_str(), MNT_DETACH);
  }
  bool mountImage(bool readOnly) {
    return run("mount -o loop" + std::string(readOnly ? ",ro " : " ") + image + " " + point);
  }
  bool makeImage() {
    image = stickRoot.path() + "/stick.img";
    return run("truncate -s 4M " + image) && run("mkfs.ext2 -q -F " + image);
  }
  std::vector<std::string> list(const std::string& folder) {
    ZazDirectory d(folder);
    std::vector<std::string> out;
    for (int i = 0; i < d.list()->count(); ++i) out.emplace_back(d.list()->path(i));
    return out;
  }
  k5test::TempDir stickRoot;
  std::string point, image;
  std::unique_ptr<ZazDatabase> db;
};

TEST_F(RealMedia, TmpfsIsSignedOnlyWhileMounted) {
  EXPECT_FALSE(defineMedium(db->drives(), "STICK", "EMPTY", true)) << "an empty mount point is no medium";
  EXPECT_FALSE(pf::fileExists(point + "/QZ.SIG"));
  if (mount("none", point.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "tmpfs refused";
  EXPECT_TRUE(defineMedium(db->drives(), "STICK", "PHOTOS1", true));
  EXPECT_EQ(pf::readFile(point + "/QZ.SIG").value(), "PHOTOS1");
  EXPECT_EQ(db->drives().findDrive("STICK")->currentMedium, "PHOTOS1");
}

TEST_F(RealMedia, AnExt2StickUnmountedAskedForMountedListedReadOnlyUnsigned) {
  if (!makeImage() || !mountImage(false)) GTEST_SKIP() << "loop mounts refused";
  ASSERT_TRUE(defineMedium(db->drives(), "STICK", "PHOTOS1", true));
  ASSERT_TRUE(pf::makeFolder(point + "/cats"));
  ASSERT_TRUE(pf::writeFileAtomic(point + "/cats/tabby.jpg", "x"));
  catalogue.files->catalogue("PHOTOS1:/cats/seen.jpg");
  EXPECT_EQ(list("PHOTOS1:/cats"), (std::vector<std::string>{"PHOTOS1:/cats/tabby.jpg"}));

  ASSERT_EQ(umount2(point.c_str(), 0), 0);
  {
    pf::test::Prompts prompts;
    prompts.message("Media change requested.", pf::Answer::Cancel).message("Media not available.", pf::Answer::Yes);
    EXPECT_EQ(list("PHOTOS1:/cats"), (std::vector<std::string>{"PHOTOS1:/cats/seen.jpg"})) << "what the catalogue recorded";
  }
  {
    // The user puts the stick back in and presses OK.
    int asked = 0;
    pf::setPromptAnswerer([&](const pf::PromptRequest& r) {
      pf::PromptReply reply;
      ++asked;
      EXPECT_EQ(r.title, "Media change requested.");
      EXPECT_TRUE(mountImage(false));
      reply.answer = pf::Answer::Ok;
      return reply;
    });
    EXPECT_EQ(list("PHOTOS1:/cats"), (std::vector<std::string>{"PHOTOS1:/cats/tabby.jpg"}));
    EXPECT_EQ(asked, 1);
    pf::test::failOnPrompts();
  }
  ASSERT_EQ(umount2(point.c_str(), 0), 0);
  ASSERT_TRUE(mountImage(true));
  EXPECT_FALSE(defineMedium(db->drives(), "STICK", "PHOTOS2", true)) << "read-only: no signature file is placed";
  EXPECT_EQ(readMediaSignature(point), "PHOTOS1");
  EXPECT_TRUE(db->drives().findDrive("PHOTOS2")) << "defined all the same";
}

}  // namespace
}  // namespace k5
