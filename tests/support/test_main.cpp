// Test programs run with an application object, so code that hands work to the presentation thread
// finds an event loop, but without a display.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/os/qt_loop.h"
#include "platform/prompt_testing.h"
#include "support/private_folder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  k5test::enterPrivateWorkingFolder();
  QCoreApplication app(argc, argv);
  pf::useQtEventLoop();
  // A question nobody expected fails its test instead of being answered Cancel unseen.
  pf::test::failOnPrompts();
  return RUN_ALL_TESTS();
}
