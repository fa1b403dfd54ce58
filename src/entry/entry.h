// The vocabulary entry program: start-up, main loop, editors, the lists and
// the list file, the screens and dialogs.
#pragma once

namespace entry {

// The program's entry. Never returns: every end goes through pc::Halt.
[[noreturn]] void MainProgram();

// For a host that must end the run at once (a hangup or a termination
// signal): appends the pending entries that have not reached the list file
// yet, exactly as a save does but without questions or pop-ups. A failure is
// not reported on the screen; the unsaved entries then go to standard error.
// Never ends the program; the host ends it afterwards.
void AppendPendingOnHangup();

}  // namespace entry
