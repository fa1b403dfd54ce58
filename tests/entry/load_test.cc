// Reading the list file at start-up: the reading rules byte for byte, long
// lists, and a list file that cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "program_fixture.h"

namespace entry::testing {
namespace {

using namespace std::literals;

// The letters cycle through the alphabet, so the byte at index i is 'a' + i % 26: index 25 is 'z'
// and index 26 is 'a' again. Neighbouring bytes differ, so a field cut one byte too early or too
// late compares unequal.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// "cat" and 22 spaces: the reader keeps a word's padding, so a line written by ListLine loads as
// this, while a bare "cat" line loads as "cat".
const std::string Pad25 = "cat                      ";
// Longer than the 25 + 65 bytes an entry can hold: the last 10 letters belong to no field and must
// be skipped up to the line end.
const std::string Line100 = Letters(100);

// One file and the exact entries it must load as, padding included. The file is a std::string
// because its bytes may include NUL.
struct ReadCase {
  const char* name;
  std::string file;
  Entries loaded;
  friend std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.name << ": " << Shown(c.file);
  }
};

class ReadingRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, LoadTheEntriesTheFileHolds) {
  host::Headless h;
  h.WriteFile("vocab.lst", GetParam().file);
  EXPECT_EQ(LoadedFrom(h), GetParam().loaded);
}

// Literals are split after \x1A because a hex escape takes in every hex digit that follows:
// "\x1Acat" would read the c and the a as part of the number. The binary case needs the s suffix,
// since a string made from a plain literal would stop at its \x00.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadingRules,
    ::testing::Values(
        ReadCase{"an empty file", "", {}},
        ReadCase{"a mark as the first byte",
                 "\x1A"
                 "cat\r\n",
                 {}},
        ReadCase{"a line end, then a mark",
                 ListLine("cat", "a small animal") + "\x1A",
                 {{Pad25, "a small animal"}}},
        ReadCase{"two line ends at the end", "cat\r\n\r\n", {{"cat", ""}, {"", ""}}},
        ReadCase{"a line of 10 characters", "abcdefghij\r\n", {{"abcdefghij", ""}}},
        ReadCase{"a line of 25 characters", Letters(25) + "\r\n", {{Letters(25), ""}}},
        ReadCase{"a word of 25 runs into its definition",
                 Letters(25) + "legs\r\n",
                 {{Letters(25), "legs"}}},
        ReadCase{"a line of 100 characters, then another",
                 Line100 + "\r\nnext\r\n",
                 {{Line100.substr(0, 25), Line100.substr(25, 65)}, {"next", ""}}},
        ReadCase{"a mark inside a line",
                 "one\r\nab\x1A"
                 "cd\r\nthree\r\n",
                 {{"one", ""}, {"ab", ""}}},
        ReadCase{"a mark inside a definition",
                 Letters(25) + "def\x1A"
                               "more\r\n",
                 {{Letters(25), "def"}}},
        ReadCase{"a mark at the start of a line",
                 "one\r\n\x1A"
                 "two\r\n",
                 {{"one", ""}}},
        ReadCase{"lines ended by CR alone",
                 "one\rtwo\r\rthree",
                 {{"one", ""}, {"two", ""}, {"", ""}, {"three", ""}}},
        ReadCase{"CR, then CR LF", "one\r\r\ntwo\r\n", {{"one", ""}, {"", ""}, {"two", ""}}},
        ReadCase{"an LF after a line end ends an empty line",
                 "one\r\n\ntwo\r\n",
                 {{"one", ""}, {"", ""}, {"two", ""}}},
        ReadCase{"lines ended by LF alone",
                 "one\ntwo\n\nthree",
                 {{"one", ""}, {"two", ""}, {"", ""}, {"three", ""}}},
        ReadCase{"an LF inside a line of an old file ends it",
                 Letters(25) + "a\nb\r\n",
                 {{Letters(25), "a"}, {"b", ""}}},
        ReadCase{"a last line without CR", "one\r\ntwo", {{"one", ""}, {"two", ""}}},
        ReadCase{"binary bytes are taken as they are",
                 "\t\x01\x00\x80\xFF\xB0 w\r\n\x7F\x1B"s,
                 {{"\t\x01\x00\x80\xFF\xB0 w"s, ""}, {"\x7F\x1B", ""}}}),
    ByName());

// Lists longer than the tables' starting size load whole.
class LongList : public ::testing::TestWithParam<int> {};

// A word of letters alone for each number (the word editor takes no digits).
std::string WordFor(int i) {
  // The number in base 26, lowest digit first, after a leading 'w', so different numbers give
  // different words. For 3500 the digits are 16, 4 and 5, which makes "wqef".
  std::string word = "w";
  for (; i > 0; i /= 26) word += static_cast<char>('a' + i % 26);
  return word;
}

Entries Numbered(int n) {
  Entries list;
  for (int i = 1; i <= n; ++i) list.push_back({WordFor(i), "def " + std::to_string(i)});
  return list;
}

TEST_P(LongList, LoadsEveryLine) {
  host::Headless h;
  const Entries lines = Numbered(GetParam());
  h.WriteFile("vocab.lst", LinesOf(lines));
  const Entries loaded = LoadedFrom(h);
  EXPECT_EQ(loaded.size(), static_cast<size_t>(GetParam()));
  EXPECT_EQ(loaded, Padded(lines));
}

// 3000 and 3001 lie on either side of the three-thousandth line, and 4500 lies well past it.
INSTANTIATE_TEST_SUITE_P(Lines, LongList, ::testing::Values(3000, 3001, 4500),
                         [](const auto& info) { return std::to_string(info.param) + "_lines"; });

// The word is typed in capitals ("WQEF" for the list's "wqef"), so the check must also disregard
// case. The words are all different, so 3500 is the only line that can be named. The script runs
// out because the program, having refused the word, waits for another.
TEST(LongList, RefusesAWordFoundPastTheThreeThousandthLine) {
  host::Headless h;
  h.WriteFile("vocab.lst", LinesOf(Numbered(3500)));
  std::string word = WordFor(3500);
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TypeAll(h, Typed(word + "\r"));
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(Span(h, 3, 1, 66), "               Already Present at Line #3500...Please Try Another!")
      << h;
}

// The load goes on while the first word is typed; a read that fails part way
// is reported at the word's duplicate check, with the report and status that
// the load would have given at the start.
TEST(LongList, AFailedReadIsReportedAtTheFirstCheckAsTheLoadReportsIt) {
  // With lines of 32 to 35 bytes the file is 173,893 bytes long, about 1,359 reads of 128 bytes.
  // The thousandth read therefore falls well inside the load, with many lines before and after it.
  host::Headless h;
  h.WriteFile("vocab.lst", LinesOf(Numbered(5000)));
  const auto failing_read = [] {
    // The hook belongs to the current machine, so it has to be set inside the run. Its counter
    // lives in the lambda itself, so each call installs a hook that counts from 0 and both runs
    // fail at the same read.
    pc::Current().set_file_fault_hook([reads = 0](pc::FileOp op, uint32_t*) mutable {
      // The && keeps other file operations from being counted: only a Read raises the counter, and
      // only the thousandth one returns error 30.
      return op == pc::FileOp::Read && ++reads == 1000 ? uint16_t{30} : uint16_t{0};
    });
  };
  // The yardstick: a load on its own, with no typing, hit by the same fault. It must really end
  // with error 30, or the comparisons below would prove nothing.
  const host::RunResult load = h.Run([&] {
    failing_read();
    ListFile("vocab.lst").Load();
  });
  ASSERT_TRUE(load.ended);
  ASSERT_TRUE(IsRunErrorReport(load.stdout_bytes, 30));
  TypeAll(h, Typed("cat\r"));
  const host::RunResult r = RunProgramWith(h, failing_read);
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, load.exit_code);
  EXPECT_EQ(r.end_kind, pc::EndKind::kRunError);
  // The whole report is compared, so the location after "at" must be the same too, not just the
  // error number.
  EXPECT_EQ(Shown(r.stdout_bytes), Shown(load.stdout_bytes));
  EXPECT_EQ(Span(h, 2, 1, 10), "Word:  cat") << "typed before the report";
}

// Whatever keeps the file from opening, the program says it is not found and
// ends, creating nothing.
struct UnopenableCase {
  // make gets the path where the list should be and puts something there, or nothing. type_after
  // is what must still stand at that path when the program has ended.
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
  std::filesystem::file_type type_after;
  const char* why;  // on standard error
  friend std::ostream& operator<<(std::ostream& os, const UnopenableCase& c) {
    return os << c.name;
  }
};

class UnopenableList : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(UnopenableList, ShowsTheNotFoundMessageAndEnds) {
  host::Headless h;
  const std::filesystem::path list = h.dir() / "vocab.lst";
  GetParam().make(list);
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 66);
  EXPECT_EQ(r.stderr_bytes, std::string("addwords: vocab.lst: ") + GetParam().why + "\n");
  EXPECT_EQ(Span(h, 2, 1, 41), " VOCAB.LST not found...Program aborted.  ") << h;
  // The message is 39 characters long; the two cells after it, read above as spaces, are left out
  // of the colour check. The cursor stops right behind the message, at column 40.
  EXPECT_EQ(AttrLetters(h, 2, 1, 39, {{0x1F, 'w'}}), std::string(39, 'w'));
  EXPECT_EQ(h.CursorX(), 40);
  EXPECT_EQ(h.CursorY(), 2);
  EXPECT_EQ(h.NowMs(), 1500u);
  EXPECT_TRUE(r.stdout_bytes.empty());
  // symlink_status looks at the path without opening it and gives not_found for a missing one
  // instead of throwing, so this shows that no list was created and that the folder or FIFO was
  // not replaced.
  EXPECT_EQ(std::filesystem::symlink_status(list).type(), GetParam().type_after);
}

// The FIFO has no writer, and an ordinary blocking open for reading would wait for one forever, so
// this case also shows that the program does not hang on such a file.
INSTANTIATE_TEST_SUITE_P(
    Files, UnopenableList,
    ::testing::Values(
        UnopenableCase{"no file", [](const std::filesystem::path&) {},
                       std::filesystem::file_type::not_found, "No such file or directory"},
        UnopenableCase{"a folder",
                       [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                       std::filesystem::file_type::directory, "Is a directory"},
        UnopenableCase{"a FIFO", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0600); },
                       std::filesystem::file_type::fifo, "Is a named pipe"}),
    ByName());

}  // namespace
}  // namespace entry::testing
