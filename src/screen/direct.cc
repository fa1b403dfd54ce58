#include "screen/direct.h"

#include <algorithm>

namespace screen {

namespace {

constexpr uint8_t MonoMode = 7;
constexpr uint16_t ScreenBytes = ScreenCells * 2;
constexpr size_t MaxText = 255;

// The BIOS's start scan line with bit 5 set: no visible cursor.
constexpr uint8_t CursorOff = 0x20;

// Cells are one 16-bit word in memory: character low, attribute high.
uint16_t Word(Cell c) {
  return static_cast<uint16_t>(c.Ch | (c.Attr << 8));
}
Cell FromWord(uint16_t w) {
  return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
}

// The number of the Count cells from byte offset Ofs on that still lie on the
// screen; the rest would be past its last cell and are dropped.
uint16_t CellsOnScreen(uint16_t Ofs, uint16_t Count) {
  if (Ofs >= ScreenBytes) return 0;
  return std::min<uint16_t>(Count, (ScreenBytes - Ofs) / 2);
}

void WaitWhileRetrace() {
  while (pc::PortIn(pc::CgaStatusPort) & 0x01) {
  }
}

void CallVideoBios(uint8_t Ah, uint8_t Ch, uint8_t Cl) {
  pc::Registers& Regs = Video().Regs;
  Regs = {};
  Regs.set_ah(Ah);
  Regs.set_ch(Ch);
  Regs.set_cl(Cl);
  pc::Intr(0x10, Regs);
}

}  // namespace

void DetectVideo() {
  VideoVars& V = Video();
  V.Regs = {};
  V.Regs.set_ah(0x0F);
  pc::Intr(0x10, V.Regs);
  if (V.Regs.al() == MonoMode) {
    V.ColorAdapter = 0;
    V.VideoSegment = pc::MonoSegment;
  } else {
    V.ColorAdapter = 1;
    V.VideoSegment = pc::ColorSegment;
  }
}

void MoveToScreen(const Cell* Source, FarPtr Dest, uint16_t Count) {
  Count = CellsOnScreen(Dest.Ofs, Count);
  uint16_t ofs = Dest.Ofs;
  if (Video().ColorAdapter != 1) {
    for (uint16_t i = 0; i < Count; ++i, ofs += 2) pc::PokeW(Dest.Seg, ofs, Word(Source[i]));
    return;
  }
  for (uint16_t i = 0; i < Count; ++i, ofs += 2) {
    // The cell is fetched before the wait: with interrupts off the only
    // memory access is the store into video memory.
    const uint16_t cell = Word(Source[i]);
    WaitWhileRetrace();
    pc::DisableInterrupts();
    while ((pc::PortIn(pc::CgaStatusPort) & 0x09) == 0) {
    }
    pc::PokeW(Dest.Seg, ofs, cell);
    pc::EnableInterrupts();
  }
}

void MoveFromScreen(FarPtr Source, Cell* Dest, uint16_t Count) {
  Count = CellsOnScreen(Source.Ofs, Count);
  uint16_t ofs = Source.Ofs;
  if (Video().ColorAdapter != 1) {
    for (uint16_t i = 0; i < Count; ++i, ofs += 2) Dest[i] = FromWord(pc::PeekW(Source.Seg, ofs));
    return;
  }
  for (uint16_t i = 0; i < Count; ++i, ofs += 2) {
    WaitWhileRetrace();
    pc::DisableInterrupts();
    while ((pc::PortIn(pc::CgaStatusPort) & 0x01) == 0) {
    }
    const uint16_t cell = pc::PeekW(Source.Seg, ofs);
    pc::EnableInterrupts();
    // Stored only once interrupts are back on, for the same reason.
    Dest[i] = FromWord(cell);
  }
}

void WriteAt(uint8_t X, uint8_t Y, std::string_view Text, uint8_t Fg, uint8_t Bg) {
  if (Text.empty() || X < 1 || X > pc::ScreenCols || Y < 1 || Y > pc::ScreenRows) return;
  Text = Text.substr(0, MaxText);
  const uint8_t attr = static_cast<uint8_t>(Fg | (Bg * 16));
  Cell buffer[MaxText];
  std::fill(std::begin(buffer), std::end(buffer), Cell{attr, attr});
  for (size_t i = 0; i < Text.size(); ++i) buffer[i].Ch = static_cast<uint8_t>(Text[i]);
  const FarPtr VideoPtr = {Video().VideoSegment,
                           static_cast<uint16_t>(((Y - 1) * pc::ScreenCols + (X - 1)) * 2)};
  MoveToScreen(buffer, VideoPtr, static_cast<uint16_t>(Text.size()));
}

void SaveScreen(ScreenImage& Image) {
  MoveFromScreen({Video().VideoSegment, 0}, Image.data(), ScreenCells);
  pc::ReadScreenCodes(Video().VideoSegment, Image.Codes.data());
}

void RestoreScreen(const ScreenImage& Image) {
  MoveToScreen(Image.data(), {Video().VideoSegment, 0}, ScreenCells);
  pc::WriteScreenCodes(Video().VideoSegment, Image.Codes.data());
}

void HideCursor() {
  CallVideoBios(0x01, CursorOff, CursorOff);
}

void ShowCursor() {
  if (Video().ColorAdapter == 0) {
    CallVideoBios(0x01, 0x0C, 0x0D);
  } else {
    CallVideoBios(0x01, 0x06, 0x07);
  }
}

}  // namespace screen
