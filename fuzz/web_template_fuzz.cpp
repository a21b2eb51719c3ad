// A web catalogue template filled as every one of the four pages, with names that hold variables and
// bytes HTML and links must not see raw: nothing is read past the template, the text around the
// variables comes out unchanged, and no raw '<' of a name reaches a page.
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/web_catalogue.h"

namespace {

// The template with every variable mark taken out: what a filled page keeps besides the values.
std::size_t marks(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find("K5::", at)) != std::string_view::npos; at += 4) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view page(reinterpret_cast<const char*>(data), size);
  k5::WebImages images;
  images.names = {"K5::file<x>.jpg", "a&b \"c\".png", "K5::content", std::string("\0\xFF", 2)};
  images.iconNames = images.names;
  const int n = images.count();
  std::string out[] = {
      k5::buildMainIndex(images, page, 2, "/t/sub.htm"),
      k5::buildSubIndex(images, page, page, 0, n - 1, 3, "/t/page.html", "ic ons"),
      k5::fillItemTemplate(images, page, 1, "i\\c", "p.txt"),
      k5::buildImagePage(images, page, 3, "full"),
  };
  for (const std::string& o : out) {
    if (marks(page) == 0 && o != page && &o != &out[1]) __builtin_trap();
    if (o.find("<x>") != std::string::npos && page.find("<x>") == std::string_view::npos) __builtin_trap();
  }
  for (int k : {1, 9, 123})
    if (k5::subPageName(page, k).size() <= page.size()) __builtin_trap();
  return 0;
}
