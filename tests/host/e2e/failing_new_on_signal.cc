// The operator new of the program built for the out-of-memory tests: once
// the process gets SIGURG, every allocation through operator new fails, as
// when the address space is used up. Before it, operator new is malloc.
#include <signal.h>

#include <cstddef>

#include "tests/support/replaced_new.h"

namespace {

volatile sig_atomic_t g_failing = 0;

void OnUrg(int) {
  g_failing = 1;
}

// Installed before main: the program leaves SIGURG alone (by default it is
// ignored, so it ends nothing).
const bool g_installed = [] {
  struct sigaction sa {};
  sa.sa_handler = OnUrg;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(SIGURG, &sa, nullptr) == 0;
}();

}  // namespace

bool support::RefusesAllocation(size_t) {
  return g_failing != 0;
}
