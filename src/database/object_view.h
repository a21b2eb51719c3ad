#pragma once
// What the object viewer decides without a window: where its attribute boxes go, the texts of the
// record it shows, cataloguing a file it is asked to show, and writing the boxes and the description
// back ("saveBits").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/catalogue.h"
#include "platform/gfx/geometry.h"

namespace k5 {

class ZazBitManager;
class ZazDirectoryManager;
class ZazFileList;
class ZazFileManager;

// Attribute boxes stand in columns of 150 pixels and rows of 35, top row first.
struct AttributeBoxLayout {
  static constexpr int kColumnWidth = 150, kRowHeight = 35, kBoxWidth = 148, kBoxHeight = 32, kInset = 5;
  int columns = 1;
  int rows = 0;
  pf::Size canvas;  // the attribute canvas: the viewport's width, and high enough for every row
  // The box of position p on the canvas (origin lower left).
  pf::Rect box(int p) const;
};
AttributeBoxLayout attributeBoxLayout(pf::Size viewport, int boxes);

// The value fields of the viewer: a record's, or the placeholders of a list (record null).
struct ObjectTexts {
  std::string name, folder, dimensions, format, size, id, description;
  bool sizeShown = false;
  bool descriptionEditable = false;
};
// A single file the database would not take shows the placeholders with the id "---" (list false).
ObjectTexts objectTexts(const ZazDiskFile* record, const std::optional<std::string>& folder, bool list = true);
inline constexpr const char* kPlaceholder = "---";

// The object id of the file, adding it to the catalogue (its folder and name only) when the database
// does not know it; 0 when the file manager will not add it. A name the record cannot hold is handed
// on uncut: the file manager decides.
std::int32_t catalogueFile(ZazFileManager& files, ZazDirectoryManager& directories, const std::string& path);

// A two-state box (one object) or a three-state box (a list): 0 clear, 1 set, 2 indeterminate.
struct BoxState {
  std::string name;
  int state = 0;
};
inline constexpr int kIndeterminate = 2;

// One object: every box is written, and the description when it differs from the stored one.
void saveObjectBits(ZazBitManager& bits, ZazFileManager& files, std::int32_t oi, const std::vector<BoxState>& boxes,
                    const std::string& description);
// A list: the files the database does not know are added in one batch first; then each box that is
// not indeterminate is written for every file. status gets "Saving attributes for PATH" for every
// tenth path of a box, and "" after each box.
void saveListBits(ZazBitManager& bits, ZazFileManager& files, ZazDirectoryManager& directories, const ZazFileList& list,
                  const std::vector<BoxState>& boxes, const std::function<void(const std::string&)>& status);

}  // namespace k5
