/*
 * Checks text handling from raw bytes up to characters: decoding UTF-8, composing, folding for
 * comparison, display widths, code page 437 bytes, and deciding which encoding some data is in.
 * Four of the groups are tables of named rows run through one parameterized test, so a new case is
 * usually a new row. The last groups form a chain: a scan of the bytes yields evidence, and that
 * evidence with the user's request yields the encoding to read as. The tests share no mutable
 * state and can run in any order.
 */
#include "unicode/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/cases.h"
#include "unicode/cp437.h"

namespace unicode {
namespace {

// Starts from an empty string on each call, so two results can be compared whatever was folded
// before.
std::u32string Folded(std::string_view text) {
  std::u32string out;
  Fold(text, out);
  return out;
}

struct DecodeCase {
  const char* name;
  std::string_view text;
  char32_t cp;
  // How far a reader moves on. It is 1 for invalid input, so the bytes after a bad one are looked
  // at again as possible starts.
  uint8_t bytes;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would dump the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheCharacterOrOneByteOfReplacement) {
  const DecodeCase& c = GetParam();
  const Decoded d = DecodeAt(c.text, 0);
  EXPECT_EQ(d.cp, c.cp);
  EXPECT_EQ(d.bytes, c.bytes);
}

// In the two-byte row, C3 gives 3 and A9 gives 29h, and 3 * 64 + 29h is E9h, é. The invalid rows
// fail for different reasons: C0 AF would spell "/" in two bytes where one is enough, ED A0 80
// would give the surrogate D800h, and E6 promises three bytes where two are left.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decoding,
    ::testing::Values(DecodeCase{"ascii", "a", U'a', 1},
                      DecodeCase{"two_bytes", "\xC3\xA9", U'é', 2},
                      DecodeCase{"three_bytes", "\xE6\x97\xA5", U'日', 3},
                      DecodeCase{"four_bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
                      DecodeCase{"cp437_e_acute", "\x82x", kReplacement, 1},
                      DecodeCase{"continuation_alone", "\xA9", kReplacement, 1},
                      DecodeCase{"overlong_slash", "\xC0\xAF", kReplacement, 1},
                      DecodeCase{"surrogate", "\xED\xA0\x80", kReplacement, 1},
                      DecodeCase{"cut_short", "\xE6\x97", kReplacement, 1}),
    support::ByName());

TEST(Characters, AreCountedAndCutByCodePointsWithInvalidBytesOneEach) {
  EXPECT_EQ(CountChars("cr\xC3\xA8me"), 5u);
  // Four bytes, three characters: the two stray 82h bytes count one each and C3 A9 counts once.
  EXPECT_EQ(CountChars("\x82\x82\xC3\xA9"), 3u);
  EXPECT_EQ(FirstChars("日本語です", 2), "日本");
  EXPECT_EQ(FirstChars("ab", 5), "ab");
  EXPECT_EQ(Valid("a\x82z"), "a\uFFFDz");
  std::string out;
  AppendUtf8(U'ł', out);
  // The second call must add to what the first one wrote; the expected string holds both
  // characters.
  AppendUtf8(U'\U0001F600', out);
  EXPECT_EQ(out, "ł\xF0\x9F\x98\x80");
}

TEST(Nfc, ComposesWhatHasACompositeAndKeepsTheRest) {
  EXPECT_EQ(Nfc("cafe\u0301"), "café");
  // The circumflex comes first here, but canonical order puts the dot below before it. Composing
  // strictly left to right would stop at ê, which has no composite with the dot below.
  EXPECT_EQ(Nfc("Vie\u0302\u0323t"), "Việt");  // two marks on one letter
  EXPECT_EQ(Nfc("q\u0301"), "q\u0301");        // no composite
  EXPECT_EQ(Nfc("plain"), "plain");
  EXPECT_EQ(Compose(U'e', U'\u0301'), U'é');
  // The base may itself be a composite, which is how a letter with two marks is built one mark at
  // a time.
  EXPECT_EQ(Compose(U'ê', U'\u0301'), U'ế');
  EXPECT_EQ(Compose(U'q', U'\u0301'), std::nullopt);
}

struct FoldCase {
  const char* name;
  std::string_view a, b;
  bool same;
};
void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << c.name;
}

class Folding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Folding, MatchesCaseAndCanonicalFormsAndTypographicMarks) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(Folded(c.a) == Folded(c.b), c.same) << c.a << " / " << c.b;
  // Equal folded texts must have equal digests. The reverse isn't checked, since different texts
  // may share a digest.
  if (c.same) {
    EXPECT_EQ(FoldDigest(Folded(c.a)), FoldDigest(Folded(c.b)));
  }
}

// Folding can change the length: ß becomes "ss" and one ellipsis becomes three dots. Spaces are
// dropped only at the end, so " dog" stays different from "dog". Accents and tones still
// distinguish words, as does hiragana from katakana.
INSTANTIATE_TEST_SUITE_P(
    Cases, Folding,
    ::testing::Values(FoldCase{"ascii_case", "Dog", "dOG", true},
                      FoldCase{"latin_accent", "CAFÉ", "café", true},
                      FoldCase{"decomposed", "cafe\u0301", "CAFÉ", true},
                      FoldCase{"sharp_s", "STRASSE", "Straße", true},
                      FoldCase{"greek_final_sigma", "ΣΟΦΟΣ", "σοφος", true},
                      FoldCase{"cyrillic", "ПРИВЕТ", "привет", true},
                      FoldCase{"polish", "ŁÓDŹ", "łódź", true},
                      FoldCase{"apostrophe", "it\u2019s", "it's", true},
                      FoldCase{"ellipsis", "wait\u2026", "wait...", true},
                      FoldCase{"dash", "well\u2013known", "well-known", true},
                      FoldCase{"trailing_spaces", "dog   ", "dog", true},
                      FoldCase{"no_break_space_at_end", "dog\u00A0", "dog", true},
                      FoldCase{"leading_space_kept", " dog", "dog", false},
                      FoldCase{"accent_differs", "cafe", "café", false},
                      FoldCase{"vietnamese_tones", "má", "mà", false},
                      FoldCase{"kana", "ひらがな", "ヒラガナ", false},
                      FoldCase{"invalid_bytes_as_replacement", "a\x82", "a\uFFFD", true}),
    support::ByName());

TEST(Widths, AreThoseOfTheTerminalAndSayWhatTheEditorsTake) {
  EXPECT_EQ(Width(U'a'), 1);
  EXPECT_EQ(Width(U'ж'), 1);
  EXPECT_EQ(Width(U'日'), 2);
  EXPECT_EQ(Width(U'\U0001F600'), 2);
  EXPECT_EQ(Width(U'\u0301'), 0);
  // Two columns for each ideograph and one for the letter: 2 + 2 + 1.
  EXPECT_EQ(Columns("日本a"), 5);
  for (const char32_t cp : {U'a', U'ł', U'Ω', U'ж', U'日', U'ア', U'\U0001F600', U'\uFFFD'})
    EXPECT_TRUE(Takes(cp)) << static_cast<uint32_t>(cp);
  // Controls, format characters, a mark alone, the separators, a surrogate,
  // an unassigned code point.
  for (const char32_t cp : {U'\x01', U'\x7F', U'\u0085', U'\u200B', U'\u200D', U'\u0301', U'\u2028',
                            U'\u2029', char32_t{0xD800}, char32_t{0x0378}})
    EXPECT_FALSE(Takes(cp)) << static_cast<uint32_t>(cp);
  EXPECT_TRUE(IsMark(U'\u0301'));
  EXPECT_TRUE(IsMark(U'\u0323'));
  EXPECT_FALSE(IsMark(U'a'));
}

// Video memory's stand-in and a code page 437 list's byte for a character.
TEST(Cp437Bytes, StandInAndForm) {
  EXPECT_EQ(Cp437StandIn(U'é'), 0x82);
  EXPECT_EQ(Cp437StandIn(U'π'), 0xE3);
  EXPECT_EQ(Cp437StandIn(U'ж'), '?');
  // The same quote gives an apostrophe from Cp437Form below. This function accepts only a
  // character the code page has, while the form may fall back to a plain ASCII equivalent.
  EXPECT_EQ(Cp437StandIn(U'’'), '?');
  EXPECT_EQ(Cp437Form(U'é'), 0x82);
  EXPECT_EQ(Cp437Form(U'’'), '\'');
  EXPECT_EQ(Cp437Form(U'—'), '-');
  EXPECT_EQ(Cp437Form(U'…'), '?');  // its form is three characters
  EXPECT_EQ(Cp437Form(U'日'), '?');
}

// A line typed in a code page 437 list before the list proved UTF-8 keeps
// its cells: each character the editors take there (20h to E1h) is one cell
// wide in UTF-8 too, and taken.
TEST(Cp437Bytes, AreOneCellWideAsCharacters) {
  for (int b = 0x20; b <= 0xE1; ++b) {
    // As U+007F it is a control, which Takes refuses, so the check below would fail on it.
    if (b == 0x7F) continue;  // stays ASCII
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(Width(cp), 1) << std::hex << b;
    EXPECT_TRUE(Takes(cp)) << std::hex << b;
  }
}

struct EvidenceCase {
  const char* name;
  std::string_view data;
  Evidence evidence;
};
void PrintTo(const EvidenceCase& c, std::ostream* os) {
  *os << c.name;
}

class Detection : public ::testing::TestWithParam<EvidenceCase> {};

// Data shorter than two bytes skips the cutting loop and is checked whole and bytewise only.
TEST_P(Detection, FollowsTheFirstNonAsciiBytesWhateverThePieces) {
  const EvidenceCase& c = GetParam();
  EXPECT_EQ(EvidenceOf(c.data), c.evidence);
  // A read that streams gives the same bytes cut anywhere.
  for (size_t cut = 1; cut < c.data.size(); ++cut) {
    // A scan carries a partial sequence from one Feed to the next, so each cut needs a new one.
    // End is what settles a sequence still open, as in "caf\xC3".
    EvidenceScan scan;
    scan.Feed(c.data.substr(0, cut));
    scan.Feed(c.data.substr(cut));
    EXPECT_EQ(scan.End(), c.evidence) << "cut at " << cut;
  }
  EvidenceScan bytewise;
  // The view points at the loop's own copy of the byte and is dead after the call, so Feed has to
  // keep bytes, not views.
  for (const char b : c.data) bytewise.Feed(std::string_view(&b, 1));
  EXPECT_EQ(bytewise.End(), c.evidence);
}

// The byte order mark is a separate literal from "dog" because a \x escape takes as many hex
// digits as follow, and "d" is one. In "caf\x82 \xC3\xA9" the lone 82h decides before the valid
// pair is reached; with the pair first, later bad bytes change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(
        EvidenceCase{"empty", "", Evidence::kNone},
        EvidenceCase{"ascii_only", "dog                      a pet\r\n", Evidence::kNone},
        EvidenceCase{"bom",
                     "\xEF\xBB\xBF"
                     "dog\n",
                     Evidence::kBom},
        EvidenceCase{"bom_alone", "\xEF\xBB\xBF", Evidence::kBom},
        EvidenceCase{"valid_two_bytes", "ok\ncr\xC3\xA8me\n", Evidence::kUtf8},
        EvidenceCase{"valid_at_start", "\xD0\xB4\xD0\xBE\xD0\xBC", Evidence::kUtf8},
        EvidenceCase{"cjk", "a\xE6\x97\xA5", Evidence::kUtf8},
        EvidenceCase{"dos_accent", "caf\x82 \xC3\xA9", Evidence::kCp437},
        EvidenceCase{"box_drawing_pair", "\xC9\xCD\xBB", Evidence::kCp437},
        EvidenceCase{"later_invalid_bytes_decide_nothing", "\xC3\xA9\x82\x82", Evidence::kUtf8},
        EvidenceCase{"cut_by_the_data_end", "caf\xC3", Evidence::kCp437},
        EvidenceCase{"half_a_bom", "\xEF\xBB", Evidence::kCp437},
        EvidenceCase{"bom_start_then_text", "\xEF\xBBx", Evidence::kCp437},
        EvidenceCase{"overlong", "\xC0\xAF", Evidence::kCp437}),
    support::ByName());

struct ResolveCase {
  const char* name;
  Evidence evidence;
  EncodingRequest request;
  // Empty when the request can't be honoured and the data must not be read.
  std::optional<Encoding> read_as;
};
void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << c.name;
}

class Resolving : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolving, LetsTheBytesDecideWhereTheyCan) {
  const ResolveCase& c = GetParam();
  EXPECT_EQ(Resolve(c.evidence, c.request), c.read_as);
}

constexpr auto kCp = Encoding::kCp437;
constexpr auto kU8 = Encoding::kUtf8;

// The request's first field outranks its second: {kCp, kU8} on plain ASCII gives kCp. Against
// non-ASCII evidence the second field has no effect, while the first can force UTF-8 data to be
// read as code page 437, where any byte is a character. The opposite is refused, because those
// bytes don't decode as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resolving,
    ::testing::Values(
        ResolveCase{"ascii_alone", Evidence::kNone, {}, kCp},
        ResolveCase{"ascii_with_variable", Evidence::kNone, {{}, kU8}, kU8},
        ResolveCase{"ascii_with_option", Evidence::kNone, {kU8, {}}, kU8},
        ResolveCase{"option_over_variable", Evidence::kNone, {kCp, kU8}, kCp},
        ResolveCase{"bom", Evidence::kBom, {}, kU8}, ResolveCase{"utf8", Evidence::kUtf8, {}, kU8},
        ResolveCase{"variable_decides_nothing_the_bytes_decide", Evidence::kUtf8, {{}, kCp}, kU8},
        ResolveCase{"cp437", Evidence::kCp437, {}, kCp},
        ResolveCase{"cp437_whatever_the_variable", Evidence::kCp437, {{}, kU8}, kCp},
        ResolveCase{"utf8_read_as_cp437_when_forced", Evidence::kUtf8, {kCp, {}}, kCp},
        ResolveCase{"utf8_forced_on_cp437_refused", Evidence::kCp437, {kU8, {}}, std::nullopt}),
    support::ByName());

// Letter case and the hyphen in "utf-8" don't matter. An unknown or empty name gives no value
// rather than a default, so a caller can tell it from a real choice.
TEST(EncodingNames, AreTheTwoAndTheirUsualSpellings) {
  EXPECT_EQ(EncodingNamed("cp437"), kCp);
  EXPECT_EQ(EncodingNamed("CP437"), kCp);
  EXPECT_EQ(EncodingNamed("utf-8"), kU8);
  EXPECT_EQ(EncodingNamed("UTF8"), kU8);
  EXPECT_EQ(EncodingNamed("latin1"), std::nullopt);
  EXPECT_EQ(EncodingNamed(""), std::nullopt);
}

}  // namespace
}  // namespace unicode
