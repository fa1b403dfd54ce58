// Appending a batch to the list file: the bytes of the file before and after,
// and what the next load reads back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "list_fixture.h"

namespace entry::testing {
namespace {

const Entry Apple{"apple", "a fruit"};
const Entry Cat{"cat", "a small animal"};
const Entry Dog{"dog", "a larger animal"};
// The word has 25 characters and the definition 65, the most that the word and definition editors
// take, so this entry fills both fields of a line to the end.
const Entry Full{std::string(25, 'W'), std::string(65, 'd')};
const Entry Bare{"bare", ""};

// The line as the program writes it, CR LF included. Inside the run lambdas below, a LoadedProgram
// of the same name hides this function, so expected lines are built outside them or before that
// variable is declared.
std::string L(const Entry& e) {
  return ListLine(e.Word, e.Definition);
}
// The same line ended with LF alone, as in a list written on Linux.
std::string LfLine(const Entry& e) {
  std::string line = L(e);
  // The last two bytes are the CR LF that ends the line; one LF takes their place, so the result
  // is one byte shorter.
  return line.replace(line.size() - 2, 2, "\n");
}

// It holds no mark of its own, so in the cases below the only 1Ah is the one written in front of
// it.
const std::string OldText = Repeat(ListLine("old", "text behind the end of the list"), 5);

struct AppendCase {
  const char* name;
  std::string before;
  // Each inner list is one Append: {{Cat, Dog}} saves two entries at once, {{Cat}, {Dog}} saves
  // twice, the second time from the state the first save left.
  std::vector<Entries> batches;  // one save each, in one run
  std::string after;
  // GoogleTest prints a failing parameter through this operator.
  friend std::ostream& operator<<(std::ostream& os, const AppendCase& c) {
    return os << c.name << ": " << Shown(c.before);
  }
};

class Appending : public ::testing::TestWithParam<AppendCase> {};

TEST_P(Appending, WritesTheBatchesAndKeepsEverythingElse) {
  const AppendCase& c = GetParam();
  host::Headless h;
  h.WriteFile("vocab.lst", c.before);
  // This load must come before the run, which changes the file. It takes the old entries as the
  // loader reads them, so a case need not spell out what a last line without an end, or text
  // behind a mark, loads as.
  Entries expected = LoadedFrom(h);
  // The batches go through Padded so that they compare equal to entries read back from the file.
  for (const Entries& batch : c.batches)
    for (const Entry& e : Padded(batch)) expected.push_back(e);

  // One loaded program makes all the saves. Loading anew for each batch would hide a wrong end of
  // data remembered after the first.
  const host::RunResult r = h.Run([&] {
    LoadedProgram L;
    for (const Entries& batch : c.batches) {
      L.Pend(batch);
      L.Append();
    }
  });
  // A run that did not return stops the test here, before its half-done file is compared.
  ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(c.after));
  EXPECT_EQ(LoadedFrom(h), expected) << "the next load reads the old list and the batches";
}

// New lines take the line end of the last ended line: after "apple\npear" the missing end is LF
// and Cat ends in LF, while "apple\npear\r\n" gets CR LF. With no line end to go by, as in
// "apple", CR LF is used. Marks with nothing behind them are dropped; with text behind them they
// all stay, and the new lines go in front of the first.
INSTANTIATE_TEST_SUITE_P(
    Files, Appending,
    ::testing::Values(
        AppendCase{"an empty file", "", {{Cat}}, L(Cat)},
        AppendCase{"lines ended by CR LF", L(Apple), {{Cat, Dog}}, L(Apple) + L(Cat) + L(Dog)},
        AppendCase{"entries of full width and of no definition",
                   L(Apple),
                   {{Full, Bare}},
                   L(Apple) + L(Full) + L(Bare)},
        AppendCase{"a mark after the last line", L(Apple) + "\x1A", {{Cat}}, L(Apple) + L(Cat)},
        AppendCase{
            "a run of marks at the end", L(Apple) + "\x1A\x1A\x1A", {{Cat}}, L(Apple) + L(Cat)},
        AppendCase{"the mark alone", "\x1A", {{Cat}}, L(Cat)},
        // A list read as code page 437 takes a UTF-8 byte-order mark's bytes
        // as the text of its first line, which the new line must not join.
        AppendCase{"a byte-order mark read as code page 437",
                   "\xEF\xBB\xBF",
                   {{Cat}},
                   "\xEF\xBB\xBF\r\n" + L(Cat)},
        AppendCase{"a byte-order mark read as code page 437, then the mark",
                   "\xEF\xBB\xBF\x1A",
                   {{Cat}, {Dog}},
                   "\xEF\xBB\xBF\r\n" + L(Cat) + L(Dog)},
        AppendCase{"a last line without a line end", "apple", {{Cat}}, "apple\r\n" + L(Cat)},
        AppendCase{"a last line ended by CR alone", "apple\r", {{Cat}}, "apple\r" + L(Cat)},
        AppendCase{"a last line ended by LF alone", "apple\n", {{Cat}}, "apple\n" + LfLine(Cat)},
        AppendCase{"lines ended by LF, the last without its end",
                   "apple\npear",
                   {{Cat}, {Dog}},
                   "apple\npear\n" + LfLine(Cat) + LfLine(Dog)},
        AppendCase{
            "LF lines, then a CR LF one", "apple\npear\r\n", {{Cat}}, "apple\npear\r\n" + L(Cat)},
        AppendCase{"CR LF lines, then an LF one",
                   L(Apple) + "pear\n",
                   {{Cat}},
                   L(Apple) + "pear\n" + LfLine(Cat)},
        AppendCase{"a last line without a line end before the mark",
                   "apple\x1A",
                   {{Cat}},
                   "apple\r\n" + L(Cat)},
        AppendCase{"a mark far back with text after it",
                   L(Apple) + "\x1A" + OldText,
                   {{Cat}},
                   L(Apple) + L(Cat) + "\x1A" + OldText},
        AppendCase{"the mark at the start with text after it",
                   "\x1A" + OldText,
                   {{Cat}},
                   L(Cat) + "\x1A" + OldText},
        AppendCase{"marks, then text",
                   L(Apple) + "\x1A\x1A"
                              "x",
                   {{Cat}},
                   L(Apple) + L(Cat) +
                       "\x1A\x1A"
                       "x"},
        AppendCase{"two saves after a line without a line end",
                   "apple",
                   {{Cat}, {Dog}},
                   "apple\r\n" + L(Cat) + L(Dog)},
        AppendCase{"two saves after a run of marks",
                   L(Apple) + "\x1A\x1A",
                   {{Cat}, {Dog}},
                   L(Apple) + L(Cat) + L(Dog)},
        AppendCase{"two saves keep the text after the mark behind both",
                   L(Apple) + "\x1A" + OldText,
                   {{Cat}, {Dog, Full}},
                   L(Apple) + L(Cat) + L(Dog) + L(Full) + "\x1A" + OldText}),
    ByName());

// Someone else changed the file between the load and the save: the save
// looks again for the end of its data.
struct ChangedCase {
  const char* name;
  std::string at_load;
  // Written over the file after the load and before the save.
  std::string at_save;
  std::string after;
  friend std::ostream& operator<<(std::ostream& os, const ChangedCase& c) {
    return os << c.name << ": " << Shown(c.at_load) << " -> " << Shown(c.at_save);
  }
};

class ChangedUnderTheProgram : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedUnderTheProgram, AppendsAfterTheDataAsItIsNow) {
  const ChangedCase& c = GetParam();
  host::Headless h;
  h.WriteFile("vocab.lst", c.at_load);
  const host::RunResult r = h.Run([&] {
    // The order matters: the program has to remember the end of at_load before the file is
    // replaced, or the save would have nothing outdated to correct.
    LoadedProgram L;
    h.WriteFile("vocab.lst", c.at_save);
    L.Pend({Cat});
    L.Append();
  });
  ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(c.after));
}

// Two cases keep the size the same, so a check of the size alone would miss the change: "ab\r\n"
// and "abcd" are both 4 bytes, and in the last case a "z" stands where the mark was.
INSTANTIATE_TEST_SUITE_P(
    Files, ChangedUnderTheProgram,
    ::testing::Values(ChangedCase{"it grew by a line without a line end", L(Apple),
                                  L(Apple) + "pear", L(Apple) + "pear\r\n" + L(Cat)},
                      ChangedCase{"it shrank", L(Apple) + L(Dog), L(Apple), L(Apple) + L(Cat)},
                      ChangedCase{"it was emptied", L(Apple), "", L(Cat)},
                      ChangedCase{"its last line lost its line end, at the same size", "ab\r\n",
                                  "abcd", "abcd\r\n" + L(Cat)},
                      ChangedCase{"a mark appeared, with text after it", L(Apple) + L(Dog),
                                  L(Apple) + "\x1A"
                                             "old",
                                  L(Apple) + L(Cat) +
                                      "\x1A"
                                      "old"},
                      ChangedCase{"the mark became a letter, at the same size",
                                  L(Apple) + "\x1A"
                                             "old\r\n",
                                  L(Apple) + "zold\r\n", L(Apple) + "zold\r\n" + L(Cat)}),
    ByName());

// A save reads only around the end of the data it remembers, never the list
// in front of it, however long the list is.
class AppendCost : public ::testing::TestWithParam<std::string> {};

TEST_P(AppendCost, ReadsOnlyAroundTheEndOfTheData) {
  host::Headless h;
  const std::string list = Repeat(L(Apple), 3000);
  h.WriteFile("vocab.lst", list + GetParam());
  int reads = 0;
  const host::RunResult r = h.Run([&] {
    LoadedProgram L;
    // The hook is set only once the list is loaded, so the load's own reads are not counted. It
    // returns 0 to let each operation go on as usual.
    h.machine().set_file_fault_hook([&](pc::FileOp op, uint32_t*) -> uint16_t {
      if (op == pc::FileOp::Read) ++reads;
      return 0;
    });
    L.Pend({Cat});
    L.Append();
  });
  ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
  EXPECT_LE(reads, 2) << "the list is " << list.size() << " bytes long";
  // The new line must start at list.size() for every ending, which shows that it took the place of
  // the marks and does not follow them.
  EXPECT_EQ(h.ReadFile("vocab.lst").substr(list.size(), L(Cat).size()), L(Cat));
}

// The parameters are raw bytes, which GoogleTest does not take in a test name, so CaseName turns
// them into text. The prefix keeps the name from being empty for the empty ending.
INSTANTIATE_TEST_SUITE_P(Ends, AppendCost, ::testing::Values("", "\x1A", "\x1A\x1A\x1A"),
                         [](const auto& info) { return "ends_with_" + CaseName(info.param); });

// Text after the mark must move behind the new lines: the save copies the
// file once, in large pieces, into the new file that takes its place, and
// writes over nothing of the list.
TEST(AppendCost, TextAfterTheMarkCopiesTheFileOnceInLargePieces) {
  host::Headless h;
  const std::string list = Repeat(L(Apple), 3000);
  // The tail is 1 + 5 * 20000 = 100001 bytes, more than one piece of 64 KiB, so the limits below
  // cover a copy that needs several pieces.
  const std::string tail = "\x1A" + Repeat("old\r\n", 20000);
  h.WriteFile("vocab.lst", list + tail);
  int reads = 0, writes = 0;
  const host::RunResult r = h.Run([&] {
    LoadedProgram L;
    h.machine().set_file_fault_hook([&](pc::FileOp op, uint32_t*) -> uint16_t {
      // The comparison adds 1 for a read and 0 for any other operation.
      reads += op == pc::FileOp::Read;
      writes += op == pc::FileOp::Write;
      return 0;
    });
    L.Pend({Cat});
    L.Append();
  });
  ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
  // The division drops the remainder. Copying the part before the new line and the part behind it
  // separately can leave a partly filled piece in each, hence the 2: for 100001 bytes, 1 + 2 = 3.
  const int pieces = static_cast<int>((list.size() + tail.size()) / (64 * 1024)) + 2;
  // Two reads beyond the copy are allowed, as many as a save without text behind the mark may use.
  EXPECT_LE(reads, pieces + 2) << "the file is " << list.size() + tail.size() << " bytes long";
  // The one write beyond the copy leaves room for the new line.
  EXPECT_LE(writes, pieces + 1);
  EXPECT_EQ(h.ReadFile("vocab.lst"), list + L(Cat) + tail);
}

}  // namespace
}  // namespace entry::testing
