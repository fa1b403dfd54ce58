// Runs the whole program in the headless host, as the terminal host starts it.
#pragma once

#include "entry/entry.h"
#include "host/headless/headless.h"
#include "keys/keys.h"
#include "screen/direct.h"

namespace entry::testing {

inline host::RunResult RunProgram(host::Headless& h) {
  return h.Run([] {
    screen::DetectVideo();
    keys::KeysStartup();
    MainProgram();
  });
}

}  // namespace entry::testing
