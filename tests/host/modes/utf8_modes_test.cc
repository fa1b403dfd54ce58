// The modes on lists held in UTF-8: which lists are UTF-8, the reading rules
// in characters, the duplicate check's folding, and what --export and
// --import write.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "modes_fixture.h"
#include "tests/support/cases.h"
#include "tests/support/utf8_lines.h"

namespace host::modes::testing {
namespace {

using support::Bom;
using support::Utf8Line;

struct Case {
  const char* name;
  std::string list;
  // Views into string literals, which live for the whole run; a view of a temporary string would
  // dangle by the time the test runs.
  std::vector<std::string_view> args;
  std::string out;
  int status;
  // Cases that leave this out still assert that nothing is written to the error output.
  std::string err = "";
  std::string variable = "";  // ADDWORDS_ENCODING
  // The arguments and the expected output are bytes in this codeset: under ISO-8859-1 É is typed
  // as \xC9 and é printed as \xE9.
  std::string codeset = "UTF-8";
};
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.name;
}

class Utf8Lists : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8Lists, AreReadFoldedAndWrittenInCharacters) {
  const Case& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", c.list);
  // The empty string is the input, which only the imports below fill, and {} stands for no hook on
  // file operations.
  const Ran ran = RunMode(dir.path(), c.args, "", c.codeset, {}, c.variable);
  EXPECT_EQ(ran.out, c.out);
  EXPECT_EQ(ran.err, c.err);
  EXPECT_EQ(ran.status, c.status);
}

// The word is padded to 25 characters, not bytes. As é takes two bytes, word and padding make 26,
// and cp437_forced_on_utf8 shows it: a reader that counts bytes finds the last padding space at
// the front of the definition.
const std::string Cafe = Utf8Line("café", "a coffee house");
const std::string Strasse = Utf8Line("Straße", "a street");
const std::string Sofos = Utf8Line("σοφος", "wise");
const std::string Privet = Utf8Line("привет", "hello");
const std::string Its = Utf8Line("it’s", "it is");
const std::string Nihon = Utf8Line("日本", "Japan");
// 25 Cyrillic letters, then the definition straight after them.
const std::string Long =
    "абвгдеёжзийклмнопрстуфхцч"
    "definition\n";
// 65 characters of 4 bytes each (U+1F600): a definition of 260 bytes.
const std::string Faces65 = [] {
  std::string d;
  // Counted in characters because 65 of them is the most a definition keeps, as
  // definition_cut_at_65_characters shows.
  for (int i = 0; i < 65; ++i) d += "\xF0\x9F\x98\x80";
  return d;
}();

// The option and the variable differ in force. With --encoding=utf-8 a list whose first non-ASCII
// bytes are not UTF-8 is refused with status 66; with the variable the same list is read as code
// page 437. Once a first valid character has settled on UTF-8, later bad bytes do not undo it:
// each is read as U+FFFD. Status 1 with no output means that no word matched.
INSTANTIATE_TEST_SUITE_P(
    Detection, Utf8Lists,
    ::testing::Values(
        Case{"valid_multibyte_is_utf8", Cafe, {"-f", "CAFÉ"}, "1\tcafé\ta coffee house\n", 0},
        // The first non-ASCII character decides, wherever it stands.
        Case{"ascii_lines_then_utf8",
             Utf8Line("dog", "a pet") + Cafe,
             {"-s", "É"},
             "2\tcafé\ta coffee house\n",
             0},
        Case{"ascii_lines_then_cp437_whatever_the_variable",
             Utf8Line("dog", "a pet") + "caf\x82                     DOS\r\n",
             {"-e"},
             "dog\ta pet\ncafé\tDOS\n",
             0,
             "",
             "utf-8"},
        Case{"bom_is_utf8_and_no_part_of_the_first_word",
             Bom + Utf8Line("dog", "a pet"),
             {"-f", "DOG"},
             "1\tdog\ta pet\n",
             0},
        Case{"ascii_alone_is_cp437", Utf8Line("dog", "a pet"), {"-e"}, "dog\ta pet\n", 0},
        // A DOS list: é is 82h, and CAFÉ is not café by the DOS rule.
        Case{"dos_bytes_are_cp437", "caf\x82                     DOS\r\n", {"-f", "CAFÉ"}, "", 1},
        Case{"utf8_forced_on_dos_bytes_is_refused",
             "caf\x82                     DOS\r\n",
             {"--encoding=utf-8", "-f", "x"},
             "",
             66,
             "addwords: vocab.lst: not UTF-8: its first non-ASCII bytes are code page 437 (read "
             "it without --encoding=utf-8)\n"},
        Case{"the_variable_does_not_force",
             "caf\x82                     DOS\r\n",
             {"-f", "CAF\xC3\x89"},
             "",
             1,
             "",
             "utf-8"},
        Case{"cp437_forced_on_utf8",
             Cafe,
             {"--encoding=cp437", "-e"},
             "caf├⌐\t a coffee house\n",
             0},
        Case{"invalid_later_bytes_read_as_replacement",
             Cafe + "bad\x82" + std::string(21, ' ') + "x\xFF\r\n",
             {"-e"},
             "café\ta coffee house\nbad\uFFFD\tx\uFFFD\n",
             0}),
    support::ByName());

// Folding serves the comparison only, and the word is printed as the list holds it: STRASSE finds
// Straße, though one has seven letters and the other six. Case, final sigma, typographic
// apostrophes and composed or decomposed accents are evened out, but è and é stay different. A
// character the locale lacks is printed as one '?', so привет gives six.
INSTANTIATE_TEST_SUITE_P(
    Folding, Utf8Lists,
    ::testing::Values(
        Case{"case_folded",
             Cafe + Strasse + Sofos + Privet,
             {"-f", "STRASSE"},
             "2\tStraße\ta street\n",
             0},
        Case{"greek_final_sigma", Cafe + Sofos, {"-f", "ΣΟΦΟΣ"}, "2\tσοφος\twise\n", 0},
        Case{"typographic_marks_as_ascii", Cafe + Its, {"-f", "IT'S"}, "2\tit’s\tit is\n", 0},
        Case{"decomposed_in_the_list",
             Utf8Line("cafe\u0301", "combining"),
             {"-f", "café"},
             "1\tcafe\u0301\tcombining\n",
             0},
        Case{"search_folded", Cafe + Privet + Nihon, {"-s", "ПРИВ"}, "2\tпривет\thello\n", 0},
        Case{"search_in_definitions", Cafe + Nihon, {"-s", "japan"}, "2\t日本\tJapan\n", 0},
        Case{"other_accents_differ", Cafe, {"-f", "cafè"}, "", 1},
        Case{"locale_without_the_characters",
             Cafe + Privet,
             {"-s", "e"},
             "1\tcaf\xE9\ta coffee house\n2\t??????\thello\n",
             0,
             "",
             "",
             "ISO-8859-1"},
        Case{"locale_typed_word",
             Cafe,
             {"-f", "CAF\xC9"},
             "1\tcaf\xE9\ta coffee house\n",
             0,
             "",
             "",
             "ISO-8859-1"}),
    support::ByName());

// The 25 Cyrillic letters take 50 bytes, so a split at byte 25 would fall inside a letter. What
// goes past 65 characters is dropped, and the next line is still read as its own. The byte 1A ends
// the list: лис after it is not read.
INSTANTIATE_TEST_SUITE_P(
    Reading, Utf8Lists,
    ::testing::Values(Case{"word_of_25_characters_then_the_definition",
                           Cafe + Long,
                           {"-e"},
                           "café\ta coffee house\nабвгдеёжзийклмнопрстуфхцч\tdefinition\n",
                           0},
                      Case{"definition_cut_at_65_characters",
                           Utf8Line("long", std::string("ж") + std::string(64, 'x') + "CUT") +
                               Utf8Line("next", ""),
                           {"-e"},
                           "long\tж" + std::string(64, 'x') + "\nnext\t\n",
                           0},
                      // 65 characters of 4 bytes each: 260 bytes of a definition.
                      Case{"definition_of_four_byte_characters",
                           Utf8Line("faces", Faces65),
                           {"-e"},
                           "faces\t" + Faces65 + "\n",
                           0},
                      Case{"line_ends_and_the_end_mark",
                           Utf8Line("ёж", "a", "\n") + Utf8Line("кот", "b", "\r") + "пёс\x1Aлис\n",
                           {"-e"},
                           "ёж\ta\nкот\tb\nпёс\t\n",
                           0}),
    support::ByName());

// --- --import into a UTF-8 list ---

struct ImportCase {
  const char* name;
  std::string list;
  std::string rows;
  // The number after "-:" is the row's line in the import, while "at line" in the same message is
  // a line of the list, or of the import where it says so.
  std::string err;
  // One refused row makes this 1, even when other rows were added.
  int status;
  std::string after;  // the list file's bytes after the import
};
std::ostream& operator<<(std::ostream& os, const ImportCase& c) {
  return os << c.name;
}

class Utf8Imports : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Utf8Imports, TakeWhatTheEditorsTakeAndWriteCharacters) {
  const ImportCase& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", c.list);
  const Ran ran = RunMode(dir.path(), {"--import", "-"}, c.rows);
  EXPECT_EQ(ran.err, c.err);
  EXPECT_EQ(ran.status, c.status);
  // Comparing all bytes also proves that the old lines, the byte order mark and the line ends are
  // left as they were.
  EXPECT_EQ(support::ReadBytes(dir / "vocab.lst"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Imports,
    ::testing::Values(
        ImportCase{"padded_in_characters_marks_kept", Privet,
                   "Łódź\ta city – in Poland\nit’s\t“quoted”\n", "addwords: 2 added, 0 refused\n",
                   0,
                   Privet + Utf8Line("Łódź", "a city – in Poland") + Utf8Line("it’s", "“quoted”")},
        ImportCase{"composed_as_the_editors_compose", Privet, "cafe\u0301\tx\n",
                   "addwords: 1 added, 0 refused\n", 0, Privet + Utf8Line("café", "x")},
        ImportCase{
            "refusals_by_folding_and_by_characters", Cafe + Privet,
            "ПРИВЕТ\tdup\nCAFE\u0301\tdup\nIt’s\tone\nit's\ttwo\n"
            "абвгдеёжзийклмнопрстуфхцчш\ttoo long\nабвгдеёжзийклмнопрстуфхцч\t25\n"
            "zero\u200Bwidth\tx\n\u0301alone\tx\n",
            "addwords: -:1: \"ПРИВЕТ\" is already in the list at line 2\n"
            "addwords: -:2: \"CAFE\u0301\" is already in the list at line 1\n"
            "addwords: -:4: already at line 3 of the import\n"
            "addwords: -:5: the word is longer than 25 characters\n"
            "addwords: -:7: the word holds U+200B, which the editors do not take\n"
            "addwords: -:8: the word holds U+0301, which the editors do not take\n"
            "addwords: 2 added, 6 refused\n",
            1,
            Cafe + Privet + Utf8Line("It’s", "one") + Utf8Line("абвгдеёжзийклмнопрстуфхцч", "25")},
        ImportCase{"bom_kept_and_lf_lines_followed", Bom + Utf8Line("ёж", "hedgehog", "\n"),
                   "日本\tJapan\n", "addwords: 1 added, 0 refused\n", 0,
                   Bom + Utf8Line("ёж", "hedgehog", "\n") + Utf8Line("日本", "Japan", "\n")},
        ImportCase{"bom_alone_first_line_follows_it", Bom, "日本\tJapan\n",
                   "addwords: 1 added, 0 refused\n", 0, Bom + Utf8Line("日本", "Japan")},
        ImportCase{"ascii_list_stays_cp437", Utf8Line("dog", "a pet"), "café\tx\n",
                   "addwords: 1 added, 0 refused\n", 0,
                   Utf8Line("dog", "a pet") + "caf\x82                     x\r\n"}),
    support::ByName());

// Another program saves CAFÉ while the import runs (just before the save
// takes the lock): the save's check of what others saved folds as the UTF-8
// list's duplicate check does, and refuses café.
TEST(Utf8Imports, ARowSavedMeanwhileIsRefusedByFolding) {
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", Privet);
  const std::string other = Utf8Line("CAFÉ", "from another program");
  int locks = 0;
  const Ran ran = RunMode(dir.path(), {"-i", "-"}, "café\tours\nëlan\tx\n", "UTF-8",
                          [&](pc::FileOp op, uint32_t*) -> uint16_t {
                            // The operation is tested first, so only Lock calls are counted. The
                            // second is the save's, and since the count goes on rising the other
                            // program's line is written just once.
                            if (op == pc::FileOp::Lock && ++locks == 2)
                              support::WriteBytes(dir / "vocab.lst", Privet + other);
                            return 0;
                          });
  EXPECT_EQ(support::ReadBytes(dir / "vocab.lst"), Privet + other + Utf8Line("ëlan", "x"));
  EXPECT_EQ(ran.err,
            "addwords: -:1: \"café\" is already in the list at line 2\n"
            "addwords: 1 added, 1 refused\n");
  EXPECT_EQ(ran.status, 1);
}

// An ASCII list that ADDWORDS_ENCODING (or --encoding) makes UTF-8 takes
// the characters as they are.
TEST(Utf8Imports, TheVariableMakesAnAsciiListUtf8) {
  for (const bool by_option : {false, true}) {
    support::ScratchDir dir;
    const std::string dog = Utf8Line("dog", "a pet");
    support::WriteBytes(dir / "vocab.lst", dog);
    const std::vector<std::string_view> args =
        by_option ? std::vector<std::string_view>{"--encoding=utf-8", "-i", "-"}
                  : std::vector<std::string_view>{"-i", "-"};
    // One route at a time: the variable is empty when the option is given, so neither can pass on
    // the strength of the other.
    const Ran ran = RunMode(dir.path(), args, "Łódź\tx\n", "UTF-8", {}, by_option ? "" : "utf-8");
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Code page 437 has no Ł, so these bytes can only come from a list treated as UTF-8.
    EXPECT_EQ(support::ReadBytes(dir / "vocab.lst"), dog + Utf8Line("Łódź", "x")) << by_option;
  }
}

}  // namespace
}  // namespace host::modes::testing
