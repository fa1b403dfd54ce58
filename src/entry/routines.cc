/*
 * Ends the program on a cleared screen, sounds its two signals and empties the keyboard queue.
 */
#include "entry/routines.h"

#include "pc/crt.h"
#include "pc/machine.h"

namespace entry {

namespace crt = pc::crt;

[[noreturn]] void QuitProgram(uint16_t SavedMode) {
  crt::TextMode(SavedMode);
  crt::Window(1, 1, 80, 25);
  crt::ClrScr();
  pc::Halt(0, pc::EndKind::kCleared);
}

void AttentionBeep() {
  crt::Sound(1319);
  crt::Delay(50);
  crt::NoSound();
}

void ErrorBell() {
  crt::Sound(700);
  crt::Delay(100);
  crt::Sound(500);
  crt::Delay(100);
  crt::NoSound();
  // The closing silence keeps bells rung in a row apart.
  crt::Delay(200);
}

void FlushKeys() {
  while (crt::KeyPressed()) crt::ReadKey();
}

}  // namespace entry
