/*
 * Checks the text console by what it leaves in video memory, in the cursor position and in the
 * current attribute. Most tests share a fixture that clears a small coloured window on a dotted
 * screen, so a write that strays outside shows up against the dots. The start-up tests build their
 * own machine state instead, because they must set the mode or the cell under the cursor before
 * Startup runs. Window coordinates count from 1 at the window's corner, whereas the machine's
 * cursor counts from 0 at the screen's corner.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "pc/crt.h"
#include "pc/video.h"
#include "tests/support/cases.h"

namespace pc {
namespace {

using namespace std::string_literals;
using testing::MachineTest;

// A console on a screen filled with dots in 70h, with the 10 by 4 window of
// columns 11 to 20, rows 3 to 6 cleared in 1Fh. The tests look at the window
// with a border of one cell, columns 10 to 21 and rows 2 to 7.
class ConsoleTest : public MachineTest {
 protected:
  ConsoleTest() {
    // Startup has to come before the fill: it takes its normal attribute from the cell under the
    // cursor, which would then be 70h instead of the 07h that TextModes expects.
    crt::Startup();
    // A cell is a word with the character in the low byte and the attribute in the high byte, so
    // 702Eh is '.' in 70h. The 80 by 25 screen has 2000 of them.
    for (uint16_t cell = 0; cell < 2000; ++cell) PokeW(ColorSegment, cell * 2, 0x702E);
    crt::Window(11, 3, 20, 6);
    crt::SetTextAttr(0x1F);
    crt::ClrScr();
  }

  // Rows 0 and 5 of the result and the first and last character of each row are the border. The
  // window's cell (1, 1) is therefore at [1][1]. Attributes are not included and need AttrAt.
  std::vector<std::string> Area() const {
    std::vector<std::string> rows;
    for (int y = 2; y <= 7; ++y) {
      std::string row;
      for (int x = 10; x <= 21; ++x) row += static_cast<char>(CharAt(x, y));
      rows.push_back(row);
    }
    return rows;
  }
};

struct WriteCase {
  const char* name;
  std::string text;
  std::vector<std::string> area;  // columns 10..21, rows 2..7
  // The cursor after the write, relative to the window.
  int where_x, where_y;
  friend std::ostream& operator<<(std::ostream& os, const WriteCase& c) { return os << c.name; }
};

class ConsoleWrite : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWrite, FollowsTheConsoleRules) {
  const WriteCase& c = GetParam();
  crt::Write(c.text);
  EXPECT_EQ(Area(), c.area);
  EXPECT_EQ(crt::WhereX(), c.where_x);
  EXPECT_EQ(crt::WhereY(), c.where_y);
}

// The window is 10 wide, so in the second case the tenth digit already moves the cursor to row 2,
// and "\r\n" goes on to row 3, where x lands. On the bottom row the same wrap scrolls, which puts
// the digits on row 3 with the cursor at (1, 4). The text with a zero byte needs the s suffix,
// since a plain literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleWrite,
    ::testing::Values(WriteCase{"glyphs_move_the_cursor_right",
                                "abc",
                                {"............", ".abc       .", ".          .", ".          .",
                                 ".          .", "............"},
                                4,
                                1},
                      WriteCase{"the_last_column_wraps_at_once_so_a_line_end_leaves_an_empty_row",
                                "0123456789\r\nx",
                                {"............", ".0123456789.", ".          .", ".x         .",
                                 ".          .", "............"},
                                2,
                                3},
                      WriteCase{"a_line_feed_on_the_bottom_row_scrolls_the_window_alone",
                                "1\r\n2\r\n3\r\n4\r\n5",
                                {"............", ".2         .", ".3         .", ".4         .",
                                 ".5         .", "............"},
                                2,
                                4},
                      WriteCase{"a_wrap_on_the_bottom_row_scrolls_at_once",
                                "\n\n\n0123456789",
                                {"............", ".          .", ".          .", ".0123456789.",
                                 ".          .", "............"},
                                1,
                                4},
                      WriteCase{"a_line_feed_keeps_the_column",
                                "ab\ncd",
                                {"............", ".ab        .", ".  cd      .", ".          .",
                                 ".          .", "............"},
                                5,
                                2},
                      WriteCase{"a_carriage_return_goes_to_the_first_column",
                                "abc\rX",
                                {"............", ".Xbc       .", ".          .", ".          .",
                                 ".          .", "............"},
                                2,
                                1},
                      WriteCase{"a_backspace_moves_left_and_erases_nothing",
                                "abc\b\bX",
                                {"............", ".aXc       .", ".          .", ".          .",
                                 ".          .", "............"},
                                3,
                                1},
                      WriteCase{"a_backspace_stops_at_the_first_column",
                                "a\r\nb\b\b\bc",
                                {"............", ".a         .", ".c         .", ".          .",
                                 ".          .", "............"},
                                2,
                                2},
                      WriteCase{"other_control_bytes_are_glyphs",
                                "\x01\t\x1A\0\x1B"s,
                                {"............", ".\x01\t\x1A\0\x1B     ."s, ".          .",
                                 ".          .", ".          .", "............"},
                                6,
                                1}),
    support::ByName());

TEST_F(ConsoleTest, ScrollingFillsTheNewRowInTheCurrentAttributeAndMovesOnlyTheWindow) {
  crt::Write("top");
  crt::SetTextAttr(0x2E);
  // Three line ends lead from window row 1 to row 4, where "last" is written. The fourth scrolls,
  // so "last" moves from screen row 6 to row 5 and row 6 is new.
  crt::Write("\r\n\r\n\r\nlast\r\n");
  // The row that held "top" is gone; the others moved up with their colours.
  EXPECT_EQ(CharAt(11, 3), ' ');
  // This blank was cleared in 1Fh by the fixture and only moved up, so it keeps that colour
  // although 2Eh is current.
  EXPECT_EQ(AttrAt(11, 3), 0x1F);
  EXPECT_EQ(CharAt(11, 5), 'l');
  EXPECT_EQ(AttrAt(11, 5), 0x2E);
  for (int x = 11; x <= 20; ++x) {
    EXPECT_EQ(CharAt(x, 6), ' ') << x;
    EXPECT_EQ(AttrAt(x, 6), 0x2E) << x;
  }
  // Left, right, above and below the window nothing moved.
  for (int y = 1; y <= 25; ++y) {
    EXPECT_EQ(AttrAt(10, y), 0x70) << y;
    EXPECT_EQ(AttrAt(21, y), 0x70) << y;
  }
  // One column is enough here, as the loop above covers only the cells to the left and right.
  EXPECT_EQ(AttrAt(15, 2), 0x70);
  EXPECT_EQ(AttrAt(15, 7), 0x70);
}

TEST_F(ConsoleTest, TheBellBeepsAndShowsNothing) {
  crt::Write("a\ab");
  // The bell must reach the host exactly once and take no cell, so b follows a directly and the
  // cursor ends at column 3.
  EXPECT_EQ(host_.beeps, 1);
  EXPECT_EQ(Area()[1], ".ab        .");
  EXPECT_EQ(crt::WhereX(), 3);
}

TEST_F(ConsoleTest, GlyphsTakeTheCurrentAttribute) {
  crt::SetTextAttr(0x4E);
  crt::Write('Z');
  EXPECT_EQ(AttrAt(11, 3), 0x4E);
  // The next cell still has the fixture's attribute: setting an attribute affects later writes and
  // recolours nothing.
  EXPECT_EQ(AttrAt(12, 3), 0x1F);
}

TEST_F(ConsoleTest, ClearingFillsTheWindowOnlyAndHomesTheCursor) {
  crt::Write("abc\r\ndef");
  crt::SetTextAttr(0x30);
  crt::ClrScr();
  for (int y = 3; y <= 6; ++y)
    for (int x = 11; x <= 20; ++x) {
      EXPECT_EQ(CharAt(x, y), ' ');
      EXPECT_EQ(AttrAt(x, y), 0x30);
    }
  EXPECT_EQ(Area()[0], "............");
  EXPECT_EQ(Area()[5], "............");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);
  // The window's first cell is screen column 11, row 3, which is 10 and 2 when counted from 0.
  EXPECT_EQ(machine_.cursor_col(), 10);
  EXPECT_EQ(machine_.cursor_row(), 2);
}

struct NumberCase {
  long number;
  std::string shown;
};

TEST_F(ConsoleTest, NumbersAreDecimalWithoutPadding) {
  for (const NumberCase& c :
       {NumberCase{0, "0"}, NumberCase{7, "7"}, NumberCase{3500, "3500"}, NumberCase{-12, "-12"}}) {
    // Without clearing, digits of the previous number could stand where the blank after the next
    // one is expected.
    crt::ClrScr();
    crt::Write(c.number);
    // Compares one cell more than the number has, starting after the border dot. For 3500 that is
    // "3500 ", and the cursor must be at column 5.
    EXPECT_EQ(Area()[1].substr(1, c.shown.size() + 1), c.shown + " ") << c.number;
    EXPECT_EQ(crt::WhereX(), c.shown.size() + 1) << c.number;
  }
}

TEST_F(ConsoleTest, WriteLnEndsTheLine) {
  crt::WriteLn("ab");
  // An empty WriteLn still moves down a row, so c lands on the third row and leaves the second
  // blank.
  crt::WriteLn();
  crt::Write("c");
  EXPECT_EQ(Area()[1], ".ab        .");
  EXPECT_EQ(Area()[2], ".          .");
  EXPECT_EQ(Area()[3], ".c         .");
}

TEST_F(ConsoleTest, TheCursorIsTheBiosCursor) {
  Registers r;
  // Function 02h of interrupt 10h sets the cursor, with row and column counted from 0. Screen
  // column 14 is 14 - 11 + 1 = 4 in the window, and screen row 5 is 5 - 3 + 1 = 3.
  r.set_ah(0x02);
  r.set_dh(4);   // screen row 5
  r.set_dl(13);  // screen column 14
  Intr(0x10, r);
  EXPECT_EQ(crt::WhereX(), 4);
  EXPECT_EQ(crt::WhereY(), 3);
  crt::Write("q");
  EXPECT_EQ(CharAt(14, 5), 'q');
  // Cleared so that the row and column checked below come from function 03h and are not left over
  // from the first call.
  r = {};
  r.set_ah(0x03);
  Intr(0x10, r);
  EXPECT_EQ(r.dl(), 14);
  EXPECT_EQ(r.dh(), 4);
}

// --- colours ---

enum class ColourOp { Text, Background };

// The attribute before and after one call. Its low four bits are the foreground, bits 4 to 6 the
// background, and bit 7 is set or cleared by TextColor alone.
struct ColourCase {
  uint8_t before;
  ColourOp op;
  uint8_t n;
  uint8_t after;
  friend std::ostream& operator<<(std::ostream& os, const ColourCase& c) {
    return os << std::hex << "attr " << int(c.before)
              << (c.op == ColourOp::Text ? " TextColor " : " TextBackground ") << std::dec
              << int(c.n);
  }
};

class Colours : public ConsoleTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(Colours, SetTheirPartOfTheAttribute) {
  const ColourCase& c = GetParam();
  crt::SetTextAttr(c.before);
  if (c.op == ColourOp::Text)
    crt::TextColor(c.n);
  else
    crt::TextBackground(c.n);
  EXPECT_EQ(crt::TextAttr(), c.after);
}

// TextColor(20) on 17h: 20 mod 16 is 4, the background 1 stays, and 20 is above 15, so bit 7 is
// set and the result is 94h. TextBackground(12) on 1Eh: 12 mod 8 is 4, which gives 4Eh.
INSTANTIATE_TEST_SUITE_P(
    Attributes, Colours,
    ::testing::Values(
        // The foreground is n mod 16, bit 7 says whether n was above 15.
        ColourCase{0x17, ColourOp::Text, 14, 0x1E}, ColourCase{0x17, ColourOp::Text, 15, 0x1F},
        ColourCase{0x17, ColourOp::Text, 16, 0x90}, ColourCase{0x17, ColourOp::Text, 20, 0x94},
        ColourCase{0x9E, ColourOp::Text, 4, 0x14}, ColourCase{0x00, ColourOp::Text, 255, 0x8F},
        // The background is n mod 8; foreground and bit 7 stay.
        ColourCase{0x9E, ColourOp::Background, 2, 0xAE},
        ColourCase{0x1E, ColourOp::Background, 12, 0x4E},
        ColourCase{0x7F, ColourOp::Background, 0, 0x0F},
        ColourCase{0x04, ColourOp::Background, 1, 0x14}),
    support::ByPrinting());

// --- the window ---

struct WindowCase {
  uint8_t x1, y1, x2, y2;
  // False when the call must be ignored as a whole, leaving both window and cursor unchanged.
  bool taken;
  friend std::ostream& operator<<(std::ostream& os, const WindowCase& c) {
    return os << "Window(" << int(c.x1) << "," << int(c.y1) << "," << int(c.x2) << "," << int(c.y2)
              << ")";
  }
};

class Windows : public ConsoleTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(Windows, AreTakenOnlyWhenOnTheScreenAndInOrder) {
  const WindowCase& c = GetParam();
  // Puts the cursor away from the window's corner, at screen column 13, row 4, so that a move and
  // a refusal can be told apart.
  crt::GotoXY(3, 2);
  crt::Window(c.x1, c.y1, c.x2, c.y2);
  if (c.taken) {
    // The cursor goes to the new window's top-left cell.
    EXPECT_EQ(machine_.cursor_col(), c.x1 - 1);
    EXPECT_EQ(machine_.cursor_row(), c.y1 - 1);
    EXPECT_EQ(crt::WhereX(), 1);
    EXPECT_EQ(crt::WhereY(), 1);
  } else {
    // The old window and cursor stand.
    EXPECT_EQ(machine_.cursor_col(), 12);
    EXPECT_EQ(machine_.cursor_row(), 3);
    // Reaching (10, 4) shows that the old window still has its full size: its last cell is screen
    // column 20, row 6, or 19 and 5 counted from 0.
    crt::GotoXY(10, 4);
    EXPECT_EQ(machine_.cursor_col(), 19);
    EXPECT_EQ(machine_.cursor_row(), 5);
  }
}

// A window of a single cell is valid, even in the screen's last corner. The refused ones each
// break one rule by one: left past right, top past bottom, a 0, column 81 or row 26.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, Windows,
    ::testing::Values(WindowCase{1, 1, 80, 25, true}, WindowCase{20, 5, 60, 20, true},
                      WindowCase{5, 5, 5, 5, true}, WindowCase{80, 25, 80, 25, true},
                      WindowCase{21, 5, 20, 20, false}, WindowCase{1, 6, 80, 5, false},
                      WindowCase{0, 1, 80, 25, false}, WindowCase{1, 0, 80, 25, false},
                      WindowCase{1, 1, 81, 25, false}, WindowCase{1, 1, 80, 26, false}),
    support::ByPrinting());

struct GotoCase {
  uint8_t x, y;
  bool taken;
  friend std::ostream& operator<<(std::ostream& os, const GotoCase& c) {
    return os << "GotoXY(" << int(c.x) << "," << int(c.y) << ")";
  }
};

class Gotos : public ConsoleTest, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(Gotos, MoveOnlyInsideTheWindow) {
  const GotoCase& c = GetParam();
  // A known start other than (1, 1), so a refused move to a bad position cannot be mistaken for a
  // jump to the corner.
  crt::GotoXY(2, 2);
  crt::GotoXY(c.x, c.y);
  EXPECT_EQ(crt::WhereX(), c.taken ? c.x : 2);
  EXPECT_EQ(crt::WhereY(), c.taken ? c.y : 2);
}

// (10, 4) is the last cell of the window, and (11, 1) and (1, 5) lie just past it. (70, 20) is on
// the screen but outside the window, so it is the window that sets the limit.
INSTANTIATE_TEST_SUITE_P(Positions, Gotos,
                         ::testing::Values(GotoCase{1, 1, true}, GotoCase{10, 4, true},
                                           GotoCase{11, 1, false}, GotoCase{1, 5, false},
                                           GotoCase{0, 1, false}, GotoCase{1, 0, false},
                                           GotoCase{70, 20, false}),
                         support::ByPrinting());

// --- text modes ---

struct TextModeCase {
  // The mode passed to TextMode; bios_mode is what the machine and LastMode must both report
  // afterwards, and segment is where the cleared text is looked for.
  uint16_t asked;
  uint8_t bios_mode;
  uint16_t segment;
  friend std::ostream& operator<<(std::ostream& os, const TextModeCase& c) {
    return os << "TextMode(" << std::hex << c.asked << ")";
  }
};

class TextModes : public ConsoleTest, public ::testing::WithParamInterface<TextModeCase> {};

TEST_P(TextModes, ClearTheScreenAndResetWindowAndAttribute) {
  const TextModeCase& c = GetParam();
  // Attribute and screen are changed first, so that the checks below can pass only if TextMode
  // resets them.
  crt::SetTextAttr(0x4F);
  crt::Write("xyz");
  crt::TextMode(c.asked);

  EXPECT_EQ(machine_.video_mode(), c.bios_mode);
  EXPECT_EQ(crt::LastMode(), c.bios_mode);
  EXPECT_EQ(crt::TextAttr(), 0x07);  // the normal attribute of the start-up
  // 0720h is a blank in attribute 07h. The 40-column cases expect the same 2000 cells, and below
  // the same 80 by 25 window.
  for (uint16_t cell = 0; cell < 2000; ++cell)
    ASSERT_EQ(PeekW(c.segment, cell * 2), 0x0720) << cell;
  // The whole screen is the window again.
  crt::GotoXY(80, 25);
  EXPECT_EQ(machine_.cursor_col(), 79);
  EXPECT_EQ(machine_.cursor_row(), 24);
}

// Bits above the low byte must not survive into LastMode: 0104h ends as 3, just as 4 does, and
// adding Font8x8 to CO80 still gives 3.
INSTANTIATE_TEST_SUITE_P(Modes, TextModes,
                         ::testing::Values(TextModeCase{crt::BW40, 0, ColorSegment},
                                           TextModeCase{crt::CO40, 1, ColorSegment},
                                           TextModeCase{crt::BW80, 2, ColorSegment},
                                           TextModeCase{crt::CO80, 3, ColorSegment},
                                           TextModeCase{crt::Mono, 7, MonoSegment},
                                           TextModeCase{4, 3,
                                                        ColorSegment},  // graphics modes become 3
                                           TextModeCase{0x13, 3, ColorSegment},
                                           TextModeCase{crt::CO80 + crt::Font8x8, 3, ColorSegment},
                                           TextModeCase{0x0104, 3, ColorSegment}),
                         support::ByPrinting());

// --- start-up ---

struct StartupCase {
  const char* name;
  uint8_t mode;
  // Poked into video memory before Startup runs; normal is the attribute Startup must derive from
  // it.
  uint8_t attr_under_cursor;
  uint16_t last_mode;
  uint8_t normal;
  friend std::ostream& operator<<(std::ostream& os, const StartupCase& c) { return os << c.name; }
};

class Startup : public MachineTest, public ::testing::WithParamInterface<StartupCase> {
 protected:
  // GetParam is static, so it can be used here to choose the machine's mode while the bases are
  // still being built. Startup is not called yet, since the test has to prepare the screen first.
  Startup() : MachineTest(GetParam().mode) {}
};

TEST_P(Startup, KeepsATextModeAndTakesTheAttributeUnderTheCursor) {
  const StartupCase& c = GetParam();
  Registers r;
  r.set_ah(0x02);
  r.set_dh(11);
  r.set_dl(39);
  Intr(0x10, r);
  // The byte offset of the attribute at row 11, column 39: (880 + 39) * 2 is the cell's character,
  // and 1 more is its attribute, 1839.
  const uint16_t cell = (11 * 80 + 39) * 2 + 1;
  PokeB(machine_.video_segment(), cell, c.attr_under_cursor);
  PokeB(machine_.video_segment(), cell + 2, 0x5A);  // the cell beside it is not looked at

  crt::Startup();

  EXPECT_EQ(crt::LastMode(), c.last_mode);
  EXPECT_EQ(machine_.video_mode(), c.last_mode);
  EXPECT_EQ(crt::TextAttr(), c.normal);
  // With the current attribute at 0, the value found after TextMode can only come from the one
  // Startup stored.
  crt::SetTextAttr(0x00);
  crt::TextMode(crt::LastMode());
  EXPECT_EQ(crt::TextAttr(), c.normal);  // the normal attribute comes back with a mode switch
}

// 9Eh loses bit 7 and becomes 1Eh, while 70h in mono has no such bit and stays. From mode 13h the
// switch to 3 clears the screen, so the poked 9Eh is gone and the cell under the cursor gives 07h.
INSTANTIATE_TEST_SUITE_P(
    Modes, Startup,
    ::testing::Values(StartupCase{"colour_keeps_its_attribute", 3, 0x1E, 3, 0x1E},
                      StartupCase{"the_blink_bit_is_cleared", 3, 0x9E, 3, 0x1E},
                      StartupCase{"mono_is_kept", 7, 0x70, 7, 0x70},
                      StartupCase{"forty_columns_are_kept", 1, 0x0F, 1, 0x0F},
                      StartupCase{"a_graphics_mode_switches_to_3_and_its_clear_screen", 0x13, 0x9E,
                                  3, 0x07}),
    support::ByName());

// Builds its own machine because ConsoleTest would already have narrowed the window.
TEST(StartupWindow, IsTheWholeScreen) {
  testing::FakeHost host;
  Machine m(host);
  host.machine = &m;
  // Declared last and so destroyed first, while the machine it refers to still exists.
  ScopedMachine installed(m);
  crt::Startup();
  crt::GotoXY(80, 25);
  EXPECT_EQ(crt::WhereX(), 80);
  EXPECT_EQ(crt::WhereY(), 25);
  // Writing into the screen's last cell scrolls the whole screen.
  PokeW(ColorSegment, 0, 0x0741);
  crt::Write("z");
  // z was written to the last cell of row 25 and scrolled up to the last cell of row 24. That row
  // ends at byte 24 * 160, so its last cell is 2 bytes before.
  EXPECT_EQ(PeekW(ColorSegment, 24 * 160 - 2), 0x077A);
  // The 'A' poked into the top row has scrolled out, and the blank row below it has taken its
  // place.
  EXPECT_EQ(PeekW(ColorSegment, 0), 0x0720);
}

}  // namespace
}  // namespace pc
