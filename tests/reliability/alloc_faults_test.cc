// Allocations that find no memory: every holder the program allocates fails
// in turn (the allocator's fault seam), and so do the large blocks behind the
// list's tables and the end-of-file marks a save writes over (operator new).
// Each run ends with the report of error 203, keeps the list file whole and
// leaves no descriptor open.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "failing_new.h"
#include "reliability.h"

namespace reliability {
namespace {

// Larger than any holder and than the list's first blocks of text (4, 8 and
// 16 KiB), as large as its fourth.
constexpr size_t kLargeBlock = 32 * 1024;

const Entries kList = {
    {"apple", "a round fruit of the rose family"},
    {"pear", "a sweet fruit, narrow towards the stalk"},
    {"plum", "an oval fleshy fruit with a flattened stone"},
    {"quince", "a hard, acid, pear-shaped fruit"},
};
const Entries kBatch = {
    {"cat", "a small domesticated carnivorous mammal"},
    {"dog", "a domesticated carnivorous mammal that barks"},
    {"emu", "a large flightless bird of Australia"},
};

std::string DuplicateLine(int line) {
  return "               Already Present at Line #" + std::to_string(line) +
         "...Please Try Another!";
}

bool ScreenShows(const host::Headless& h, const std::string& text) {
  for (int y = 1; y <= pc::ScreenRows; ++y)
    if (h.Row(y).find(text) != std::string::npos) return true;
  return false;
}

// The Nth holder allocation of a run fails, for N = 1, 2, ... until a run
// goes through: the load's holders, the 600 pending ones, and the merge's
// after a save answered N. A failure after the save's writes finds the batch
// in the file, and nothing on standard error.
TEST(HolderAllocations, EachFailureEndsWithError203AndKeepsTheFileWhole) {
  const std::string before = LinesOf(kList);
  const std::string saved = before + LinesOf(kBatch);
  bool completed = false;
  int failures = 0;
  for (int n = 1; !completed && n <= 10000; ++n) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n << " fails");
    const int descriptors = OpenDescriptors();
    {
      host::Headless h;
      h.WriteFile("vocab.lst", before);
      TypeBatch(h, kBatch);
      // Save, stay, then type a word of the batch again.
      h.Type(host::F2).Type(host::Key('N')).Type(kBatch[0].Word).Type(host::Enter);
      int allocations = 0, opens = 0;
      bool struck = false, after_save = false;
      const host::RunResult r = RunProgram(h, [&] {
        pc::Current().set_alloc_fault_hook([&](size_t) {
          if (++allocations != n) return false;
          struck = true;
          after_save = opens >= 2;
          return true;
        });
        pc::Current().set_file_fault_hook([&](pc::FileOp op, uint32_t*) -> uint16_t {
          opens += op == pc::FileOp::Open;
          return 0;
        });
      });
      if (struck) {
        ++failures;
        ASSERT_TRUE(r.ended) << h;
        EXPECT_EQ(r.exit_code, 203);
        EXPECT_TRUE(IsRunErrorReport(r.stdout_bytes, 203));
        EXPECT_EQ(r.stderr_bytes, "");
        EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(after_save ? saved : before));
      } else {
        completed = true;
        ASSERT_TRUE(r.script_exhausted) << h;
        EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(saved));
        // The merged batch counts for the duplicate check.
        EXPECT_TRUE(ScreenShows(h, DuplicateLine(static_cast<int>(kList.size()) + 1))) << h;
      }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    if (HasFailure()) return;
  }
  EXPECT_TRUE(completed);
  // The list's first block of text and first chunk of its index, which the
  // merged batch fits in too, and the 600 pending holders.
  EXPECT_EQ(failures, 2 + 600);
}

// Entries whose text (the word without its padding, and the definition) is
// 64 characters each: 960 of them fill the list's first four blocks of text
// (4 + 8 + 16 + 32 KiB) exactly, and the next entry needs a block of 64 KiB.
constexpr int kFullBlocks = 960;
Entries SixtyFourEach(int count) {
  Entries list;
  for (int i = 0; i < count; ++i) {
    std::string word = std::to_string(1000 + i);
    list.push_back({word, std::string(60, 'd')});
  }
  return list;
}

Entries Numbered(int count) {
  Entries list;
  for (int i = 0; i < count; ++i) {
    std::string word = "w";
    for (int k = i; k > 0; k /= 26) word += static_cast<char>('a' + k % 26);
    list.push_back({word, "entry " + std::to_string(i + 1)});
  }
  return list;
}

struct BigBlockCase {
  const char* name;
  std::string before;
  Entries batch;       // typed, then saved with F2 and kept with N
  bool from_the_save;  // large blocks fail from the save on, not from the start
  bool saved_first;    // the failure comes after the batch reached the file
  friend std::ostream& operator<<(std::ostream& os, const BigBlockCase& c) { return os << c.name; }
};

class BigBlocks : public ::testing::TestWithParam<BigBlockCase> {};

// Blocks far larger than any holder fail (the list's tables, the machine's
// book of holders, the text kept after a mark); holders and the hosts' small
// strings still find memory.
TEST_P(BigBlocks, FailWithError203AndKeepTheFileWhole) {
  const BigBlockCase& c = GetParam();
  const size_t refused = FailingNew::refused();
  const int descriptors = OpenDescriptors();
  {
    host::Headless h;
    h.WriteFile("vocab.lst", c.before);
    TypeBatch(h, c.batch);
    if (!c.batch.empty()) h.Type(host::F2).Type(host::Key('N'));
    // Without a batch, a word: its duplicate check waits for the load.
    if (c.batch.empty()) h.Type("cat").Type(host::Enter);
    // From the start-up, or from the save's open of the file on.
    std::optional<FailingNew> failing;
    const host::RunResult r = RunProgram(h, [&] {
      if (!c.from_the_save) failing.emplace(kLargeBlock);
      pc::Current().set_file_fault_hook([&, opens = 0](pc::FileOp op, uint32_t*) mutable {
        if (op == pc::FileOp::Open && ++opens == 2 && c.from_the_save) failing.emplace(kLargeBlock);
        return uint16_t{0};
      });
    });
    failing.reset();
    EXPECT_GT(FailingNew::refused(), refused) << "no large block was asked for";
    ASSERT_TRUE(r.ended) << h;
    EXPECT_EQ(r.exit_code, 203);
    EXPECT_TRUE(IsRunErrorReport(r.stdout_bytes, 203));
    Entries padded = c.batch;
    for (Entry& e : padded) e.Word.resize(entry::WordWidth, ' ');
    EXPECT_TRUE(SameBytes(r.stderr_bytes, c.saved_first ? "" : LinesOf(padded)));
    EXPECT_TRUE(
        SameBytes(h.ReadFile("vocab.lst"), c.saved_first ? c.before + LinesOf(c.batch) : c.before));
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Places, BigBlocks,
    ::testing::Values(BigBlockCase{.name = "the blocks of a long list, during the load",
                                   .before = LinesOf(Numbered(3001)),
                                   .batch = {},
                                   .from_the_save = false,
                                   .saved_first = false},
                      BigBlockCase{.name = "a new block of text, for the merge after a save",
                                   .before = LinesOf(SixtyFourEach(kFullBlocks)),
                                   .batch = {kBatch[0]},
                                   .from_the_save = true,
                                   .saved_first = true},
                      BigBlockCase{.name = "the end-of-file marks written over, kept during a save",
                                   .before = LinesOf(kList) + std::string(64 * 1024, '\x1A'),
                                   .batch = kBatch,
                                   .from_the_save = true,
                                   .saved_first = false}),
    support::ByName());

// A save that moves a long text after the mark copies it piece by piece: it
// needs no large block.
TEST(BigBlocks, AreNotNeededToMoveTheTextAfterTheMark) {
  const std::string before = LinesOf(kList) + "\x1A" + std::string(1024 * 1024, 'x');
  host::Headless h;
  h.WriteFile("vocab.lst", before);
  TypeBatch(h, kBatch);
  h.Type(host::F2).Type(host::Key('Y'));
  std::optional<FailingNew> failing;
  const host::RunResult r = RunProgram(h, [&] {
    pc::Current().set_file_fault_hook([&, opens = 0](pc::FileOp op, uint32_t*) mutable {
      if (op == pc::FileOp::Open && ++opens == 2) failing.emplace(kLargeBlock);
      return uint16_t{0};
    });
  });
  failing.reset();
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 0) << Shown(r.stdout_bytes);
  EXPECT_TRUE(SameBytes(h.ReadFile("vocab.lst"),
                        LinesOf(kList) + LinesOf(kBatch) + "\x1A" + std::string(1024 * 1024, 'x')));
}

}  // namespace
}  // namespace reliability
