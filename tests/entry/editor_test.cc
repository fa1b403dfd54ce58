// The word and definition editors: the keys they take, echo and act on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "picture.h"
#include "program_fixture.h"

namespace entry::testing {
namespace {

using host::Headless;

struct KeysCase {
  const char* name;
  Keys keys;
  std::string echo;   // what the row shows after the prompt
  std::string value;  // what the editor hands back
  int bells = 0;      // error bells: one for each key of no class
};
std::ostream& operator<<(std::ostream& os, const KeysCase& c) {
  return os << c.name;
}

class WordKeys : public ::testing::TestWithParam<KeysCase> {};

// The word is typed, ended with Enter, given a definition and saved with F2;
// the list file shows what the editor handed back.
TEST_P(WordKeys, EchoAndWord) {
  const KeysCase& c = GetParam();
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, c.keys + Typed("\rd\r") + Typed({host::F2}));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(h.Row(2), RowOf("Word:  " + c.echo));
  EXPECT_EQ(h.ReadFile("vocab.lst"), ListLine(c.value, "d"));
  EXPECT_EQ(TonesAt(h, 700), c.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, WordKeys,
    ::testing::Values(
        KeysCase{"letters", Typed("cat"), "cat", "cat"},
        KeysCase{"space_and_punctuation", Typed("ice-cream cone!"), "ice-cream cone!",
                 "ice-cream cone!"},
        KeysCase{"digits_refused", Typed("c4t9"), "ct", "ct"},
        KeysCase{"backspace", Typed("cax\bt"), "cat", "cat"},
        KeysCase{"backspace_stops_at_the_start_column", Typed("ab\b\b\b\bc"), "c", "c"},
        KeysCase{"unclassified_after_a_letter_rings_and_is_not_taken", Typed("a\x01"), "a", "a", 1},
        KeysCase{"unclassified_after_backspace_rings_and_erases_nothing", Typed("abc\b\x01"), "ab",
                 "ab", 1},
        KeysCase{"unclassified_first_rings",
                 Typed("\x01"
                       "a"),
                 "a", "a", 1},
        KeysCase{"ctrl_j_after_a_letter_rings", Typed("a\nb"), "ab", "ab", 1},
        KeysCase{"characters_e2_to_ff_after_a_letter_ring", Typed("a\xE2\xE6\xFF"), "a", "a", 3},
        KeysCase{"extended_without_a_class_after_a_letter_rings",
                 Typed("a") + Typed({host::ShiftF6, host::Ext(0x85), host::Ext(0x86)}), "a", "a",
                 3},
        KeysCase{"ctrl_z_never_enters",
                 Typed("a\x1A"
                       "b\x1A"),
                 "ab", "ab", 2},
        KeysCase{"scan_code_1a_never_enters", Typed("a") + Typed({host::Ext(0x1A)}) + Typed("b"),
                 "ab", "ab", 1},
        KeysCase{"tab_and_cursor_keys_ignored",
                 Typed("a") + Typed({host::Tab, host::Ext(0x4B), host::Ext(0x48)}) + Typed("b"),
                 "ab", "ab"},
        KeysCase{"empty", Typed(""), "", ""}),
    support::ByName());

class DefinitionKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(DefinitionKeys, EchoAndDefinition) {
  const KeysCase& c = GetParam();
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat\r") + c.keys + Typed("\r") + Typed({host::F2}));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(h.Row(3), RowOf("Definition:  " + c.echo));
  EXPECT_EQ(h.ReadFile("vocab.lst"), ListLine("cat", c.value));
  EXPECT_EQ(TonesAt(h, 700), c.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, DefinitionKeys,
    ::testing::Values(KeysCase{"digits_taken", Typed("has 4 legs."), "has 4 legs.", "has 4 legs."},
                      KeysCase{"backspace", Typed("ab\bc"), "ac", "ac"},
                      KeysCase{"backspace_stops_at_the_start_column", Typed("a\b\bb"), "b", "b"},
                      KeysCase{"unclassified_after_a_digit_rings", Typed("1\x01"), "1", "1", 1},
                      KeysCase{"ctrl_a_ctrl_w_ctrl_u_ring", Typed("a\x01\x17\x15"), "a", "a", 3},
                      KeysCase{"ctrl_z_never_enters",
                               Typed("a\x1A"
                                     "b"),
                               "ab", "ab", 1},
                      KeysCase{"empty", Typed(""), "", ""}),
    support::ByName());

struct LimitCase {
  const char* name;
  Keys before;  // keys that bring the editor up
  int width;
  int row;  // the row of the echo
  const char* prompt;
};
std::ostream& operator<<(std::ostream& os, const LimitCase& c) {
  return os << c.name;
}

class LengthLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LengthLimit, OneCharacterShortIsQuiet) {
  const LimitCase& c = GetParam();
  Headless h;
  h.WriteFile("vocab.lst", "");
  const std::string text(c.width - 1, 'x');
  TypeAll(h, c.before + Typed(text));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(h.Row(c.row), RowOf(c.prompt + text));
  EXPECT_TRUE(h.Tones().empty());
  EXPECT_TRUE(h.CursorVisible());
}

TEST_P(LengthLimit, TheLastCharacterIsEchoedThenTheBellAndTheHelpPanel) {
  const LimitCase& c = GetParam();
  Headless h;
  h.WriteFile("vocab.lst", "");
  const std::string text = std::string(c.width - 1, 'x') + "z";
  TypeAll(h, c.before + Typed(text));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(h.Row(c.row), RowOf(c.prompt + text));
  ASSERT_EQ(h.Tones().size(), 2u);
  EXPECT_EQ(h.Tones()[0].divisor, 1193181 / 700);
  EXPECT_EQ(h.Tones()[1].divisor, 1193181 / 500);
  EXPECT_EQ(Span(h, 6, 38, 41), "HELP");
  EXPECT_FALSE(h.CursorVisible());
}

// A character past the limit rings and opens the help panel as the last one
// did, but the field and the screen keep the limit's characters only.
TEST_P(LengthLimit, ACharacterPastTheLimitRingsButIsNeitherShownNorKept) {
  const LimitCase& c = GetParam();
  const std::string text(c.width, 'x');
  const Keys past = c.before + Typed(text + ".q");  // '.' closes the panel
  {
    Headless h;
    h.WriteFile("vocab.lst", "");
    TypeAll(h, past);
    ASSERT_TRUE(RunProgram(h).script_exhausted);
    EXPECT_EQ(Span(h, 6, 38, 41), "HELP");
    EXPECT_EQ(TonesAt(h, 700), 2);
  }
  Headless h;
  h.WriteFile("vocab.lst", "");
  const bool word = c.before.empty();
  TypeAll(h, past + Typed(".") + Typed(word ? "\rd\r" : "\r") + Typed({host::F2}));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(h.Row(c.row), RowOf(c.prompt + text));
  EXPECT_EQ(h.Row(c.row + 1), RowOf(word ? "Definition:  d" : ""));
  EXPECT_EQ(h.ReadFile("vocab.lst"), word ? ListLine(text, "d") : ListLine("cat", text));
}

INSTANTIATE_TEST_SUITE_P(Editor, LengthLimit,
                         ::testing::Values(LimitCase{"word", Typed(""), 25, 2, "Word:  "},
                                           LimitCase{"definition", Typed("cat\r"), 65, 3,
                                                     "Definition:  "}),
                         support::ByName());

// `count` distinct characters; from the `limit`th on, each is followed by a
// key that closes the help panel it opens.
Keys TypedPastLimit(int count, int limit) {
  Keys k;
  for (int i = 1; i <= count; ++i) {
    k.push_back(host::Key(static_cast<char>('a' + (i - 1) % 26)));
    if (i >= limit) k.push_back(host::Key('.'));
  }
  return k;
}

std::string Letters(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += static_cast<char>('a' + (i - 1) % 26);
  return s;
}

TEST(WordEditor, AWordTypedPastTheLimitIsTakenAsItsFirst25Characters) {
  Headless h;
  h.WriteFile("vocab.lst", ListLine(Letters(25), "the first 25 letters"));
  TypeAll(h, TypedPastLimit(27, 25) + Typed("\r"));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(TonesAt(h, 700), 3 + 1);  // three characters at or past the limit, one duplicate
  EXPECT_EQ(h.Row(3), RowOf("               Already Present at Line #1...Please Try Another!"));
}

// Past the 65th character each one rings and opens the help panel, but is
// neither shown nor kept: the screen shows what Enter stores.
TEST(DefinitionEditor, RingsPastItsLimitButShowsAndKeepsNothingMore) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("cat\r") + TypedPastLimit(256, 65) + Typed("\r") + Typed({host::F2}));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(TonesAt(h, 700), 256 - 65 + 1);
  EXPECT_EQ(h.Row(3), RowOf("Definition:  " + Letters(65)));
  EXPECT_EQ(h.Row(4), RowOf(""));
  EXPECT_EQ(h.ReadFile("vocab.lst"), ListLine("cat", Letters(65)));
}

// The 26th character of a word rings and opens the panel, and is not shown.
TEST(WordEditor, RingsAtTheTwentySixthCharacterButDoesNotShowIt) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, TypedPastLimit(26, 25));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(TonesAt(h, 700), 2);
  EXPECT_EQ(h.Row(2), RowOf("Word:  " + Letters(25)));
}

// A save answered N redraws the main screen; the editor that was running
// then shows its own line again, in the redraw's white on blue, and goes on
// with its buffer: the screen shows what Enter stores, and Backspace removes
// what the screen shows, back to the prompt and no further.
struct ShownAgainCase {
  const char* name;
  Keys before;                    // up to and including the save's N
  std::vector<std::string> rows;  // rows 2, 3, ... after the N
  int cursor_x, cursor_y;
  Keys after;             // what the user types next
  std::string row_after;  // the editor's row once `after` is typed
  std::string file;       // the list file at the end
};
std::ostream& operator<<(std::ostream& os, const ShownAgainCase& c) {
  return os << c.name;
}

class AfterASaveAnsweredN : public ::testing::TestWithParam<ShownAgainCase> {};

TEST_P(AfterASaveAnsweredN, TheRunningEditorShowsItsLineAgain) {
  const ShownAgainCase& c = GetParam();
  {
    Headless h;
    h.WriteFile("vocab.lst", "");
    TypeAll(h, c.before);
    ASSERT_TRUE(RunProgram(h).script_exhausted) << h;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const int y = static_cast<int>(i) + 2;
      EXPECT_EQ(h.Row(y), RowOf(c.rows[i])) << h;
      const int shown = static_cast<int>(c.rows[i].size());
      EXPECT_EQ(AttrLetters(h, y, 1, shown, {{0x1F, 'w'}}), std::string(shown, 'w')) << "row " << y;
    }
    EXPECT_EQ(h.Row(static_cast<int>(c.rows.size()) + 2), RowOf(""));
    EXPECT_EQ(h.CursorX(), c.cursor_x);
    EXPECT_EQ(h.CursorY(), c.cursor_y);
  }
  {
    Headless h;
    h.WriteFile("vocab.lst", "");
    TypeAll(h, c.before + c.after);
    ASSERT_TRUE(RunProgram(h).script_exhausted) << h;
    EXPECT_EQ(h.Row(c.cursor_y), RowOf(c.row_after)) << h;
  }
  Headless h;
  h.WriteFile("vocab.lst", "");
  const bool in_word = c.rows.size() == 1;
  TypeAll(h, c.before + c.after + Typed(in_word ? "\rbird\r" : "\r") + Typed({host::F2}));
  ASSERT_TRUE(RunProgram(h).script_exhausted) << h;
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(c.file));
}

const Keys Saved = Typed("cat\rfeline\r");

INSTANTIATE_TEST_SUITE_P(
    Editors, AfterASaveAnsweredN,
    ::testing::Values(ShownAgainCase{"word_editor_with_a_partial_word",
                                     Saved + Typed("ab") + Typed({host::F2}) + Typed("n"),
                                     {"Word:  ab"},
                                     10,
                                     2,
                                     // Backspace removes the two letters shown, and no more.
                                     Typed("\b\b\bowl"),
                                     "Word:  owl",
                                     ListLine("cat", "feline") + ListLine("owl", "bird")},
                      ShownAgainCase{"definition_editor_with_an_empty_definition",
                                     Saved + Typed("dog\r") + Typed({host::F2}) + Typed("n"),
                                     {"Word:  dog", "Definition:  "},
                                     14,
                                     3,
                                     Typed("canx\bine"),
                                     "Definition:  canine",
                                     ListLine("cat", "feline") + ListLine("dog", "canine")},
                      // The entry was saved as typed so far and is complete: the
                      // program goes on with a new word.
                      ShownAgainCase{"definition_editor_with_a_partial_definition",
                                     Saved + Typed("dog\rcan") + Typed({host::F2}) + Typed("n"),
                                     {"Word:  "},
                                     8,
                                     2,
                                     Typed("\bowl"),
                                     "Word:  owl",
                                     ListLine("cat", "feline") + ListLine("dog", "can") +
                                         ListLine("owl", "bird")}),
    ByName());

TEST(DefinitionEditor, ShowsItsLineAgainAfterEscAndASaveAnsweredN) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Saved + Typed("dog\rcan") + Typed({host::Esc}) + Typed("yn"));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_EQ(h.Row(2), RowOf("Word:  dog")) << h;
  EXPECT_EQ(h.Row(3), RowOf("Definition:  can")) << h;
  EXPECT_EQ(h.CursorX(), 17);
}

// F2 and Esc in the editors: each ends the program, saves and runs on, or
// shows the must-complete notice, by the buffer and the pending list.
struct CommandCase {
  const char* name;
  Keys keys;
  bool ends;         // the program ended through QuitProgram
  bool notice;       // the must-complete notice is showing
  std::string file;  // the list file afterwards
};
std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
  return os << c.name;
}

class EditorCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(EditorCommand, ActsOnTheBufferAndThePendingList) {
  const CommandCase& c = GetParam();
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, c.keys);
  const auto r = RunProgram(h);
  EXPECT_EQ(r.ended, c.ends);
  if (c.ends) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.end_kind, pc::EndKind::kCleared);
    EXPECT_EQ(h.Row(2), RowOf(""));  // the screen was cleared
  }
  EXPECT_EQ(h.Row(12).find("You Must Complete the Definition") != std::string::npos, c.notice);
  EXPECT_EQ(h.ReadFile("vocab.lst"), c.file);
}

const Keys FirstEntry = Saved;

INSTANTIATE_TEST_SUITE_P(
    F2, EditorCommand,
    ::testing::Values(
        CommandCase{"partial_nothing_pending", Typed("cat\rsm") + Typed({host::F2}), false, true,
                    ""},
        CommandCase{"empty_nothing_pending", Typed("cat\r") + Typed({host::F2}), true, false, ""},
        // The save returns to the definition editor, which goes on defining dog.
        CommandCase{"empty_with_pending",
                    FirstEntry + Typed("dog\r") + Typed({host::F2}) + Typed("ncanine\r") +
                        Typed({host::F2}),
                    false, false, ListLine("cat", "feline") + ListLine("dog", "canine")},
        // The entry is saved as typed so far, and complete: what is typed
        // after N is a new word, and dog, now in the list, is refused.
        CommandCase{"partial_with_pending",
                    FirstEntry + Typed("dog\rcan") + Typed({host::F2}) +
                        Typed("ndog\rowl\rbird\r") + Typed({host::F2}),
                    false, false,
                    ListLine("cat", "feline") + ListLine("dog", "can") + ListLine("owl", "bird")}),
    support::ByName());

INSTANTIATE_TEST_SUITE_P(
    Esc, EditorCommand,
    ::testing::Values(
        CommandCase{"n_loses_the_pending_entries", FirstEntry + Typed({host::Esc}) + Typed("n"),
                    true, false, ""},
        CommandCase{"N", FirstEntry + Typed({host::Esc}) + Typed("N"), true, false, ""},
        CommandCase{"alt_f7_answers_n", FirstEntry + Typed({host::Esc, host::AltF7}), true, false,
                    ""},
        CommandCase{"y_with_nothing_pending_ends", Typed("ab") + Typed({host::Esc}) + Typed("y"),
                    true, false, ""},
        CommandCase{"y_saves", FirstEntry + Typed({host::Esc}) + Typed("y"), false, false,
                    ListLine("cat", "feline")},
        CommandCase{"shift_f6_answers_y", FirstEntry + Typed({host::Esc, host::ShiftF6}), false,
                    false, ListLine("cat", "feline")},
        // After the save the definition editor runs on with its buffer.
        CommandCase{"in_a_definition_saves_and_runs_on",
                    FirstEntry + Typed("dog\rcan") + Typed({host::Esc}) + Typed("ynine\r") +
                        Typed({host::F2}),
                    false, false, ListLine("cat", "feline") + ListLine("dog", "canine")}),
    support::ByName());

// Unclassified keys do not repeat the command of the key before them: they
// ring and do nothing else.
TEST(WordEditor, AnUnclassifiedKeyAfterF1RingsAndOpensNothing) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed({host::F1, host::Key('.'), host::Key('\x01')}));
  ASSERT_TRUE(RunProgram(h).script_exhausted);
  EXPECT_NE(Span(h, 6, 38, 41), "HELP");
  EXPECT_TRUE(h.CursorVisible());
  EXPECT_EQ(TonesAt(h, 700), 1);
}

TEST(WordEditor, AnUnclassifiedKeyAfterASavingF2RingsAndTheEditorRunsOn) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, FirstEntry + Typed({host::F2}) + Typed("n\x01"));
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted);
  EXPECT_EQ(TonesAt(h, 700), 1);
  EXPECT_EQ(h.ReadFile("vocab.lst"), ListLine("cat", "feline"));
}

// Every key the classifier gives no class, typed one after another in the
// editor after a key of each kind whose action an unclassified key once
// repeated: each only rings, and the field, the screen and the file are as
// the first key left them.
struct UnclassifiedCase {
  const char* name;
  Keys unclassified;
};
std::ostream& operator<<(std::ostream& os, const UnclassifiedCase& c) {
  return os << c.name;
}

Keys ControlCharacters() {
  Keys k;
  for (int c = 0x01; c <= 0x1F; ++c)
    if (c != 0x08 && c != 0x09 && c != 0x0D && c != 0x1B)
      k.push_back(host::Key(static_cast<char>(c)));
  return k;
}

Keys UpperBytes() {
  Keys k;
  for (int c = 0xE2; c <= 0xFF; ++c) k.push_back(host::Key(static_cast<char>(c)));
  return k;
}

// Every scan code but F1 to F10 (3Bh-44h) and the cursor block's ten.
Keys ExtendedOutsideTheTable() {
  Keys k;
  for (int s = 0x00; s <= 0xFF; ++s) {
    const bool function_key = s >= 0x3B && s <= 0x44;
    const bool cursor_block = s == 0x47 || s == 0x48 || s == 0x49 || s == 0x4B || s == 0x4D ||
                              s == 0x4F || s == 0x50 || s == 0x51 || s == 0x52 || s == 0x53;
    if (!function_key && !cursor_block) k.push_back(host::Ext(static_cast<uint8_t>(s)));
  }
  return k;
}

struct AfterCase {
  const char* name;
  Keys keys;          // the key before, after "ab"
  std::string field;  // what the field holds then
  bool definition;    // in the definition editor
};

class UnclassifiedKeys : public ::testing::TestWithParam<UnclassifiedCase> {};

TEST_P(UnclassifiedKeys, RingAndChangeNothingWhateverKeyCameBefore) {
  const Keys& unclassified = GetParam().unclassified;
  const int n = static_cast<int>(unclassified.size());
  const AfterCase afters[] = {
      {"a letter", Typed("ab"), "ab", false},
      {"Backspace", Typed("ab\b"), "a", false},
      {"F1", Typed("ab") + Typed({host::F1, host::Key('.')}), "ab", false},
      {"a letter", Typed("ab"), "ab", true},
      {"Backspace", Typed("ab\b"), "a", true},
      {"F1", Typed("ab") + Typed({host::F1, host::Key('.')}), "ab", true},
  };
  for (const AfterCase& after : afters) {
    SCOPED_TRACE(std::string(after.name) + (after.definition ? " in a definition" : " in a word"));
    Headless h;
    h.WriteFile("vocab.lst", "");
    const Keys start = after.definition ? Typed("cat\r") : Typed("");
    TypeAll(h, start + after.keys + unclassified);
    ASSERT_TRUE(RunProgram(h).script_exhausted);
    const int row = after.definition ? 3 : 2;
    const std::string prompt = after.definition ? "Definition:  " : "Word:  ";
    EXPECT_EQ(h.Row(row), RowOf(prompt + after.field)) << h;
    EXPECT_EQ(h.Row(row + 1), RowOf(""));
    EXPECT_EQ(h.CursorX(), static_cast<int>(prompt.size() + after.field.size()) + 1);
    EXPECT_EQ(h.CursorY(), row);
    EXPECT_TRUE(h.CursorVisible()) << "no help panel";
    EXPECT_EQ(TonesAt(h, 700), n);
    EXPECT_EQ(h.Tones().size(), 2u * n) << "nothing else sounds";

    Headless saved;
    saved.WriteFile("vocab.lst", "");
    TypeAll(saved, start + after.keys + unclassified + Typed(after.definition ? "\r" : "\rd\r") +
                       Typed({host::F2}));
    ASSERT_TRUE(RunProgram(saved).script_exhausted);
    EXPECT_EQ(Shown(saved.ReadFile("vocab.lst")),
              Shown(after.definition ? ListLine("cat", after.field) : ListLine(after.field, "d")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Editors, UnclassifiedKeys,
    ::testing::Values(
        UnclassifiedCase{"control_characters", ControlCharacters()},
        UnclassifiedCase{"bytes_E2_to_FF", UpperBytes()},
        UnclassifiedCase{"extended_keys_outside_the_table", ExtendedOutsideTheTable()},
        UnclassifiedCase{"named_ones", Typed({host::Key('\x01'), host::Key('\x17'),
                                              host::Key('\x15'), host::Key('\n'), host::Ext(0x54),
                                              host::Ext(0x6E), host::Ext(0x85), host::Ext(0x86)})}),
    support::ByName());

TEST(WordEditor, F2WithNothingPendingEndsAtOnce) {
  Headless h;
  h.WriteFile("vocab.lst", ListLine("cat", "feline"));
  TypeAll(h, Typed("dog") + Typed({host::F2}));
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(h.ReadFile("vocab.lst"), ListLine("cat", "feline"));
  EXPECT_TRUE(h.Tones().empty());
}

// The editors empty the type-ahead before every key: a key typed while the
// duplicate's bell rings is lost, one typed when the editor waits is read.
TEST(WordEditor, DiscardsKeysTypedAheadButReadsKeysTypedWhenItWaits) {
  for (bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "typed ahead" : "typed when waiting");
    Headless h;
    h.WriteFile("vocab.lst", ListLine("cat", "feline"));
    TypeAll(h, Typed("cat\r"));
    if (ahead) {
      h.TypeAheadAt(50, host::Key('x'));  // inside the bell, which starts at 0 ms
    } else {
      h.Type(host::Key('x'));
    }
    TypeAll(h, Typed("dog"));
    ASSERT_TRUE(RunProgram(h).script_exhausted);
    EXPECT_EQ(h.Row(4), RowOf(ahead ? "Word:  dog" : "Word:  xdog"));
  }
}

// The question does not empty the type-ahead: an answer typed during its
// beep is read.
TEST(ConfirmExitKeys, AnswersWithAKeyTypedDuringTheBeep) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, Typed("ab") + Typed({host::Esc}));
  h.TypeAheadAt(20, host::Key('n'));  // the beep sounds from 0 to 50 ms
  const auto r = RunProgram(h);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace entry::testing
