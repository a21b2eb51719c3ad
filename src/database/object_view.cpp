#include "database/object_view.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/paths.h"
#include "database/bit_manager.h"
#include "database/file_list.h"
#include "database/file_manager.h"

namespace k5 {

pf::Rect AttributeBoxLayout::box(int p) const {
  int row = p / columns, column = p % columns;
  return {column * kColumnWidth + kInset, canvas.height - (row + 1) * kRowHeight, kBoxWidth, kBoxHeight};
}

AttributeBoxLayout attributeBoxLayout(pf::Size viewport, int boxes) {
  AttributeBoxLayout l;
  l.columns = std::max(1, viewport.width / AttributeBoxLayout::kColumnWidth);
  l.rows = boxes > 0 ? (boxes + l.columns - 1) / l.columns : 0;
  l.canvas = {viewport.width, std::max(viewport.height, l.rows * AttributeBoxLayout::kRowHeight)};
  return l;
}

ObjectTexts objectTexts(const ZazDiskFile* record, const std::optional<std::string>& folder, bool list) {
  ObjectTexts t;
  if (!record) {
    t.name = t.folder = t.dimensions = t.format = t.description = kPlaceholder;
    t.id = list ? "MUL" : kPlaceholder;
    return t;
  }
  t.name = record->fileName();
  t.folder = folder.value_or("");
  t.dimensions = std::to_string(record->width()) + "x" + std::to_string(record->height());
  t.sizeShown = record->fileSize() != 0;
  if (t.sizeShown) t.size = std::to_string(record->fileSize());
  t.id = "[" + std::to_string(record->objectId()) + "]";
  t.format = record->formatName();
  if (t.format.empty()) t.format = "Unavailable";
  t.description = record->description();
  t.descriptionEditable = true;
  return t;
}

namespace {

// The index of each box's attribute in the bit sets, found in one pass (-1 for a name they no longer
// hold): a box's bits are then reached without a search per object.
std::vector<int> attributeIndices(const ZazBitManager& bits, const std::vector<BoxState>& boxes) {
  std::unordered_map<std::string_view, int> byName;
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(bits.count()));
  for (int i = 0; i < bits.count(); ++i) names.push_back(bits.name(i));
  for (int i = 0; i < bits.count(); ++i) byName.emplace(names[static_cast<std::size_t>(i)], i);
  std::vector<int> out;
  out.reserve(boxes.size());
  for (const BoxState& b : boxes) {
    auto it = byName.find(b.name);
    out.push_back(it == byName.end() ? -1 : it->second);
  }
  return out;
}

// A record holding only the file's folder and name; the name stays empty when the record cannot hold
// it, and the file manager refuses such a record.
ZazDiskFile newRecord(ZazDirectoryManager& directories, const std::string& path) {
  ZazDiskFile r;
  r.setDirectoryId(directories.addDirectory(filePath(path), 0));
  r.setFileName(fileName(path));
  return r;
}

}  // namespace

std::int32_t catalogueFile(ZazFileManager& files, ZazDirectoryManager& directories, const std::string& path) {
  if (std::int32_t oi = files.findFileOI(fileName(path)); oi > 0) return oi;
  ZazDiskFile r = newRecord(directories, path);
  if (r.fileName().empty()) return 0;
  std::int32_t oi = files.addFile(r);
  return oi > 0 ? oi : 0;
}

void saveObjectBits(ZazBitManager& bits, ZazFileManager& files, std::int32_t oi, const std::vector<BoxState>& boxes,
                    const std::string& description) {
  if (oi <= 0) return;
  std::vector<int> at = attributeIndices(bits, boxes);
  for (std::size_t k = 0; k < boxes.size(); ++k) bits.setBitAt(at[k], oi, boxes[k].state == 1 ? 1 : 0);
  if (files.fileDesc(oi) == description) return;
  if (auto record = files.findFile(oi)) {
    record->setDescription(description);
    files.updateFileInfo(*record, true);
  }
}

void saveListBits(ZazBitManager& bits, ZazFileManager& files, ZazDirectoryManager& directories, const ZazFileList& list,
                  const std::vector<BoxState>& boxes, const std::function<void(const std::string&)>& status) {
  int n = list.count();
  if (n <= 0) return;
  // Each path is looked up once; the unknown ones are added together and take their new ids.
  std::vector<std::int32_t> ids(static_cast<std::size_t>(n), 0);
  std::vector<ZazDiskFile> fresh;
  std::vector<int> freshAt;
  for (int j = 0; j < n; ++j) {
    std::string path = list.path(j);
    std::int32_t oi = files.findFileOI(fileName(path));
    if (oi > 0) {
      ids[static_cast<std::size_t>(j)] = oi;
      continue;
    }
    ZazDiskFile r = newRecord(directories, path);
    if (r.fileName().empty()) continue;
    fresh.push_back(r);
    freshAt.push_back(j);
  }
  if (!fresh.empty()) {
    files.addFiles(fresh);
    for (std::size_t k = 0; k < fresh.size(); ++k) ids[static_cast<std::size_t>(freshAt[k])] = fresh[k].objectId();
  }
  std::vector<int> at = attributeIndices(bits, boxes);
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const BoxState& b = boxes[k];
    if (b.state != kIndeterminate) {
      int value = b.state == 1 ? 1 : 0;
      for (int j = 0; j < n; ++j) {
        if (j % 10 == 0 && status) status("Saving attributes for " + std::string(list.path(j)));
        if (std::int32_t oi = ids[static_cast<std::size_t>(j)]; oi > 0) bits.setBitAt(at[k], oi, value);
      }
    }
    if (status) status("");
  }
}

}  // namespace k5
