// A script's calls on operation windows, run by the interpreter: they reach the newest window of the
// script class name, set its controls and apply it, and the window's error texts reach the script.
#include <gtest/gtest.h>

#include <string>

#include "display/editor/editor_fixture.h"
#include "opwindows/operations_window.h"
#include "platform/ui/controls.h"
#include "platform/ui/slider.h"
#include "script/methods.h"
#include "script/program.h"

namespace k5::test {
namespace {

class OperationsWindowScript : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    installOperationsWindow();
  }
  void TearDown() override {
    for (void* p : _library ? _library->items("operationsWindow") : std::vector<void*>{})
      delete static_cast<ZazOperationsWindow*>(p);
    setOperationsWindowScripting({});
    shellServices().operationForScriptClass = nullptr;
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
  ZazOperationsWindow* older = openOperationsWindow("threshold");
  ZazOperationsWindow* threshold = openOperationsWindow("threshold");
  ASSERT_TRUE(hue && older && threshold);
  EXPECT_EQ(hue->className(), "HueandSaturationWindow");

  EXPECT_EQ(run("ThresholdFilterWindow.setCrossOver(50);\n"
                "ThresholdFilterWindow.selectSeparateChannels();\n"
                "HueandSaturationWindow.setHue(20);\n"),
            "done");
  EXPECT_EQ(dynamic_cast<pf::Slider*>(threshold->control(1))->armTick(), 50);
  EXPECT_TRUE(dynamic_cast<pf::CheckBox*>(threshold->control(0))->isSelected());
  EXPECT_NE(dynamic_cast<pf::Slider*>(older->control(1))->armTick(), 50);
  EXPECT_EQ(dynamic_cast<pf::Slider*>(hue->control(2))->armTick(), 20);

  EXPECT_TRUE(endsWith(run("ThresholdFilterWindow.setCrossOver(101);"),
                       "Set method of this control expects a value in range of 0..100."));
  EXPECT_TRUE(endsWith(run("HueandSaturationWindow.setSource(1);"), "Set method requires an argument of Image Keeper type."));
  EXPECT_TRUE(endsWith(run("HueandSaturationWindow.perform();"), "Method not recognized by operations window object."));
  EXPECT_TRUE(endsWith(run("ContrastWindow.apply();"), "No object matches 'ContrastWindow'."));
  // Help on the class is the table's, whatever windows are open.
  EXPECT_NE(run("OperationsWindow.help();").find("Methods recognized by objects of the class \"OperationsWindow\""),
            std::string::npos);

  delete hue;
  EXPECT_TRUE(endsWith(run("HueandSaturationWindow.apply();"), "No object matches 'HueandSaturationWindow'."));
}

}  // namespace
}  // namespace k5::test
