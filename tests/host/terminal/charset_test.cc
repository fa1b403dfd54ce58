// The locale's character set: the glyphs it shows and what its bytes type.
#include "host/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace host::term {
namespace {

TEST(Charset, Latin1ShowsItsLettersAndTypesThem) {
  const LocaleCharset set = CharsetFor("ISO-8859-1");
  EXPECT_EQ(set.shown[0x82], "\xE9");  // é
  EXPECT_EQ(set.shown[0xE1], "\xDF");  // ß
  EXPECT_EQ(set.shown['A'], "A");
  EXPECT_EQ(set.shown[0x00], " ");
  EXPECT_EQ(set.shown[0xC9], "") << "no line drawing";
  EXPECT_EQ(set.shown[0x01], "") << "no smiling face";
  EXPECT_EQ(set.typed[0xE9 - 0x80], 0x82);
  EXPECT_EQ(set.typed[0xC4 - 0x80], 0x8E);  // Ä
  EXPECT_EQ(set.typed[0xA4 - 0x80], -1) << "the currency sign is not on the PC";
  EXPECT_EQ(set.typed[0x85 - 0x80], -1) << "a C1 control";
  EXPECT_EQ(set.typed[0xA0 - 0x80], ' ') << "a no-break space types a space";
  EXPECT_EQ(set.typed_code[0xE9 - 0x80], U'é');
  EXPECT_EQ(set.typed_code[0xA4 - 0x80], U'¤') << "known, though not on the PC";
}

// Marks with a close ASCII form type that form; a character without one gives -1.
TEST(Charset, TypographicMarksOfALocaleTypeTheirAsciiForms) {
  const LocaleCharset set = CharsetFor("CP1252");
  EXPECT_EQ(set.typed[0x92 - 0x80], '\'');  // right single quotation mark
  EXPECT_EQ(set.typed[0x93 - 0x80], '"');   // left double quotation mark
  EXPECT_EQ(set.typed[0x96 - 0x80], '-');   // en dash
  EXPECT_EQ(set.typed[0x97 - 0x80], '-');   // em dash
  EXPECT_EQ(set.typed[0x80 - 0x80], -1) << "the euro sign is not on the PC";
}

TEST(Charset, AsciiShowsAndTypesNothingBeyondIt) {
  for (const char* name : {"", "ANSI_X3.4-1968", "NO-SUCH-CHARSET"}) {
    const LocaleCharset set = CharsetFor(name);
    for (int b = 0; b < 256; ++b) {
      // Byte 0 counts as shown because it appears as a space, while 0x7F does not.
      const bool ascii = (b >= 0x20 && b < 0x7F) || b == 0;
      EXPECT_EQ(set.shown[b].empty(), !ascii) << name << ", byte " << b;
    }
    EXPECT_TRUE(std::all_of(set.typed.begin(), set.typed.end(), [](int16_t t) { return t < 0; }))
        << name;
  }
}

// The tables mirror each other here: 0xC4 is shown as 0x80, and 0x80 types 0xC4.
TEST(Charset, Koi8HasLinesOfItsOwn) {
  const LocaleCharset set = CharsetFor("KOI8-R");
  EXPECT_EQ(set.shown[0xC4], "\x80");  // ─
  EXPECT_EQ(set.shown[0xB3], "\x81");  // │
  EXPECT_EQ(set.typed[0x80 - 0x80], 0xC4) << "as Alt+196 types it on the PC";
}

TEST(Charset, TheDecoderTypesTheLocalesCharacters) {
  KeyDecoder d(false);
  const LocaleCharset latin1 = CharsetFor("ISO-8859-1");
  d.SetHighBytes(latin1.typed, latin1.typed_code);
  std::vector<KeyEvent> out;
  d.Feed("\xE9\xA4\xC9x", out);
  d.Feed("\x1b[200~\xFC\x1b[201~", out);
  const std::vector<KeyEvent> want = {
      {KeyEvent::kKey, {0x82, 0, U'é'}, false},
      {KeyEvent::kKey, {0, 0, U'¤'}, false},  // no key of the PC's
      {KeyEvent::kKey, {0x90, 0, U'É'}, false},
      {KeyEvent::kKey, {'x', 0x2D}, false},
      {KeyEvent::kKey, {0x81, 0, U'ü'}, true},  // pasted
      {KeyEvent::kPasteEnd, {}, true},
  };
  EXPECT_EQ(out, want);
}

// The characters of other one-byte locales type as they do in UTF-8: a
// Russian letter carries its character, a typographic mark its ASCII form;
// but a byte gives at most one key, so an ellipsis is no key of the PC's.
TEST(Charset, TheDecoderTypesWhatThePcLacksWithItsCharacter) {
  const auto typed = [](const char* codeset, std::string_view bytes) {
    const LocaleCharset set = CharsetFor(codeset);
    KeyDecoder d(false);
    d.SetHighBytes(set.typed, set.typed_code);
    std::vector<KeyEvent> out;
    d.Feed(bytes, out);
    return out;
  };
  const std::vector<KeyEvent> russian = {{KeyEvent::kKey, {0, 0, U'д'}, false},
                                         {KeyEvent::kKey, {0, 0, U'а'}, false}};
  EXPECT_EQ(typed("KOI8-R", "\xC4\xC1"), russian);
  const std::vector<KeyEvent> western = {
      {KeyEvent::kKey, {'\'', 0x28, U'’'}, false},
      {KeyEvent::kKey, {0, 0, U'…'}, false},
      {KeyEvent::kKey, {0, 0, U'€'}, false},
  };
  EXPECT_EQ(typed("CP1252", "\x92\x85\x80"), western);
}

}  // namespace
}  // namespace host::term
