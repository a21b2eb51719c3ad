// A writer whose bytes do not reach the disk says so instead of reporting success.
#include <gtest/gtest.h>

#include "formats/ce.h"
#include "formats/iris.h"
#include "formats/sunras.h"
#include "formats/targa.h"
#include "formats/xbm.h"
#include "formats/xpm.h"
#include "formats/conformance.h"

using namespace k5;
using namespace k5test;

TEST(FullDisk, EveryWriterReportsAWriteThatFailed) {
  if (!pf::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto rgb = saveRecord24(320, 200, testPicture(320, 200));
  auto indexed = saveRecord8(320, 200, std::vector<std::uint8_t>(320 * 200, 1), planarPalette({{0, 0, 0}, {9, 9, 9}}));
  struct Case {
    const char* what;
    Encoder encoder;
    const AsyncSaveData& record;
    const char* error;
  } cases[] = {
      {"Targa", WriteTARGA, rgb, "Write error"},     {"IRIS", WriteIRIS, rgb, "Write error"},
      {"Sun raster", WriteSUNRas, rgb, "I/O error"}, {"X bitmap", WriteXBM, indexed, "Write error"},
      {"X pixmap", WriteXPM, indexed, "Write error"}, {"ComputerEyes", WriteCE, rgb, "Write error"},
  };
  for (const auto& c : cases) EXPECT_EQ(writeToFullDisk(c.encoder, c.record), c.error) << c.what;
}
