#include "image/thumbnails.h"

#include <algorithm>
#include <cstdio>
#include <shared_mutex>

#include "core/options.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/formats.h"
#include "image/catalogue.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/threads.h"
#include "platform/os/worker_pool.h"

namespace k5 {

int _w7070i = 140, _h7070i = 140;

namespace {

std::string format(const char* fmt, auto... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

int iconSetting(const char* key) {
  int v = _options && _options->find(key) ? _options->getInt(key) : 0;
  return v > 0 ? v : 140;
}

// Samples four points per output pixel (never the whole input), so the cost follows the thumbnail's
// size. `fetch(x, y, c)` gives sample c of input pixel (x, y); `mean` turns the sum of four into an
// output sample; `channels` samples per output pixel.
template <class Out, class Fetch, class Mean>
std::shared_ptr<std::vector<Out>> reduce(int w, int h, ThumbnailSize n, int channels, Fetch fetch, Mean mean) {
  auto out = std::make_shared<std::vector<Out>>(static_cast<std::size_t>(n.width) * static_cast<std::size_t>(n.height) *
                                                static_cast<std::size_t>(channels));
  const float fx = static_cast<float>(w) / static_cast<float>(n.width);
  const float fy = static_cast<float>(h) / static_cast<float>(n.height);
  std::vector<int> xs0(static_cast<std::size_t>(n.width)), xs1(xs0.size());
  for (int x = 0; x < n.width; ++x) {
    int x0 = std::min(static_cast<int>(static_cast<float>(x) * fx), w - 1);
    xs0[static_cast<std::size_t>(x)] = x0;
    xs1[static_cast<std::size_t>(x)] = std::min(static_cast<int>(x0 + fx * 0.5), w - 1);
  }
  Out* o = out->data();
  for (int y = 0; y < n.height; ++y) {
    int y0 = std::min(static_cast<int>(static_cast<float>(y) * fy), h - 1);
    int y1 = std::min(static_cast<int>(y0 + fy * 0.5), h - 1);
    for (int x = 0; x < n.width; ++x) {
      int x0 = xs0[static_cast<std::size_t>(x)], x1 = xs1[static_cast<std::size_t>(x)];
      for (int c = 0; c < channels; ++c)
        *o++ = static_cast<Out>(mean(fetch(x0, y0, c) + fetch(x1, y0, c) + fetch(x0, y1, c) + fetch(x1, y1, c)));
    }
  }
  return out;
}

auto mean8 = [](unsigned sum) { return sum >> 2; };
auto mean16to8 = [](unsigned sum) { return (sum / 4) >> 8; };
auto mean16 = [](unsigned sum) { return sum / 4; };

std::size_t at(int x, int y, int w) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

// The record's image as thumbnail-size RGB. One colour plane is the picture: the 24-bit one when
// there is one, else the 48-bit one, else the 8-bit one through its palette. (An image may carry an
// 8-bit plane beside its colour plane; it must not replace the colour thumbnail.)
Plane8 reduceColour(const AsyncLoadData& r, ThumbnailSize n) {
  const int w = r.width, h = r.height;
  if (r.raw24) {
    const std::uint8_t* p = r.raw24->data();
    return reduce<std::uint8_t>(w, h, n, 3, [&](int x, int y, int c) -> unsigned { return p[3 * at(x, y, w) + c]; }, mean8);
  }
  if (r.raw48) {
    const std::uint16_t* p = r.raw48->data();
    return reduce<std::uint8_t>(w, h, n, 3, [&](int x, int y, int c) -> unsigned { return p[3 * at(x, y, w) + c]; },
                                mean16to8);
  }
  const std::uint8_t* p = r.raw8->data();
  Plane8 palette = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
  const std::uint8_t* rgb = palette->data();
  return reduce<std::uint8_t>(
      w, h, n, 3, [&](int x, int y, int c) -> unsigned { return rgb[256 * c + p[at(x, y, w)]]; }, mean8);
}

bool planesHoldTheImage(const AsyncLoadData& r) {
  if (r.width <= 0 || r.height <= 0) return false;
  std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  if (r.raw24) return r.raw24->size() >= 3 * n;
  if (r.raw48) return r.raw48->size() >= 3 * n;
  return r.raw8 && r.raw8->size() >= n;
}

// Thumbnails are written by two workers in the order they were made: a page of new thumbnails
// neither starts a thread each nor takes the cores from the loads that are still decoding.
pf::WorkerPool& iconSavePool() {
  static pf::WorkerPool pool("icon save", 2);
  return pool;
}

void nameAndSave(std::unique_ptr<AsyncSaveData> s, const std::string& image) {
  {
    std::shared_lock gate(databaseGate());
    s->name = iconFullName(image);
  }
  perform_icon_save_async(std::move(s));
}

void startIconSave(std::unique_ptr<AsyncSaveData> s, const std::string& image) {
  bool threaded = _options && _options->getInt("multitasking") != 0;
  if (threaded) {
    auto held = std::make_shared<std::unique_ptr<AsyncSaveData>>(std::move(s));
    // A write is never dropped: one cancelled by the pool's end is still written.
    iconSavePool().submit(0, [held, image](bool) { nameAndSave(std::move(*held), image); });
    return;
  }
  nameAndSave(std::move(s), image);
}

}  // namespace

ThumbnailSize thumbnailBox() {
  if (_catalogue) return {iconSetting("iconWidth"), iconSetting("iconHeight")};
  return {_w7070i > 0 ? _w7070i : 140, _h7070i > 0 ? _h7070i : 140};
}

ThumbnailSize thumbnailSize(int w, int h, int tw, int th) {
  ThumbnailSize n;
  n.width = w >= h ? tw : static_cast<int>(static_cast<float>(static_cast<double>(w) * tw / h));
  n.height = h >= w ? th : static_cast<int>(static_cast<float>(static_cast<double>(h) * th / w));
  if (n.width < 1) n.width = 1;
  if (n.height < 1) n.height = 1;
  return n;
}

void calculateSig(const AsyncLoadData& r, long* red, long* green, long* blue) {
  *red = *green = *blue = 0;
  if (!planesHoldTheImage(r)) return;
  const int w = r.width, h = r.height;
  const int fw = r.fullWidth > 0 ? r.fullWidth : w, fh = r.fullHeight > 0 ? r.fullHeight : h;
  Plane8 palette = r.raw8 && r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const bool use8 = r.raw8 && r.raw8->size() >= n, use24 = r.raw24 && r.raw24->size() >= 3 * n,
             use48 = r.raw48 && r.raw48->size() >= 3 * n;
  // The grid is the full-size image's (column j·width/64, row i·height/64); every plane there is adds.
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      long long fx = static_cast<long long>(j) * fw / 64, fy = static_cast<long long>(i) * fh / 64;
      int x = static_cast<int>(std::min<long long>(fx * w / fw, w - 1));
      int y = static_cast<int>(std::min<long long>(fy * h / fh, h - 1));
      std::size_t p = at(x, y, w);
      for (int c = 0; c < 3; ++c) {
        long sum = 0;
        if (use8) sum += (*palette)[static_cast<std::size_t>(256 * c) + (*r.raw8)[p]] & 0xFC;
        if (use24) sum += (*r.raw24)[3 * p + static_cast<std::size_t>(c)] & 0xFC;
        if (use48) sum += ((*r.raw48)[3 * p + static_cast<std::size_t>(c)] & 0xFC00) >> 8;
        (c == 0 ? *red : c == 1 ? *green : *blue) += sum;
      }
    }
}

namespace {
bool recordTheFile = true;
}

const char* const kNotCataloguedNoPicture = "the file holds no picture that could be read";
const char* const kNotCataloguedNoDatabase = "no database is connected";
const char* const kNotCataloguedName = "the database does not take this file name";
const char* const kNotCataloguedGone = "the file is gone";

namespace {

// What the recording step needs of the full-size image once its planes are thumbnail-sized.
struct Reduced {
  int fullWidth = 0, fullHeight = 0, fullDepth = 0;
  long red = 0, green = 0, blue = 0;
  ThumbnailSize n;
};

ThumbnailSize thumbnailSizeOf(const AsyncLoadData& r, ThumbnailSize box) {
  // The proportions are the file's; the samples come from the planes as decoded.
  const int fullWidth = r.fullWidth > 0 ? r.fullWidth : r.width;
  const int fullHeight = r.fullHeight > 0 ? r.fullHeight : r.height;
  return thumbnailSize(fullWidth, fullHeight, box.width, box.height);
}

// The pixel work: the signature sums of the planes as decoded, and the colour and opacity planes
// reduced to n. Reads nothing but the record, so it may run on any thread.
std::unique_ptr<PreparedThumbnail> reduceForThumbnail(const AsyncLoadData& r, ThumbnailSize n) {
  auto p = std::make_unique<PreparedThumbnail>();
  calculateSig(r, &p->red, &p->green, &p->blue);
  p->width = n.width;
  p->height = n.height;
  p->colour = reduceColour(r, n);
  const int planeWidth = r.width;
  // Opacity shrinks with the picture, so the thumbnail's keeper gets planes of one size.
  if (r.alpha8 && r.alpha8->size() >= at(0, r.height, r.width)) {
    const std::uint8_t* a = r.alpha8->data();
    p->alpha8 = reduce<std::uint8_t>(r.width, r.height, n, 1, [&](int x, int y, int) -> unsigned { return a[at(x, y, planeWidth)]; }, mean8);
  }
  if (r.alpha16 && r.alpha16->size() >= at(0, r.height, r.width)) {
    const std::uint16_t* a = r.alpha16->data();
    p->alpha16 = reduce<std::uint16_t>(r.width, r.height, n, 1, [&](int x, int y, int) -> unsigned { return a[at(x, y, planeWidth)]; }, mean16);
  }
  return p;
}

// The record's planes become the thumbnail's.
Reduced takeReduced(AsyncLoadData& r, const PreparedThumbnail& p) {
  Reduced out;
  out.fullWidth = r.fullWidth > 0 ? r.fullWidth : r.width;
  out.fullHeight = r.fullHeight > 0 ? r.fullHeight : r.height;
  out.fullDepth = r.depth;
  out.red = p.red;
  out.green = p.green;
  out.blue = p.blue;
  out.n = {p.width, p.height};
  r.alpha8 = p.alpha8;
  r.alpha16 = p.alpha16;
  r.raw8.reset();
  r.palette.reset();
  r.raw48.reset();
  r.raw24 = p.colour;
  r.width = p.width;
  r.height = p.height;
  r.fullWidth = r.fullHeight = 0;
  return out;
}

// The pixel step, then the planes replaced: may run on any thread.
Reduced reducePlanes(AsyncLoadData& r, ThumbnailSize box) {
  return takeReduced(r, *reduceForThumbnail(r, thumbnailSizeOf(r, box)));
}

const char* recordReduced(AsyncLoadData& r, const Reduced& reduced);

void tellNotCatalogued(const std::string& name, const char* reason) {
  if (_forsoka) _forsoka->message(name + " accepted; not catalogued: " + reason + ".");
}

pf::WorkerPool& acceptPool() {
  static pf::WorkerPool pool("accept", 2);
  return pool;
}

}  // namespace

void prepareThumbnail(AsyncLoadData& r) {
  if (!r.hasColourPlane() || !planesHoldTheImage(r)) return;
  if (r.depth == 0) r.depth = r.raw48 ? 48 : r.raw24 ? 24 : 8;
  auto p = reduceForThumbnail(r, thumbnailSizeOf(r, thumbnailBox()));
  p->decodedBits = r.raw48 ? 48 : r.raw24 ? 24 : 8;
  // The decoded planes end here, on the thread that made them: a queue of finished loads holds
  // thumbnails, not photographs, and each worker's next decode reuses the memory its last one freed
  // instead of leaving holes in the allocator's heaps that grow with every folder catalogued.
  const int fullWidth = r.fullWidth > 0 ? r.fullWidth : r.width;
  const int fullHeight = r.fullHeight > 0 ? r.fullHeight : r.height;
  r.raw8.reset();
  r.palette.reset();
  r.raw48.reset();
  r.raw24 = p->colour;
  r.alpha8 = p->alpha8;
  r.alpha16 = p->alpha16;
  r.width = p->width;
  r.height = p->height;
  r.fullWidth = fullWidth;
  r.fullHeight = fullHeight;
  r.prepared = std::move(p);
}

const char* catalogueImage(AsyncLoadData& r) {
  std::unique_ptr<PreparedThumbnail> prepared = std::move(r.prepared);
  if (!r.hasColourPlane() || !planesHoldTheImage(r)) return kNotCataloguedNoPicture;
  ThumbnailSize box = thumbnailBox(), n = thumbnailSizeOf(r, box);
  if (prepared && (prepared->width != n.width || prepared->height != n.height)) {
    // The thumbnail size changed after the worker made its thumbnail, which is now the record's
    // planes: those are reduced again; the sums were taken from the decoded picture and stay.
    auto again = reduceForThumbnail(r, n);
    again->red = prepared->red;
    again->green = prepared->green;
    again->blue = prepared->blue;
    prepared = std::move(again);
  }
  Reduced reduced = prepared ? takeReduced(r, *prepared) : reducePlanes(r, box);
  return recordReduced(r, reduced);
}

namespace {

// The recording step, on the presentation thread: the database record and the thumbnail file.
const char* recordReduced(AsyncLoadData& r, const Reduced& reduced) {
  const int fullWidth = reduced.fullWidth, fullHeight = reduced.fullHeight, fullDepth = reduced.fullDepth;
  const long red = reduced.red, green = reduced.green, blue = reduced.blue;
  const ThumbnailSize n = reduced.n;
  const Plane8& colour = r.raw24;
  if (!recordTheFile) return kNotCataloguedGone;
  if (!_catalogue) return kNotCataloguedNoDatabase;
  if (r.name.size() < 5 || isQzi(r.name)) return kNotCataloguedName;
  ZazDiskFile record;
  record.setDirectoryId(_catalogue->addDirectory(filePath(r.name)));
  // A name the record cannot hold is not catalogued.
  if (!record.setFileName(fileName(r.name))) return kNotCataloguedName;
  record.setObjectId(_catalogue->findFileOI(record.fileName()));
  if (record.objectId() != 0) record.setDescription(_catalogue->fileDesc(record.objectId()));
  record.setFormatName(r.token);
  record.setWidth(fullWidth);
  record.setHeight(fullHeight);
  record.setBitsPerPixel(fullDepth);
  record.setIconWidth(n.width);
  record.setIconHeight(n.height);
  record.setFileSize(r.length);
  record.setSignature(static_cast<std::int32_t>(red), static_cast<std::int32_t>(green), static_cast<std::int32_t>(blue));
  _catalogue->addFile(record);

  // Without an icon folder there is nowhere to keep thumbnails: not the root folder, not whatever
  // folder the program was started in.
  if (!_iconFolder || _iconFolder().empty()) return nullptr;
  auto s = std::make_unique<AsyncSaveData>();
  // The thumbnail's own name is settled by the writer (it reads other thumbnails to tell owners
  // apart); the board names the usual one meanwhile.
  s->name = fullName(_iconFolder(), qziName(databaseName(r.name)));
  s->width = n.width;
  s->height = n.height;
  s->raw24 = std::make_shared<Bytes>(*colour);
  s->token = "JPEG";
  s->rowsBottomUp = true;  // the record's rows are the keeper's
  s->comment = qziComment(databaseName(r.name), r.readStamp);
  s->durable = false;  // a thumbnail is made again from its picture when it is lost
  if (_forsoka) _forsoka->info(s->boardKey, format("Save: %s (0%% done)", s->name.c_str()));
  tasksDelta(+1);
  startIconSave(std::move(s), r.name);
  return nullptr;
}

}  // namespace

void perform_icon_save_async(std::unique_ptr<AsyncSaveData> s) {
  s->jpegInterlace = 0;
  s->quality = 50;
  s->smoothing = 0;
  s->optimizeJpegHuffman = 1;
  const char* error = jpeg_export_main(s->name, *s);
  s->raw24.reset();
  // The done handler says when a thumbnail could not be written instead of reporting it done.
  if (error) s->error = error;
  if (s->sync)
    _master_sendEvent(kEventSaveDone, std::move(s));
  else
    _master_postEvent(kEventSaveDone, std::move(s));
}

void installThumbnails(TaskCommandHandler& handler) {
  // The workers start with the program: a thread started later, on a busy machine, may wait for
  // the system's thread bookkeeping, and the first image accepted would hold the presentation
  // thread for tens of milliseconds.
  acceptPool();
  iconSavePool();
  _catalogueLoadedImage = [](AsyncLoadData& r) {
    // A file deleted while its thumbnail load was on the way gets its picture, but no record: the
    // database would otherwise know a file that is not there.
    recordTheFile = r.thumbnailSubstituted || pf::fileExists(resolvePath(r.name, false).path);
    catalogueImage(r);
    recordTheFile = true;
  };
  // An image accepted in the chooser (5008) or the slideshow (5018): its record holds a copy of the
  // image, which ends here. The user hears of an accepted image that did not get into the database.
  auto accepted = [](std::unique_ptr<EventRecord> record) {
    auto* r = dynamic_cast<AsyncLoadData*>(record.get());
    if (!r) return;
    // The record shares the copy's planes, so the copy can go at once.
    delete r->keeper;
    r->keeper = nullptr;
    if (!r->hasColourPlane() || !planesHoldTheImage(*r)) return tellNotCatalogued(r->name, kNotCataloguedNoPicture);
    bool threaded = _options && _options->getInt("multitasking") != 0 && pf::hasEventLoop();
    if (!threaded) {
      if (const char* reason = catalogueImage(*r)) tellNotCatalogued(r->name, reason);
      return;
    }
    // Reducing a whole photograph and freeing its planes takes longer than a frame: a worker does
    // it, and the database part comes back here.
    std::shared_ptr<AsyncLoadData> held(static_cast<AsyncLoadData*>(record.release()));
    const ThumbnailSize box = thumbnailBox();
    tasksDelta(+1);
    acceptPool().submit(0, [held, box](bool) {
      auto reduced = std::make_shared<Reduced>(reducePlanes(*held, box));
      pf::post([held, reduced] {
        tasksDelta(-1);
        if (const char* reason = recordReduced(*held, *reduced)) tellNotCatalogued(held->name, reason);
      });
    });
  };
  handler.setEventHandler(kEventCatalogueLoaded, accepted);
  handler.setEventHandler(kEventCatalogueAccepted, accepted);
}

}  // namespace k5
