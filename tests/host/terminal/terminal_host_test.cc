// The terminal host's own decisions that need no terminal: pasted keys paced
// one per read, one bell ring per sound, and how an end leaves the screen.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "host/terminal/terminal.h"

namespace host::term {
namespace {

KeyEvent Typed(uint8_t ch, uint8_t scan = 0) {
  return {KeyEvent::kKey, {ch, scan}, false};
}
KeyEvent Pasted(uint8_t ch, uint8_t scan = 0) {
  return {KeyEvent::kKey, {ch, scan}, true};
}

struct PasteCase {
  const char* name;
  std::vector<KeyEvent> in;
  std::vector<pc::Keystroke> straight;  // keys that went straight into the type-ahead
  std::vector<pc::Keystroke> held;      // then handed out one by one, in this order
};
std::ostream& operator<<(std::ostream& os, const PasteCase& c) {
  return os << c.name;
}

class PasteQueueTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteQueueTest, HandsKeysOutInTheOrderTheyCame) {
  const PasteCase& c = GetParam();
  PasteQueue q;
  std::vector<pc::Keystroke> straight, held;
  for (const KeyEvent& e : c.in) {
    if (q.Take(e)) straight.push_back(e.key);
  }
  while (!q.empty()) held.push_back(q.Pop());
  EXPECT_EQ(straight, c.straight);
  EXPECT_EQ(held, c.held);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteQueueTest,
                         testing::Values(PasteCase{"typed keys pass straight through",
                                                   {Typed('a'), Typed(0, 0x3B), Typed('b')},
                                                   {{'a', 0}, {0, 0x3B}, {'b', 0}},
                                                   {}},
                                         PasteCase{"a pasted word is held whole",
                                                   {Pasted('c'), Pasted('a'), Pasted('t')},
                                                   {},
                                                   {{'c', 0}, {'a', 0}, {'t', 0}}},
                                         PasteCase{"a key typed during a paste waits behind it",
                                                   {Pasted('x'), Typed('y'), Pasted('z')},
                                                   {},
                                                   {{'x', 0}, {'y', 0}, {'z', 0}}}),
                         [](const testing::TestParamInfo<PasteCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST(PasteQueue, TypedKeysGoStraightAgainOnceThePasteIsUsedUp) {
  PasteQueue q;
  EXPECT_FALSE(q.Take(Pasted('p')));
  EXPECT_FALSE(q.Take(Typed('t')));
  EXPECT_EQ(q.Pop(), (pc::Keystroke{'p', 0}));
  EXPECT_EQ(q.Pop(), (pc::Keystroke{'t', 0}));
  EXPECT_TRUE(q.Take(Typed('u')));
}

TEST(PasteQueue, ClearDropsWhatIsHeld) {
  PasteQueue q;
  q.Take(Pasted('a'));
  q.Take(Typed('b'));
  q.Clear();
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(q.Take(Typed('c')));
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
    [](const testing::TestParamInfo<BellCase>& info) {
      return "case" + std::to_string(info.index);
    });

using Cells = std::array<uint8_t, Renderer::kCols * Renderer::kRows * 2>;

Cells Blank(uint8_t attr) {
  Cells c{};
  for (size_t i = 0; i < c.size(); i += 2) {
    c[i] = ' ';
    c[i + 1] = attr;
  }
  return c;
}

TEST(ClassifyEnd, AnAllBlankScreenIsClearedWhateverItsColours) {
  EXPECT_EQ(ClassifyEnd(Blank(0x07).data()), EndPicture::kCleared);
  EXPECT_EQ(ClassifyEnd(Blank(0x1F).data()), EndPicture::kCleared);
  Cells nul{};  // NUL characters show as blanks too
  EXPECT_EQ(ClassifyEnd(nul.data()), EndPicture::kCleared);
}

TEST(ClassifyEnd, AnyCharacterLeftOnTheScreenKeepsThePicture) {
  for (int cell : {0, 1000, 1999}) {
    Cells c = Blank(0x07);
    c[cell * 2] = '^';
    EXPECT_EQ(ClassifyEnd(c.data()), EndPicture::kKept) << "character at cell " << cell;
  }
  Cells line = Blank(0x07);
  line[500 * 2] = 0xC4;  // a line-drawing character
  EXPECT_EQ(ClassifyEnd(line.data()), EndPicture::kKept);
}

}  // namespace
}  // namespace host::term
