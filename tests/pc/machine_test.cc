/*
 * Checks the services a machine gives a program: ending the run, standard output and error,
 * memory, per-machine unit variables and the state at start. The free functions, such as GetMem,
 * Halt and UnitVars, take no machine and work on the one a ScopedMachine has installed. The end of
 * a run is a thrown ProgramEnd, so the tests catch it to read the exit code. Memory is judged by
 * the addresses handed out, which are kept and compared while nothing is freed.
 */
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_host.h"
#include "tests/support/cases.h"

namespace pc {
namespace {

using testing::MachineTest;

struct ReportCase {
  uint16_t code;
  // The high 16 bits are printed before the colon and the low 16 bits after it, so 0x0ABC0DEF
  // shows as 0ABC:0DEF.
  uint32_t location;
  std::string line;
  friend std::ostream& operator<<(std::ostream& os, const ReportCase& c) {
    return os << "error " << c.code;
  }
};

class RunErrorReport : public MachineTest, public ::testing::WithParamInterface<ReportCase> {};

// The report goes to standard output, not to standard error, and the error number doubles as the
// exit code.
TEST_P(RunErrorReport, WritesOneLineAndEndsWithTheNumber) {
  const ReportCase& c = GetParam();
  try {
    RunError(c.code, c.location);
    FAIL() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, c.code);
  }
  EXPECT_EQ(host_.out, c.line);
  EXPECT_EQ(host_.err, "");
}

// The number is decimal and padded to three digits, 5 as 005, while both halves of the location
// are four hexadecimal digits with capitals.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RunErrorReport,
    ::testing::Values(ReportCase{5, 0x00010002, "Runtime error 005 at 0001:0002.\r\n"},
                      ReportCase{2, 0, "Runtime error 002 at 0000:0000.\r\n"},
                      ReportCase{101, 0x0ABC0DEF, "Runtime error 101 at 0ABC:0DEF.\r\n"},
                      ReportCase{203, 0xFFFFFFFF, "Runtime error 203 at FFFF:FFFF.\r\n"}),
    support::ByPrinting());

TEST_F(MachineTest, HaltEndsTheRunWithItsCode) {
  try {
    Halt(42);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 42);
  }
}

TEST_F(MachineTest, StandardOutputAndErrorGoToTheHost) {
  StdOut("out");
  StdErr("err");
  StdOut("!");
  // Each stream keeps its own order, so the two parts join up although an error text came between
  // them.
  EXPECT_EQ(host_.out, "out!");
  EXPECT_EQ(host_.err, "err");
}

TEST_F(MachineTest, HoldersAreSeparateAlignedAndWritable) {
  std::set<uintptr_t> seen;
  // Size 0 is included on purpose: it too must give a non-null address that no other holder
  // shares.
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{26}, size_t{66}, size_t{16}, size_t{17}}) {
    void* p = GetMem(bytes);
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << bytes;
    // Writes the full size asked for, so a holder shorter than its request can show up as damage.
    std::memset(p, 0xAB, bytes);
    EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(p)).second);
  }
}

struct Block {
  size_t bytes, align;
  friend std::ostream& operator<<(std::ostream& os, const Block& b) {
    return os << b.bytes << " bytes aligned to " << b.align;
  }
};

TEST_F(MachineTest, HoldersOfAnyAlignmentNeverOverlap) {
  const std::vector<Block> kinds = {{26, 1}, {66, 1}, {26, 2}, {0, 1}, {3, 64}, {66, 8}, {17, 16}};
  // Half-open ranges, so two holders that just touch do not count as overlapping.
  std::vector<std::pair<uintptr_t, uintptr_t>> taken;  // [first, last byte + 1)
  for (int round = 0; round < 300; ++round) {
    for (const Block& b : kinds) {
      auto* p = static_cast<unsigned char*>(GetMem(b.bytes, b.align));
      ASSERT_NE(p, nullptr) << b;
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % b.align, 0u) << b;
      std::memset(p, round, b.bytes);
      const auto first = reinterpret_cast<uintptr_t>(p);
      // An empty holder is counted as one byte, so two of them at the same address would fail the
      // check below.
      taken.emplace_back(first, first + std::max<size_t>(b.bytes, 1));
    }
  }
  std::sort(taken.begin(), taken.end());
  // After sorting by first address it is enough to compare neighbours. A holder of 26 bytes at 100
  // ends at 126, so the next one may start at 126 but not at 125.
  for (size_t i = 1; i < taken.size(); ++i) ASSERT_LE(taken[i - 1].second, taken[i].first) << i;
}

TEST_F(MachineTest, HoldersOfOneSizeLieSideBySideWhateverComesBetween) {
  // As a load allocates them: a word holder, then a definition holder.
  constexpr int kEntries = 10000;
  std::vector<uintptr_t> words;
  for (int i = 0; i < kEntries; ++i) {
    words.push_back(reinterpret_cast<uintptr_t>(GetMem(26, 1)));
    ASSERT_NE(GetMem(66, 1), nullptr);
  }
  int apart = 0;  // successive words that do not touch
  // Counts the places where a word does not start right after the previous one. Were both sizes
  // cut from one common run, the 66 bytes in between would make all 9999 steps count.
  for (int i = 1; i < kEntries; ++i) apart += words[i] != words[i - 1] + 26;
  // A few breaks are allowed, as the words need not lie in one unbroken stretch.
  EXPECT_LT(apart, 10);
}

TEST_F(MachineTest, AnAlignmentThatIsNoPowerOfTwoGetsNoMemory) {
  EXPECT_EQ(GetMem(8, 0), nullptr);
  EXPECT_EQ(GetMem(8, 3), nullptr);
  // A multiple of 8, yet still refused: only powers of two count as alignments.
  EXPECT_EQ(GetMem(8, 24), nullptr);
  EXPECT_NE(GetMem(8, 8), nullptr);
}

TEST_F(MachineTest, TheAllocatorsSeamCanRefuseMemory) {
  std::vector<size_t> asked;
  // The hook sees the size of each request before memory is given, and returning true refuses it.
  // The size is recorded first, so the count is 2 during the second request.
  machine_.set_alloc_fault_hook([&](size_t bytes) {
    asked.push_back(bytes);
    return asked.size() == 2;
  });
  EXPECT_NE(GetMem(26), nullptr);
  EXPECT_EQ(GetMem(66), nullptr);
  // A refusal holds for that one request only.
  EXPECT_NE(GetMem(26), nullptr);
  EXPECT_EQ(asked, (std::vector<size_t>{26, 66, 26}));
}

TEST(ScopedMachines, NestAndPutThePreviousMachineBack) {
  testing::FakeHost host;
  Machine outer(host), inner(host);
  ScopedMachine a(outer);
  EXPECT_EQ(&Current(), &outer);
  {
    ScopedMachine b(inner);
    EXPECT_EQ(&Current(), &inner);
  }
  EXPECT_EQ(&Current(), &outer);
}

struct OneUnit {
  // Has no initial value of its own, unlike Count, so the test can tell that fresh unit variables
  // are zeroed first and then given their defaults.
  uint8_t Flag;
  uint16_t Count = 7;
};
struct OtherUnit {
  uint32_t Words[4];
};

TEST(UnitVars, AreTheirMachinesOwnMadeAtTheFirstUseAndApart) {
  testing::FakeHost host;
  Machine first(host), second(host);
  {
    ScopedMachine a(first);
    EXPECT_EQ(UnitVars<OneUnit>().Flag, 0);
    EXPECT_EQ(UnitVars<OneUnit>().Count, 7);
    UnitVars<OneUnit>().Flag = 1;
    UnitVars<OneUnit>().Count = 9;
    // Fills the other unit with ones, so that storage shared with OneUnit would change the 1 and
    // the 9 checked next.
    std::fill(std::begin(UnitVars<OtherUnit>().Words), std::end(UnitVars<OtherUnit>().Words),
              0xFFFFFFFFu);
    EXPECT_EQ(UnitVars<OneUnit>().Flag, 1);
    EXPECT_EQ(UnitVars<OneUnit>().Count, 9);
    const auto* one = reinterpret_cast<const std::byte*>(&UnitVars<OneUnit>());
    const auto* other = reinterpret_cast<const std::byte*>(&UnitVars<OtherUnit>());
    // The two byte ranges must not meet, whichever unit lies first in memory.
    EXPECT_TRUE(one + sizeof(OneUnit) <= other || other + sizeof(OtherUnit) <= one);
  }
  // The first machine's changes must not show here: this machine makes its own variables at its
  // first use, with 0 and 7 again.
  ScopedMachine b(second);
  EXPECT_EQ(UnitVars<OneUnit>().Flag, 0);
  EXPECT_EQ(UnitVars<OneUnit>().Count, 7);
  EXPECT_EQ(UnitVars<OtherUnit>().Words[3], 0u);
}

TEST(MachineStart, IsInTheConfiguredModeWithACleanScreen) {
  testing::FakeHost host;
  Machine m(host, MachineConfig{7, "."});
  EXPECT_EQ(m.video_mode(), 7);
  EXPECT_EQ(m.video_segment(), MonoSegment);
  // 80 columns by 25 rows at two bytes a cell make 4000 bytes, with the character at the even
  // offset and the attribute after it.
  for (int i = 0; i < 4000; i += 2) {
    ASSERT_EQ(m.screen()[i], ' ');
    ASSERT_EQ(m.screen()[i + 1], 0x07);
  }
  EXPECT_EQ(m.cursor_start(), 0x0B);
  EXPECT_EQ(m.cursor_end(), 0x0C);
}

}  // namespace
}  // namespace pc
