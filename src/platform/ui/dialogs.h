#pragma once
// Message boxes and file dialogs. The questions themselves (pf::ask and its kin) live in the
// headless layer (os/prompts.h); this part shows them in Qt's boxes.

#include "platform/os/prompts.h"

namespace pf {

// Makes prompts appear in message boxes and file dialogs (the application object does this).
void useMessageBoxes();

}  // namespace pf
