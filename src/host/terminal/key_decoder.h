// Turns the bytes a terminal sends into BIOS keystrokes.
//
// A pure state machine: bytes and elapsed time go in, events come out. It
// holds no clock and touches no terminal, so it is tested as a table and
// fuzzed. Recognises the forms of xterm and its kin, tmux, screen, rxvt and
// the Linux console, the xterm modifier parameter, SS3 (keypad transmit)
// forms, the Alt prefix (ESC + key), bracketed paste and UTF-8; sequences
// that terminfo names for the terminal in use can be added.
//
// A character beyond ASCII comes as keystrokes that carry it (Keystroke's
// code): its code page 437 byte, a typographic mark's ASCII form (’ as ',
// … as three full stops, the later two marked form_tail), or character and
// scan code 0 where the PC has no key for it (Cyrillic, CJK, emoji), which a
// keyboard of code page 437 gives as a key of no class.
//
// In a bracketed paste each line break is one Enter, and a line's cells as
// a spreadsheet copies them (word<TAB>definition) are an entry: the line's
// first tab is an Enter too, and what follows a second tab is left out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace host::term {

struct KeyEvent {
  enum Kind : uint8_t {
    kKey,       // `key` is a BIOS keystroke
    kBreak,     // Ctrl+C: Ctrl+Break
    kRedraw,    // Ctrl+L: repaint the whole terminal
    kPasteEnd,  // a bracketed paste has ended (its keys came before, pasted)
  };
  Kind kind = kKey;
  pc::Keystroke key{};
  bool pasted = false;  // arrived inside a bracketed paste
  // Pasted: an Enter that ends a line of the paste (not a tab's, below).
  bool row_end = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  // How long a lone ESC (or an unfinished sequence) waits for more bytes.
  static constexpr uint32_t kEscTimeoutMs = 25;
  // A bracketed paste that has been silent this long has ended, as if its
  // end marker had come: a terminal that lost the marker, or bytes that only
  // looked like the paste's start, must not leave every later key dropped.
  static constexpr uint32_t kPasteSilenceMs = 500;

  // `utf8`: the terminal sends UTF-8 (else bytes 80h..FFh are taken as
  // code page 437 characters).
  explicit KeyDecoder(bool utf8 = true);

  // In a locale of one byte a character that is neither UTF-8 nor code page
  // 437: for each of the bytes 80h..FFh the Unicode character it stands for
  // (`codes`, 0: unknown), which types as the same character sent in UTF-8
  // would; where that is unknown, the code page 437 byte it types (`cp437`,
  // -1: none, a key that no key of the PC gives).
  void SetHighBytes(const std::array<int16_t, 128>& cp437, const std::array<char32_t, 128>& codes);

  // Adds a sequence that the terminal's terminfo entry gives for a key. Only
  // escape sequences (ESC and 1 to 15 more bytes) are taken; a sequence the
  // decoder knows already keeps its meaning.
  void AddSequence(std::string_view bytes, pc::Keystroke key);

  // Feeds bytes that arrived together; appends the finished events.
  void Feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // Tells that `elapsed_ms` passed since the last Feed or Elapsed with no
  // byte arriving; an unfinished sequence older than kEscTimeoutMs is
  // resolved (a lone ESC becomes Esc, an unknown sequence is dropped), and a
  // bracketed paste silent for kPasteSilenceMs ends (kPasteEnd).
  void Elapsed(uint32_t elapsed_ms, std::vector<KeyEvent>& out);
  // Milliseconds until Elapsed would resolve what is held or end the paste,
  // or -1 if nothing waits for time.
  int PendingTimeoutMs() const;
  // Inside a bracketed paste: its end marker has not come yet.
  bool in_paste() const { return in_paste_; }

 private:
  struct Impl;
  // State kept as plain members so that the decoder copies cheaply.
  bool utf8_;
  std::string held_;      // bytes of an unfinished sequence
  uint32_t held_ms_ = 0;  // how long they have waited
  bool in_paste_ = false;
  uint32_t paste_silent_ms_ = 0;  // how long the paste has brought no byte
  bool paste_cr_ = false;         // the last pasted byte was CR: a LF after it is the same break
  int paste_tabs_ = 0;            // the tabs of the pasted line so far (0, 1, or 2: more)
  std::string paste_tail_;        // a possible split paste end marker
  uint32_t utf8_need_ = 0;        // continuation bytes still expected
  uint32_t utf8_len_ = 0;         // length of the sequence being decoded
  char32_t utf8_cp_ = 0;
  std::vector<std::pair<std::string, pc::Keystroke>> extra_;
  bool high_set_ = false;
  std::array<int16_t, 128> high_{};
  std::array<char32_t, 128> high_code_{};
};

}  // namespace host::term
