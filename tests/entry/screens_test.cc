// The main screen, the help panel, the must-complete notice and the exit
// question, cell by cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "entry/dialogs.h"
#include "pc/crt.h"
#include "picture.h"
#include "program_fixture.h"
#include "screen/direct.h"

namespace entry::testing {
namespace {

using host::Headless;

const std::string Blank80(80, ' ');

// Every cell of rows y1..y2 is a space on a blue background.
void ExpectBlueBlankRows(const Headless& h, int y1, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(h.Char(x, y), ' ') << "column " << x << " row " << y << "\n" << h.Picture();
      ASSERT_EQ(h.Attr(x, y) >> 4, 1) << "column " << x << " row " << y << "\n" << h.Picture();
    }
}

void ExpectTitleAndKeyBars(const Headless& h) {
  EXPECT_EQ(h.Row(1), std::string(25, ' ') + "DR. NOLK'S ADD WORDS UTILITY" + std::string(27, ' '));
  EXPECT_EQ(AttrLetters(h, 1, 1, 80, {{0x30, 'k'}}), std::string(80, 'k'));
  EXPECT_EQ(h.Row(25), "  F1 help  F2 save  ESC quit" + std::string(52, ' '));
  // Key names red on cyan, their meanings black on cyan.
  EXPECT_EQ(AttrLetters(h, 25, 1, 80, {{0x34, 'r'}, {0x30, 'k'}}),
            "rrrrrkkkkrrrrrkkkkrrrrrrkkkk" + std::string(52, 'r'));
}

TEST(MainScreen, DrawsTheBarsAndLeavesTheWorkWindowInWhiteOnBlue) {
  Headless h;
  int rel_x = 0, rel_y = 0, attr = 0, moved_x = 0, moved_y = 0, kept_x = 0, kept_y = 0;
  const auto r = h.Run([&] {
    screen::DetectVideo();
    DrawMainScreen();
    rel_x = pc::crt::WhereX();
    rel_y = pc::crt::WhereY();
    attr = pc::crt::TextAttr();
    // The window is rows 2 to 24: its last row is 23 rows down, a 24th is not.
    pc::crt::GotoXY(80, 23);
    moved_x = h.CursorX();
    moved_y = h.CursorY();
    pc::crt::GotoXY(1, 24);
    kept_x = h.CursorX();
    kept_y = h.CursorY();
  });
  ASSERT_TRUE(r.returned);
  ExpectTitleAndKeyBars(h);
  ExpectBlueBlankRows(h, 2, 24);
  EXPECT_EQ(rel_x, 1);
  EXPECT_EQ(rel_y, 1);
  EXPECT_EQ(attr, 0x1F);
  EXPECT_EQ(moved_x, 80);
  EXPECT_EQ(moved_y, 24);
  EXPECT_EQ(kept_x, 80);
  EXPECT_EQ(kept_y, 24);
}

// The help panel's rows 5 to 20, columns 20 to 60, and their attributes:
// r frame 04h, y yellow 0Eh, m magenta 05h, w white 0Fh (the cleared cells
// keep the white of the word editor).
const std::vector<std::string> HelpText = {
    "╔" + Repeat("═", 39) + "╗",
    "║                 HELP                  ║",
    "║" + Repeat("─", 39) + "║",
    "║                                       ║",
    "║ Each word is limited to 25 characters ║",
    "║ Definitions  limited to 65 characters ║",
    "║                                       ║",
    "║                                       ║",
    "║   Bell rings if limits are exceeded   ║",
    "║                   or                  ║",
    "║   Word already in the current list    ║",
    "║                                       ║",
    "║                                       ║",
    "║  300 new words/def entries maximum    ║",
    "║                                       ║",
    "╚" + Repeat("═", 39) + "╝",
};
const std::vector<std::string> HelpAttrs = {
    std::string(41, 'r'),
    "r" + std::string(31, 'y') + std::string(8, 'w') + "r",
    "r" + std::string(39, 'm') + "r",
    "r" + std::string(39, 'w') + "r",
    "r" + std::string(38, 'm') + "wr",
    "r" + std::string(38, 'm') + "wr",
    "r" + std::string(39, 'w') + "r",
    "r" + std::string(39, 'w') + "r",
    "r" + std::string(38, 'y') + "wr",
    "r" + std::string(38, 'y') + "wr",
    "r" + std::string(38, 'y') + "wr",
    "r" + std::string(39, 'w') + "r",
    "r" + std::string(39, 'w') + "r",
    "r" + std::string(39, 'w') + "r",
    "r" + std::string(39, 'w') + "r",
    std::string(41, 'r'),
};
const Legend HelpLegend = {{0x04, 'r'}, {0x0E, 'y'}, {0x05, 'm'}, {0x0F, 'w'}};

TEST(HelpPanel, ShowsEveryLineInItsColourWithTheCursorHidden) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("ab") + Typed({host::F1}));
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted);
  for (int i = 0; i < 16; ++i) {
    const int y = 5 + i;
    EXPECT_EQ(Span(h, y, 20, 60), HelpText[i]) << "row " << y;
    EXPECT_EQ(AttrLetters(h, y, 20, 60, HelpLegend), HelpAttrs[i]) << "row " << y;
    EXPECT_EQ(Span(h, y, 1, 19), std::string(19, ' ')) << "row " << y;
    EXPECT_EQ(Span(h, y, 61, 80), std::string(20, ' ')) << "row " << y;
  }
  EXPECT_EQ(h.Row(2), "Word:  ab" + std::string(71, ' '));
  ExpectTitleAndKeyBars(h);
  EXPECT_FALSE(h.CursorVisible());
  EXPECT_TRUE(h.Tones().empty());
}

// The whole screen, text and attributes, and the cursor.
struct Snapshot {
  std::vector<std::string> text;
  std::vector<std::vector<uint8_t>> attrs;
  int cursor_x, cursor_y;
  bool cursor_visible;
  uint8_t mode;
  bool operator==(const Snapshot&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  for (const auto& row : s.text) os << "\n|" << row << "|";
  return os << "\ncursor " << s.cursor_x << "," << s.cursor_y
            << (s.cursor_visible ? " shown" : " hidden") << ", mode " << int(s.mode);
}
Snapshot Take(Headless& h) {
  Snapshot s{h.Text(), {}, h.CursorX(), h.CursorY(), h.CursorVisible(), h.machine().video_mode()};
  for (int y = 1; y <= 25; ++y) {
    s.attrs.emplace_back();
    for (int x = 1; x <= 80; ++x) s.attrs.back().push_back(h.Attr(x, y));
  }
  return s;
}

// Runs the program on an empty list with `keys` and takes the screen when the
// script runs out.
Snapshot RunAndTake(const Keys& keys, uint8_t mode = 3) {
  Headless h(host::HeadlessOptions{mode, {}});
  h.WriteFile("vocab.lst", "");
  TypeAll(h, keys);
  const auto r = RunProgram(h);
  EXPECT_TRUE(r.script_exhausted);
  return Take(h);
}

// An entry takes three rows: three entries bring the fourth word to row 11,
// and 15 letters put its cursor in column 23, under the help panel.
const Keys ThreeEntries = Typed("a\rb\rc\rd\re\rf\r");

struct RestoreCase {
  const char* name;
  Keys before, after;
  uint8_t mode;
};
std::ostream& operator<<(std::ostream& os, const RestoreCase& c) {
  return os << c.name;
}

class DialogRestores : public ::testing::TestWithParam<RestoreCase> {};

// Opening a dialog in the middle of typing and closing it leaves exactly the
// screen of the same typing without the dialog.
TEST_P(DialogRestores, TheScreenAndTheCursor) {
  const RestoreCase& c = GetParam();
  const Snapshot without = RunAndTake(c.before + c.after, c.mode);
  const Snapshot with = RunAndTake(c.before + Typed({host::F1, host::Esc}) + c.after, c.mode);
  EXPECT_EQ(with, without);
  EXPECT_TRUE(with.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(
    HelpPanel, DialogRestores,
    ::testing::Values(RestoreCase{"in_a_word", Typed("ab"), Typed("c"), 3},
                      RestoreCase{"under_the_panel", ThreeEntries + Typed("abcdefghijklmno"),
                                  Typed("p"), 3},
                      RestoreCase{"in_a_definition", Typed("cat\rsm"), Typed(""), 3},
                      RestoreCase{"monochrome", Typed("ab"), Typed("c"), 7}),
    support::ByName());

// The panel leaves the colour white; the definition goes on in its own
// yellow, after F1 and after the panel of the limit alike.
TEST(HelpPanel, LeavesADefinitionToBeContinuedInItsYellow) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat\rsm") + Typed({host::F1, host::Enter}) + Typed("all"));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(Span(h, 3, 1, 18), "Definition:  small");
  EXPECT_EQ(AttrLetters(h, 3, 1, 18, {{0x1E, 'y'}, {0x1F, 'w'}}), std::string(18, 'y'));
}

TEST(HelpPanel, LeavesADefinitionAtItsLimitInItsYellow) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  // 65 characters open the panel, Enter closes it, Backspace and "z" go on.
  TypeAll(h, Typed("cat\r" + std::string(65, 'x')) + Typed({host::Enter}) + Typed("\bz"));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(Span(h, 3, 1, 78), "Definition:  " + std::string(64, 'x') + "z");
  EXPECT_EQ(AttrLetters(h, 3, 78, 78, {{0x1E, 'y'}, {0x1F, 'w'}}), "y");
}

struct CloserCase {
  const char* name;
  pc::Keystroke key;
};
std::ostream& operator<<(std::ostream& os, const CloserCase& c) {
  return os << c.name;
}

class ClosingKey : public ::testing::TestWithParam<CloserCase> {};

// A key that means something in the editors only closes the panel or the
// notice: the word runs on and nothing else happens.
TEST_P(ClosingKey, OnlyClosesTheHelpPanel) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("ab") + Typed({host::F1, GetParam().key}) + Typed("c"));
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted);
  EXPECT_EQ(h.Row(2), "Word:  abc" + std::string(70, ' '));
  EXPECT_TRUE(h.CursorVisible());
  EXPECT_TRUE(h.Tones().empty());
}

TEST_P(ClosingKey, OnlyClosesTheMustCompleteNotice) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat\rsm") + Typed({host::F2, GetParam().key}) + Typed("all"));
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted);
  EXPECT_EQ(h.Row(3), "Definition:  small" + std::string(62, ' '));
  EXPECT_EQ(h.Row(12), Blank80);
  EXPECT_EQ(TonesAt(h, 700), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingKey,
                         ::testing::Values(CloserCase{"Esc", host::Esc}, CloserCase{"F1", host::F1},
                                           CloserCase{"F2", host::F2},
                                           CloserCase{"Enter", host::Enter},
                                           CloserCase{"letter", host::Key('q')}),
                         support::ByName());

// A pop-up box on rows 10 to 14 from column x1 to x2 around `text`.
std::vector<std::string> PopupBox(const std::string& text) {
  const int inner = static_cast<int>(text.size());
  return {"╔" + Repeat("═", inner) + "╗", "║" + std::string(inner, ' ') + "║", "║" + text + "║",
          "║" + std::string(inner, ' ') + "║", "╚" + Repeat("═", inner) + "╝"};
}

TEST(MustCompleteNotice, ShowsTheRedNoticeWithTheBellAndPutsTheScreenBack) {
  const Snapshot before = RunAndTake(Typed("cat\rsm"));
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat\rsm") + Typed({host::F2}));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  const auto box = PopupBox(" You Must Complete the Definition ");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Span(h, 10 + i, 22, 57), box[i]) << "row " << 10 + i;
    EXPECT_EQ(AttrLetters(h, 10 + i, 22, 57, {{0x4F, 'R'}}), std::string(36, 'R'));
    EXPECT_EQ(Span(h, 10 + i, 1, 21), std::string(21, ' '));
    EXPECT_EQ(Span(h, 10 + i, 58, 80), std::string(23, ' '));
  }
  ASSERT_EQ(h.Tones().size(), 2u);
  EXPECT_EQ(h.Tones()[0].divisor, 1193181 / 700);
  EXPECT_EQ(h.Tones()[1].divisor, 1193181 / 500);
  EXPECT_TRUE(h.CursorVisible());
  EXPECT_EQ(h.CursorX(), before.cursor_x);
  EXPECT_EQ(h.CursorY(), before.cursor_y);

  Headless closed;
  closed.WriteFile("vocab.lst", "");
  TypeAll(closed, Typed("cat\rsm") + Typed({host::F2, host::Key('x')}));
  ASSERT_TRUE(RunProgram(closed).script_exhausted);
  EXPECT_EQ(Take(closed), before);
}

TEST(MustCompleteNotice, ClosesOnAKeyPressedDuringItsBell) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat\rsm") + Typed({host::F2}));
  h.TypeAheadAt(50, host::Key('q'));  // the bell starts at 0 ms: no delay comes before it
  TypeAll(h, Typed("all"));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(h.Row(3), "Definition:  small" + std::string(62, ' '));
  EXPECT_EQ(h.Row(12), Blank80);
}

TEST(ConfirmExit, AsksInARedBoxWithABeepAndIgnoresOtherKeys) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("ab") + Typed({host::Esc, host::Enter, host::Esc, host::F1, host::F10}) +
                 Typed("xq1 "));
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted);
  const auto box = PopupBox("  Save Words Before Exit ?  (Y/N)  ");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Span(h, 10 + i, 22, 58), box[i]) << "row " << 10 + i;
    EXPECT_EQ(AttrLetters(h, 10 + i, 22, 58, {{0x4F, 'R'}}), std::string(37, 'R'));
  }
  EXPECT_EQ(h.Row(2), "Word:  ab" + std::string(71, ' '));
  ASSERT_EQ(h.Tones().size(), 1u);
  EXPECT_EQ(h.Tones()[0].divisor, 1193181 / 1319);
  EXPECT_EQ(h.Tones()[0].length_ms, 50u);
}

// The saving notice is narrower than the question: the question's box shows
// on both sides of it. A read-only list makes the save fail right after the
// notice, so the picture stays as the notice left it.
TEST(ConfirmExit, DrawsTheSavingNoticeOverTheQuestion) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  std::filesystem::permissions(h.dir() / "vocab.lst", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  TypeAll(h, Typed("cat\rfeline\r") + Typed({host::Esc}) + Typed("y"));
  const auto r = RunProgram(h);
  std::filesystem::permissions(h.dir() / "vocab.lst", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 5);
  const std::vector<std::string> rows = {
      "╔══╔" + Repeat("═", 28) + "╗═══╗",      "║  ║" + std::string(28, ' ') + "║   ║",
      "║  ║  Saving New Words to File  ║)  ║", "║  ║" + std::string(28, ' ') + "║   ║",
      "╚══╚" + Repeat("═", 28) + "╝═══╝",
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Span(h, 10 + i, 22, 58), rows[i]) << "row " << 10 + i;
    EXPECT_EQ(AttrLetters(h, 10 + i, 22, 58, {{0x4F, 'R'}, {0x5F, 'M'}}),
              "RRR" + std::string(30, 'M') + "RRRR")
        << "row " << 10 + i;
  }
}

// The save's own question covers columns 25 to 55 of rows 9 to 15; the exit
// question's box stays visible in columns 22 to 24 and 56 to 58.
TEST(ConfirmExit, LeavesTheQuestionsBoxBesideTheSavesQuestion) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat\rfeline\r") + Typed({host::Esc}) + Typed("y"));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  const std::vector<std::string> left = {"╔══", "║  ", "║  ", "║  ", "╚══"};
  const std::vector<std::string> right = {"══╗", "  ║", "  ║", "  ║", "══╝"};
  for (int i = 0; i < 5; ++i) {
    const int y = 10 + i;
    EXPECT_EQ(Span(h, y, 22, 24), left[i]) << "row " << y;
    EXPECT_EQ(Span(h, y, 56, 58), right[i]) << "row " << y;
    EXPECT_EQ(AttrLetters(h, y, 22, 24, {{0x4F, 'R'}}), "RRR");
    EXPECT_EQ(AttrLetters(h, y, 56, 58, {{0x4F, 'R'}}), "RRR");
  }
  EXPECT_EQ(Span(h, 12, 25, 55), "║  Exit Program Now ?  (Y/N)  ║");
  EXPECT_EQ(AttrLetters(h, 12, 25, 55, {{0x3F, 'C'}}), std::string(31, 'C'));
  EXPECT_EQ(h.ReadFile("vocab.lst"), ListLine("cat", "feline"));
}

}  // namespace
}  // namespace entry::testing
