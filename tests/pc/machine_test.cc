#include "pc/machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "fake_host.h"

namespace pc {
namespace {

using testing::MachineTest;

struct ReportCase {
  uint16_t code;
  uint32_t location;
  std::string line;
  friend std::ostream& operator<<(std::ostream& os, const ReportCase& c) {
    return os << "error " << c.code;
  }
};

class RunErrorReport : public MachineTest, public ::testing::WithParamInterface<ReportCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Numbers, RunErrorReport,
    ::testing::Values(ReportCase{5, 0x00010002, "Runtime error 005 at 0001:0002.\r\n"},
                      ReportCase{2, 0, "Runtime error 002 at 0000:0000.\r\n"},
                      ReportCase{101, 0x0ABC0DEF, "Runtime error 101 at 0ABC:0DEF.\r\n"},
                      ReportCase{203, 0xFFFFFFFF, "Runtime error 203 at FFFF:FFFF.\r\n"}));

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
  EXPECT_EQ(host_.out, "out!");
  EXPECT_EQ(host_.err, "err");
}

TEST_F(MachineTest, HoldersAreSeparateAlignedAndWritable) {
  std::set<uintptr_t> seen;
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{26}, size_t{66}, size_t{16}, size_t{17}}) {
    void* p = GetMem(bytes);
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << bytes;
    std::memset(p, 0xAB, bytes);
    EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(p)).second);
  }
}

TEST_F(MachineTest, TheAllocatorsSeamCanRefuseMemory) {
  std::vector<size_t> asked;
  machine_.set_alloc_fault_hook([&](size_t bytes) {
    asked.push_back(bytes);
    return asked.size() == 2;
  });
  EXPECT_NE(GetMem(26), nullptr);
  EXPECT_EQ(GetMem(66), nullptr);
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

TEST(MachineStart, IsInTheConfiguredModeWithACleanScreen) {
  testing::FakeHost host;
  Machine m(host, MachineConfig{7, "."});
  EXPECT_EQ(m.video_mode(), 7);
  EXPECT_EQ(m.video_segment(), MonoSegment);
  for (int i = 0; i < 4000; i += 2) {
    ASSERT_EQ(m.screen()[i], ' ');
    ASSERT_EQ(m.screen()[i + 1], 0x07);
  }
  EXPECT_EQ(m.cursor_start(), 0x0B);
  EXPECT_EQ(m.cursor_end(), 0x0C);
}

}  // namespace
}  // namespace pc
