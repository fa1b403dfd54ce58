// --find, --search, --export and --import on list files: what they write,
// what they say and their exit statuses.
#include "host/modes/list_modes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "modes_fixture.h"
#include "tests/entry/list_fixture.h"
#include "tests/entry/program_fixture.h"
#include "tests/support/cases.h"

namespace host::modes::testing {
namespace {

using entry::testing::ListLine;
using entry::testing::Shown;

const std::string Dog = ListLine("dog", "a loyal animal");
const std::string Cat = ListLine("Cat", "a small animal");
const std::string Cafe = ListLine("caf\x82", "a coffee house \xC9");  // café ... ╔
const std::string Hot = ListLine("hot dog", "a sausage in a bun");
const std::string Hand = "hand  \r\n";  // a hand-written line without its padding

// A line as an editor of Linux writes it: LF alone.
std::string LfLine(std::string word, const std::string& definition) {
  // resize pads with spaces up to the 25 columns of the word, "cat" getting 22, so that the
  // definition starts at column 26; it would also cut a longer word without a sign, so pass at
  // most 25 bytes.
  word.resize(25, ' ');
  return word + definition + "\n";
}

// --- --find and --search ---

struct LookupCase {
  const char* name;
  std::string list;
  // The arguments are views, not copies: they stay valid through the run because the cases pass
  // string literals, which live as long as the program. A std::string made for one case would
  // leave a dangling view.
  std::vector<std::string_view> args;
  // The codeset of the locale the mode is run in. It decides both how the bytes of the arguments
  // are read and how the matches are written: E9h is é under ISO-8859-1, while under UTF-8 the
  // same character is C3h A9h.
  std::string codeset;
  std::string out;
  // 0 when something matched, 1 when nothing did, 66 when the list cannot be opened; the 1 goes
  // with an empty err, as no match is an answer and not a failure.
  int status;
  std::string err = "";
};
std::ostream& operator<<(std::ostream& os, const LookupCase& c) {
  return os << c.name;
}

class Lookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookups, WriteTheMatchingEntriesWithTheirLines) {
  const LookupCase& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", c.list);
  const Ran ran = RunMode(dir.path(), c.args, "", c.codeset);
  EXPECT_EQ(ran.out, c.out);
  EXPECT_EQ(ran.err, c.err);
  EXPECT_EQ(ran.status, c.status);
}

const std::string Utf8 = "UTF-8";
const std::string Latin1 = "ISO-8859-1";

// A match is written as its line number, a tab, the word, a tab and the definition, both without
// trailing spaces; an entry with no definition keeps its second tab. --find compares the whole
// word and --search looks in the word and the definition apart, so "dog a" does not match across
// the padding. An entry after the 1Ah mark is outside the list. A word with no PC form, d€g,
// cannot be in this list and simply finds nothing. Under ISO-8859-1 the ╔ of a match comes out as
// '?'.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lookups,
    ::testing::Values(
        LookupCase{"find", Cat + Dog, {"--find", "dog"}, Utf8, "2\tdog\ta loyal animal\n", 0},
        LookupCase{"find_without_regard_to_case",
                   Cat + Dog + ListLine("DOG", "loud"),
                   {"-fDoG"},
                   Utf8,
                   "2\tdog\ta loyal animal\n3\tDOG\tloud\n",
                   0},
        LookupCase{"find_the_whole_word_only",
                   Hot + Dog,
                   {"-f", "dog"},
                   Utf8,
                   "2\tdog\ta loyal animal\n",
                   0},
        LookupCase{"find_trailing_spaces_ignored",
                   Dog,
                   {"--find=dog  "},
                   Utf8,
                   "1\tdog\ta loyal animal\n",
                   0},
        LookupCase{
            "find_a_word_without_its_padding", Dog + Hand, {"-f", "hand"}, Utf8, "2\thand\t\n", 0},
        LookupCase{"find_definition_less_trailing_spaces",
                   ListLine("sun", "a star   "),
                   {"-f", "sun"},
                   Utf8,
                   "1\tsun\ta star\n",
                   0},
        LookupCase{"find_nothing", Cat + Dog, {"-f", "cow"}, Utf8, "", 1},
        LookupCase{"find_in_an_empty_list", "", {"-f", "cow"}, Utf8, "", 1},
        LookupCase{"find_a_missing_list",
                   "",
                   {"-f", "dog", "none.lst"},
                   Utf8,
                   "",
                   66,
                   "addwords: none.lst: No such file or directory\n"},
        LookupCase{"find_not_after_the_mark", Cat + "\x1A" + Dog, {"-f", "dog"}, Utf8, "", 1},
        LookupCase{"find_in_a_list_of_lf_lines",
                   LfLine("cat", "small") + LfLine("dog", "loyal"),
                   {"-f", "dog"},
                   Utf8,
                   "2\tdog\tloyal\n",
                   0},
        LookupCase{
            "find_a_short_word_of_an_lf_line", "cat\ndog\n", {"-f", "DOG"}, Utf8, "2\tdog\t\n", 0},
        LookupCase{"find_utf8", Dog + Cafe, {"-f", "café"}, Utf8, "2\tcafé\ta coffee house ╔\n", 0},
        LookupCase{"find_a_character_without_a_pc_form", Dog, {"-f", "d€g"}, Utf8, "", 1},
        LookupCase{"find_latin1",
                   Dog + Cafe,
                   {"-f", "caf\xE9"},
                   Latin1,
                   "2\tcaf\xE9\ta coffee house ?\n",
                   0},
        LookupCase{"find_in_ascii", Cafe, {"-f", "caf\xE9"}, "ANSI_X3.4-1968", "", 1},
        LookupCase{"search_word_and_definition",
                   Cat + Dog + Hot,
                   {"--search", "DOG"},
                   Utf8,
                   "2\tdog\ta loyal animal\n3\thot dog\ta sausage in a bun\n",
                   0},
        LookupCase{"search_definitions",
                   Cat + Dog + Hot,
                   {"-s", "animal"},
                   Utf8,
                   "1\tCat\ta small animal\n2\tdog\ta loyal animal\n",
                   0},
        LookupCase{"search_across_the_padding_finds_nothing", Dog, {"-s", "dog a"}, Utf8, "", 1},
        LookupCase{
            "search_latin1", Cafe, {"-s", "\xE9"}, Latin1, "1\tcaf\xE9\ta coffee house ?\n", 0},
        LookupCase{"search_nothing", Cat + Dog, {"-s", "xyz"}, Utf8, "", 1},
        LookupCase{"search_a_tab_in_an_old_file_as_a_space",
                   ListLine("tab", "a\tb"),
                   {"-s", "tab"},
                   Utf8,
                   "1\ttab\ta b\n",
                   0}),
    support::ByName());

// --- --export ---

struct ExportCase {
  const char* name;
  std::string list;
  std::vector<std::string_view> args;
  std::string codeset;
  // There is no status or err here because the test below expects 0 and silence of every case; a
  // case that should fail needs a test of its own, as the missing list has.
  std::string out;
};
std::ostream& operator<<(std::ostream& os, const ExportCase& c) {
  return os << c.name;
}

class Exports : public ::testing::TestWithParam<ExportCase> {};

TEST_P(Exports, WriteEveryEntryAsUtf8) {
  const ExportCase& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", c.list);
  const Ran ran = RunMode(dir.path(), c.args, "", c.codeset);
  EXPECT_EQ(ran.out, c.out);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.status, 0);
}

// The definition opens with a quote and has a comma inside, so both formats must quote it,
// doubling each inner quote: "hi" becomes """hi"" at the front of the field.
const std::string Comma = ListLine("say", "\"hi\", or hello");

// TSV lines end in LF and CSV lines in CR LF. Unlike the lookups, an export keeps the spaces of a
// definition, " small  " coming out whole, and writes UTF-8 whatever the codeset: é and ╔ survive
// even under ASCII and ISO-8859-1. A field is quoted for a leading quote or #, and in CSV also for
// outer spaces or the separator. A tab inside an old entry becomes a space, since it would split a
// TSV row. Giving --separator=; makes a plain -e write CSV.
INSTANTIATE_TEST_SUITE_P(
    Cases, Exports,
    ::testing::Values(
        ExportCase{
            "tsv", Cat + Dog, {"--export"}, Utf8, "Cat\ta small animal\ndog\ta loyal animal\n"},
        ExportCase{"tsv_named", Dog, {"--export=tsv"}, Utf8, "dog\ta loyal animal\n"},
        ExportCase{
            "tsv_a_leading_quote_quoted", Comma, {"-e"}, Utf8, "say\t\"\"\"hi\"\", or hello\"\n"},
        ExportCase{"tsv_a_leading_hash_quoted",
                   ListLine("#define", "a macro"),
                   {"-e"},
                   Utf8,
                   "\"#define\"\ta macro\n"},
        ExportCase{
            "tsv_spaces_kept", ListLine("  cat", " small  "), {"-e"}, Utf8, "  cat\t small  \n"},
        ExportCase{
            "tsv_header", Dog, {"-e", "--header"}, Utf8, "word\tdefinition\ndog\ta loyal animal\n"},
        ExportCase{
            "tsv_empty_definitions", Hand + ListLine("x", ""), {"-e"}, Utf8, "hand\t\nx\t\n"},
        ExportCase{
            "tsv_an_old_file_with_tabs", ListLine("a\tb", "c\td"), {"-e"}, Utf8, "a b\tc d\n"},
        ExportCase{"tsv_the_c_locale_still_utf8",
                   Cafe,
                   {"-e"},
                   "ANSI_X3.4-1968",
                   "café\ta coffee house ╔\n"},
        ExportCase{
            "tsv_latin1_locale_still_utf8", Cafe, {"-e"}, Latin1, "café\ta coffee house ╔\n"},
        ExportCase{
            "tsv_not_after_the_mark", Dog + "\x1A" + Cat, {"-e"}, Utf8, "dog\ta loyal animal\n"},
        ExportCase{"tsv_an_empty_list", "", {"-e"}, Utf8, ""},
        ExportCase{"tsv_a_list_of_lf_lines",
                   LfLine("cat", "small") + "dog",
                   {"-e"},
                   Utf8,
                   "cat\tsmall\ndog\t\n"},
        ExportCase{"csv",
                   Cat + Dog,
                   {"--export=csv"},
                   Utf8,
                   "Cat,a small animal\r\ndog,a loyal animal\r\n"},
        ExportCase{"csv_quoting",
                   Comma + ListLine("comma,word", "plain"),
                   {"-ecsv"},
                   Utf8,
                   "say,\"\"\"hi\"\", or hello\"\r\n\"comma,word\",plain\r\n"},
        ExportCase{"csv_empty_definitions", Hand, {"-ecsv"}, Utf8, "hand,\r\n"},
        ExportCase{"csv_spaces_quoted",
                   ListLine("  cat", "small  ") + ListLine("#define", "a macro"),
                   {"-ecsv"},
                   Utf8,
                   "\"  cat\",\"small  \"\r\n\"#define\",a macro\r\n"},
        ExportCase{"csv_semicolons_with_a_header",
                   Comma + ListLine("go", "to go; to walk"),
                   {"--separator=;", "--header", "-e"},
                   Utf8,
                   "word;definition\r\nsay;\"\"\"hi\"\", or hello\"\r\ngo;\"to go; to walk\"\r\n"},
        ExportCase{"csv_utf8", Cafe, {"-ecsv"}, "ANSI_X3.4-1968", "café,a coffee house ╔\r\n"}),
    support::ByName());

// The modes write as they read: where the list's read fails part way, the
// entries before it have been written (well past the first block of output),
// and the failure is reported as the load reports it, with status 66.
TEST(ListModes, WriteWhatWasReadBeforeAFailedRead) {
  // list holds the file, rows what a whole export of it would be and lines what a search that
  // matches each entry would be, so a run cut short can be checked as a front part of one of them.
  // The 3000 rows come to about 130 KB, which leaves room for an output past 64 KB that is still
  // not complete.
  std::string list, rows, lines;
  for (int i = 1; i <= 3000; ++i) {
    std::string word = "w";  // not "w" + ...: GCC 12 at -O3 warns of an overlap there
    word += std::to_string(i);
    list += ListLine(word, "the definition of the word number " + std::to_string(i));
    rows += word + "\tthe definition of the word number " + std::to_string(i) + "\n";
    lines += std::to_string(i) + "\t" + word + "\tthe definition of the word number " +
             std::to_string(i) + "\n";
  }
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", list);
  int reads = 0;
  const auto failing_read = [&](pc::FileOp op, uint32_t*) -> uint16_t {
    // A nonzero result from the hook becomes the error of the operation, and 0 lets it go ahead.
    // Only a Read moves the count, as && stops at the first test, and the fault comes once, at the
    // 1400th read, not at those after it.
    return op == pc::FileOp::Read && ++reads == 1400 ? 30 : 0;  // read fault
  };
  // The load's report of the failure: an import loads the whole list first.
  const Ran load = RunMode(dir.path(), {"--import", "-"}, "", "UTF-8", failing_read);
  // These are ASSERTs because load.err is the yardstick for the runs below. Its text after "at "
  // is not spelled out here, but taken from this run and compared as a whole.
  ASSERT_EQ(load.status, 66);
  ASSERT_TRUE(load.err.starts_with("Runtime error 030 at ")) << load.err;
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{"--export"}, {"--search", "definition"}}) {
    // Back to 0, or the equality with 1400 would not come true again and this run would read the
    // list to its end without a fault.
    reads = 0;
    const Ran ran = RunMode(dir.path(), args, "", "UTF-8", failing_read);
    const std::string& all = args[0] == "--export" ? rows : lines;
    EXPECT_EQ(ran.status, 66) << args[0];
    EXPECT_EQ(ran.err, load.err) << args[0];
    // A whole number of the entries' lines, from the first on.
    EXPECT_GT(ran.out.size(), 64u * 1024) << args[0];
    EXPECT_LT(ran.out.size(), all.size()) << args[0];
    // A matching front part alone could stop in the middle of an entry; together with the line end
    // checked next it shows that no line is cut or missing.
    EXPECT_TRUE(all.starts_with(ran.out)) << args[0];
    EXPECT_TRUE(ran.out.ends_with("\n")) << args[0];
  }
}

// No list is written, and the message names vocab.lst, the list used when the arguments name none.
// Status 66 is the same as for a lookup in a missing list.
TEST(Export, AMissingListIsNotReadable) {
  support::ScratchDir dir;
  const Ran ran = RunMode(dir.path(), {"--export"});
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "addwords: vocab.lst: No such file or directory\n");
  EXPECT_EQ(ran.status, 66);
}

// --- --import ---

struct ImportCase {
  const char* name;
  std::string list;
  std::string rows;  // in the file named by the args, or on standard input for "-"
  std::vector<std::string_view> args;
  // The whole file is given for refused rows and dry runs too, so that a stray write to the list
  // shows.
  std::string after;  // the list file afterwards
  std::string err;
  // 0 when no row was refused, 1 when at least one was, even if others were added or it was a dry
  // run; 65 for a separator that is not read and 66 for rows or a list that cannot be read.
  int status;
};
std::ostream& operator<<(std::ostream& os, const ImportCase& c) {
  return os << c.name;
}

class Imports : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Imports, AppendTheAcceptedRowsAndSayWhyTheOthersAreRefused) {
  const ImportCase& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", c.list);
  // The same rows go under each of the three names and to standard input, so the arguments alone
  // choose the source. They also steer the format: new.csv is read as CSV unless --format says
  // otherwise, and the cases with new.txt leave the choice to an option or a # line.
  for (const char* name : {"new.tsv", "new.csv", "new.txt"})
    support::WriteBytes(dir / name, c.rows);
  const Ran ran = RunMode(dir.path(), c.args, c.rows);
  EXPECT_EQ(Shown(support::ReadBytes(dir / "vocab.lst")), Shown(c.after));
  EXPECT_EQ(ran.err, c.err);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.status, c.status);
}

// The last line an import writes, after its refusals if there are any. The refused count goes with
// the status: Summary(2, 0) belongs to 0, Summary(1, 2) to 1.
std::string Summary(int added, int refused) {
  return "addwords: " + std::to_string(added) + " added, " + std::to_string(refused) + " refused\n";
}

// One more than the 65 characters a definition holds; TooLong.substr(1) is then the longest one
// taken. The words beside them do the same for the limit of 25: a to z is 26 and refused, a to y
// is 25 and added.
const std::string TooLong(66, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, Imports,
    ::testing::Values(
        ImportCase{"tsv",
                   Dog,
                   "cat\ta small animal\nhen\n",
                   {"--import", "new.tsv"},
                   Dog + ListLine("cat", "a small animal") + ListLine("hen", ""),
                   Summary(2, 0),
                   0},
        ImportCase{"tsv_with_header_lines",
                   "",
                   "#separator:tab\n#html:false\n#columns:Front\tBack\ncat\tsmall\n",
                   {"-i", "new.tsv"},
                   ListLine("cat", "small"),
                   Summary(1, 0),
                   0},
        ImportCase{"tsv_spaces_kept_and_marks_as_ascii",
                   "",
                   "  s’il  \t “oui” — non…\xC2\xA0\n",
                   {"-i", "new.tsv"},
                   ListLine("  s'il", " \"oui\" - non... "),
                   Summary(1, 0),
                   0},
        ImportCase{"tsv_code_page_437",
                   "",
                   "café\tÆ½ ░ ß\n",
                   {"-i", "new.tsv"},
                   ListLine("caf\x82", "\x92\xAB \xB0 \xE1"),
                   Summary(1, 0),
                   0},
        ImportCase{"csv_by_its_name",
                   Dog,
                   "\xEF\xBB\xBF\"say\",\"\"\"hi\"\", or hello\",extra,columns\r\ncat,small\r\n",
                   {"-i", "new.csv"},
                   Dog + ListLine("say", "\"hi\", or hello") + ListLine("cat", "small"),
                   Summary(2, 0),
                   0},
        ImportCase{"csv_asked_for",
                   "",
                   "a,b\n",
                   {"-i", "new.txt", "--format=csv"},
                   ListLine("a", "b"),
                   Summary(1, 0),
                   0},
        ImportCase{"tsv_asked_for_a_csv_name",
                   "",
                   "a,b\tc\n",
                   {"-i", "new.csv", "--format=tsv"},
                   ListLine("a,b", "c"),
                   Summary(1, 0),
                   0},
        ImportCase{"standard_input",
                   Dog,
                   "cat\tsmall\n",
                   {"-i", "-"},
                   Dog + ListLine("cat", "small"),
                   Summary(1, 0),
                   0},
        ImportCase{"standard_input_as_csv",
                   "",
                   "cat,\"small, soft\"\n",
                   {"-i-", "--format=csv"},
                   ListLine("cat", "small, soft"),
                   Summary(1, 0),
                   0},
        ImportCase{"into_a_list_named",
                   "",
                   "cat\tsmall\n",
                   {"-i", "new.tsv", "vocab.lst"},
                   ListLine("cat", "small"),
                   Summary(1, 0),
                   0},
        ImportCase{"after_a_last_line_without_its_line_end",
                   "dog  x",
                   "cat\tsmall\n",
                   {"-i", "new.tsv"},
                   "dog  x\r\n" + ListLine("cat", "small"),
                   Summary(1, 0),
                   0},
        ImportCase{"into_a_list_of_lf_lines",
                   LfLine("cat", "small"),
                   "hen\tlays\n",
                   {"-i", "new.tsv"},
                   LfLine("cat", "small") + LfLine("hen", "lays"),
                   Summary(1, 0),
                   0},
        ImportCase{"after_an_lf_line_and_one_without_its_end",
                   LfLine("cat", "small") + "dog",
                   "hen\tlays\n",
                   {"-i", "new.tsv"},
                   LfLine("cat", "small") + "dog\n" + LfLine("hen", "lays"),
                   Summary(1, 0),
                   0},
        ImportCase{
            "refused_in_a_list_of_lf_lines",
            "cat\ndog\n",
            "Dog\tagain\n",
            {"-i", "new.tsv"},
            "cat\ndog\n",
            "addwords: new.tsv:1: \"Dog\" is already in the list at line 2\n" + Summary(0, 1),
            1},
        ImportCase{"refused_empty_word",
                   "",
                   "\tnothing\n  \tspaces\nok\n",
                   {"-i", "new.tsv"},
                   ListLine("ok", ""),
                   "addwords: new.tsv:1: the word is empty\n"
                   "addwords: new.tsv:2: the word is empty\n" +
                       Summary(1, 2),
                   1},
        ImportCase{
            "refused_digit",
            "",
            "r2d2\trobot\n",
            {"-i", "new.tsv"},
            "",
            "addwords: new.tsv:1: the word holds \"2\", which a word cannot hold\n" + Summary(0, 1),
            1},
        ImportCase{"a_digit_in_a_definition_is_taken",
                   "",
                   "two\t2\n",
                   {"-i", "new.tsv"},
                   ListLine("two", "2"),
                   Summary(1, 0),
                   0},
        ImportCase{"refused_control_character",
                   "",
                   "a\x01"
                   "b\tc\nd\te\x1B\nf\t→\n",
                   {"-i", "new.tsv"},
                   "",
                   "addwords: new.tsv:1: the word holds U+0001, which a word cannot hold\n"
                   "addwords: new.tsv:2: the definition holds U+001B, which a definition "
                   "cannot hold\n"
                   "addwords: new.tsv:3: the definition holds U+001A, which a definition "
                   "cannot hold\n" +
                       Summary(0, 3),
                   1},
        ImportCase{"refused_no_pc_form",
                   "",
                   "euro\t1 €\nłza\ttear\nсобака\tdog\n",
                   {"-i", "new.tsv"},
                   "",
                   "addwords: new.tsv:1: no PC form for U+20AC\n"
                   "addwords: new.tsv:2: no PC form for U+0142\n"
                   "addwords: new.tsv:3: no PC form for U+0441\n" +
                       Summary(0, 3),
                   1},
        ImportCase{"refused_not_utf8",
                   "",
                   "caf\xE9\tLatin-1\n",
                   {"-i", "new.tsv"},
                   "",
                   "addwords: new.tsv:1: not UTF-8\n" + Summary(0, 1),
                   1},
        ImportCase{"refused_too_long_never_cut",
                   "",
                   "abcdefghijklmnopqrstuvwxyz\tx\nw\t" + TooLong +
                       "\nabcdefghijklmnopqrstuvwxy\t" + TooLong.substr(1) + "\n",
                   {"-i", "new.tsv"},
                   ListLine("abcdefghijklmnopqrstuvwxy", TooLong.substr(1)),
                   "addwords: new.tsv:1: the word is longer than 25 characters\n"
                   "addwords: new.tsv:2: the definition is longer than 65 characters\n" +
                       Summary(1, 2),
                   1},
        ImportCase{
            "refused_in_the_list",
            Cat + Dog,
            "DOG\tagain\n",
            {"-i", "new.tsv"},
            Cat + Dog,
            "addwords: new.tsv:1: \"DOG\" is already in the list at line 2\n" + Summary(0, 1),
            1},
        ImportCase{
            "refused_in_the_list_unpadded",
            Hand,
            "Hand\tagain\n",
            {"-i", "new.tsv"},
            Hand,
            "addwords: new.tsv:1: \"Hand\" is already in the list at line 1\n" + Summary(0, 1),
            1},
        ImportCase{"refused_earlier_in_the_import",
                   "",
                   "#separator:tab\nbee\tone\nBee\ttwo\n",
                   {"-i", "new.tsv"},
                   ListLine("bee", "one"),
                   "addwords: new.tsv:3: already at line 2 of the import\n" + Summary(1, 1),
                   1},
        ImportCase{"refused_line_end_in_a_field",
                   "",
                   "\"two\nlines\",x\nok,y\n",
                   {"-i", "new.csv"},
                   ListLine("ok", "y"),
                   "addwords: new.csv:1: a line end in a field\n" + Summary(1, 1),
                   1},
        ImportCase{
            "refused_unterminated_quote",
            "",
            "ok,y\n\"open,x\n",
            {"-i", "new.csv"},
            ListLine("ok", "y"),
            "addwords: new.csv:2: a quoted field without its closing quote\n" + Summary(1, 1),
            1},
        ImportCase{"dry_run",
                   Dog,
                   "cat\tsmall\ndog\tagain\n",
                   {"-n", "-i", "new.tsv"},
                   Dog,
                   "addwords: new.tsv:2: \"dog\" is already in the list at line 1\n"
                   "addwords: 1 to add, 1 refused (a dry run: nothing written)\n",
                   1},
        ImportCase{"dry_run_nothing_refused",
                   Dog,
                   "cat\tsmall\n",
                   {"--dry-run", "-i", "new.tsv"},
                   Dog,
                   "addwords: 1 to add, 0 refused (a dry run: nothing written)\n",
                   0},
        ImportCase{"nothing_to_import",
                   Dog,
                   "#separator:tab\n#html:false\n",
                   {"-i", "new.tsv"},
                   Dog,
                   Summary(0, 0),
                   0},
        ImportCase{"a_hash_line_is_a_row",
                   "",
                   "#define\ta macro\n#only a note\n",
                   {"-i", "new.tsv"},
                   ListLine("#define", "a macro") + ListLine("#only a note", ""),
                   Summary(2, 0),
                   0},
        ImportCase{"tsv_quoted_as_excel_tab_writes_it",
                   Dog,
                   "\"Hund\"\t\"dog\"\r\n\"cat\tfeline\"\tanimal\r\n\"DOG\"\tagain\r\n",
                   {"-i", "new.tsv"},
                   Dog + ListLine("Hund", "dog"),
                   "addwords: new.tsv:2: the word holds U+0009, which a word cannot hold\n"
                   "addwords: new.tsv:3: \"DOG\" is already in the list at line 1\n" +
                       Summary(1, 2),
                   1},
        ImportCase{"html_of_a_flashcard_program",
                   "",
                   "#separator:tab\n#html:true\n<b>Hund</b>\tthe dog<br>&amp; &quot;friend&quot;\n",
                   {"-i", "new.txt"},
                   ListLine("Hund", "the dog & \"friend\""),
                   Summary(1, 0),
                   0},
        ImportCase{
            "csv_semicolons_as_the_first_line_has_them",
            "",
            "cacophony;\"a harsh, discordant mixture\"\r\ngo;to go, to walk\r\n",
            {"-i", "new.csv"},
            ListLine("cacophony", "a harsh, discordant mixture") + ListLine("go", "to go, to walk"),
            "addwords: new.csv: read with ';' as the separator, as its first line has it\n" +
                Summary(2, 0),
            0},
        ImportCase{"csv_separator_given",
                   "",
                   "a,b;c\n",
                   {"-i", "new.txt", "--separator=;"},
                   ListLine("a,b", "c"),
                   Summary(1, 0),
                   0},
        ImportCase{"csv_header_row",
                   "",
                   "word,definition\ncat,small\n",
                   {"-i", "new.csv", "--header"},
                   ListLine("cat", "small"),
                   Summary(1, 0),
                   0},
        ImportCase{"refused_text_after_a_closing_quote",
                   "",
                   "\"a\"b,c\nok,y\n",
                   {"-i", "new.csv"},
                   ListLine("ok", "y"),
                   "addwords: new.csv:1: text after a closing quote\n" + Summary(1, 1),
                   1},
        ImportCase{"a_separator_not_read",
                   Dog,
                   "#separator:space\na b\n",
                   {"-i", "new.txt"},
                   Dog,
                   "addwords: new.txt:1: the separator 'space' is not read (tab, comma, semicolon "
                   "or pipe)\n",
                   65},
        ImportCase{"rows_missing",
                   Dog,
                   "",
                   {"-i", "none.tsv"},
                   Dog,
                   "addwords: none.tsv: No such file or directory\n",
                   66},
        ImportCase{"rows_a_folder", Dog, "", {"-i", "."}, Dog, "addwords: .: Is a directory\n", 66},
        ImportCase{"list_missing",
                   "",
                   "cat\tsmall\n",
                   {"-i", "new.tsv", "none.lst"},
                   "",
                   "addwords: none.lst: No such file or directory\n",
                   66}),
    support::ByName());

// A save that fails leaves the file as it was, with the status of the
// failure and nothing added.
TEST(Import, AFailingSaveLeavesTheFileAsItWas) {
  // The two steps fail at different points: a Write fails while the new file is being filled, a
  // Sync once its contents are written. In neither case has the new file taken the place of the
  // list.
  for (const pc::FileOp failing : {pc::FileOp::Write, pc::FileOp::Sync}) {
    support::ScratchDir dir;
    support::WriteBytes(dir / "vocab.lst", Cat + Dog);
    std::string rows;
    // Makes 500 different words of letters alone, as a digit would be refused: i = 0 gives
    // "wordax", 26 "wordaxy" and 27 "wordbxy". The last ones have 19 y's and so are exactly 25
    // characters, the longest a word can be; from i = 520 on they would be too long.
    for (int i = 0; i < 500; ++i)
      rows += "word" + std::string(1, 'a' + i % 26) + "x" +
              std::string(static_cast<size_t>(i / 26), 'y') + "\tdef\n";
    support::WriteBytes(dir / "new.tsv", rows);
    int writes = 0;
    const Ran ran = RunMode(dir.path(), {"-i", "new.tsv"}, "", "UTF-8",
                            [&](pc::FileOp op, uint32_t*) -> uint16_t {
                              // The list's lines reach the new file before
                              // the failure.
                              if (op == pc::FileOp::Write && ++writes < 2) return 0;
                              // When Write is the failing step, the first one passes above and the
                              // second gets 29, which the 500 rows are enough to reach; when Sync
                              // is, the later writes return 0 here and the sync gets the 29.
                              return op == failing ? 29 : 0;  // write fault
                            });
    EXPECT_EQ(Shown(support::ReadBytes(dir / "vocab.lst")), Shown(Cat + Dog));
    // The error of the failed step is the exit status as it is, apart from the 1 of refused rows
    // and the 66 of an unreadable file.
    EXPECT_EQ(ran.status, 29);
    EXPECT_NE(ran.err.find("addwords: vocab.lst: cannot save: "), std::string::npos) << ran.err;
    EXPECT_TRUE(
        ran.err.ends_with("addwords: 0 added, 0 refused (the save failed: nothing written)\n"))
        << ran.err;
  }
}

// What an export writes, an import into an empty list takes back whole.
TEST(Import, TakesBackWhatAnExportWrote) {
  // The entries are those that strain a format: quotes, a comma and a semicolon, bytes above 7Fh,
  // a line without padding and an empty definition. The words differ and hold no digit, or the
  // import would refuse some of them.
  const std::string list = Cat + Dog + Cafe + Comma + Hand + ListLine("mark", "\x81 \xE1 \xAB") +
                           ListLine("tell", "a, b; \"c\"") + ListLine("x", "");
  for (const char* format : {"tsv", "csv"}) {
    support::ScratchDir dir;
    support::WriteBytes(dir / "vocab.lst", list);
    // The arguments are passed as views, so the option and the file name need strings of their own
    // that outlive the calls.
    const std::string option = std::string("--export=") + format;
    const Ran exported = RunMode(dir.path(), {option});
    ASSERT_EQ(exported.status, 0);
    support::WriteBytes(dir / "empty.lst", "");
    // The extension tells the import how to read the rows, without --format.
    const std::string name = std::string("rows.") + format;
    support::WriteBytes(dir / name, exported.out);
    const Ran imported = RunMode(dir.path(), {"-i", name, "empty.lst"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    const Ran again = RunMode(dir.path(), {option, "empty.lst"});
    // The two exports are compared, not the two list files: hand comes back padded to 25 columns,
    // so the lists differ in their bytes while their entries are the same.
    EXPECT_EQ(again.out, exported.out) << format;
  }
}

// Another instance runs on the list: what an import saves meanwhile, it
// finds at its next duplicate check, and its own batch goes after it.
class RunningInstance : public Headless {
 public:
  void WaitForKey() override {
    // && counts only the waits that find no key typed ahead, and the count equals 1 once, so the
    // import runs a single time, at the first such wait, and is complete before the base class
    // goes on to wait for the key.
    if (machine().TypeAheadCount() == 0 && ++keys_ == 1)
      imported = RunMode(dir(), {"-i", "new.tsv"});
    Headless::WaitForKey();
  }
  Ran imported;

 private:
  int keys_ = 0;
};

TEST(Import, BesideARunningInstanceIsSeenAtItsNextCheck) {
  using namespace entry::testing;
  RunningInstance h;
  h.WriteFile("vocab.lst", Cat);
  h.WriteFile("new.tsv", "dog\ta loyal animal\nhen\tlays eggs\n");
  // The first dog is typed after the import has put it in the file, so it is refused; cow is new
  // and accepted. F2 followed by N does not end the program, and the keys after it are still read.
  TypeAll(h, Typed("dog\rcow\ra big animal\r") + Typed({F2, Key('N')}) + Typed("dog\r"));
  const RunResult r = RunProgram(h);
  // The run stops for want of keys, not by an exit, so cow is in the file below without the
  // program having ended.
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(h.imported.status, 0) << h.imported.err;
  EXPECT_EQ(h.Row(3), RowOf("               Already Present at Line #2...Please Try Another!"))
      << h;
  // hen comes before cow: the program appends to the file as it is now and does not write back the
  // list it started from.
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")),
            Shown(Cat + Dog + ListLine("hen", "lays eggs") + ListLine("cow", "a big animal")));
}

// Another program saves a word of the import while it runs (here: just
// before the save takes the lock): that row is refused at the save, in the
// words of a refusal at the check, and the others are saved.
TEST(Import, ARowSavedMeanwhileByAnotherProgramIsRefusedAtTheSave) {
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", Cat);
  support::WriteBytes(dir / "new.tsv", "dog\tfrom the import\nhen\tlays eggs\n");
  int locks = 0;
  const Ran ran = RunMode(dir.path(), {"-i", "new.tsv"}, "", "UTF-8",
                          [&](pc::FileOp op, uint32_t*) -> uint16_t {
                            // The load takes the first lock and the save the second. The hook runs
                            // before the operation itself, so the list changes after the import
                            // has checked its rows against Cat alone, and before the save holds
                            // the lock.
                            if (op == pc::FileOp::Lock && ++locks == 2)
                              support::WriteBytes(dir / "vocab.lst", Cat + Dog);
                            return 0;
                          });
  EXPECT_EQ(Shown(support::ReadBytes(dir / "vocab.lst")),
            Shown(Cat + Dog + ListLine("hen", "lays eggs")));
  EXPECT_EQ(ran.err,
            "addwords: new.tsv:1: \"dog\" is already in the list at line 2\n" + Summary(1, 1));
  EXPECT_EQ(ran.status, 1);
}

// A running instance holds a word that an import then saves: its own save
// does not write it again, but sets it aside, and at the end the program
// names it on standard error, after a line that says why. The screen does
// not change for it.
class PendingBesideAnImport : public Headless {
 public:
  // Keeps a reference, so the Program must outlive this object; the test declares it first.
  explicit PendingBesideAnImport(entry::Program& program) : program_(program) {}
  void WaitForKey() override {
    // The import starts at the first wait with exactly one word pending, which is after cow is
    // entered and before hen is. status is below 0 until a run has filled it in, so it also serves
    // as the mark that the import has not run yet.
    if (program_.State().Pending.Count() == 1 && imported.status < 0)
      imported = RunMode(dir(), {"-i", "new.tsv"});
    Headless::WaitForKey();
  }
  Ran imported;

 private:
  entry::Program& program_;
};

TEST(Import, AWordPendingInARunningInstanceIsNotSavedTwice) {
  using namespace entry::testing;
  entry::Program program;
  PendingBesideAnImport h(program);
  h.WriteFile("vocab.lst", Cat);
  h.WriteFile("new.tsv", "cow\tfrom the import\n");
  TypeAll(h, Typed("cow\ra big animal\rhen\rlays eggs\r") + Typed({F2, Key('Y')}));
  // The same Program is handed to the run and to the hook; with another one the hook would watch a
  // Pending that this run does not fill.
  const RunResult r = RunProgram(h, program);
  ASSERT_TRUE(r.ended) << h;
  // A word set aside does not count as a failure: the exit code is still 0.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(h.imported.status, 0) << h.imported.err;
  // The import's definition of cow stands, and hen is still saved after it: one clash does not
  // hold back the rest of the batch.
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")),
            Shown(Cat + ListLine("cow", "from the import") + ListLine("hen", "lays eggs")));
  // The word is written as a list line, definition included, so what was typed is not lost with
  // the program.
  EXPECT_EQ(r.stderr_bytes,
            "addwords: not saved, as another program saved their words meanwhile:\n" +
                ListLine("cow", "a big animal"));
}

}  // namespace
}  // namespace host::modes::testing
