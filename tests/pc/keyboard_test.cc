/*
 * Drives the crt keyboard, sound and delay calls against a machine on a fake host and checks what
 * the program reads, what the screen shows and what the host is told. Keys arrive by two paths:
 * TypeKey puts them straight into the type-ahead, while host_.keys stay with the host until a
 * wait, or a look reported as idle, hands one over. A pending Ctrl+Break is acted on by the next
 * read or write, which throws ProgramEnd. Time passes only through delays, so tone starts and
 * lengths are exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fake_host.h"
#include "pc/crt.h"
#include "pc/video.h"
#include "tests/support/cases.h"

namespace pc {
namespace {

using testing::MachineTest;
using testing::NoMoreKeys;

// Character 0 marks an extended key, so the second byte is what tells such keys apart.
constexpr Keystroke F1{0, 0x3B};
constexpr Keystroke Letter(char c) {
  return {static_cast<uint8_t>(c), 0};
}

class KeyboardTest : public MachineTest {
 protected:
  // The base class has installed the machine by the time this body runs, and crt::Startup, which
  // is passed no machine, relies on that.
  KeyboardTest() { crt::Startup(); }

  // Columns and rows count from 1. Nothing stops at the right edge, so from + count - 1 must stay
  // within 80 or the text runs on into the next row.
  std::string Row(int y, int from, int count) const {
    std::string s;
    for (int x = from; x < from + count; ++x) s += static_cast<char>(CharAt(x, y));
    return s;
  }
};

TEST_F(KeyboardTest, AnExtendedKeyIsZeroThenItsScanCodeWaitingInBetween) {
  machine_.TypeKey(F1);
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 0);
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_TRUE(crt::KeyPressed());  // looking removes nothing
  EXPECT_EQ(crt::ReadKey(), 0x3B);
  EXPECT_FALSE(crt::KeyPressed());
}

TEST_F(KeyboardTest, AReadGivesTheCharacterWithoutEcho) {
  machine_.TypeKey({'a', 0x1E});
  EXPECT_EQ(crt::ReadKey(), 'a');
  EXPECT_EQ(CharAt(1, 1), ' ');
  // The machine counts columns from 0, unlike CharAt, so 0 here is the same column as x = 1 above.
  EXPECT_EQ(machine_.cursor_col(), 0);
}

TEST_F(KeyboardTest, AReadWaitsThroughTheHost) {
  // Two keystrokes serve three reads: F1 takes one wait but yields both 0 and 0x3B. The fourth
  // read has to wait again, and the empty queue makes the host throw instead of hanging the test.
  host_.keys = {Letter('x'), F1};
  EXPECT_EQ(crt::ReadKey(), 'x');
  EXPECT_EQ(crt::ReadKey(), 0);
  EXPECT_EQ(crt::ReadKey(), 0x3B);
  EXPECT_THROW(crt::ReadKey(), NoMoreKeys);
}

TEST_F(KeyboardTest, TheTypeAheadHoldsFifteenKeystrokes) {
  for (char c = 'a'; c < 'a' + 15; ++c) EXPECT_TRUE(machine_.TypeKey(Letter(c)));
  // 'a' to 'o' fill the fifteen places, so the sixteenth keystroke is refused and pushes none of
  // the earlier ones out.
  EXPECT_FALSE(machine_.TypeKey(Letter('!')));
  EXPECT_EQ(machine_.TypeAheadCount(), 15u);
  std::string read;
  while (crt::KeyPressed()) read += static_cast<char>(crt::ReadKey());
  EXPECT_EQ(read, "abcdefghijklmno");
}

// Ctrl+Break empties the type-ahead, writes ^C and a line end at the cursor
// and ends the run with 255, at a read and at a write alike.
struct BreakCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and reach the
  // machine through the crt calls.
  void (*act)();
  friend std::ostream& operator<<(std::ostream& os, const BreakCase& c) { return os << c.name; }
};

class CtrlBreak : public KeyboardTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(CtrlBreak, EndsTheRunWithCaretC) {
  // Away from the home position, so that ^C at column 5 of row 3 and the cursor at the start of
  // row 4 can only come from the break.
  crt::GotoXY(5, 3);
  machine_.TypeKey(Letter('a'));
  machine_.TypeKey(F1);
  machine_.SignalBreak();
  EXPECT_TRUE(crt::KeyPressed());  // a pending break counts as a key waiting
  try {
    GetParam().act();
    FAIL() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
    EXPECT_EQ(end.kind, EndKind::kBreak);
  }
  // The two blanks show that "xyz" was not written, and the surviving ^C shows that the clear did
  // not run after the break.
  EXPECT_EQ(Row(3, 5, 4), "^C  ");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 4);
  EXPECT_EQ(machine_.TypeAheadCount(), 0u);
  EXPECT_FALSE(machine_.BreakPending());
}

INSTANTIATE_TEST_SUITE_P(Moments, CtrlBreak,
                         ::testing::Values(BreakCase{"at_a_read", [] { crt::ReadKey(); }},
                                           BreakCase{"at_a_write", [] { crt::Write("xyz"); }},
                                           BreakCase{"at_a_line_end", [] { crt::WriteLn(); }},
                                           BreakCase{"at_a_clear", [] { crt::ClrScr(); }}),
                         support::ByName());

TEST_F(KeyboardTest, CtrlBreakWhileWaitingEndsTheRead) {
  // The type-ahead is empty, so the read is already waiting when the break comes. It has to look
  // for a break again after the wait, since no key arrives.
  host_.break_at_wait = true;
  EXPECT_THROW(crt::ReadKey(), ProgramEnd);
  EXPECT_EQ(Row(1, 1, 2), "^C");
}

TEST_F(KeyboardTest, CtrlBreakDropsAHeldBackScanCode) {
  machine_.TypeKey(F1);
  // Takes the 0 of F1 and leaves 0x3B for the next read. If the break emptied only the type-ahead,
  // the last look would still find that byte.
  ASSERT_EQ(crt::ReadKey(), 0);
  machine_.SignalBreak();
  EXPECT_THROW(crt::ReadKey(), ProgramEnd);
  EXPECT_FALSE(crt::KeyPressed());
}

TEST_F(KeyboardTest, AWriteAfterABreakWritesOnlyTheCaretC) {
  machine_.SignalBreak();
  EXPECT_THROW(crt::Write("xyz"), ProgramEnd);
  EXPECT_EQ(Row(1, 1, 4), "^C  ");
}

// The host is told the program polls only after a run of empty looks with
// nothing else done in between, never for the one look of a flush.
TEST_F(KeyboardTest, OnlyAPollingLoopIsReportedIdle) {
  auto flush = [] {
    while (crt::KeyPressed()) crt::ReadKey();
  };
  crt::Write("x");
  flush();
  // A second flush with no work in between gives two empty looks in a row, which is still too few
  // to count as polling.
  flush();
  EXPECT_EQ(host_.looks, (std::vector<bool>{false, false}));

  int looks = 0;
  // Polls until the host has been told once that the program is idle. The limit makes a missing
  // report fail after 50 looks instead of looping forever.
  while (std::find(host_.looks.begin(), host_.looks.end(), true) == host_.looks.end()) {
    ASSERT_FALSE(crt::KeyPressed());
    ASSERT_LT(++looks, 50) << "a polling loop was never reported idle";
  }
  // Any other work makes the next look an ordinary one again.
  crt::GotoXY(2, 2);
  // Forgets the looks of the polling loop, so the single entry expected below belongs to the look
  // after GotoXY.
  host_.looks.clear();
  crt::KeyPressed();
  EXPECT_EQ(host_.looks, (std::vector<bool>{false}));
}

TEST_F(KeyboardTest, APollingLoopGetsTheKeyAFlushDoesNot) {
  host_.keys = {Letter('k')};
  while (crt::KeyPressed()) crt::ReadKey();  // finds nothing: the key stays with the host
  EXPECT_EQ(host_.keys.size(), 1u);
  // Ends only because a run of empty looks is at last reported as idle, which makes the fake host
  // type the key.
  while (!crt::KeyPressed()) {
  }
  EXPECT_EQ(crt::ReadKey(), 'k');
}

// --- the speaker and the delay ---

TEST_F(KeyboardTest, TonesAreLoggedWithTheTimersFrequencyAndTheirLength) {
  host_.now_ms = 100;
  crt::Sound(700);
  crt::Delay(100);
  crt::Sound(500);  // ends the first tone
  crt::Delay(100);
  crt::NoSound();
  crt::Delay(200);
  crt::Sound(1319);
  crt::Delay(50);
  crt::NoSound();

  // Each entry is frequency, divisor, start and length. For the first, 1193181 / 700 is cut to
  // 1704, and it runs from 100 to 200 ms. The silent 200 ms put the third start at 500.
  EXPECT_EQ(machine_.tones(), (std::vector<Tone>{
                                  {700, 1704, 100, 100},
                                  {500, 2386, 200, 100},
                                  {1319, 904, 500, 50},
                              }));
  // Going from 700 straight to 500 sends no 0 in between; only NoSound does.
  EXPECT_EQ(host_.speaker, (std::vector<uint32_t>{700, 500, 0, 1319, 0}));
  EXPECT_EQ(host_.now_ms, 550u);
}

TEST_F(KeyboardTest, ASoundStillOnHasNoLengthYet) {
  crt::Sound(440);
  crt::Delay(30);
  ASSERT_EQ(machine_.tones().size(), 1u);
  EXPECT_EQ(machine_.tones()[0].length_ms, 0u);
  EXPECT_EQ(machine_.tones()[0].divisor, 1193181 / 440);
}

TEST_F(KeyboardTest, SoundAtZeroHertzIsSilence) {
  crt::Sound(800);
  crt::Delay(10);
  // Ends the 800 Hz tone after 10 ms as NoSound would, and logs no tone of its own.
  crt::Sound(0);
  EXPECT_EQ(machine_.tones(), (std::vector<Tone>{{800, 1491, 0, 10}}));
  EXPECT_EQ(host_.speaker, (std::vector<uint32_t>{800, 0}));
}

TEST_F(KeyboardTest, AFrequencyBelowTheTimersRangeTakesItsLargestDivisor) {
  crt::Sound(10);
  ASSERT_EQ(machine_.tones().size(), 1u);
  // 1193181 / 10 is 119318, too large for 16 bits, so the divisor stops at 65535. The log then
  // holds the frequency that divisor really gives, 18 Hz, not the 10 asked for.
  EXPECT_EQ(machine_.tones()[0].divisor, 0xFFFF);
  EXPECT_EQ(machine_.tones()[0].freq_hz, 1193181u / 0xFFFF);
}

TEST_F(KeyboardTest, KeysTypedDuringADelayStayInTheTypeAhead) {
  // Types a key in the middle of the delay, which the shared host cannot do, so this test builds
  // its own machine and installs it over the fixture's.
  struct TypingHost : testing::FakeHost {
    void Delay(uint32_t ms) override {
      now_ms += ms;
      machine->TypeKey({'d', 0});
    }
  } host;
  Machine m(host);
  host.machine = &m;
  ScopedMachine installed(m);
  crt::Startup();
  crt::Delay(500);
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 'd');
}

}  // namespace
}  // namespace pc
