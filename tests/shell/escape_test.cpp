// An exception that escapes an event handler, in the program's own application object: the user is
// told, a note goes to "MSG.TXT", and the event loop goes on with the next event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "core/status.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/prompt_testing.h"
#include "platform/testing.h"
#include "platform/ui/app.h"
#include "shell/main_window_k5.h"
#include "support/private_folder.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

bool onBoard(const forsoka& board, const std::string& text) {
  for (const auto& line : board.lines())
    if (line.text == text) return true;
  return false;
}

}  // namespace

TEST(EscapedExceptions, AreToldAndNotedAndTheProgramGoesOn) {
  k5test::TempDir dir(true);
  forsoka board;
  // Messages come up as message boxes, as the main window has them.
  _userMessageSink = [](const std::string& title, const std::string& text, int) {
    pf::ask(nullptr, title, text, pf::Buttons::Ok, pf::Severity::Error);
  };
  pf::Application::setEscapeHandler(reportEscapedException);
  {
    pf::test::Prompts prompts;
    prompts.message(kNotEnoughMemoryTitle, pf::Answer::Ok);
    bool after = false;
    pf::post([] { throw std::bad_alloc(); });
    pf::post([&] { after = true; });
    EXPECT_TRUE(pf::test::pump([&] { return after && prompts.pending() == 0; }));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], "message: Not enough memory: Not enough memory: the last action was not done.");
  }
  EXPECT_TRUE(onBoard(board, "Not enough memory: the last action was not done."));
  {
    pf::test::Prompts prompts;
    prompts.message("Vorn K5", pf::Answer::Ok);
    bool after = false;
    pf::post([] { throw std::runtime_error("went\nwrong"); });
    pf::post([&] { after = true; });
    EXPECT_TRUE(pf::test::pump([&] { return after && prompts.pending() == 0; }));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], "message: Vorn K5: The last action was stopped: went\nwrong");
  }
  // The board shows a line break of the text escaped, as it shows every control character.
  EXPECT_TRUE(onBoard(board, "The last action was stopped: went\\nwrong"));
  auto note = pf::readFile("MSG.TXT");
  ASSERT_TRUE(note);
  EXPECT_EQ(*note, "Caught exiting exception (std::runtime_error went wrong)\n");
  pf::Application::setEscapeHandler({});
  _userMessageSink = nullptr;
}

// The program's own application object, on the offscreen platform.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  k5test::enterPrivateWorkingFolder();
  setenv("QT_QPA_PLATFORM", "offscreen:configfile=" K5_OFFSCREEN_CONFIG, 1);
  pf::Application app(argc, argv);
  pf::test::failOnPrompts();
  return RUN_ALL_TESTS();
}
