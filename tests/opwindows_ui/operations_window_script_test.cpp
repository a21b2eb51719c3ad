// A script's call on an operation window reaches the window by its script class name, newest
// first, and the window answers it.
#include "opwindows/operations_window_script.h"

#include <gtest/gtest.h>

#include <string>

#include "display/editor/editor_fixture.h"
#include "opwindows/operations_window.h"
#include "script/methods.h"
#include "script/program.h"

namespace k5::test {
namespace {

class OperationsWindowScript : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    installOperationsWindow();
    installOperationsWindowScripting();
  }
  void TearDown() override {
    for (void* p : _library ? _library->items("operationsWindow") : std::vector<void*>{})
      delete static_cast<ZazOperationsWindow*>(p);
    setOperationsWindowScripting({});
    EditorFixture::TearDown();
  }
  // Runs on this thread: the calls reach the dispatcher directly, where the windows are.
  std::string run(const std::string& source) {
    ZazProgram program(source);
    program.setBroker(&broker);
    return program.runCode(1);
  }
  static bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  DirectBroker broker;
};

TEST_F(OperationsWindowScript, CallsReachTheWindowByItsScriptClassName) {
  ZazOperationsWindow* hue = openOperationsWindow("hueAndSaturation");
  ZazOperationsWindow* brightness = openOperationsWindow("brightness");
  ASSERT_TRUE(hue && brightness);
  EXPECT_EQ(scriptClassName(*hue), "HueandSaturationWindow");
  EXPECT_EQ(scriptClassName(*brightness), "BrightnessWindow");

  for (const char* call : {"HueandSaturationWindow.apply();", "BrightnessWindow.setSource(1);"}) {
    std::string result = run(call);
    EXPECT_TRUE(endsWith(result, "Method not recognized by operations window object.")) << call << "\n" << result;
  }
  EXPECT_TRUE(endsWith(run("ContrastWindow.apply();"), "No object matches 'ContrastWindow'."));
  // Help on the class is the table's, whatever windows are open.
  EXPECT_NE(run("OperationsWindow.help();").find("Methods recognized by objects of the class \"OperationsWindow\""),
            std::string::npos);

  delete brightness;
  EXPECT_TRUE(endsWith(run("BrightnessWindow.apply();"), "No object matches 'BrightnessWindow'."));
}

}  // namespace
}  // namespace k5::test
