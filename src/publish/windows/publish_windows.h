#pragma once
// The publishing windows as the main window reaches them.

namespace k5 {

// Puts the BBS file-list windows behind "exportBBSFile" and "importBBSFile", the print window
// behind "print", the slideshow behind "slideshow" and the thumbnail grids' slideshow, and the web
// catalogue window behind "webIndexWriter".
void installPublishWindows();

}  // namespace k5
