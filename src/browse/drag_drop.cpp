/*
 * Decides what a drop means, converts dragged paths to and from bytes and text, and carries out
 * drops of thumbnails. acceptsAtEnter gives the coarse answer from target kind and source, and
 * dropDecision starts from it and refines it with the operation and the state of both windows,
 * changing nothing itself. The "K5DI" record carries paths with the sender's process id, while the
 * URI list is the common text form. dropThumbnails then works on the two grids and hands file work
 * to _transferer.
 */
#include "browse/drag_drop.h"

#include <unistd.h>

#include <cstring>

#include "browse/icon_view_core.h"
#include "core/paths.h"
#include "database/transferer.h"

namespace k5 {

namespace {

using P = ZazBitmapProvider;

bool has(int kind, int bit) { return (kind & bit) != 0; }

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool get32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  // The step through unsigned char matters: a byte of 0x80 or more could otherwise be
  // sign-extended and set all the higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[static_cast<std::size_t>(i)])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

// The slash counts as unreserved so that a path keeps its separators in a URI. The explicit ranges
// do not depend on the locale.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Division that truncates toward zero, as C++ does for negative operands too.
int halfOf(int v) { return v / 2; }

}  // namespace

DropOperation operationFor(bool ctrl, bool shift) {
  if (ctrl && shift) return DropOperation::Link;
  if (shift) return DropOperation::Move;
  return DropOperation::Copy;
}

// Target kinds are bit sets, so the order of the tests decides: browser first, then editor canvas,
// then colour button.
bool acceptsAtEnter(int targetKind, DragSource source) {
  if (P::isBrowserKind(targetKind)) return source == DragSource::Thumbnails;
  if (has(targetKind, P::kEditorCanvas))
    return has(targetKind, P::kAcceptsImages) && source != DragSource::Colour;
  if (has(targetKind, P::kColourButton)) return source == DragSource::Colour;
  return false;
}

DropDecision dropDecision(const DropContext& c) {
  // Returning d unchanged means that the drop does nothing; only a missing target folder also
  // gives the user a reason.
  DropDecision d;
  if (!acceptsAtEnter(c.targetKind, c.source) || c.operation == DropOperation::None) return d;
  if (P::isBrowserKind(c.targetKind)) {
    if (c.operation == DropOperation::Link) return d;  // thumbnails copy or move
    if (c.sameWindow) return d;
    bool directory = has(c.targetKind, P::kDirectoryGrid);
    if (directory) {
      if (c.targetFolder.empty()) {
        d.refusal = "Choose a folder first";
        return d;
      }
      // Into the folder the files are in already: there is nothing to copy or move.
      if (has(c.sourceKind, P::kDirectoryGrid) && fullName(c.sourceFolder, "") == fullName(c.targetFolder, "")) return d;
    }
    d.action = DropAction::Thumbnails;
    d.queue = directory;
    return d;
  }
  if (has(c.targetKind, P::kEditorCanvas)) {
    if (c.source == DragSource::Canvas) {
      if (c.sameWindow || c.sameImage || c.sourceIsTargetFloat) return d;
      if (c.operation == DropOperation::Move) return d;  // a canvas offers copy and link
      // Tested before the operation is looked at, so a masked source over an existing image gives
      // a selection for Link as well as Copy. Without a mask or a target image the whole image is
      // used, and Link shares it.
      if (c.sourceHasMask && c.targetHasImage) {
        d.action = DropAction::CanvasSelection;
        return d;
      }
      d.action = DropAction::CanvasImage;
      d.share = c.operation == DropOperation::Link;
      d.askFirst = c.targetModified;
      return d;
    }
    if (c.pathLength < 2) return d;
    d.action = c.targetModified ? DropAction::AskThenLoadImage : DropAction::LoadImage;
    d.askFirst = c.targetModified;
    return d;
  }
  if (has(c.targetKind, P::kColourButton) && !c.sameWindow) d.action = DropAction::Colour;
  return d;
}

// The offset is negative when the mask is larger than the target. Widths 100 and 31 give 34;
// widths 10 and 15 give -2, not -3, because the half is cut toward zero.
Offset centringOffset(int targetWidth, int targetHeight, int maskWidth, int maskHeight) {
  return Offset{halfOf(targetWidth - maskWidth), halfOf(targetHeight - maskHeight)};
}

// The layout is the tag, the process id as two 32-bit halves with the low one first, the kind, the
// count, then each path after its length. One path "/a" makes 4 + 8 + 4 + 4 + 4 + 2 = 26 bytes.
// The lengths let a path hold any byte, even a line end.
std::string encodeDragItems(const DragItems& items) {
  std::string out = "K5DI";
  put32(out, static_cast<std::uint32_t>(items.pid & 0xFFFFFFFF));
  put32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(items.pid) >> 32));
  put32(out, static_cast<std::uint32_t>(items.kind));
  put32(out, static_cast<std::uint32_t>(items.paths.size()));
  for (const std::string& p : items.paths) {
    put32(out, static_cast<std::uint32_t>(p.size()));
    out += p;
  }
  return out;
}

std::optional<DragItems> decodeDragItems(std::string_view in) {
  if (in.substr(0, 4) != "K5DI") return std::nullopt;
  in.remove_prefix(4);
  std::uint32_t lo, hi, kind, count;
  if (!get32(in, lo) || !get32(in, hi) || !get32(in, kind) || !get32(in, count)) return std::nullopt;
  DragItems items;
  items.pid = static_cast<std::int64_t>((static_cast<std::uint64_t>(hi) << 32) | lo);
  items.kind = static_cast<int>(kind);
  // Each path needs at least its length field: a count beyond that is a damaged record.
  if (count > in.size() / 4) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size;
    // The size is checked against what is left before the view is cut, since remove_prefix past
    // the end is undefined.
    if (!get32(in, size) || size > in.size()) return std::nullopt;
    items.paths.emplace_back(in.substr(0, size));
    in.remove_prefix(size);
  }
  // Bytes left after the last path make the whole record invalid.
  if (!in.empty()) return std::nullopt;
  return items;
}

bool fromThisProcess(const DragItems& items) { return items.pid == static_cast<std::int64_t>(::getpid()); }

std::string uriList(const std::vector<std::string>& paths) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const std::string& p : paths) {
    out += "file://";
    for (unsigned char c : p) {
      if (unreserved(c)) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> pathsFromUriList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // Removes one line-end character, so CR LF leaves an empty line that the next test skips.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line.substr(0, 5) != "file:") continue;
    line.remove_prefix(5);
    if (line.substr(0, 2) == "//") {
      line.remove_prefix(2);
      std::size_t slash = line.find('/');
      if (slash == std::string_view::npos) continue;
      std::string_view host = line.substr(0, slash);
      if (!host.empty() && host != "localhost") continue;  // another machine's file
      line.remove_prefix(slash);
    }
    if (line.empty() || line[0] != '/') continue;
    std::string path;
    bool bad = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      // An escape needs two more characters in the line; "%4" at the end falls to the next branch
      // and spoils the path.
      if (c == '%' && i + 2 < line.size()) {
        int a = hexValue(line[i + 1]), b = hexValue(line[i + 2]);
        if (a < 0 || b < 0) {
          bad = true;
          break;
        }
        c = static_cast<char>(a * 16 + b);
        i += 2;
      } else if (c == '%') {
        bad = true;
        break;
      }
      // Tested after decoding, so "%0A" and "%00" are refused too.
      if (c == '\r' || c == '\n' || c == '\0') {
        bad = true;
        break;
      }
      path += c;
    }
    if (!bad) out.push_back(std::move(path));
  }
  return out;
}

DragState& dragState() {
  static DragState state;
  return state;
}

// Returns the number of files handed to _transferer, not of thumbnails added: three images dropped
// on a grid that is not in directory mode give 0.
int dropThumbnails(IconViewCore& source, IconViewCore& target, DropOperation operation) {
  if (&source == &target || operation == DropOperation::Link || operation == DropOperation::None) return 0;
  bool directory = target.directoryMode();
  if (directory && target.physicalPath().empty()) return 0;
  bool move = operation == DropOperation::Move;
  int before = source.content().count();
  int queued = 0;
  // Runs from the end because remove(i) shifts the later entries. With 1 and 3 selected, removing
  // 3 leaves 1 in place. The target therefore receives the paths in reverse order.
  for (int i = source.content().count() - 1; i >= 0; --i) {
    ZazFileItem& item = source.content().item(i);
    if (!item.selected()) continue;
    // A copy of its own, since the entry may be removed from the source further down.
    std::string path = source.content().path(i);
    std::string destination = fullName(target.physicalPath(), fileName(path));
    if (directory && _transferer) {
      if (move)
        _transferer->moveFile(path.c_str(), destination.c_str());
      else
        _transferer->copyFile(path.c_str(), destination.c_str());
      ++queued;
    }
    item.setSelected(false);
    target.content().add(path);
    // Only a move into a folder takes the thumbnail out of the source; a move to another kind of
    // grid leaves it there.
    if (move && directory)
      source.remove(i);
    else
      source.showIcon(i, 1);  // it stays, unselected
  }
  if (source.content().count() != before) source.refreshContents(0);
  if (target.loneMode()) target.resized();
  target.refreshContents(0);
  return queued;
}

}  // namespace k5
