// A program killed at each point of a save in turn: a child process runs the
// whole program and kills itself (SIGKILL) just before the Nth file
// operation of the save, for N = 1, 2, ... until a save completes. Whatever
// the point, the list file is what it was or what a save of the batch's
// first k lines makes of it, for some k.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability.h"
#include "tests/support/cases.h"
#include "tests/support/process.h"

namespace reliability {
namespace {

// Seven entries of 64 bytes a line: the lines do not fall on the 128-byte
// pieces of the file layer's buffer.
Entries Batch() {
  Entries batch;
  for (int i = 0; i < 7; ++i)
    batch.push_back({std::string("kill") + static_cast<char>('a' + i),
                     "entry number " + std::to_string(i + 1) + " of the batch, ......"});
  return batch;
}

struct ListKind {
  const char* name;
  std::string before;
  std::string data;  // what a save keeps ahead of its new lines
  friend std::ostream& operator<<(std::ostream& os, const ListKind& k) { return os << k.name; }
};

std::string Saved(const ListKind& kind, const Entries& batch, int k) {
  if (k == 0) return kind.before;
  return kind.data + LinesOf(Entries(batch.begin(), batch.begin() + k));
}

const std::string kLines = LinesOf({{"apple", "a round fruit"}, {"pear", "a sweet fruit"}});

// Runs, in a child process, the program on a list of `before` that types
// `batch` and saves it with F2 and Y; the child kills itself just before
// the n-th file operation after the save's open (the load's is the first).
support::ChildEnd SaveKilledBefore(host::Headless& h, const std::string& before,
                                   const Entries& batch, int n) {
  h.WriteFile("vocab.lst", before);
  TypeBatch(h, batch);
  h.Type(host::F2).Type(host::Key('Y'));
  return support::InChild([&] {
    int opens = 0, counted = 0;
    RunProgram(h, [&] {
      pc::Current().set_file_fault_hook([&](pc::FileOp op, uint32_t*) -> uint16_t {
        opens += op == pc::FileOp::Open;
        if (opens >= 2 && ++counted == n) ::raise(SIGKILL);
        return 0;
      });
    });
    return std::string();
  });
}

class KilledSave : public ::testing::TestWithParam<ListKind> {};

TEST_P(KilledSave, LeavesTheFileAsItWasOrWithWholeLinesOfTheBatch) {
  const ListKind& kind = GetParam();
  const Entries batch = Batch();
  bool completed = false;
  for (int n = 1; n <= 100 && !completed; ++n) {
    SCOPED_TRACE(::testing::Message() << "killed before operation " << n << " of the save");
    host::Headless h;
    const support::ChildEnd child = SaveKilledBefore(h, kind.before, batch, n);
    ASSERT_TRUE(child.ran());
    const int status = child.status;
    const std::string file = h.ReadFile("vocab.lst");
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(SameBytes(file, Saved(kind, batch, static_cast<int>(batch.size()))));
      completed = true;
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    int k = -1;
    for (int lines = 0; lines <= static_cast<int>(batch.size()) && k < 0; ++lines)
      if (file == Saved(kind, batch, lines)) k = lines;
    ASSERT_GE(k, 0) << "the file is neither as it was nor with whole lines of the batch: "
                    << Shown(file);
  }
  EXPECT_TRUE(completed);
}

INSTANTIATE_TEST_SUITE_P(Lists, KilledSave,
                         ::testing::Values(ListKind{"LinesEndedByCrLf", kLines, kLines},
                                           ListKind{"AnEndOfFileMark", kLines + "\x1A", kLines},
                                           ListKind{"ALastLineWithoutLineEnd", kLines + "plum",
                                                    kLines + "plum\r\n"},
                                           ListKind{"AnEmptyFile", "", ""}),
                         support::ByName());

// A save that must move text after the end-of-file mark writes a
// replacement beside the list; killed before each of its operations in turn,
// it may leave that replacement behind. The next save, which holds the
// list's lock, removes it: after it the folder holds the list alone.
TEST(KilledRewrite, LeavesNoReplacementBehindOnceTheNextSaveHasRun) {
  const std::string before = kLines + "\x1A" + "notes kept after the mark\r\n";
  const Entries batch = Batch();
  int left = 0;
  bool completed = false;
  for (int n = 1; n <= 200 && !completed; ++n) {
    SCOPED_TRACE(::testing::Message() << "killed before operation " << n << " of the save");
    host::Headless h;
    const support::ChildEnd child = SaveKilledBefore(h, before, batch, n);
    ASSERT_TRUE(child.ran());
    completed = WIFEXITED(child.status);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.dir())) ++files;
    left += files > 1 ? 1 : 0;
    // The next save, of one entry.
    host::Headless next(host::HeadlessOptions{.dir = h.dir()});
    TypeBatch(next, {{"nextword", "saved after the kill"}});
    next.Type(host::F2).Type(host::Key('Y'));
    EXPECT_EQ(RunProgram(next).exit_code, 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(h.dir()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"vocab.lst"});
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(left, 0) << "some kill left a replacement behind: the case this is about";
}

}  // namespace
}  // namespace reliability
