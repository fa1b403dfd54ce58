// The small routines that every part of the program uses.
#pragma once

#include <cstdint>

namespace entry {

// Switches back to the text mode the program started in (which also brings
// back the console's start-up colours), clears the whole screen in them and
// ends the program with exit code 0.
[[noreturn]] void QuitProgram(uint16_t SavedMode);
// 1319 Hz for 50 ms: the saved notice and a question's pop-up.
void AttentionBeep();
// 700 Hz then 500 Hz for 100 ms each, then 200 ms of silence: a limit
// reached, a duplicate word, the must-complete notice.
void ErrorBell();
// Reads and discards every keystroke that is waiting.
void FlushKeys();

}  // namespace entry
