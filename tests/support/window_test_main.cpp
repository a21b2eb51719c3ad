// Window tests run with an application object for windows on the offscreen platform (a fixed
// 1024 × 768 screen at 96 dpi); every prompt that a test did not expect fails it.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/os/qt_loop.h"
#include "platform/ui/testing.h"
#include "support/private_folder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  k5test::enterPrivateWorkingFolder();
  // Always the test screen, also when the test list is read at build time.
  setenv("QT_QPA_PLATFORM", "offscreen:configfile=" K5_OFFSCREEN_CONFIG, 1);
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  pf::test::failOnPrompts();
  return RUN_ALL_TESTS();
}
