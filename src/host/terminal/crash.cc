#include "host/terminal/crash.h"

#include <signal.h>
#include <unistd.h>

#include "host/terminal/raw_mode.h"

namespace host::term {
namespace {

const char* g_restore = nullptr;
size_t g_restore_len = 0;
CrashNote g_crash_note = nullptr;
const void* g_crash_context = nullptr;

}  // namespace

void SetCrashRestore(std::string_view bytes) {
  g_restore = bytes.data();
  g_restore_len = bytes.size();
}

void SetCrashNote(CrashNote note, const void* context) {
  // A crash between these sees no note rather than a note with the wrong context.
  g_crash_note = nullptr;
  g_crash_context = context;
  g_crash_note = note;
}

void GiveBackAtCrash(int signo) {
  if (InRawMode()) {
    const ssize_t r = write(STDOUT_FILENO, g_restore, g_restore_len);
    (void)r;
    LeaveRawMode();
  }
  if (g_crash_note != nullptr) g_crash_note(g_crash_context);
  signal(signo, SIG_DFL);
  raise(signo);  // blocked in its own handler: delivered as the handler returns
}

}  // namespace host::term
