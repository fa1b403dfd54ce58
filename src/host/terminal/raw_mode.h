// The terminal's raw mode: its settings saved before the run, raw mode made
// from them, and those settings given back. Leaving is async-signal-safe, so
// that the crash path gives the terminal back with it too.
#pragma once

namespace host::term {

// Saves the terminal's settings (standard input's); false when it has none.
bool SaveTerminalSettings();
// Raw mode as cfmakeraw makes it, from the saved settings: bytes as they
// come, one at a time, no signals from the keyboard (Ctrl+C is read as a
// key), no flow control, no echo, no output processing.
void EnterRawMode();
// The saved settings again. Async-signal-safe.
void LeaveRawMode();
// Raw mode was entered and not left since. Async-signal-safe.
bool InRawMode();

}  // namespace host::term
