// The direct screen writer: character cells straight into text video memory,
// with a retrace wait for every cell on the colour adapter; whole-screen save
// and restore; the hardware cursor's shape through the video BIOS.
//
// It neither uses nor changes the console's window, cursor or colours.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"
#include "pc/video.h"

namespace screen {

// A character byte (code page 437) followed by its attribute byte.
struct Cell {
  uint8_t Ch = 0;
  uint8_t Attr = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2);

constexpr int ScreenCells = 2000;
// A copy of all 2000 cells of the screen, in the screen's order, with the
// plane of characters beside them (pc::Machine::screen_codes): the Unicode
// character each cell shows, 0 where it shows its byte.
struct ScreenImage : std::array<Cell, ScreenCells> {
  std::array<char32_t, ScreenCells> Codes{};
  friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

// A far pointer: segment and offset.
struct FarPtr {
  uint16_t Seg = 0;
  uint16_t Ofs = 0;
};

// The module's variables. They live with the machine (pc::UnitVars): zero
// until DetectVideo runs in a run. The tests read them.
struct VideoVars {
  uint8_t ColorAdapter = 0;   // 0 in mode 7, 1 in every other mode
  uint16_t VideoSegment = 0;  // B000h or B800h
  pc::Registers Regs;         // the record for every video BIOS call, zeroed before each
};
// The current machine's.
inline VideoVars& Video() {
  return pc::UnitVars<VideoVars>();
}

// The module's start-up: reads the video mode and sets ColorAdapter and
// VideoSegment for the whole run.
void DetectVideo();

// Copies Count cells into video memory at Dest, one at a time with a retrace
// wait for each on the colour adapter. Count 0 copies nothing; cells that
// would lie past the screen's 2000th cell are dropped.
void MoveToScreen(const Cell* Source, FarPtr Dest, uint16_t Count);
// Copies Count cells out of video memory at Source, waiting likewise; cells
// past the screen's 2000th are neither read nor stored.
void MoveFromScreen(FarPtr Source, Cell* Dest, uint16_t Count);

// Writes Text (its first 255 characters) as cells from column X of row Y on,
// all in the attribute Fg OR (Bg * 16); nothing for an empty text or a start
// outside the screen. A text longer than its row goes on in the next row.
void WriteAt(uint8_t X, uint8_t Y, std::string_view Text, uint8_t Fg, uint8_t Bg);

// The whole screen, cells and plane, out of and back into video memory (the
// cells as MoveFromScreen and MoveToScreen copy them).
void SaveScreen(ScreenImage& Image);
void RestoreScreen(const ScreenImage& Image);

void HideCursor();
void ShowCursor();

}  // namespace screen
