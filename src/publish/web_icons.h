#pragma once
// The icons of the web catalogue. Each is made on a worker on its own, without an image keeper or
// the presentation thread: the file is decoded (a JPEG at a reduced scale while it stays at least
// twice the icon's size on both sides), made 24-bit, resampled by the rescale window's resampler,
// given a fully opaque opacity plane and written in the image's own format.

#include <string>
#include <string_view>

namespace k5 {

// The format rules of format detection, read once for many files.
class WebFormatDetector {
 public:
  WebFormatDetector();
  // The format token of the file ("" when it is none we know or cannot be read).
  std::string token(const std::string& path) const;

 private:
  std::string rules_;
  bool haveRules_ = false;
};

// Whether the format has a writer of ours.
bool webFormatWritable(const std::string& token);

enum class WebIconOutcome { Made, Unreadable, ResampleFailed, SaveFailed };

// Writes the icon of source into target, in the format token (PNG when that has no writer), fitted
// into boundWidth × boundHeight (webIconSize). threads is the resampler's.
WebIconOutcome makeWebIcon(const std::string& source, const std::string& token, const std::string& target,
                           int boundWidth, int boundHeight, int threads = 1);

}  // namespace k5
