#include "support/netpbm.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace k5test {

namespace {

struct Cursor {
  const std::string& b;
  std::size_t p = 0;
  void skipSpace() {
    for (;;) {
      while (p < b.size() && std::isspace(static_cast<unsigned char>(b[p]))) ++p;
      if (p < b.size() && b[p] == '#') {
        while (p < b.size() && b[p] != '\n') ++p;
        continue;
      }
      return;
    }
  }
  long number() {
    skipSpace();
    long v = 0;
    bool any = false;
    while (p < b.size() && std::isdigit(static_cast<unsigned char>(b[p]))) v = v * 10 + (b[p++] - '0'), any = true;
    return any ? v : -1;
  }
  std::string word() {
    skipSpace();
    std::string w;
    while (p < b.size() && !std::isspace(static_cast<unsigned char>(b[p]))) w += b[p++];
    return w;
  }
};

}  // namespace

std::optional<Netpbm> readNetpbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 3 || b[0] != 'P') return std::nullopt;
  int kind = b[1] - '0';
  Cursor c{b, 2};
  Netpbm out;
  if (kind == 7) {
    for (;;) {
      std::string key = c.word();
      if (key == "ENDHDR" || key.empty()) break;
      if (key == "WIDTH") out.width = static_cast<int>(c.number());
      else if (key == "HEIGHT") out.height = static_cast<int>(c.number());
      else if (key == "DEPTH") out.depth = static_cast<int>(c.number());
      else if (key == "MAXVAL") out.maxval = static_cast<int>(c.number());
      else if (key == "TUPLTYPE") c.word();
    }
    ++c.p;
  } else {
    out.width = static_cast<int>(c.number());
    out.height = static_cast<int>(c.number());
    out.maxval = (kind == 1 || kind == 4) ? 1 : static_cast<int>(c.number());
    out.depth = (kind == 3 || kind == 6) ? 3 : 1;
    if (kind >= 4) ++c.p;
  }
  if (out.width <= 0 || out.height <= 0 || out.depth <= 0 || out.maxval <= 0) return std::nullopt;
  std::size_t n = static_cast<std::size_t>(out.width) * out.height * out.depth;
  out.samples.reserve(n);
  if (kind == 1 || kind == 2 || kind == 3) {
    for (std::size_t i = 0; i < n; ++i) {
      if (kind == 1) {
        c.skipSpace();
        if (c.p >= b.size()) return std::nullopt;
        out.samples.push_back(b[c.p++] == '1' ? 0 : 1);  // PBM: 1 is black
      } else {
        long v = c.number();
        if (v < 0) return std::nullopt;
        out.samples.push_back(static_cast<std::uint16_t>(v));
      }
    }
  } else if (kind == 4) {
    std::size_t rowBytes = (static_cast<std::size_t>(out.width) + 7) / 8;
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        std::size_t at = c.p + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8;
        if (at >= b.size()) return std::nullopt;
        bool black = (static_cast<unsigned char>(b[at]) >> (7 - x % 8)) & 1;
        out.samples.push_back(black ? 0 : 1);
      }
  } else {
    bool wide = out.maxval > 255;
    for (std::size_t i = 0; i < n; ++i) {
      if (c.p + (wide ? 2 : 1) > b.size()) return std::nullopt;
      unsigned v = static_cast<unsigned char>(b[c.p++]);
      if (wide) v = v << 8 | static_cast<unsigned char>(b[c.p++]);
      out.samples.push_back(static_cast<std::uint16_t>(v));
    }
  }
  return out;
}

bool writePpm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

bool writePgm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& grey, int maxval) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n" << maxval << "\n";
  out.write(reinterpret_cast<const char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
  return static_cast<bool>(out);
}

bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

bool haveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

std::string k5img() {
#ifdef K5IMG_PATH
  return K5IMG_PATH;
#else
  return "k5img";
#endif
}

std::string imagemagick() {
  if (haveTool("convert-im6.q16")) return "convert-im6.q16";
  return "/usr/bin/convert";
}

std::vector<std::uint8_t> testPicture(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
      rgb[i] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      rgb[i + 1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      rgb[i + 2] = static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) ? 230 : 20);
    }
  return rgb;
}

}  // namespace k5test
