#pragma once
// The texts of the two information windows: the Icons Information window's entries (one per
// thumbnail) and the Information window's six values of one image.

#include <string>
#include <string_view>
#include <vector>

namespace k5 {

class image_keeper;

// A keeper's file information runs to this many bytes at most.
inline constexpr std::size_t kFileInfoBytes = 511;

// One entry of the Icons Information window: the information text (its first kFileInfoBytes bytes)
// with one blank after every line feed, so continuation lines are indented.
std::string iconsInfoEntry(std::string_view fileInfo);
// The window's whole text: the entries one after the other, each on lines of its own.
std::string iconsInfoText(const std::vector<std::string>& entries);

struct InformationTexts {
  std::string name, format, creator, dimensions, path, physical;
};
InformationTexts informationTexts(const image_keeper& image);

}  // namespace k5
