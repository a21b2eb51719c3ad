/*
 * Holds the menu bar and the main tool bar as two constant tables and turns a command id into the
 * action it stands for. The window code reads the tables through mainMenu and mainToolBar to build
 * its controls; when one of them is used, commandFor takes its id back to the same row. The result
 * only names the action and says by which route it is to be run, so nothing is executed here. Both
 * tables share one id space, which is why an id has to lead to the same action wherever it
 * appears.
 */
#include "core/command_map.h"

#include "core/task_command_handler.h"

namespace k5 {

namespace {

// One-letter names keep each row of the table on one line. S and X rows carry no action, so
// choosing them runs nothing; a C row has both an action of its own and children, as "clone" does.
constexpr MenuKind S = MenuKind::Submenu, I = MenuKind::Item, X = MenuKind::Separator, C = MenuKind::Cascade;

// Rows stand in display order, and a submenu's row comes before the rows that name it as parent,
// so a menu can be built in one pass. New ids must be odd, or isMenuCommandValue turns them away
// before the table is searched. An id may be repeated only with the same action and flag, because
// the first match wins: 1785 to 1793 stand under both 1669 and 1611 with equal actions. The
// trailing true sends a row to openDialog: 1767 "rotate" opens an operation window, while 1763
// "rotateCW" beside it goes to doAction.
const MenuEntry kMenu[] = {
    {1555, 0, S, "File", nullptr},
    {1575, 1555, I, "Open...", "editorWindow"},
    // Our own item: besides the welcome window nothing opens the new-image window.
    {2571, 1555, I, "New...", "newWindow"},
    {1577, 1555, X, nullptr, nullptr},
    {1579, 1555, I, "Save", "save"},
    {1581, 1555, I, "Save As...", "saveAs"},
    // Our own item: nothing else opens the print window.
    {2561, 1555, I, "Print...", "print"},
    {1583, 1555, X, nullptr, nullptr},
    {1585, 1555, I, "Close", "close"},
    {1587, 1555, X, nullptr, nullptr},
    {1589, 1555, S, "Objects", nullptr},
    {2099, 1589, I, "Resurrect...", "objectsResurrect"},
    {2101, 1589, X, nullptr, nullptr},
    {2103, 1589, I, "Collapse", "objectsCollapse"},
    {2105, 1589, I, "Collapse As...", "objectsCollapseAs"},
    {2107, 1589, X, nullptr, nullptr},
    {2233, 1589, S, "Temporary Objects", nullptr},
    {2119, 2233, I, "Resurrect A", "objectsResurrect1"},
    {2121, 2233, I, "Collapse A", "objectsCollapse1"},
    {2123, 2233, I, "Resurrect B", "objectsResurrect2"},
    {2127, 2233, I, "Collapse B", "objectsCollapse2"},
    {2129, 2233, I, "Resurrect C", "objectsResurrect3"},
    {2231, 2233, I, "Collapse C", "objectsCollapse3"},
    {2239, 2233, X, nullptr, nullptr},
    {2237, 2233, I, "Clear All", "objectsClearAll"},
    {2117, 1589, X, nullptr, nullptr},
    {2113, 1589, I, "Kill All", "objectsKillAll"},
    {1591, 1555, X, nullptr, nullptr},
    {1593, 1555, I, "Information...", "information"},
    {1595, 1555, X, nullptr, nullptr},
    {1601, 1555, I, "Quit", "quit"},

    {1557, 0, S, "Edit", nullptr},
    {1623, 1557, I, "Undo", "undo"},
    {1625, 1557, X, nullptr, nullptr},
    {1627, 1557, I, "Cut", "cut"},
    {1629, 1557, I, "Copy", "copy"},
    {1631, 1557, I, "Paste", "paste"},
    {1641, 1557, I, "Erase", "erase"},
    // The drawing tools and the selection: our own two cascades, as nothing else sends these names.
    {2501, 1557, X, nullptr, nullptr},
    {2503, 1557, S, "Tool", nullptr},
    {2505, 2503, I, "Arrow", "arrow"},
    {2507, 2503, I, "Selector", "selector"},
    {2509, 2503, I, "Line", "line"},
    {2511, 2503, I, "Star Line", "starLine"},
    {2513, 2503, I, "Connected Line", "connectedLine"},
    {2515, 2503, I, "Circle", "circle"},
    {2517, 2503, I, "Oval", "oval"},
    {2519, 2503, I, "Arc", "arc"},
    {2521, 2503, I, "Pie", "pie"},
    {2523, 2503, I, "Chord", "chord"},
    {2525, 2503, I, "Rectangle", "rectangle"},
    {2527, 2503, I, "Polygon", "polygon"},
    {2529, 2503, I, "Regular Polygon", "truePolygon"},
    {2531, 2503, I, "Star", "trueStar"},
    {2533, 2503, I, "Freehand", "freehand"},
    {2535, 2503, I, "Window", "window"},
    {2537, 2503, I, "Text", "text"},
    {kSelectionMenu, 1557, S, "Selection", nullptr},
    {kMaskEditingItem, kSelectionMenu, I, "Mask Editing", "mask"},
    {2543, kSelectionMenu, X, nullptr, nullptr},
    {2545, kSelectionMenu, I, "Add Band to Mask", "maskRubber"},
    {2547, kSelectionMenu, I, "Crop to Band", "cropSelection"},
    {2549, kSelectionMenu, I, "Paint Selection", "paintSelection"},
    {2551, kSelectionMenu, I, "Clear Band", "killSelection"},

    {1559, 0, S, "View", nullptr},
    {1815, 1559, I, "Actual Size", "zoomNormal"},
    {1817, 1559, I, "Zoom In x2", "zoomInX2"},
    {1819, 1559, I, "Zoom Out x2", "zoomOutX2"},
    {1821, 1559, X, nullptr, nullptr},
    {1823, 1559, I, "Shadow", "shadow"},
    {1827, 1559, C, "Clone", "clone"},
    {1859, 1827, I, "Image Copy", "cloneImageOnly"},
    {1861, 1827, I, "Alpha Copy", "cloneAlphaOnly"},
    {1829, 1559, X, nullptr, nullptr},
    {1831, 1559, S, "Show", nullptr},
    {1847, 1831, I, "Image", "showImage"},
    {1849, 1831, I, "Alpha", "showAlpha"},
    {1833, 1559, X, nullptr, nullptr},
    {1835, 1559, I, "Pick", "pick"},
    {1837, 1559, C, "Put", "put"},
    {1931, 1837, I, "Image Only", "putImage"},
    {1933, 1837, I, "Alpha Only", "putAlpha"},
    {1839, 1559, X, nullptr, nullptr},
    {1841, 1559, I, "Show Personal Bar", "showPersonalBar"},

    {1563, 0, S, "Image", nullptr},
    {1645, 1563, S, "Color", nullptr},
    {1729, 1645, I, "Brightness...", "brightness", true},
    {1731, 1645, I, "Contrast...", "contrast", true},
    {1735, 1645, I, "Threshold...", "threshold", true},
    {1737, 1645, I, "Gamma...", "gammaAdjustment", true},
    {1741, 1645, I, "Hue and Saturation...", "hueAndSaturation", true},
    {1651, 1563, S, "Sharpen", nullptr},
    {1747, 1651, I, "Sharpen...", "sharpen", true},
    {1751, 1651, I, "Enhance...", "enhance", true},
    {1653, 1563, S, "Tone", nullptr},
    {1755, 1653, I, "Grayscale...", "grayscale", true},
    {1757, 1653, I, "Inverse...", "inverse", true},
    {1759, 1653, I, "Equalize...", "equalize", true},
    {1655, 1563, X, nullptr, nullptr},
    {1657, 1563, I, "Histogram Equalization...", "histogramEqualization", true},
    {1659, 1563, X, nullptr, nullptr},
    {1661, 1563, I, "Mirror...", "mirror", true},
    {1663, 1563, S, "Rotate", nullptr},
    {1763, 1663, I, "90' Clockwise", "rotateCW"},
    {1765, 1663, I, "90' Counter-Clockwise", "rotateCCW"},
    {1767, 1663, I, "Any Angle...", "rotate", true},
    // Our own items: the operation keys of the channel, merger and cropper dialogs had no menu entry.
    {2573, 1563, I, "Combine Channels...", "combineChannels", true},
    {2575, 1563, I, "Split Channels...", "splitChannels", true},
    {2577, 1563, I, "Merger...", "merger", true},
    {2579, 1563, I, "Cropper...", "cropper", true},
    {1665, 1563, X, nullptr, nullptr},
    {1667, 1563, S, "Resample", nullptr},
    {1779, 1667, I, "Rescale...", "rescale"},
    {1669, 1563, S, "Convert To", nullptr},
    {1785, 1669, I, "1 bit", "1bit"},
    {1787, 1669, I, "8 bit Grayscale", "8bitGrayscale"},
    {1789, 1669, I, "8 bit Color", "8bit"},
    {1791, 1669, I, "24 bit Color", "24bit"},
    {1793, 1669, I, "48 bit Color", "48bit"},
    {1695, 1563, X, nullptr, nullptr},
    {1699, 1563, S, "Alpha", nullptr},
    {1937, 1699, I, "Image -> Alpha", "imageToAlpha"},
    {1939, 1699, I, "Alpha -> Image", "alphaToImage"},
    {1941, 1699, X, nullptr, nullptr},
    {1949, 1699, S, "Generate", nullptr},
    {1963, 1949, I, "Full", "alphaFull"},
    {1965, 1949, I, "Empty", "alphaEmpty"},
    {1969, 1949, I, "Intensity", "alphaIntensity"},
    {1951, 1699, X, nullptr, nullptr},
    {1953, 1699, S, "Convert To", nullptr},
    {1957, 1953, I, "8 bit", "alpha8bit"},
    {1959, 1953, I, "16 bit", "alpha16bit"},

    {1565, 0, S, "Palette", nullptr},
    {1609, 1565, I, "Current...", "colorSelector"},
    {1611, 1565, S, "Convert To", nullptr},
    {1785, 1611, I, "1 bit", "1bit"},
    {1787, 1611, I, "8 bit Grayscale", "8bitGrayscale"},
    {1789, 1611, I, "8 bit Color", "8bit"},
    {1791, 1611, I, "24 bit Color", "24bit"},
    {1793, 1611, I, "48 bit Color", "48bit"},

    {2277, 0, S, "Database", nullptr},
    {2261, 2277, I, "Connect...", "databaseConnect"},
    {2263, 2277, I, "Flush", "databaseFlush"},
    {2265, 2277, I, "Disconnect", "databaseDisconnect"},
    {2267, 2277, X, nullptr, nullptr},
    {2269, 2277, I, "Devices and Media...", "databaseRemovableMedia"},
    {2273, 2277, I, "Media Changed...", "databaseMediaChange"},
    {2271, 2277, X, nullptr, nullptr},
    {2241, 2277, I, "Attributes...", "databaseAttributes"},
    {2245, 2277, X, nullptr, nullptr},
    {2247, 2277, I, "Quick Search...", "databaseQuickSearch"},
    {2249, 2277, I, "Comprehensive Search...", "databaseComprehensiveSearch"},
    {2251, 2277, X, nullptr, nullptr},
    {2259, 2277, I, "Information/Modify...", "databaseInformation"},

    {1567, 0, S, "Utilities", nullptr},
    {2279, 1567, I, "Browser...", "iconViewDirectory"},
    {2281, 1567, I, "Virtual Browser...", "iconViewVirtual"},
    {2285, 1567, I, "Advanced Browser...", "iconViewAdvanced"},
    {1975, 1567, X, nullptr, nullptr},
    {2289, 1567, I, "Image Chooser...", "chooser"},
    {2949, 1567, I, "Slideshow...", "slideshow"},
    {2295, 1567, X, nullptr, nullptr},
    {2071, 1567, I, "Import BBS File...", "importBBSFile"},
    {2073, 1567, I, "Export BBS File...", "exportBBSFile"},
    {2075, 1567, X, nullptr, nullptr},
    {2077, 1567, I, "Web Catalog Writer...", "webIndexWriter"},
    {2959, 1567, X, nullptr, nullptr},
    {2297, 1567, I, "Script...", "scriptWindow"},

    {1571, 0, S, "Help", nullptr},
    {1707, 1571, I, "Contents...", "helpContents"},
    {1713, 1571, I, "Using Help...", "helpUsing"},
    {1719, 1571, X, nullptr, nullptr},
    {1921, 1571, I, "Options...", "optionsWindow"},
    {1899, 1571, X, nullptr, nullptr},
    {1717, 1571, I, "Product information...", "helpAbout"},
};

// Each button repeats an action that the menu also offers, under an id of its own: "chooser" is
// 2289 in the menu and 1501 here. The action strings must therefore be changed in both tables
// together. The fourth column is a picture and not a command, and pictures may be shared, as the
// three browser buttons do with 5104. The open, save and help buttons use their one constant both
// as id and as picture. Every row needs an action, since the lookup does not test for null here.
const ToolBarButton kToolBar[] = {
    {kToolBarOpen, "iOpenTB", "Open", kToolBarOpen, "editorWindow"},
    {kToolBarSave, "iSaveTB", "Save", kToolBarSave, "save"},
    {2953, "iQuickSearchTB", "Quick Search", 5160, "databaseQuickSearch"},
    {2955, "iComprehensiveSearchTB", "Comprehensive Search", 5161, "databaseComprehensiveSearch"},
    {1503, "iDirectoryBrowserTB", "Directory Browser", 5104, "iconViewDirectory"},
    {1505, "iVirtualBrowserTB", "Virtual Browser", 5104, "iconViewVirtual"},
    {2951, "iAdvancedBrowserTB", "Advanced Browser", 5104, "iconViewAdvanced"},
    {1501, "iChooserTB", "Image Chooser", 5101, "chooser"},
    {2957, "iSlideshowTB", "Slideshow", 5162, "slideshow"},
    {1523, "iScriptTB", "K5 Script", 5109, "scriptWindow"},
    {kToolBarHelp, "iHelpTB", "Help", kToolBarHelp, "helpContents"},
};

}  // namespace

// Both spans look straight into the static tables, so they stay valid for the whole run and
// callers neither copy nor free anything.
std::span<const MenuEntry> mainMenu() { return kMenu; }
std::span<const ToolBarButton> mainToolBar() { return kToolBar; }

// A cheap test on the number alone, made before any table is read. Passing it does not promise a
// command: 1583 is odd and passes, yet it is a separator, and kToolBarSpare passes although
// neither table has a row under that name.
bool isMenuCommandValue(long value) {
  // Comparing the remainder with 0 rather than 1 lets negative odd values count as odd too,
  // because -3 % 2 is -1 in C++.
  return value % 2 != 0 || value == kToolBarOpen || value == kToolBarSave || value == kToolBarSpare ||
         value == kToolBarHelp;
}

// Searches the menu first and the tool bar second, and returns the first row that fits. For
// example, 1729 gives "brightness" with operation set, 1501 misses the menu and gives "chooser"
// from the tool bar, and 1500 is refused at once for being even. The name is copied into the
// Command, so the caller owns it.
std::optional<Command> commandFor(long id) {
  if (!isMenuCommandValue(id)) return std::nullopt;
  // The test for an action skips submenus and separators, and it also keeps a null pointer from
  // reaching the std::string in Command, which must not be built from one. Cascades have an action
  // and are found like items.
  for (const MenuEntry& e : kMenu)
    if (e.id == id && e.action) return Command{e.action, e.operation};
  // Tool-bar rows have no operation flag, so their commands always go to doAction. A button for an
  // operation window would first need such a flag in ToolBarButton, passed on here in place of
  // false.
  for (const ToolBarButton& b : kToolBar)
    if (b.id == id) return Command{b.action, false};
  // Reached by ids that pass the number test but have no action, such as 1583, and by odd numbers
  // that no row uses. Callers must check for the empty result before they use the name.
  return std::nullopt;
}

}  // namespace k5
