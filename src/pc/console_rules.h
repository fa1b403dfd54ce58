// The console's rules for bytes written at its cursor, in one place: the
// text console (crt.h) writes by them in its window, and a host that shows
// what went to DOS's standard output writes by them too, with what standard
// output does otherwise as parameters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "pc/machine.h"

namespace pc {

// Where and how bytes are written: the window (screen cells from 0,
// inclusive), the attribute of a row that scrolls in, and the attribute a
// glyph is written with (none: the cell keeps its own).
struct ConsoleArea {
  uint8_t x1 = 0, y1 = 0, x2 = ScreenCols - 1, y2 = ScreenRows - 1;
  uint8_t fill_attr = 0x07;
  std::optional<uint8_t> glyph_attr;
};

// DOS's standard output, written by the BIOS's teletype: the whole screen, a
// glyph in its cell's attribute, a row that scrolls in white on black.
inline constexpr ConsoleArea kStandardOutputArea{.x1 = 0,
                                                 .y1 = 0,
                                                 .x2 = ScreenCols - 1,
                                                 .y2 = ScreenRows - 1,
                                                 .fill_attr = 0x07,
                                                 .glyph_attr = std::nullopt};

// The plane of characters beside a screen's cells (Machine::screen_codes),
// kept right as the cells change. `codes` may be nullptr: a screen without
// a plane (a copy of the cells alone).
//
// Cell `cell` (0..1999) gets a byte of its own: its entry goes, and when it
// was one half of a wide character, the other half's entry too, that cell
// showing a space, as a terminal erases the whole character.
inline void ForgetCode(uint8_t* screen, char32_t* codes, int cell) {
  if (codes == nullptr || codes[cell] == 0) return;
  const bool right_half = (codes[cell] & WideRightHalf) != 0;
  codes[cell] = 0;
  const int other = right_half ? cell - 1 : cell + 1;
  if (other < 0 || other >= ScreenCellCount || codes[other] == 0) return;
  if (!right_half && (codes[other] & WideRightHalf) == 0) return;  // a character of its own
  codes[other] = 0;
  screen[other * 2] = ' ';
}

// Row `row` of the area's window blanked: spaces in the fill attribute.
inline void FillWindowRow(uint8_t* screen, char32_t* codes, const ConsoleArea& area, uint8_t row) {
  for (int x = area.x1; x <= area.x2; ++x) {
    const int cell = row * ScreenCols + x;
    ForgetCode(screen, codes, cell);
    screen[cell * 2] = ' ';
    screen[cell * 2 + 1] = area.fill_attr;
  }
}

// A line feed at the cursor's row: one row down, or on the window's bottom
// row (or below it) the window scrolls up, its cells' entries of the plane
// with them. A wide character that a side of the window cuts in two is
// erased first, so that no half moves without the other.
inline void LineFeed(uint8_t* screen, char32_t* codes, const ConsoleArea& area, uint8_t& row) {
  if (row < area.y2) {
    ++row;
    return;
  }
  const size_t width = area.x2 - area.x1 + 1;
  const auto erase = [&](int cell) {
    ForgetCode(screen, codes, cell);
    screen[cell * 2] = ' ';
  };
  for (int y = area.y1; codes != nullptr && y <= area.y2; ++y) {
    const int left = y * ScreenCols + area.x1, right = y * ScreenCols + area.x2;
    if ((codes[left] & WideRightHalf) != 0) erase(left);
    if (right + 1 < ScreenCellCount && (codes[right + 1] & WideRightHalf) != 0) erase(right);
  }
  for (int y = area.y1; y < area.y2; ++y) {
    const int to = y * ScreenCols + area.x1;
    std::copy_n(screen + (to + ScreenCols) * 2, width * 2, screen + to * 2);
    if (codes != nullptr) std::copy_n(codes + to + ScreenCols, width, codes + to);
  }
  FillWindowRow(screen, codes, area, area.y2);
  row = area.y2;
}

// One glyph at the cursor (col, row), `code` its entry in the plane, and the
// cursor on: the window's last column wraps at once.
inline void PutGlyph(uint8_t* screen, char32_t* codes, const ConsoleArea& area, uint8_t& col,
                     uint8_t& row, uint8_t byte, char32_t code = 0) {
  const int cell = row * ScreenCols + col;
  ForgetCode(screen, codes, cell);
  screen[cell * 2] = byte;
  if (area.glyph_attr) screen[cell * 2 + 1] = *area.glyph_attr;
  if (codes != nullptr) codes[cell] = code;
  if (++col > area.x2) {
    col = area.x1;
    LineFeed(screen, codes, area, row);
  }
}

// Writes `bytes` into `screen` (ScreenCols x ScreenRows cells, character
// then attribute) at the cursor (col, row), which it moves: CR to the
// window's left edge, LF one row down (on the window's bottom row, or below
// it, the window scrolls up), BS one column left within the window, BEL
// bell(col, row) and no glyph, every other byte a glyph, the window's last
// column wrapping at once. Each glyph's cell leaves the plane `codes`.
template <typename OnBell>
void WriteAtCursor(uint8_t* screen, char32_t* codes, const ConsoleArea& area, uint8_t& col,
                   uint8_t& row, std::string_view bytes, OnBell&& bell) {
  for (const char byte : bytes) {
    switch (static_cast<uint8_t>(byte)) {
      case '\r':
        col = area.x1;
        break;
      case '\n':
        LineFeed(screen, codes, area, row);
        break;
      case '\b':
        if (col > area.x1) --col;
        break;
      case 0x07:
        bell(col, row);
        break;
      default:
        PutGlyph(screen, codes, area, col, row, static_cast<uint8_t>(byte));
        break;
    }
  }
}

// The same on a screen without a plane of characters.
template <typename OnBell>
void WriteAtCursor(uint8_t* screen, const ConsoleArea& area, uint8_t& col, uint8_t& row,
                   std::string_view bytes, OnBell&& bell) {
  WriteAtCursor(screen, nullptr, area, col, row, bytes, std::forward<OnBell>(bell));
}

// Writes the Unicode character `code` at the cursor as WriteAtCursor writes
// a glyph, `byte` being its stand-in in the cell: `width` 2 takes two cells,
// the right one a space with WideRightHalf | code in the plane, and starts
// the next row when only the window's last column is left in this one (that
// column keeps what it shows); any other width takes one cell. A window one
// column wide has no room for a wide character: it gets `byte` alone.
inline void WriteCodeAtCursor(uint8_t* screen, char32_t* codes, const ConsoleArea& area,
                              uint8_t& col, uint8_t& row, char32_t code, uint8_t byte,
                              uint8_t width) {
  if (codes == nullptr || (width == 2 && area.x1 == area.x2)) code = 0;
  if (code == 0 || width != 2) {
    PutGlyph(screen, codes, area, col, row, byte, code);
    return;
  }
  if (col >= area.x2) {  // also a cursor right of the window
    col = area.x1;
    LineFeed(screen, codes, area, row);
  }
  PutGlyph(screen, codes, area, col, row, byte, code);
  PutGlyph(screen, codes, area, col, row, ' ', WideRightHalf | code);
}

}  // namespace pc
