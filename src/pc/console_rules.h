// The console's rules for bytes written at its cursor, in one place: the
// text console (crt.h) writes by them in its window, and a host that shows
// what went to DOS's standard output writes by them too, with what standard
// output does otherwise as parameters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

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

// Writes `bytes` into `screen` (ScreenCols x ScreenRows cells, character
// then attribute) at the cursor (col, row), which it moves: CR to the
// window's left edge, LF one row down (on the window's bottom row, or below
// it, the window scrolls up), BS one column left within the window, BEL
// bell(col, row) and no glyph, every other byte a glyph, the window's last
// column wrapping at once.
template <typename OnBell>
void WriteAtCursor(uint8_t* screen, const ConsoleArea& area, uint8_t& col, uint8_t& row,
                   std::string_view bytes, OnBell&& bell) {
  const auto fill_row = [&](uint8_t at) {
    for (int x = area.x1; x <= area.x2; ++x) {
      uint8_t* cell = screen + (at * ScreenCols + x) * 2;
      cell[0] = ' ';
      cell[1] = area.fill_attr;
    }
  };
  const auto line_feed = [&] {
    if (row < area.y2) {
      ++row;
      return;
    }
    const size_t width = (area.x2 - area.x1 + 1) * 2;
    for (int y = area.y1; y < area.y2; ++y) {
      uint8_t* to = screen + (y * ScreenCols + area.x1) * 2;
      std::copy_n(to + ScreenCols * 2, width, to);
    }
    fill_row(area.y2);
    row = area.y2;
  };
  for (const char byte : bytes) {
    switch (static_cast<uint8_t>(byte)) {
      case '\r':
        col = area.x1;
        break;
      case '\n':
        line_feed();
        break;
      case '\b':
        if (col > area.x1) --col;
        break;
      case 0x07:
        bell(col, row);
        break;
      default: {
        uint8_t* cell = screen + (row * ScreenCols + col) * 2;
        cell[0] = static_cast<uint8_t>(byte);
        if (area.glyph_attr) cell[1] = *area.glyph_attr;
        if (++col > area.x2) {
          col = area.x1;
          line_feed();
        }
        break;
      }
    }
  }
}

}  // namespace pc
