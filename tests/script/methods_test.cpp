// The dispatcher against a registry of the test's own: targets by class name, by object name and
// as image keepers, operation windows through their scripting face, rows without an action, and
// the help listings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/library.h"
#include "image/image_keeper.h"
#include "script_support.h"
#include "script_table.h"

using k5::library;
using k5::MethodCall;
using k5test::composed;
using k5test::runScript;

namespace {

// What the installed EditorWindow rows saw.
struct ZoomCall {
  void* editor;
  int percent;
};
// Shared by recordZoom and the tests. SetUp empties it, so the counts in a test cover its own
// calls.
std::vector<ZoomCall> zoomCalls;
// While this is null the imageKeeper row answers with an error. A test that sets it must clear it
// again before it releases the keeper.
k5::image_keeper* shownKeeper = nullptr;

// c.object is the window the dispatcher settled on, so recording it shows which of several editors
// a name led to. An empty optional means that the call succeeded.
std::optional<std::string> recordZoom(MethodCall& c) {
  zoomCalls.push_back({c.object, c.i(0)});
  return std::nullopt;
}
std::optional<std::string> giveShownKeeper(MethodCall& c) {
  // The leading "0 " does not appear in the message the script reports, as the expected text in
  // the keeper test shows.
  if (!shownKeeper) return std::string("0 Editor Window did not have an image keeper.");
  c.giveImageKeeper(shownKeeper);
  return std::nullopt;
}
// The cast holds because this action is set on an "ik." row, whose target is a keeper.
std::optional<std::string> keeperWidth(MethodCall& c) {
  c.giveInteger(static_cast<k5::image_keeper*>(c.object)->width());
  return std::nullopt;
}

// Answers any method call and logs it with its argument type letters, so a test can tell which
// window was asked and how its arguments were classified. Two method names are special: "value"
// gives a result and "refuse" fails; the others succeed without a result.
class FakeOperationsWindow : public k5::OperationsWindowScripting {
 public:
  explicit FakeOperationsWindow(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }
  std::optional<std::string> callMethod(k5::ZazProgram& program, k5::ZazToken** result, k5::ZazToken& method,
                                        std::span<k5::ZazToken* const> arguments,
                                        std::string_view types) override {
    calls.push_back(method.text + "(" + std::string(types) + ")");
    if (method.text == "value") {
      // The token comes from the running program and is handed back through result, which is left
      // alone for the other methods.
      k5::ZazToken* t = program.allocLooseToken();
      t->setIntValue(static_cast<std::int32_t>(arguments.size()) + 40);
      *result = t;
    }
    if (method.text == "refuse") return std::string("0 Control not found.");
    return std::nullopt;
  }
  std::vector<std::string> calls;

 private:
  std::string name_;
};

class Dispatch : public ::testing::Test {
 protected:
  // The registry must be current before scripts look up names. Three rows get actions here;
  // setting one for a row that is not in the table is refused with false.
  void SetUp() override {
    previous_ = k5::_library;
    k5::_library = &registry;
    zoomCalls.clear();
    ASSERT_TRUE(k5::setMethodAction("ew.setZoom", recordZoom));
    ASSERT_TRUE(k5::setMethodAction("ew.imageKeeper", giveShownKeeper));
    ASSERT_TRUE(k5::setMethodAction("ik.width", keeperWidth));
    EXPECT_FALSE(k5::setMethodAction("ew.noSuchRow", recordZoom));
    // The lookup turns the bare pointer from the registry into the scripting interface, and gives
    // null for an object the test did not add. It captures the fixture, so TearDown has to remove
    // it before the fixture goes.
    k5::setOperationsWindowScripting([this](void* object) -> k5::OperationsWindowScripting* {
      auto it = operationWindows.find(object);
      return it == operationWindows.end() ? nullptr : it->second;
    });
  }
  void TearDown() override {
    k5::setOperationsWindowScripting({});
    k5::_library = previous_;
  }
  void addOperationsWindow(FakeOperationsWindow& w) {
    // The map keeps a properly converted interface pointer beside the object's address, so nobody
    // has to cast the bare pointer back.
    operationWindows[&w] = &w;
    registry.add("operationsWindow", &w);
  }

  library registry;
  std::map<void*, k5::OperationsWindowScripting*> operationWindows;
  // The dispatcher tests use these ints only by address, as objects that can be told apart.
  int editorA = 0, editorB = 0, keeperEntry = 0;

 private:
  library* previous_ = nullptr;
};

}  // namespace

// editorB is registered last, so the class name leads to it, while the name "w" still reaches the
// older editorA.
TEST_F(Dispatch, AClassNameMeansTheNewestWindowAndAnObjectNameItsOwn) {
  registry.add("editorWindow", &editorA);
  registry.add("editorWindow", &editorB);
  registry.setItemName(&editorA, "w");
  registry.add("imageKeeper", &keeperEntry);
  registry.setItemName(&keeperEntry, "q");
  EXPECT_EQ(runScript("EditorWindow.setZoom(200); w.setZoom(50);").result, "done");
  ASSERT_EQ(zoomCalls.size(), 2u);
  EXPECT_EQ(zoomCalls[0].editor, &editorB);
  EXPECT_EQ(zoomCalls[0].percent, 200);
  EXPECT_EQ(zoomCalls[1].editor, &editorA);
  // Objects of other classes are not targets, whatever their names; names compare exactly.
  EXPECT_EQ(runScript("q.setZoom(1);").result, composed("q.setZoom ( 1 ) ; ", 16, 1, "No object matches 'q'."));
  EXPECT_EQ(runScript("W.setZoom(1);").result, composed("W.setZoom ( 1 ) ; ", 16, 1, "No object matches 'W'."));
  EXPECT_EQ(runScript("editorWindow.setZoom(1);").result,
            composed("editorWindow.setZoom ( 1 ) ; ", 27, 1, "No object matches 'editorWindow'."));
  // The rows of the class: an unknown method, other argument types, a row with no action.
  EXPECT_EQ(runScript("EditorWindow.zap();").result,
            composed("EditorWindow.zap ( ) ; ", 21, 1, "Method 'zap' is not known by 'EditorWindow'."));
  // An integer row does not take a float: 2.0 stays a float, is echoed as 2.000000 and finds no
  // matching row.
  EXPECT_EQ(runScript("EditorWindow.setZoom(2.0);").result,
            composed("EditorWindow.setZoom ( 2.000000 ) ; ", 34, 1, "Arguments do not match any for 'setZoom'."));
  // pick has a row in the table, but SetUp gave it no action, so it is known and still cannot be
  // carried out.
  EXPECT_EQ(runScript("EditorWindow.pick();").result,
            composed("EditorWindow.pick ( ) ; ", 22, 1, "Object did not accept (a valid) command."));
  EXPECT_EQ(runScript("System.setZoom(1);").result,
            composed("System.setZoom ( 1 ) ; ", 21, 1, "Method 'setZoom' is not known by 'System'."));
  // Still the two calls from the beginning: none of the refused statements reached the action.
  EXPECT_EQ(zoomCalls.size(), 2u);
}

TEST_F(Dispatch, OperationWindowsAnswerTheirOwnCalls) {
  FakeOperationsWindow older("BrightnessWindow"), newer("BrightnessWindow"), other("ContrastWindow");
  // The window of the other class is added between the two, so the newest has to be found within
  // its class and not merely as the last one added.
  addOperationsWindow(older);
  addOperationsWindow(other);
  addOperationsWindow(newer);
  registry.setItemName(&older, "b");
  k5test::Outcome out = runScript(
      "BrightnessWindow.setBrightness(5); b.apply(); x = ContrastWindow.value(1, 2.0, \"s\") + 1; "
      "ContrastWindow.refuse();");
  EXPECT_EQ(out.result, composed("BrightnessWindow.setBrightness ( 5 ) ; b.apply ( ) ; x = ContrastWindow.value ( 1 , "
                                 "2.000000 , \"s\" ) + 1 ; ContrastWindow.refuse ( ) ; ",
                                 133, 1, "Control not found."));
  EXPECT_EQ(newer.calls, (std::vector<std::string>{"setBrightness(i)"}));
  EXPECT_EQ(older.calls, (std::vector<std::string>{"apply()"}));
  // The letters follow the arguments 1, 2.0 and "s": integer, float, string. The refused call is
  // logged too, since the window itself turned it down.
  EXPECT_EQ(other.calls, (std::vector<std::string>{"value(ifs)", "refuse()"}));
  // Three arguments make the window answer 3 + 40 = 43, and the script adds 1.
  EXPECT_EQ(out.program->findVariable("x")->intValue, 44);
  // The table is not used for them, and help on the class needs no window.
  EXPECT_NE(runScript("OperationsWindow.help();").result.find("Method:\n\nunselect[Control]\n"), std::string::npos);
}

TEST_F(Dispatch, ImageKeepersAreTargetsAsResultsButNeverAsVariables) {
  registry.add("editorWindow", &editorA);
  auto* keeper = new k5::image_keeper();
  keeper->setWidth(37);
  keeper->otherUsersPlusPlus();  // the test's own hold
  shownKeeper = keeper;
  {
    k5test::Outcome out = runScript("n = EditorWindow.imageKeeper().width(); k = EditorWindow.imageKeeper(); j = k;");
    EXPECT_EQ(out.result, "done");
    EXPECT_EQ(out.program->findVariable("n")->intValue, 37);
    EXPECT_EQ(out.program->findVariable("k")->kind, k5::TokenKind::ImageKeeper);
    EXPECT_EQ(out.program->findVariable("j")->imageKeeper, keeper);
    // The test's hold, and one each for the two variables.
    EXPECT_EQ(keeper->numberOfUsers(), 3);
  }
  // The inner Outcome has gone out of scope with its program, and the two variables gave up their
  // holds with it.
  EXPECT_EQ(keeper->numberOfUsers(), 1);
  // The same keeper that answered width() as a direct result is no target once it sits in a
  // variable; the name k is looked up among objects.
  k5test::Outcome out = runScript("k = EditorWindow.imageKeeper(); n = k.width();");
  EXPECT_EQ(out.result, composed("k = EditorWindow.imageKeeper ( ) ; n = k.width ( ) ; ", 51, 1,
                                 "No object matches 'k'."));
  out = runScript("k = EditorWindow.imageKeeper(); x = k + 1;");
  EXPECT_EQ(out.result, composed("k = EditorWindow.imageKeeper ( ) ; x = k + 1 ; ", 45, 1,
                                 "Expected to perform operation 'addition' on two Integers or Floats."));
  // A variable keeps the type of its first value, so a keeper variable cannot take an integer.
  out = runScript("k = EditorWindow.imageKeeper(); k = 1;");
  EXPECT_EQ(out.result, composed("k = EditorWindow.imageKeeper ( ) ; k = 1 ; ", 41, 1,
                                 "Variable has a different type than results being assigned to it."));
  // The last program still holds the keeper through k, so it has to go before the count can be
  // back at the test's own hold.
  out.program.reset();
  EXPECT_EQ(keeper->numberOfUsers(), 1);
  shownKeeper = nullptr;
  EXPECT_EQ(runScript("k = EditorWindow.imageKeeper();").result,
            composed("k = EditorWindow.imageKeeper ( ) ; ", 33, 1, "Editor Window did not have an image keeper."));
  // release reports true once the last user is gone, so the test's hold is given up first.
  keeper->otherUsersMinusMinus();
  EXPECT_TRUE(k5::image_keeper::release(keeper));
}

TEST(Help, ListingsFollowTheTableInOrder) {
  auto listing = [](const std::string& cls) {
    std::string r = runScript(cls + ".help();").result;
    // The result has other text before the listing. The search uses the word exactly as the
    // listing spells it.
    return r.substr(r.find("Queying"));
  };
  auto count = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("\n\nMethod:\n\n"); at != std::string::npos; at = text.find("\n\nMethod:\n\n", at + 1))
      ++n;
    return n;
  };
  std::string editor = listing("EditorWindow"), keeper = listing("ImageKeeper");
  // These are the numbers of table rows for each class, so a row added to or taken from the table
  // changes them.
  EXPECT_EQ(count(editor), 17u);
  EXPECT_EQ(count(keeper), 20u);
  EXPECT_EQ(count(listing("OperationsWindow")), 10u);
  EXPECT_EQ(count(listing("ScriptWindow")), 8u);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // listing starts with this text.
  EXPECT_EQ(editor.rfind("Queying class...\n\nMethods recognized by objects of the class \"EditorWindow\" are:\n" +
                             k5test::helpEntry("clone", "clone ()",
                                               "Create another Editor Window showing and modifying another copy of "
                                               "the same image (cloning it)."),
                         0),
            0u);
  // crop takes a corner and a size, cropBySize two corners, and their help says so.
  EXPECT_NE(editor.find(k5test::helpEntry(
                "crop", "crop (x, y, width, height)",
                "Crop image by the rectangle at the point (x, y) with the size of (width, height).")),
            std::string::npos);
  EXPECT_NE(editor.find(k5test::helpEntry("cropBySize", "crop (x1, y1, x2, y2)",
                                          "Crop image by the rectangle at points (x1, y1) and (x2, y2).")),
            std::string::npos);
  EXPECT_NE(editor.find(k5test::helpEntry("setZoom", "setZoom (percentage)", "")), std::string::npos);
  // The painters are listed after the keeper's other rows, as they are numbered.
  EXPECT_LT(keeper.find("\nmergeDark\n"), keeper.find("\npaintLoop\n"));
  // The distance from the entry's start to the end of the listing equals the entry's own length,
  // so paintStar is the last one listed.
  EXPECT_EQ(keeper.size() - keeper.rfind(k5test::helpEntry("paintStar", "paintStar (x, y, radius, kind, r, g, b)", "")),
            k5test::helpEntry("paintStar", "paintStar (x, y, radius, kind, r, g, b)", "").size());
}

TEST(MethodTable, RowsAreWellFormed) {
  std::size_t n = 0;
  // A row without a class name ends the table.
  while (k5::methods[n].className) {
    const k5::MethodRow& row = k5::methods[n];
    EXPECT_TRUE(row.method && row.argumentTypes && row.syntax && row.description) << n;
    // Rows of OperationsWindow have no id because the windows answer those calls themselves; rows
    // of the other classes need one, since setMethodAction finds a row by it.
    EXPECT_EQ(row.id == nullptr, std::string(row.className) == "OperationsWindow") << n;
    for (const char* c = row.argumentTypes; *c; ++c) EXPECT_NE(std::string("ifsk").find(*c), std::string::npos) << n;
    ++n;
  }
  // The count leaves out the closing row.
  EXPECT_EQ(n, k5::kMethodRowCount);
  EXPECT_EQ(k5::methods[n].method, nullptr);
}
