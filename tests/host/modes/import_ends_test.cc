// An import of a million rows ended during its save, by every kind of end a
// process meets there: the list is the file as it was or the file with every
// row, never a part of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "modes_fixture.h"
#include "tests/entry/list_fixture.h"
#include "tests/support/cases.h"
#include "tests/support/process.h"

namespace host::modes::testing {
namespace {

using entry::testing::ListLine;

constexpr int kRows = 1000000;

// The word of row i: letters only, as a word takes them.
std::string WordOf(int i) {
  std::string word = "w";
  for (char c : std::to_string(i)) word += static_cast<char>('a' + (c - '0'));
  return word;
}

struct Million {
  std::string rows;   // ROWS, TSV
  std::string lines;  // the same rows as the list's lines
};
const Million& MillionRows() {
  static const Million m = [] {
    Million m;
    for (int i = 0; i < kRows; ++i) {
      const std::string word = WordOf(i);
      const std::string definition = "definition " + std::to_string(i);
      m.rows += word + "\t" + definition + "\n";
      m.lines += ListLine(word, definition);
    }
    return m;
  }();
  return m;
}

const std::string Before = ListLine("cat", "a small animal");

// Where in the save the end comes: just before its first write, its 200th
// (of some 600), the sync of the new file, or the rename that commits it.
enum class Point { kFirstWrite, kManyWrites, kSync, kRename };

struct EndCase {
  const char* name;
  int signo;
  Point point;
  bool committed;  // the rows are in: the end came after the commit point
};
std::ostream& operator<<(std::ostream& os, const EndCase& c) {
  return os << c.name;
}

class EndedSave : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndedSave, LeavesTheListAsItWasOrWithEveryRow) {
  const EndCase& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", Before);
  support::WriteBytes(dir / "rows.tsv", MillionRows().rows);
  const support::ChildEnd end = support::InChild([&] {
    int locks = 0, writes = 0;
    const Ran ran = RunMode(
        dir.path(), {"-i", "rows.tsv"}, "", "UTF-8", [&](pc::FileOp op, uint32_t*) -> uint16_t {
          if (op == pc::FileOp::Lock) ++locks;
          if (locks < 2) return 0;  // the load's lock is the first
          if (op == pc::FileOp::Write) ++writes;
          const bool now = (c.point == Point::kFirstWrite && writes == 1) ||
                           (c.point == Point::kManyWrites && writes == 200) ||
                           (c.point == Point::kSync && op == pc::FileOp::Sync) ||
                           (c.point == Point::kRename && op == pc::FileOp::Rename);
          if (now && op != pc::FileOp::Lock) ::raise(c.signo);
          return 0;
        });
    return std::to_string(ran.status) + "\n" + ran.err;
  });
  ASSERT_TRUE(end.ran());
  const std::string list = support::ReadBytes(dir / "vocab.lst");
  if (c.signo == SIGKILL) {
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL);
  } else if (c.committed) {
    EXPECT_EQ(end.sent, "0\naddwords: " + std::to_string(kRows) + " added, 0 refused\n");
  } else {
    EXPECT_EQ(end.sent, std::to_string(128 + c.signo) + "\naddwords: interrupted: nothing added\n");
    // The replacement went with the import.
    int files = 0;
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);
  }
  if (c.committed) {
    EXPECT_TRUE(list == Before + MillionRows().lines) << list.size() << " bytes";
  } else {
    EXPECT_EQ(list, Before) << list.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndedSave,
    ::testing::Values(EndCase{"sigkill_at_the_first_write", SIGKILL, Point::kFirstWrite, false},
                      EndCase{"sigkill_halfway", SIGKILL, Point::kManyWrites, false},
                      EndCase{"sigkill_at_the_sync", SIGKILL, Point::kSync, false},
                      EndCase{"sigkill_at_the_rename", SIGKILL, Point::kRename, false},
                      EndCase{"sigterm_at_the_first_write", SIGTERM, Point::kFirstWrite, false},
                      EndCase{"sighup_halfway", SIGHUP, Point::kManyWrites, false},
                      EndCase{"sigusr1_halfway", SIGUSR1, Point::kManyWrites, false},
                      EndCase{"sigtrap_halfway", SIGTRAP, Point::kManyWrites, false},
                      EndCase{"sigrtmin_halfway", SIGRTMIN, Point::kManyWrites, false},
                      EndCase{"sigpipe_at_the_sync", SIGPIPE, Point::kSync, false},
                      EndCase{"sigint_at_the_sync", SIGINT, Point::kSync, false},
                      // Past the commit point the signal waits for the end,
                      // and the rows are in.
                      EndCase{"sigterm_at_the_rename", SIGTERM, Point::kRename, true}),
    support::ByName());

}  // namespace
}  // namespace host::modes::testing
