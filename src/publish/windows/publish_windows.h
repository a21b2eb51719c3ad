#pragma once
// The publishing windows as the main window reaches them.

namespace k5 {

// Puts the BBS file-list windows behind "exportBBSFile" and "importBBSFile", the print window
// behind "print" and the slideshow behind "slideshow" and the thumbnail grids' slideshow.
void installPublishWindows();

}  // namespace k5
