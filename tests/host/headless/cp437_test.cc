/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8 text. A table
 * fixes chosen glyphs, and a loop over the 256 bytes then ties the directions together: the UTF-8
 * form, decoded by a helper local to the tests, must be the byte's code point, and that code point
 * must lead back to the byte. Whole texts are checked separately, by their bytes when they convert
 * and by the first character that stops them when they do not.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/cases.h"

namespace host {
namespace {

struct GlyphCase {
  uint8_t byte;
  std::string utf8;
  friend std::ostream& operator<<(std::ostream& os, const GlyphCase& c) {
    // The cast makes the byte print as a number, since a stream writes a uint8_t as a character.
    return os << "byte " << std::hex << int(c.byte);
  }
};

class Glyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Glyphs, ShowThePcCharacter) {
  EXPECT_EQ(Cp437ToUtf8(GetParam().byte), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Glyphs,
    ::testing::Values(GlyphCase{0x00, " "}, GlyphCase{0x01, "☺"}, GlyphCase{0x07, "•"},
                      GlyphCase{0x0D, "♪"}, GlyphCase{0x1A, "→"}, GlyphCase{0x20, " "},
                      GlyphCase{0x41, "A"}, GlyphCase{0x7E, "~"}, GlyphCase{0x7F, "⌂"},
                      GlyphCase{0x80, "Ç"}, GlyphCase{0x9E, "₧"}, GlyphCase{0xB0, "░"},
                      GlyphCase{0xB3, "│"}, GlyphCase{0xBA, "║"}, GlyphCase{0xBB, "╗"},
                      GlyphCase{0xBC, "╝"}, GlyphCase{0xC4, "─"}, GlyphCase{0xC8, "╚"},
                      GlyphCase{0xC9, "╔"}, GlyphCase{0xCD, "═"}, GlyphCase{0xDB, "█"},
                      GlyphCase{0xE0, "α"}, GlyphCase{0xE1, "ß"}, GlyphCase{0xE2, "Γ"},
                      GlyphCase{0xFE, "■"}, GlyphCase{0xFF, "\u00A0"}),
    support::ByPrinting());

// Decodes one UTF-8 sequence.
char32_t Decode(std::string_view s) {
  // The step through uint8_t keeps bytes from 80h up from sign extension where char is signed. Two
  // bytes carry 5 and 6 bits, so C3 A9 gives 3 << 6 | 29h = E9h; any other length is read as three
  // bytes, so the caller checks for 1 to 3 first.
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

TEST(Cp437, EveryByteHasOneGlyphAndComesBackFromIt) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const std::string_view utf8 = Cp437ToUtf8(byte);
    ASSERT_GE(utf8.size(), 1u) << b;
    ASSERT_LE(utf8.size(), 3u) << b;
    EXPECT_EQ(Decode(utf8), Cp437ToUnicode(byte)) << b;
    // Byte 00h shows as a space, so its code point leads back to 20h and not to 0.
    if (b != 0) {
      EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), b) << b;
    }
  }
}

TEST(Cp437, NulAndSpaceComeFromTheirOwnCodePoints) {
  EXPECT_EQ(UnicodeToCp437(U'\0'), 0x00);
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
}

TEST(Cp437, CodePointsOutsideThePageHaveNoByte) {
  // A control code point is not the glyph of the same number: U+0001 has no byte, while byte 01h
  // is reached from U+263A.
  for (char32_t cp : {U'\u0001', U'\u001B', U'\u007F', U'\u00C0', U'€', U'\u2603', U'\U0001F600'})
    EXPECT_EQ(UnicodeToCp437(cp), -1) << static_cast<uint32_t>(cp);
}

// Text typed, pasted or imported, as the PC holds it.
struct PcTextCase {
  const char* name;
  std::string utf8;
  bool ok;
  std::string bytes;    // when ok
  int32_t missing = 0;  // when not: the first character without a PC form, -1 for broken UTF-8
};
std::ostream& operator<<(std::ostream& os, const PcTextCase& c) {
  return os << c.name;
}

class PcTexts : public ::testing::TestWithParam<PcTextCase> {};

TEST_P(PcTexts, AreTheirPcForms) {
  const PcTextCase& c = GetParam();
  const PcText got = Utf8ToPc(c.utf8);
  EXPECT_EQ(got.ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(got.bytes, c.bytes);
  } else {
    EXPECT_EQ(got.missing, c.missing);
  }
}

// C1 81 would decode to 41h, a plain "A", and ED A0 80 to the surrogate D800h, yet both count as
// broken UTF-8. Of "да" only the first letter is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcTexts,
    ::testing::Values(
        PcTextCase{"ascii", "dog, a pet", true, "dog, a pet"}, PcTextCase{"empty", "", true, ""},
        PcTextCase{"letters_of_the_page", "café Ärger ß", true, "caf\x82 \x8Erger \xE1"},
        PcTextCase{"single_quotes_and_prime", "‘a’ ‚b′", true, "'a' 'b'"},
        PcTextCase{"double_quotes_and_double_prime", "“a” „b″", true, "\"a\" \"b\""},
        PcTextCase{"dashes_and_minus", "a–b—c‒d−e", true, "a-b-c-d-e"},
        PcTextCase{"ellipsis", "so…", true, "so..."},
        PcTextCase{"no_break_space", "a\u00A0b", true, "a b"},
        PcTextCase{"phrase", "s’il vous plaît — oui", true, "s'il vous pla\x8Ct - oui"},
        PcTextCase{"the_page_glyph_of_a_control_byte", "→", true, "\x1A"},
        PcTextCase{"euro", "1 €", false, "", 0x20AC},
        PcTextCase{"polish_l", "łza", false, "", 0x0142},
        PcTextCase{"cyrillic", "да", false, "", 0x0434}, PcTextCase{"cjk", "犬", false, "", 0x72AC},
        PcTextCase{"emoji", "\U0001F600", false, "", 0x1F600},
        PcTextCase{"broken", "a\xC3", false, "", -1},
        PcTextCase{"stray_continuation", "\x80", false, "", -1},
        PcTextCase{"overlong", "\xC1\x81", false, "", -1},
        PcTextCase{"surrogate", "\xED\xA0\x80", false, "", -1},
        PcTextCase{"latin1_bytes", "caf\xE9", false, "", -1}),
    support::ByName());

TEST(Cp437, TypographicMarksHaveAsciiFormsAndNothingElseHasOne) {
  EXPECT_EQ(TypographicAscii(U'…'), "...");
  EXPECT_EQ(TypographicAscii(U'\u00A0'), " ");
  for (char32_t cp : {U'a', U'\'', U'"', U'-', U'é', U'€', U'\u2015'})
    EXPECT_EQ(TypographicAscii(cp), "") << static_cast<uint32_t>(cp);
}

}  // namespace
}  // namespace host
