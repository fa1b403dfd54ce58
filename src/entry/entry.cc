#include "entry/entry.h"

#include <new>

#include "pc/machine.h"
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
  } catch (const pc::ProgramEnd& End) {
    // Ctrl+Break ends the run at once, as on the PC, but what was typed is
    // kept: the pending entries are appended first, as on a hangup. Every
    // end names the entries that the saves set aside.
    if (End.kind == pc::EndKind::kBreak) {
      P.AppendPendingOnHangup();
    } else {
      P.State().File.WriteSetAside();
    }
    throw;
  }
  P.EndOutOfMemory();
}

}  // namespace entry
