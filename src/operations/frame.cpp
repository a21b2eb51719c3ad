/*
 * Carries an operation from its source image to its working image. A routine first converts the
 * source with one of the sourceOnly functions, then calls takeSourceDepth so that the working
 * keeper matches the source's depth, and then fetches sample pointers: read-only ones from
 * t.currentSource, writable ones from t.working. Planes may be shared between holders, so the
 * writable pointers come through ownedForWriting, which separates a shared plane before it is
 * changed. A plane that is missing or too short for reading ends the operation with
 * std::bad_alloc. The loops, lookup tables and rectangle helpers build on those pointers and on
 * inclusive pixel bounds.
 */
#include "operations/frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <variant>

#include "image/parallel_rows.h"

namespace k5 {

namespace {

// Floating values bound for an integer go through toInt, since a plain cast of NaN or an
// out-of-range value is undefined in C++.
template <class T>
T argAs(const RoutineArgs& args, std::size_t k) {
  // A missing argument reads as zero, so a caller can't tell it from a zero that was passed.
  if (k >= args.size()) return T{};
  return std::visit(
      [](auto v) -> T {
        if constexpr (std::is_floating_point_v<decltype(v)> && std::is_integral_v<T>)
          return static_cast<T>(toInt(v));
        else
          return static_cast<T>(v);
      },
      args[k]);
}

// A plane longer than needed passes too, so its size must not be taken for the pixel count.
template <class P>
bool holds(const P& plane, std::size_t samples) {
  return plane && plane->size() >= samples;
}

// A null plane throws even when samples is 0, so an empty image still needs a plane object.
template <class P>
auto checked(const P& plane, std::size_t samples) {
  if (!holds(plane, samples)) throw std::bad_alloc();
  return plane->data();
}

// The plane made the holder's alone for writing. A plane that will be rewritten whole is never
// copied: a fresh one takes its place when it is shared, missing or short.
template <class P, class Make>
auto ownedForWriting(P& plane, std::size_t samples, Rewrite how, Make make) {
  // The count must cover only the caller's handle and outside holders; WorkingPlanes::writable
  // drops the keeper's own reference first for this reason.
  if (!holds(plane, samples) || (how == Rewrite::All && plane.use_count() > 1)) {
    P fresh = make(samples);
    if (!fresh) throw std::bad_alloc();
    // With a plane of 100 samples and 300 needed, the first 100 are carried over and the other 200
    // stay as make left them.
    if (how == Rewrite::Part && plane) std::copy_n(plane->begin(), std::min(plane->size(), samples), fresh->begin());
    plane = std::move(fresh);
  } else if (plane.use_count() > 1) {
    // Only Rewrite::Part gets here, as a shared plane under Rewrite::All was replaced above. The
    // copy keeps the old pixels, and the other holders don't see the coming writes.
    plane = copyOfSamples(*plane);
  }
  return plane->data();
}

Plane8 make8(std::size_t n) { return newPlane8(n); }
Plane16 make16(std::size_t n) { return newPlane16(n); }

// The keeper's planes for writing in place: a snapshot keeper hands them out by its setters.
struct WorkingPlanes {
  image_keeper& k;
  template <class Get, class Set, class Make>
  auto writable(Get get, Set set, std::size_t samples, Rewrite how, Make make) {
    auto plane = get(k);
    // Let go of the keeper's reference while the plane is looked at, so that a plane held by this
    // keeper alone counts as unshared.
    set(k, decltype(plane){});
    auto* data = ownedForWriting(plane, samples, how, make);
    set(k, std::move(plane));
    // The pointer outlives the local handle because the keeper has taken the plane back; replacing
    // that plane in the keeper can make it dangle.
    return data;
  }
};

}  // namespace

int intArg(const RoutineArgs& args, std::size_t k) { return argAs<int>(args, k); }
float floatArg(const RoutineArgs& args, std::size_t k) { return argAs<float>(args, k); }
double doubleArg(const RoutineArgs& args, std::size_t k) { return argAs<double>(args, k); }

// --- Source conversions ---------------------------------------------------------------------------

void sourceOnly24or48(OperationTask& t) {
  // Failure is read from the outcome: a colour plane exists, yet neither deep plane does. A source
  // with no colour plane passes here, and deepestPlane throws NothingToCompute for it later.
  t.currentSource->only24or48();
  if (!t.currentSource->raw24() && !t.currentSource->raw48() && t.currentSource->hasColourPlane())
    throw std::bad_alloc();
}

void sourceOnly24(OperationTask& t) {
  t.currentSource->only24();
  if (!t.currentSource->raw24() && t.currentSource->hasColourPlane()) throw std::bad_alloc();
}

void sourceOnly8gs(OperationTask& t) {
  // The test is reversed here: a 24-bit or 48-bit plane that survives the call means the
  // conversion did not happen.
  t.currentSource->only8gs();
  if (t.currentSource->raw24() || t.currentSource->raw48()) throw std::bad_alloc();
}

void workingOnly8gs(OperationTask& t) {
  t.working->only8gs();
  if (t.working->raw24() || t.working->raw48()) throw std::bad_alloc();
}

// --- Depth choice ---------------------------------------------------------------------------------

Depth deepestPlane(const image_keeper& k) {
  // The deepest plane wins, so an index plane lying beside a 24-bit or 48-bit one is not taken for
  // the picture.
  if (k.raw48()) return Depth::Rgb48;
  if (k.raw24()) return Depth::Rgb24;
  if (k.raw8()) return Depth::Indexed8;
  throw NothingToCompute{};
}

// Call this after the source conversion, which decides the depth, and before the writable
// functions. After Rewrite::Part the working plane exists at that depth; after Rewrite::All it may
// be missing until the writable call makes it.
Depth takeSourceDepth(OperationTask& t, Rewrite how) {
  const Depth depth = deepestPlane(*t.currentSource);
  image_keeper& w = *t.working;
  if (w.width() != t.task.width || w.height() != t.task.height) w.sizeTo(t.task.width, t.task.height);
  if (how == Rewrite::All) {
    // Nothing of the old picture survives: its other colour planes go (a mask plane beside them
    // stays), and the routine's writable* calls make the new plane without converting the old one.
    const bool picture8 = w.raw8() && !w.raw24() && !w.raw48();
    // picture8 has to be read before these lines: once the deeper planes are gone, a mask would
    // look like the picture. With a 24-bit working picture plus mask and a 48-bit source, raw24 is
    // dropped and the mask stays.
    if (depth != Depth::Rgb24) w.setRaw24(nullptr);
    if (depth != Depth::Rgb48) w.setRaw48(nullptr);
    if (depth != Depth::Indexed8 && picture8) w.setRaw8(nullptr);
    return depth;
  }
  const std::size_t n = pixelCount(t);
  switch (depth) {
    case Depth::Rgb48:
      // Convert first, drop the other depth afterwards: the 24-bit plane may be what the old
      // pixels are converted from.
      if (!w.raw48()) w.only48();
      w.setRaw24(nullptr);
      // Covers a plane that is still missing or too short after the conversion; the samples it
      // does have are kept.
      if (!holds(w.raw48(), n * 3)) writableRgb48(t, Rewrite::Part);
      break;
    case Depth::Rgb24:
      if (!w.raw24()) w.only24();
      // If a 48-bit plane stayed, deepestPlane would pick it over the 24-bit one about to be
      // written.
      w.setRaw48(nullptr);
      if (!holds(w.raw24(), n * 3)) writableRgb24(t, Rewrite::Part);
      break;
    case Depth::Indexed8:
      if ((w.raw24() || w.raw48()) && !w.only8()) throw std::bad_alloc();
      if (!holds(w.raw8(), n)) writableIndices(t, Rewrite::Part);
      if (!holds(w.rgb(), kPaletteSize)) writablePalette(t, Rewrite::Part);
      break;
  }
  return depth;
}

// --- Planes ---------------------------------------------------------------------------------------

std::size_t pixelCount(const OperationTask& t) {
  // A negative size cast to size_t would become huge, so it counts as no pixels. Widening before
  // multiplying matters too: 50000 × 50000 is 2,500,000,000, beyond a 32-bit int.
  if (t.task.width <= 0 || t.task.height <= 0) return 0;
  return static_cast<std::size_t>(t.task.width) * static_cast<std::size_t>(t.task.height);
}

const std::uint8_t* sourceIndices(const OperationTask& t) { return checked(t.currentSource->raw8(), pixelCount(t)); }
const std::uint8_t* sourcePalette(const OperationTask& t) { return checked(t.currentSource->rgb(), kPaletteSize); }
// Three samples per pixel: a 100 × 50 image needs 15000 here, but 5000 as indices.
const std::uint8_t* sourceRgb24(const OperationTask& t) { return checked(t.currentSource->raw24(), pixelCount(t) * 3); }
const std::uint16_t* sourceRgb48(const OperationTask& t) {
  return checked(t.currentSource->raw48(), pixelCount(t) * 3);
}

// The setter runs twice in each call, first with an empty plane to release the keeper's reference
// and then with the writable one, so the palette has to survive both.
std::uint8_t* writableIndices(OperationTask& t, Rewrite how) {
  return WorkingPlanes{*t.working}.writable([](image_keeper& k) { return k.raw8(); },
                                            [](image_keeper& k, Plane8 p) {
                                              // setRaw8 drops the palette with a null plane: keep it.
                                              Plane8 palette = k.rgb();
                                              k.setRaw8(std::move(p));
                                              k.setRgb(palette);
                                            },
                                            pixelCount(t), how, make8);
}

std::uint8_t* writablePalette(OperationTask& t, Rewrite how) {
  return WorkingPlanes{*t.working}.writable([](image_keeper& k) { return k.rgb(); },
                                            [](image_keeper& k, Plane8 p) { k.setRgb(std::move(p)); }, kPaletteSize,
                                            how, make8);
}

// If the source holds the same plane, the routine receives separate samples, and a pointer from
// sourceRgb24 goes on reading the unchanged ones.
std::uint8_t* writableRgb24(OperationTask& t, Rewrite how) {
  return WorkingPlanes{*t.working}.writable([](image_keeper& k) { return k.raw24(); },
                                            [](image_keeper& k, Plane8 p) { k.setRaw24(std::move(p)); },
                                            pixelCount(t) * 3, how, make8);
}

std::uint16_t* writableRgb48(OperationTask& t, Rewrite how) {
  return WorkingPlanes{*t.working}.writable([](image_keeper& k) { return k.raw48(); },
                                            [](image_keeper& k, Plane16 p) { k.setRaw48(std::move(p)); },
                                            pixelCount(t) * 3, how, make16);
}

namespace {

// A companion plane of the working keeper, started from the source's when it has none.
template <class P, class Get, class Set, class Make>
auto companion(OperationTask& t, const P& from, Get get, Set set, Rewrite how, Make make) {
  const std::size_t n = pixelCount(t);
  image_keeper& w = *t.working;
  // A partial rewrite leaves pixels outside its rectangle alone, so they must already hold the
  // source's values. Under Rewrite::All this is skipped, since each sample will be written anyway.
  if (!holds(get(w), n) && how == Rewrite::Part) set(w, copyPlane(from));
  return WorkingPlanes{w}.writable(get, set, n, how, make);
}

}  // namespace

std::vector<PixelPlanes8> companionPlanes8(OperationTask& t, Rewrite how) {
  const image_keeper& s = *t.currentSource;
  const std::size_t n = pixelCount(t);
  std::vector<PixelPlanes8> planes;
  // Indices count as a companion only beside a deeper plane; alone they are the picture itself,
  // and the routine handles them as such.
  if (holds(s.raw8(), n) && (s.raw24() || s.raw48())) {
    auto get = [](image_keeper& k) { return k.raw8(); };
    auto set = [](image_keeper& k, Plane8 p) {
      Plane8 palette = k.rgb();
      k.setRaw8(std::move(p));
      k.setRgb(palette);
    };
    planes.push_back({s.raw8()->data(), companion(t, s.raw8(), get, set, how, make8)});
  }
  if (holds(s.alpha8(), n)) {
    auto get = [](image_keeper& k) { return k.alpha8(); };
    auto set = [](image_keeper& k, Plane8 p) { k.setAlpha8(std::move(p)); };
    planes.push_back({s.alpha8()->data(), companion(t, s.alpha8(), get, set, how, make8)});
  }
  return planes;
}

// An index plane beside a 48-bit picture is 8-bit data and comes from companionPlanes8, so a
// 48-bit routine may need both lists.
std::vector<PixelPlanes16> companionPlanes16(OperationTask& t, Rewrite how) {
  const image_keeper& s = *t.currentSource;
  std::vector<PixelPlanes16> planes;
  if (holds(s.alpha16(), pixelCount(t))) {
    auto get = [](image_keeper& k) { return k.alpha16(); };
    auto set = [](image_keeper& k, Plane16 p) { k.setAlpha16(std::move(p)); };
    planes.push_back({s.alpha16()->data(), companion(t, s.alpha16(), get, set, how, make16)});
  }
  return planes;
}

// --- Loops ----------------------------------------------------------------------------------------

bool coversImage(const TaskRectangle& r) {
  // Bounds are inclusive: at width 100, x2 must reach 99. A rectangle that overshoots the image
  // also counts as covering it.
  return r.x1 <= 0 && r.y1 <= 0 && r.x2 >= r.width - 1 && r.y2 >= r.height - 1;
}

bool coversEveryRow(const TaskRectangle& r) { return r.y1 <= 0 && r.y2 >= r.height - 1; }

TaskRectangle wholeRows(const TaskRectangle& r) {
  TaskRectangle whole = r;
  whole.x1 = 0;
  whole.x2 = r.width - 1;
  return whole;
}

void forRows(const OperationTask& t, int y1, int y2, const std::function<void(int, int)>& body) {
  // A band of fewer pixels than this costs more to hand to a thread than to compute.
  constexpr int kPixelsPerBand = 1 << 15;
  // A width of 1000 gives 32768 / 1000 = 32 rows. At width 40000 the division gives 0, which the
  // outer max lifts to 1; the inner max prevents division by zero.
  const int minRows = std::max(1, kPixelsPerBand / std::max(1, t.task.width));
  parallelRows(y1, y2, t.threads, minRows, body);
}

SampleTable8 sampleTable8(const std::function<std::uint8_t(int)>& rule) {
  SampleTable8 table(256);
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = rule(c);
  return table;
}

SampleTable16 sampleTable16(const std::function<std::uint16_t(int)>& rule) {
  SampleTable16 table(65536);
  // The counter is an int because a 16-bit one would wrap to 0 before reaching 65536, and the loop
  // would not end.
  for (int c = 0; c < 65536; ++c) table[static_cast<std::size_t>(c)] = rule(c);
  return table;
}

void mapSamples24(OperationTask& t, const TaskRectangle& r, Rewrite how, const SampleTable8& table) {
  // One check here lets the loop index without bounds tests, as an 8-bit sample can't exceed 255.
  if (table.size() < 256) throw std::bad_alloc();
  const std::uint8_t* map = table.data();
  mapEachSample24(t, r, how, [map](std::uint8_t c) { return map[c]; });
}

void mapSamples48(OperationTask& t, const TaskRectangle& r, Rewrite how, const SampleTable16& table) {
  if (table.size() < 65536) throw std::bad_alloc();
  const std::uint16_t* map = table.data();
  mapEachSample48(t, r, how, [map](std::uint16_t c) { return map[c]; });
}

GreyChannelTable greyChannelTable(const std::function<std::uint8_t(int, int)>& rule) {
  GreyChannelTable table(65536);
  for (int grey = 0; grey < 256; ++grey)
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(grey * 256 + c)] = rule(grey, c);
  return table;
}

void mapByGrey24(OperationTask& t, const TaskRectangle& r, Rewrite how, const GreyChannelTable& table) {
  if (table.size() < 65536) throw std::bad_alloc();
  const std::uint8_t* map = table.data();
  forEachPixel24(t, r, how, [map](const std::uint8_t* s, std::uint8_t* o) {
    // The row is picked once from the source pixel's grey, before any channel is written, so all
    // three channels use the same one.
    const std::uint8_t* row = map + grey8(s[0], s[1], s[2]) * 256;
    o[0] = row[s[0]];
    o[1] = row[s[1]];
    o[2] = row[s[2]];
  });
}

// --- 8-bit images -----------------------------------------------------------------------------------

void mapPaletteColours(OperationTask& t, const std::function<void(int&, int&, int&)>& rule) {
  const std::uint8_t* from = sourcePalette(t);
  std::uint8_t* to = writablePalette(t, Rewrite::All);
  for (int i = 0; i < 256; ++i) {
    // The palette is stored by channel: 256 reds, then 256 greens, then 256 blues.
    int r = from[i], g = from[256 + i], b = from[512 + i];
    rule(r, g, b);
    // The cast keeps only the low eight bits, so the rule must leave values within 0 … 255; 256
    // would turn into 0.
    to[i] = static_cast<std::uint8_t>(r);
    to[256 + i] = static_cast<std::uint8_t>(g);
    to[512 + i] = static_cast<std::uint8_t>(b);
  }
}

void copyPalette(OperationTask& t) {
  const std::uint8_t* from = sourcePalette(t);
  // Rewrite::All replaces a palette that is shared with the source, so the copy doesn't write into
  // the plane it reads.
  std::copy_n(from, kPaletteSize, writablePalette(t, Rewrite::All));
}

void copyIndices(OperationTask& t, const TaskRectangle& r) {
  // Fetched before the branch so that a missing or short source plane throws while the working
  // keeper is still untouched.
  const std::uint8_t* in = sourceIndices(t);
  if (coversImage(r)) {
    // The working palette is put back because only the indices are meant to change; the source's
    // colours come over with copyPalette.
    Plane8 palette = t.working->rgb();
    t.working->setRaw8(t.currentSource->raw8());
    t.working->setRgb(palette);
    return;
  }
  std::uint8_t* out = writableIndices(t, Rewrite::Part);
  const std::size_t w = static_cast<std::size_t>(t.task.width);
  // The rectangle isn't clipped here, so it must lie inside the image.
  const std::size_t span = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  for (int y = r.y1; y <= r.y2; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(r.x1);
    std::copy_n(in + at, span, out + at);
  }
}

// --- Result rectangle -----------------------------------------------------------------------------

TaskRectangle mirroredRectangle(const TaskRectangle& r, bool leftToRight) {
  TaskRectangle m = r;
  if (leftToRight) {
    // The ends swap roles to keep x1 ≤ x2: at width 100, columns 10 … 19 become 80 … 89.
    m.x1 = r.width - r.x2 - 1;
    m.x2 = r.width - r.x1 - 1;
  } else {
    m.y1 = r.height - r.y2 - 1;
    m.y2 = r.height - r.y1 - 1;
  }
  return m;
}

// Width and height trade places: a 100 × 50 image gives columns 0 … 49 and rows 0 … 99.
TaskRectangle turnedImage(int w, int h) { return TaskRectangle{0, 0, h - 1, w - 1, h, w}; }

// The near corner stays and the far one moves by both margins: with margin 5, columns 0 … 99 of
// 100 become 0 … 109 of 110.
TaskRectangle enlargedBy(const TaskRectangle& r, int margin) {
  TaskRectangle e = r;
  e.x2 += 2 * margin;
  e.y2 += 2 * margin;
  e.width += 2 * margin;
  e.height += 2 * margin;
  return e;
}

// The smallest rectangle holding both, clipped to the image: 10 … 19 joined with 7 … 22 gives 7 …
// 22, or 7 … 20 if the width is 21.
TaskRectangle widenedTo(const TaskRectangle& r, int x1, int y1, int x2, int y2) {
  TaskRectangle u = r;
  u.x1 = std::max(0, std::min(r.x1, x1));
  u.y1 = std::max(0, std::min(r.y1, y1));
  u.x2 = std::min(r.width - 1, std::max(r.x2, x2));
  u.y2 = std::min(r.height - 1, std::max(r.y2, y2));
  return u;
}

}  // namespace k5
