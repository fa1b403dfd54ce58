// The crash path: where the terminal is given back when the program itself
// faults (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL of its own; the same
// signals sent by another process end the run as a hangup does, see
// signals.h). Everything here runs in the signal handler: async-signal-safe
// calls on data prepared before the run, no allocation.
#pragma once

#include <string_view>

namespace host::term {

// What the terminal is given back with at a crash: bytes that stay in place
// until the run ends (the host's own string).
void SetCrashRestore(std::string_view bytes);

// What a crash writes once the terminal is given back: note(context), with
// async-signal-safe calls only; none once set to nullptr.
using CrashNote = void (*)(const void* context);
void SetCrashNote(CrashNote note, const void* context);

// A fault of the program itself, in the handler of its signal `signo`: the
// terminal given back (the crash restore bytes, then its settings before raw
// mode), the crash note written, and the signal raised again with its default
// action, which ends the process as the handler returns.
void GiveBackAtCrash(int signo);

}  // namespace host::term
