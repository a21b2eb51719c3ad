/*
 * Turns a list of image paths and four HTML templates into a linked set of pages and one icon per
 * image. createWebCatalogue drives it: it reads the templates, finds the image formats, works out
 * every page path and checks them against the templates before it writes anything. The build
 * functions return page text, each through fill, which replaces the K5:: variables in one pass.
 * Links and files agree because both sides derive names from the same subPageName numbering and
 * the same WebImages lists. One worker pool serves the checks and the icons, while pages are
 * written one by one on the calling thread.
 */
#include "publish/web_catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "core/options.h"
#include "core/paths.h"
#include "database/file_list.h"
#include "platform/os/files.h"
#include "platform/os/worker_pool.h"
#include "publish/web_icons.h"

namespace k5 {

// A key the options lack leaves its field empty; the number fields then fall to their low ends in
// webCatalogueNumbers, and an empty template path ends the run with its "could not be read"
// message.
WebCatalogueSettings WebCatalogueSettings::fromOptions(const ZazOptions& options) {
  WebCatalogueSettings s;
  for (auto& [key, field] : s.fields()) *field = options.get(key, "");
  return s;
}

// The pointers lead into this very object, so the list must not outlive it or be used for a copy
// of it.
std::vector<std::pair<const char*, std::string*>> WebCatalogueSettings::fields() {
  return {{kWebIconsDirKey, &iconsDir},       {kWebImagesDirKey, &imagesDir},     {kWebSavePathKey, &savePath},
          {kWebIconWidthKey, &iconWidth},     {kWebIconHeightKey, &iconHeight},   {kWebSubRowsKey, &subRows},
          {kWebSubColumnsKey, &subColumns},   {kWebIndexSourceKey, &indexSource}, {kWebSubSourceKey, &subSource},
          {kWebItemSourceKey, &itemSource},   {kWebPageSourceKey, &pageSource}};
}

// "12px" gives 12; "75" with a range of 1 to 50 gives 50; "0" gives 1; an empty text, a leading
// space or a minus sign gives the low end.
int leadingNumberClamped(std::string_view text, int low, int high) {
  long long n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    // Once past the range, n is held at high + 1, so the next digit starts from a small number
    // again and the final clamp still sees a value above high.
    if (n > high) n = high + 1LL;  // no overflow on long digit runs
  }
  if (i == 0) return low;
  return static_cast<int>(std::clamp<long long>(n, low, high));
}

// The low ends matter beyond taste: rows and columns of at least 1 keep perPage() from being 0,
// and both the page count and the row breaks divide by these numbers. The largest page holds 50 *
// 20 = 1000 images.
WebCatalogueNumbers webCatalogueNumbers(const WebCatalogueSettings& s) {
  WebCatalogueNumbers n;
  n.rows = leadingNumberClamped(s.subRows, 1, 50);
  n.columns = leadingNumberClamped(s.subColumns, 1, 20);
  n.iconWidth = leadingNumberClamped(s.iconWidth, 10, 500);
  n.iconHeight = leadingNumberClamped(s.iconHeight, 10, 500);
  return n;
}

// Page 3 of "page.htm" is "page3.htm". Links and written files both get their names here, so a
// change to the scheme moves both together.
std::string subPageName(std::string_view fileName, int k) {
  std::string name(fileName);
  const std::string number = std::to_string(k);
  bool numbered = false;
  // The three spellings are tried in turn and each one found is numbered, so "a.htm.HTM" with k =
  // 2 becomes "a2.htm2.HTM". Inserted digits cannot form a new match for a later spelling.
  for (const char* htm : {".htm", ".HTM", ".Htm"}) {
    std::size_t at = name.find(htm);
    if (at == std::string::npos) continue;
    name.insert(at, number);
    numbered = true;
  }
  if (numbered) return name;
  std::size_t dot = name.rfind('.');
  name.insert(dot == std::string::npos ? name.size() : dot, number);
  return name;
}

// Works character by character, so the "&" of an entity just written is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c".
std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Takes a whole path, since "/" stays as it is. "#", "?" and "%" are encoded, so a file name
// holding them cannot cut a link short or be decoded twice. Quotes and "&" are encoded as well,
// which is why the result goes into an attribute without htmlEscaped.
std::string urlEncoded(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    // A plain char may be negative for bytes above 127, and the shift below would then index
    // outside kHex. As unsigned, the two UTF-8 bytes of "é" give "%C3%A9".
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string webSubPath(std::string_view subPath) {
  std::string out(subPath);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

namespace {

// Both members are views: the strings behind them must live until fill returns, so the callers
// keep each value in a named local.
struct Variable {
  std::string_view name;
  std::string_view value;
};

// One pass over the template: every variable of the list wherever it stands, "K5::content" at its
// first occurrence only or at every one. The list names longer variables before those they begin
// with. Values are appended and never read again.
void fill(std::string& out, std::string_view page, std::initializer_list<Variable> variables, std::string_view content,
          bool everyContent) {
  constexpr std::string_view kMark = "K5::", kContent = "K5::content";
  // Only a guess at the final size to save reallocations; a longer result still grows the string.
  out.reserve(out.size() + page.size() + content.size() + 256);
  bool contentUsed = false;
  std::size_t from = 0;
  while (true) {
    std::size_t at = page.find(kMark, from);
    if (at == std::string_view::npos) break;
    out.append(page.substr(from, at - from));
    std::string_view rest = page.substr(at);
    std::size_t taken = 0;
    // With everyContent false, a second "K5::content" falls through to the variable list, matches
    // nothing there and stays in the page as literal text.
    if (rest.starts_with(kContent) && (everyContent || !contentUsed)) {
      out.append(content);
      contentUsed = true;
      taken = kContent.size();
    } else {
      // The first match wins, which is why the order of the list counts: with "K5::file" ahead of
      // "K5::fileNum", the longer variable would come out as the file name followed by "Num".
      for (const Variable& v : variables)
        if (rest.starts_with(v.name)) {
          out.append(v.value);
          taken = v.name.size();
          break;
        }
    }
    // taken is the length of the matched name, not of its value, so a variable with an empty value
    // still counts as matched. An unknown variable keeps its text: the mark is copied and the scan
    // goes on behind it, which also guarantees progress.
    if (taken == 0) {
      out.append(kMark);
      taken = kMark.size();
    }
    from = at + taken;
  }
  out.append(page.substr(from));
}

std::string iconLink(const WebImages& images, int i, std::string_view iconsDir) {
  return urlEncoded(fullUnixName(iconsDir, images.iconNames[static_cast<std::size_t>(i)]));
}

}  // namespace

// Needs at least one image, because it reads the first and last names, and a perPage of at least
// 1; createWebCatalogue sees to both.
std::string buildMainIndex(const WebImages& images, std::string_view page, int perPage, std::string_view subSource) {
  const int n = images.count();
  // Rounds up, so a partly filled last page counts: 45 images at 20 a page give 3 pages.
  const int pages = (n + perPage - 1) / perPage;
  const std::string subName = fileName(subSource);
  std::string list;
  for (int k = 1; k <= pages; ++k) {
    // a and b are the zero-based first and last image of page k. For k = 3 of 45 images at 20 a
    // page, a is 40 and b is min(45, 60) - 1 = 44. createWebCatalogue uses the same formula for
    // the sub-index pages, and the two must stay in step.
    const int a = (k - 1) * perPage, b = std::min(n, k * perPage) - 1;
    list += "<a href=\"" + urlEncoded(subPageName(subName, k)) + "\">" + htmlEscaped(images.names[a]) + " ... " +
            htmlEscaped(images.names[b]) + "</a><br>";
  }
  const std::string first = htmlEscaped(images.names.front()), last = htmlEscaped(images.names.back());
  const std::string count = std::to_string(n);
  std::string out;
  fill(out, page, {{"K5::firstFile", first}, {"K5::lastFile", last}, {"K5::numFiles", count}}, list, false);
  return out;
}

std::string fillItemTemplate(const WebImages& images, std::string_view item, int i, std::string_view iconsDir,
                             std::string_view pageSource) {
  const std::string icon = iconLink(images, i, iconsDir);
  const std::string name = htmlEscaped(images.names[static_cast<std::size_t>(i)]);
  // Leads to the page of image i under its one-based number, the same name createWebCatalogue
  // gives that page's file.
  const std::string imageLink =
      "<a href=\"" + urlEncoded(subPageName(fileName(pageSource), i + 1)) + "\"><img src=\"" + icon + "\"></a>\n";
  const std::string nameLink = "<a href=\"" + icon + "\">" + name + "</a>\n";
  const std::string number = std::to_string(i + 1);
  std::string out;
  // In an item template "K5::content" means the linked picture, the same text as "K5::image", and
  // is filled at every occurrence, unlike in the other templates.
  fill(out, item,
       {{"K5::fileNum", number}, {"K5::file", name}, {"K5::image", imageLink}, {"K5::link", nameLink}}, imageLink,
       true);
  return out;
}

// a and b are inclusive indexes into the whole list, not positions on this page, so the numbers
// and links of the items run on from page to page.
std::string buildSubIndex(const WebImages& images, std::string_view page, std::string_view item, int a, int b,
                          int columns, std::string_view pageSource, std::string_view iconsDir) {
  std::string table = "<table border=\"0\" cellpadding=\"3\" cellspacing=\"3\">\n";
  for (int i = a; i <= b; ++i) {
    // Counting from the list's start works because a page holds rows * columns images, so a is a
    // multiple of columns and the first cell opens a row. With 5 columns and a = 20, rows open at
    // 20, 25, 30 and so on. No row is closed, as HTML lets the </tr> be left out.
    if (i % columns == 0) table += "<tr>\n";
    table += "<td>";
    table += fillItemTemplate(images, item, i, iconsDir, pageSource);
    table += "</td>\n";
  }
  table += "</table>\n";
  const std::string first = htmlEscaped(images.names[static_cast<std::size_t>(a)]);
  const std::string last = htmlEscaped(images.names[static_cast<std::size_t>(b)]);
  // Here "K5::numFiles" is the number of images on this page; on the main index and the image
  // pages it is the number in the whole catalogue.
  const std::string firstNum = std::to_string(a + 1), lastNum = std::to_string(b + 1), count = std::to_string(b - a + 1);
  std::string out;
  fill(out, page,
       {{"K5::firstFile", first},
        {"K5::lastFile", last},
        {"K5::firstNum", firstNum},
        {"K5::lastNum", lastNum},
        {"K5::numFiles", count}},
       table, false);
  return out;
}

// The picture is addressed by its own name under imagesDir, not by its icon name, which may carry
// "~N" or ".png".
std::string buildImagePage(const WebImages& images, std::string_view page, int i, std::string_view imagesDir) {
  const std::string name = htmlEscaped(images.names[static_cast<std::size_t>(i)]);
  const std::string tag =
      "<img src=\"" + urlEncoded(fullUnixName(imagesDir, images.names[static_cast<std::size_t>(i)])) + "\">";
  const std::string number = std::to_string(i + 1), count = std::to_string(images.count());
  std::string out;
  fill(out, page, {{"K5::fileNum", number}, {"K5::file", name}, {"K5::numFiles", count}}, tag, false);
  return out;
}

// A 1600 x 1200 image within 100 x 100 gives width 100 and height 100 * 1200 / 1600 = 75. A square
// image meets both conditions and takes both bounds as they are, even when they differ. A size of
// zero or less gives 0 x 0.
IconSize webIconSize(int w, int h, int boundWidth, int boundHeight) {
  IconSize s;
  if (w <= 0 || h <= 0) return s;
  auto scaled = [](int bound, int side, int longer) {
    // The product is taken in double because bound * side could overflow an int.
    return static_cast<int>(static_cast<float>(static_cast<double>(bound) * side / longer));
  };
  s.width = w >= h ? boundWidth : scaled(boundHeight, w, h);
  s.height = h >= w ? boundHeight : scaled(boundWidth, h, w);
  // A very long, thin image would lose its short side to truncation: 2000 x 10 within 100 x 100
  // gives 0.5, cut to 0, and is raised to 1.
  s.width = std::max(s.width, 1);
  s.height = std::max(s.height, 1);
  return s;
}

namespace {

// Replaces the first "%s" as plain text instead of calling printf, so percent signs in a path are
// left alone.
std::string formatted(const char* fmt, const std::string& a) {
  std::string out = fmt;
  std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, a);
  return out;
}

// Device and inode together identify a file whatever path leads to it, so a template is recognised
// through a hard link, a symbolic link or another spelling of its path, where comparing names
// would miss it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st {};
  // A page that does not exist yet fails here, and no identity means no clash with a template.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// A page replaces its file whole: a reader (or a crash) never sees it half-written. Pages can be made
// again, so the write does not wait for the disk.
bool writePage(const std::string& path, std::string_view text) {
  std::string temp;
  // The temporary file is made beside the target because rename replaces a file in one step only
  // within one file system.
  int fd = pf::createTempBeside(path, &temp);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal may interrupt a write before any byte is out; that is no failure, and the same
    // piece is tried again. A short write just moves done forward.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // close comes first in the condition so that it runs even after a failed write, and its own
  // result counts because some write errors show up only there.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// The icon file names: the image's name; a name.png for a format we cannot write; and for a name an
// earlier image has taken, "~N" before the extension, N the image's number.
std::vector<std::string> iconNamesFor(const std::vector<std::string>& names, const std::vector<std::string>& tokens) {
  std::vector<std::string> out;
  out.reserve(names.size());
  std::unordered_set<std::string> used;
  used.reserve(names.size() * 2);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    // The extension is added, not swapped, so "pic.abc" becomes "pic.abc.png", in step with
    // makeWebIcon, which writes PNG for such formats. An image of unknown format keeps its name,
    // as no icon is made for it.
    if (!tokens[i].empty() && !webFormatWritable(tokens[i])) name += ".png";
    // One try may not be enough. With "a~3.jpg", "a.jpg" and "a.jpg" as images 1 to 3, the third
    // turns into "a~3.jpg", finds it taken and ends as "a~3~3.jpg". The name grows each time
    // round, so the loop ends. A leading dot is no extension: ".jpg" as image 2 becomes ".jpg~2".
    while (used.count(name)) {
      std::size_t dot = name.rfind('.');
      name.insert(dot == std::string::npos || dot == 0 ? name.size() : dot, "~" + std::to_string(i + 1));
    }
    used.insert(name);
    out.push_back(std::move(name));
  }
  return out;
}

// Runs work(i) for i in [0, n) on the pool's workers, a run of items at a time; false when one of
// them returned false (items not started yet are then left out).
bool forEachOnPool(pf::WorkerPool& pool, int n, const std::function<bool(int)>& work) {
  const int workers = std::max(1, pool.workers());
  // Short lists run on the calling thread, where handing the work out would hardly pay.
  if (pool.workers() == 0 || n < 64) {
    for (int i = 0; i < n; ++i)
      if (!work(i)) return false;
    return true;
  }
  constexpr int kRun = 32;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable finished;
  int left = workers;
  for (int w = 0; w < workers; ++w)
    pool.submit(1, [&](bool cancelled) {
      while (!cancelled && !failed.load()) {
        // Each worker claims the next 32 indexes in one atomic step, so no item is done twice. For
        // n = 100 the runs start at 0, 32, 64 and 96, the last one ending at 99; a claim at or
        // past n ends that worker's loop.
        const int from = next.fetch_add(kRun);
        if (from >= n) break;
        for (int i = from; i < std::min(n, from + kRun); ++i)
          if (!work(i)) {
            failed = true;
            // Leaves only the current run; the outer loop sees the flag and stops this worker and
            // the others before their next run.
            break;
          }
      }
      // Every job counts down, a cancelled one too, or the wait below would not end. Notifying
      // under the lock keeps the waiter from returning and destroying the mutex and condition
      // while this job still uses them.
      std::lock_guard<std::mutex> lock(mutex);
      if (--left == 0) finished.notify_all();
    });
  std::unique_lock<std::mutex> lock(mutex);
  // The jobs hold references to this function's locals, so it must not return before the last one
  // has counted down.
  finished.wait(lock, [&] { return left == 0; });
  return !failed.load();
}

int iconThreads(int threads) {
  if (const char* env = std::getenv("K5PUB_THREADS")) {
    // Text that is no number gives 0 and is ignored like any value below 1, so the caller's thread
    // count then holds.
    int n = std::atoi(env);
    if (n > 0) return n;
  }
  return threads > 0 ? threads : 0;
}

}  // namespace

WebCatalogueResult createWebCatalogue(const ZazFileList& list, const WebCatalogueSettings& settings,
                                      bool databaseConnected, const WebCatalogueReport& report, int threads) {
  WebCatalogueResult result;
  std::mutex statusMutex;  // the icon workers set the status too
  auto status = [&](const std::string& text) {
    // The lock is held during the callback too, so status reports come one at a time, but a slow
    // callback holds up the icon workers waiting to report.
    std::lock_guard<std::mutex> lock(statusMutex);
    result.lastStatus = text;
    if (report.status) report.status(text);
  };
  // Takes no lock because it is called on the calling thread only; workers report failure through
  // flags instead.
  auto error = [&](const std::string& text) {
    result.messages.push_back(text);
    if (report.error) report.error(text);
  };
  if (!databaseConnected) {
    error(kWebNoDatabaseText);
    return result;
  }
  const int n = list.count();
  if (n == 0) {
    error(kWebNoImagesText);
    return result;
  }
  status("Read files");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  auto secondsSince = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
  std::string templates[4];
  // The order of sources, unreadable and templates must match: index 0 is the main index, 1 the
  // sub-index, 2 the item and 3 the image page, and the build calls below pick templates by these
  // numbers.
  const std::string* sources[4] = {&settings.indexSource, &settings.subSource, &settings.itemSource,
                                   &settings.pageSource};
  const char* unreadable[4] = {kWebIndexUnreadableText, kWebSubUnreadableText, kWebItemUnreadableText,
                               kWebPageUnreadableText};
  std::vector<FileIdentity> templateIds;
  for (int t = 0; t < 4; ++t) {
    auto text = sources[t]->empty() || pf::isFolder(*sources[t]) ? std::nullopt : pf::readFile(*sources[t]);
    if (!text) {
      error(unreadable[t]);
      return result;
    }
    templates[t] = std::move(*text);
    if (auto id = identityOf(*sources[t])) templateIds.push_back(*id);
  }
  const WebCatalogueNumbers numbers = webCatalogueNumbers(settings);
  const int perPage = numbers.perPage();
  const int subPages = (n + perPage - 1) / perPage;

  WebImages images;
  images.names.reserve(static_cast<std::size_t>(n));
  std::vector<std::string> paths, tokens;
  paths.reserve(static_cast<std::size_t>(n));
  tokens.reserve(static_cast<std::size_t>(n));
  // One pool for the whole run: the images' formats are found and the pages' paths looked at side by
  // side, and the icons are made on it after the pages.
  pf::WorkerPool pool("webcatalogue", iconThreads(threads));
  // The list is read on this thread alone; the workers then use only the copied paths.
  for (int i = 0; i < n; ++i) {
    paths.emplace_back(list.path(i));
    images.names.push_back(fileName(paths.back()));
  }
  tokens.resize(static_cast<std::size_t>(n));
  const WebFormatDetector detector;
  // Each call writes its own element of tokens, already sized above, so no lock is needed. All
  // formats are known when this returns, which iconNamesFor relies on.
  forEachOnPool(pool, n, [&](int i) {
    tokens[static_cast<std::size_t>(i)] = detector.token(paths[static_cast<std::size_t>(i)]);
    return true;
  });
  images.iconNames = iconNamesFor(images.names, tokens);
  const std::string iconsDir = webSubPath(settings.iconsDir), imagesDir = webSubPath(settings.imagesDir);
  const std::string subName = fileName(settings.subSource), pageName = fileName(settings.pageSource);

  // Every page's path, known before the first is written: a page that would overwrite a template
  // stops the run while nothing is lost.
  std::vector<std::string> pagePaths;
  pagePaths.reserve(static_cast<std::size_t>(1 + subPages + n));
  // The main index keeps its template's own file name, so saving into that template's folder is a
  // clash and stops the run. The other pages carry a number.
  pagePaths.push_back(fullName(settings.savePath, fileName(settings.indexSource)));
  for (int k = 1; k <= subPages; ++k) pagePaths.push_back(fullName(settings.savePath, subPageName(subName, k)));
  // The layout is the main index at 0, sub-index k at k, and image i at 1 + subPages + i. With 45
  // images and 3 sub-index pages, the first image page is at 4 and the list holds 49 paths.
  for (int i = 0; i < n; ++i) pagePaths.push_back(fullName(settings.savePath, subPageName(pageName, i + 1)));
  std::atomic<std::size_t> firstClash{pagePaths.size()};
  forEachOnPool(pool, static_cast<int>(pagePaths.size()), [&](int p) {
    if (auto id = identityOf(pagePaths[static_cast<std::size_t>(p)]))
      for (const FileIdentity& t : templateIds)
        if (t.device == id->device && t.inode == id->inode) {
          std::size_t seen = firstClash.load();
          // Keeps the smallest clashing index whichever worker finds one first, so the message
          // names the same page on every run. A failed exchange reloads seen, and the loop ends
          // once a smaller index is already stored.
          while (static_cast<std::size_t>(p) < seen && !firstClash.compare_exchange_weak(seen, static_cast<std::size_t>(p))) {
          }
        }
    return true;
  });
  if (firstClash.load() < pagePaths.size()) {
    error(formatted("The page %s would replace its template; nothing was written.", pagePaths[firstClash.load()]));
    return result;
  }

  status("Create main index page.");
  // From here on a failed write ends the run with done still false, and the pages already written
  // stay in place.
  if (!writePage(pagePaths[0], buildMainIndex(images, templates[0], perPage, settings.subSource))) {
    error(kWebIndexNotSavedText);
    return result;
  }
  status("Create subindex pages.");
  for (int k = 1; k <= subPages; ++k) {
    const int a = (k - 1) * perPage, b = std::min(n, k * perPage) - 1;
    if (!writePage(pagePaths[static_cast<std::size_t>(k)],
                   buildSubIndex(images, templates[1], templates[2], a, b, numbers.columns, settings.pageSource,
                                 iconsDir))) {
      error(kWebIndexNotSavedText);
      return result;
    }
  }
  // One after the other: the pages share one folder, whose changes the system makes one at a time.
  status("Create individual pages.");
  for (int i = 0; i < n; ++i) {
    if (!writePage(pagePaths[static_cast<std::size_t>(1 + subPages + i)],
                   buildImagePage(images, templates[3], i, imagesDir))) {
      error(kWebIndexNotSavedText);
      return result;
    }
  }

  result.pagesSeconds = secondsSince(started);
  const Clock::time_point iconsStarted = Clock::now();
  // Built from the converted sub-path that the links use, so the icons land where the pages point.
  const std::string iconFolder = fullName(settings.savePath, iconsDir);
  if (!iconsDir.empty() && !pf::isFolder(iconFolder)) pf::makeFolder(iconFolder);
  std::vector<char> failed(static_cast<std::size_t>(n), 0);
  {
    std::mutex mutex;
    std::condition_variable finished;
    int left = n;
    for (int i = 0; i < n; ++i) {
      // i is copied because the loop moves on before the job runs; everything else is shared by
      // reference and outlives the jobs thanks to the wait below. A cancelled job counts as a
      // failed icon.
      pool.submit(0, [&, i](bool cancelled) {
        bool made = false;
        if (!cancelled) {
          status(formatted("Create icon for %s.", paths[static_cast<std::size_t>(i)]));
          made = makeWebIcon(paths[static_cast<std::size_t>(i)], tokens[static_cast<std::size_t>(i)],
                             fullName(iconFolder, images.iconNames[static_cast<std::size_t>(i)]), numbers.iconWidth,
                             numbers.iconHeight, 1) == WebIconOutcome::Made;
        }
        // Taken only after the icon is made, so the slow work runs in parallel and the lock covers
        // just the flag and the count.
        std::lock_guard<std::mutex> lock(mutex);
        failed[static_cast<std::size_t>(i)] = made ? 0 : 1;
        if (--left == 0) finished.notify_all();
      });
    }
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return left == 0; });
  }
  result.iconsSeconds = secondsSince(iconsStarted);
  // Walks the flags in list order, so the image named is the first in the list and not the first
  // to fail. All failures share one message, and they do not keep the run from ending as done.
  for (int i = 0; i < n; ++i)
    if (failed[static_cast<std::size_t>(i)]) {
      if (result.iconFailures == 0) result.iconFailures = static_cast<int>(std::count(failed.begin(), failed.end(), 1));
      error("Icons could not be made for " + std::to_string(result.iconFailures) + " images (the first: " +
            paths[static_cast<std::size_t>(i)] + ").");
      break;
    }
  status(kWebDoneText);
  result.done = true;
  return result;
}

}  // namespace k5
