// The program's start-up, as every host runs it once the console's own
// start-up has run: the screen output's start-up (which decides where video
// memory lies and whether accesses wait for retrace), then the main program.
// An allocation that throws (std::bad_alloc) anywhere in the run, the host's
// calls included, ends it with the run-time error report 203 and the unsaved
// entries on standard error. Ctrl+Break appends the pending entries before
// the run ends.
#pragma once

#include "entry/program.h"

namespace entry {

[[noreturn]] void StartUp(Program& P);

}  // namespace entry
