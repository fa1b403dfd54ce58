// Finding a word and searching texts in the list as --find and --search do:
// the duplicate check's rule, and a text held without regard to the case of
// ASCII letters.
#include "entry/lookup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/cases.h"

namespace entry {
namespace {

// The search as its rule says it, one place at a time.
bool HeldByTheRule(std::string_view Text, std::string_view Part) {
  // Adds 32 to A to Z alone, so 'D' (68) becomes 'd' (100) and bytes from 80h up stay as they are.
  const auto Fold = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; };
  // Written as a sum because the sizes are unsigned: Text.size() - Part.size() would wrap for a
  // part longer than the text. With "cats" in "cat", 0 + 4 <= 3 fails at once and nothing is held.
  for (size_t From = 0; From + Part.size() <= Text.size(); ++From) {
    size_t I = 0;
    while (I < Part.size() && Fold(Text[From + I]) == Fold(Part[I])) ++I;
    if (I == Part.size()) return true;
  }
  return false;
}

// The caller names the width, so the same characters can be searched both as a word and as a
// definition.
template <int N>
BoundedText<N> Text(std::string_view S) {
  BoundedText<N> T;
  T.Assign(S);
  return T;
}

// held is written by hand and checked against HeldByTheRule before the real search is judged by
// it.
struct SearchCase {
  const char* name;
  std::string text;
  std::string part;
  bool held;
};
std::ostream& operator<<(std::ostream& os, const SearchCase& c) {
  return os << c.name;
}

class Searches : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Searches, HoldTheTextWithoutRegardToCase) {
  const SearchCase& c = GetParam();
  ASSERT_EQ(HeldByTheRule(c.text, c.part), c.held);  // the case itself is right
  const TextSearch Search(c.part);
  EXPECT_EQ(Search.In(Text<DefinitionWidth>(c.text), c.text.size()), c.held);
  // A text of more than 25 characters does not fit a word, so longer cases are searched as
  // definitions only. The same TextSearch serves both widths.
  if (c.text.size() <= WordWidth) {
    EXPECT_EQ(Search.In(Text<WordWidth>(c.text), c.text.size()), c.held);
  }
}

const std::string Long = std::string(60, 'x') + "Fin";  // beyond the first 64 places

// "dot dog" matches two characters at index 0, fails on the third and must go on to index 4. In
// the case across 16 characters the match covers indexes 15 to 17. The 65-character text has its
// match at indexes 63 and 64, the very end of a full definition. '`' and '{' are '@' and '[' plus
// 32, so a fold that set that bit in every byte would wrongly match them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Searches,
    ::testing::Values(SearchCase{"at_the_start", "dog food", "dog", true},
                      SearchCase{"at_the_end", "hot dog", "DOG", true},
                      SearchCase{"in_the_middle", "a Loyal animal", "loyal", true},
                      SearchCase{"one_character", "abc", "C", true},
                      SearchCase{"the_whole_text", "cat", "cat", true},
                      SearchCase{"longer_than_the_text", "cat", "cats", false},
                      SearchCase{"empty_part", "cat", "", true},
                      SearchCase{"empty_part_empty_text", "", "", true},
                      SearchCase{"empty_text", "", "a", false},
                      SearchCase{"first_two_match_the_rest_not", "dot dog", "dog", true},
                      SearchCase{"only_the_first_two", "do it", "dog", false},
                      SearchCase{"across_16_characters", "0123456789abcdeFGhij", "fgh", true},
                      SearchCase{"beyond_64_places", Long, "fIN", true},
                      SearchCase{"the_last_place_of_65", std::string(63, ' ') + "ab", "AB", true},
                      SearchCase{"not_past_the_count", "abc", "abcd", false},
                      // Only A to Z have another case: @ and [ stand beside them.
                      SearchCase{"at_sign_is_no_letter", "`", "@", false},
                      SearchCase{"bracket_is_no_letter", "{", "[", false},
                      SearchCase{"pc_letters_keep_their_case", "caf\x82", "CAF\x90", false},
                      SearchCase{"pc_letters_as_they_are", "caf\x82 au lait", "F\x82 A", true},
                      SearchCase{"spaces", "a  b", "  ", true}),
    support::ByName());

// Only the first Count characters are looked in, whatever the text holds
// beyond them.
TEST(Search, LooksOnlyAtTheCountGiven) {
  // A count of 6 leaves "a star". The part "star " would need the space at index 6, which the text
  // does hold but the count shuts out. With a count of 0 even the 'a' at index 0 is not seen.
  const DefinitionText T = Text<DefinitionWidth>("a star   ");
  EXPECT_FALSE(TextSearch("star ").In(T, 6));
  EXPECT_TRUE(TextSearch("star").In(T, 6));
  EXPECT_FALSE(TextSearch("a").In(T, 0));
}

// wanted is the word looked for, and list_word is the list's side, with or without its padding.
struct WordCase {
  const char* name;
  std::string wanted;
  std::string list_word;  // as the file holds it
  bool same;
};
std::ostream& operator<<(std::ostream& os, const WordCase& c) {
  return os << c.name;
}

class Words : public ::testing::TestWithParam<WordCase> {};

TEST_P(Words, MatchByTheDuplicateChecksRule) {
  const WordCase& c = GetParam();
  // The direct comparison and the lookup prepared once from the wanted word must give the same
  // answer in every case.
  EXPECT_EQ(MatchesWord(c.wanted, c.list_word), c.same);
  EXPECT_EQ(WordLookup(c.wanted).In(c.list_word), c.same);
}

// Spaces at the end count on neither side, so an empty word equals 25 blanks, while inner spaces
// do count. A mere beginning is no match in either direction: "dog" is not "dogs", and "hot" is
// not "hot dog". At full width there is no padding left to mark where the word ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, Words,
    ::testing::Values(WordCase{"padded", "dog", "dog" + std::string(22, ' '), true},
                      WordCase{"unpadded", "dog", "dog", true},
                      WordCase{"case", "DoG", "dOg  ", true},
                      WordCase{"wanted_with_spaces", "dog  ", "dog", true},
                      WordCase{"longer_list_word", "dog", "dogs", false},
                      WordCase{"shorter_list_word", "dogs", "dog  ", false},
                      WordCase{"two_words", "hot", "hot dog", false},
                      WordCase{"inner_spaces_count", "hot dog", "hot  dog", false},
                      WordCase{"empty_and_blank", "", std::string(25, ' '), true},
                      WordCase{"empty_and_a_word", "", "a", false},
                      WordCase{"full_width", std::string(25, 'w'), std::string(25, 'W'), true}),
    support::ByName());

}  // namespace
}  // namespace entry
