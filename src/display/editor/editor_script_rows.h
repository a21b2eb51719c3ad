#pragma once
// The EditorWindow rows of the method table: what a script's call on an editor window does to the
// editor and its image view canvas. They run on the presentation thread, where the editor lives,
// while the calling script waits; a call is complete once the loads and turns it started have ended
// (the queue of completions the script-call event joins), so "load" starts its load and returns.

namespace k5 {

// Installs the actions of the rows "ew.*". Call at start, before any script runs.
void installEditorWindowRows();

}  // namespace k5
