/*
 * Runs the direct screen writer on headless machines and checks what it leaves behind: cells,
 * attributes, cursor shape, writer variables and bus accesses. Tests draw inside a host's run,
 * since Video() and pc::Current() belong to the running machine, and copy out of it whatever they
 * compare afterwards. RunOnFilledScreen first covers the screen with dots, so an untouched cell
 * can be told from a written one. The copy cases are shared by a colour suite, which demands a
 * retrace wait for each cell, and a monochrome suite, which forbids it.
 */
#include "screen/direct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/crt.h"
#include "screen/boxes.h"
#include "screen_fixture.h"
#include "tests/support/cases.h"

namespace screen {
namespace {

using pc::BusEvent;
using testing::DrawCase;
using testing::FillWord;
using testing::Rep;
using testing::RunOnFilledScreen;

// --- start-up -------------------------------------------------------------

struct ModeCase {
  uint8_t mode;
  // The value expected in the writer's variable: 0 for mode 7, 1 for modes 0 to 3.
  uint8_t color_adapter;
  // The segment that later copies address: B000h for mode 7, B800h for the others.
  uint16_t segment;
  friend std::ostream& operator<<(std::ostream& os, const ModeCase& c) {
    return os << "mode " << int(c.mode);
  }
};

class DetectVideoTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DetectVideoTest, TakesTheAdapterFromTheVideoMode) {
  const ModeCase& c = GetParam();
  host::Headless h(testing::InMode(c.mode));
  VideoVars after;
  const host::RunResult r = h.Run([&] {
    // Both variables start with values that no case expects, so a DetectVideo that left one of
    // them unset would fail in every mode.
    Video().ColorAdapter = 0xFF;
    Video().VideoSegment = 0x1234;
    DetectVideo();
    // Copied while the machine is still current; the expectations run after the run has ended.
    after = Video();
  });
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(after.ColorAdapter, c.color_adapter);
  EXPECT_EQ(after.VideoSegment, c.segment);
}

// The writer's variables live with the machine: a run after another one
// finds them zero until its own start-up, whatever the first run set.
TEST(DetectVideo, EachRunStartsFromVariablesOfItsOwn) {
  // The first run leaves something in the variables: DetectVideo stores the segment, and
  // HideCursor works through the Regs record. The second host must show none of it, which is why
  // its run reads Video() without calling DetectVideo.
  host::Headless first(testing::InMode(7));
  ASSERT_TRUE(first
                  .Run([] {
                    DetectVideo();
                    HideCursor();
                  })
                  .returned);
  host::Headless second(testing::InMode(3));
  // Read from the second run before any start-up, so the zeros checked below are the machine's own
  // initial state.
  VideoVars before;
  ASSERT_TRUE(second.Run([&] { before = Video(); }).returned);
  EXPECT_EQ(before.ColorAdapter, 0);
  EXPECT_EQ(before.VideoSegment, 0);
  EXPECT_EQ(before.Regs.cx, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, DetectVideoTest,
                         ::testing::Values(ModeCase{7, 0, 0xB000}, ModeCase{3, 1, 0xB800},
                                           ModeCase{2, 1, 0xB800}, ModeCase{1, 1, 0xB800},
                                           ModeCase{0, 1, 0xB800}),
                         support::ByPrinting());

// --- WriteAt on the screen ------------------------------------------------

// n characters, A to Z over and over, so a misplaced cell shows.
std::string Alphabet(int n) {
  // 80 is not a multiple of 26, so the same column of two neighbouring rows holds different
  // letters: cell 0 is A, cell 80 is C. Text that landed a whole row off is therefore noticed too.
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

class WriteAtTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(WriteAtTest, PutsTheCellsWhereTheyBelong) {
  testing::CheckDrawing(GetParam());
}

// Longer than the 255 characters WriteAt takes, so the cut falls inside the text.
const std::string kLong = Alphabet(300);

// Each case gives a name, the drawing, the attribute of the written cells, and the expected text
// from a starting column and row. Dots in that text are cells that must stay untouched. The long
// text ends after 240 + 15 = 255 characters, followed by a dot. From column 75 of row 25 only six
// cells remain, hence ABCDEF. A background of 16 gives 2 OR 100h = 102h, cut to 02h; colours 1Fh
// and 0Fh give 1Fh OR F0h = FFh. An empty expectation means that nothing may change.
INSTANTIATE_TEST_SUITE_P(
    Cells, WriteAtTest,
    ::testing::Values(
        DrawCase{"a string at column 80 goes on in column 1 of the next row",
                 [] { WriteAt(80, 1, "AB", 14, 1); },
                 0x1E,
                 {1, 1, {Rep(".", 79) + "A", "B."}}},
        DrawCase{"80 characters at column 1 fill one row and leave the next alone",
                 [] { WriteAt(1, 7, Alphabet(80), 15, 4); },
                 0x4F,
                 {1, 7, {Alphabet(80), "."}}},
        DrawCase{"only the first 255 characters of a longer text are written",
                 [] { WriteAt(1, 1, kLong, 2, 0); },
                 0x02,
                 {1,
                  1,
                  {kLong.substr(0, 80), kLong.substr(80, 80), kLong.substr(160, 80),
                   kLong.substr(240, 15) + "."}}},
        DrawCase{"cells past the last cell of the screen are dropped",
                 [] { WriteAt(75, 25, "ABCDEFGHIJ", 0, 7); },
                 0x70,
                 {75, 25, {"ABCDEF"}}},
        DrawCase{"the last cell of the screen",
                 [] { WriteAt(80, 25, "Z", 1, 2); },
                 0x21,
                 {80, 25, {"Z"}}},
        DrawCase{"an empty text writes nothing", [] { WriteAt(10, 10, "", 15, 1); }, 0x1F, {}},
        DrawCase{"column 0 writes nothing", [] { WriteAt(0, 10, "abc", 15, 1); }, 0x1F, {}},
        DrawCase{"column 81 writes nothing", [] { WriteAt(81, 10, "abc", 15, 1); }, 0x1F, {}},
        DrawCase{"row 0 writes nothing", [] { WriteAt(1, 0, "abc", 15, 1); }, 0x1F, {}},
        DrawCase{"row 26 writes nothing", [] { WriteAt(1, 26, "abc", 15, 1); }, 0x1F, {}},
        DrawCase{"column 255 writes nothing", [] { WriteAt(255, 1, "abc", 15, 1); }, 0x1F, {}},
        // The attribute: Fg OR Bg * 16, low 8 bits, on every cell.
        DrawCase{
            "red on cyan is 34h", [] { WriteAt(10, 5, "abc", 4, 3); }, 0x34, {9, 5, {".abc."}}},
        DrawCase{
            "black on cyan is 30h", [] { WriteAt(10, 5, "abc", 0, 3); }, 0x30, {10, 5, {"abc"}}},
        DrawCase{
            "white on red is 4Fh", [] { WriteAt(10, 5, "abc", 15, 4); }, 0x4F, {10, 5, {"abc"}}},
        DrawCase{"a background of 16 falls off the byte",
                 [] { WriteAt(10, 5, "abc", 2, 16); },
                 0x02,
                 {10, 5, {"abc"}}},
        DrawCase{"colour numbers past 15 are ORed as they are",
                 [] { WriteAt(10, 5, "abc", 0x1F, 0x0F); },
                 0xFF,
                 {10, 5, {"abc"}}}),
    support::ByPrinting());

// The glyph of each byte, whatever it would mean as a control code, and no
// sound from the bell character.
class BeepCountingHost : public host::Headless {
 public:
  // Counts instead of sounding, so the test can tell that the bell character reached no beep.
  void Beep() override { ++beeps; }
  int beeps = 0;
};

TEST(WriteAtControls, StoresControlCharactersAsTheirGlyphsWithoutSound) {
  BeepCountingHost h;
  // The length is passed because the second character is a NUL; without it the string would end
  // after the first byte and the other eight would go untested.
  const std::string controls("\x07\x00\x08\x09\x0A\x0D\x1A\x1B\xFF", 9);
  RunOnFilledScreen(h, [&] { WriteAt(5, 3, controls, 7, 0); });
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(h.Char(5 + i, 3), static_cast<uint8_t>(controls[i])) << "cell " << i;
    EXPECT_EQ(h.Attr(5 + i, 3), 0x07) << "cell " << i;
  }
  // Nine cells from column 5 end at column 13, so column 14 must still be a dot. A tab, line feed
  // or carriage return that was obeyed would also have moved the cells after it.
  EXPECT_EQ(h.Char(5 + controls.size(), 3), '.');
  EXPECT_EQ(h.Row(3).substr(0, 4), "....");
  EXPECT_EQ(h.beeps, 0);
  EXPECT_TRUE(h.Tones().empty());
}

TEST(WriteAtConsole, LeavesTheConsoleCursorAndColoursAsTheyWere) {
  host::Headless h;
  uint8_t attr_before = 0, attr_after = 0;
  RunOnFilledScreen(h, [&] {
    pc::crt::GotoXY(7, 9);
    // An attribute other than the 34h WriteAt uses below, so a writer that stored its colours in
    // the console's attribute would be caught.
    pc::crt::SetTextAttr(0x1F);
    attr_before = pc::crt::TextAttr();
    WriteAt(1, 1, "some text", 4, 3);
    attr_after = pc::crt::TextAttr();
  });
  EXPECT_EQ(h.CursorX(), 7);
  EXPECT_EQ(h.CursorY(), 9);
  EXPECT_EQ(attr_after, attr_before);
}

// --- the copies and the retrace wait -----------------------------------------

ScreenImage Pattern() {
  // No two cells are alike: the character repeats only after 256 cells, and by then the attribute
  // has grown by at least 19. The attribute stays within a byte, its largest value being 1999 / 13
  // + 16 = 169. A cell copied to the wrong place therefore differs from what belongs there.
  ScreenImage image;
  for (int i = 0; i < ScreenCells; ++i)
    image[i] = {static_cast<uint8_t>(i * 7 + 1), static_cast<uint8_t>(i / 13 + 0x10)};
  return image;
}

// The word as video memory holds it, character in the low byte and attribute in the high one: H
// (48h) in yellow on blue (1Eh) is 1E48h.
uint16_t Word(Cell c) {
  return static_cast<uint16_t>(c.Ch | (c.Attr << 8));
}

// One operation of the writer, and the video memory accesses it must make, in
// their order.
struct CopyCase {
  std::string name;
  std::function<void()> run;
  // The direction: MemWrite for copies to the screen, MemRead for copies from it. The colour suite
  // also picks its retrace condition by this.
  BusEvent::Kind kind;
  // The byte offset of the first cell. The n-th access after it is expected 2 * n bytes further
  // on.
  uint16_t first_offset;
  // The value of each access, one word per cell; its size is also the number of accesses allowed.
  std::vector<uint16_t> words;
  friend std::ostream& operator<<(std::ostream& os, const CopyCase& c) { return os << c.name; }
};

// The five cells begin at column 3 of row 4, so the first offset is (3 * 80 + 2) * 2 = 484. The
// whole-screen cases begin at 0 and make one access for each of the ScreenCells cells. Saving must
// read the filler word everywhere, and restoring must write the pattern.
std::vector<CopyCase> CopyCases() {
  std::vector<uint16_t> pattern;
  for (const Cell& c : Pattern()) pattern.push_back(Word(c));
  return {
      {"WriteAt of five cells",
       [] { WriteAt(3, 4, "Hello", 14, 1); },
       BusEvent::MemWrite,
       (3 * 80 + 2) * 2,
       {0x1E48, 0x1E65, 0x1E6C, 0x1E6C, 0x1E6F}},
      {"SaveScreen",
       [] {
         static ScreenImage image;
         // Only the reads from the screen matter to this case; what arrives in the image is
         // checked by SaveRestoreTest.
         SaveScreen(image);
       },
       BusEvent::MemRead, 0, std::vector<uint16_t>(ScreenCells, FillWord)},
      {"RestoreScreen",
       [] {
         static const ScreenImage image = Pattern();
         RestoreScreen(image);
       },
       BusEvent::MemWrite, 0, pattern},
  };
}

// Runs the case with the bus traced from its first access on.
std::vector<BusEvent> Trace(host::Headless& h, const CopyCase& c) {
  std::vector<BusEvent> trace;
  RunOnFilledScreen(h, [&] {
    pc::Current().set_bus_trace(&trace);
    c.run();
    // The machine holds a pointer to the local vector, so it is taken away again before the vector
    // leaves this function, and nothing after the case gets into the trace.
    pc::Current().set_bus_trace(nullptr);
  });
  return trace;
}

// Checks one access per word, in order, with nothing extra. The sizes are asserted first because
// the loop indexes c.words by the position in accesses. Offset and value are asserted too, so one
// slip in a whole-screen copy ends the loop instead of reporting up to 2000 cells. A fatal failure
// here leaves only this function; the caller goes on.
void ExpectAccesses(const std::vector<BusEvent>& accesses, const CopyCase& c, uint16_t segment) {
  ASSERT_EQ(accesses.size(), c.words.size());
  for (size_t i = 0; i < accesses.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "cell " << i);
    EXPECT_EQ(accesses[i].kind, c.kind);
    EXPECT_EQ(accesses[i].segment, segment);
    ASSERT_EQ(accesses[i].offset, c.first_offset + 2 * i);
    ASSERT_EQ(accesses[i].value, c.words[i]);
  }
}

class ColourCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ColourCopyTest, MovesEveryCellAloneInARetraceOfItsOwnWithInterruptsOff) {
  const CopyCase& c = GetParam();
  host::Headless h;
  const std::vector<BusEvent> trace = Trace(h, c);
  std::vector<BusEvent> accesses;
  // Stores wait for bit 0 or bit 3; loads for bit 0 alone.
  const uint8_t ready_mask = c.kind == BusEvent::MemWrite ? 0x09 : 0x01;
  // Besides judging the waits, this collects the memory accesses into the vector that the next
  // line checks, so the test stops here if the sequence is wrong.
  ASSERT_TRUE(testing::FollowsRetraceWait(trace, c.kind, ready_mask, accesses));
  ExpectAccesses(accesses, c, 0xB800);
  const pc::VideoCounters& n = h.machine().counters();
  EXPECT_EQ(n.snow, 0u);
  EXPECT_EQ(n.accesses, c.words.size());
  // Interrupts go off once per cell, not once per copy: five times for the five cells of WriteAt.
  EXPECT_EQ(n.interrupts_off, c.words.size());
}

INSTANTIATE_TEST_SUITE_P(Copies, ColourCopyTest, ::testing::ValuesIn(CopyCases()),
                         support::ByPrinting());

class MonoCopyTest : public ::testing::TestWithParam<CopyCase> {};

// Runs the same cases in mode 7. Any port read or interrupt switch in the trace fails at once, so
// what remains to compare is memory accesses.
TEST_P(MonoCopyTest, CopiesPlainlyIntoB000WithoutWaiting) {
  const CopyCase& c = GetParam();
  host::Headless h(testing::InMode(7));
  const std::vector<BusEvent> trace = Trace(h, c);
  std::vector<BusEvent> accesses;
  for (const BusEvent& e : trace) {
    ASSERT_NE(e.kind, BusEvent::PortRead);
    ASSERT_NE(e.kind, BusEvent::InterruptsOff);
    ASSERT_NE(e.kind, BusEvent::InterruptsOn);
    accesses.push_back(e);
  }
  // The order of a plain copy is free; offsets and values are not.
  std::sort(accesses.begin(), accesses.end(),
            [](const BusEvent& a, const BusEvent& b) { return a.offset < b.offset; });
  ExpectAccesses(accesses, c, 0xB000);
  EXPECT_EQ(h.machine().counters().port_reads, 0u);
  EXPECT_EQ(h.machine().counters().interrupts_off, 0u);
}

INSTANTIATE_TEST_SUITE_P(Copies, MonoCopyTest, ::testing::ValuesIn(CopyCases()),
                         support::ByPrinting());

// Zero must mean no cells on both paths, not a loop that runs once or wraps round. The empty trace
// also rules out a retrace wait or an interrupt switch made before the count is looked at.
TEST(DirectCopy, ACountOfZeroCopiesNothing) {
  for (uint8_t mode : {3, 7}) {
    host::Headless h(testing::InMode(mode));
    std::vector<BusEvent> trace;
    Cell cells[2] = {{'x', 0x1F}, {'y', 0x1F}};
    RunOnFilledScreen(h, [&] {
      pc::Current().set_bus_trace(&trace);
      MoveToScreen(cells, {Video().VideoSegment, 0}, 0);
      MoveFromScreen({Video().VideoSegment, 0}, cells, 0);
      pc::Current().set_bus_trace(nullptr);
    });
    EXPECT_TRUE(trace.empty()) << "mode " << int(mode);
    EXPECT_EQ(cells[0], (Cell{'x', 0x1F}));
    EXPECT_EQ(h.Char(1, 1), '.');
  }
}

// Offset 3996 is cell 1998, column 79 of row 25, so two of the four cells fit and the other two
// would fall at 4000 and 4002. The third call starts at 4000, already past the end, and must do
// nothing.
TEST(DirectCopy, DropCellsPastTheScreensLastCell) {
  for (uint8_t mode : {3, 7}) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(mode));
    host::Headless h(testing::InMode(mode));
    std::vector<BusEvent> trace;
    const Cell out[4] = {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}};
    Cell in[4] = {{'w', 9}, {'x', 9}, {'y', 9}, {'z', 9}};
    RunOnFilledScreen(h, [&] {
      pc::Current().set_bus_trace(&trace);
      MoveToScreen(out, {Video().VideoSegment, 3996}, 4);
      MoveFromScreen({Video().VideoSegment, 3996}, in, 4);
      MoveToScreen(out, {Video().VideoSegment, 4000}, 4);
      pc::Current().set_bus_trace(nullptr);
    });
    std::vector<uint16_t> offsets;
    for (const BusEvent& e : trace)
      if (e.kind == BusEvent::MemRead || e.kind == BusEvent::MemWrite) offsets.push_back(e.offset);
    // Two writes, then two reads of the same cells. The filter above leaves out the port and
    // interrupt events of mode 3, so one list serves both modes.
    EXPECT_EQ(offsets, (std::vector<uint16_t>{3996, 3998, 3996, 3998}));
    EXPECT_EQ(h.Row(25).substr(78), "ab");
    // The first two cells come back as the preceding MoveToScreen wrote them; the last two keep
    // what the array held before the call.
    EXPECT_EQ(in[0], (Cell{'a', 1}));
    EXPECT_EQ(in[1], (Cell{'b', 2}));
    EXPECT_EQ(in[2], (Cell{'y', 9})) << "a cell past the screen is not read";
    EXPECT_EQ(in[3], (Cell{'z', 9}));
  }
}

// --- whole screen -----------------------------------------------------------

class SaveRestoreTest : public ::testing::TestWithParam<uint8_t> {};

TEST_P(SaveRestoreTest, GivesBackEveryCellAndLeavesTheCursorWhereTheChangesPutIt) {
  host::Headless h(testing::InMode(GetParam()));
  const ScreenImage pattern = Pattern();
  ScreenImage saved{};
  RunOnFilledScreen(h, [&] {
    for (int i = 0; i < ScreenCells; ++i)
      pc::PokeW(Video().VideoSegment, static_cast<uint16_t>(2 * i), Word(pattern[i]));
    SaveScreen(saved);
    // Changes of every kind: direct cells, a box, console text and cursor.
    WriteAt(1, 1, Rep("#", 255), 15, 4);
    DoubleBox(10, 10, 40, 20, 14, 1);
    // With the window set to the whole screen, GotoXY counts from the screen's corner, and the
    // cursor can be compared with the host's coordinates below.
    pc::crt::Window(1, 1, 80, 25);
    pc::crt::GotoXY(30, 22);
    pc::crt::Write("console text");
    RestoreScreen(saved);
  });
  EXPECT_EQ(saved, pattern);
  for (int i = 0; i < ScreenCells; ++i) {
    // Turns the cell's index back into a column and row from 1: index 81 is column 2 of row 2.
    const int x = i % 80 + 1, y = i / 80 + 1;
    ASSERT_EQ((Cell{h.Char(x, y), h.Attr(x, y)}), pattern[i]) << "cell (" << x << ", " << y << ")";
  }
  // The 12 characters of the console text move the cursor from column 30 to 42. RestoreScreen
  // brings back cells only, so it stays there.
  EXPECT_EQ(h.CursorX(), 42);
  EXPECT_EQ(h.CursorY(), 22);
}

TEST_P(SaveRestoreTest, GivesBackTheCharactersBeyondCodePage437) {
  host::Headless h(testing::InMode(GetParam()));
  ScreenImage saved{};
  std::vector<char32_t> typed;
  RunOnFilledScreen(h, [&] {
    pc::crt::GotoXY(21, 6);
    for (const char32_t c : {U'Ж', U'и', U'中'}) pc::crt::WriteCode(c, '?', c == U'中' ? 2 : 1);
    const char32_t* plane = pc::Current().screen_codes();
    // A copy, since the pointer leads to the machine's live plane, which the box and the mode
    // change go on to alter.
    typed.assign(plane, plane + ScreenCells);
    SaveScreen(saved);
    // As the help panel goes over the screen and away again.
    DoubleBox(10, 1, 40, 20, 14, 1);
    pc::crt::TextMode(pc::crt::LastMode());
    RestoreScreen(saved);
  });
  EXPECT_EQ(saved.Codes[5 * 80 + 20], U'Ж');
  // The right half of the wide character, at column 24, holds the same code with the WideRightHalf
  // mark. Saving must keep that mark, or the restored plane would differ.
  EXPECT_EQ(saved.Codes[5 * 80 + 23], pc::WideRightHalf | U'中');
  const char32_t* plane = h.machine().screen_codes();
  EXPECT_EQ(std::vector<char32_t>(plane, plane + ScreenCells), typed);
  EXPECT_EQ(h.Char(21, 6), '?');
  // Column 25 is the first one after the wide character and must still hold the filler.
  EXPECT_EQ(h.Char(25, 6), '.');
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveRestoreTest, ::testing::Values(3, 7), [](const auto& info) {
  // std::to_string takes the uint8_t as a number, so the suffix is the digit 3 or 7 and not a
  // control character, which a test name may not contain.
  return std::string("mode_").append(std::to_string(info.param));
});

// --- cursor shape -----------------------------------------------------------

struct CursorCase {
  std::string name;
  uint8_t mode;
  std::function<void()> run;
  // The first and last scan line of the cursor; bit 20h in the start hides it.
  uint8_t start, end;
  friend std::ostream& operator<<(std::ostream& os, const CursorCase& c) { return os << c.name; }
};

// Gives the cursor a shape that neither routine sets.
void OddShape() {
  pc::Registers r;
  r.set_ah(0x01);
  r.set_ch(0x02);
  r.set_cl(0x0F);
  pc::Intr(0x10, r);
}

class CursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorTest, SetsTheFixedShape) {
  const CursorCase& c = GetParam();
  host::Headless h(testing::InMode(c.mode));
  RunOnFilledScreen(h, [&] {
    OddShape();
    c.run();
  });
  EXPECT_EQ(h.machine().cursor_start(), c.start);
  EXPECT_EQ(h.machine().cursor_end(), c.end);
  EXPECT_EQ(h.CursorVisible(), (c.start & 0x20) == 0);
}

// Showing gives the adapter's fixed lines, 6 to 7 in mode 3 and 12 to 13 in mode 7. The
// hide-then-show cases make sure that the hidden bit is gone afterwards and that the odd shape set
// beforehand does not come back.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CursorTest,
    ::testing::Values(
        CursorCase{"colour hide", 3, HideCursor, 0x20, 0x20},
        CursorCase{"colour show", 3, ShowCursor, 0x06, 0x07},
        CursorCase{"colour hide then show", 3, [] { HideCursor(), ShowCursor(); }, 0x06, 0x07},
        CursorCase{"mono hide", 7, HideCursor, 0x20, 0x20},
        CursorCase{"mono show", 7, ShowCursor, 0x0C, 0x0D},
        CursorCase{"mono hide then show", 7, [] { HideCursor(), ShowCursor(); }, 0x0C, 0x0D}),
    support::ByPrinting());

TEST(Regs, EveryVideoBiosCallStartsFromAZeroedRecord) {
  const std::vector<std::pair<const char*, void (*)()>> calls = {
      {"DetectVideo", DetectVideo}, {"HideCursor", HideCursor}, {"ShowCursor", ShowCursor}};
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    host::Headless h;
    pc::Registers after;
    RunOnFilledScreen(h, [&] {
      // Every register starts as FFFFh, so one that the routine neither cleared nor set would
      // still show it after the call.
      Video().Regs = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
      call();
      // Taken right after the call, before anything else can use the shared record.
      after = Video().Regs;
    });
    // None of these functions gives anything back in DX or the index and
    // segment registers, nor in BL.
    EXPECT_EQ(after.dx, 0);
    EXPECT_EQ(after.bp, 0);
    EXPECT_EQ(after.si, 0);
    EXPECT_EQ(after.di, 0);
    EXPECT_EQ(after.ds, 0);
    EXPECT_EQ(after.es, 0);
    EXPECT_EQ(after.bl(), 0);
  }
}

}  // namespace
}  // namespace screen
