#pragma once

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// A Connect's controller has answered and its (still empty) state replaced the one shown: the
// controls that showed the file or controller before show it empty until the read-out fills them;
// picks that ended with the replaced picture are said in the status box.
void showReplacedState(CoreContext &core, bool droppedPicks);

} // namespace rigwell::app
