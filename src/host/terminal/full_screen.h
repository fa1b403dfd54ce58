// The full screen on a real terminal: the terminal host taken, the program
// run on a machine of its own, the terminal given back, the exit code.
#pragma once

#include <functional>
#include <string>

#include "pc/machine.h"

namespace host::term {

// Runs the program on the list `list_name`; its exit code. `prepare`, for
// tests, is called with the machine before the program starts (its fault
// seams).
int RunFullScreen(const std::string& list_name,
                  const std::function<void(pc::Machine&)>& prepare = {});

}  // namespace host::term
