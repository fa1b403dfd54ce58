#include "pc/video.h"

#include <algorithm>

#include "pc/console_rules.h"
#include "pc/machine_impl.h"

namespace pc {
namespace {

// The display's timing, one step per read of port 3DAh. A frame is 200 shown
// scan lines of two steps each, the display enabled and then horizontal
// retrace, followed by a vertical retrace of 8 steps. A copy that waits for a
// retrace before each cell thus reads the port twice a cell, the least a wait
// that first lets a retrace end can take, and meets a vertical retrace, with
// both bits set, once every 200 cells.
constexpr uint32_t StepsPerLine = 2;
constexpr uint32_t VisibleLines = 200;
constexpr uint32_t VisibleSteps = StepsPerLine * VisibleLines;
constexpr uint32_t VerticalSteps = 8;
constexpr uint32_t FrameSteps = VisibleSteps + VerticalSteps;

constexpr uint8_t RetraceBit = 0x01;   // display enable inactive
constexpr uint8_t VerticalBit = 0x08;  // vertical retrace

constexpr uint8_t DisplayStatus(uint32_t step) {
  if (step >= VisibleSteps) return RetraceBit | VerticalBit;
  return (step & 1) != 0 ? RetraceBit : 0;
}

constexpr uint8_t MonoMode = 7;
constexpr size_t PageBytes = ScreenCols * ScreenRows * 2;
constexpr uint16_t BlankCell = 0x0720;  // a space in light grey on black

// The BIOS beep: 896 Hz (timer divisor 1331) for a quarter of a second.
constexpr uint16_t BeepDivisor = 1331;
constexpr uint32_t TimerHz = 1193181;
constexpr uint32_t BeepMs = 250;

// A direct access to video memory: counted when it goes to the segment shown,
// and as snow on the colour adapter when the display could be reading that
// memory at the same moment.
inline void CountAccess(Machine& m, const Machine::Impl& s, uint16_t segment) {
  if (segment != m.video_segment()) return;
  VideoCounters& c = m.impl().counters;
  ++c.accesses;
  const bool display_active = DisplayStatus(s.display_step) == 0;
  c.snow += m.video_mode() != MonoMode && (display_active || s.interrupts_enabled);
}

// The address of `width` bytes at segment:offset, or nullptr when they are
// not all inside a video segment.
inline uint8_t* Address(Machine& m, uint16_t segment, uint16_t offset, size_t width) {
  uint8_t* bytes = SegmentBytes(m, segment);
  if (bytes == nullptr || size_t{offset} + width > VideoBytes) return nullptr;
  return bytes + offset;
}

// A direct write of the character byte at `offset` of a video segment's
// memory: on page 0, the cell leaves the plane of characters.
inline void WroteCharacter(Machine& m, uint16_t segment, uint16_t offset) {
  if (offset >= PageBytes || offset % 2 != 0) return;
  char32_t* codes = SegmentCodes(m, segment);
  if (codes[offset / 2] != 0) [[unlikely]]
    ForgetCode(SegmentBytes(m, segment), codes, offset / 2);
}

// --- interrupt 10h, one function per service ---

void SetCursorType(Machine& m, Registers& r) {
  m.impl().cursor_start = r.ch();
  m.impl().cursor_end = r.cl();
  BumpVideo(m);
}

void SetCursorPosition(Machine& m, Registers& r) {
  // Only page 0 exists, and a position off the 80x25 screen is not taken.
  if (r.bh() != 0 || r.dh() >= ScreenRows || r.dl() >= ScreenCols) return;
  m.impl().cursor_row = r.dh();
  m.impl().cursor_col = r.dl();
  BumpVideo(m);
}

void ReadCursor(Machine& m, Registers& r) {
  r.set_dh(m.cursor_row());
  r.set_dl(m.cursor_col());
  r.set_ch(m.cursor_start());
  r.set_cl(m.cursor_end());
}

void Beep(Machine& m) {
  Host& host = m.host();
  host.Beep();
  m.impl().tones.push_back(Tone{TimerHz / BeepDivisor, BeepDivisor, host.NowMs(), BeepMs});
  host.Delay(BeepMs);
}

void Teletype(Machine& m, Registers& r) {
  if (r.al() == 0x07) Beep(m);
}

void ReadMode(Machine& m, Registers& r) {
  r.set_al(m.video_mode());
  r.set_ah(ScreenCols);
  r.set_bh(0);
}

void VideoBios(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x00:
      SetVideoMode(m, r.al());
      break;
    case 0x01:
      SetCursorType(m, r);
      break;
    case 0x02:
      SetCursorPosition(m, r);
      break;
    case 0x03:
      ReadCursor(m, r);
      break;
    case 0x0E:
      Teletype(m, r);
      break;
    case 0x0F:
      ReadMode(m, r);
      break;
    default:
      break;
  }
}

}  // namespace

void SetVideoMode(Machine& m, uint8_t mode) {
  m.impl().video_mode = mode;
  uint8_t* page = ScreenBytes(m);
  for (size_t i = 0; i < PageBytes; i += 2) {
    page[i] = static_cast<uint8_t>(BlankCell);
    page[i + 1] = static_cast<uint8_t>(BlankCell >> 8);
  }
  char32_t* codes = ScreenCodes(m);
  std::fill_n(codes, ScreenCellCount, char32_t{0});
  m.impl().cursor_col = 0;
  m.impl().cursor_row = 0;
  m.impl().cursor_start = mode == MonoMode ? 0x0B : 0x06;
  m.impl().cursor_end = mode == MonoMode ? 0x0C : 0x07;
  BumpVideo(m);
}

void Intr(uint8_t number, Registers& regs) {
  Machine& m = CurrentMachine();
  NoteActivity(m);
  if (number == 0x10) VideoBios(m, regs);
}

uint16_t PeekW(uint16_t segment, uint16_t offset) {
  Machine& m = CurrentMachine();
  Machine::Impl& s = m.impl();
  s.empty_looks = 0;
  CountAccess(m, s, segment);
  uint16_t value = 0xFFFF;
  if (const uint8_t* p = Address(m, segment, offset, 2))
    value = static_cast<uint16_t>(p[0] | (p[1] << 8));
  Trace(m, {BusEvent::MemRead, segment, offset, value});
  return value;
}

void PokeW(uint16_t segment, uint16_t offset, uint16_t value) {
  Machine& m = CurrentMachine();
  Machine::Impl& s = m.impl();
  s.empty_looks = 0;
  CountAccess(m, s, segment);
  if (uint8_t* p = Address(m, segment, offset, 2)) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    WroteCharacter(m, segment, offset % 2 == 0 ? offset : offset + 1);
    BumpVideo(m);
  }
  Trace(m, {BusEvent::MemWrite, segment, offset, value});
}

uint8_t PeekB(uint16_t segment, uint16_t offset) {
  Machine& m = CurrentMachine();
  Machine::Impl& s = m.impl();
  s.empty_looks = 0;
  CountAccess(m, s, segment);
  uint8_t value = 0xFF;
  if (const uint8_t* p = Address(m, segment, offset, 1)) value = *p;
  Trace(m, {BusEvent::MemRead, segment, offset, value});
  return value;
}

void PokeB(uint16_t segment, uint16_t offset, uint8_t value) {
  Machine& m = CurrentMachine();
  Machine::Impl& s = m.impl();
  s.empty_looks = 0;
  CountAccess(m, s, segment);
  if (uint8_t* p = Address(m, segment, offset, 1)) {
    *p = value;
    WroteCharacter(m, segment, offset);
    BumpVideo(m);
  }
  Trace(m, {BusEvent::MemWrite, segment, offset, value});
}

void ReadScreenCodes(uint16_t segment, char32_t* to) {
  Machine& m = CurrentMachine();
  NoteActivity(m);
  if (const char32_t* codes = SegmentCodes(m, segment)) {
    std::copy_n(codes, ScreenCellCount, to);
  } else {
    std::fill_n(to, ScreenCellCount, char32_t{0});
  }
}

void WriteScreenCodes(uint16_t segment, const char32_t* from) {
  Machine& m = CurrentMachine();
  NoteActivity(m);
  char32_t* codes = SegmentCodes(m, segment);
  if (codes == nullptr) return;
  std::copy_n(from, ScreenCellCount, codes);
  BumpVideo(m);
}

uint8_t PortIn(uint16_t port) {
  Machine& m = CurrentMachine();
  Machine::Impl& s = m.impl();
  s.empty_looks = 0;
  uint8_t value = 0xFF;
  if (port == CgaStatusPort) [[likely]] {
    ++m.impl().counters.port_reads;
    const uint32_t step = s.display_step + 1 == FrameSteps ? 0 : s.display_step + 1;
    s.display_step = step;
    value = DisplayStatus(step);
  }
  Trace(m, {BusEvent::PortRead, 0, port, value});
  return value;
}

void DisableInterrupts() {
  Machine& m = CurrentMachine();
  Machine::Impl& s = m.impl();
  s.empty_looks = 0;
  s.interrupts_enabled = false;
  ++m.impl().counters.interrupts_off;
  Trace(m, {BusEvent::InterruptsOff, 0, 0, 0});
}

void EnableInterrupts() {
  Machine& m = CurrentMachine();
  Machine::Impl& s = m.impl();
  s.empty_looks = 0;
  s.interrupts_enabled = true;
  Trace(m, {BusEvent::InterruptsOn, 0, 0, 0});
}

bool InterruptsEnabled() {
  return CurrentMachine().impl().interrupts_enabled;
}

}  // namespace pc
