// Frames and message boxes, drawn on the direct screen writer; DrawFrame
// alone draws through the console.
//
// Positions are absolute screen positions from 1; positions and counts are
// 8-bit and every computed one wraps modulo 256, so what falls off the
// screen reaches WriteAt outside 1..80 / 1..25 and is dropped there.
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

void RepeatAcross(uint8_t X, uint8_t Y, uint8_t Count, uint8_t Fg, uint8_t Bg, char Ch);
void RepeatDown(uint8_t X, uint8_t Y, uint8_t Count, uint8_t Fg, uint8_t Bg, char Ch);
void DoubleBox(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2, uint8_t Fg, uint8_t Bg);
void WriteCentered(uint8_t Row, std::string_view Text, uint8_t Fg, uint8_t Bg);
void PopupMessage(uint8_t Row, std::string_view Text, uint8_t Fg, uint8_t Bg, uint8_t Above,
                  uint8_t Below);
void DrawFrame(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2, uint8_t Color, char Style);

}  // namespace screen
