#include "entry/entry.h"

#include <new>

#include "screen/direct.h"

namespace entry {

[[noreturn]] void StartUp(Program& P) {
  screen::DetectVideo();
  // The holders report a failed allocation themselves; a string or table
  // that cannot grow, here or in the host's calls, throws, and ends the
  // program the same way.
  try {
    P.MainProgram();
  } catch (const std::bad_alloc&) {
  }
  P.EndOutOfMemory();
}

}  // namespace entry
