/*
 * Checks two sets of display texts against literal results. Entries are indented by iconsInfoEntry
 * and joined by iconsInfoText, while informationTexts reads an image_keeper that the local helper
 * builds with chosen colour planes. The expected strings fix both the layout and the fallback
 * words.
 */
#include <gtest/gtest.h>

#include "browse/info_texts.h"
#include "image/image_keeper.h"
#include "support/test_keepers.h"

using namespace k5;

TEST(IconsInfoTexts, EntriesIndentTheirContinuationLines) {
  EXPECT_EQ(iconsInfoEntry("a.jpg\n640 x 480, 24 bit"), "a.jpg\n 640 x 480, 24 bit");
  EXPECT_EQ(iconsInfoEntry(""), "");
  EXPECT_EQ(iconsInfoEntry("x\n"), "x\n ");
  // The length limit counts bytes taken in, not put out: 511 line feeds each gain a space and give
  // 1022, while 600 plain letters are cut to kFileInfoBytes.
  std::string lfs(511, '\n');
  std::string e = iconsInfoEntry(lfs);
  EXPECT_EQ(e.size(), 1022u);
  EXPECT_EQ(e.substr(0, 4), "\n \n ");
  EXPECT_EQ(iconsInfoEntry(std::string(600, 'a')).size(), kFileInfoBytes);
  EXPECT_EQ(iconsInfoText({"one\n two", "", "three"}), "one\n two\n\nthree");
  EXPECT_EQ(iconsInfoText({}), "");
}

namespace {

std::unique_ptr<image_keeper> keeper(int w, int h, bool p8, bool p24, bool p48) {
  auto k = test::numberedKeeper(w, h, {p8, p24, p48});
  // With no plane this falls to 48, so the no-plane case sets its own depth afterwards.
  k->setDepth(p8 ? 8 : p24 ? 24 : 48);
  return k;
}

}  // namespace

TEST(InformationTexts, ValuesAndFallbacks) {
  auto a = keeper(640, 480, false, true, false);
  a->setFileName("/home/me/IMAGES/A.JPG");
  a->setFileFormatName("JPEG");
  InformationTexts t = informationTexts(*a);
  EXPECT_EQ(t.name, "A.JPG");
  EXPECT_EQ(t.format, "JPEG");
  EXPECT_EQ(t.creator, "Vorn QZ");
  EXPECT_EQ(t.dimensions, "640x480x24");
  EXPECT_EQ(t.path, "/home/me/IMAGES/");
  EXPECT_EQ(t.physical, t.path);

  EXPECT_EQ(informationTexts(*keeper(4, 3, true, false, false)).dimensions, "4x3x8");
  EXPECT_EQ(informationTexts(*keeper(4, 3, true, true, false)).dimensions, "4x3x8") << "the 8-bit plane counts first";
  EXPECT_EQ(informationTexts(*keeper(4, 3, false, false, true)).dimensions, "4x3x48");
  auto none = keeper(4, 3, false, false, false);
  none->setDepth(1);
  EXPECT_EQ(informationTexts(*none).dimensions, "4x3x1") << "no colour plane: the keeper's own depth";

  InformationTexts u = informationTexts(*keeper(2, 2, false, true, false));
  EXPECT_EQ(u.name, "Untitled");
  EXPECT_EQ(u.format, "Unspecified");
  EXPECT_EQ(u.path, "Unspecified");
  EXPECT_EQ(u.physical, "Unspecified");
  auto odd = keeper(2, 2, false, true, false);
  // 0xff cannot occur in UTF-8, so it is shown as U+FFFD, whose three bytes are EF BF BD.
  odd->setFileName("/x/\xff.png");
  EXPECT_EQ(informationTexts(*odd).name, "\xEF\xBF\xBD.png");
}
