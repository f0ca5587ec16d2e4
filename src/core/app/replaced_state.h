#pragma once

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// A state replaced whole (a Connect's controller answered, a kind switch) is shown at once: page,
// captions, module label, slot buttons, I/O tables and the controller's dialogs are drawn from the
// state as it is now, empty where nothing is read yet, until the read-out fills them; picks that
// ended with the replaced picture are said in the status box.
void showReplacedState(CoreContext &core, bool droppedPicks);
// The state shown ended with a switch of the controller kind (emptied by its set-up): the window
// off line with nothing of it, as at start; dropped edits are said in the status box.
void showEndedState(CoreContext &core, bool droppedEdits);
// Says again, after the read-out's own lines, that a Connect's answer dropped the file's edits:
// the read-out writes the status box over the line said at the answer.
void repeatDroppedEdits(CoreContext &core);

} // namespace rigwell::app
