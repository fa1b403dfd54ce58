// The program's road: an entry from its word to the list file, the duplicate
// report, and the ways the program ends.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "entry/program.h"
#include "pc/crt.h"
#include "picture.h"
#include "program_fixture.h"
#include "screen/direct.h"

namespace entry::testing {
namespace {

using host::Headless;

std::string DuplicateLine(int line) {
  return "               Already Present at Line #" + std::to_string(line) +
         "...Please Try Another!";
}

struct ProgramRun {
  std::unique_ptr<Headless> h = std::make_unique<Headless>();
  host::RunResult r;
};

// The program on a list file, with a script.
ProgramRun RunOn(std::string_view list, const Keys& keys) {
  ProgramRun run;
  run.h->WriteFile("vocab.lst", list);
  TypeAll(*run.h, keys);
  run.r = RunProgram(*run.h);
  return run;
}

void ExpectMainScreenBars(const Headless& h) {
  EXPECT_EQ(h.Row(1), std::string(25, ' ') + "DR. NOLK'S ADD WORDS UTILITY" + std::string(27, ' '));
  EXPECT_EQ(h.Row(25), RowOf("  F1 help  F2 save  ESC quit"));
}

const Legend WorkColours = {{0x1F, 'w'}, {0x1E, 'y'}, {0x13, 'c'}};

TEST(Road, OneEntryFromItsWordToTheListFile) {
  // 1. The word, echoed in white after the prompt.
  {
    const ProgramRun run = RunOn("", Typed("cat"));
    ASSERT_TRUE(run.r.script_exhausted);
    EXPECT_EQ(run.h->Row(2), RowOf("Word:  cat"));
    EXPECT_EQ(AttrLetters(*run.h, 2, 1, 10, WorkColours), "wwwwwwwwww");
    EXPECT_EQ(run.h->CursorX(), 11);
    EXPECT_EQ(run.h->CursorY(), 2);
  }
  // 2, 3. No entry matches; the definition prompt is yellow on the next row.
  {
    const ProgramRun run = RunOn("", Typed("cat\ra small animal"));
    ASSERT_TRUE(run.r.script_exhausted);
    EXPECT_EQ(run.h->Row(3), RowOf("Definition:  a small animal"));
    EXPECT_EQ(AttrLetters(*run.h, 3, 1, 27, WorkColours), std::string(27, 'y'));
    EXPECT_TRUE(run.h->Tones().empty());
  }
  // 4, 5. The entry is pending; a blank row, and the next word's prompt.
  {
    const ProgramRun run = RunOn("", Typed("cat\ra small animal\r"));
    ASSERT_TRUE(run.r.script_exhausted);
    EXPECT_EQ(run.h->Row(4), RowOf(""));
    EXPECT_EQ(run.h->Row(5), RowOf("Word:  "));
    EXPECT_EQ(run.h->CursorX(), 8);
    EXPECT_EQ(run.h->CursorY(), 5);
    EXPECT_EQ(run.h->ReadFile("vocab.lst"), "");
  }
  const Keys entry = Typed("cat\ra small animal\r") + Typed({host::F2});
  // 5. F2 appends it, beeps over the saved notice, waits 500 ms, beeps again
  // and asks.
  {
    const ProgramRun run = RunOn("", entry);
    ASSERT_TRUE(run.r.script_exhausted);
    EXPECT_EQ(run.h->ReadFile("vocab.lst"), ListLine("cat", "a small animal"));
    const auto& tones = run.h->Tones();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].divisor, 1193181 / 1319);
    EXPECT_EQ(tones[1].divisor, 1193181 / 1319);
    EXPECT_EQ(tones[1].start_ms - tones[0].start_ms, 50u + 500u);
    EXPECT_EQ(Span(*run.h, 12, 25, 55), "║  Exit Program Now ?  (Y/N)  ║");
  }
  // 6. N: the entry joins the list, the screen is drawn afresh with the word
  // editor's "Word:  " at its top, and the word is now refused at line 1.
  {
    const ProgramRun run = RunOn("", entry + Typed("n"));
    ASSERT_TRUE(run.r.script_exhausted);
    ExpectMainScreenBars(*run.h);
    EXPECT_EQ(run.h->Row(2), RowOf("Word: "));
    for (int y = 3; y <= 24; ++y) {
      EXPECT_EQ(run.h->Row(y), RowOf("")) << "row " << y;
      EXPECT_EQ(AttrLetters(*run.h, y, 1, 80, WorkColours), std::string(80, 'w')) << "row " << y;
    }
    EXPECT_EQ(run.h->CursorX(), 8);
    EXPECT_EQ(run.h->CursorY(), 2);
  }
  {
    const ProgramRun run = RunOn("", entry + Typed("ncat\r"));
    ASSERT_TRUE(run.r.script_exhausted);
    EXPECT_EQ(run.h->Row(3), RowOf(DuplicateLine(1)));
    EXPECT_EQ(run.h->ReadFile("vocab.lst"), ListLine("cat", "a small animal"));
  }
  // 6. Y ends the program.
  {
    const ProgramRun run = RunOn("", entry + Typed("y"));
    ASSERT_TRUE(run.r.ended);
    EXPECT_EQ(run.r.exit_code, 0);
    EXPECT_EQ(run.h->Row(1), RowOf(""));
    EXPECT_EQ(run.h->ReadFile("vocab.lst"), ListLine("cat", "a small animal"));
  }
}

struct DuplicateCase {
  const char* name;
  std::string list;
  std::string word;
  std::vector<int> lines;  // the list lines reported, in order
};
std::ostream& operator<<(std::ostream& os, const DuplicateCase& c) {
  return os << c.name;
}

std::string Lines(const std::vector<std::string>& words) {
  std::string list;
  for (const auto& w : words) list += ListLine(w, "x");
  return list;
}

class Duplicates : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(Duplicates, AreReportedWithTheirLineNumbersAndABellEach) {
  const DuplicateCase& c = GetParam();
  const ProgramRun run = RunOn(c.list, Typed(c.word + "\r"));
  ASSERT_TRUE(run.r.script_exhausted);
  const Headless& h = *run.h;
  const int n = static_cast<int>(c.lines.size());
  for (int i = 0; i < n; ++i) {
    const std::string line = DuplicateLine(c.lines[i]);
    EXPECT_EQ(h.Row(3 + i), RowOf(line));
    EXPECT_EQ(AttrLetters(h, 3 + i, 1, static_cast<int>(line.size()), WorkColours),
              std::string(line.size(), 'c'));
  }
  // A refused word is asked for again, in white; an accepted one takes its
  // definition.
  const std::string next = n > 0 ? "Word:  " : "Definition:  ";
  EXPECT_EQ(h.Row(3 + n), RowOf(next));
  EXPECT_EQ(AttrLetters(h, 3 + n, 1, 1, WorkColours), n > 0 ? "w" : "y");
  // One refusal of the word's line, for a paste of rows to go on after it.
  EXPECT_EQ(h.LinesRefused(), n > 0 ? 1 : 0);
  ASSERT_EQ(h.Tones().size(), 2u * n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(h.Tones()[2 * i].divisor, 1193181 / 700);
    EXPECT_EQ(h.Tones()[2 * i + 1].divisor, 1193181 / 500);
    EXPECT_EQ(h.Tones()[2 * i].start_ms, 400u * i);  // each bell ends with its pause
  }
}

INSTANTIATE_TEST_SUITE_P(
    MainLoop, Duplicates,
    ::testing::Values(
        DuplicateCase{"regardless_of_letter_case", Lines({"dog", "Cat", "bird"}), "cAT", {2}},
        DuplicateCase{"every_match_in_order",
                      Lines({"cat", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "CAT"}),
                      "cat",
                      {1, 12}},
        DuplicateCase{"a_list_word_shorter_than_25_counts_as_padded", "cat\r\n", "cat", {1}},
        DuplicateCase{"in_a_list_of_lf_lines", "dog\ncat\n", "CAT", {2}},
        DuplicateCase{"only_letters_fold", Lines({"[1]"}), "{1}", {}},
        DuplicateCase{"empty_word_matches_a_blank_list_word", Lines({"x", ""}), "", {2}}),
    support::ByName());

// A word already pending is refused at the line it will have once saved:
// the list's lines, then its place in the batch; the batch is saved once.
TEST(MainLoop, APendingWordIsRefusedAtItsFutureLine) {
  const Keys batch = Typed("cat\rx\rdog\ry\rDOG\r");
  const ProgramRun run = RunOn(ListLine("ant", "insect"), batch);
  ASSERT_TRUE(run.r.script_exhausted);
  EXPECT_EQ(run.h->Row(8), RowOf("Word:  DOG"));
  EXPECT_EQ(run.h->Row(9),
            RowOf("               Already Present at Line #3...Please Try Another!"));
  EXPECT_EQ(run.h->Row(10), RowOf("Word:  "));
  EXPECT_EQ(TonesAt(*run.h, 700), 1);
  // Saved, the batch holds the word once.
  const ProgramRun saved = RunOn(ListLine("ant", "insect"), batch + Typed({host::F2}) + Typed("y"));
  ASSERT_TRUE(saved.r.ended);
  EXPECT_EQ(saved.h->ReadFile("vocab.lst"),
            ListLine("ant", "insect") + ListLine("cat", "x") + ListLine("dog", "y"));
}

struct SameWordCase {
  std::string a, b;
  bool same;
};
// A word of the table with every byte but letters and digits as xHH, so that
// names and messages stay plain text.
std::string Spelled(std::string_view word) {
  std::string s;
  for (const unsigned char c : word) {
    if (std::isalnum(c) && c < 0x80) {
      s += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", c);
      s += hex;
    }
  }
  return s.empty() ? "empty" : s;
}
std::ostream& operator<<(std::ostream& os, const SameWordCase& c) {
  return os << Spelled(c.a) << " vs " << Spelled(c.b);
}

class SameWordRule : public ::testing::TestWithParam<SameWordCase> {};

TEST_P(SameWordRule, ComparesLettersWithoutCase) {
  EXPECT_EQ(SameWord(GetParam().a, GetParam().b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    MainLoop, SameWordRule,
    ::testing::Values(SameWordCase{"", "", true}, SameWordCase{"cat", "cat", true},
                      SameWordCase{"cAt", "CaT", true}, SameWordCase{"zebra", "ZEBRA", true},
                      SameWordCase{"cat", "cat ", false}, SameWordCase{"cat", "cot", false},
                      SameWordCase{"1", "1", true},
                      // Characters 32 apart that are not ASCII letters stay different.
                      SameWordCase{"[", "{", false}, SameWordCase{"@", "`", false},
                      SameWordCase{"\x01", "!", false}, SameWordCase{"\x82", "\xA2", false},
                      SameWordCase{"\xE1", "\xC1", false}),
    [](const auto& info) { return Spelled(info.param.a) + "_vs_" + Spelled(info.param.b); });

struct MaximumCase {
  const char* name;
  Keys last_definition;
  uint8_t message_attr;
};
std::ostream& operator<<(std::ostream& os, const MaximumCase& c) {
  return os << c.name;
}

class PendingListFull : public ::testing::TestWithParam<MaximumCase> {};

// A word of letters for each number: a batch of distinct words.
std::string WordNumber(int i) {
  std::string word = "w";
  for (int k = i; k > 0; k /= 26) word += static_cast<char>('a' + k % 26);
  return word;
}

// The 300th entry ends the program: the batch is written, the two messages
// shown in the definition's colour, the bell, 2 s, exit code 0.
TEST_P(PendingListFull, WritesTheBatchAndEnds) {
  Keys keys;
  std::string batch;
  for (int i = 1; i < MaxPending; ++i) {
    keys = keys + Typed(WordNumber(i) + "\rd\r");
    batch += ListLine(WordNumber(i), "d");
  }
  keys = keys + Typed("w\r") + GetParam().last_definition + Typed("d\r");
  batch += ListLine("w", "d");
  const ProgramRun run = RunOn("", keys);
  ASSERT_TRUE(run.r.ended);
  EXPECT_EQ(run.r.exit_code, 0);
  Headless& h = *run.h;
  EXPECT_EQ(h.ReadFile("vocab.lst"), batch);
  const std::string first = " You have added the maximum number of words at this setting.";
  const std::string second = "               It's time to take a rest!                     ";
  EXPECT_EQ(h.Row(22), RowOf(first));
  EXPECT_EQ(h.Row(23), RowOf(second));
  EXPECT_EQ(h.Row(24), RowOf(""));
  for (int x = 1; x <= static_cast<int>(first.size()); ++x)
    ASSERT_EQ(h.Attr(x, 22), GetParam().message_attr) << "column " << x;
  ExpectMainScreenBars(h);
  ASSERT_EQ(h.Tones().size(), 2u);
  EXPECT_EQ(h.Tones()[0].divisor, 1193181 / 700);
  EXPECT_EQ(h.NowMs() - h.Tones()[0].start_ms, 100u + 100u + 200u + 2000u);
}

INSTANTIATE_TEST_SUITE_P(MainLoop, PendingListFull,
                         ::testing::Values(MaximumCase{"in_the_definitions_yellow", Typed(""),
                                                       0x1E},
                                           MaximumCase{"in_yellow_after_the_help_panel_too",
                                                       Typed({host::F1, host::Key('.')}), 0x1E}),
                         support::ByName());

class QuitProgramEnd : public ::testing::TestWithParam<uint8_t> {};

TEST_P(QuitProgramEnd, RestoresTheStartUpModeAndClearsTheScreenInItsColours) {
  Headless h(host::HeadlessOptions{GetParam(), {}});
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat") + Typed({host::F2}));
  uint8_t start_attr = 0;
  const auto r = h.Run([&] {
    start_attr = pc::crt::TextAttr();
    Program P;
    StartUp(P);
  });
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.end_kind, pc::EndKind::kCleared);
  EXPECT_EQ(h.machine().video_mode(), GetParam());
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(h.Char(x, y), ' ') << x << "," << y;
      ASSERT_EQ(h.Attr(x, y), start_attr) << x << "," << y;
    }
  EXPECT_EQ(h.CursorX(), 1);
  EXPECT_EQ(h.CursorY(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, QuitProgramEnd, ::testing::Values(3, 7),
                         [](const auto& info) { return "mode" + std::to_string(info.param); });

TEST(MainProgram, EndsAtOnceWhenTheListFileIsMissing) {
  Headless h;
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 66);  // a status of its own: scripts can tell
  // The program ends leaving its picture, and tells the host which file it
  // could not open and why; the host writes the line and chooses the status.
  EXPECT_EQ(r.end_kind, pc::EndKind::kNotOpened);
  EXPECT_EQ(r.stderr_bytes, "addwords: vocab.lst: No such file or directory\n");
  EXPECT_EQ(h.Row(2), RowOf(" VOCAB.LST not found...Program aborted."));
  ExpectMainScreenBars(h);
  EXPECT_EQ(h.NowMs(), 1500u);
  EXPECT_FALSE(std::filesystem::exists(h.dir() / "vocab.lst"));
}

}  // namespace
}  // namespace entry::testing
