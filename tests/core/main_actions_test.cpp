#include "core/main_actions.h"

#include <gtest/gtest.h>

#include <set>

#include "core/command_map.h"

using namespace k5;

TEST(MainActions, EveryMenuAndToolBarActionIsKnownToTheDispatcher) {
  for (const MenuEntry& e : mainMenu()) {
    if (!e.action || e.operation) continue;
    EXPECT_NE(actionGroup(e.action), ActionGroup::None) << e.id << " " << e.action;
  }
  for (const ToolBarButton& b : mainToolBar()) {
    auto command = commandFor(b.id);
    ASSERT_TRUE(command) << b.id;
    if (!command->operation) {
      EXPECT_NE(actionGroup(command->name), ActionGroup::None) << b.id << " " << command->name;
    }
  }
}

TEST(MainActions, NamesCompareExactlyExceptPickAndPut) {
  struct Case {
    const char* name;
    ActionGroup group;
  } cases[] = {
      {"helpAbout", ActionGroup::Window},        {"editorWindowBlank", ActionGroup::Window},
      {"controlWindow", ActionGroup::ControlWindow}, {"objectsCollapse3", ActionGroup::Objects},
      {"objectsCollapse4", ActionGroup::None},   {"objectsFoo", ActionGroup::None},
      {"databaseFlush", ActionGroup::Database},  {"helpUsing", ActionGroup::Help},
      {"heapMin", ActionGroup::Program},         {"doInfoBar", ActionGroup::Bars},
      {"pick", ActionGroup::Image},              {"pickColour", ActionGroup::Image},
      {"putAlpha", ActionGroup::Image},          {"pic", ActionGroup::None},
      {"rotateCW", ActionGroup::Image},          {"secondTick", ActionGroup::MenuState},
      {"showPersonalBar", ActionGroup::MenuState}, {"help", ActionGroup::None},
      {"operationTools", ActionGroup::None},     {"Quit", ActionGroup::None},
      {"quit ", ActionGroup::None},              {"", ActionGroup::None},
      {"mask", ActionGroup::Mask},               {"Mask", ActionGroup::None},
      {"maskRubber", ActionGroup::Image},        {"imageHolder", ActionGroup::Window},
  };
  for (const Case& c : cases) EXPECT_EQ(actionGroup(c.name), c.group) << '"' << c.name << '"';
}

TEST(MainActions, WindowTableIdsConditionsAndTheWelcomeWindow) {
  struct Row {
    const char* action;
    int id;
    ActionCondition condition;
    bool removesWelcome;
  } rows[] = {
      {"helpAbout", 9950, ActionCondition::None, false},
      {"databaseConnect", 4600, ActionCondition::NoDatabase, true},
      {"databaseInformation", 4600, ActionCondition::Database, true},
      {"databaseComprehensiveSearch", 8400, ActionCondition::Database, true},
      {"information", 5100, ActionCondition::EditorImage, false},
      {"rescale", 5900, ActionCondition::Editor, false},
      {"editorWindow", 6500, ActionCondition::None, true},
      {"optionsWindow", 14700, ActionCondition::None, true},
      {"databaseCatalogViewer", 8600, ActionCondition::None, true},
      {"imageHolder", 11200, ActionCondition::None, true},
      {"print", 5700, ActionCondition::Editor, true},
  };
  for (const Row& r : rows) {
    const WindowAction* w = findWindowAction(r.action);
    ASSERT_TRUE(w) << r.action;
    EXPECT_EQ(w->id, r.id) << r.action;
    EXPECT_EQ(w->condition, r.condition) << r.action;
    EXPECT_EQ(w->removesWelcome, r.removesWelcome) << r.action;
  }
  std::set<std::string> names;
  for (const WindowAction& w : windowActions()) {
    EXPECT_TRUE(names.insert(w.action).second) << "twice: " << w.action;
    EXPECT_GT(w.id, 0) << w.action;
    EXPECT_TRUE(w.what && *w.what) << w.action;
  }
  EXPECT_EQ(names.size(), 27u);
  EXPECT_FALSE(findWindowAction("controlWindow"));  // the shell's own window, activated by its member
}

TEST(MainActions, ConditionsReadTheDatabaseAndTheEditor) {
  const ActionState none{}, db{true, false, false}, editor{false, true, false}, image{false, true, true};
  EXPECT_TRUE(conditionHolds(ActionCondition::None, none));
  EXPECT_TRUE(conditionHolds(ActionCondition::NoDatabase, none));
  EXPECT_FALSE(conditionHolds(ActionCondition::NoDatabase, db));
  EXPECT_TRUE(conditionHolds(ActionCondition::Database, db));
  EXPECT_FALSE(conditionHolds(ActionCondition::Database, image));
  EXPECT_FALSE(conditionHolds(ActionCondition::Editor, db));
  EXPECT_TRUE(conditionHolds(ActionCondition::Editor, editor));
  EXPECT_FALSE(conditionHolds(ActionCondition::EditorImage, editor));
  EXPECT_TRUE(conditionHolds(ActionCondition::EditorImage, image));
}

TEST(MainActions, ImageActionKindsAndWhatFollowsADepthChange) {
  struct Case {
    const char* name;
    ImageActionKind kind;
    bool showsImage, setsMenus;
  } cases[] = {
      {"undo", ImageActionKind::Editing, false, false},     {"erase", ImageActionKind::Editing, false, false},
      {"rotateCCW", ImageActionKind::Rotation, false, false}, {"1bit", ImageActionKind::Model, false, true},
      {"8bitGrayscale", ImageActionKind::Model, true, true}, {"48bit", ImageActionKind::Model, true, true},
      {"alpha16bit", ImageActionKind::Model, false, false}, {"zoomInX2", ImageActionKind::Model, false, false},
      {"cloneAlphaOnly", ImageActionKind::EditorView, false, false}, {"showAlpha", ImageActionKind::Canvas, false, false},
      {"putImage", ImageActionKind::Canvas, false, false},  {"pickAnything", ImageActionKind::Canvas, false, false},
      {"saveAs2", ImageActionKind::Save, false, false},     {"quit", ImageActionKind::None, false, false},
      {"helpAbout", ImageActionKind::None, false, false},
      {"paintSelection", ImageActionKind::Editing, false, false},
      {"cropSelection", ImageActionKind::Selection, false, false},
      {"killSelection", ImageActionKind::Selection, false, false},
      {"maskRubber", ImageActionKind::Editing, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imageActionKind(c.name), c.kind) << c.name;
    EXPECT_EQ(showsImageAfter(c.name), c.showsImage) << c.name;
    EXPECT_EQ(setsMenusAfter(c.name), c.setsMenus) << c.name;
  }
}

TEST(MainActions, TemporaryObjectsFilesByTheirDigit) {
  EXPECT_EQ(temporaryObjectsSlot("objectsResurrect1", "objectsResurrect"), 0);
  EXPECT_EQ(temporaryObjectsSlot("objectsCollapse3", "objectsCollapse"), 2);
  EXPECT_EQ(temporaryObjectsSlot("objectsResurrect0", "objectsResurrect"), -1);
  EXPECT_EQ(temporaryObjectsSlot("objectsResurrect4", "objectsResurrect"), -1);
  EXPECT_EQ(temporaryObjectsSlot("objectsResurrect12", "objectsResurrect"), -1);
  EXPECT_EQ(temporaryObjectsSlot("objectsCollapse1", "objectsResurrect"), -1);
  EXPECT_EQ(temporaryObjectsSlot("objectsCollapseAs", "objectsCollapse"), -1);
  ASSERT_EQ(temporaryObjectsFiles().size(), 3u);
  EXPECT_STREQ(temporaryObjectsFiles()[1], "objects2.qzo");
}

TEST(MainActions, SaveChoiceByFileNameAndFormat) {
  EXPECT_EQ(saveActionFor("", "GIF"), "saveAs");
  EXPECT_EQ(saveActionFor("unnamed.unk", "GIF"), "saveAs");
  EXPECT_EQ(saveActionFor("/pics/a.gif", "GIF"), "save");
  EXPECT_EQ(saveActionFor("/pics/a.ljpg", "LJPEG"), "save");
  EXPECT_EQ(saveActionFor("/pics/a.pcx", "PCX"), "saveAs2");
  EXPECT_EQ(saveActionFor("/pics/a.gif", "gif"), "saveAs2");  // tokens compare exactly
  EXPECT_EQ(saveNames(), (std::vector<std::string>{"BMP", "GIF", "IRIS", "JPEG", "LJPEG", "PNG", "TARGA"}));
  EXPECT_EQ(jpegWarnFor(false, 1), 0);
  EXPECT_EQ(jpegWarnFor(true, 1), 1);
  EXPECT_EQ(jpegWarnFor(true, 0), 0);
}

TEST(MainActions, MenuItemsThatFollowTheEditorAndTheDatabaseExist) {
  std::set<int> ids;
  for (const MenuEntry& e : mainMenu()) ids.insert(e.id);
  for (auto items : {imageMenuItems(), editorMenuItems(), editingMenuItems(), databaseMenuItems(), selectionMenuItems()})
    for (int id : items) EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST(MainActions, DrawingToolsByName) {
  struct Case {
    const char* name;
    int tool;
  } cases[] = {{"arrow", 0}, {"selector", 0}, {"line", 1}, {"starLine", 2}, {"connectedLine", 3}, {"circle", 4},
               {"oval", 5}, {"arc", 6}, {"pie", 7}, {"chord", 8}, {"rectangle", 9}, {"polygon", 10},
               {"truePolygon", 11}, {"trueStar", 12}, {"freehand", 14}, {"window", 18}, {"text", 19},
               {"Line", -1}, {"paintSelection", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(drawingToolOf(c.name), c.tool) << c.name;
    EXPECT_EQ(actionGroup(c.name) == ActionGroup::Drawing, c.tool >= 0) << c.name;
  }
}
