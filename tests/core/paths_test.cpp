/*
 * Checks splitting and joining of paths, translation between drive names and mount folders,
 * wildcard matching, and the comment by which a thumbnail names its picture. Most tests walk a
 * table of inputs and expected answers. The hooks _iconFolder and _driveTable are globals: a test
 * that installs one clears it at the end, since the drive table is a local object that dies with
 * the test. Results are also fed back: what resolvePath returns goes into unresolveName, and text
 * from qziComment is read again by qziOwnerOf and qziStampOf.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <map>

#include "support/match_rows.h"

using namespace k5;

TEST(Paths, FileAndFolderParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  } cases[] = {
      {"/home/me/b.jpg", "b.jpg", "/home/me/"},
      {"PHOTOS1:b.jpg", "b.jpg", "PHOTOS1:"},
      {"PHOTOS1:/cats/tabby.jpg", "tabby.jpg", "PHOTOS1:/cats/"},
      {"b.jpg", "b.jpg", ""},
      {"/b", "b", "/"},
      {"", "", ""},
      {"/folder/", "", "/folder/"},
      {"/odd/na:me.jpg", "na:me.jpg", "/odd/"},  // a ':' after a '/' is part of a name
  };
  // The folder part keeps its closing '/' or ':', so in these rows folder plus name gives the path
  // back: "PHOTOS1:" and "b.jpg" make "PHOTOS1:b.jpg".
  for (const auto& c : cases) {
    EXPECT_EQ(fileName(c.path), c.name) << c.path;
    EXPECT_EQ(filePath(c.path), c.folder) << c.path;
  }
  EXPECT_EQ(drivePath("CD1:/x/y.gif"), "CD1:");
  EXPECT_EQ(drivePath("/"), "/");
  EXPECT_TRUE(hasDrivePart("CD1:"));
  EXPECT_FALSE(hasDrivePart("/mnt/a:b"));
}

TEST(Paths, JoiningQziNamesAndThumbnailPaths) {
  EXPECT_EQ(fullName("/a", "b"), "/a/b");
  EXPECT_EQ(fullName("/a/", "b"), "/a/b");
  EXPECT_EQ(fullName("", "b"), "b");
  EXPECT_EQ(fullName("/a", "b/c"), "/a/b/c");
  // A drive name already ends in its separator, so no '/' is put between "CD1:" and the name.
  EXPECT_EQ(fullName("CD1:", "x.gif"), "CD1:x.gif");
  EXPECT_EQ(fullUnixName("/a/", "b"), "/a/b");
  EXPECT_TRUE(isQzi("x.QZI"));
  EXPECT_TRUE(isQzi(".qzi"));
  EXPECT_FALSE(isQzi("qzi"));
  EXPECT_FALSE(isQzi("x.qzj"));
  EXPECT_EQ(qziName("/pics/cat.gif"), "cat.qzi");
  EXPECT_EQ(qziName("/pics/README"), "README.qzi");
  // A leading dot does not start an extension, and a dot in a folder name, as in "/pics.d/cat", is
  // not taken for one either; cutting there would lose the name.
  EXPECT_EQ(qziName("/pics/.hidden"), ".hidden.qzi");
  EXPECT_EQ(qziName("/pics.d/cat"), "cat.qzi");
  _iconFolder = [] { return std::string("/db/icons"); };
  EXPECT_EQ(iconFullName("/pics/cat.gif"), "/db/icons/cat.qzi");
  _iconFolder = nullptr;
  EXPECT_EQ(iconFullName("/pics/cat.gif"), "cat.qzi") << "no icon folder must not mean the root folder";
}

namespace {
// Keeps the known drives and the media names in separate maps, so a test can make the two
// disagree. Keys include the colon, and a drive that is not in a map gives nullopt.
struct FakeDrives : DriveTable {
  std::map<std::string, EndDrive> ends;
  std::map<std::string, std::string> media;
  std::optional<EndDrive> findEndDrive(const std::string& d) override {
    auto it = ends.find(d);
    if (it == ends.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> mediumName(const std::string& d) override {
    auto it = media.find(d);
    if (it == media.end()) return std::nullopt;
    return it->second;
  }
};
}  // namespace

TEST(Paths, ResolvingDrivesAndMediaAndBack) {
  FakeDrives drives;
  drives.ends["PHOTOS1:"] = {"/media/me/PHOTOS1", "PHOTOS1"};
  // This entry says DISC7 while mediumName answers DISC2. With true as its second argument
  // resolvePath reports the disc as not inserted; with false the disagreement does not matter.
  drives.ends["DISC2:"] = {"/media/cdrom", "DISC7"};
  drives.media["PHOTOS1:"] = "PHOTOS1";
  drives.media["DISC2:"] = "DISC2";

  _driveTable = nullptr;
  EXPECT_EQ(resolvePath("PHOTOS1:/cats/a.jpg", true).path, "PHOTOS1:/cats/a.jpg");

  _driveTable = &drives;
  auto r = resolvePath("PHOTOS1:/cats/a.jpg", true);
  EXPECT_TRUE(r.inserted);
  EXPECT_EQ(r.path, "/media/me/PHOTOS1/cats/a.jpg");
  EXPECT_EQ(r.device, "PHOTOS1:");
  // The way back cuts the target "/media/me/PHOTOS1" off the front and puts the device "PHOTOS1:"
  // there, leaving "/cats/a.jpg" behind it.
  EXPECT_EQ(unresolveName(r.path, r.device, r.target), "PHOTOS1:/cats/a.jpg");
  EXPECT_EQ(resolvePath("PHOTOS1:", true).path, "/media/me/PHOTOS1");

  // The other disc is in the drive: not inserted, path unchanged.
  auto missing = resolvePath("DISC2:/x.gif", true);
  EXPECT_FALSE(missing.inserted);
  EXPECT_EQ(missing.path, "DISC2:/x.gif");
  EXPECT_TRUE(missing.device.empty());
  EXPECT_TRUE(resolvePath("DISC2:/x.gif", false).inserted);

  EXPECT_EQ(resolvePath("/plain/path.png", true).path, "/plain/path.png");
  EXPECT_EQ(resolvePath("UNKNOWN:/a", true).path, "UNKNOWN:/a");

  // A path outside the target is not cut.
  EXPECT_EQ(unresolveName("/elsewhere/a.jpg", "PHOTOS1:", "/media/me/PHOTOS1"), "/elsewhere/a.jpg");
  // The target must end at a folder boundary: comparing only the leading characters would turn
  // this path into "PHOTOS1:0/a.jpg".
  EXPECT_EQ(unresolveName("/media/me/PHOTOS10/a.jpg", "PHOTOS1:", "/media/me/PHOTOS1"), "/media/me/PHOTOS10/a.jpg");
  _driveTable = nullptr;
}

TEST(MatchTiny, Wildcards) {
  for (const auto& c : k5test::kMatchRows) EXPECT_EQ(match_tiny(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
  EXPECT_FALSE(match_tiny("ABC", "abc")) << "no case folding of its own";
}

TEST(MatchTiny, APatternLookedAtOnceAnswersAsMatchTiny) {
  // The same shared rows go through the prepared form, so both matchers are held to one set of
  // answers.
  for (const auto& c : k5test::kMatchRows) EXPECT_EQ(TinyPattern(c.pattern).matches(c.text), c.match) << c.text << " ~ " << c.pattern;
  // Rows for patterns with stars at the front, the end, both or neither, each run through both
  // matchers. The pattern "*\*" matching "a\b" shows that a backslash does not make the star after
  // it literal.
  const struct {
    const char *text, *pattern;
    bool match;
  } rows[] = {
      {"A day at the beach", "*beach*", true}, {"A day at the Beach", "*beach*", false}, {"beach", "*beach*", true},
      {"beac", "*beach*", false},              {"", "*beach*", false},                  {"", "**", true},
      {"x", "***", true},                      {"beach ball", "beach*", true},           {"a beach", "beach*", false},
      {"a beach", "*beach", true},             {"beaches", "*beach", false},             {"beach", "beach", true},
      {"beach", "beac", false},                {"a\\b", "*\\*", true},                   {"a*b", "*a*b*", true},
      {"a?b", "*?*", true},                    {"ab", "a#*", true},                      {"a#", "*a#", true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(TinyPattern(r.pattern).matches(r.text), r.match) << r.text << " ~ " << r.pattern;
    EXPECT_EQ(match_tiny(r.text, r.pattern), r.match) << r.text << " ~ " << r.pattern;
  }
  // Every pattern and text of up to four characters from a small alphabet: the same answers.
  auto all = [](std::string_view alphabet, std::size_t longest) {
    // The list grows while it is walked: each string shorter than the limit appends its
    // one-character extensions, which are visited later. It goes by index because push_back may
    // move the elements and invalidate iterators. Three letters up to length 4 give 1 + 3 + 9 + 27
    // + 81 = 121 texts.
    std::vector<std::string> out{""};
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i].size() < longest)
        for (char c : alphabet) out.push_back(out[i] + c);
    return out;
  };
  const std::vector<std::string> texts = all("ab*", 4);
  for (const std::string& p : all("ab*?#", 4)) {
    // One compiled pattern serves all 121 texts, so a match that left state behind would spoil
    // later answers.
    const TinyPattern compiled(p);
    for (const std::string& t : texts) ASSERT_EQ(compiled.matches(t), match_tiny(t, p)) << t << " ~ " << p;
  }
}

TEST(MatchTiny, ManyWildcardsDoNotTakeExponentialTime) {
  std::string text(5000, 'a');
  std::string pattern;
  // Forty stars over 5000 equal letters, with a final 'b' the text lacks, make a matcher that
  // retries every placement of every star run practically without end.
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(match_tiny(text, pattern));
  EXPECT_TRUE(match_tiny(text + "b", pattern));
}

TEST(Paths, ThumbnailsNameTheirImageAndClashesGetANameOfTheirOwn) {
  // The file names are equal and only the folders differ, so the part after '~' has to depend on
  // the whole path.
  std::string a = qziClashName("/a/cat.jpg"), b = qziClashName("/b/cat.jpg");
  EXPECT_EQ(a.size(), std::string("cat~12345678.qzi").size());
  EXPECT_EQ(a.substr(0, 4), "cat~");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, qziClashName("/a/cat.jpg")) << "stable";

  auto segment = [](int marker, const std::string& body) {
    // A JPEG segment's length counts its own two bytes but not the marker, high byte first: "JFIF"
    // gives 6, stored as 00 06.
    std::size_t n = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + body;
  };
  const std::string soi = "\xFF\xD8";
  const std::string owner = segment(0xFE, std::string(kQziOwnerPrefix) + "/a/cat.jpg");
  struct Case {
    std::string bytes, owner;
  } cases[] = {
      {soi + owner + segment(0xE0, "JFIF") + segment(0xDB, "tables"), "/a/cat.jpg"},  // as written now
      {soi + segment(0xE0, "JFIF") + owner + segment(0xDB, "tables"), "/a/cat.jpg"},  // as written before
      {soi + segment(0xFE, "some other comment") + owner, ""},  // only the first comment is the owner's
      {soi + segment(0xE0, "JFIF") + segment(0xE1, "Exif") + owner, ""},
      {soi + segment(0xDA, "scan") + owner, ""},  // comments after the first scan are not looked at
      {soi + owner.substr(0, owner.size() - 3), ""},  // cut short: the length runs past the end
      {soi + "\xFF\xFE\x00\x01", ""},                 // a length below its own two bytes
      {owner, ""},                                    // not a JPEG file
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qziOwnerOf(c.bytes), c.owner);
  // A file that cannot be read gives an empty owner, the same answer as a file without one.
  EXPECT_EQ(qziOwner("/no/such/file.qzi"), "");
}

TEST(Paths, AThumbnailsStampOfItsPictureFollowsItsOwner) {
  auto segment = [](const std::string& body) {
    // Unlike the helper in the test above, this one puts the start-of-image marker in front, so
    // its result is a whole input for the readers.
    std::size_t n = body.size() + 2;
    return std::string{'\xFF', '\xD8', '\xFF', '\xFE', static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + body;
  };
  // The zero stamp must come back as a stamp and not as nullopt. The negative one, 1.5 seconds
  // before the epoch, checks that sign and fraction survive the text form.
  for (PictureStamp stamp : {PictureStamp{1234, 1'700'000'000'123'456'789}, PictureStamp{0, 0},
                             PictureStamp{5, -1'500'000'000}}) {
    const std::string bytes = segment(qziComment("/a/cat.jpg", stamp));
    EXPECT_EQ(qziOwnerOf(bytes), "/a/cat.jpg") << "the owner ends at the NUL";
    EXPECT_EQ(qziStampOf(bytes), stamp) << stamp.modifiedNs;
  }
  // Without a stamp the comment is just prefix and path, with no NUL after them.
  EXPECT_EQ(qziComment("/a/cat.jpg", std::nullopt), std::string(kQziOwnerPrefix) + "/a/cat.jpg");
  const std::string owner = std::string(kQziOwnerPrefix) + "/a/cat.jpg";
  // A size without a time, a negative size or words after the time give no stamp at all, not a
  // partial one. Where a text has no NUL, npos + 1 wraps to 0 and the message prints it whole.
  for (const std::string& broken :
       {owner, owner + '\0', owner + '\0' + "made from 12 bytes", owner + '\0' + "made from -3 bytes modified 5.000000001",
        owner + '\0' + "made from 12 bytes modified 5.000000001 and more", std::string("\0made from 1 bytes modified 1.0")})
    EXPECT_EQ(qziStampOf(segment(broken)), std::nullopt) << broken.substr(broken.find('\0') + 1);
}
