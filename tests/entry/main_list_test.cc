// The main list keeps each word without the spaces that end it, and gives it
// back as it was read: spaces inside a word and before its first character
// stay, wherever they fall among the word's 25 characters.
#include <gtest/gtest.h>

#include <string>

#include "entry/lists.h"
#include "host/headless/headless.h"
#include "list_fixture.h"

namespace entry::testing {
namespace {

struct KeptCase {
  std::string word;  // as read: at most 25 characters
  std::string kept;
};

TEST(MainList, KeepsTheWordUpToTheSpacesThatEndIt) {
  const KeptCase cases[] = {
      {"", ""},
      {" ", ""},
      {std::string(25, ' '), ""},
      {"cat", "cat"},
      {"cat                      ", "cat"},
      {"a b c d e f g h i j k l m", "a b c d e f g h i j k l m"},
      {"a b c d e f g h i j k l  ", "a b c d e f g h i j k l"},
      {"       x                 ", "       x"},
      {"        x                ", "        x"},
      {"               x         ", "               x"},
      {"                x        ", "                x"},
      {"                        x", "                        x"},
      {"abcdefgh                 ", "abcdefgh"},
      {"abcdefghi                ", "abcdefghi"},
      {"abcdefghijklmnopqrstuvwx ", "abcdefghijklmnopqrstuvwx"},
      {"ab  cd    ef      gh     ", "ab  cd    ef      gh"},
      {"\xA0\xFF\x01        ", "\xA0\xFF\x01"},
  };
  host::Headless h;
  const host::RunResult r = h.Run([&] {
    MainList List;
    for (const KeptCase& c : cases) {
      WordText Word;
      Word.Assign(c.word);
      DefinitionText Definition;
      Definition.Assign("meaning");
      ASSERT_EQ(List.Add(Word, Definition), MainList::Shortage::None);
    }
    for (int32_t I = 1; I <= List.Count(); ++I) {
      const KeptCase& c = cases[I - 1];
      EXPECT_EQ(List.KeptWord(I), c.kept) << Shown(c.word);
      EXPECT_EQ(List.Word(I).view(), c.word) << Shown(c.word);
      EXPECT_EQ(List.DefinitionView(I), "meaning") << Shown(c.word);
    }
  });
  EXPECT_TRUE(r.returned) << Shown(r.stdout_bytes);
}

}  // namespace
}  // namespace entry::testing
