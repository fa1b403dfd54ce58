// Typing in a UTF-8 list's full screen: characters of any script, as the
// terminal host types them, shown in their cells and saved in UTF-8; marks
// that compose, wide characters at the row end and Backspace over them, the
// limit in characters, typographic marks. A code page 437 list's keyboard
// gives the same keys as today.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "program_fixture.h"
#include "tests/support/utf8_lines.h"

namespace entry::testing {
namespace {

using host::Headless;
using support::Utf8Line;

// Row y as it shows (the plane's characters, a wide one once) without the
// spaces that end it.
std::string Shown(const Headless& h, int y) {
  const std::string row = h.Row(y);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

const std::string Before = Utf8Line("ёж", "hedgehog");

struct ScriptCase {
  const char* name;
  std::string word, definition;
};
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class TypedScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(TypedScripts, AreShownAsTypedAndSavedInUtf8) {
  const ScriptCase& c = GetParam();
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, host::KeysOfText(c.word + "\r" + c.definition + "\r") + Typed({host::F2}));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"), Before + Utf8Line(c.word, c.definition));
  // The save's question is up; the rows of the entry are still there.
  EXPECT_EQ(Shown(h, 2), "Word:  " + c.word);
  EXPECT_EQ(Shown(h, 3), "Definition:  " + c.definition);
}

INSTANTIATE_TEST_SUITE_P(Editor, TypedScripts,
                         ::testing::Values(ScriptCase{"russian", "здравствуйте", "hello, полite"},
                                           ScriptCase{"greek", "σοφός", "wise, ο σοφός"},
                                           ScriptCase{"polish", "źdźbło", "a blade of grass, łódź"},
                                           ScriptCase{"japanese", "日本語",
                                                      "にほんご: the 1 language"},
                                           ScriptCase{"vietnamese", "tiếng Việt", "Vietnamese"},
                                           ScriptCase{"emoji", "smile😀", "😀 U+1F600"}),
                         support::ByName());

TEST(TypedCharacters, TakeTheirCellsWithTheirCodePage437BytesInVideoMemory) {
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, host::KeysOfText("café日本"));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(Shown(h, 2), "Word:  café日本");
  EXPECT_EQ(h.CursorX(), 8 + 4 + 2 * 2);
  EXPECT_EQ(h.Char(11, 2), 0x82);  // é
  EXPECT_EQ(h.Char(12, 2), '?');   // 日
}

struct KeysCase {
  const char* name;
  Keys keys;
  std::string shown;  // the word's row after its prompt
  std::string word;   // as saved
  int bells = 0;
};
std::ostream& operator<<(std::ostream& os, const KeysCase& c) {
  return os << c.name;
}

class Utf8WordKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(Utf8WordKeys, EchoAndWord) {
  const KeysCase& c = GetParam();
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, c.keys);
  {
    ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
    EXPECT_EQ(Shown(h, 2), "Word:  " + c.shown);
    EXPECT_EQ(TonesAt(h, 700), c.bells);
  }
  TypeAll(h, c.keys + Typed("\rd\r") + Typed({host::F2}));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"), Before + Utf8Line(c.word, "d"));
}

const pc::Keystroke Acute{0, 0, U'\u0301'};

INSTANTIATE_TEST_SUITE_P(
    Editor, Utf8WordKeys,
    ::testing::Values(
        KeysCase{"a_mark_composes_with_the_letter_before",
                 host::KeysOfText("cafe") + Typed({Acute}), "café", "café"},
        KeysCase{"two_marks_compose_in_turn",
                 host::KeysOfText("Vie") + host::KeysOfText("\u0302\u0323t"), "Việt", "Việt"},
        KeysCase{"a_mark_without_a_composite_rings", host::KeysOfText("q") + Typed({Acute}), "q",
                 "q", 1},
        // The panel that the 25th character opens takes the next key.
        KeysCase{"a_mark_composes_at_the_limit",
                 host::KeysOfText(Repeat("ж", 24) + "e.") + Typed({Acute}), Repeat("ж", 24) + "é",
                 Repeat("ж", 24) + "é", 1},
        KeysCase{"a_mark_first_rings", Typed({Acute}) + host::KeysOfText("a"), "a", "a", 1},
        KeysCase{"hangul_jamo_compose", host::KeysOfText("\u1100\u1161"), "가", "가"},
        KeysCase{"backspace_removes_a_wide_character", host::KeysOfText("日本語\b"), "日本",
                 "日本"},
        KeysCase{"backspace_over_a_composite_removes_it_whole",
                 host::KeysOfText("cafe") + Typed({Acute}) + host::KeysOfText("\bs"), "cafs",
                 "cafs"},
        KeysCase{"a_typographic_mark_is_kept", host::KeysOfText("it’s"), "it’s", "it’s"},
        KeysCase{"an_ellipsis_is_one_character", host::KeysOfText("wait…"), "wait…", "wait…"},
        KeysCase{"a_digit_does_nothing_in_a_word_as_today", host::KeysOfText("ж1"), "ж", "ж"},
        KeysCase{"a_control_character_rings", Typed({{0, 0, U'\u200B'}}) + host::KeysOfText("ж"),
                 "ж", "ж", 1}),
    support::ByName());

// A code page 437 list's keyboard is the one of today: a character the
// code page lacks rings, a typographic mark is its ASCII form.
TEST(Cp437List, TakesTheKeysAsToday) {
  Headless h;
  h.WriteFile("vocab.lst", ListLine("caf\x82", "a coffee house"));
  TypeAll(h, host::KeysOfText("жit’s…é\rd\r") + Typed({host::F2}));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"),
            ListLine("caf\x82", "a coffee house") + ListLine("it's...\x82", "d"));
  EXPECT_EQ(TonesAt(h, 700), 1);
}

// An empty list that the environment calls UTF-8 takes any script from the
// first key.
TEST(Utf8Request, AnEmptyListTakesAnyScript) {
  Headless h;
  h.WriteFile("vocab.lst", "");
  TypeAll(h, host::KeysOfText("ёжик\rhedgehog\r") + Typed({host::F2}));
  Program P(DefaultListName, {std::nullopt, unicode::Encoding::kUtf8});
  ASSERT_TRUE(RunProgram(h, P).script_exhausted) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"), Utf8Line("ёжик", "hedgehog"));
}

TEST(TypedWords, AreRefusedByCaseFoldingAtTheirLines) {
  Headless h;
  h.WriteFile("vocab.lst", Before + Utf8Line("σοφός", "wise"));
  TypeAll(h, host::KeysOfText("ΣΟΦΌΣ\r"));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_TRUE(ShowsRefusal(h, 2)) << h;
  EXPECT_EQ(TonesAt(h, 700), 1);

  // A word of the batch, at the line it will have.
  Headless p;
  p.WriteFile("vocab.lst", Before);
  TypeAll(p, host::KeysOfText("Straße\rstreet\rSTRASSE\r"));
  ASSERT_TRUE(RunOnBytes(p).script_exhausted) << p;
  EXPECT_TRUE(ShowsRefusal(p, 2)) << p;
}

// The word's limit is 25 characters, whatever their cells: the 25th rings
// and opens the help panel, a 26th rings again and is neither shown nor
// kept.
TEST(TypedWords, AreLimitedTo25Characters) {
  const std::string word = Repeat("日", 25);
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, host::KeysOfText(word));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(Span(h, 6, 38, 41), "HELP");
  EXPECT_EQ(TonesAt(h, 700), 1);

  Headless s;
  s.WriteFile("vocab.lst", Before);
  TypeAll(s, host::KeysOfText(word + ".ж.\rd\r") + Typed({host::F2}));  // '.' closes the panel
  ASSERT_TRUE(RunOnBytes(s).script_exhausted) << s;
  EXPECT_EQ(TonesAt(s, 700), 2);
  EXPECT_EQ(Shown(s, 2), "Word:  " + word);
  EXPECT_EQ(s.ReadFile("vocab.lst"), Before + Utf8Line(word, "d"));
}

// A definition of wide characters is longer than its row: the character
// that would straddle the row end starts the next row, and Backspace goes
// back over it into the row above.
TEST(TypedDefinitions, WrapAtTheRowEndAndBackspaceGoesBackOverThem) {
  const std::string row = Repeat("日", 33);  // columns 14 to 79
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, host::KeysOfText("kanji\r" + row + "本"));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(Shown(h, 3), "Definition:  " + row);
  EXPECT_EQ(h.Char(80, 3), ' ');
  EXPECT_EQ(Shown(h, 4), "本");
  EXPECT_EQ(h.CursorX(), 3);
  EXPECT_EQ(h.CursorY(), 4);

  // Back over 本 to the row end, then over the last 日: the next character
  // goes where it stood.
  Headless b;
  b.WriteFile("vocab.lst", Before);
  TypeAll(b, host::KeysOfText("kanji\r" + row + "本\b"));
  ASSERT_TRUE(RunOnBytes(b).script_exhausted) << b;
  EXPECT_EQ(Shown(b, 4), "");
  EXPECT_EQ(b.CursorX(), 80);
  EXPECT_EQ(b.CursorY(), 3);
  TypeAll(b, host::KeysOfText("kanji\r" + row + "本\b\bx\r") + Typed({host::F2}));
  ASSERT_TRUE(RunOnBytes(b).script_exhausted) << b;
  EXPECT_EQ(b.ReadFile("vocab.lst"), Before + Utf8Line("kanji", Repeat("日", 32) + "x"));
}

TEST(TypedDefinitions, AreGoneBackOverWholeByBackspace) {
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, host::KeysOfText("kanji\r" + Repeat("日", 40) + Repeat("\b", 42) + "ok"));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(Shown(h, 3), "Definition:  ok");
  EXPECT_EQ(Shown(h, 4), "");
  EXPECT_EQ(h.CursorX(), 16);
  EXPECT_EQ(h.CursorY(), 3);
}

// A save answered N shows the line typed so far again, character by
// character: Backspace and the keys after it go on from there.
TEST(TypedLines, AreShownAgainAfterASaveAnsweredN) {
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, host::KeysOfText("ёжик\rежи\r") + host::KeysOfText("日本x") + Typed({host::F2}) +
                 Typed("N"));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(Shown(h, 2), "Word:  日本x");
  EXPECT_EQ(h.CursorX(), 8 + 5);

  // After Esc's save, the definition under its word; Backspace goes on.
  Headless d;
  d.WriteFile("vocab.lst", Before);
  TypeAll(d, host::KeysOfText("ёжик\rежи\rёлка\r日本") + Typed({host::Esc}) + Typed("YN"));
  ASSERT_TRUE(RunOnBytes(d).script_exhausted) << d;
  EXPECT_EQ(Shown(d, 2), "Word:  ёлка");
  EXPECT_EQ(Shown(d, 3), "Definition:  日本");
  EXPECT_EQ(d.CursorX(), 14 + 4);
  d.WriteFile("vocab.lst", Before);
  TypeAll(d, host::KeysOfText("ёжик\rежи\rёлка\r日本") + Typed({host::Esc}) + Typed("YN") +
                 host::KeysOfText("\b語x\r") + Typed({host::F2}));
  ASSERT_TRUE(RunOnBytes(d).script_exhausted) << d;
  EXPECT_EQ(d.ReadFile("vocab.lst"), Before + Utf8Line("ёжик", "ежи") + Utf8Line("ёлка", "日語x"));
}

// F2 in a definition typed in part saves the entry with it, in UTF-8.
TEST(TypedLines, APartDefinitionIsSavedByF2) {
  Headless h;
  h.WriteFile("vocab.lst", Before);
  TypeAll(h, host::KeysOfText("ёжик\rежи\rёлка\r日本") + Typed({host::F2}));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"), Before + Utf8Line("ёжик", "ежи") + Utf8Line("ёлка", "日本"));
}

// Keys typed while the load is still in a list's ASCII lines come from the
// keyboard of the encoding the list starts in; what they typed stays, as
// the encoding the load settles holds it: é as é in UTF-8, and in code page
// 437 (an ASCII start that ADDWORDS_ENCODING called UTF-8) a character the
// code page lacks as ?, a typographic mark as its ASCII form, shown again.
// The keyboard is the settled encoding's from then on.
struct SettleCase {
  const char* name;
  std::optional<unicode::Encoding> environment;
  std::string last_line;  // after the ASCII lines
  std::string early;      // typed one key at each of the load's reads
  std::string rest;
  std::string shown;  // the word's row
  std::string saved;
};
void PrintTo(const SettleCase& c, std::ostream* os) {
  *os << c.name;
}

class TypedBeforeTheEncodingSettled : public ::testing::TestWithParam<SettleCase> {};

TEST_P(TypedBeforeTheEncodingSettled, StaysAndTheKeyboardFollows) {
  const SettleCase& c = GetParam();
  Program program(DefaultListName, {std::nullopt, c.environment});
  Headless h;
  const std::string before = Repeat("w\r\n", 200000) + c.last_line;
  h.WriteFile("vocab.lst", before);
  const Keys early = host::KeysOfText(c.early);
  std::vector<bool> settled;
  TypeAll(h, host::KeysOfText(c.rest) + Typed({host::F2}));
  const host::RunResult r = h.Run([&] {
    h.machine().set_file_slow_hook([&, reads = 0](pc::FileOp op) mutable {
      if (op != pc::FileOp::Read || ++reads < 2 || settled.size() == early.size()) return;
      settled.push_back(program.State().File.List().EncodingSettled());
      h.machine().TypeKey(early[settled.size() - 1]);
    });
    StartUp(program);
  });
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(settled, std::vector<bool>(early.size(), false));
  EXPECT_EQ(Shown(h, 2), "Word:  " + c.shown);
  EXPECT_EQ(h.ReadFile("vocab.lst"), before + c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Load, TypedBeforeTheEncodingSettled,
    ::testing::Values(SettleCase{"into_utf8", std::nullopt, Utf8Line("ёж", "hedgehog"), "café",
                                 "\rёлочка\r", "café", Utf8Line("café", "ёлочка")},
                      SettleCase{"into_cp437", unicode::Encoding::kUtf8,
                                 ListLine("caf\x82", "coffee"), "жук’", "s\rbeetles\r",
                                 "?"
                                 "?"
                                 "?'s",
                                 ListLine("?"
                                          "?"
                                          "?'s",
                                          "beetles")}),
    support::ByName());

// A list converted under a running instance is read afresh at the next
// check (a word's Enter): from then on the keyboard is Unicode's, and the
// entry typed before is saved in UTF-8 beside the new one.
TEST(AConvertedList, TakesAnyScriptOnceReadAfresh) {
  ConvertedWhen h("small", Utf8Line("café", "a coffee house"));
  h.WriteFile("vocab.lst", ListLine("caf\x82", "a coffee house"));
  TypeAll(h, host::KeysOfText("naïve\rsmall\rhedgehog\rёж\r") + Typed({host::F2}));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"), Utf8Line("café", "a coffee house") +
                                         Utf8Line("naïve", "small") + Utf8Line("hedgehog", "ёж"));
}

}  // namespace
}  // namespace entry::testing
