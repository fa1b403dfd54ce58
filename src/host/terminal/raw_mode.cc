/*
 * Switches standard input's terminal between raw mode and its saved settings; both directions work
 * from one saved copy, so SaveTerminalSettings must succeed first.
 */
#include "host/terminal/raw_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace host::term {
namespace {

struct termios g_saved_termios;
volatile sig_atomic_t g_raw = 0;

}  // namespace

bool SaveTerminalSettings() {
  return tcgetattr(STDIN_FILENO, &g_saved_termios) == 0;
}

void EnterRawMode() {
  struct termios raw = g_saved_termios;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // With these two values read() blocks until a byte arrives, without a timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  g_raw = 1;
}

void LeaveRawMode() {
  // Restored before the flag drops, so a signal handler running in between still sees raw mode.
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved_termios);
  g_raw = 0;
}

bool InRawMode() {
  return g_raw != 0;
}

}  // namespace host::term
