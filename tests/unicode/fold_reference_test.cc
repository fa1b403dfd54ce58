// Fold maps each character itself where utf8proc's property says it stands
// for itself; these tests hold it to utf8proc_decompose over the whole text
// (with the typographic marks as their ASCII forms first), character by
// character over all of Unicode and over texts whose marks need reordering,
// and FoldedDigest to the digest of that form.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>
#include <string_view>
#include <vector>

#include "unicode/unicode.h"

namespace unicode {
namespace {

// utf8proc_decompose's answer for `text` (valid UTF-8 without typographic
// marks), the spaces that end it left out.
std::u32string Reference(std::string_view text) {
  std::vector<utf8proc_int32_t> buffer(text.size() * 4 + 16);
  const utf8proc_ssize_t n = utf8proc_decompose(
      reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
      static_cast<utf8proc_ssize_t>(text.size()), buffer.data(),
      static_cast<utf8proc_ssize_t>(buffer.size()),
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD));
  std::u32string out;
  for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(buffer[i]);
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

std::u32string Folded(std::string_view text) {
  std::u32string out;
  Fold(text, out);
  return out;
}

TEST(FoldReference, EveryCharacterFoldsAsUtf8procDecomposesIt) {
  int compared = 0;
  for (char32_t cp = 1; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    if (!TypographicAscii(cp).empty()) continue;
    std::string text;
    AppendUtf8(cp, text);
    // After a letter, so that a lone mark has a base as in a word.
    const std::string word = "x" + text + "y";
    ASSERT_EQ(Folded(word), Reference(word)) << "U+" << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(FoldedDigest(word), FoldDigest(Reference(word)));
    ++compared;
  }
  EXPECT_GT(compared, 1'000'000);
}

// The digest of a folded form, built without it: the spaces that end the
// form count for nothing, those inside it do.
TEST(FoldReference, TheDigestIsThatOfTheFoldedForm) {
  for (const std::string text : {"", " ", "dog", "Dog  ", "a b", "ab\u00A0", "a\u00A0 b", "ПРИВЕТ",
                                 "cafe\u0301 ", "x\u0316\u0301 "}) {
    EXPECT_EQ(FoldedDigest(text), FoldDigest(Folded(text))) << text;
  }
  EXPECT_NE(FoldedDigest("a b"), FoldedDigest("ab"));
}

TEST(FoldReference, MarksInAnyOrderComeOutInCanonicalOrder) {
  // Marks of the classes 230 (above), 220 (below), 202 (attached below)
  // and 1 (overlay), after bases that decompose themselves (é, ǖ, Ấ, ΐ) or
  // fold into several characters (ß), and a Hangul syllable.
  const std::vector<std::string> bases = {"a", "é", "ǖ", "Ấ", "ΐ", "ß", "한", "Ω"};
  const std::vector<std::string> marks = {"\u0301", "\u0316", "\u0327", "\u0334", "\u0308"};
  int compared = 0;
  for (const std::string& base : bases) {
    for (const std::string& m1 : marks) {
      for (const std::string& m2 : marks) {
        for (const std::string& m3 : marks) {
          const std::string word = base + m1 + m2 + m3 + "Z" + base + m3 + m1;
          ASSERT_EQ(Folded(word), Reference(word)) << word;
          ASSERT_EQ(FoldedDigest(word), FoldDigest(Reference(word))) << word;
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 8 * 5 * 5 * 5);
}

}  // namespace
}  // namespace unicode
