// Presents the emulated 80x25 text screen on a terminal.
//
// Keeps the picture the terminal shows, compares cell by cell, sends only
// changed cells, moves the cursor only where needed, sends only the
// attributes that changed (never resetting them between frames), and gives
// each frame as one string for one write. On a terminal of 24 rows it shows
// the screen without its first row.
//
// Outside a UTF-8 locale each glyph is shown in the locale's own character
// set where it has it, else line drawing and a few signs through the
// terminal's alternate character set where it has one, else as a readable
// ASCII stand-in. Between frames the terminal is in its normal character set.
//
// Beside the cells comes the screen's plane of characters (pc::Machine::
// screen_codes): a cell with a code shows that Unicode character instead of
// its byte, a wide one once over its two cells, so that the terminal's cursor
// moves as the picture's does. Outside UTF-8 a character shows in the
// locale's own bytes, or as '?' where the locale lacks it ("??" for a wide
// one: each of its cells says that it is not shown, and no space appears
// that the text does not hold). A character whose cells do not match its
// width (a code of no width, a wide one with a single cell, a right half
// without its left) shows the cells' bytes instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/charset.h"
#include "host/terminal/terminfo.h"

namespace host::term {

// One cell as the renderer compares it.
struct TermCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  char32_t code = 0;  // the plane of characters' entry
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

// The SGR parameters (without ESC [ and m) for a PC attribute byte.
// `mono`: the attribute is a monochrome adapter's (normal, bright,
// underline, reverse, invisible).
std::string SgrFor(uint8_t attr, bool mono, ColorDepth depth);
// The xterm-256 index and the 24-bit value of PC colour 0..15.
uint8_t Xterm256For(uint8_t pc_color);
uint32_t RgbFor(uint8_t pc_color);
// A readable stand-in for a code page 437 byte in a non-UTF-8 locale:
// ASCII as itself, 00h and FFh as a space, line drawing as + - |, shades and
// blocks as #, accented letters as the plain letter, arrows and pointers as
// ^ v < >, a few signs as their nearest ASCII, others as '?'.
char AsciiFallback(uint8_t byte);
// The vt100 name (a key of terminfo's acsc) of the alternate character that
// stands in for a code page 437 byte, or 0 for none: the lines (double ones
// as single), shades, the block, arrows and a few signs.
char AcsFor(uint8_t byte);

class Renderer {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  // Outside UTF-8 the glyphs come from the locale's character set: given,
  // or read for caps.codeset.
  explicit Renderer(TermCaps caps);
  Renderer(TermCaps caps, const LocaleCharset& local);

  // The bytes that bring the terminal from what it shows to `cells` (2000
  // cells, character then attribute, as in video memory) and `codes` (their
  // plane of characters, 2000 entries; nullptr: all 0) with the cursor at
  // (col, row) from 0, shown or hidden. Empty when nothing changed.
  std::string Frame(const uint8_t* cells, const char32_t* codes, bool mono, int cursor_col,
                    int cursor_row, bool cursor_visible);
  std::string Frame(const uint8_t* cells, bool mono, int cursor_col, int cursor_row,
                    bool cursor_visible) {
    return Frame(cells, nullptr, mono, cursor_col, cursor_row, cursor_visible);
  }
  // Forget what the terminal shows: the next Frame clears it and repaints.
  void Invalidate();
  // The bytes that show the size notice ("addwords needs a terminal of at
  // least 80x24 (now CxR)") on a terminal of term_cols x term_rows too small
  // for the screen: centred, in lines that fit its width; and forget the
  // picture.
  std::string SizeNotice(int term_cols, int term_rows);
  // Shows the screen from row `first_row` (0, or 1 on a terminal of 24
  // rows) at the terminal's top; a change repaints everything.
  void ShowFrom(int first_row);
  int first_row() const { return first_row_; }
  // The bytes that leave the cursor at the start of a fresh line below the
  // picture (the picture scrolls up a row where it fills the terminal), and
  // forget the picture.
  std::string BelowPicture();
  // The bytes that write `cells` as 25 lines from the cursor on, each ended
  // by a line end, with no cursor addressing: the picture as output on the
  // normal screen, below what the terminal showed, which scrolls up as
  // lines do. The cursor ends at the start of the line below, the attributes
  // off; the picture is forgotten.
  std::string Lines(const uint8_t* cells, const char32_t* codes, bool mono);
  std::string Lines(const uint8_t* cells, bool mono) { return Lines(cells, nullptr, mono); }
  // Whether glyphs go through the terminal's alternate character set.
  bool uses_acs() const { return uses_acs_; }

  // The capabilities, their strings without padding marks.
  const TermCaps& caps() const { return caps_; }
  // The bytes that clear the terminal and home its cursor.
  std::string_view ClearScreen() const;

 private:
  // The SGR state in force on the terminal.
  struct Pen {
    int8_t fg = -1, bg = -1;  // PC colours; -1 the terminal's default
    bool bold = false, underline = false, reverse = false, invisible = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  // What the terminal is sent for one code page 437 byte.
  struct Glyph {
    std::string bytes;
    bool acs = false;  // in the alternate character set
  };
  struct Impl;
  friend std::string SgrFor(uint8_t attr, bool mono, ColorDepth depth);

  TermCaps caps_;
  std::array<Glyph, 256> glyphs_;
  // Outside UTF-8: the locale's bytes for the characters of the plane.
  std::shared_ptr<const LocaleText> locale_text_;
  bool uses_acs_ = false;
  bool acs_on_ = false;  // within a frame: the alternate character set is in force
  int first_row_ = 0;
  std::array<TermCell, kCols * kRows> shown_{};
  bool valid_ = false;               // shown_ holds what the terminal shows
  bool shown_mono_ = false;          // ... with monochrome attributes
  int cur_col_ = -1, cur_row_ = -1;  // the terminal's cursor, -1 unknown
  Pen pen_{};
  bool pen_known_ = false;
  int cursor_shown_ = -1;  // -1 unknown
};

}  // namespace host::term
