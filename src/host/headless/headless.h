// The headless host: runs a routine, or the whole program, on a fresh
// machine with scripted keystrokes and a virtual clock, and shows what the
// screen, the cursor, the speaker and standard output did.
//
//   host::Headless h;
//   h.WriteFile("vocab.lst", "");     // the list the program reads, in the run's folder
//   h.Type("cat").Type(host::Enter);  // typed when the program waits for a key
//   entry::Program P;
//   const host::RunResult r = h.Run([&] { entry::StartUp(P); });
//   EXPECT_TRUE(r.script_exhausted);  // it waits for the definition
//   EXPECT_EQ(h.Row(2), "Word:  cat" + std::string(70, ' '));
//
// (tests/entry/headless_usage_test.cc runs these lines.)
//
// A scripted run cannot hang: when the program waits for a key and none is
// left in the script, the run ends with RunResult::script_exhausted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"

namespace host {

using pc::Keystroke;

// Keystrokes as the BIOS gives them.
constexpr Keystroke Key(char c) {
  return {static_cast<uint8_t>(c), 0};
}
constexpr Keystroke Ext(uint8_t scan) {
  return {0, scan};
}
// The keys of the PC keyboard the scripts name.
constexpr Keystroke Enter = pc::KeyNamed("Enter").plain;
constexpr Keystroke Esc = pc::KeyNamed("Esc").plain;
constexpr Keystroke Backspace = pc::KeyNamed("Backspace").plain;
constexpr Keystroke Tab = pc::KeyNamed("Tab").plain;
constexpr Keystroke Space = pc::KeyNamed("Space").plain;
constexpr Keystroke F1 = pc::KeyNamed("F1").plain;
constexpr Keystroke F2 = pc::KeyNamed("F2").plain;
constexpr Keystroke F10 = pc::KeyNamed("F10").plain;
constexpr Keystroke ShiftF6 = pc::KeyNamed("F6").shift;
constexpr Keystroke AltF7 = pc::KeyNamed("F7").alt;

// UTF-8 text as the keystrokes a terminal types it with: each ASCII byte a
// key with no scan code (as Headless::Type gives it); each other character
// one keystroke that carries it (Keystroke::code): its code page 437 byte
// with scan code 0, or a typographic mark's ASCII form (’ as ', … as three
// full stops, the later two marked form_tail) with the scan codes of their
// keys, or character and scan code 0 where the PC has no key for it
// (Cyrillic, CJK, emoji, and the characters that code page 437 shows only
// as a control character's glyph, ☺ or ⌂). Throws std::invalid_argument
// where the text is not UTF-8.
std::vector<Keystroke> KeysOfText(std::string_view utf8);

struct RunResult {
  bool ended = false;  // the program ended (Halt); exit_code is valid
  int exit_code = 0;
  pc::EndKind end_kind = pc::EndKind::kExit;  // how it ended, when ended
  bool returned = false;                      // the routine returned normally
  bool script_exhausted = false;              // it waited for a key the script did not have
  std::string stdout_bytes;
  std::string stderr_bytes;
};

struct HeadlessOptions {
  uint8_t initial_mode = 3;  // 7 for the monochrome adapter
  // The run's current directory. Empty: a fresh temporary folder, removed
  // with the host.
  std::filesystem::path dir;
  // How long a lock of a file waits for another program (MachineConfig).
  uint32_t lock_wait_ms = pc::MachineConfig{}.lock_wait_ms;
};

class Headless : public pc::Host {
 public:
  explicit Headless(HeadlessOptions options = {});
  ~Headless() override;

  // --- the script ---
  // Typed when the program next waits for a key: a key read or a polling
  // loop finds it; a flush before that wait does not.
  Headless& Type(Keystroke k);
  Headless& Type(std::string_view text);  // each byte as a key with no scan code
  // UTF-8 text, each character as a terminal types it (KeysOfText).
  Headless& TypeText(std::string_view utf8);
  // Put into the type-ahead once the virtual clock reaches at_ms (during a
  // delay, or at the next keyboard look after that moment).
  Headless& TypeAheadAt(uint64_t at_ms, Keystroke k);
  // Ctrl+Break when the program next waits for a key.
  Headless& Break();

  // The folder the run takes as its current directory, and a helper to put
  // a file into it.
  const std::filesystem::path& dir() const { return dir_; }
  void WriteFile(std::string_view name, std::string_view bytes) const;
  std::string ReadFile(std::string_view name) const;

  // Runs `routine` on a fresh machine (set up as the terminal host does:
  // the console's start-up has run; nothing else has). Keys of the script
  // that the run did not use stay for no one: each Run starts a new script
  // position only for keys added after it. The virtual clock starts at 0
  // for every run, so TypeAheadAt moments count from the run's start.
  RunResult Run(const std::function<void()>& routine);

  // The machine of the last (or the current) run: still readable after Run.
  pc::Machine& machine() { return *machine_; }

  // --- what the screen shows ---
  // Row y (1..25) as UTF-8: each of its 80 cells as its code page 437 glyph,
  // or as the character the plane beside video memory gives it
  // (Machine::screen_codes), a wide character once for its two cells.
  std::string Row(int y) const;
  // Columns x1..x2 of row y the same way; the right half of a wide
  // character adds nothing (its left half, in the column before, has it).
  std::string Span(int y, int x1, int x2) const;
  // All 25 rows.
  std::vector<std::string> Text() const;
  // The plane's entry for cell (x, y), both from 1: 0 where the cell shows
  // its byte, else its character (pc::WideRightHalf | it for a right half).
  char32_t Code(int x, int y) const;
  // The attribute byte of cell (x, y), both from 1.
  uint8_t Attr(int x, int y) const;
  // The character byte of cell (x, y), both from 1.
  uint8_t Char(int x, int y) const;
  // Row y's 80 attributes as hex pairs.
  std::string AttrRow(int y) const;
  // The screen as text and attributes, for a test's failure message.
  std::string Picture() const;
  // The BIOS cursor, from 1.
  int CursorX() const;
  int CursorY() const;
  bool CursorVisible() const;
  const std::vector<pc::Tone>& Tones() const;
  // The times the program refused the line of keys the last Enter ended.
  int LinesRefused() const { return lines_refused_; }
  uint64_t NowMs() override { return now_ms_; }

  // pc::Host
  void WaitForKey() override;
  void KeyboardEmpty(bool idle) override;
  void Delay(uint32_t ms) override;
  void StdOut(std::string_view bytes) override;
  void StdErr(std::string_view bytes) override;
  void LineRefused() override { ++lines_refused_; }

 private:
  struct Scripted {
    enum Kind { kType, kAhead, kBreak } kind;
    Keystroke key;
    uint64_t at_ms;
    bool delivered = false;  // kAhead: already put into the type-ahead
  };
  void DeliverDue();

  HeadlessOptions options_;
  std::filesystem::path dir_;
  bool own_dir_ = false;
  std::vector<Scripted> script_;
  size_t next_ = 0;
  uint64_t now_ms_ = 0;
  int lines_refused_ = 0;
  std::unique_ptr<pc::Machine> machine_;
  RunResult* result_ = nullptr;
};

// Prints the screen (Picture), for a test's failure message.
std::ostream& operator<<(std::ostream& os, const Headless& h);

}  // namespace host
