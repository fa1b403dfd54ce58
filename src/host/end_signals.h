// The signals that end a run in order, with 128 + the signal: those whose
// default action ends the process, but SIGKILL (it cannot be caught),
// SIGXFSZ (ignored, so that a write past the file-size limit fails as a
// full disk does), SIGINT and SIGPIPE (each mode and the full screen give
// them their own meaning) and the signals that may report a fault of the
// process itself (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL: the full screen
// tells a fault from a signal sent). The full screen appends its pending
// entries at them; an import ends with nothing added.
#pragma once

#include <signal.h>

namespace host {

inline constexpr int kEndSignals[] = {SIGHUP,  SIGTERM,   SIGQUIT, SIGUSR1,  SIGUSR2,
                                      SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGSYS,
                                      SIGTRAP, SIGIO,     SIGPWR,  SIGSTKFLT};

// Calls `f` with each of them, and each real-time signal (their numbers are
// known only at run time).
template <typename F>
void ForEachEndSignal(F f) {
  for (const int s : kEndSignals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

}  // namespace host
