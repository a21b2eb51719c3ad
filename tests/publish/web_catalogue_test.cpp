// The web catalogue: page names, the one-pass filling of the four templates, escaped names and
// encoded links, icon sizes, and whole runs into a folder with their pages, icons and messages.
#include "publish/web_catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "database/file_list.h"
#include "formats/format_frame.h"
#include "platform/os/files.h"
#include "publish/web_icons.h"
#include "raster/records.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// The names are copied into the icon list before they are moved into the image list; the other way
// round the copy would be taken from a moved-from vector. Both lists therefore agree, as if each
// icon had kept its image's name.
WebImages imagesNamed(std::vector<std::string> names) {
  WebImages images;
  images.iconNames = names;
  images.names = std::move(names);
  return images;
}

// A w × h picture of a colour ramp as a binary PPM.
void writePpm(const std::string& path, int w, int h) {
  // The samples must start right after the single newline that ends the header, three bytes for
  // each pixel, top row first.
  std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Dividing by the last index makes the ramp end at 255: with w = 8, x = 1 gives 36 and x = 7
      // gives 255. The maximum with 1 keeps a picture one pixel wide or high from dividing by
      // zero.
      bytes += static_cast<char>(x * 255 / std::max(1, w - 1));
      bytes += static_cast<char>(y * 255 / std::max(1, h - 1));
      bytes += static_cast<char>(128);
    }
  // A failed ASSERT leaves this helper only, not the test that called it, and it compiles only
  // because the helper returns void.
  ASSERT_TRUE(pf::writeFileAtomic(path, bytes));
}

// Makes a JPEG through the program's own writer, which is chosen by the token "JPEG" and reports
// success with a null pointer. The plane takes three bytes for each pixel without row padding, and
// the cast comes first so that the product is computed in size_t.
void writeJpeg(const std::string& path, int w, int h) {
  AsyncSaveData s;
  s.name = path;
  s.width = w;
  s.height = h;
  s.raw24 = newPlane8(static_cast<std::size_t>(w) * h * 3, 90);
  s.rowsBottomUp = true;
  ASSERT_EQ(writeByToken("JPEG", path, s), nullptr);
}

// The result of reading an icon back. The defaulted comparison lets one EXPECT_EQ check width,
// height and format together, and a default-made value of 0 × 0 without a token stands for a file
// that could not be read.
struct Size {
  int width = 0, height = 0;
  std::string token;
  bool operator==(const Size&) const = default;
};

// Asks for the format first and then loads with the reader of that token, so the token tells which
// format the file was recognised as. Both failures end in the empty Size, which makes the caller's
// comparison fail without stopping the test.
Size imageSize(const std::string& path) {
  std::string description;
  auto token = ffformat(path, description);
  if (!token) return {};
  AsyncLoadData r;
  if (readByToken(*token, path, r)) return {};
  return {r.width, r.height, *token};
}

// A file that cannot be read gives the text "(missing)", so an expected page that was not written
// shows up plainly in the failed comparison.
std::string read(const std::string& path) { return pf::readFile(path).value_or("(missing)"); }

// A folder with four templates, a save folder "site" and a list of images.
struct Site {
  // Declared first because the constructor builds the paths of the settings from it; it is also
  // destroyed last.
  k5test::TempDir dir;
  WebCatalogueSettings settings;
  ZazFileList images;
  Site() {
    settings.savePath = dir.file("site");
    settings.iconsDir = "icons";
    settings.imagesDir = "pictures";
    // Sizes and counts are texts, as the settings hold them. Three columns by two rows give six
    // images on a sub-index page, and the icon bounds are 100 × 50.
    settings.iconWidth = "100";
    settings.iconHeight = "50";
    settings.subColumns = "3";
    settings.subRows = "2";
    settings.indexSource = dir.file("index.htm");
    settings.subSource = dir.file("sub.htm");
    settings.itemSource = dir.file("item.htm");
    settings.pageSource = dir.file("page.htm");
    // The save folder has to exist before a run: with a missing one the run ends with the message
    // that the index could not be saved.
    pf::makeFolder(settings.savePath);
    // Each template has its own brackets or separators, so the text of a page shows which template
    // it came from and which variables were filled in.
    templates("[K5::firstFile|K5::lastFile|K5::numFiles]K5::content", "{K5::firstNum-K5::lastNum}K5::content",
              "K5::fileNum:K5::file", "(K5::fileNum/K5::numFiles K5::file)K5::content");
  }
  // Overwrites the four files at the paths the settings hold now. A test that points a source
  // elsewhere afterwards has to write that file itself.
  void templates(const std::string& index, const std::string& sub, const std::string& item, const std::string& page) {
    pf::writeFileAtomic(settings.indexSource, index);
    pf::writeFileAtomic(settings.subSource, sub);
    pf::writeFileAtomic(settings.itemSource, item);
    pf::writeFileAtomic(settings.pageSource, page);
  }
  // Writes a picture and appends it to the list; the order of the calls decides the file numbers
  // on the pages. A name may have a folder, as in "one/cat.jpg", which is made first, so two
  // images can share a file name. Only the ending ".jpg" in small letters gives a JPEG; other
  // names get PPM data whatever their extension.
  std::string add(const std::string& name, int w = 8, int h = 6) {
    std::string path = dir.file(name);
    std::size_t slash = path.rfind('/');
    pf::makeFolder(path.substr(0, slash));
    if (name.ends_with(".jpg"))
      writeJpeg(path, w, h);
    else
      writePpm(path, w, h);
    images.add(path);
    return path;
  }
  WebCatalogueResult run(bool database = true) { return createWebCatalogue(images, settings, database, {}); }
  // Reads from the save folder set at the time of the call, not from the one the constructor made.
  std::string page(const std::string& name) { return read(settings.savePath + "/" + name); }
};

TEST(WebCatalogue, PageNamesAreNumberedBeforeTheirExtension) {
  // The number goes before the first ".htm", which also covers ".html". Other extensions,
  // "sub.Htm" among them, get it before the last dot, and a name without a dot gets it at the end.
  // The spellings ".htm" and ".HTM" are numbered separately, so "x.htm.HTM" gets two numbers while
  // "a.htm.htm" gets one.
  const std::pair<const char*, const char*> cases[] = {
      {"sub.htm", "sub3.htm"},       {"sub.html", "sub3.html"}, {"SUB.HTM", "SUB3.HTM"}, {"sub.Htm", "sub3.Htm"},
      {"sub.txt", "sub3.txt"},       {"sub", "sub3"},           {"a.b.txt", "a.b3.txt"}, {"x.htm.HTM", "x3.htm3.HTM"},
      {"a.htm.htm", "a3.htm.htm"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(subPageName(name, 3), expected) << name;
}

TEST(WebCatalogue, NumberFieldsAreClampedAndGarbageGivesTheLowBound) {
  // Reading stops at the first character that is no digit, so "33px" counts as 33 and is then cut
  // to 20.
  EXPECT_EQ(leadingNumberClamped("7", 1, 20), 7);
  EXPECT_EQ(leadingNumberClamped("33px", 1, 20), 20);
  EXPECT_EQ(leadingNumberClamped("0", 1, 20), 1);
  EXPECT_EQ(leadingNumberClamped("", 10, 500), 10);
  EXPECT_EQ(leadingNumberClamped("x40", 10, 500), 10);
  EXPECT_EQ(leadingNumberClamped("-40", 10, 500), 10);
  // Twenty nines do not fit into 64 bits; the result has to stay at the high bound and must not
  // wrap round to a small or negative number.
  EXPECT_EQ(leadingNumberClamped("99999999999999999999", 1, 50), 50);
}

TEST(WebCatalogue, IconSizesFollowTheLongerSidesBound) {
  struct Case {
    int w, h, width, height;
  };
  // The longer side takes its own bound and the other side follows in proportion, even past its
  // bound: 400 × 300 becomes 100 wide and 300 · 100 / 400 = 75 high, although the height bound is
  // 50. Fractions are dropped, so 300 × 400 gives 37 from 37.5. A square takes both bounds and is
  // distorted, and a side that would come to 0 is raised to 1.
  for (Case c : {Case{400, 300, 100, 75}, Case{300, 400, 37, 50}, Case{300, 300, 100, 50}, Case{1000, 1, 100, 1},
                 Case{1, 1000, 1, 50}, Case{3000, 2000, 100, 66}}) {
    IconSize s = webIconSize(c.w, c.h, 100, 50);
    EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.height) << c.w << "x" << c.h;
  }
}

TEST(WebCatalogue, FragmentsAreThoseOfPlainNames) {
  WebImages images = imagesNamed({"a.jpg", "b.jpg", "c.jpg"});
  // Three names at two a page make two links, the second with the same name at both ends. The
  // links use only the file name of the sub template's path, numbered from 1.
  EXPECT_EQ(buildMainIndex(images, "K5::content", 2, "/t/sub.htm"),
            "<a href=\"sub1.htm\">a.jpg ... b.jpg</a><br><a href=\"sub2.htm\">c.jpg ... c.jpg</a><br>");
  // The index passed in counts from 0 and the page number from 1, so image 1 links to page2.htm.
  // In an item, K5::content gives the same text as K5::image.
  EXPECT_EQ(fillItemTemplate(images, "K5::image|K5::link|K5::content", 1, "ic", "/t/page.htm"),
            "<a href=\"page2.htm\"><img src=\"ic/b.jpg\"></a>\n|<a href=\"ic/b.jpg\">b.jpg</a>\n|"
            "<a href=\"page2.htm\"><img src=\"ic/b.jpg\"></a>\n");
  EXPECT_EQ(buildImagePage(images, "K5::content", 2, "full"), "<img src=\"full/c.jpg\">");
  // An empty folder must not leave a leading slash, which would make the link start at the root of
  // the server.
  EXPECT_EQ(buildImagePage(images, "K5::content", 2, ""), "<img src=\"c.jpg\">");
  // The numbers are the first index, the last index, both included, and the columns. A row is
  // opened before every second image here and has no closing tag; the last row stays short instead
  // of being filled with empty cells.
  EXPECT_EQ(buildSubIndex(images, "K5::content", "K5::file", 0, 2, 2, "/t/p.htm", ""),
            "<table border=\"0\" cellpadding=\"3\" cellspacing=\"3\">\n<tr>\n<td>a.jpg</td>\n<td>b.jpg</td>\n"
            "<tr>\n<td>c.jpg</td>\n</table>\n");
}

TEST(WebCatalogue, VariablesAreReplacedInOnePass) {
  // The first image's name contains a variable itself. A second pass over the filled text would
  // turn it into "1.jpg", which the expectations below would show.
  WebImages images = imagesNamed({"K5::fileNum.jpg", "b.jpg"});
  // The longer name first; values are never read again; a second content stays in a page.
  EXPECT_EQ(fillItemTemplate(images, "K5::fileNum K5::file K5::fileX K5::files K5::unknown", 0, "", "p.htm"),
            "1 K5::fileNum.jpg K5::fileNum.jpgX K5::fileNum.jpgs K5::unknown");
  // K5::lastFile belongs to the main index, so an image page leaves it standing as plain text.
  EXPECT_EQ(buildImagePage(images, "K5::content K5::content K5::lastFile", 1, ""),
            "<img src=\"b.jpg\"> K5::content K5::lastFile");
  EXPECT_EQ(buildMainIndex(images, "K5::firstFile K5::fileNum K5::numFiles", 2, "s.htm"),
            "K5::fileNum.jpg K5::fileNum 2");
  // The sub template has no K5::content here, so the item template does not show up in the result
  // at all.
  EXPECT_EQ(buildSubIndex(images, "K5::firstNum K5::lastNum K5::numFiles K5::file", "K5::lastNum", 0, 1, 2, "p.htm",
                          ""),
            "1 2 2 K5::file");
  // Item variables are not sub-index variables: a sub-index variable in the item stays.
  EXPECT_NE(buildSubIndex(images, "K5::content", "K5::firstNum", 0, 0, 1, "p.htm", "").find("<td>K5::firstNum</td>"),
            std::string::npos);
  // Any bytes, a template ending in a partial mark, no variable at all.
  std::string odd("K5:\0K5::K5::", 12);
  // The text has a zero byte after its third character and is therefore built with an explicit
  // length of 12; without it the string would end at "K5:".
  EXPECT_EQ(buildImagePage(images, odd, 0, ""), odd);
}

TEST(WebCatalogue, NamesAreEscapedInTextAndEncodedInLinks) {
  WebImages images = imagesNamed({"<a&b> \"q\" 'x' #1 %.jpg"});
  // The same name takes two forms. In text the markup characters become entities while # and %
  // stay; in links every special character becomes a percent code, because a bare # would start a
  // fragment and a bare % would be read as a code. The folder and page names are encoded as well,
  // but the slash between folder and file stays.
  const std::string item = fillItemTemplate(images, "K5::file|K5::link|K5::image", 0, "my icons", "p q.htm");
  EXPECT_EQ(item,
            "&lt;a&amp;b&gt; &quot;q&quot; &#39;x&#39; #1 %.jpg|"
            "<a href=\"my%20icons/%3Ca%26b%3E%20%22q%22%20%27x%27%20%231%20%25.jpg\">"
            "&lt;a&amp;b&gt; &quot;q&quot; &#39;x&#39; #1 %.jpg</a>\n|"
            "<a href=\"p%20q1.htm\"><img src=\"my%20icons/%3Ca%26b%3E%20%22q%22%20%27x%27%20%231%20%25.jpg\"></a>\n");
  // Encoding works byte by byte, so one accented letter in UTF-8 gives two codes. The slash and
  // the characters ~ - _ . are kept.
  EXPECT_EQ(urlEncoded(std::string("\xC3\xA9/a~b-c_d.e", 12)), "%C3%A9/a~b-c_d.e");
  EXPECT_EQ(webSubPath("a\\b/c"), "a/b/c");
}

TEST(WebCatalogue, SevenImagesInThreeColumnsAndTwoRows) {
  Site s;
  for (char c = 'a'; c <= 'g'; ++c) s.add(std::string(1, c) + ".ppm");
  WebCatalogueResult r = s.run();
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.lastStatus, "Done.");
  EXPECT_TRUE(r.messages.empty());
  // Seven images at six a page need two sub-index pages: the first link spans a to f, and the
  // second holds g alone.
  EXPECT_EQ(s.page("index.htm"),
            "[a.ppm|g.ppm|7]<a href=\"sub1.htm\">a.ppm ... f.ppm</a><br><a href=\"sub2.htm\">g.ppm ... g.ppm</a><br>");
  const std::string head = "<table border=\"0\" cellpadding=\"3\" cellspacing=\"3\">\n";
  EXPECT_EQ(s.page("sub1.htm"), "{1-6}" + head +
                                    "<tr>\n<td>1:a.ppm</td>\n<td>2:b.ppm</td>\n<td>3:c.ppm</td>\n"
                                    "<tr>\n<td>4:d.ppm</td>\n<td>5:e.ppm</td>\n<td>6:f.ppm</td>\n</table>\n");
  EXPECT_EQ(s.page("sub2.htm"), "{7-7}" + head + "<tr>\n<td>7:g.ppm</td>\n</table>\n");
  // The image page links the picture under its own name in the images folder, while its icon has
  // the name with ".png" added.
  EXPECT_EQ(s.page("page7.htm"), "(7/7 g.ppm)<img src=\"pictures/g.ppm\">");
  EXPECT_FALSE(pf::fileExists(s.settings.savePath + "/sub3.htm"));
  EXPECT_FALSE(pf::fileExists(s.settings.savePath + "/page8.htm"));
  // A format without a writer gets a PNG icon, and the links name it.
  EXPECT_EQ(imageSize(s.settings.savePath + "/icons/a.ppm.png"), (Size{100, 75, "PNG"}));
}

TEST(WebCatalogue, PageCountsAtOneAtAPageAndOneMore) {
  // One image, a page exactly full, and one image more: the counts at which a rounding mistake in
  // the number of pages would show.
  for (int n : {1, 6, 7}) {
    Site s;
    for (int i = 0; i < n; ++i) s.add("i" + std::to_string(i) + ".ppm", 4, 4);
    ASSERT_TRUE(s.run().done) << n;
    // Rounds up: 6 images give 11 / 6 = 1 page and 7 give 12 / 6 = 2.
    const int pages = (n + 5) / 6;
    for (int k = 1; k <= pages; ++k) EXPECT_TRUE(pf::fileExists(s.settings.savePath + "/sub" + std::to_string(k) + ".htm"));
    EXPECT_FALSE(pf::fileExists(s.settings.savePath + "/sub" + std::to_string(pages + 1) + ".htm"));
    std::string index = s.page("index.htm");
    std::size_t links = 0;
    // The step by one moves past the start of the match; without it find would return the same
    // place for ever.
    for (std::size_t at = 0; (at = index.find("<a href", at)) != std::string::npos; ++at) ++links;
    EXPECT_EQ(links, static_cast<std::size_t>(pages)) << n;
  }
}

TEST(WebCatalogue, IconsKeepTheImagesFormatAndSize) {
  Site s;
  // Only the items matter here, so the index and image pages are left empty.
  s.templates("", "K5::content", "K5::image", "");
  s.add("land.jpg", 400, 300);
  s.add("port.jpg", 300, 400);
  s.add("square.jpg", 300, 300);
  s.add("line.jpg", 1000, 1);
  s.add("one/cat.jpg", 40, 30);
  s.add("two/cat.jpg", 30, 40);
  ASSERT_TRUE(s.run().done);
  const std::string icons = s.settings.savePath + "/icons/";
  EXPECT_EQ(imageSize(icons + "land.jpg"), (Size{100, 75, "JPEG"}));
  EXPECT_EQ(imageSize(icons + "port.jpg"), (Size{37, 50, "JPEG"}));
  EXPECT_EQ(imageSize(icons + "square.jpg"), (Size{100, 50, "JPEG"}));
  EXPECT_EQ(imageSize(icons + "line.jpg"), (Size{100, 1, "JPEG"}));
  // Two images of one name keep an icon each.
  EXPECT_EQ(imageSize(icons + "cat.jpg"), (Size{100, 75, "JPEG"}));
  // The second cat.jpg is the sixth image in the list and takes that number into its icon's name.
  // The different shapes prove that neither icon overwrote the other: 40 × 30 gives 100 × 75 and
  // 30 × 40 gives 37 × 50.
  EXPECT_EQ(imageSize(icons + "cat~6.jpg"), (Size{37, 50, "JPEG"}));
  EXPECT_NE(s.page("sub1.htm").find("icons/cat~6.jpg"), std::string::npos);
}

TEST(WebCatalogue, SubPathsWithBackslashesAndNone) {
  Site s;
  // Without an icons folder the icons land directly in the save folder, and their links have no
  // folder part.
  s.settings.iconsDir = "";
  s.settings.imagesDir = "big\\full";
  s.templates("", "K5::content", "K5::link", "K5::content");
  s.add("a.jpg", 20, 10);
  ASSERT_TRUE(s.run().done);
  // Small pictures are enlarged too: 20 × 10 becomes 100 × 50.
  EXPECT_EQ(imageSize(s.settings.savePath + "/a.jpg"), (Size{100, 50, "JPEG"}));
  EXPECT_NE(s.page("sub1.htm").find("<a href=\"a.jpg\">a.jpg</a>"), std::string::npos);
  EXPECT_EQ(s.page("page1.htm"), "<img src=\"big/full/a.jpg\">");

  Site t;
  // Neither "pics" nor "small" exists yet, so the run has to make both levels, and the backslash
  // must become a slash on disk as well as in the link.
  t.settings.iconsDir = "pics\\small";
  t.templates("", "K5::content", "K5::link", "");
  t.add("b.jpg", 20, 10);
  ASSERT_TRUE(t.run().done);
  EXPECT_TRUE(pf::fileExists(t.settings.savePath + "/pics/small/b.jpg"));
  EXPECT_NE(t.page("sub1.htm").find("<a href=\"pics/small/b.jpg\">"), std::string::npos);
}

TEST(WebCatalogue, MessagesStopTheRunBeforeAnythingIsWritten) {
  {
    Site s;
    s.add("a.ppm");
    WebCatalogueResult r = s.run(false);
    EXPECT_EQ(r.messages, std::vector<std::string>{kWebNoDatabaseText});
    EXPECT_FALSE(r.done);
  }
  {
    Site s;
    EXPECT_EQ(s.run().messages, std::vector<std::string>{kWebNoImagesText});
  }
  // Pairs each template setting with the message for it, through pointers to members, so that one
  // loop can break one setting at a time.
  const std::pair<std::string WebCatalogueSettings::*, const char*> unreadable[] = {
      {&WebCatalogueSettings::indexSource, kWebIndexUnreadableText},
      {&WebCatalogueSettings::subSource, kWebSubUnreadableText},
      {&WebCatalogueSettings::itemSource, kWebItemUnreadableText},
      {&WebCatalogueSettings::pageSource, kWebPageUnreadableText},
  };
  for (const auto& [field, text] : unreadable) {
    // A fresh Site for each round leaves the other three templates readable, so exactly one
    // message is expected.
    Site s;
    s.add("a.ppm");
    s.settings.*field = s.dir.file("missing.htm");
    WebCatalogueResult r = s.run();
    EXPECT_EQ(r.messages, std::vector<std::string>{text});
    // The last status stays at the step that failed.
    EXPECT_EQ(r.lastStatus, "Read files");
    // This holds for the page template too, so the templates are read before the first page is
    // written.
    EXPECT_FALSE(pf::fileExists(s.settings.savePath + "/index.htm"));
  }
}

TEST(WebCatalogue, AMissingOrReadOnlySaveFolderCannotTakeTheIndex) {
  Site s;
  s.add("a.ppm");
  s.settings.savePath = s.dir.file("nowhere");
  WebCatalogueResult r = s.run();
  EXPECT_EQ(r.messages, std::vector<std::string>{kWebIndexNotSavedText});
  EXPECT_FALSE(r.done);
  // Root may write despite the permission bits, so the read-only folder is tried only as another
  // user.
  if (geteuid() != 0) {
    Site t;
    t.add("a.ppm");
    ::chmod(t.settings.savePath.c_str(), 0555);
    // An EXPECT does not leave the test, so the write permission is given back afterwards even if
    // the comparison fails.
    EXPECT_EQ(t.run().messages, std::vector<std::string>{kWebIndexNotSavedText});
    ::chmod(t.settings.savePath.c_str(), 0755);
  }
}

TEST(WebCatalogue, APageNeverReplacesItsTemplate) {
  Site s;
  s.add("a.ppm");
  // With the templates' own folder as save folder, index.htm would be both the source and the
  // page.
  s.settings.savePath = s.dir.path();
  const std::string before = read(s.settings.indexSource);
  WebCatalogueResult r = s.run();
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], "The page " + s.settings.indexSource + " would replace its template; nothing was written.");
  EXPECT_EQ(read(s.settings.indexSource), before);
  // Even a page that collides with nothing is not written, so the check comes before the first
  // write.
  EXPECT_FALSE(pf::fileExists(s.dir.file("sub1.htm")));
}

TEST(WebCatalogue, TextTemplatesGiveEveryPageItsOwnName) {
  Site s;
  s.settings.subSource = s.dir.file("sub.txt");
  s.settings.subRows = "1";
  s.settings.subColumns = "1";
  // The constructor wrote only sub.htm, so the new source has to be written here. With one row and
  // one column every image gets a sub-index page of its own.
  pf::writeFileAtomic(s.settings.subSource, "K5::firstFile");
  s.add("a.ppm");
  s.add("b.ppm");
  ASSERT_TRUE(s.run().done);
  EXPECT_EQ(s.page("sub1.txt"), "a.ppm");
  EXPECT_EQ(s.page("sub2.txt"), "b.ppm");
}

TEST(WebCatalogue, ImagesWithoutIconAreCountedAndTheRunGoesOn) {
  Site s;
  s.add("a.ppm");
  const std::string bad = s.dir.file("bad.jpg");
  // The file begins with the bytes of a JPEG, but no picture follows; the space also ends the last
  // hex escape.
  pf::writeFileAtomic(bad, "\xFF\xD8\xFF\xE0 not a picture");
  s.images.add(bad);
  // This path is listed but was not written, so the run meets a missing file as well as a broken
  // one.
  s.images.add(s.dir.file("gone.ppm"));
  WebCatalogueResult r = s.run();
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.iconFailures, 2);
  // Both failures share one message, which names the first path in list order.
  EXPECT_EQ(r.messages, std::vector<std::string>{"Icons could not be made for 2 images (the first: " + bad + ")."});
  EXPECT_TRUE(pf::fileExists(s.settings.savePath + "/icons/a.ppm.png"));
  // Even the image whose file is missing keeps its page and with it its number, so the numbering
  // has no gaps.
  EXPECT_TRUE(pf::fileExists(s.settings.savePath + "/page3.htm"));
}

TEST(WebCatalogue, FileNumbersRunAcrossPagesAndTemplateBytesStayAsRead) {
  Site s;
  s.settings.subRows = "1";
  s.settings.subColumns = "2";
  // Carriage returns are included because reading or writing in text mode could change them.
  s.templates("a\r\nK5::numFiles\r\n", "K5::content", "K5::fileNum K5::file\r\n", "\r\n");
  for (char c = 'a'; c <= 'e'; ++c) s.add(std::string(1, c) + ".ppm", 2, 2);
  ASSERT_TRUE(s.run().done);
  EXPECT_EQ(s.page("index.htm"), "a\r\n5\r\n");
  // Five images at two a page leave the third page with one, still numbered 5 and not 1.
  EXPECT_NE(s.page("sub3.htm").find("<td>5 e.ppm\r\n</td>"), std::string::npos);
  EXPECT_NE(s.page("sub2.htm").find("<td>3 c.ppm\r\n</td>\n<td>4 d.ppm\r\n</td>"), std::string::npos);
}

}  // namespace
