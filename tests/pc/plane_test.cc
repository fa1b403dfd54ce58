// The plane of characters beside page 0: what writes the console's
// characters there (crt::WriteCode) and what takes them away again.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"
#include "pc/crt.h"
#include "pc/video.h"
#include "tests/support/cases.h"

namespace pc {
namespace {

using testing::MachineTest;

constexpr char32_t Zhe = U'Ж';     // narrow, no byte of code page 437
constexpr char32_t Zhong = U'中';  // wide
constexpr char32_t Ri = U'日';     // wide
// A flag kept in the same entry as the character, so the right cell of 中 holds R | Zhong and still
// tells whose half it is.
constexpr char32_t R = WideRightHalf;

// A cell as a test names it: (x, y) from 1, the byte and the plane's entry.
struct Cell {
  int x, y;
  uint8_t ch;
  char32_t code;
  friend bool operator==(const Cell&, const Cell&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Cell& c) {
    return os << "(" << c.x << "," << c.y << ") '" << c.ch << "' " << std::hex
              << static_cast<uint32_t>(c.code);
  }
};

// On a blank screen in mode 3, the console's window the whole screen.
class PlaneTest : public MachineTest {
 protected:
  PlaneTest() { crt::Startup(); }

  // Takes screen coordinates, whatever window is set. The screen has two bytes a cell, the
  // character first, while the plane has one entry a cell. So (1, 2) is cell 80: byte 160 of the
  // screen, entry 80 of the plane.
  Cell At(int x, int y) const {
    const int cell = (y - 1) * ScreenCols + x - 1;
    return {x, y, machine_.screen()[cell * 2], machine_.screen_codes()[cell]};
  }
};

// One row of the table: run makes the writes on the fresh screen, then the cells and the cursor
// are compared. The cells are in screen coordinates but where_x and where_y count from the
// window's corner, so with a window at column 5 a cursor in its first column has where_x 1.
struct PlaneCase {
  const char* name;
  std::function<void()> run;
  std::vector<Cell> cells;
  int where_x, where_y;  // the console's cursor after, in its window
  friend std::ostream& operator<<(std::ostream& os, const PlaneCase& c) { return os << c.name; }
};

class PlaneRules : public PlaneTest, public ::testing::WithParamInterface<PlaneCase> {};

TEST_P(PlaneRules, HoldTheCharactersTheCellsShow) {
  const PlaneCase& c = GetParam();
  c.run();
  // A mismatch does not end the test, so one run reports each wrong cell and the cursor too.
  for (const Cell& cell : c.cells) EXPECT_EQ(At(cell.x, cell.y), cell);
  EXPECT_EQ(crt::WhereX(), c.where_x);
  EXPECT_EQ(crt::WhereY(), c.where_y);
}

// Writes at the cursor with '?' as the byte for the left cell and a width of 2.
void Wide(char32_t code) {
  crt::WriteCode(code, '?', 2);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PlaneRules,
    ::testing::Values(
        PlaneCase{"a_narrow_character_takes_one_cell",
                  [] { crt::WriteCode(Zhe, '?', 1); },
                  {{1, 1, '?', Zhe}, {2, 1, ' ', 0}},
                  2,
                  1},
        PlaneCase{"a_code_page_437_character_keeps_its_byte_beside_its_code",
                  [] { crt::WriteCode(U'é', 0x82, 1); },
                  {{1, 1, 0x82, U'é'}},
                  2,
                  1},
        PlaneCase{"a_wide_character_takes_two_cells_the_right_one_a_marked_space",
                  [] { Wide(Zhong); },
                  {{1, 1, '?', Zhong}, {2, 1, ' ', R | Zhong}, {3, 1, ' ', 0}},
                  3,
                  1},
        PlaneCase{"a_stand_in_byte_is_a_glyph_even_where_it_is_a_control_byte",
                  [] { crt::WriteCode(U'•', 0x07, 1); },
                  {{1, 1, 0x07, U'•'}},
                  2,
                  1},
        PlaneCase{"a_console_byte_over_the_left_half_erases_the_right",
                  [] {
                    Wide(Zhong);
                    // The cursor stands at column 3 after the wide character, so it has to go back
                    // to hit the left half.
                    crt::GotoXY(1, 1);
                    crt::Write('a');
                  },
                  {{1, 1, 'a', 0}, {2, 1, ' ', 0}},
                  2,
                  1},
        PlaneCase{"a_console_byte_over_the_right_half_erases_the_left",
                  [] {
                    // The left cell showed '?', so erasing it must reset its byte to a space as
                    // well as its code to 0.
                    Wide(Zhong);
                    crt::GotoXY(2, 1);
                    crt::Write('b');
                  },
                  {{1, 1, ' ', 0}, {2, 1, 'b', 0}},
                  3,
                  1},
        PlaneCase{"a_wide_character_over_the_right_half_of_another_erases_its_left",
                  [] {
                    Wide(Zhong);
                    crt::GotoXY(2, 1);
                    // Covers columns 2 and 3. Column 1 keeps a left half without its right one, so
                    // it is blanked, and the cursor ends at 2 + 2 = 4.
                    Wide(Ri);
                  },
                  {{1, 1, ' ', 0}, {2, 1, '?', Ri}, {3, 1, ' ', R | Ri}},
                  4,
                  1},
        PlaneCase{"a_wide_character_whose_right_half_lands_on_a_left_half_erases_it",
                  [] {
                    // 中 stands in columns 2 and 3, then 日 takes 1 and 2. Column 3 is not written
                    // by 日, yet it must lose its code because its left half is gone.
                    crt::GotoXY(2, 1);
                    Wide(Zhong);
                    crt::GotoXY(1, 1);
                    Wide(Ri);
                  },
                  {{1, 1, '?', Ri}, {2, 1, ' ', R | Ri}, {3, 1, ' ', 0}},
                  3,
                  1},
        PlaneCase{"a_direct_byte_on_a_character_erases_it_but_not_on_an_attribute",
                  [] {
                    // 中 fills cells 0 and 1, 日 cells 2 and 3. An odd offset is an attribute;
                    // offset 6 is the character of cell 3, so (3, 1) goes blank with it. Direct
                    // writes leave the cursor at 5.
                    Wide(Zhong);
                    Wide(Ri);
                    PokeB(ColorSegment, 1, 0x1F);  // the attribute of (1, 1)
                    PokeB(ColorSegment, 6, 'x');   // the right half of 日
                  },
                  {{1, 1, '?', Zhong}, {2, 1, ' ', R | Zhong}, {3, 1, ' ', 0}, {4, 1, 'x', 0}},
                  5,
                  1},
        PlaneCase{"a_direct_word_erases_the_cell_whose_character_it_writes",
                  [] {
                    Wide(Zhong);
                    Wide(Ri);
                    // A word is stored low byte first: 0x07 goes to offset 1 and 0x41, 'A', to
                    // offset 2. At an even offset, as in the next line, the low byte 0x42 is the
                    // character and 0x07 its attribute. Each write hits one half of a pair, and
                    // the other half goes blank.
                    PokeW(ColorSegment, 1, 0x4107);  // (1, 1)'s attribute, (2, 1)'s character
                    PokeW(ColorSegment, 4, 0x0742);  // (3, 1)
                  },
                  {{1, 1, ' ', 0}, {2, 1, 'A', 0}, {3, 1, 'B', 0}, {4, 1, ' ', 0}},
                  5,
                  1},
        PlaneCase{"a_wide_character_at_the_window_edge_starts_the_next_row",
                  [] {
                    crt::Window(1, 1, 10, 3);
                    crt::GotoXY(10, 1);
                    crt::Write('x');
                    // Writing 'x' in the last column wrapped the cursor, so it is put back. One
                    // column is too few for two halves, and the 'x' that stays shows that the
                    // skipped cell is left as it was.
                    crt::GotoXY(10, 1);
                    Wide(Zhong);
                  },
                  {{10, 1, 'x', 0}, {1, 2, '?', Zhong}, {2, 2, ' ', R | Zhong}},
                  3,
                  2},
        PlaneCase{"a_wide_character_in_the_last_two_columns_wraps_after_it",
                  [] {
                    crt::Window(1, 1, 10, 3);
                    // Columns 9 and 10 are just enough for both halves, so the character stays in
                    // this row and the cursor wraps at once.
                    crt::GotoXY(9, 1);
                    Wide(Zhong);
                  },
                  {{9, 1, '?', Zhong}, {10, 1, ' ', R | Zhong}, {1, 2, ' ', 0}},
                  1,
                  2},
        PlaneCase{"a_wide_character_right_of_the_window_starts_its_next_row",
                  [] {
                    crt::Window(1, 1, 10, 3);
                    Registers r;
                    r.set_ah(0x02);
                    // The video BIOS counts columns from 0 and knows nothing of the console's
                    // window. Columns 79 and 80 would have room for both halves, but they lie past
                    // the window's right edge at 10.
                    r.set_dl(78);  // column 79, outside the window
                    Intr(0x10, r);
                    Wide(Zhong);
                  },
                  {{79, 1, ' ', 0}, {80, 1, ' ', 0}, {1, 2, '?', Zhong}, {2, 2, ' ', R | Zhong}},
                  3,
                  2},
        PlaneCase{"a_window_one_column_wide_takes_a_wide_character_as_its_byte_alone",
                  [] {
                    // No row of this window can hold two halves, so moving to the next row would
                    // never help. The byte is written with no code, and the cursor wraps after one
                    // column to (1, 2) of the window, which is (5, 2) on the screen.
                    crt::Window(5, 1, 5, 3);
                    Wide(Zhong);
                  },
                  {{5, 1, '?', 0}, {6, 1, ' ', 0}, {5, 2, ' ', 0}},
                  1,
                  2},
        PlaneCase{"the_last_cells_of_the_screen_scroll_with_their_codes",
                  [] {
                    // Both halves fit in row 25, then the wrap past the last cell scrolls the
                    // screen, which takes them to row 24.
                    crt::GotoXY(79, 25);
                    Wide(Zhong);
                  },
                  {{79, 24, '?', Zhong}, {80, 24, ' ', R | Zhong}, {79, 25, ' ', 0}},
                  1,
                  25},
        PlaneCase{"a_scroll_moves_the_codes_with_the_cells",
                  [] {
                    crt::Window(1, 1, 10, 2);
                    crt::GotoXY(3, 2);
                    Wide(Zhong);
                    crt::WriteCode(Zhe, '?', 1);
                    // The cursor is in the window's last row, so the line end scrolls row 2 into
                    // row 1 and leaves row 2 blank.
                    crt::WriteLn();
                  },
                  {{3, 1, '?', Zhong}, {4, 1, ' ', R | Zhong}, {5, 1, '?', Zhe}, {3, 2, ' ', 0},
                   {4, 2, ' ', 0}, {5, 2, ' ', 0}},
                  1,
                  2},
        PlaneCase{"a_scroll_erases_a_wide_character_that_the_window_side_cuts",
                  [] {
                    crt::GotoXY(10, 2);
                    Wide(Zhong);  // (10, 2) and (11, 2)
                    crt::GotoXY(20, 2);
                    Wide(Ri);  // (20, 2) and (21, 2)
                    // The window's sides run through both characters: column 11 is the right half
                    // of 中, column 20 the left half of 日. The scroll would move these halves to
                    // row 1 and leave the others behind, so all four are erased, including (10, 2)
                    // and (21, 2) outside the window.
                    crt::Window(11, 1, 20, 2);
                    crt::GotoXY(1, 2);
                    crt::WriteLn();
                  },
                  {{10, 2, ' ', 0}, {11, 1, ' ', 0}, {20, 1, ' ', 0}, {21, 2, ' ', 0},
                   {11, 2, ' ', 0}, {20, 2, ' ', 0}},
                  1,
                  2},
        PlaneCase{"clearing_the_window_erases_its_codes",
                  [] {
                    Wide(Zhong);
                    // The window starts at the right half, so clearing it must also blank the left
                    // half at (1, 1), outside the window.
                    crt::Window(2, 1, 10, 1);
                    crt::ClrScr();
                  },
                  {{1, 1, ' ', 0}, {2, 1, ' ', 0}},
                  1,
                  1},
        PlaneCase{"a_mode_set_clears_the_plane",
                  [] {
                    Wide(Zhong);
                    crt::TextMode(crt::CO80);
                  },
                  {{1, 1, ' ', 0}, {2, 1, ' ', 0}},
                  1,
                  1}),
    support::ByName());

// Whatever writes the cells, in whatever order: a right half always follows
// the left half of its own character in the same row, and shows a space.
TEST_F(PlaneTest, NoWriteLeavesHalfAWideCharacter) {
  // The fixed seed draws the same numbers on every run, so a failure can be met again at the step
  // it reports.
  std::mt19937 random(29);
  // Gives 0 to n - 1; n must be above 0.
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto check = [&](int step) {
    const char32_t* codes = machine_.screen_codes();
    for (int cell = 0; cell < ScreenCellCount; ++cell) {
      if ((codes[cell] & R) == 0) continue;
      // Also guards the next line: past this check, cell - 1 is in the same row and never before
      // the start of the plane.
      ASSERT_NE(cell % ScreenCols, 0) << "step " << step;
      // Setting R in the left neighbour's entry must give this entry, so both carry the same
      // character.
      ASSERT_EQ(codes[cell - 1] | R, codes[cell]) << "step " << step << ", cell " << cell;
      ASSERT_EQ(machine_.screen()[cell * 2], ' ') << "step " << step << ", cell " << cell;
    }
  };
  for (int step = 0; step < 20000; ++step) {
    switch (below(8)) {
      case 0: {
        const int x1 = 1 + below(80), y1 = 1 + below(25);
        // The far corner stays on the screen: with x1 = 80, below(1) is 0 and the window is one
        // column wide.
        crt::Window(x1, y1, x1 + below(81 - x1), y1 + below(26 - y1));
        break;
      }
      case 1:
        if (below(4) == 0) {  // anywhere, through the video BIOS
          Registers r;
          r.set_ah(0x02);
          r.set_dh(static_cast<uint8_t>(below(25)));
          r.set_dl(static_cast<uint8_t>(below(80)));
          Intr(0x10, r);
        } else {
          crt::GotoXY(1 + below(80), 1 + below(25));
        }
        break;
      case 2:
        crt::Write(std::string(1, "ab\r\n\b"[below(5)]));
        break;
      case 3:
      case 4:
        // The width is drawn apart from the character, so Zhong also comes with width 1 and Zhe
        // with width 2.
        crt::WriteCode(below(2) == 0 ? Zhong : Zhe, '?', 1 + below(2));
        break;
      case 5:
        // 80 x 25 cells of two bytes make 4000 offsets, characters and attributes alike.
        PokeB(ColorSegment, below(4000), 'x');
        break;
      case 6:
        // Stops at offset 3998, where the word's second byte is the last of the screen. At an even
        // offset 'y' is the character; at an odd one 0x07 becomes the next cell's character.
        PokeW(ColorSegment, below(3999), 0x0779);
        break;
      case 7:
        // About one step in 160 clears the window, so characters pile up between clears for other
        // writes to cut.
        if (below(20) == 0) crt::ClrScr();
        break;
    }
    check(step);
    // A failed ASSERT in check leaves the lambda alone, so the loop has to stop here itself.
    if (HasFatalFailure()) return;
  }
}

TEST_F(PlaneTest, EveryChangeOfThePlaneIsAChangeOfTheScreen) {
  // The order matters: the byte poked at offset 2 lands on the right half that the first change
  // wrote. The last change writes the plane alone, with no byte of the screen.
  const std::vector<std::function<void()>> changes = {
      [] { crt::WriteCode(Zhong, '?', 2); },
      [] { PokeB(ColorSegment, 2, 'x'); },
      [] {
        const std::vector<char32_t> codes(ScreenCellCount, Zhe);
        WriteScreenCodes(ColorSegment, codes.data());
      },
  };
  for (const auto& change : changes) {
    // Taken anew for each change, so an earlier one cannot hide a change that leaves the count as
    // it was. A change may raise it by more than one.
    const uint64_t before = machine_.video_generation();
    change();
    EXPECT_GT(machine_.video_generation(), before);
  }
}

TEST_F(PlaneTest, EachSegmentHasAPlaneOfItsOwn) {
  crt::WriteCode(Zhong, '?', 2);
  // mono starts as ones, so the zeros expected below must come from the read and not from the
  // vector's own start value.
  std::vector<char32_t> colour(ScreenCellCount), mono(ScreenCellCount, 1);
  ReadScreenCodes(ColorSegment, colour.data());
  ReadScreenCodes(MonoSegment, mono.data());
  EXPECT_EQ(colour[0], Zhong);
  EXPECT_EQ(colour[1], R | Zhong);
  EXPECT_EQ(mono, std::vector<char32_t>(ScreenCellCount, 0));
  // A write into the segment not shown leaves the shown plane alone.
  PokeB(MonoSegment, 0, 'x');
  // The parentheses keep the commas within the braces from splitting the macro's arguments.
  EXPECT_EQ(At(1, 1), (Cell{1, 1, '?', Zhong}));
  // At reads the segment on show, which is now the mono one. The mode set has cleared it, so the
  // 'x' poked there is gone too.
  crt::TextMode(crt::Mono);
  EXPECT_EQ(At(1, 1), (Cell{1, 1, ' ', 0}));
}

}  // namespace
}  // namespace pc
