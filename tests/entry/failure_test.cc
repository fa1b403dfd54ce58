// Failures of the list file and of memory: the run-time error report, the
// exit code, the file as it was before a failed save, and the unsaved
// entries on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "list_fixture.h"

namespace entry::testing {
namespace {

using pc::FileOp;

// Each line holds the word padded to 25 characters, the definition and CR LF, so these two take 34
// and 40 bytes, 74 in all. The write cases below count on that size.
const std::string ListBefore = ListLine("apple", "a fruit") + ListLine("pear", "another fruit");
const Keys TwoEntries = Typed("cat\ra small animal\rdog\ra larger animal\r");
// What the typed entries become in the file: 41 and 42 bytes, 83 together. The same text is
// expected on standard error when the save fails.
const std::string Batch = ListLine("cat", "a small animal") + ListLine("dog", "a larger animal");
const Keys Save = Typed({host::F2});

// A list whose text fills the main list's first block of text exactly: 64
// entries of 64 characters (a word of 3 and a definition of 61), so that the
// next entry, the merge's, needs a new block.
std::string FullFirstBlock() {
  std::string list;
  for (int i = 0; i < 64; ++i) {
    // Pads the number to two digits, so that 7 gives "w07" and every word has 3 characters. The
    // sum 64 * (3 + 61) = 4096 depends on it.
    std::string word = i < 10 ? "w0" : "w";
    word.append(std::to_string(i));
    list += ListLine(word, std::string(61, 'd'));
  }
  return list;
}

// A fault seam that fails the n-th operation of a kind (from 1) with a DOS
// error number, or, for a write, lets only `put` bytes through.
pc::FileFaultHook FailNth(FileOp kind, int n, uint16_t code, uint32_t put = 0) {
  // The count lives in the closure, so each hook made here starts from zero. Only the n-th
  // operation fails and later ones of the same kind go through, which lets the program put the
  // file back after the failure.
  return [=, seen = 0](FileOp op, uint32_t* short_write) mutable -> uint16_t {
    // The order of the tests matters: `seen` moves on only when the kind matches, so opens and
    // reads do not use up the count of a write.
    if (op != kind || ++seen != n) return 0;
    // With code 0 no error is returned; the write just ends short after `put` bytes, as on a full
    // disk, and the program has to notice the missing bytes itself.
    if (code == 0) *short_write = put;
    return code;
  };
}

// Fails every file operation of a kind once the save has opened the file
// (the second open of the run).
pc::FileFaultHook FailAfterSaveOpens(FileOp kind, uint16_t code) {
  // The load makes the first open and the save the second. Waiting for the second spares the case
  // from knowing how many reads the load needs, and unlike FailNth every later operation of the
  // kind fails too.
  return [=, opens = 0](FileOp op, uint32_t*) mutable -> uint16_t {
    if (op == FileOp::Open) ++opens;
    return opens >= 2 && op == kind ? code : 0;
  };
}

// Fails every allocation after the first n.
pc::AllocFaultHook FailAllocationsAfter(int n) {
  // True means that the allocation fails. With n = 1 the first succeeds, and the second and all
  // after it fail.
  return [=, seen = 0](size_t) mutable { return ++seen > n; };
}

// One failing run: the file and keys it starts from, the fault, and the three traces it must
// leave, namely the error number, the file and the unsaved entries.
struct FailureCase {
  const char* name;
  std::string before;
  Keys keys;
  std::function<void(host::Headless&)> setup;  // on the run's machine, before start-up
  int code;
  std::optional<std::string> after;  // the file afterwards; none: no file
  std::string unsaved;               // on standard error
  friend std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }
};

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, EndsWithTheReportAndItsNumber) {
  const FailureCase& c = GetParam();
  host::Headless h;
  // The file must be written before the run, because `setup` may take away the permission to write
  // it.
  h.WriteFile("vocab.lst", c.before);
  TypeAll(h, c.keys);
  const host::RunResult r = RunProgramWith(h, [&] { c.setup(h); });
  // A run that still waits for keys has no exit code or report worth comparing, so the test stops
  // here.
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, c.code);
  EXPECT_EQ(r.end_kind, pc::EndKind::kRunError);
  // The report belongs on standard output and the unsaved entries on standard error; checking both
  // streams whole also catches text sent to the wrong one.
  EXPECT_TRUE(IsRunErrorReport(r.stdout_bytes, c.code));
  EXPECT_EQ(Shown(r.stderr_bytes), Shown(c.unsaved));
  const std::filesystem::path list = h.dir() / "vocab.lst";
  if (c.after) {
    EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(*c.after));
  } else {
    EXPECT_FALSE(std::filesystem::exists(list));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Failure,
    ::testing::
        Values(FailureCase{"a read-only list file", ListBefore, TwoEntries + Save,
                           [](host::Headless& h) {
                             std::filesystem::permissions(h.dir() / "vocab.lst",
                                                          std::filesystem::perms::owner_write,
                                                          std::filesystem::perm_options::remove);
                           },
                           5, ListBefore, Batch},
               FailureCase{"a list file deleted during the run", ListBefore, TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(
                                 [&h, opens = 0](FileOp op, uint32_t*) mutable -> uint16_t {
                                   if (op == FileOp::Open && ++opens == 2)
                                     std::filesystem::remove(h.dir() / "vocab.lst");
                                   return 0;
                                 });
                           },
                           2, std::nullopt, Batch},
               FailureCase{"no file handle free for the save", ListBefore, TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Open, 2, 4));
                           },
                           4, ListBefore, Batch},
               FailureCase{"a full disk", ListBefore, TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Write, 1, 0, 10));
                           },
                           101, ListBefore, Batch},
               FailureCase{"a full disk after a mark with text behind it",
                           ListBefore + "\x1A"
                                        "old\r\n",
                           TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Write, 1, 0, 60));
                           },
                           101,
                           ListBefore + "\x1A"
                                        "old\r\n",
                           Batch},
               FailureCase{"a failed write after the first 128 bytes", ListBefore + "\x1A\x1A",
                           TwoEntries + Typed("owl\ra bird that hunts at night\r") + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Write, 2, 29));
                           },
                           29, ListBefore + "\x1A\x1A",
                           Batch + ListLine("owl", "a bird that hunts at night")},
               FailureCase{"a failed flush to the disk", ListBefore, TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Sync, 1, 29));
                           },
                           29, ListBefore, Batch},
               FailureCase{"a failed close of the save", ListBefore + "\x1A", TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Close, 2, 31));
                           },
                           31, ListBefore + "\x1A", Batch},
               // Marks that fill a record: the batch covers only part of them.
               FailureCase{"a failed cut at the mark", ListBefore + std::string(128, '\x1A'),
                           TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Truncate, 1, 29));
                           },
                           29, ListBefore + std::string(128, '\x1A'), Batch},
               FailureCase{"a failed read of the file's end",
                           ListBefore + "\x1A"
                                        "old\r\n",
                           TwoEntries + Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailAfterSaveOpens(FileOp::Read, 30));
                           },
                           30,
                           ListBefore + "\x1A"
                                        "old\r\n",
                           Batch},
               // The load goes on while the first word is typed: its failure is
               // reported at the word's duplicate check, or at an end that comes
               // first, which waits for the load.
               FailureCase{"a failed read during the load", ListBefore, Typed("cat\r"),
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Read, 1, 30));
                           },
                           30, ListBefore, ""},
               FailureCase{"a failed read during the load, then F2 at once", ListBefore, Save,
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Read, 1, 30));
                           },
                           30, ListBefore, ""},
               FailureCase{"a failed read during the load, then Esc and N", ListBefore,
                           Typed({host::Esc}) + Typed("N"),
                           [](host::Headless& h) {
                             h.machine().set_file_fault_hook(FailNth(FileOp::Read, 1, 30));
                           },
                           30, ListBefore, ""},
               FailureCase{"no memory for the list's index",
                           ListBefore,
                           {},
                           [](host::Headless&
                                  h) { h.machine().set_alloc_fault_hook(FailAllocationsAfter(1)); },
                           203,
                           ListBefore,
                           ""},
               FailureCase{"no memory for the pending holders",
                           ListBefore,
                           {},
                           [](host::Headless& h) {
                             // They are made before the list's load goes on.
                             h.machine().set_alloc_fault_hook(FailAllocationsAfter(599));
                           },
                           203,
                           ListBefore,
                           ""},
               FailureCase{
                   "no memory for the merge after a save", FullFirstBlock(),
                   TwoEntries + Save + Typed("n"),
                   [](host::Headless&
                          h) { h.machine().set_alloc_fault_hook(FailAllocationsAfter(2 + 600)); },
                   203, FullFirstBlock() + Batch, ""}),
    ByName());

TEST(Failure, NothingIsWrittenWhenAllGoesWell) {
  host::Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  // The "y" answers the question that follows the save and ends the program normally.
  TypeAll(h, TwoEntries + Save + Typed("y"));
  const host::RunResult r = RunProgramWith(h, [] {});
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes, "");
  EXPECT_EQ(r.stderr_bytes, "");
}

}  // namespace
}  // namespace entry::testing
