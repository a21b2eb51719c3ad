/*
 * Pins which numeric command ids run something and under which name. A hand-written table is
 * compared with commandFor, and then the main menu and the tool bar are walked to see that they
 * agree with the same table, so a command added to either needs a row here too. The last test
 * sends ids through TaskCommandHandler, whose menu handler looks them up with commandFor and
 * reports back whether it found a command.
 */
#include "core/command_map.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/task_command_handler.h"

using namespace k5;

namespace {

// One expected answer of commandFor. Names may repeat, as several ids can run the same action
// (1575 and 28673 both give editorWindow), but an id stands for one command. The operation flag is
// true for rows such as brightness or cropper and false for plain actions.
struct Row {
  int id;
  const char* name;
  bool operation;
};

// Every id that runs something: menu items, cascades and tool-bar buttons.
const Row kExpected[] = {
    {1575, "editorWindow", false},        {2571, "newWindow", false},
    {1579, "save", false},
    {1581, "saveAs", false},              {2561, "print", false},
    {1585, "close", false},
    {2099, "objectsResurrect", false},    {2103, "objectsCollapse", false},
    {2105, "objectsCollapseAs", false},   {2119, "objectsResurrect1", false},
    {2121, "objectsCollapse1", false},    {2123, "objectsResurrect2", false},
    {2127, "objectsCollapse2", false},    {2129, "objectsResurrect3", false},
    {2231, "objectsCollapse3", false},    {2237, "objectsClearAll", false},
    {2113, "objectsKillAll", false},      {1593, "information", false},
    {1601, "quit", false},                {1623, "undo", false},
    {1627, "cut", false},                 {1629, "copy", false},
    {1631, "paste", false},               {1641, "erase", false},
    {1815, "zoomNormal", false},          {1817, "zoomInX2", false},
    {1819, "zoomOutX2", false},           {1823, "shadow", false},
    {1827, "clone", false},               {1859, "cloneImageOnly", false},
    {1861, "cloneAlphaOnly", false},      {1847, "showImage", false},
    {1849, "showAlpha", false},           {1835, "pick", false},
    {1837, "put", false},                 {1931, "putImage", false},
    {1933, "putAlpha", false},            {1841, "showPersonalBar", false},
    {1729, "brightness", true},           {1731, "contrast", true},
    {1735, "threshold", true},            {1737, "gammaAdjustment", true},
    {1741, "hueAndSaturation", true},     {1747, "sharpen", true},
    {1751, "enhance", true},              {1755, "grayscale", true},
    {1757, "inverse", true},              {1759, "equalize", true},
    {1657, "histogramEqualization", true}, {1661, "mirror", true},
    {1763, "rotateCW", false},            {1765, "rotateCCW", false},
    {1767, "rotate", true},               {1779, "rescale", false},
    {1785, "1bit", false},                {1787, "8bitGrayscale", false},
    {1789, "8bit", false},                {1791, "24bit", false},
    {1793, "48bit", false},               {1937, "imageToAlpha", false},
    {1939, "alphaToImage", false},        {1963, "alphaFull", false},
    {1965, "alphaEmpty", false},          {1969, "alphaIntensity", false},
    {1957, "alpha8bit", false},           {1959, "alpha16bit", false},
    {1609, "colorSelector", false},       {2261, "databaseConnect", false},
    {2263, "databaseFlush", false},       {2265, "databaseDisconnect", false},
    {2269, "databaseRemovableMedia", false}, {2273, "databaseMediaChange", false},
    {2241, "databaseAttributes", false},  {2247, "databaseQuickSearch", false},
    {2249, "databaseComprehensiveSearch", false}, {2259, "databaseInformation", false},
    {2279, "iconViewDirectory", false},   {2281, "iconViewVirtual", false},
    {2285, "iconViewAdvanced", false},    {2289, "chooser", false},
    {2949, "slideshow", false},           {2071, "importBBSFile", false},
    {2073, "exportBBSFile", false},       {2077, "webIndexWriter", false},
    {2297, "scriptWindow", false},        {1707, "helpContents", false},
    {1713, "helpUsing", false},           {1921, "optionsWindow", false},
    {1717, "helpAbout", false},           {28673, "editorWindow", false},
    {28674, "save", false},               {2953, "databaseQuickSearch", false},
    {2955, "databaseComprehensiveSearch", false}, {1503, "iconViewDirectory", false},
    {1505, "iconViewVirtual", false},     {2951, "iconViewAdvanced", false},
    {1501, "chooser", false},             {2957, "slideshow", false},
    {1523, "scriptWindow", false},        {28680, "helpContents", false},
    // Edit > Tool.
    {2505, "arrow", false},
    {2507, "selector", false},
    {2509, "line", false},
    {2511, "starLine", false},
    {2513, "connectedLine", false},
    {2515, "circle", false},
    {2517, "oval", false},
    {2519, "arc", false},
    {2521, "pie", false},
    {2523, "chord", false},
    {2525, "rectangle", false},
    {2527, "polygon", false},
    {2529, "truePolygon", false},
    {2531, "trueStar", false},
    {2533, "freehand", false},
    {2535, "window", false},
    {2537, "text", false},
    // Edit > Selection.
    {2541, "mask", false},
    {2545, "maskRubber", false},
    {2547, "cropSelection", false},
    {2549, "paintSelection", false},
    {2551, "killSelection", false},
    // Image: the dialogs of the parameter canvases that had no entry.
    {2573, "combineChannels", true},
    {2575, "splitChannels", true},
    {2577, "merger", true},
    {2579, "cropper", true},
};

}  // namespace

// Works in both directions: each row must be found by commandFor, and each menu entry or button
// must agree with the rows.
TEST(CommandMap, EveryIdRunsItsActionOrOperation) {
  std::set<int> expectedIds;
  for (const Row& row : kExpected) {
    auto command = commandFor(row.id);
    // The assertion stops the test here, because the lines below read through the optional and an
    // empty one has no name to read.
    ASSERT_TRUE(command) << row.id;
    EXPECT_EQ(command->name, row.name) << row.id;
    EXPECT_EQ(command->operation, row.operation) << row.id;
    expectedIds.insert(row.id);
  }
  // Nothing else in the menu or on the bar runs anything.
  for (const MenuEntry& e : mainMenu()) {
    // An entry has an action exactly when its id is in the table. A new menu item without a row
    // fails here, and so does a row whose menu entry has lost its action.
    EXPECT_EQ(e.action != nullptr, expectedIds.count(e.id) == 1) << e.id;
    // Submenus and separators carry no action, and an entry of another kind must have one, so a
    // dead item cannot slip into the menu.
    EXPECT_EQ(e.kind == MenuKind::Submenu || e.kind == MenuKind::Separator, e.action == nullptr) << e.id;
  }
  // Buttons have no such exception: an id on the bar without a row is an error.
  for (const ToolBarButton& b : mainToolBar()) EXPECT_EQ(expectedIds.count(b.id), 1u) << b.id;
}

// An id may stand in the menu more than once, but then it must mean the same action wherever it is
// chosen, because the command that arrives carries the id and not the menu it came from.
TEST(CommandMap, MenuIdsAreOddAndTheSameCommandInTwoMenusHasOneId) {
  std::map<int, std::set<std::string>> actions;
  for (const MenuEntry& e : mainMenu()) {
    EXPECT_EQ(e.id % 2, 1) << e.id;
    EXPECT_GE(e.id, 1555);
    EXPECT_LE(e.id, 2959);
    // A set per id gathers the differing names, so a repeated entry with the same action still
    // leaves one name, while a conflict leaves two.
    if (e.action) actions[e.id].insert(e.action);
  }
  for (auto& [id, names] : actions) EXPECT_EQ(names.size(), 1u) << id;
  // Palette > Convert To repeats Image > Convert To item by item.
  std::vector<int> image, palette;
  for (const MenuEntry& e : mainMenu()) {
    // Entries are found by the id of their parent and kept in menu order, so the comparison below
    // covers the order of the items as well as their ids.
    if (e.parent == 1669) image.push_back(e.id);
    if (e.parent == 1611) palette.push_back(e.id);
  }
  EXPECT_EQ(image, (std::vector<int>{1785, 1787, 1789, 1791, 1793}));
  EXPECT_EQ(palette, image);
}

// Separates two questions: isMenuCommandValue tells whether a number has the form of a menu
// command, commandFor whether something runs for it. 28675 passes the first and fails the second,
// while 28672, just below the first bar id in the table, fails both.
TEST(CommandMap, CommandValuesThatAreNoCommands) {
  EXPECT_FALSE(commandFor(28675));  // a standard id that nothing carries
  EXPECT_TRUE(isMenuCommandValue(28675));
  EXPECT_FALSE(commandFor(1577));  // a separator
  EXPECT_FALSE(commandFor(1555));  // a submenu only opens
  EXPECT_FALSE(commandFor(2001));  // odd, without a row
  EXPECT_FALSE(isMenuCommandValue(28672));
  EXPECT_FALSE(commandFor(28672));
  EXPECT_FALSE(isMenuCommandValue(2));
}

TEST(CommandMap, TheTaskHandlerHandsOnlyMappedCommandsOn) {
  TaskCommandHandler exec;
  std::vector<std::string> ran;
  // The handler's return value becomes the answer of command(), so an id without a command is
  // reported as not handled and leaves nothing in the list.
  exec.setMenuHandler([&](int id) {
    auto command = commandFor(id);
    if (command) ran.push_back(command->name);
    return command.has_value();
  });
  EXPECT_FALSE(exec.command(kCommandCancel));
  // 1959 is in the table as alpha16bit. It and the tool bar's open button are the two calls
  // expected to succeed.
  EXPECT_TRUE(exec.command(1959));
  EXPECT_TRUE(exec.command(kToolBarOpen));
  EXPECT_FALSE(exec.command(28675));
  EXPECT_FALSE(exec.command(2001));
  EXPECT_FALSE(exec.command(28672));
  // Comparing the whole list shows the order of the two names and also that none of the four
  // refused commands ran anything.
  EXPECT_EQ(ran, (std::vector<std::string>{"alpha16bit", "editorWindow"}));
}
