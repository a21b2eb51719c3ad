#include "image/load.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/options.h"
#include "core/paths.h"
#include "core/priority.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/format_frame.h"
#include "image/catalogue.h"
#include "image/image_keeper.h"
#include "image/thumbnails.h"
#include "raster/error_text.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/threads.h"
#include "platform/os/worker_pool.h"

namespace k5 {

LoadCatalogue* _catalogue = nullptr;
void (*_catalogueLoadedImage)(AsyncLoadData& record) = nullptr;
bool _loadAddsOpacity = true;
std::optional<pf::SystemBitmap> (*_systemBitmapReader)(const std::string& path, long long maxPixels) = nullptr;

namespace {

std::string format(const char* fmt, auto... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

bool endsWithNoCase(const std::string& text, const char* end) {
  std::size_t n = std::char_traits<char>::length(end);
  if (text.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[text.size() - n + i])) != end[i]) return false;
  return true;
}

void writeLoadError(const std::string& text) {
  if (std::FILE* f = std::fopen("msg.txt", "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

// The raw grey images of a scanner: width, height, 4 bytes skipped, then the grey samples top-down.
const char* readTxr(const std::string& path, AsyncLoadData& r) {
  auto bytes = pf::readFile(path);
  if (!bytes) return kCanNotAccessFile;
  if (bytes->size() < 12) return kFileCorrupt;
  auto le = [&](std::size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->data() + at);
    return static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
  };
  int w = le(0), h = le(4);
  if (w < 1 || w > 1500) w = 1500;
  if (h < 1 || h > 1500) h = 1500;
  std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // A short file gives black rows where it ends, not whatever memory held.
  auto plane = newPlane8(n);
  if (!plane) return kOutOfMemory;
  std::size_t have = std::min(n, bytes->size() - 12);
  std::copy_n(bytes->begin() + 12, have, plane->begin());
  r.width = w;
  r.height = h;
  r.raw8 = plane;
  r.palette = greyRamp();
  r.depth = 8;
  r.length = static_cast<std::int64_t>(bytes->size());
  return nullptr;
}

// Why a file cannot be opened for reading ("Permission denied"), or null when it can.
const char* unopenableReason(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return nullptr;
  }
  return errorText("%s", std::strerror(errno));
}

const char* readWithSystemLoader(const std::string& path, AsyncLoadData& r) {
  if (!_systemBitmapReader) return kUnknownFormat;
  std::optional<pf::SystemBitmap> bitmap;
  {
    std::lock_guard<pf::RecursiveMutex> lock(badLoaderSemaphore);
    bitmap = _systemBitmapReader(path, 1LL << 28);
  }
  if (!bitmap || !dimensionsOk(bitmap->width, bitmap->height)) return kUnknownFormat;
  r.width = bitmap->width;
  r.height = bitmap->height;
  r.raw24 = std::make_shared<Bytes>(std::move(bitmap->rgb));
  r.depth = 24;
  static const std::pair<const char*, const char*> kTokens[] = {{"bmp", "BMP"},  {"gif", "GIF"},   {"pcx", "PCX"},
                                                                {"tif", "TIFF"}, {"tiff", "TIFF"}, {"tga", "TARGA"},
                                                                {"iff", "IFF"},  {"xbm", "XBM"}};
  r.token.clear();
  for (const auto& [name, token] : kTokens)
    if (bitmap->format == name) r.token = token;
  return nullptr;
}

pf::WorkerPool& iconLoadPool() {
  static pf::WorkerPool pool("icon load");
  return pool;
}

std::atomic<long long> iconLoadPass{0};
// Nice steps of the thumbnail workers below the presentation thread.
constexpr int kIconLoadNice = 6;
std::recursive_mutex iconTicketsMutex;  // a pool without workers runs the job inside submit
std::unordered_map<const image_keeper*, std::uint64_t> iconTickets;

// Answers a thumbnail load that was let go before it started: no planes, so its keeper's end runs.
void answerUndecoded(std::unique_ptr<AsyncLoadData> r) {
  r->clearPlanes();
  _master_postEvent(static_cast<std::uint32_t>(kEventThumbnailLoadDone), std::move(r));
}

}  // namespace

void setIconLoadPass(long long pass) { iconLoadPass = pass; }

bool cancelIconLoad(image_keeper* keeper) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(iconTicketsMutex);
    auto it = iconTickets.find(keeper);
    if (it == iconTickets.end()) return false;
    ticket = it->second;
    iconTickets.erase(it);
  }
  return iconLoadPool().cancel(ticket);
}

int image_keeper::load(const std::string& name, bool asIcon, bool sync) {
  return startLoad(name, asIcon, sync, asIcon, true);
}

int image_keeper::loadOnPool(const std::string& name) { return startLoad(name, false, false, true, false); }

int image_keeper::startLoad(const std::string& name, bool asIcon, bool sync, bool pooled, bool opacity) {
  auto record = std::make_unique<AsyncLoadData>();
  record->sync = sync;
  setImageName(name);
  setFileName(name);
  record->name = record->askedForName = name;
  // The worker never touches the keeper: its old planes go here, on the presentation thread.
  freePlanes();
  loadFailed_ = false;
  ++replacements_;
  record->keeper = this;
  record->asIcon = asIcon;
  record->addOpacity = opacity;
  tasksDelta(+1);
  ++busy_;
  if (!sync && _forsoka) _forsoka->info(record->boardKey, format("Load: %s (0%% done)", record->name.c_str()));
  touched_ = false;
  ++edits_;
  bool threaded = !sync && _options && _options->getInt("multitasking") != 0;
  if (threaded && pooled) {
    auto shared = std::make_shared<std::unique_ptr<AsyncLoadData>>(std::move(record));
    const image_keeper* self = this;
    // The ticket is known only once the job is queued, and a worker may start it before that: the
    // mutex is held across the submit so the job's own erase comes after the insert.
    std::lock_guard<std::recursive_mutex> lock(iconTicketsMutex);
    std::uint64_t ticket = iconLoadPool().submit(iconLoadPass.load(), [shared, self](bool cancelled) mutable {
      {
        std::lock_guard<std::recursive_mutex> inner(iconTicketsMutex);
        auto it = iconTickets.find(self);
        if (it != iconTickets.end()) iconTickets.erase(it);
      }
      // Thumbnail workers give way to the presentation thread, which draws what they bring: a page of
      // loads takes every core, and the grid must go on answering meanwhile. A priority the user set
      // for imports still decides (the load applies it).
      static thread_local bool lowered = false;
      if (!lowered && !pf::isPresentationThread()) {
        pf::setThreadBackground(kIconLoadNice);
        lowered = true;
      }
      std::unique_ptr<AsyncLoadData> r = std::move(*shared);
      if (cancelled)
        answerUndecoded(std::move(r));
      else
        perform_load_async(std::move(r));
    });
    iconTickets[self] = ticket;
    return 0;
  }
  if (threaded) {
    AsyncLoadData* raw = record.release();
    if (pf::startThread("load", 131072, [raw] { perform_load_async(std::unique_ptr<AsyncLoadData>(raw)); })) return 0;
    record.reset(raw);
  }
  perform_load_async(std::move(record));
  return 0;
}

namespace {

// One pass of reader, fall-backs and row turn over the record's name. Returns the error (null on
// success) and whether the rows are already bottom-up.
const char* decodeFile(AsyncLoadData& r, bool& bottomUp) {
  bottomUp = false;
  ResolvedPath resolved = resolvePath(r.name, true);
  const std::string& path = resolved.path;
  if (!r.thumbnailSubstituted) r.readStamp = pictureStamp(path);
  auto token = ffformat(path, r.description);
  const char* error = token ? readByToken(*token, path, r) : kUnknownFormat;
  // A file that could not be looked at is not of an unknown format: the user is told why.
  if (!token)
    if (const char* why = unopenableReason(path)) {
      error = why;
      r.description = why;
    }
  if (error && r.length == 0)
    if (auto size = pf::fileSize(path)) r.length = *size;
  if (error) writeLoadError(format("Load error message: %s\n", error));

  auto unknown = [&] { return error && std::string(error) == kUnknownFormat; };
  // The raw scanner format is on unless the user turned it off.
  bool txr = !_options || !_options->find("enableTintrixFeatures") || _options->getInt("enableTintrixFeatures") != 0;
  if (unknown() && txr && endsWithNoCase(path, ".TXR")) error = readTxr(path, r);
  if (unknown() && _options && _options->getInt("enableSystemSecondaryLoad") != 0) {
    error = readWithSystemLoader(path, r);
    bottomUp = !error;
  }
  if (unknown() && endsWithNoCase(path, ".TGA")) {
    writeLoadError(format("Load error message: %s\nAttempting Targa (.tga)", error));
    if (const FormatEntry* targa = findFormat("TARGA"); targa && targa->reader) error = targa->reader(path, r);
  }
  // Formats without a signature of their own are known only by their names.
  static const std::pair<const char*, const char*> kByExtension[] = {
      {".PI1", "DEGAS"}, {".PI2", "DEGAS"}, {".PI3", "DEGAS"}, {".NEO", "NEO"}, {".TNY", "TINY"}, {".TN1", "TINY"},
      {".TN2", "TINY"},  {".TN3", "TINY"},  {".TN4", "TINY"},  {".TN5", "TINY"}, {".TN6", "TINY"}};
  for (const auto& [extension, token] : kByExtension)
    if (unknown() && endsWithNoCase(path, extension)) {
      error = readByToken(token, path, r);
      writeLoadError(format("Load error message: %s\nAttempting %s (%s)%s%s", kUnknownFormat, token, extension,
                            error ? "\n" : "", error ? error : ""));
    }
  return error;
}

// A decode that runs out of memory ends as a failed load, on whatever thread it ran.
const char* decodeGuarded(AsyncLoadData& r, bool& bottomUp) {
  try {
    return decodeFile(r, bottomUp);
  } catch (const std::bad_alloc&) {
    r.clearPlanes();
    writeLoadError(format("Load error message: %s\n", kOutOfMemory));
    return kOutOfMemory;
  }
}

// Our own text, or the JPEG library's.
bool isOutOfMemory(const char* error) {
  return error && (std::strcmp(error, kOutOfMemory) == 0 || std::strncmp(error, "Insufficient memory", 19) == 0);
}

// A reader's planes must hold what the record says; anything else is not handed to the keeper.
void dropInconsistentPlanes(AsyncLoadData& r) {
  std::size_t n = r.width > 0 && r.height > 0 ? static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) : 0;
  auto check8 = [&](Plane8& p, std::size_t samples) {
    if (p && p->size() < samples) p.reset();
  };
  auto check16 = [&](Plane16& p, std::size_t samples) {
    if (p && p->size() < samples) p.reset();
  };
  if (n == 0) {
    r.clearPlanes();
    return;
  }
  check8(r.raw8, n);
  check8(r.raw24, n * 3);
  check16(r.raw48, n * 3);
  check8(r.alpha8, n);
  check16(r.alpha16, n);
  if (r.palette && r.palette->size() < kPaletteSize) r.palette->resize(kPaletteSize);
  if (r.raw8 && !r.palette) r.palette = greyRamp();
}

}  // namespace

const char* decodeImageFile(AsyncLoadData& r) {
  r.clearPlanes();
  bool bottomUp = false;
  r.bottomUpWanted = true;
  const char* error = decodeGuarded(r, bottomUp);
  r.outOfMemory = isOutOfMemory(error);
  if (r.outOfMemory) r.clearPlanes();
  dropInconsistentPlanes(r);
  if (!bottomUp && !r.rowsBottomUp) {
    const int w = r.width, h = r.height;
    turnPlane(r.raw8, w, h, 1);
    turnPlane(r.raw24, w, h, 3);
    turnPlane(r.raw48, w, h, 3);
    turnPlane(r.alpha8, w, h, 1);
    turnPlane(r.alpha16, w, h, 1);
  }
  if (!error && !r.hasColourPlane()) error = kUnknownFormat;
  return error;
}

std::string cataloguedThumbnailFile(const std::string& image) {
  std::shared_lock gate(databaseGate());  // not across a decode: resolvePath takes it again
  if (!_catalogue) return {};
  std::string icon = iconFullName(image);
  auto size = pf::fileSize(icon);
  return size && *size > 0 ? icon : std::string();
}

void perform_load_async(std::unique_ptr<AsyncLoadData> r) {
  r->clearPlanes();
  setPriority("Import");

  if (r->asIcon) {
    // A thumbnail made before its picture was replaced or changed is not the picture any more: the
    // picture is read and its thumbnail made again.
    if (std::string icon = cataloguedThumbnailFile(r->name);
        !icon.empty() && thumbnailIsCurrent(icon, resolvePath(r->name, true).path)) {
      r->askedForName = r->name;
      r->name = icon;
      r->thumbnailSubstituted = true;
    }
  }

  // The thumbnail is reduced from at least twice its size, so the reader need not decode more.
  if (r->asIcon) {
    ThumbnailSize box = thumbnailBox();
    r->reduceToSide = 2 * std::max(box.width, box.height);
  }
  bool bottomUp = false;
  r->bottomUpWanted = true;
  const char* error = decodeGuarded(*r, bottomUp);
  if (error && r->thumbnailSubstituted) {
    // A thumbnail that does not decode is not the user's picture: read the picture itself instead,
    // and leave the thumbnail file alone (the catalogue writes a new one).
    r->name = r->askedForName;
    r->thumbnailSubstituted = false;
    r->clearPlanes();
    r->length = 0;
    r->fullWidth = r->fullHeight = 0;
    error = decodeGuarded(*r, bottomUp);
  }
  r->outOfMemory = isOutOfMemory(error);
  if (r->outOfMemory) r->clearPlanes();
  dropInconsistentPlanes(*r);

  if (!bottomUp && !r->rowsBottomUp) {
    int w = r->width, h = r->height;
    turnPlane(r->raw8, w, h, 1);
    turnPlane(r->raw24, w, h, 3);
    turnPlane(r->raw48, w, h, 3);
    turnPlane(r->alpha8, w, h, 1);
    turnPlane(r->alpha16, w, h, 1);
  }

  // A thumbnail load keeps only the thumbnail: the opacity plane below is made at its size.
  if (r->asIcon) prepareThumbnail(*r);

  if (_loadAddsOpacity && r->addOpacity && r->hasColourPlane() && !r->alpha8 && !r->alpha16) {
    bool full = true;
    if (_options) {
      if (!_options->find("imageAlphaOnDemand")) _options->set("imageAlphaOnDemand", "Full");
      full = _options->get("imageAlphaOnDemand", "") == "Full";
    }
    r->alpha8 = newPlane8(static_cast<std::size_t>(r->width) * static_cast<std::size_t>(r->height), full ? 255 : 0);
    if (r->prepared) r->prepared->alpha8 = r->alpha8;
  }

  int id = r->asIcon ? kEventThumbnailLoadDone : kEventLoadDone;
  if (r->sync)
    _master_sendEvent(static_cast<std::uint32_t>(id), std::move(r));
  else
    _master_postEvent(static_cast<std::uint32_t>(id), std::move(r));
}

void makeCrossPlaceholder(int n, Planes& out) {
  auto raw8 = std::make_shared<Bytes>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  auto alpha8 = std::make_shared<Bytes>(raw8->size());
  // Five pixels wide: within two columns of either diagonal, filled a row at a time.
  for (int y = 0; y < n; ++y) {
    std::uint8_t* index = raw8->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n);
    std::uint8_t* alpha = alpha8->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n);
    for (int centre : {y, n - 1 - y}) {
      int from = std::max(0, centre - 2), to = std::min(n - 1, centre + 2);
      if (from > to) continue;
      std::fill(index + from, index + to + 1, std::uint8_t{1});
      std::fill(alpha + from, alpha + to + 1, std::uint8_t{255});
    }
  }
  auto palette = std::make_shared<Bytes>(kPaletteSize, 0);
  (*palette)[0] = (*palette)[256] = (*palette)[512] = 255;
  (*palette)[1] = (*palette)[257] = (*palette)[513] = 64;
  (*palette)[2] = (*palette)[258] = (*palette)[514] = 192;
  out = Planes{};
  out.raw8 = raw8;
  out.alpha8 = alpha8;
  out.rgb = palette;
}

void loadDone(int eventId, std::unique_ptr<AsyncLoadData> r) {
  image_keeper* k = r->keeper;
  if (_catalogue) _catalogue->addBytesRead(r->name, r->length);
  if (r->depth == 0) {
    if (r->raw8) r->depth = 8;
    if (r->raw24) r->depth = 24;
    if (r->raw48) r->depth = 48;
  }

  std::string info;
  bool colour = r->hasColourPlane();
  if (colour && _catalogue && isQzi(r->name)) {
    auto facts = _catalogue->noteLoaded(r->askedForName, eventId == kEventLoadDone);
    info = facts ? format("%s\n%dx%d [i]", r->askedForName.c_str(), facts->width, facts->height)
                 : format("%s (database info missing)", r->askedForName.c_str());
  } else if (colour) {
    int bits = r->prepared ? r->prepared->decodedBits : r->raw48 ? 48 : r->raw24 ? 24 : 8;
    // A reader that decoded a thumbnail load smaller still names the file's own size.
    int w = r->fullWidth > 0 ? r->fullWidth : r->width, h = r->fullHeight > 0 ? r->fullHeight : r->height;
    long long plane = static_cast<long long>(w) * h * (bits / 8);
    info = format("%s\n%dx%dx%d (%lld/%lld bytes)", r->name.c_str(), w, h, bits,
                  static_cast<long long>(r->length), plane);
    if (eventId == kEventLoadDone && _catalogue) _catalogue->noteLoaded(r->askedForName, true);
  } else {
    info = format("%s\n%s", r->name.c_str(), r->description.c_str());
  }

  if (eventId == kEventThumbnailLoadDone && _catalogueLoadedImage) _catalogueLoadedImage(*r);
  tasksDelta(-1);
  auto finalLine = [&] {
    if (!r->sync && _forsoka) _forsoka->message(r->boardKey, format("Load: %s (100%% done)", r->name.c_str()));
  };

  if (!k) {
    finalLine();
    return;
  }
  if (k->disposeWhenDone()) {
    if (k->endBusy()) delete k;
    finalLine();
    return;
  }
  k->setRaw8(nullptr);
  k->setRaw24(nullptr);
  k->setRaw48(nullptr);
  k->setAlpha8(nullptr);
  k->setAlpha16(nullptr);

  Planes in;
  if (colour) {
    in.raw8 = r->raw8;
    in.raw24 = r->raw24;
    in.raw48 = r->raw48;
    in.alpha8 = r->alpha8;
    in.alpha16 = r->alpha16;
    in.rgb = r->raw8 ? r->palette : nullptr;
    k->setFileFormatName(r->token);
  } else {
    int n = eventId == kEventThumbnailLoadDone ? 70 : 256;
    makeCrossPlaceholder(n, in);
    r->width = r->height = n;
    k->setFileFormatName("");
  }
  k->setLoadFailed(!colour);
  // A picture the user opened is worth a box; thumbnails that do not fit only miss their picture.
  if (r->outOfMemory && eventId == kEventLoadDone && !r->asIcon)
    tellNotEnoughMemory(format("Not enough memory to load %s.", r->name.c_str()));
  k->setFileName(r->name);
  k->setFileSize(r->length);
  k->setFileInfo(info);
  k->doAction("needsResizeAll");
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, r->width - 1, r->height - 1, r->width, r->height, in, true);
  if (k->endBusy()) delete k;
  finalLine();
}

void registerImageEventHandlers(TaskCommandHandler& handler) {
  for (int id : {kEventLoadDone, kEventThumbnailLoadDone, kEventLoadNoCatalogue}) {
    handler.setEventHandler(id, [id](std::unique_ptr<EventRecord> record) {
      if (auto* load = dynamic_cast<AsyncLoadData*>(record.get())) {
        record.release();
        loadDone(id, std::unique_ptr<AsyncLoadData>(load));
      }
    });
  }
  handler.setEventHandler(kEventLoadProgress, [](std::unique_ptr<EventRecord> record) {
    auto* p = dynamic_cast<ProgressRecord*>(record.get());
    if (!p) return;
    if (p->keeper) p->keeper->setPercent(p->percent);
    if (!p->sync && _forsoka) _forsoka->info(p->boardKey, format("Load: %s (%d%% done)", p->name.c_str(), p->percent));
  });
  registerSaveEventHandlers(handler);
  installThumbnails(handler);
}

}  // namespace k5
