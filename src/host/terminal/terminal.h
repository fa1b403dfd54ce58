// The terminal host: runs the program on a real terminal.
//
// It shows the machine's video memory and BIOS cursor on the terminal through
// the Renderer, turns what the terminal sends into BIOS keystrokes through the
// KeyDecoder, rings the terminal's bell for the speaker, and gives the
// terminal back as it found it on every end, crashes and signals included.
//
// Output is sent only when the program waits (a keyboard read or look, a
// delay, a tone, a file operation that may block) and at the end, so the
// terminal never shows a half-drawn pop-up. Waits block in poll() on the
// terminal and a self-pipe that the signal handlers write to; nothing spins.
//
// The small pieces of its logic that need no terminal (key pacing, the
// bell) are defined here inline so that they are tested on their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/crash.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/renderer.h"
#include "host/terminal/terminfo.h"
#include "pc/console_rules.h"
#include "pc/machine.h"

namespace host::term {

// Holds keys that arrived together and hands them to the program one at a
// time, only when it reads the keyboard with the type-ahead empty. The editors
// flush the type-ahead before every key, so that a key pressed while the
// program is busy with the one before is lost. Keys the terminal delivers in
// one piece while the program waits were not pressed while it was busy: a
// paste, or quick typing that a remote connection bundled. Poured into the
// type-ahead at once, all but the first would be flushed; paced, they all
// arrive. (The decoder has already made each pasted line break one Enter.)
//
// A paste ends where the program would have been busy on the PC: when a key
// handed out makes it ring the bell and then flush the type-ahead (a field's
// limit, a duplicate, the must-complete notice), or wait for any key in a
// panel (help), what is held is dropped, and so is the rest of that paste as
// it arrives, as the PC flushes keys typed meanwhile. A question, which reads
// the keys typed during its beep, still gets them. A paste without brackets
// (a terminal or multiplexer that does not mark pastes) is fast typing: after
// such a cut, input that keeps coming without a pause of kPasteGapMs belongs
// to the same paste and is dropped too. A person's keys come farther apart,
// so typing after the bell is never taken for the paste.
//
// A bracketed paste of a spreadsheet's rows goes on past a row's word that
// the program refuses as a duplicate (RowRefused): only the rest of that row
// is left out.
class KeyPacer {
 public:
  // The pause that ends a paste without brackets: far shorter than the time
  // between two keys a person types, far longer than between two reads of
  // one paste.
  static constexpr uint64_t kPasteGapMs = 50;
  // The most bytes the host reads from the terminal at once.
  static constexpr size_t kReadBytes = 4096;
  // With this many keys held the host reads no more from the terminal (its
  // bytes wait there; nothing is lost).
  static constexpr size_t kMaxHeld = 4096;
  // Room for the keys of one more read past kMaxHeld: a byte gives at most one
  // key, and the decoder holds a few bytes of an unfinished sequence. The
  // pacer allocates nothing after its construction.
  static constexpr size_t kRoom = kMaxHeld + kReadBytes + 64;

  KeyPacer() : ring_(kRoom) {}

  // Takes one decoded key. Returns true when it goes straight into the
  // type-ahead: a typed key, with nothing held before it, that either comes
  // while the program is busy (in a delay: there it may be lost to a flush,
  // as on the PC) or finds the type-ahead empty. Otherwise it is held; a key
  // typed during a paste comes after the paste. A key of a paste being
  // dropped is neither.
  bool Take(const KeyEvent& e, bool busy, bool type_ahead_empty) {
    if (e.pasted) {
      in_paste_ = true;
      if (dropping_) return false;
      if (skipping_row_) {
        skipping_row_ = !e.row_end;
        return false;
      }
    } else if (cutting_) {
      return false;
    }
    if (!e.pasted && empty() && (busy || type_ahead_empty)) {
      last_ = {};  // the program reads a typed key next
      return true;
    }
    if (count_ < kRoom) ring_[(first_ + count_++) % kRoom] = {e.key, e.pasted, e.row_end};
    return false;
  }
  // The terminal had input at now_ms: bytes just read, or bytes that wait
  // unread while the pacer is full. Called before the keys of a read are
  // taken. A pause since the input before ends a cut paste.
  void InputAt(uint64_t now_ms) {
    if (now_ms - last_input_ms_ >= kPasteGapMs) cutting_ = false;
    last_input_ms_ = now_ms;
  }
  // When the terminal last had input (InputAt).
  uint64_t last_input_ms() const { return last_input_ms_; }
  // The paste's end marker came: the next paste is held again.
  void PasteEnded() {
    in_paste_ = false;
    dropping_ = false;
    skipping_row_ = false;
  }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ >= kMaxHeld; }
  size_t size() const { return count_; }
  // The next held key; only when not empty(). The program works on it now.
  pc::Keystroke Pop() {
    const Held h = ring_[first_];
    first_ = (first_ + 1) % kRoom;
    --count_;
    busy_ = false;
    last_ = h;
    return h.key;
  }
  // The program was busy (a delay: a bell, a notice) with keys held or a
  // paste still arriving.
  void Busy() {
    if (!empty() || in_paste_) busy_ = true;
  }
  // The program flushed the type-ahead. After it was busy, this is where the
  // PC would have lost the keys typed meanwhile: the paste ends.
  void Flushed() {
    if (busy_) DropPaste();
  }
  // The program waits for any key in a panel: the paste ends.
  void WaitsInPanel() { DropPaste(); }
  // The program refused the row whose keys it read last. When its word was
  // a pasted row's first cell (a tab's Enter ended it), the refusal's bell
  // ends no paste: the rest of that row is left out, held or still to come,
  // and the paste goes on with the next row. A word that ended its line (the
  // next line may be its definition), typed keys and a paste without
  // brackets end as at any bell.
  void RowRefused() {
    if (!last_.pasted || last_.row_end || dropping_) return;
    busy_ = false;
    while (!empty()) {
      const bool row_end = ring_[first_].row_end;
      first_ = (first_ + 1) % kRoom;
      --count_;
      if (row_end) return;
    }
    skipping_row_ = in_paste_;
  }
  void Clear() {
    first_ = count_ = 0;
    busy_ = false;
    skipping_row_ = false;
  }

 private:
  void DropPaste() {
    // Keys held outside a bracketed paste (whose end marker tells where it
    // ends) came faster than the program took them: a paste, whose rest is
    // what keeps coming without a pause. Keys read one at a time, however
    // quick, are typing. A cut lasts until that pause.
    if (!in_paste_ && !empty()) cutting_ = true;
    Clear();
    dropping_ = in_paste_;
  }

  struct Held {
    pc::Keystroke key;
    bool pasted = false;
    bool row_end = false;  // KeyEvent::row_end
  };
  std::vector<Held> ring_;  // the held keys: count_ of them from first_ on
  size_t first_ = 0, count_ = 0;
  Held last_;                  // the key handed out last
  bool in_paste_ = false;      // a paste's keys came and its end has not
  bool dropping_ = false;      // the rest of the current paste is dropped
  bool busy_ = false;          // the program was busy since it took a held key
  bool cutting_ = false;       // typed keys belong to a cut paste until a pause
  bool skipping_row_ = false;  // the rest of a refused row is still to come
  uint64_t last_input_ms_ = 0;
};

// One ring of the terminal's bell for each sound of the program: the speaker
// rings when it goes from silent to sounding, so the error bell's two tones
// back to back are one ring.
class BellGate {
 public:
  // The speaker was switched to freq_hz (0: off). True when it should ring.
  bool Speaker(uint32_t freq_hz) {
    const bool ring = !sounding_ && freq_hz > 0;
    sounding_ = freq_hz > 0;
    return ring;
  }

 private:
  bool sounding_ = false;
};

// How the 80x25 screen fits a terminal of cols x rows: the first row of the
// screen that the terminal's top row shows (0: all of it; 1 on 24 rows: all
// but the title row), or -1 when it does not fit and the terminal shows the
// size notice instead.
inline int FirstRowShown(int cols, int rows) {
  if (cols < Renderer::kCols || rows < Renderer::kRows - 1) return -1;
  return rows >= Renderer::kRows ? 0 : 1;
}

// Writes the program's standard output into the last picture at the
// console's cursor (col, row), as the PC shows it: `cells` (2000, character
// then attribute) and their plane of characters `codes`, whose characters
// scroll with their cells and leave the cells written over.
inline void WriteStandardOutput(uint8_t* cells, char32_t* codes, uint8_t col, uint8_t row,
                                std::string_view bytes) {
  pc::WriteAtCursor(cells, codes, pc::kStandardOutputArea, col, row, bytes,
                    [](uint8_t, uint8_t) {});
}

// Thrown out of a Host call when a hangup or termination signal arrived: the
// run must end at once. `signo` is the signal (the exit code is 128 + signo).
struct Hangup {
  int signo;
};

class TerminalHost : public pc::Host {
 public:
  // Checks that standard input and output are a terminal whose terminfo entry
  // can address the cursor, and reads its capabilities and the locale.
  // Touches nothing on the terminal. On failure gives nullptr and says why.
  static std::unique_ptr<TerminalHost> Open(std::string* why);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // The video mode the machine starts in: 7, the monochrome adapter, on a
  // terminal without colours; 3 otherwise.
  uint8_t initial_mode() const;

  // Takes over the terminal for `machine`: raw mode, keypad transmit,
  // bracketed paste, the signal handlers. False when the terminal's settings
  // cannot be read; nothing is changed then.
  bool Start(pc::Machine& machine);
  // Shows the final picture (none after an end that cleared the screen),
  // writes the program's standard output at the console's cursor, gives the
  // terminal back, then writes the program's standard error. Also done by the
  // destructor if not called.
  void Finish(pc::EndKind kind = pc::EndKind::kExit);

  // What a fault of the program itself (a crash) writes once the terminal
  // is given back, before the process dies of the signal: note(context).
  // It runs in the signal handler, so it may make async-signal-safe calls
  // only and allocate nothing. Until Finish.
  using CrashNote = host::term::CrashNote;
  void SetCrashNote(CrashNote note, const void* context);

  // pc::Host
  void WaitForKey() override;
  void KeyboardEmpty(bool idle) override;
  void Delay(uint32_t ms) override;
  uint64_t NowMs() override;
  void Speaker(uint32_t freq_hz) override;
  void Beep() override;
  void StdOut(std::string_view bytes) override;
  void StdErr(std::string_view bytes) override;
  void LineRefused() override;
  // Sends the picture if it changed: what the screen shows while the disk
  // or another program's lock keeps the machine waiting.
  void BeforeBlocking() override;

 private:
  TerminalHost(Terminfo info, const LocaleCharset& local);

  // Acts on the signals that arrived: Ctrl+Break, a resize, a stop and a
  // continue; throws Hangup.
  void TakeSignals();
  // Before the terminal goes back at the end: reads and drops the rest of
  // a paste in progress, so that none of it reaches the shell. A bracketed
  // paste is read up to its end marker, other input until a pause; either
  // for at most kDiscardLimitMs.
  void DiscardPasteRest();
  static constexpr uint64_t kDiscardLimitMs = 2000;
  // Gives the terminal back and stops the process until it is continued.
  void Suspend();
  // The terminal's capabilities, as the renderer keeps them: without the
  // padding marks that are for tputs and not for the terminal.
  const TermCaps& caps() const { return renderer_.caps(); }
  bool too_small() const { return first_row_ < 0; }
  // Waits up to timeout_ms (-1: no limit, 0: not at all) for bytes from the
  // terminal or a signal, reads and decodes what came, and resolves a held
  // ESC whose time is up.
  void Pump(int timeout_ms);
  void Deliver(const std::vector<KeyEvent>& events);

  // What the program writes to standard output (a run-time error report) and
  // to standard error (at most every pending entry, 92 bytes each) fits here
  // without a new allocation.
  static constexpr size_t kStdOutRoom = 1024;
  static constexpr size_t kStdErrRoom = 64 * 1024;
  // Moves the next held key into the empty type-ahead.
  bool FeedHeld();
  bool KeyReady() const;
  // Blocks until a keystroke or a break is ready for the program.
  void WaitUntilKeyReady();
  // The bytes that bring the terminal up to date (size notice or frame).
  std::string Frame();
  void Render() { Send(Frame()); }
  void Send(std::string_view bytes);
  void ReadSize();
  // The terminal no longer shows what the renderer remembers (a resize, a
  // redraw, the end of the size notice): the next frame repaints it all.
  void ForgetPicture();
  // Sends `last` (the end's last bytes, may be empty) and the restoring
  // modes, and leaves raw mode: the terminal is the shell's again.
  void GiveBack(std::string last);
  // Switches to the alternate screen where the terminal has one and it is
  // not in force; the picture is drawn anew there.
  void EnterAltScreen();
  // The last picture, with the program's standard output written into it
  // at the console's cursor, as lines for the normal screen.
  std::string LastPictureLines();

  Renderer renderer_;
  KeyDecoder decoder_;
  KeyPacer paced_;
  std::vector<KeyEvent> events_;  // the events of one read
  bool in_delay_ = false;         // the program is in a delay: it is busy
  BellGate bell_gate_;
  std::string bell_;           // terminfo bel, or BEL
  std::string enter_;          // the modes switched on at the start
  std::string restore_;        // modes off, attributes off, cursor shown
  bool alt_screen_ = false;    // the terminal has an alternate screen (smcup, rmcup)
  bool in_alt_ = false;        // ... and shows it
  std::string crash_restore_;  // what a crash sends: off the alternate screen, restore_
  pc::Machine* machine_ = nullptr;
  bool started_ = false;
  bool finished_ = false;
  bool output_dead_ = false;  // a write failed: the terminal is gone
  bool hung_up_ = false;
  int hangup_signo_ = 0;
  int term_cols_ = Renderer::kCols, term_rows_ = Renderer::kRows;
  int first_row_ = 0;          // FirstRowShown for the terminal's size
  bool notice_shown_ = false;  // the terminal shows the too-small notice
  bool repaint_ = true;        // the next frame must be built even if nothing changed
  uint64_t frame_generation_ = 0;
  uint64_t decoder_ms_ = 0;  // when the decoder was last fed or told the time
  uint64_t start_ns_ = 0;
  std::string stdout_bytes_, stderr_bytes_;
};

}  // namespace host::term
