// The signals of the terminal host. Their handlers only set flags and write
// a byte to a self-pipe that wakes the host's wait; TakeSignalFlags hands
// the flags over, and the host's TakeSignals is the one place that acts on
// them. A fault of the program itself goes the crash path (crash.h).
#pragma once

namespace host::term {

// Saves the dispositions the signals had and installs the host's: Ctrl+C
// (SIGINT) is Ctrl+Break, SIGWINCH a new size, SIGTSTP and SIGCONT a stop and
// the way back, every signal whose default ends the process a hangup (the
// pending entries appended, 128 + the signal), SIGPIPE and SIGXFSZ ignored
// (a write fails instead). A signal that whoever started us ignores stays
// ignored. Opens the self-pipe first.
void InstallSignals();
// The dispositions as they were before InstallSignals.
void RestoreSignals();
// The self-pipe's end to wait on (-1 without one), and its closing.
int SignalWakeFd();
void CloseSignalWake();

// What the signals asked for since the last call, each flag cleared; the
// self-pipe is emptied.
struct SignalsTaken {
  int hangup = 0;  // the first hangup signal's number, if any came
  bool stop = false, continued = false, resize = false, brk = false;
};
SignalsTaken TakeSignalFlags();
// A hangup without a signal: the terminal is gone.
void NoteHangup(int signo);

// Stops the process as SIGTSTP's default does, until SIGCONT; the host's
// handler is back afterwards.
void StopAsTstpDoes();

}  // namespace host::term
