// Video hardware and the video BIOS of the PC stand-in.
//
// Text video memory is plain bytes in its real layout: cell (x, y), both from
// 0, of page 0 lies at offset (y * 80 + x) * 2 of its segment, character
// first, attribute second. B000h holds it in mode 7, B800h in every other
// mode; the segment of the mode not in force keeps its bytes but is not shown.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc {

// The register record of a software interrupt call: ten 16-bit values, AX
// first and CX third, 20 bytes.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};
static_assert(sizeof(Registers) == 20);

// Issues software interrupt `number` with the record's register values and
// gives back the values the handler left. Only interrupt 10h, the video BIOS,
// is provided:
//   AH=00h set mode AL (clears page 0 to spaces in 07h, cursor home, default
//          cursor shape: 06h-07h in colour modes, 0Bh-0Ch in mode 7);
//   AH=01h set cursor type CH (start; bit 5 hides the cursor), CL (end);
//   AH=02h set cursor position DH row, DL column (from 0), page BH;
//   AH=03h read cursor: DH row, DL column, CH start, CL end;
//   AH=0Eh teletype AL: only the bell (07h) is provided, which beeps;
//   AH=0Fh read mode: AL mode, AH columns (80), BH page (0).
void Intr(uint8_t number, Registers& regs);

// One 16-bit access to memory at segment:offset (character in the low byte,
// attribute in the high byte, as the PC's little-endian memory holds a cell).
// Accesses outside the two video segments' emulated size are ignored (reads
// give FFFFh).
uint16_t PeekW(uint16_t segment, uint16_t offset);
void PokeW(uint16_t segment, uint16_t offset, uint16_t value);
uint8_t PeekB(uint16_t segment, uint16_t offset);
void PokeB(uint16_t segment, uint16_t offset, uint8_t value);

// The plane of characters beside page 0 of a video segment
// (Machine::screen_codes), all ScreenCellCount entries, for a copy of the
// whole screen: it is no video memory, so these make no bus access. The
// write takes a plane that goes with the cells as they stand (a copy read
// together with them), and does nothing for another segment; the read
// gives zeros for one.
void ReadScreenCodes(uint16_t segment, char32_t* to);
void WriteScreenCodes(uint16_t segment, const char32_t* from);

// I/O port input. Port 3DAh is the colour adapter's status register: bit 0
// reads 1 while the display enable is inactive (horizontal or vertical
// retrace), bit 3 reads 1 during vertical retrace. The display's timing moves
// on by one step at every read, so a polling loop ends after a few reads.
// Other ports read FFh.
uint8_t PortIn(uint16_t port);
constexpr uint16_t CgaStatusPort = 0x3DA;

// Maskable interrupts off (CLI) and on (STI).
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

}  // namespace pc
