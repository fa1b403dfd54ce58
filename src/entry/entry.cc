#include "entry/entry.h"

#include "screen/direct.h"

namespace entry {

[[noreturn]] void StartUp(Program& P) {
  screen::DetectVideo();
  P.MainProgram();
}

}  // namespace entry
