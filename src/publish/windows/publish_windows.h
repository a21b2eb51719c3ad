#pragma once
// The publishing windows as the main window reaches them.

namespace k5 {

// Puts the BBS file-list windows behind "exportBBSFile" and "importBBSFile".
void installPublishWindows();

}  // namespace k5
