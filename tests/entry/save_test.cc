// Saving the pending entries with F2: the two pop-ups, the tones and the
// wait, the exit question and its answers, and the merge into the main list.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "program_fixture.h"

namespace entry::testing {
namespace {

using host::Headless;

const std::string ListBefore = ListLine("apple", "a fruit") + ListLine("pear", "another fruit");
const Keys OneEntry = Typed("cat\ra small animal\r");

// Rows 9 to 15, columns 24 to 56, as text and attribute letters.
struct Patch {
  // Both vectors hold one string per row, in the same order; printing indexes attrs by the size of
  // text.
  std::vector<std::string> text, attrs;
  friend bool operator==(const Patch&, const Patch&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Patch& p) {
    for (size_t i = 0; i < p.text.size(); ++i)
      os << "\n  " << 9 + i << " |" << p.text[i] << "|  |" << p.attrs[i] << "|";
    return os;
  }
};

// The pop-ups' attributes; '.' is any other.
const Legend PopupColours = {{0x50, 'm'}, {0x3F, 'c'}};

// The patch is one column wider on each side than the question's box in columns 25 to 55, so a box
// drawn too wide or shifted shows up as a difference.
Patch PatchOf(const Headless& h) {
  Patch p;
  for (int y = 9; y <= 15; ++y) {
    p.text.push_back(Span(h, y, 24, 56));
    std::string attrs = AttrLetters(h, y, 24, 56, PopupColours);
    for (char& a : attrs)
      if (a == '?') a = '.';
    // Unnamed attributes have become dots by now, so the expected patches need not know the
    // colours of the screen behind the pop-up.
    p.attrs.push_back(attrs);
  }
  return p;
}

// Keeps what the screen shows when the save's wait of 500 ms begins.
class WaitWatcher : public Headless {
 public:
  void Delay(uint32_t ms) override {
    // Only the first wait of 500 ms is kept, and the picture is taken before the delay is passed
    // on. If no such wait comes, at_wait stays empty.
    if (ms == 500 && !at_wait) at_wait = PatchOf(*this);
    Headless::Delay(ms);
  }
  std::optional<Patch> at_wait;
};

const std::string Blank(33, ' ');
// Each row is 33 glyphs: a space, a corner, 29 bars, a corner and a space. The bars need Repeat
// because one glyph takes several bytes in UTF-8.
const std::string Top = " ╔" + Repeat("═", 29) + "╗ ";
const std::string Inside = " ║" + std::string(29, ' ') + "║ ";
const std::string Bottom = " ╚" + Repeat("═", 29) + "╝ ";

TEST(Save, ShowsTheSavedNoticeThenTheQuestionOverIt) {
  WaitWatcher h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed({host::F2}));
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted) << h;

  // Checked before the dereference below, which needs a value.
  ASSERT_TRUE(h.at_wait.has_value());
  const std::string m(31, 'm');
  // The notice fills rows 10 to 14 only, so the first and last rows of the patch still show the
  // screen behind it.
  EXPECT_EQ(*h.at_wait,
            (Patch{{Blank, Top, Inside, " ║     New Word(s) Saved !     ║ ", Inside, Bottom, Blank},
                   {std::string(33, '.'), "." + m + ".", "." + m + ".", "." + m + ".",
                    "." + m + ".", "." + m + ".", std::string(33, '.')}}));

  const std::string c(31, 'c');
  // The question is two rows taller than the notice and just as wide, so nothing of the notice may
  // remain.
  EXPECT_EQ(
      PatchOf(h),
      (Patch{{Top, Inside, Inside, " ║  Exit Program Now ?  (Y/N)  ║ ", Inside, Inside, Bottom},
             {"." + c + ".", "." + c + ".", "." + c + ".", "." + c + ".", "." + c + ".",
              "." + c + ".", "." + c + "."}}))
      << h;
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(ListBefore + ListLine("cat", "a small animal")))
      << "the batch is in the file while the question is open";
}

// A save that moves the text after the end-of-file mark writes its new file
// beside the list; a list whose name is as long as a name may be (255
// bytes) is saved too, its new file's name made to fit.
TEST(Save, RewritesAListWhoseNameIsAsLongAsANameMayBe) {
  Headless h;
  const std::string name(255, 'v');
  const std::string notes =
      "\x1A"
      "notes after the mark\r\n";
  h.WriteFile(name, ListBefore + notes);
  TypeAll(h, OneEntry + Typed({host::F2, host::Key('Y')}));
  // The Program is given the long name here; the other tests rely on its default, vocab.lst.
  Program P(name);
  const host::RunResult r = RunProgram(h, P);
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  // The new line belongs after the old entries but before the mark, and the notes must follow
  // unchanged.
  EXPECT_EQ(Shown(h.ReadFile(name)), Shown(ListBefore + ListLine("cat", "a small animal") + notes));
}

TEST(Save, BeepsAfterTheNoticeAndAfterTheQuestionWithTheWaitBetween) {
  Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed({host::F2}));
  ASSERT_TRUE(RunProgram(h).script_exhausted);

  const std::vector<pc::Tone>& tones = h.Tones();
  ASSERT_EQ(tones.size(), 2u);
  for (const pc::Tone& t : tones) {
    EXPECT_EQ(t.divisor, 1193181 / 1319);
    EXPECT_EQ(t.length_ms, 50u);
  }
  // Start to start is 550 ms: the first beep's own 50 ms, then the wait of 500 ms.
  EXPECT_EQ(tones[1].start_ms - tones[0].start_ms, 50u + 500u);
  EXPECT_EQ(h.NowMs(), tones[1].start_ms + 50) << "the question waits from its beep on";
}

// The exit question: only the character counts, so an extended key answers
// by its scan code; every other key is passed over without a sound.
struct AnswerCase {
  const char* name;
  // Typed after F2, so these keys reach the open question.
  Keys keys;
  bool quits;
  friend std::ostream& operator<<(std::ostream& os, const AnswerCase& c) { return os << c.name; }
};

class ExitQuestion : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ExitQuestion, EndsOrStaysByTheAnswer) {
  Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed({host::F2}) + GetParam().keys);
  Program P;
  const host::RunResult r = RunProgram(h, P);
  // The same for both answers: the batch is written before the question is asked, so N does not
  // undo it.
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(ListBefore + ListLine("cat", "a small animal")));
  EXPECT_EQ(TonesAt(h, 1319), 2);
  // Together with the count at 1319 Hz, this proves that no other tone sounded, so the ignored
  // keys were silent.
  EXPECT_EQ(h.Tones().size(), 2u);
  if (GetParam().quits) {
    ASSERT_TRUE(r.ended) << h;
    EXPECT_EQ(r.exit_code, 0);
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(h.Row(y), std::string(80, ' ')) << "row " << y;
  } else {
    ASSERT_TRUE(r.script_exhausted) << h;
    EXPECT_EQ(h.Row(2), "Word:  " + std::string(73, ' ')) << h;
    EXPECT_EQ(Span(h, 12, 26, 54), std::string(29, ' ')) << h;
    EXPECT_EQ(h.CursorX(), 8);
    EXPECT_EQ(h.CursorY(), 2);
    // Two entries from the file and one from the batch, which must have left the pending list.
    EXPECT_EQ(P.State().File.List().Count(), 3);
    EXPECT_EQ(P.State().Pending.Count(), 0);
  }
}

// An extended key counts by its scan code read as a character: Shift+F6 is 59h, which is 'Y', and
// Alt+F7 is 6Eh, which is 'n'.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExitQuestion,
    ::testing::Values(AnswerCase{"Y", Typed("Y"), true}, AnswerCase{"y", Typed("y"), true},
                      AnswerCase{"Shift+F6", Typed({host::ShiftF6}), true},
                      AnswerCase{"N", Typed("N"), false}, AnswerCase{"n", Typed("n"), false},
                      AnswerCase{"Alt+F7", Typed({host::AltF7}), false},
                      AnswerCase{"other keys, then y",
                                 Typed({host::Enter, host::Esc, host::Key('x'), host::F1, host::F2,
                                        host::Space, host::Key('1')}) +
                                     Typed("y"),
                                 true},
                      AnswerCase{"other keys, then n",
                                 Typed({host::Enter, host::Esc, host::Key('x'), host::F1, host::F10,
                                        host::Backspace}) +
                                     Typed("n"),
                                 false}),
    ByName());

TEST(ExitQuestion, StaysOpenThroughOtherKeys) {
  Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed({host::F2, host::Enter, host::Esc, host::Key('x'), host::F1, host::F2,
                               host::Tab}));
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(Span(h, 12, 26, 54), "  Exit Program Now ?  (Y/N)  ") << h;
  // A second F2 among the ignored keys must not start another save, which would beep again.
  EXPECT_EQ(h.Tones().size(), 2u);
}

TEST(ExitQuestion, AYTypedDuringTheWaitAnswersOnceTheQuestionIsShown) {
  Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed({host::F2}));
  h.TypeAheadAt(300, host::Key('Y'));  // the entry costs no time: the wait runs from 50 to 550
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(h.Tones().size(), 2u);
  // The early key waits in the buffer and is taken right after the second beep: 50 + 500 + 50 puts
  // the end at 600 ms.
  EXPECT_EQ(h.NowMs(), h.Tones()[1].start_ms + 50);
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(ListBefore + ListLine("cat", "a small animal")));
}

TEST(Save, AfterNTheBatchJoinsTheListAndTheEditorRunsOn) {
  Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed("dog\ra larger animal\r") + Typed({host::F2}) + Typed("n") +
                 Typed("DOG\r"));
  Program P;
  const host::RunResult r = RunProgram(h, P);
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(Span(h, 2, 1, 11), "Word:  DOG ") << h;
  EXPECT_EQ(Span(h, 3, 1, 63), "               Already Present at Line #4...Please Try Another!")
      << h;
  // Words are held padded to 25 characters, definitions without padding.
  EXPECT_EQ(Listed(P.State().File.List()),
            (Entries{{"apple                    ", "a fruit"},
                     {"pear                     ", "another fruit"},
                     {"cat                      ", "a small animal"},
                     {"dog                      ", "a larger animal"}}));
  EXPECT_EQ(P.State().Pending.Count(), 0);
}

TEST(Save, TheMergedEntriesHaveHoldersOfTheirOwn) {
  Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed({host::F2}) + Typed("n") + Typed("owl\rbird\r"));
  Program P;
  ASSERT_TRUE(RunProgram(h, P).script_exhausted) << h;
  // The next entry reuses the first pending holders; the list keeps its copy.
  const ProgramState& S = P.State();
  // Indexes start at 1. Were the holders shared, entry 3 of the list would now read owl instead of
  // cat.
  EXPECT_EQ(std::string(S.Pending.Word(1).view()), "owl                      ");
  EXPECT_EQ(std::string(S.File.List().Word(3).view()), "cat                      ");
  EXPECT_EQ(std::string(S.File.List().Definition(3).view()), "a small animal");
}

TEST(Save, ASecondSaveAppendsOnlyTheNewBatch) {
  Headless h;
  h.WriteFile("vocab.lst", ListBefore);
  TypeAll(h, OneEntry + Typed({host::F2}) + Typed("n") + Typed("owl\rbird\r") + Typed({host::F2}) +
                 Typed("y"));
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.ended) << h;
  // A pending list not emptied by the first save would write cat a second time.
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")),
            Shown(ListBefore + ListLine("cat", "a small animal") + ListLine("owl", "bird")));
}

}  // namespace
}  // namespace entry::testing
