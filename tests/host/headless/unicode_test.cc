// Scripts of UTF-8 text and the screen read back with the plane of
// characters beside video memory.
#include "unicode/unicode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "keys/keys.h"
#include "pc/crt.h"
#include "pc/keyboard.h"
#include "tests/support/cases.h"

namespace host {
namespace {

namespace crt = pc::crt;

struct TextCase {
  const char* name;
  // The text is UTF-8; the keys are what it turns into one by one, so an input that needs several
  // strokes lists each of them.
  std::string utf8;
  std::vector<Keystroke> keys;
  friend std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }
};

class TextKeys : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextKeys, AreTheKeystrokesATerminalTypesItWith) {
  EXPECT_EQ(KeysOfText(GetParam().utf8), GetParam().keys);
}

constexpr uint8_t kQuoteScan = pc::ScanOfCharacter('\'');
constexpr uint8_t kStopScan = pc::ScanOfCharacter('.');
constexpr uint8_t kSpaceScan = pc::ScanOfCharacter(' ');

// A keystroke here gives the PC byte, the scan code, the character and, for some, a tail flag. é
// has a byte, 82h, but no scan code; a character with no key still makes one keystroke, byte and
// scan both 0, so the character itself is not lost. The ellipsis puts its character on the first
// stop alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextKeys,
    ::testing::Values(
        TextCase{"ascii_as_type_gives_it", "a1 ", {Key('a'), Key('1'), Key(' ')}},
        TextCase{"a_code_page_437_character_is_its_byte", "é", {{0x82, 0, U'é'}}},
        TextCase{"a_quote_is_its_ascii_form", "’", {{'\'', kQuoteScan, U'’'}}},
        TextCase{"an_ellipsis_is_three_stops_the_later_two_its_tail",
                 "…",
                 {{'.', kStopScan, U'…'}, {'.', kStopScan, 0, true}, {'.', kStopScan, 0, true}}},
        TextCase{"a_no_break_space_is_a_space", "\u00A0", {{' ', kSpaceScan, U'\u00A0'}}},
        TextCase{"cyrillic_cjk_emoji_and_a_lone_mark_have_no_key",
                 "Ж中😀\u0301",
                 {{0, 0, U'Ж'}, {0, 0, U'中'}, {0, 0, U'😀'}, {0, 0, U'\u0301'}}},
        TextCase{"a_control_characters_glyph_has_no_key", "☺⌂", {{0, 0, U'☺'}, {0, 0, U'⌂'}}}),
    support::ByName());

TEST(TextKeys, RefuseTextThatIsNotUtf8) {
  // Both strings stop inside a character: E9h opens a sequence of three bytes and nothing follows
  // it, and E4h B8h are the first two bytes of three.
  EXPECT_THROW(KeysOfText("caf\xE9"), std::invalid_argument);
  EXPECT_THROW(KeysOfText("\xE4\xB8"), std::invalid_argument);
}

// Echoes `count` keys as an editor of a UTF-8 list would.
void EchoKeys(int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t key_char = 0;
    bool extended = false;
    keys::KeyCode code = 0;
    keys::GetKey(key_char, extended, code);
    // TypedCode tells of the key GetKey has just read, so the order of the two calls matters. A
    // character without a PC byte is written with '?' in its place; a key with neither a character
    // nor a code shows nothing.
    if (const char32_t typed = keys::TypedCode(); typed != 0) {
      crt::WriteCode(typed, key_char != 0 ? key_char : '?',
                     static_cast<uint8_t>(unicode::Width(typed)));
    } else if (code != 0) {
      crt::Write(static_cast<char>(key_char));
    }
  }
}

TEST(Headless, TypesTextThroughAUnicodeKeyboardAndShowsItWithThePlane) {
  Headless h;
  h.TypeText("Жé中…x");
  const RunResult r = h.Run([] {
    crt::SetKeyboardUnicode(true);
    // Five reads take the five characters: the tail stops of the ellipsis are not read as keys of
    // their own. 中 covers columns 3 and 4, so … is at 5, x at 6 and the cursor ends at 7.
    EchoKeys(5);
  });
  EXPECT_TRUE(r.returned) << h;
  EXPECT_EQ(h.Row(1), "Жé中…x" + std::string(74, ' ')) << h;
  EXPECT_EQ(h.Span(1, 3, 4), "中");
  EXPECT_EQ(h.Span(1, 4, 6), "…x") << "a right half adds nothing";
  EXPECT_EQ(h.Char(2, 1), 0x82);
  EXPECT_EQ(h.Code(3, 1), U'中');
  EXPECT_EQ(h.Code(4, 1), pc::WideRightHalf | U'中');
  EXPECT_EQ(h.Code(6, 1), 0u);
  EXPECT_EQ(h.CursorX(), 7);
}

TEST(Headless, TypesTextToACodePage437KeyboardAsBefore) {
  Headless h;
  h.TypeText("Жé…");
  // Without the Unicode keyboard the five reads are Ж, é and the three stops.
  const RunResult r = h.Run([] { EchoKeys(5); });
  EXPECT_TRUE(r.returned) << h;
  // Ж has no class: nothing shows; the ellipsis is three stops.
  EXPECT_EQ(h.Span(1, 1, 5), "é... ");
  EXPECT_EQ(h.Code(1, 1), 0u);
}

}  // namespace
}  // namespace host
