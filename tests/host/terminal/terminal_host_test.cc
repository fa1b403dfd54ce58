// The terminal host's own decisions that need no terminal: keys that came
// together paced one per read, a paste's end where the program is busy, one
// bell ring per sound, and how an end leaves the screen.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "host/terminal/terminal.h"
#include "tests/support/cases.h"

namespace host::term {
namespace {

KeyEvent Typed(uint8_t ch, uint8_t scan = 0) {
  return {KeyEvent::kKey, {ch, scan}, false};
}
KeyEvent Pasted(uint8_t ch, uint8_t scan = 0) {
  return {KeyEvent::kKey, {ch, scan}, true};
}

// One piece of input from the terminal, as the program finds it.
struct PacingCase {
  const char* name;
  std::vector<KeyEvent> in;
  bool busy;                            // the program is in a delay
  std::vector<pc::Keystroke> straight;  // keys that went straight into the type-ahead
  std::vector<pc::Keystroke> held;      // then handed out one by one, in this order
};
std::ostream& operator<<(std::ostream& os, const PacingCase& c) {
  return os << c.name;
}

class KeyPacerTest : public testing::TestWithParam<PacingCase> {};

// Feeds one piece into an empty type-ahead, as the host does: a key that goes
// straight in fills the type-ahead for the keys after it.
TEST_P(KeyPacerTest, HandsKeysOutInTheOrderTheyCame) {
  const PacingCase& c = GetParam();
  KeyPacer q;
  std::vector<pc::Keystroke> straight, held;
  for (const KeyEvent& e : c.in) {
    if (q.Take(e, c.busy, straight.empty())) straight.push_back(e.key);
  }
  while (!q.empty()) held.push_back(q.Pop());
  EXPECT_EQ(straight, c.straight);
  EXPECT_EQ(held, c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPacerTest,
    testing::Values(
        PacingCase{"one typed key goes straight in", {Typed('a')}, false, {{'a', 0}}, {}},
        PacingCase{"keys that came together while the program waits are paced",
                   {Typed('c'), Typed('a'), Typed(0, 0x3B)},
                   false,
                   {{'c', 0}},
                   {{'a', 0}, {0, 0x3B}}},
        PacingCase{"keys typed while the program is busy go straight in, to be flushed",
                   {Typed('a'), Typed(0, 0x3B), Typed('b')},
                   true,
                   {{'a', 0}, {0, 0x3B}, {'b', 0}},
                   {}},
        PacingCase{"a pasted word is held whole",
                   {Pasted('c'), Pasted('a'), Pasted('t')},
                   false,
                   {},
                   {{'c', 0}, {'a', 0}, {'t', 0}}},
        PacingCase{"a paste is held whole during a delay too",
                   {Pasted('c'), Pasted('a')},
                   true,
                   {},
                   {{'c', 0}, {'a', 0}}},
        PacingCase{"a key typed during a paste waits behind it",
                   {Pasted('x'), Typed('y'), Pasted('z')},
                   true,
                   {},
                   {{'x', 0}, {'y', 0}, {'z', 0}}}),
    support::ByPrinting());

TEST(KeyPacer, TypedKeysGoStraightAgainOnceTheHeldOnesAreUsedUp) {
  KeyPacer q;
  EXPECT_FALSE(q.Take(Pasted('p'), false, true));
  EXPECT_FALSE(q.Take(Typed('t'), false, true));
  EXPECT_EQ(q.Pop(), (pc::Keystroke{'p', 0}));
  EXPECT_EQ(q.Pop(), (pc::Keystroke{'t', 0}));
  EXPECT_TRUE(q.Take(Typed('u'), false, true));
}

TEST(KeyPacer, ClearDropsWhatIsHeld) {
  KeyPacer q;
  q.Take(Pasted('a'), false, true);
  q.Take(Typed('b'), false, true);
  q.Clear();
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(q.Take(Typed('c'), false, true));
}

// A session with the pacer, as steps: "p<keys>" pasted, "t<keys>" typed
// (straight into the type-ahead when the pacer says so), each one read from
// the terminal 1 ms after the one before, "." a pause of the terminal's,
// "E" the paste's end, "R" the program reads a key (the type-ahead's first,
// else a held one), "B" it is busy (a delay), "F" it flushes, "W" it waits
// in a panel, "X" it refuses the row it read. In a paste, "|" is the Enter
// of a spreadsheet cell's tab and "/" the Enter of a line's end; the program
// reads either as "_".
struct PasteCase {
  const char* name;
  const char* steps;
  const char* read;  // the keys the program read, in order
};
std::ostream& operator<<(std::ostream& os, const PasteCase& c) {
  return os << c.name << ": " << c.steps;
}

class PasteEndTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteEndTest, DropsThePasteWhereThePcWouldHaveBeenBusy) {
  KeyPacer q;
  std::string type_ahead, read;
  uint64_t now_ms = 1000;
  const std::string steps = GetParam().steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const char step = steps[i];
    if (step == 'p' || step == 't') {
      q.InputAt(++now_ms);
      for (++i; i < steps.size() && steps[i] != ' '; ++i) {
        const char c = steps[i];
        KeyEvent e = step == 'p' ? Pasted(c) : Typed(c);
        if (c == '|' || c == '/') e.key = {'_', 0x1C};
        e.row_end = c == '/';
        if (q.Take(e, false, type_ahead.empty())) type_ahead += c;
      }
    } else if (step == 'R') {
      if (!type_ahead.empty()) {
        read += type_ahead[0];
        type_ahead.erase(0, 1);
      } else if (!q.empty()) {
        read += static_cast<char>(q.Pop().ch);
      }
    } else if (step == '.') {
      now_ms += KeyPacer::kPasteGapMs;
    } else if (step == 'E') {
      q.PasteEnded();
    } else if (step == 'B') {
      q.Busy();
    } else if (step == 'F') {
      q.Flushed();
    } else if (step == 'W') {
      q.WaitsInPanel();
    } else if (step == 'X') {
      q.RowRefused();
    }
  }
  while (!q.empty()) read += static_cast<char>(q.Pop().ch);
  EXPECT_EQ(read, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteEndTest,
    testing::Values(
        PasteCase{"flushes alone keep the paste", "pabc R F R F R E", "abc"},
        PasteCase{"a bell, then a flush, drops the held keys and the rest of the paste",
                  "pabc R B F pdef E", "a"},
        PasteCase{"the next paste is held again", "pabc R B F pdef E pxy R R", "axy"},
        PasteCase{"a question reads the keys held through its beep", "pyes R B R R", "yes"},
        PasteCase{"a panel waiting for any key drops the paste", "pabc R W pd E", "a"},
        PasteCase{"a key typed while the paste is dropped goes straight in", "pabc R B F tx pdef R",
                  "ax"},
        PasteCase{"keys that came together are dropped at a bell and a flush", "tabc R B F . td R",
                  "ad"},
        PasteCase{"what comes on without a pause after such a cut is dropped too",
                  "tabc R B F td te R", "a"},
        PasteCase{"a pause ends the cut", "tabc R B F td . te R", "ae"},
        PasteCase{"keys read one at a time are typing, however quick", "ta R tb R B F tc R W td R",
                  "abcd"},
        PasteCase{"a key typed after the bell is taken", "tab R B F . tc R", "ac"},
        PasteCase{"a panel cuts the paste that comes on", "tabc R W td . te R", "ae"},
        PasteCase{"a panel after the cut keeps it", "tabc R B F W td . te R", "ae"},
        PasteCase{"a panel after a key typed alone cuts nothing", ". ta R W tb R", "ab"},
        PasteCase{"a delay with nothing held and no paste coming drops nothing", "B F pab E R F R",
                  "ab"},
        PasteCase{"a key typed behind a dropped paste is dropped with it", "pab tx R B F E", "a"},
        PasteCase{"a refused row's rest is left out and the paste goes on",
                  "pab|cd/ef|gh/ E R R R B X F R R R R R R", "ab_ef_gh_"},
        PasteCase{"a refused word that ended its line ends the paste as before",
                  "pab/cd/ E R R R B X F R R R", "ab_"},
        PasteCase{"the rest of a refused row still to come is left out as it comes",
                  "pab| R R R B X F pc pd/ef/ E R R R", "ab_ef_"},
        PasteCase{"the paste's end ends the leaving out", "pab| R R R B X F E pcd", "ab_cd"},
        PasteCase{"a bell with no refusal still drops the paste", "pab|cd/ R R R B F pef E", "ab_"},
        PasteCase{"a refusal after a limit's panel drops nothing more", "pab|cd/ R W X pef E", "a"},
        PasteCase{"a refused row of typed keys ends the paste as any bell",
                  "tab|cd R R R B X F . te R", "ab_e"}),
    support::ByName());

TEST(KeyPacer, HoldsABoundedNumberOfKeys) {
  KeyPacer q;
  size_t taken = 0;
  while (!q.full()) {
    q.Take(Pasted('a'), false, true);
    ++taken;
  }
  EXPECT_EQ(taken, KeyPacer::kMaxHeld);
  // One more read's keys still fit; past the room nothing more is held.
  for (size_t k = 0; k < 2 * KeyPacer::kReadBytes; ++k) q.Take(Pasted('b'), false, true);
  EXPECT_EQ(q.size(), KeyPacer::kRoom);
  EXPECT_EQ(q.Pop().ch, 'a');
  EXPECT_FALSE(q.Take(Pasted('c'), false, true));
  EXPECT_EQ(q.size(), KeyPacer::kRoom);
}

struct BellCase {
  const char* name;
  std::vector<uint32_t> speaker_hz;  // successive Speaker calls
  int rings;
};
std::ostream& operator<<(std::ostream& os, const BellCase& c) {
  return os << c.name;
}

class BellGateTest : public testing::TestWithParam<BellCase> {};

TEST_P(BellGateTest, RingsOncePerSound) {
  BellGate gate;
  int rings = 0;
  for (uint32_t hz : GetParam().speaker_hz) rings += gate.Speaker(hz) ? 1 : 0;
  EXPECT_EQ(rings, GetParam().rings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BellGateTest,
    testing::Values(BellCase{"the error bell's two tones", {700, 500, 0}, 1},
                    BellCase{"two attention beeps", {1319, 0, 1319, 0}, 2},
                    BellCase{"switching off while silent", {0, 0}, 0},
                    BellCase{"the same tone switched on twice", {700, 700, 0}, 1},
                    BellCase{
                        "a duplicate's bells, one after the other", {700, 500, 0, 700, 500, 0}, 2}),
    support::ByPrinting());

// How the screen fits the terminal: all of it, all but the title row on 24
// rows, or the size notice.
struct FitCase {
  int cols, rows, first_row;
};
std::ostream& operator<<(std::ostream& os, const FitCase& c) {
  return os << c.cols << "x" << c.rows;
}

class ScreenFit : public testing::TestWithParam<FitCase> {};

TEST_P(ScreenFit, ShowsWhatTheTerminalHasRoomFor) {
  EXPECT_EQ(FirstRowShown(GetParam().cols, GetParam().rows), GetParam().first_row);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenFit,
                         testing::Values(FitCase{80, 25, 0}, FitCase{200, 60, 0},
                                         FitCase{80, 24, 1}, FitCase{132, 24, 1},
                                         FitCase{79, 24, -1}, FitCase{79, 25, -1},
                                         FitCase{80, 23, -1}, FitCase{1, 1, -1}),
                         support::ByPrinting());

// Standard output written into the last picture: the plane's characters
// scroll with their cells, and a cell written over shows its byte again.
TEST(StandardOutput, TakesThePlanesCharactersWithTheCells) {
  std::array<uint8_t, 2 * pc::ScreenCellCount> cells;
  cells.fill(' ');
  std::array<char32_t, pc::ScreenCellCount> codes{};
  const auto at = [](int col, int row) { return row * pc::ScreenCols + col; };
  codes[at(0, 23)] = U'д';
  codes[at(1, 23)] = U'日';
  codes[at(2, 23)] = pc::WideRightHalf | U'日';
  codes[at(5, 24)] = U'ж';
  WriteStandardOutput(cells.data(), codes.data(), 0, 24, "err\r\n");
  EXPECT_EQ(codes[at(0, 22)], U'д');
  EXPECT_EQ(codes[at(1, 22)], U'日');
  EXPECT_EQ(codes[at(2, 22)], pc::WideRightHalf | U'日');
  EXPECT_EQ(codes[at(5, 23)], U'ж') << "a cell the output passed by";
  EXPECT_EQ(cells[2 * at(0, 23)], 'e');
  for (int col = 0; col < 3; ++col) EXPECT_EQ(codes[at(col, 23)], 0u) << "written over";
  for (int col = 0; col < pc::ScreenCols; ++col) EXPECT_EQ(codes[at(col, 24)], 0u);
}

}  // namespace
}  // namespace host::term
