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
      // An end by the user waits for the list's load, so that a load that
      // failed is reported (and ends the run with its status) as it would
      // have been before the first key.
      if (End.kind == pc::EndKind::kExit || End.kind == pc::EndKind::kCleared)
        P.State().File.FinishLoad();
      P.State().File.WriteSetAside();
    }
    throw;
  }
  P.EndOutOfMemory();
}

}  // namespace entry
