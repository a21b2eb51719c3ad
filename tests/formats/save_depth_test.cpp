// Saving to the formats of 8 and 24 bits through the keeper's save: an image of 16-bit samples is
// brought down first, and one for a palette format is reduced to a palette, so no save is lost for
// want of the plane its writer reads.
#include <gtest/gtest.h>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/ce.h"
#include "formats/iris.h"
#include "formats/sunras.h"
#include "formats/xbm.h"
#include "formats/xpm.h"
#include "formats/conformance.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/testing.h"

using namespace k5;
using namespace k5test;

namespace {

std::vector<std::string> failures;

class SaveDepth : public ::testing::Test {
 protected:
  void SetUp() override {
    _options = &options;
    _library = &lib;
    _exec = &exec;
    registerImageEventHandlers(exec);
    failures.clear();
    _userMessageSink = [](const std::string&, const std::string& text, int) { failures.push_back(text); };
  }
  void TearDown() override {
    pf::test::pump([] { return pendingEventCount() == 0; });
    _userMessageSink = nullptr;
    _exec = nullptr;
    _library = nullptr;
    _options = nullptr;
  }
  // Saves a keeper holding `rgb` (top row first) widened to 16 bits, or as 24 bits, by `token`.
  std::string save(const std::string& token, int width, int height, const std::vector<std::uint8_t>& rgb, bool deep) {
    image_keeper k;
    k.setWidth(width);
    k.setHeight(height);
    if (deep) {
      auto plane = std::make_shared<Words>(rgb.size());
      for (std::size_t i = 0; i < rgb.size(); ++i) (*plane)[i] = static_cast<std::uint16_t>(rgb[i] * 257);
      turnRows(*plane, width, height, 3);
      k.setRaw48(plane);
    } else {
      auto plane = std::make_shared<Bytes>(rgb);
      turnRows(*plane, width, height, 3);
      k.setRaw24(plane);
    }
    std::string path = dir.file("out");
    k.setFileName(path);
    k.setFileFormatName(token);
    k.doAction("saveSync");
    return pf::readFile(path).value_or("");
  }
  TempDir dir;
  ZazOptions options;
  library lib;
  TaskCommandHandler exec;
};

}  // namespace

TEST_F(SaveDepth, SixteenBitImagesAreBroughtDownForTheFormatsOfEightAndTwentyFourBits) {
  struct Case {
    const char* token;
    Decoder decoder;
    int width, height;
    int tolerance;
  } cases[] = {
      {"SUNRAS", DecodeSUNRas, 7, 3, 0},
      {"IRIS", DecodeIRIS, 7, 3, 0},
      {"CE", DecodeCE, 320, 200, 3},
  };
  for (const auto& c : cases) {
    auto picture = palettePicture(c.width, c.height);
    auto file = save(c.token, c.width, c.height, picture, true);
    ASSERT_TRUE(failures.empty()) << c.token;
    auto back = decode(c.decoder, file);
    ASSERT_EQ(back.error, nullptr) << c.token;
    EXPECT_TRUE(samePixels(rgbPicture(c.width, c.height, back.rgb()), rgbPicture(c.width, c.height, picture), c.tolerance))
        << c.token;
  }
}

TEST_F(SaveDepth, BitmapsAndPixmapsAreWrittenFromAnyDepth) {
  auto picture = palettePicture(12, 5);
  for (bool deep : {false, true}) {
    // A pixmap is reduced to its palette: few enough colours come through unchanged.
    auto xpm = decode(DecodeXPM, save("XPM", 12, 5, picture, deep));
    ASSERT_EQ(xpm.error, nullptr) << deep;
    EXPECT_EQ(xpm.rgb(), picture) << deep;
    // A bitmap keeps what is darker than half grey as black.
    auto xbm = decode(DecodeXBM, save("XBM", 12, 5, picture, deep));
    ASSERT_EQ(xbm.error, nullptr) << deep;
    for (std::size_t i = 0; i < 60; ++i)
      ASSERT_EQ(xbm.indices()[i], greyOf(picture[3 * i], picture[3 * i + 1], picture[3 * i + 2]) < 128 ? 1 : 0) << i;
  }
  EXPECT_TRUE(failures.empty());
}
