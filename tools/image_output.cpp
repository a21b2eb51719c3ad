#include "image_output.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/status.h"
#include "image/image_keeper.h"

using namespace k5;

namespace k5tools {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Writes every byte the vectors name, however the kernel splits the writes.
bool writeAll(int fd, std::vector<iovec> rows) {
  std::size_t next = 0;
  while (next < rows.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(rows.size() - next, IOV_MAX));
    ssize_t written = ::writev(fd, rows.data() + next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto done = static_cast<std::size_t>(written);
    while (next < rows.size() && done >= rows[next].iov_len) done -= rows[next++].iov_len;
    if (next < rows.size() && done > 0) {
      rows[next].iov_base = static_cast<char*>(rows[next].iov_base) + done;
      rows[next].iov_len -= done;
    }
  }
  return true;
}

}  // namespace

std::string extensionOf(const std::string& path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(path.substr(dot + 1));
}

std::string tokenForExtension(const std::string& ext) {
  static const std::map<std::string, std::string> kTokens = {
      {"bmp", "BMP"},   {"gif", "GIF"},    {"jpg", "JPEG"},  {"jpeg", "JPEG"}, {"ljpg", "LJPEG"}, {"ljpeg", "LJPEG"},
      {"png", "PNG"},   {"tga", "TARGA"},  {"sgi", "IRIS"},  {"rgb", "IRIS"},  {"iris", "IRIS"},  {"ras", "SUNRAS"},
      {"sun", "SUNRAS"}, {"xbm", "XBM"},   {"xpm", "XPM"},   {"ce", "CE"},     {"qzi", "JPEG"}};
  auto it = kTokens.find(ext);
  return it == kTokens.end() ? "" : it->second;
}

// Writes the keeper's image top-down as PNM (P5/P6) or, for ".pam", PAM with its opacity.
bool writeNetpbm(const image_keeper& k, const std::string& path, bool pam) {
  int w = k.width(), h = k.height();
  bool deep = k.raw48() != nullptr;
  bool grey = false;
  if (!k.raw24() && !k.raw48() && k.raw8()) {
    grey = true;
    const Bytes& p = *k.rgb();
    for (int i = 0; i < 256 && grey; ++i) grey = p[i] == p[256 + i] && p[i] == p[512 + i];
  }
  bool alpha = pam && (k.alpha8() || k.alpha16());
  int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
  int maxval = deep ? 65535 : 255;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (pam)
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", w, h, channels, maxval,
                 grey ? (alpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE") : (alpha ? "RGB_ALPHA" : "RGB"));
  else
    std::fprintf(f, "P%d\n%d %d\n%d\n", grey ? 5 : 6, w, h, maxval);
  const std::size_t width = static_cast<std::size_t>(w);
  if (k.raw24() && !k.raw48() && !alpha && k.raw24()->size() >= width * static_cast<std::size_t>(h) * 3) {
    // The plane's rows as they stand, top row first, handed to the kernel many at a time.
    bool ok = std::fflush(f) == 0;
    const unsigned char* plane = k.raw24()->data();
    const std::size_t rowBytes = width * 3;
    std::vector<iovec> rows;
    for (int y = h - 1; y >= 0 && ok; --y) {
      rows.push_back({const_cast<unsigned char*>(plane + static_cast<std::size_t>(y) * rowBytes), rowBytes});
      if (rows.size() == 512 || y == 0) {
        ok = writeAll(fileno(f), rows);
        rows.clear();
      }
    }
    return std::fclose(f) == 0 && ok;
  }
  // Row by row into one buffer: the pictures of the benchmarks have 24 million pixels.
  const std::size_t bytesPerSample = deep ? 2 : 1;
  std::vector<unsigned char> row(width * static_cast<std::size_t>(channels) * bytesPerSample);
  const Bytes* palette = k.rgb() ? k.rgb().get() : nullptr;
  bool ok = true;
  for (int y = h - 1; y >= 0 && ok; --y) {
    const std::size_t first = static_cast<std::size_t>(y) * width;
    unsigned char* out = row.data();
    auto put = [&](unsigned v) {
      if (deep) *out++ = static_cast<unsigned char>(v >> 8);
      *out++ = static_cast<unsigned char>(v);
    };
    if (k.raw24() && !k.raw48() && !alpha) {
      std::memcpy(out, k.raw24()->data() + 3 * first, 3 * width);
    } else {
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t i = first + x;
        if (k.raw48()) {
          for (std::size_t c = 0; c < 3; ++c) put((*k.raw48())[3 * i + c]);
        } else if (k.raw24()) {
          for (std::size_t c = 0; c < 3; ++c) put((*k.raw24())[3 * i + c]);
        } else {
          unsigned idx = (*k.raw8())[i];
          if (grey)
            put((*palette)[idx]);
          else
            for (std::size_t c = 0; c < 3; ++c) put((*palette)[256 * c + idx]);
        }
        if (alpha) {
          if (k.alpha16())
            put(deep ? (*k.alpha16())[i] : (*k.alpha16())[i] >> 8);
          else
            put(deep ? (*k.alpha8())[i] * 257u : (*k.alpha8())[i]);
        }
      }
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  if (!ok) {
    std::fclose(f);
    return false;
  }
  return std::fclose(f) == 0;
}

std::optional<Writer> writerFor(const std::string& out, const std::string& token) {
  std::string ext = extensionOf(out);
  if (ext == "pnm" || ext == "ppm" || ext == "pgm" || ext == "pam") return Writer{true, ext == "pam", ""};
  Writer w;
  w.token = token.empty() ? tokenForExtension(ext) : token;
  if (w.token.empty()) return std::nullopt;
  return w;
}

namespace {
bool* saveFailedFlag = nullptr;
}  // namespace

int writeImage(image_keeper& keeper, const std::string& out, const Writer& writer) {
  if (writer.netpbm) return writeNetpbm(keeper, out, writer.pam) ? 0 : 1;
  bool failed = false;
  saveFailedFlag = &failed;
  _userMessageSink = [](const std::string&, const std::string&, int) { *saveFailedFlag = true; };
  keeper.setFileName(out);
  keeper.setFileFormatName(writer.token);
  keeper.doAction("saveSync");
  return failed ? 1 : 0;
}

}  // namespace k5tools
