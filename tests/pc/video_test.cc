/*
 * Checks the emulated display from four sides: direct memory accesses, BIOS interrupt 0x10, the
 * status port and the console. The status port has no clock behind it: each read moves the display
 * one step on, so the tests reach a chosen phase by reading. Direct accesses are counted and
 * judged for snow by the phase last reached and by whether interrupts are off, while console
 * writes bypass that count. A generation number tells whether the screen, the cursor or the mode
 * has changed.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fake_host.h"
#include "pc/crt.h"
#include "tests/support/cases.h"

namespace pc {
namespace {

using testing::MachineTest;

class VideoTest : public MachineTest {};

TEST_F(VideoTest, CellWordsAreLittleEndianWithTheCharacterFirst) {
  // Offset 162 is the cell in column 2 of row 2, (1 * 80 + 1) * 2. The low byte 0x41 goes to 162
  // and the high byte 0x1E to 163.
  PokeW(ColorSegment, 2 * 81, 0x1E41);
  EXPECT_EQ(PeekB(ColorSegment, 2 * 81), 0x41);
  EXPECT_EQ(PeekB(ColorSegment, 2 * 81 + 1), 0x1E);
  EXPECT_EQ(CharAt(2, 2), 'A');
  EXPECT_EQ(AttrAt(2, 2), 0x1E);
  PokeB(ColorSegment, 2 * 81 + 1, 0x4F);
  EXPECT_EQ(PeekW(ColorSegment, 2 * 81), 0x4F41);
}

struct OutsideCase {
  const char* name;
  uint16_t segment;
  uint16_t offset;
  friend std::ostream& operator<<(std::ostream& os, const OutsideCase& c) { return os << c.name; }
};

class OutsideVideoMemory : public MachineTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideVideoMemory, ReadsAllOnesAndTakesNoWrite) {
  const OutsideCase& c = GetParam();
  // Taken before the writes, so an ignored write that still counted as a change would be noticed.
  const uint64_t generation = machine_.video_generation();
  PokeW(c.segment, c.offset, 0x1234);
  PokeB(c.segment, c.offset, 0x56);
  EXPECT_EQ(PeekW(c.segment, c.offset), 0xFFFF);
  EXPECT_EQ(PeekB(c.segment, c.offset), 0xFF);
  EXPECT_EQ(machine_.video_generation(), generation);
}

// VideoBytes is itself the first offset outside, as offsets count from 0.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OutsideVideoMemory,
    ::testing::Values(OutsideCase{"past_the_colour_segment", ColorSegment, VideoBytes},
                      OutsideCase{"far_past_the_colour_segment", ColorSegment, 0xFFFF},
                      OutsideCase{"past_the_mono_segment", MonoSegment, VideoBytes + 10},
                      OutsideCase{"graphics_segment", 0xA000, 0},
                      OutsideCase{"ordinary_memory", 0x1234, 0x10}),
    support::ByName());

TEST_F(VideoTest, AWordAcrossTheSegmentsEndIsNotTaken) {
  PokeB(ColorSegment, VideoBytes - 1, 0x11);
  // The second byte would fall at VideoBytes, outside the segment. The word is refused as a whole,
  // so the last byte keeps 0x11 and does not become 0xCD.
  PokeW(ColorSegment, VideoBytes - 1, 0xABCD);
  EXPECT_EQ(PeekB(ColorSegment, VideoBytes - 1), 0x11);
  EXPECT_EQ(PeekW(ColorSegment, VideoBytes - 1), 0xFFFF);
}

struct ModeCase {
  uint8_t mode;
  uint16_t segment;
  uint8_t cursor_start, cursor_end;
  friend std::ostream& operator<<(std::ostream& os, const ModeCase& c) {
    return os << "mode " << int(c.mode);
  }
};

class SetMode : public MachineTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SetMode, ClearsPageZeroHomesTheCursorAndGivesTheModesShape) {
  const ModeCase& c = GetParam();
  PokeW(c.segment, 0, 0x4F41);
  // The last cell of page 0: 2000 cells of two bytes end at offset 4000.
  PokeW(c.segment, 3998, 0x4F42);
  PokeW(c.segment, 4000, 0x4F43);  // past page 0
  // Moves the cursor to row 10, column 20, so that finding it at 0, 0 later proves that the mode
  // set homed it.
  Registers r;
  r.set_ah(0x02);
  r.set_dh(10);
  r.set_dl(20);
  Intr(0x10, r);

  // Clearing the registers leaves AH at 0, the function that sets the mode given in AL.
  r = {};
  r.set_al(c.mode);
  Intr(0x10, r);

  EXPECT_EQ(machine_.video_mode(), c.mode);
  EXPECT_EQ(machine_.video_segment(), c.segment);
  // A blank, 0x20, with attribute 0x07.
  EXPECT_EQ(PeekW(c.segment, 0), 0x0720);
  EXPECT_EQ(PeekW(c.segment, 3998), 0x0720);
  // The mode set clears only the 4000 bytes of page 0, so a cell beyond them keeps its old
  // content.
  EXPECT_EQ(PeekW(c.segment, 4000), 0x4F43);
  EXPECT_EQ(machine_.cursor_col(), 0);
  EXPECT_EQ(machine_.cursor_row(), 0);
  EXPECT_EQ(machine_.cursor_start(), c.cursor_start);
  EXPECT_EQ(machine_.cursor_end(), c.cursor_end);
  EXPECT_TRUE(machine_.cursor_visible());
}

// The fixture starts in mode 3, so the case for mode 7 also moves the shown screen from the colour
// to the mono segment.
INSTANTIATE_TEST_SUITE_P(Modes, SetMode,
                         ::testing::Values(ModeCase{3, ColorSegment, 0x06, 0x07},
                                           ModeCase{1, ColorSegment, 0x06, 0x07},
                                           ModeCase{7, MonoSegment, 0x0B, 0x0C}),
                         support::ByPrinting());

TEST_F(VideoTest, CursorShapeAndPositionReadBack) {
  Registers r;
  r.set_ah(0x01);
  // Bit 5 of the start line switches the cursor off, yet the value is kept and read back as it was
  // given.
  r.set_ch(0x20);
  r.set_cl(0x20);
  Intr(0x10, r);
  EXPECT_FALSE(machine_.cursor_visible());

  r = {};
  r.set_ah(0x02);
  r.set_dh(24);
  r.set_dl(79);
  Intr(0x10, r);

  // Cleared so that the position and shape checked below can only have come from the call.
  r = {};
  r.set_ah(0x03);
  Intr(0x10, r);
  EXPECT_EQ(r.dh(), 24);
  EXPECT_EQ(r.dl(), 79);
  EXPECT_EQ(r.ch(), 0x20);
  EXPECT_EQ(r.cl(), 0x20);
}

TEST_F(VideoTest, ACursorPositionOffTheScreenIsNotTaken) {
  Registers r;
  r.set_ah(0x02);
  r.set_dh(5);
  r.set_dl(6);
  Intr(0x10, r);
  // Row 25 and column 80 are the first values off the screen, as the BIOS counts from 0. One bad
  // half refuses the whole position: 25, 0 must not move the column to 0.
  for (auto [row, col] : {std::pair{25, 0}, std::pair{0, 80}, std::pair{255, 255}}) {
    r = {};
    r.set_ah(0x02);
    r.set_dh(static_cast<uint8_t>(row));
    r.set_dl(static_cast<uint8_t>(col));
    Intr(0x10, r);
  }
  EXPECT_EQ(machine_.cursor_row(), 5);
  EXPECT_EQ(machine_.cursor_col(), 6);
}

TEST_F(VideoTest, ReadModeGivesModeColumnsAndPageAndKeepsTheOtherRegisters) {
  Registers r;
  r.set_ah(0x0F);
  // Distinct values in registers the call does not answer in, so that an overwritten one shows.
  r.cx = 0x1111;
  r.dx = 0x2222;
  r.si = 0x3333;
  r.flags = 0x0246;
  Intr(0x10, r);
  EXPECT_EQ(r.al(), 3);
  // The column count comes back in AH, in place of the function number.
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(r.bh(), 0);
  EXPECT_EQ(r.cx, 0x1111);
  EXPECT_EQ(r.dx, 0x2222);
  EXPECT_EQ(r.si, 0x3333);
  EXPECT_EQ(r.flags, 0x0246);
}

TEST_F(VideoTest, UnknownFunctionsAndInterruptsDoNothing) {
  PokeW(ColorSegment, 0, 0x1E41);
  const uint64_t generation = machine_.video_generation();
  Registers r;
  // AH holds 0x55, a function the machine does not serve.
  r.ax = 0x5501;
  r.bx = 0x1234;
  const Registers before = r;
  Intr(0x10, r);
  // Through 0x10 this would clear the screen, and the cell poked above would be lost.
  r.ax = 0x0003;  // mode set, but through another interrupt
  Intr(0x21, r);
  // The test itself changed AX for the second call, so it is put back before the whole structures
  // are compared.
  r.ax = before.ax;
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  EXPECT_EQ(PeekW(ColorSegment, 0), 0x1E41);
  EXPECT_EQ(machine_.video_generation(), generation);
}

TEST_F(VideoTest, TheBiosBellBeepsForAQuarterSecond) {
  host_.now_ms = 1000;
  Registers r;
  r.set_ah(0x0E);
  r.set_al(0x07);
  Intr(0x10, r);
  r.set_al('A');  // teletype output of a character shows nothing
  Intr(0x10, r);
  EXPECT_EQ(host_.beeps, 1);
  // The tone starts at 1000 and lasts 250 ms. The call returns only when it is over, which is why
  // the clock stands at 1250.
  EXPECT_EQ(machine_.tones(), (std::vector<Tone>{{896, 1331, 1000, 250}}));
  EXPECT_EQ(host_.now_ms, 1250u);
  EXPECT_EQ(PeekW(ColorSegment, 0), 0x0720);
}

// --- the status port ---

TEST_F(VideoTest, StatusPortShowsActiveDisplayHorizontalAndVerticalRetrace) {
  std::set<uint8_t> seen;
  // At 408 reads a frame, 5000 reads pass through more than twelve frames, enough to meet each
  // kind of status.
  for (int i = 0; i < 5000; ++i) seen.insert(PortIn(CgaStatusPort));
  // Vertical retrace sets bit 3 and bit 0 together, so 0x08 alone never appears.
  EXPECT_EQ(seen, (std::set<uint8_t>{0x00, 0x01, 0x09}));
  EXPECT_EQ(machine_.counters().port_reads, 5000u);
}

TEST_F(VideoTest, OtherPortsReadAllOnesAndAreNotCounted) {
  EXPECT_EQ(PortIn(0x60), 0xFF);
  // The status port of a mono adapter, which the machine does not answer either.
  EXPECT_EQ(PortIn(0x3BA), 0xFF);
  EXPECT_EQ(machine_.counters().port_reads, 0u);
}

// The waits of a retrace-timed copy: wait out any retrace, then wait for the
// next one. Each returns the reads it took.
int WaitWhileRetrace() {
  // The read that ends the loop counts too, so the result is at least 1.
  int reads = 1;
  while (PortIn(CgaStatusPort) & 0x01) ++reads;
  return reads;
}
// Stops at the first status with one of the given bits set. As bit 0 is set in both kinds of
// retrace, 0x01 and 0x09 end at the same read here.
int WaitForRetrace(uint8_t bits) {
  int reads = 1;
  while ((PortIn(CgaStatusPort) & bits) == 0) ++reads;
  return reads;
}

// The emulated display: 200 scan lines of one read with the display active and
// one in horizontal retrace, then a vertical retrace of 8 reads.
constexpr int ShownLines = 200;
constexpr int VerticalReads = 8;
// 2 * 200 + 8 = 408 reads for one frame.
constexpr int FrameReads = 2 * ShownLines + VerticalReads;

TEST_F(VideoTest, StatusAlternatesActiveAndRetraceWithAVerticalRetraceEachFrame) {
  std::vector<uint8_t> frames;
  for (int n = 0; n < 3; ++n) {
    for (int line = 0; line < ShownLines; ++line) frames.insert(frames.end(), {0x00, 0x01});
    frames.insert(frames.end(), VerticalReads, 0x09);
  }
  // From the first read after a vertical retrace on.
  uint8_t status = PortIn(CgaStatusPort);
  while ((status & 0x08) == 0) status = PortIn(CgaStatusPort);
  while ((status & 0x08) != 0) status = PortIn(CgaStatusPort);
  // The loop above stopped on the first read of a new frame. That read is already used up, so it
  // has to be the first entry, or the sequence would be one step off.
  std::vector<uint8_t> seen{status};
  while (seen.size() < frames.size()) seen.push_back(PortIn(CgaStatusPort));
  EXPECT_EQ(seen, frames);
}

TEST_F(VideoTest, RetraceWaitsEndWithinAFrameFromEveryPhase) {
  // Three frames of phases: the loops never need more than one vertical
  // retrace plus a scan line.
  constexpr int Bound = VerticalReads + 2 + 1;
  // The longest wait starts in the horizontal retrace of the last line, which runs straight into
  // the vertical one: 1 + 8 retrace reads and the active read that ends the loop make 10, within
  // the bound of 11.
  for (int phase = 0; phase < 3 * FrameReads; ++phase) {
    ASSERT_LE(WaitWhileRetrace(), Bound) << phase;
    ASSERT_LE(WaitForRetrace(0x09), Bound) << phase;
    ASSERT_LE(WaitWhileRetrace(), Bound) << phase;
    ASSERT_LE(WaitForRetrace(0x01), Bound) << phase;
    PortIn(CgaStatusPort);  // moves the phase on
  }
}

// --- direct accesses and snow ---

enum class Moment { Now, DisplayActive, Retrace };

// One way of reaching the two accesses, a write and a read of cell 0, with the number counted and
// the number that could snow.
struct SnowCase {
  const char* name;
  uint8_t mode;
  uint16_t segment;
  bool interrupts_off;
  Moment moment;
  uint64_t accesses, snow;
  friend std::ostream& operator<<(std::ostream& os, const SnowCase& c) { return os << c.name; }
};

class Snow : public MachineTest, public ::testing::WithParamInterface<SnowCase> {
 protected:
  // The mode has to reach the base constructor, because the machine is built there.
  Snow() : MachineTest(GetParam().mode) {}
};

TEST_P(Snow, CountsAccessesThatCouldShowOnTheScreen) {
  const SnowCase& c = GetParam();
  if (c.interrupts_off) DisableInterrupts();
  if (c.moment == Moment::DisplayActive) {
    // Goes through a retrace first, so that the second wait ends on the read that finds the
    // display active again.
    WaitForRetrace(0x01);
    WaitWhileRetrace();
  } else if (c.moment == Moment::Retrace) {
    // Leaves a retrace already under way, so that the next wait stops at the first read of a new
    // one.
    WaitWhileRetrace();
    WaitForRetrace(0x09);
  }
  // Drops what the waits counted but keeps the phase they reached, which the snow count below
  // depends on.
  machine_.ResetCounters();
  PokeW(c.segment, 0, 0x0741);
  PeekW(c.segment, 0);
  EXPECT_EQ(machine_.counters().accesses, c.accesses);
  EXPECT_EQ(machine_.counters().snow, c.snow);
}

// Both conditions are needed for a clean access in colour: in retrace with interrupts on, the two
// accesses still count as snow. A segment that is not shown is left out of both counts.
INSTANTIATE_TEST_SUITE_P(
    Accesses, Snow,
    ::testing::Values(
        SnowCase{"colour_with_interrupts_on", 3, ColorSegment, false, Moment::Retrace, 2, 2},
        SnowCase{"colour_display_active", 3, ColorSegment, true, Moment::DisplayActive, 2, 2},
        SnowCase{"colour_untimed", 3, ColorSegment, false, Moment::Now, 2, 2},
        SnowCase{"colour_in_retrace_with_interrupts_off", 3, ColorSegment, true, Moment::Retrace, 2,
                 0},
        SnowCase{"mono_never_snows", 7, MonoSegment, false, Moment::Now, 2, 0},
        SnowCase{"segment_not_shown_is_not_counted", 3, MonoSegment, false, Moment::Now, 0, 0}),
    support::ByName());

TEST_F(VideoTest, EveryCliIsCounted) {
  DisableInterrupts();
  DisableInterrupts();
  EnableInterrupts();
  DisableInterrupts();
  // The second call counts although interrupts were already off; switching them on adds nothing.
  EXPECT_EQ(machine_.counters().interrupts_off, 3u);
  EXPECT_FALSE(InterruptsEnabled());
  // One call is enough after several switch-offs, as the state is a flag and not a depth.
  EnableInterrupts();
  EXPECT_TRUE(InterruptsEnabled());
}

TEST_F(VideoTest, ConsoleWritesAreNotDirectAccesses) {
  crt::Startup();
  crt::Write("snow-free");
  crt::ClrScr();
  EXPECT_EQ(machine_.counters().accesses, 0u);
  EXPECT_EQ(machine_.counters().snow, 0u);
  EXPECT_EQ(machine_.counters().port_reads, 0u);
}

TEST_F(VideoTest, BusTraceRecordsAccessesInOrderWhileSet) {
  std::vector<BusEvent> trace;
  machine_.set_bus_trace(&trace);
  DisableInterrupts();
  // The status depends on the phase, so it is kept to be compared with the traced value.
  const uint8_t status = PortIn(CgaStatusPort);
  PokeW(ColorSegment, 6, 0x1E41);
  EnableInterrupts();
  const uint16_t cell = PeekW(ColorSegment, 6);
  crt::Startup();
  crt::Write("x");  // a console write is not a bus event
  // The machine holds a pointer to the local vector, so tracing has to end before the vector does.
  // The poke that follows must leave no event.
  machine_.set_bus_trace(nullptr);
  PokeW(ColorSegment, 8, 0);

  // Each event is its kind, the segment, the offset or port, and the value. The list must match
  // exactly, so an event from crt::Startup or the write would fail it.
  EXPECT_EQ(trace, (std::vector<BusEvent>{
                       {BusEvent::InterruptsOff, 0, 0, 0},
                       {BusEvent::PortRead, 0, CgaStatusPort, status},
                       {BusEvent::MemWrite, ColorSegment, 6, 0x1E41},
                       {BusEvent::InterruptsOn, 0, 0, 0},
                       {BusEvent::MemRead, ColorSegment, 6, cell},
                   }));
}

TEST_F(VideoTest, GenerationMovesWithEveryChangeOfScreenCursorOrMode) {
  struct Step {
    const char* what;
    void (*act)();
    bool changes;
  };
  // The steps run in turn on one machine, so each one starts from the screen and cursor the
  // earlier ones left.
  const Step steps[] = {
      {"poke", [] { PokeW(ColorSegment, 0, 0x0741); }, true},
      {"peek", [] { PeekW(ColorSegment, 0); }, false},
      {"port read", [] { PortIn(CgaStatusPort); }, false},
      {"cursor move",
       [] {
         Registers r;
         r.set_ah(0x02);
         r.set_dl(3);
         Intr(0x10, r);
       },
       true},
      {"cursor shape",
       [] {
         Registers r;
         r.set_ah(0x01);
         r.set_ch(0x20);
         Intr(0x10, r);
       },
       true},
      {"mode set",
       [] {
         Registers r;
         // The mode is already 3, but setting it again clears the screen and homes the cursor, so
         // it still counts as a change.
         r.set_al(3);
         Intr(0x10, r);
       },
       true},
      {"console write", [] { crt::Write("a"); }, true},
  };
  for (const Step& s : steps) {
    const uint64_t before = machine_.video_generation();
    s.act();
    // Only asks whether the number moved, not by how much, so a step may count as several changes.
    EXPECT_EQ(machine_.video_generation() != before, s.changes) << s.what;
  }
}

}  // namespace
}  // namespace pc
