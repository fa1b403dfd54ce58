#include "pc/crt.h"

#include <algorithm>
#include <string>

#include "pc/console_rules.h"
#include "pc/machine_impl.h"
#include "pc/video.h"

namespace pc::crt {
namespace {

constexpr uint32_t TimerHz = 1193181;
constexpr uint8_t BlinkBit = 0x80;

// Keyboard looks in a row that must find nothing before the console tells the
// host the program is polling. A flush that finds nothing looks once, and the
// program runs at most two flushes back to back; a polling loop looks without
// end. Telling them apart keeps a host from handing a key to a flush.
constexpr uint32_t PollingLooks = 8;

constexpr bool LegalMode(uint8_t mode) {
  return mode <= CO80 || mode == Mono;
}

void SetCursor(Machine& m, uint8_t col, uint8_t row) {
  m.impl().cursor_col = col;
  m.impl().cursor_row = row;
  BumpVideo(m);
}

void Bell() {
  Registers r;
  r.set_ah(0x0E);
  r.set_al(0x07);
  Intr(0x10, r);
}

// The console's window and attribute, as the console's rules take them.
ConsoleArea Area(const Machine& m) {
  const Machine::Impl& c = m.impl();
  return {.x1 = c.win_x1,
          .y1 = c.win_y1,
          .x2 = c.win_x2,
          .y2 = c.win_y2,
          .fill_attr = c.text_attr,
          .glyph_attr = c.text_attr};
}

// Writes bytes at the cursor with the console's rules, in its window and
// its attribute, leaving the BIOS cursor where they end.
void Emit(Machine& m, std::string_view text) {
  NoteActivity(m);
  uint8_t col = m.cursor_col(), row = m.cursor_row();
  WriteAtCursor(ScreenBytes(m), ScreenCodes(m), Area(m), col, row, text,
                [&](uint8_t at_col, uint8_t at_row) {
                  SetCursor(m, at_col, at_row);  // the cells written so far are shown first
                  Bell();
                });
  SetCursor(m, col, row);
}

// Ctrl+Break: the type-ahead goes, "^C" and a line end are written, the run
// ends with 255.
[[noreturn]] void ActOnBreak(Machine& m) {
  m.impl().typeahead.clear();
  m.impl().held_scan.reset();
  m.impl().break_pending = false;
  Emit(m, "^C\r\n");
  Halt(255, EndKind::kBreak);
}

void CheckBreak(Machine& m) {
  if (m.BreakPending()) ActOnBreak(m);
}

// With the Unicode keyboard on, the later keystrokes of a character's ASCII
// form at the head of the type-ahead go: the character came with the first.
void DropFormTails(Machine& m) {
  Machine::Impl& c = m.impl();
  if (!c.keyboard_unicode) return;
  while (!c.typeahead.empty() && c.typeahead.front().form_tail) c.typeahead.pop_front();
}

bool KeyWaiting(Machine& m) {
  DropFormTails(m);
  return m.impl().held_scan.has_value() || m.TypeAheadCount() > 0 || m.BreakPending();
}

void WholeScreen(Machine::Impl& c) {
  c.win_x1 = 0;
  c.win_y1 = 0;
  c.win_x2 = ScreenCols - 1;
  c.win_y2 = ScreenRows - 1;
}

void CloseTone(Machine& m) {
  std::optional<size_t>& open = m.impl().open_tone;
  if (!open) return;
  Tone& tone = m.impl().tones[*open];
  tone.length_ms = m.host().NowMs() - tone.start_ms;
  open.reset();
}

}  // namespace

void Startup() {
  Machine& m = Current();
  Registers r;
  r.set_ah(0x0F);
  Intr(0x10, r);
  Machine::Impl& c = m.impl();
  if (LegalMode(r.al())) {
    c.last_mode = r.al();
  } else {
    TextMode(CO80);
  }
  const uint8_t* screen = ScreenBytes(m);
  c.normal_attr = screen[(m.cursor_row() * ScreenCols + m.cursor_col()) * 2 + 1] & ~BlinkBit;
  c.text_attr = c.normal_attr;
  WholeScreen(c);
}

void Window(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2) {
  Machine& m = Current();
  NoteActivity(m);
  if (X1 < 1 || X1 > X2 || X2 > ScreenCols || Y1 < 1 || Y1 > Y2 || Y2 > ScreenRows) return;
  Machine::Impl& c = m.impl();
  c.win_x1 = X1 - 1;
  c.win_y1 = Y1 - 1;
  c.win_x2 = X2 - 1;
  c.win_y2 = Y2 - 1;
  SetCursor(m, c.win_x1, c.win_y1);
}

void GotoXY(uint8_t X, uint8_t Y) {
  Machine& m = Current();
  NoteActivity(m);
  const Machine::Impl& c = m.impl();
  const int col = c.win_x1 + X - 1, row = c.win_y1 + Y - 1;
  if (X < 1 || Y < 1 || col > c.win_x2 || row > c.win_y2) return;
  SetCursor(m, static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

uint8_t WhereX() {
  Machine& m = Current();
  NoteActivity(m);
  return static_cast<uint8_t>(m.cursor_col() - m.impl().win_x1 + 1);
}

uint8_t WhereY() {
  Machine& m = Current();
  NoteActivity(m);
  return static_cast<uint8_t>(m.cursor_row() - m.impl().win_y1 + 1);
}

void Write(std::string_view text) {
  Machine& m = Current();
  CheckBreak(m);
  Emit(m, text);
}

void Write(char c) {
  Write(std::string_view(&c, 1));
}

void WriteCode(char32_t Code, uint8_t Byte, uint8_t Width) {
  Machine& m = Current();
  CheckBreak(m);
  NoteActivity(m);
  uint8_t col = m.cursor_col(), row = m.cursor_row();
  WriteCodeAtCursor(ScreenBytes(m), ScreenCodes(m), Area(m), col, row, Code, Byte, Width);
  SetCursor(m, col, row);
}

void Write(long number) {
  Write(std::string_view(std::to_string(number)));
}

void WriteLn() {
  Write(std::string_view("\r\n"));
}

void WriteLn(std::string_view text) {
  Write(text);
  WriteLn();
}

void ClrScr() {
  Machine& m = Current();
  CheckBreak(m);
  NoteActivity(m);
  const ConsoleArea area = Area(m);
  for (int row = area.y1; row <= area.y2; ++row)
    FillWindowRow(ScreenBytes(m), ScreenCodes(m), area, static_cast<uint8_t>(row));
  SetCursor(m, area.x1, area.y1);  // which counts as the screen's change too
}

void TextColor(uint8_t n) {
  Machine& m = Current();
  NoteActivity(m);
  uint8_t& attr = m.impl().text_attr;
  attr = static_cast<uint8_t>((attr & 0x70) | (n & 0x0F) | (n > 15 ? BlinkBit : 0));
}

void TextBackground(uint8_t n) {
  Machine& m = Current();
  NoteActivity(m);
  uint8_t& attr = m.impl().text_attr;
  attr = static_cast<uint8_t>((attr & 0x8F) | ((n & 0x07) << 4));
}

uint8_t TextAttr() {
  Machine& m = Current();
  NoteActivity(m);
  return m.impl().text_attr;
}

void SetTextAttr(uint8_t attr) {
  Machine& m = Current();
  NoteActivity(m);
  m.impl().text_attr = attr;
}

uint16_t LastMode() {
  Machine& m = Current();
  NoteActivity(m);
  return m.impl().last_mode;
}

void TextMode(uint16_t mode) {
  Machine& m = Current();
  NoteActivity(m);
  uint8_t bios_mode = static_cast<uint8_t>(mode);
  if (!LegalMode(bios_mode)) bios_mode = CO80;
  Registers r;
  r.set_ah(0x00);
  r.set_al(bios_mode);
  Intr(0x10, r);
  Machine::Impl& c = m.impl();
  WholeScreen(c);
  c.text_attr = c.normal_attr;
  // The screen always shows 25 rows, so the 8x8-font flag never stands.
  c.last_mode = bios_mode;
}

bool KeyPressed() {
  Machine& m = Current();
  uint32_t& empty_looks = m.impl().empty_looks;
  if (KeyWaiting(m)) {
    empty_looks = 0;
    return true;
  }
  m.host().KeyboardEmpty(empty_looks >= PollingLooks);
  if (KeyWaiting(m)) {
    empty_looks = 0;
    return true;
  }
  empty_looks = std::min(empty_looks + 1, PollingLooks);
  return false;
}

uint8_t ReadKey() {
  Machine& m = Current();
  NoteActivity(m);
  CheckBreak(m);
  Machine::Impl& c = m.impl();
  c.last_key_code = 0;
  std::optional<uint8_t>& held = c.held_scan;
  if (held) {
    const uint8_t scan = *held;
    held.reset();
    return scan;
  }
  std::deque<Keystroke>& typeahead = c.typeahead;
  for (DropFormTails(m); typeahead.empty(); DropFormTails(m)) {
    m.host().WaitForKey();
    CheckBreak(m);
  }
  const Keystroke k = typeahead.front();
  typeahead.pop_front();
  NoteActivity(m);
  if (c.keyboard_unicode) c.last_key_code = k.code;
  if (k.ch != 0) return k.ch;
  // A character without a byte of code page 437 is its code alone.
  if (c.last_key_code == 0) held = k.scan;
  return 0;
}

void SetKeyboardUnicode(bool on) {
  Machine::Impl& c = Current().impl();
  c.keyboard_unicode = on;
  c.last_key_code = 0;
}

bool KeyboardUnicode() {
  return Current().impl().keyboard_unicode;
}

char32_t LastKeyCode() {
  return Current().impl().last_key_code;
}

void Sound(uint16_t freq_hz) {
  Machine& m = Current();
  NoteActivity(m);
  if (freq_hz == 0) {
    NoSound();
    return;
  }
  // The timer's divisor is 16 bits: below 19 Hz it stays at its largest.
  const uint16_t divisor = static_cast<uint16_t>(std::min<uint32_t>(TimerHz / freq_hz, 0xFFFF));
  CloseTone(m);
  std::vector<Tone>& tones = m.impl().tones;
  const uint32_t real_hz = TimerHz / divisor;
  tones.push_back(Tone{real_hz, divisor, m.host().NowMs(), 0});
  m.impl().open_tone = tones.size() - 1;
  m.host().Speaker(real_hz);
}

void NoSound() {
  Machine& m = Current();
  NoteActivity(m);
  CloseTone(m);
  m.host().Speaker(0);
}

void Delay(uint16_t ms) {
  Machine& m = Current();
  NoteActivity(m);
  m.host().Delay(ms);
}

}  // namespace pc::crt
