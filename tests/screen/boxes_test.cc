/*
 * Checks which cells the pop-up, box, centred-text and frame routines write, and how they leave
 * the console. Most cases are a DrawCase: a drawing call, the attribute its cells must have and
 * the expected picture, all handed to CheckDrawing. In a picture a dot stands for a cell of the
 * filled background that must stay as it was, and an empty picture means that nothing may be
 * drawn. The console tests instead draw inside RunOnFilledScreen and then let Probe read back the
 * cursor, the attribute and the window.
 */
#include "screen/boxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/crt.h"
#include "screen/direct.h"
#include "screen_fixture.h"
#include "tests/support/cases.h"

namespace screen {
namespace {

namespace crt = pc::crt;
using testing::DrawCase;
using testing::Picture;
using testing::Rep;
using testing::RunOnFilledScreen;

// Neighbouring letters differ, so a text that starts one column off or loses a character at either
// end fails the comparison. The sequence starts again after 52 letters: Letters(79) ends in 'a',
// since 78 % 52 = 26.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[i % 52];
  return s;
}

// The lengths come in even and odd pairs because the centring halves the length and drops the
// remainder: 28 and 29 both start in column 40 - 14 = 26. The blanks around the two prompts count
// as part of their length.
const std::string T28 = Letters(28);
const std::string L29 = Letters(29);
const std::string T29 = "  Exit Program Now ?  (Y/N)  ";
const std::string T34 = Letters(34);
const std::string T35 = "  Save Words Before Exit ?  (Y/N)  ";

// A double box whose inside, row after row, is `inside`.
std::vector<std::string> Boxed(const std::vector<std::string>& inside) {
  // The width is counted in glyphs, as one box character takes several bytes in UTF-8. Only the
  // first row is measured, so `inside` must have at least one row and all its rows must be equally
  // wide.
  const int width = static_cast<int>(testing::Glyphs(inside.front()).size());
  std::vector<std::string> rows{"╔" + Rep("═", width) + "╗"};
  for (const std::string& r : inside) rows.push_back("║" + r + "║");
  rows.push_back("╚" + Rep("═", width) + "╝");
  return rows;
}

// The pop-ups: Fg 14 on Bg 4 throughout.
constexpr uint8_t Pop = 0x4E;
void Popup(uint8_t row, const std::string& text, uint8_t above, uint8_t below) {
  PopupMessage(row, text, 14, 4, above, below);
}

class PopupTest : public ::testing::TestWithParam<DrawCase> {};
TEST_P(PopupTest, DrawsTheGeometryOfTheBox) {
  testing::CheckDrawing(GetParam());
}

// The text starts in column 40 - length / 2 and the left border stands one column before it. For
// 77 characters that is column 2, with borders in 1 and 79; for 78 the text starts in column 1,
// the border would need column 0, and no box is drawn. For 80 the text itself would start in
// column 0, so nothing appears. A blank row starts under the left border and is one cell longer
// than the text: 29 characters give 30 blanks in columns 25 to 54, which shows only where no
// border covers the first one.
INSTANTIATE_TEST_SUITE_P(
    Popups, PopupTest,
    ::testing::Values(
        DrawCase{"28 characters",
                 [] { Popup(12, T28, 1, 1); },
                 Pop,
                 {25, 10, Boxed({Rep(" ", 28), T28, Rep(" ", 28)})}},
        DrawCase{"29 characters",
                 [] { Popup(12, T29, 1, 1); },
                 Pop,
                 {25, 10, Boxed({Rep(" ", 29), T29, Rep(" ", 29)})}},
        DrawCase{"29 characters, two blank rows above and below",
                 [] { Popup(12, T29, 2, 2); },
                 Pop,
                 {25, 9, Boxed({Rep(" ", 29), Rep(" ", 29), T29, Rep(" ", 29), Rep(" ", 29)})}},
        DrawCase{"34 characters",
                 [] { Popup(12, T34, 1, 1); },
                 Pop,
                 {22, 10, Boxed({Rep(" ", 34), T34, Rep(" ", 34)})}},
        DrawCase{"35 characters",
                 [] { Popup(12, T35, 1, 1); },
                 Pop,
                 {22, 10, Boxed({Rep(" ", 35), T35, Rep(" ", 35)})}},
        DrawCase{"one character without blank rows",
                 [] { Popup(12, "x", 0, 0); },
                 Pop,
                 {39, 11, {"╔═╗", "║x║", "╚═╝"}}},
        DrawCase{"76 characters reach column 78",
                 [] { Popup(12, Letters(76), 1, 1); },
                 Pop,
                 {1, 10, Boxed({Rep(" ", 76), Letters(76), Rep(" ", 76)})}},
        DrawCase{"77 characters reach column 79",
                 [] { Popup(12, Letters(77), 1, 1); },
                 Pop,
                 {1, 10, Boxed({Rep(" ", 77), Letters(77), Rep(" ", 77)})}},
        DrawCase{"78 characters: the text alone",
                 [] { Popup(12, Letters(78), 1, 1); },
                 Pop,
                 {1, 11, {".", Letters(78), "."}}},
        DrawCase{"79 characters: the text alone",
                 [] { Popup(12, Letters(79), 1, 1); },
                 Pop,
                 {1, 11, {".", Letters(79), "."}}},
        DrawCase{"80 characters: nothing", [] { Popup(12, Letters(80), 1, 1); }, Pop, {}},
        DrawCase{"300 characters: nothing", [] { Popup(12, Letters(300), 1, 1); }, Pop, {}},
        DrawCase{
            "520 characters, cut to 255: nothing", [] { Popup(12, Letters(520), 1, 1); }, Pop, {}},
        DrawCase{"row 1: the text and the blank row below, no box",
                 [] { Popup(1, T29, 1, 1); },
                 Pop,
                 {25, 1, {"." + T29 + ".", Rep(" ", 30) + "."}}},
        DrawCase{"row 25: the blank row above and the text, no box",
                 [] { Popup(25, T29, 1, 1); },
                 Pop,
                 {25, 24, {Rep(" ", 30) + ".", "." + T29 + "."}}},
        DrawCase{"an empty text: one blank cell in column 39 of each blank row",
                 [] { Popup(12, "", 1, 1); },
                 Pop,
                 {39, 10, {"..", " .", "..", " .", ".."}}}),
    support::ByPrinting());

// Colour 15 on background 1 is 1 * 16 + 15 = 1Fh; the box and repeat cases all pass these two
// numbers.
constexpr uint8_t Box = 0x1F;

class BoxTest : public ::testing::TestWithParam<DrawCase> {};
TEST_P(BoxTest, DrawsExactlyTheseCells) {
  testing::CheckDrawing(GetParam());
}

// The lambda takes the corners by value, because it runs long after this function has returned.
DrawCase Refused(std::string name, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  return {"refuses " + name, [=] { DoubleBox(x1, y1, x2, y2, 15, 1); }, Box, {}};
}

// A box needs at least one column and one row inside: corners 10 and 12 are accepted, 10 and 11
// refused. The repeat routines drop single cells instead of refusing the whole call, and their
// coordinates are bytes that wrap: three cells from column 255 fall on 255, 0 and 1, and only the
// last is on the screen. A run from column 79 writes 79 and 80 and must not go on in the next row.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxTest,
    ::testing::Values(
        DrawCase{"the smallest box keeps its centre",
                 [] { DoubleBox(10, 10, 12, 12, 15, 1); },
                 Box,
                 {9, 9, {".....", ".╔═╗.", ".║.║.", ".╚═╝.", "....."}}},
        DrawCase{"a box along the screen's edges, without a scroll",
                 [] { DoubleBox(1, 1, 80, 25, 15, 1); },
                 Box,
                 {1, 1, Boxed(std::vector<std::string>(23, Rep(".", 78)))}},
        Refused("a box one column apart", 10, 10, 11, 14),
        Refused("a box one row apart", 10, 10, 14, 11), Refused("column 0", 0, 10, 5, 15),
        Refused("column 81", 10, 10, 81, 15), Refused("row 0", 10, 0, 15, 5),
        Refused("row 26", 10, 10, 15, 26), Refused("right to left", 15, 10, 10, 15),
        Refused("bottom to top", 10, 15, 15, 10), Refused("a left edge of 255", 255, 10, 5, 15),
        DrawCase{"RepeatAcross stops at column 80",
                 [] { RepeatAcross(79, 5, 4, 15, 1, 'x'); },
                 Box,
                 {78, 5, {".xx", "..."}}},
        DrawCase{"RepeatAcross leaves columns 256 on as 0 on",
                 [] { RepeatAcross(255, 3, 3, 15, 1, 'x'); },
                 Box,
                 {1, 3, {"x."}}},
        DrawCase{"RepeatAcross of 0 cells", [] { RepeatAcross(10, 5, 0, 15, 1, 'x'); }, Box, {}},
        DrawCase{"RepeatDown stops at row 25",
                 [] { RepeatDown(5, 24, 4, 15, 1, 'y'); },
                 Box,
                 {5, 23, {".", "y", "y"}}},
        DrawCase{"RepeatDown leaves rows 256 on as 0 on",
                 [] { RepeatDown(5, 255, 3, 15, 1, 'y'); },
                 Box,
                 {5, 1, {"y", "."}}},
        DrawCase{"RepeatDown of 0 cells", [] { RepeatDown(5, 5, 0, 15, 1, 'y'); }, Box, {}}),
    support::ByPrinting());

class CenteredTest : public ::testing::TestWithParam<DrawCase> {};
TEST_P(CenteredTest, CentresOnColumn40) {
  testing::CheckDrawing(GetParam());
}

// The expected attribute 70h is colour 0 on background 7. The picture normally starts one column
// before the text so that its first dot proves the left edge: two characters start in column 40 -
// 1 = 39, hence the 38 in that case. For 79 the text already starts in column 1 and leaves no room
// for that dot.
DrawCase Centered(int length, Picture expect) {
  return {std::to_string(length) + " characters", [=] { WriteCentered(3, Letters(length), 0, 7); },
          0x70, expect};
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, CenteredTest,
    ::testing::Values(Centered(1, {39, 3, {".A."}}), Centered(2, {38, 3, {".AB."}}),
                      Centered(3, {38, 3, {".ABC."}}), Centered(28, {25, 3, {"." + T28 + "."}}),
                      Centered(29, {25, 3, {"." + L29 + "."}}),
                      Centered(79, {1, 3, {Letters(79) + "."}}), Centered(80, {}), Centered(81, {}),
                      Centered(200, {}), Centered(300, {}),
                      // Cut to 255 first: uncut, 40 - 260 would wrap to column 36.
                      Centered(520, {}), Centered(0, {})),
    support::ByPrinting());

// --- DrawFrame --------------------------------------------------------------

// Frames are drawn in red on the caller's blue background.
constexpr uint8_t Frame = 0x14;
// The attribute must be set before the call, since DrawFrame is given only a foreground. With 17h
// in force and a foreground of 4, the background nibble 1 is kept and the frame comes out in 14h.
void Draw(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, char style) {
  crt::SetTextAttr(0x17);
  DrawFrame(x1, y1, x2, y2, 4, style);
}

// These are the frames for the corners (2, 2) and (5, 5), which leave two columns and two rows
// inside. The mixed frame has double horizontal and single vertical lines; the cases below expect
// it for 'M' and also for bytes that are no style letter, such as 'x', a space and 0.
const std::vector<std::string> DoubleSmall{"╔══╗", "║..║", "║..║", "╚══╝"};
const std::vector<std::string> SingleSmall{"┌──┐", "│..│", "│..│", "└──┘"};
const std::vector<std::string> MixedSmall{"╒══╕", "│..│", "│..│", "╘══╛"};

// The case's name shows a style byte that is not a visible ASCII character
// in hex ("style 84h").
DrawCase Style(char style, std::vector<std::string> rows) {
  // Where char is signed, '\x84' is negative: it would fail the comparison with ' ' and be widened
  // to more hex digits than the two wanted in the name. The unsigned value avoids both.
  const auto byte = static_cast<unsigned char>(style);
  char name[16];
  if (byte == ' ')
    std::snprintf(name, sizeof name, "style Space");
  else if (byte > ' ' && byte < 0x7F)
    std::snprintf(name, sizeof name, "style %c", style);
  else
    std::snprintf(name, sizeof name, "style %02Xh", byte);
  return {name, [=] { Draw(2, 2, 5, 5, style); }, Frame, {2, 2, rows}};
}

// Width and height count the cells inside the frame, not the frame itself. For (20, 5)-(60, 20)
// they are 60 - 20 - 1 = 39 and 20 - 5 - 1 = 14. The glyphs must come in the order corners,
// vertical, horizontal, because they are picked by index.
std::vector<std::string> Framed(std::string_view lines, int width, int height) {
  const std::vector<std::string> g = testing::Glyphs(lines);  // ╔ ╗ ╚ ╝ ║ ═
  std::vector<std::string> rows{g[0] + Rep(g[5], width) + g[1]};
  for (int i = 0; i < height; ++i) rows.push_back(g[4] + Rep(".", width) + g[4]);
  rows.push_back(g[2] + Rep(g[5], width) + g[3]);
  return rows;
}

// The style is one that draws elsewhere in this suite, so an empty screen can only come from the
// coordinates.
DrawCase BadFrame(std::string name, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  return {"draws nothing for " + name, [=] { Draw(x1, y1, x2, y2, 'D'); }, Frame, {}};
}

class FrameTest : public ::testing::TestWithParam<DrawCase> {};
TEST_P(FrameTest, DrawsThroughTheConsole) {
  testing::CheckDrawing(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTest,
    ::testing::Values(DrawCase{"the help panel's frame",
                               [] { Draw(20, 5, 60, 20, 'D'); },
                               Frame,
                               {20, 5, Framed("╔╗╚╝║═", 39, 14)}},
                      Style('D', DoubleSmall), Style('d', DoubleSmall), Style('S', SingleSmall),
                      Style('s', SingleSmall), Style('M', MixedSmall), Style('x', MixedSmall),
                      Style(' ', MixedSmall), Style('\x84', MixedSmall), Style('\0', MixedSmall),
                      DrawCase{"a frame on the screen's edges, without a scroll",
                               [] { Draw(1, 1, 80, 25, 'S'); },
                               Frame,
                               {1, 1, Framed("┌┐└┘│─", 78, 23)}},
                      DrawCase{"a frame on the right edge",
                               [] { Draw(70, 3, 80, 8, 'D'); },
                               Frame,
                               {70, 3, Framed("╔╗╚╝║═", 9, 4)}},
                      BadFrame("a frame without an inside column", 10, 5, 11, 10),
                      BadFrame("a frame without an inside row", 10, 5, 20, 6),
                      BadFrame("column 0", 0, 5, 20, 10), BadFrame("column 81", 70, 5, 81, 10),
                      BadFrame("row 0", 10, 0, 20, 10), BadFrame("row 26", 10, 20, 20, 26),
                      BadFrame("right to left", 20, 5, 10, 10),
                      BadFrame("bottom to top", 10, 10, 20, 5)),
    support::ByPrinting());

// What the console is left with: the cursor (absolute, from 1), the
// attribute, and the window (absolute corners), found by moving the cursor.
struct ConsoleState {
  // The cases fill this struct by position, and all members are ints, so a changed order would
  // still compile and compare the wrong values.
  int x = 0, y = 0;
  int attr = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ConsoleState& s) {
    return os << "cursor (" << s.x << ", " << s.y << "), attribute " << std::hex << s.attr
              << std::dec << ", window (" << s.left << ", " << s.top << ")-(" << s.right << ", "
              << s.bottom << ")";
  }
};

// The cursor and the attribute have to be read first, because measuring the window moves the
// cursor. Probe does not put it back, so a caller that probes twice must place the cursor again in
// between.
ConsoleState Probe() {
  ConsoleState s;
  const pc::Machine& m = pc::Current();
  s.x = m.cursor_col() + 1;
  s.y = m.cursor_row() + 1;
  s.attr = crt::TextAttr();
  // GotoXY counts from the window's corner while the machine's cursor is absolute, so going to (1,
  // 1) reveals where the window starts.
  crt::GotoXY(1, 1);
  s.left = m.cursor_col() + 1;
  s.top = m.cursor_row() + 1;
  // Each loop tries the next column or row and stops when the cursor does not land there, which
  // means that the window has ended. The limits of 80 and 25 end the search on a full-screen
  // window.
  int width = 1, height = 1;
  while (width < 80 && (crt::GotoXY(width + 1, 1), crt::WhereX() == width + 1)) ++width;
  while (height < 25 && (crt::GotoXY(1, height + 1), crt::WhereY() == height + 1)) ++height;
  // For the window (3, 3)-(70, 20) the loops end with width 68 and height 18, which gives 3 + 68 -
  // 1 = 70 and 3 + 18 - 1 = 20.
  s.right = s.left + width - 1;
  s.bottom = s.top + height - 1;
  return s;
}

struct FrameConsoleCase {
  uint8_t x1, y1, x2, y2;
  ConsoleState after;
  friend std::ostream& operator<<(std::ostream& os, const FrameConsoleCase& c) {
    return os << "frame (" << int(c.x1) << ", " << int(c.y1) << ")-(" << int(c.x2) << ", "
              << int(c.y2) << ")";
  }
};

class FrameConsoleTest : public ::testing::TestWithParam<FrameConsoleCase> {};

TEST_P(FrameConsoleTest, LeavesTheWindowTheCursorAndTheColour) {
  const FrameConsoleCase& c = GetParam();
  host::Headless h;
  ConsoleState after;
  RunOnFilledScreen(h, [&] {
    // A window and a cursor of the caller's, which a refused frame keeps.
    crt::Window(3, 3, 70, 20);
    crt::GotoXY(5, 6);
    Draw(c.x1, c.y1, c.x2, c.y2, 'D');
    // The probe has to run inside the lambda, while the machine is still the current one.
    after = Probe();
  });
  EXPECT_EQ(after, c.after);
}

// In a window that starts at (3, 3), GotoXY(5, 6) is the absolute cell (7, 8). The attribute is
// the 17h that Draw sets before it calls DrawFrame.
constexpr ConsoleState Untouched{7, 8, 0x17, 3, 3, 70, 20};

// A drawn frame leaves its inside as the window, the cursor in the inside's first cell and the
// frame's attribute in force: (20, 5)-(60, 20) gives the window (21, 6)-(59, 19). A refused frame
// changes none of these.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameConsoleTest,
    ::testing::Values(FrameConsoleCase{20, 5, 60, 20, {21, 6, 0x14, 21, 6, 59, 19}},
                      FrameConsoleCase{1, 1, 80, 25, {2, 2, 0x14, 2, 2, 79, 24}},
                      FrameConsoleCase{2, 2, 5, 5, {3, 3, 0x14, 3, 3, 4, 4}},
                      FrameConsoleCase{70, 3, 80, 8, {71, 4, 0x14, 71, 4, 79, 7}},
                      FrameConsoleCase{10, 5, 11, 10, Untouched},
                      FrameConsoleCase{0, 5, 20, 10, Untouched},
                      FrameConsoleCase{70, 5, 81, 10, Untouched},
                      FrameConsoleCase{10, 20, 20, 26, Untouched},
                      FrameConsoleCase{20, 5, 10, 10, Untouched}),
    support::ByPrinting());

// The screen's last cell holds the corner in the console's colours on the
// monochrome adapter too, where the direct writer does not wait.
TEST(FrameCorner, TheLastCellIsTheCornerInTheFramesColoursInMode7) {
  testing::CheckDrawing(
      {"mode 7", [] { Draw(1, 1, 80, 25, 'D'); }, Frame, {1, 1, Framed("╔╗╚╝║═", 78, 23)}}, 7);
}

TEST(DirectRoutines, LeaveTheConsoleAsItWas) {
  host::Headless h;
  ConsoleState before, after;
  RunOnFilledScreen(h, [&] {
    // The window is smaller than the screen and the calls below draw outside it, so a routine that
    // went through the console would be held to the window or have to change it.
    crt::Window(3, 3, 70, 20);
    crt::GotoXY(5, 6);
    crt::SetTextAttr(0x1E);
    PopupMessage(12, T29, 15, 1, 2, 2);
    DoubleBox(1, 1, 80, 25, 14, 4);
    WriteCentered(1, "title", 0, 3);
    RepeatAcross(1, 25, 80, 0, 3, ' ');
    RepeatDown(80, 1, 25, 0, 3, ' ');
    after = Probe();
    // The first Probe has moved the cursor, so window and cursor are set up once more and probed
    // with no drawing in between. That second result is what the first one is compared with.
    crt::Window(3, 3, 70, 20);
    crt::GotoXY(5, 6);
    before = Probe();
  });
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace screen
