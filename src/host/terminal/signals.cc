#include "host/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/end_signals.h"
#include "host/terminal/crash.h"

namespace host::term {
namespace {

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_hangup = 0;  // the signal's number
int g_wake[2] = {-1, -1};

// Every signal of host::ForEachEndSignal ends the run as a hangup does: the
// pending entries appended, the terminal given back, 128 + the signal.
// Those that also report a fault of the process itself (kCrashSignals) do
// so when another process sent them; a fault's own goes the crash path.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kOtherSignals[] = {SIGINT, SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE, SIGXFSZ};
// The dispositions before InstallSignals, by signal number, of the signals
// it changed.
struct sigaction g_previous[NSIG];
bool g_changed[NSIG];

// The disposition `signo` had before InstallSignals.
const struct sigaction& Previous(int signo) {
  return g_previous[signo];
}

void SavePrevious(int signo) {
  if (sigaction(signo, nullptr, &g_previous[signo]) == 0) g_changed[signo] = true;
}

void Wake() {
  const int saved = errno;
  if (g_wake[1] >= 0) {
    const ssize_t r = write(g_wake[1], "!", 1);
    (void)r;
  }
  errno = saved;
}

void OnBreak(int) {
  g_break = 1;
  Wake();
}
void OnResize(int) {
  g_resize = 1;
  Wake();
}
void OnContinue(int) {
  g_continued = 1;
  Wake();
}
void OnStop(int) {
  g_stop = 1;
  Wake();
}
void OnHangup(int signo) {
  if (g_hangup == 0) g_hangup = signo;
  Wake();
}

// Whether a signal came from another process (kill, sigqueue, tkill) and
// not from a fault of this one: the kernel gives a fault's signal a code of
// its own (above 0), and this process's abort(), failed assertion,
// std::terminate, heap check or stack protector sends it to itself.
bool FromOutside(const siginfo_t* info) {
  const int code = info->si_code;
  return (code == SI_USER || code == SI_QUEUE || code == SI_TKILL) && info->si_pid != getpid();
}

void OnFault(int signo, siginfo_t* info, void*) {
  if (!FromOutside(info)) return GiveBackAtCrash(signo);
  // A signal that whoever started us ignores stays ignored, as for the
  // hangup signals.
  if (Previous(signo).sa_handler != SIG_IGN) OnHangup(signo);
}

void Install(int signo, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: poll() returns at once (the pipe wakes it anyway)
  sigaction(signo, &sa, nullptr);
}
// The same for a handler that is told who sent the signal.
void Install(int signo, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(signo, &sa, nullptr);
}

}  // namespace

void InstallSignals() {
  if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  g_break = 0;
  g_resize = 0;
  g_continued = 0;
  g_stop = 0;
  g_hangup = 0;
  for (int s : kOtherSignals) SavePrevious(s);
  for (int s : kCrashSignals) SavePrevious(s);
  ForEachEndSignal(SavePrevious);
  Install(SIGINT, OnBreak);
  Install(SIGWINCH, OnResize);
  Install(SIGCONT, OnContinue);
  // A stop stays ignored where whoever started us ignores it.
  if (Previous(SIGTSTP).sa_handler != SIG_IGN) Install(SIGTSTP, OnStop);
  // A signal that whoever started us ignores stays ignored: it would not
  // have ended us.
  ForEachEndSignal([](int s) {
    if (Previous(s).sa_handler != SIG_IGN) Install(s, OnHangup);
  });
  for (int s : kCrashSignals) Install(s, OnFault);
  signal(SIGPIPE, SIG_IGN);  // a write to a closed terminal fails instead of killing us
  // A write past the file-size limit (ulimit -f) fails with EFBIG instead of
  // killing us: a save that fails puts the file back and keeps its entries.
  signal(SIGXFSZ, SIG_IGN);
}

void RestoreSignals() {
  for (int s = 1; s < NSIG; ++s) {
    if (g_changed[s]) sigaction(s, &g_previous[s], nullptr);
    g_changed[s] = false;
  }
}

int SignalWakeFd() {
  return g_wake[0];
}

void CloseSignalWake() {
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

SignalsTaken TakeSignalFlags() {
  if (g_wake[0] >= 0) {
    char buf[64];
    while (read(g_wake[0], buf, sizeof buf) > 0) {
    }
  }
  SignalsTaken taken;
  taken.hangup = g_hangup;  // stays set: a hangup is for good
  if (g_stop) {
    g_stop = 0;
    taken.stop = true;
  }
  if (g_continued) {
    g_continued = 0;
    taken.continued = true;
  }
  if (g_resize) {
    g_resize = 0;
    taken.resize = true;
  }
  if (g_break) {
    g_break = 0;
    taken.brk = true;
  }
  return taken;
}

void NoteHangup(int signo) {
  if (g_hangup == 0) g_hangup = signo;
}

void StopAsTstpDoes() {
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  Install(SIGTSTP, OnStop);
}

}  // namespace host::term
