#pragma once
// The windows that objects files hold, registered with the objects file: editors and image holders
// (and, once built, operation and script windows), each with what a collapse, a resurrect and a
// close by name need of it. The main window's Objects actions then collapse and resurrect.

namespace k5 {

void installObjectsWindows();

}  // namespace k5
