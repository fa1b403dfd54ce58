// Lists in other languages in a real terminal: a Russian, a Polish, a Greek,
// a Japanese and a Vietnamese list, each told UTF-8 by its bytes, take words
// typed a character at a time and pasted, refuse a word that folds like one
// of theirs at its line, and save in UTF-8; wide characters move the cursor
// by two columns, one that would straddle the row end starts the next row,
// and Backspace goes back over it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "tests/support/utf8_lines.h"
#include "unicode/unicode.h"

namespace e2e {
namespace {

using support::Utf8Line;

// The characters of UTF-8 text, each as its own string.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> chars;
  for (size_t at = 0; at < text.size();) {
    const unicode::Decoded d = unicode::DecodeAt(text, at);
    chars.push_back(text.substr(at, d.bytes));
    at += d.bytes;
  }
  return chars;
}

class Utf8E2e : public E2e {
 protected:
  // Types each character of `keys` as its own key and waits, after each,
  // for row `row` to show `lead` and what the keys so far make (in NFC, as
  // the editors compose them).
  void TypeCharacters(const std::string& keys, int row, const std::string& lead) {
    std::string typed;
    for (const std::string& key : Characters(keys)) {
      pane_->SendText(key);
      typed += key;
      WaitText(row, lead + unicode::Nfc(typed));
      if (HasFailure()) return;
    }
  }
};

struct Language {
  const char* name;
  std::string list;  // two entries, the second a word that `refused` folds like
  std::string keys;  // a word, typed a character at a time
  std::string word;  // what they make, in NFC
  int word_columns;  // the columns it takes
  std::string definition;
  std::string pasted_word, pasted_definition;
  std::string refused;
};
void PrintTo(const Language& l, std::ostream* os) {
  *os << l.name;
}

class Languages : public Utf8E2e, public ::testing::WithParamInterface<Language> {};

TEST_P(Languages, TakeTypedAndPastedWordsRefuseByFoldingAndSaveInUtf8) {
  const Language& l = GetParam();
  Start(l.list);
  WaitText(2, "Word:");
  TypeCharacters(l.keys, 2, "Word:  ");
  EXPECT_EQ(CursorNow().x, 8 + l.word_columns);
  EXPECT_EQ(CursorNow().y, 2);
  Keys("Enter");
  WaitText(3, "Definition:");
  TypeCharacters(l.definition, 3, "Definition:  ");
  Keys("Enter");
  WaitText(5, "Word:");

  pane_->Paste(l.pasted_word + "\r" + l.pasted_definition + "\r");
  WaitText(8, "Word:");
  Picture p = Capture();
  EXPECT_NE(p.Text(5).find("Word:  " + l.pasted_word), std::string::npos) << p.Dump();
  EXPECT_NE(p.Text(6).find("Definition:  " + l.pasted_definition), std::string::npos) << p.Dump();

  pane_->Paste(l.refused + "\r");
  p = WaitText(9, "Already Present at Line #2...Please Try Another!");
  EXPECT_NE(p.Text(8).find("Word:  " + l.refused), std::string::npos) << p.Dump();
  WaitText(10, "Word:");
  EXPECT_EQ(Rings(), 1) << "the refusal's bell";

  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"),
            l.list + Utf8Line(l.word, l.definition) + Utf8Line(l.pasted_word, l.pasted_definition));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Languages,
    ::testing::Values(Language{"russian", Utf8Line("привет", "hello") + Utf8Line("собака", "dog"),
                               "Кошка", "Кошка", 5, "кот, cat", "дом", "house, дом", "СОБАКА"},
                      Language{"polish", Utf8Line("łódź", "boat") + Utf8Line("żółw", "turtle"),
                               "źdźbło", "źdźbło", 6, "a blade of grass", "Kraków", "a city",
                               "ŻÓŁW"},
                      Language{"greek", Utf8Line("θάλασσα", "sea") + Utf8Line("σοφός", "wise"),
                               "ψυχή", "ψυχή", 4, "soul, η ψυχή", "Αθήνα", "Athens", "ΣΟΦΌΣ"},
                      // Wide characters, and full-width Latin letters, which fold.
                      Language{"japanese", Utf8Line("猫", "cat") + Utf8Line("ＴＯＫＹＯ", "東京"),
                               "日本語", "日本語", 6, "にほんご", "犬", "いぬ, dog", "ｔｏｋｙｏ"},
                      // ở typed as ơ and its combining hook, which compose.
                      Language{"vietnamese",
                               Utf8Line("nước", "water") + Utf8Line("phở", "noodle soup"),
                               "đươ\u0300ng", "đường", 5, "road", "cà phê", "coffee", "PHỞ"}),
    support::ByName());

// Wide characters take two columns each; a definition of them longer than
// its row goes on at the start of the next row, the character that would
// straddle the row end there whole; Backspace takes it back, the cursor
// returning to the row end, where the next character goes.
TEST_F(Utf8E2e, WideCharactersAtTheRowEndAndBackspaceOverOne) {
  const std::string list = Utf8Line("猫", "cat");
  Start(list);
  WaitText(2, "Word:");
  TypeCharacters("漢字", 2, "Word:  ");
  EXPECT_EQ(CursorNow().x, 8 + 4);
  Keys("Enter");
  WaitText(3, "Definition:");
  std::string row;
  for (int i = 0; i < 33; ++i) row += "日";  // columns 14 to 79
  pane_->SendText(row);
  WaitText(3, "Definition:  " + row);
  EXPECT_EQ(CursorNow().x, 80);
  EXPECT_EQ(CursorNow().y, 3);
  pane_->SendText("本");
  Picture p = WaitText(4, "本");
  EXPECT_EQ(p.Text(4, 1, 1), "本") << p.Dump();
  EXPECT_EQ(CursorNow().x, 3);
  EXPECT_EQ(CursorNow().y, 4);

  Keys("BSpace");
  WaitScreen("本 gone", [](const Picture& q) { return q.Text(4, 1, 1) == " "; });
  EXPECT_EQ(CursorNow().x, 80);
  EXPECT_EQ(CursorNow().y, 3);
  pane_->SendText("x");
  WaitText(3, "Definition:  " + row + "x");
  Keys("Enter");
  WaitText(6, "Word:");
  EXPECT_EQ(Rings(), 0);
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), list + Utf8Line("漢字", row + "x"));
}

}  // namespace
}  // namespace e2e
