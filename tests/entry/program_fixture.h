// Runs the whole program in the headless host, as the terminal host starts it.
#pragma once

#include "entry/entry.h"
#include "host/headless/headless.h"

namespace entry::testing {

// P stays readable after the run, with the machine of the run.
inline host::RunResult RunProgram(host::Headless& h, Program& P) {
  return h.Run([&] { StartUp(P); });
}

inline host::RunResult RunProgram(host::Headless& h) {
  Program P;
  return RunProgram(h, P);
}

}  // namespace entry::testing
