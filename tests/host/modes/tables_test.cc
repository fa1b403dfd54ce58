// Rows of TSV and CSV as the export writes them and the import reads them.
#include "host/modes/tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/entry/list_fixture.h"
#include "tests/support/cases.h"

namespace host::modes {

// Failed row comparisons print through this. It stands outside the unnamed namespace because gtest
// finds it by argument-dependent lookup, which searches the namespace of TableRow.
std::ostream& operator<<(std::ostream& os, const TableRow& r) {
  // Indexed by the fault's numeric value, so the strings must keep the order of RowFault's
  // enumerators; a fault with no string here would read past the array.
  static constexpr const char* kFaults[] = {"", ", line end", ", text after a closing quote",
                                            ", unterminated"};
  return os << "{" << r.line << ", '" << r.word << "', '" << r.definition << "'"
            << kFaults[static_cast<int>(r.fault)] << "}";
}

namespace {

using entry::testing::Shown;

constexpr auto kTsv = TableFormat::kTsv;
constexpr auto kCsv = TableFormat::kCsv;
const TableRules Tsv = RulesFor(kTsv);
const TableRules Csv = RulesFor(kCsv);
// With ';' as separator a comma still gets quotes: "c,d" is written quoted in
// csv_semicolon_separator. A bare comma in the first line would keep the reader from guessing
// semicolons.
const TableRules CsvSemicolon = RulesFor(kCsv, ';');

struct WriteCase {
  const char* name;
  TableRules rules;
  std::string word, definition;
  std::string row;
};
std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
  return os << c.name;
}

class Written : public testing::TestWithParam<WriteCase> {};

TEST_P(Written, RowsAsSpreadsheetsAndPythonReadThem) {
  const WriteCase& c = GetParam();
  // AppendRow adds to the string it is given, so out starts empty and the comparison covers the
  // whole row with its line end.
  std::string out;
  AppendRow(c.rules, c.word, c.definition, out);
  EXPECT_EQ(out, c.row);
}

// Tabs and line ends turn into spaces before the need for quotes is judged: "\tcat" becomes "
// cat", whose leading space then needs quotes in CSV. A quoted field doubles its inner quotes, so
// "Hund" with its own quotes comes out with three on each side. A leading '#' is quoted in the
// word only, because only there does it start the line, where it could pass for a header line. TSV
// rows end in LF, CSV rows in CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, Written,
    testing::Values(
        WriteCase{"tsv", Tsv, "dog", "a pet", "dog\ta pet\n"},
        WriteCase{"tsv_empty_definition", Tsv, "dog", "", "dog\t\n"},
        WriteCase{"tsv_tab_and_line_ends_as_spaces", Tsv, "d\tg", "a\rb\nc", "d g\ta b c\n"},
        WriteCase{"tsv_commas_and_inner_quotes_bare", Tsv, "a,b", "say \"hi\"",
                  "a,b\tsay \"hi\"\n"},
        WriteCase{"tsv_a_leading_quote_quoted", Tsv, "\"Hund\"", "\"a\" dog",
                  "\"\"\"Hund\"\"\"\t\"\"\"a\"\" dog\"\n"},
        WriteCase{"tsv_a_leading_hash_quoted_in_the_word_only", Tsv, "#define", "#1",
                  "\"#define\"\t#1\n"},
        WriteCase{"tsv_spaces_bare", Tsv, "  cat", " a pet  ", "  cat\t a pet  \n"},
        WriteCase{"csv", Csv, "dog", "a pet", "dog,a pet\r\n"},
        WriteCase{"csv_empty_definition", Csv, "dog", "", "dog,\r\n"},
        WriteCase{"csv_comma_quoted", Csv, "dog", "a pet, loyal", "dog,\"a pet, loyal\"\r\n"},
        WriteCase{"csv_quotes_doubled", Csv, "say", "\"hi\" there", "say,\"\"\"hi\"\" there\"\r\n"},
        WriteCase{"csv_line_end_and_tab_as_spaces", Csv, "a\nb", "c\td", "a b,c d\r\n"},
        WriteCase{"csv_surrounding_spaces_quoted", Csv, "  cat", "a pet  ",
                  "\"  cat\",\"a pet  \"\r\n"},
        WriteCase{"csv_a_tab_that_becomes_a_leading_space", Csv, "\tcat", "x", "\" cat\",x\r\n"},
        WriteCase{"csv_a_leading_hash_quoted_in_the_word_only", Csv, "#define", "#1",
                  "\"#define\",#1\r\n"},
        WriteCase{"csv_semicolons_bare_beside_commas", Csv, "go", "to go; to walk",
                  "go,to go; to walk\r\n"},
        WriteCase{"csv_semicolon_separator", CsvSemicolon, "a;b", "c,d", "\"a;b\";\"c,d\"\r\n"},
        WriteCase{"csv_semicolon_separator_plain", CsvSemicolon, "e", "f", "e;f\r\n"}),
    support::ByName());

struct ReadCase {
  const char* name;
  TableFormat format;
  std::string text;
  std::vector<TableRow> rows;
  std::optional<char> separator = std::nullopt;  // as given
  char read_with = 0;                            // the separator read with, when not the format's
  bool guessed = false;                          // ';' for the first line's sake
};
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
  return os << c.name;
}

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, RowsWithTheirLines) {
  const ReadCase& c = GetParam();
  TableReader reader(c.text, c.format, c.separator);
  std::vector<TableRow> got;
  // One row serves all calls, so Next must set each member anew: in csv_unterminated_quote a fault
  // left over from row 1 would show up in row 2.
  TableRow row;
  while (reader.Next(row)) got.push_back(row);
  EXPECT_EQ(got, c.rows);
  // A read_with of 0 means the separator follows from format and option alone. Cases where a
  // header line or a guess changes it, such as '|' from "#separator:|", have to name it.
  const char read_with = c.read_with != 0 ? c.read_with : RulesFor(c.format, c.separator).separator;
  // Checked after the rows, when header lines have been read and any guess has been made.
  EXPECT_EQ(reader.rules().separator, read_with);
  EXPECT_EQ(reader.guessed_separator(), c.guessed);
  EXPECT_FALSE(reader.header_error());
}

TableRow R(int64_t line, std::string word, std::string definition,
           RowFault fault = RowFault::kNone) {
  return {line, std::move(word), std::move(definition), fault};
}

// The row keeps its text, line end included, and is only marked. A line end in a column past the
// definition marks nothing, and under "#html:true" it becomes a space, also without a fault.
constexpr auto kLineEnd = RowFault::kLineEnd;
// The field ends at its closing quote and the text after it is dropped: "a"b gives a. The other
// field is still read, and in CSV spaces after the quote are no fault, while in TSV they are.
constexpr auto kAfterQuote = RowFault::kTextAfterQuote;
constexpr auto kUnterminated = RowFault::kUnterminated;

INSTANTIATE_TEST_SUITE_P(
    Cases, Read,
    testing::Values(
        ReadCase{
            "tsv", kTsv, "dog\ta pet\ncat\ta cat\n", {R(1, "dog", "a pet"), R(2, "cat", "a cat")}},
        ReadCase{"tsv_header_lines_and_blank_lines",
                 kTsv,
                 "#separator:tab\n#html:false\n#deck:Animals\n#tags:a b\n\ndog\ta pet\n",
                 {R(6, "dog", "a pet")}},
        ReadCase{"tsv_other_hash_lines_are_rows",
                 kTsv,
                 "#define\tmacro\n#x\n#colour:red\tc\n",
                 {R(1, "#define", "macro"), R(2, "#x", ""), R(3, "#colour:red", "c")}},
        ReadCase{"tsv_header_lines_only_before_the_rows",
                 kTsv,
                 "dog\tx\n#html:true\n",
                 {R(1, "dog", "x"), R(2, "#html:true", "")}},
        ReadCase{"tsv_crlf_cr_and_no_last_line_end",
                 kTsv,
                 "a\t1\r\nb\t2\rc\t3",
                 {R(1, "a", "1"), R(2, "b", "2"), R(3, "c", "3")}},
        ReadCase{"tsv_no_definition_and_extra_columns",
                 kTsv,
                 "a\nb\t2\tx\ty\n",
                 {R(1, "a", ""), R(2, "b", "2")}},
        ReadCase{"tsv_byte_order_mark",
                 kTsv,
                 "\xEF\xBB\xBF"
                 "a\t1\n",
                 {R(1, "a", "1")}},
        ReadCase{"tsv_spaces_kept", kTsv, "  cat  \t a pet \n", {R(1, "  cat  ", " a pet ")}},
        ReadCase{"tsv_quoted_as_excel_tab_and_libreoffice_write_them",
                 kTsv,
                 "\"cat\tfeline\"\tanimal\r\n\"Hund\"\t\"dog\"\r\n\"say \"\"hi\"\"\"\t\"\"\r\n",
                 {R(1, "cat\tfeline", "animal"), R(2, "Hund", "dog"), R(3, "say \"hi\"", "")}},
        ReadCase{"tsv_a_quote_not_first_is_a_character",
                 kTsv,
                 "a\"b\tc\"\n \"d\"\te\n",
                 {R(1, "a\"b", "c\""), R(2, " \"d\"", "e")}},
        ReadCase{"tsv_text_after_a_closing_quote",
                 kTsv,
                 "\"a\"b\tc\nd\t\"e\" \n",
                 {R(1, "a", "c", kAfterQuote), R(2, "d", "e", kAfterQuote)}},
        ReadCase{"tsv_a_quote_never_closed_refuses_its_line_alone",
                 kTsv,
                 "\"open\tx\nnext\ty\n",
                 {R(1, "", "", kUnterminated), R(2, "next", "y")}},
        ReadCase{"tsv_separator_comma_keeps_spaces",
                 kTsv,
                 "#separator:comma\n a , b \n",
                 {R(2, " a ", " b ")},
                 std::nullopt,
                 ','},
        ReadCase{"tsv_separator_by_its_character",
                 kTsv,
                 "#separator:|\na|b\n",
                 {R(2, "a", "b")},
                 std::nullopt,
                 '|'},
        ReadCase{
            "html",
            kTsv,
            "#separator:Tab\n#html:true\n<b>Hund</b>\t<div>the dog</div><div>a pet &amp; "
            "friend</div>\n"
            "&lt;x&gt;\t&quot;a&#32;&#x42;&quot;&nbsp;&apos;&unknown; 1 < 2\n",
            {R(3, "Hund", "the dog a pet & friend"), R(4, "<x>", "\"a B\"\u00A0'&unknown; 1 < 2")}},
        ReadCase{"html_line_ends_and_breaks_are_spaces",
                 kTsv,
                 "#html:true\n\"two\n  lines\"\tx<br>y<br/>  <span>z</span>\n",
                 {R(2, "two lines", "x y z")}},
        ReadCase{"columns_that_hold_no_word",
                 kTsv,
                 "#separator:tab\n#guid column:1\n#notetype column:2\n#tags column:5\n"
                 "abc\tBasic\tHund\tdog\ttag\n",
                 {R(5, "Hund", "dog")}},
        ReadCase{"csv",
                 kCsv,
                 "dog,a pet\r\ncat,a cat\r\n",
                 {R(1, "dog", "a pet"), R(2, "cat", "a cat")}},
        ReadCase{"csv_byte_order_mark_quotes_commas_extra_columns",
                 kCsv,
                 "\xEF\xBB\xBF\"say\",\"\"\"hi\"\", or not\",x,\"y,z\"\n",
                 {R(1, "say", "\"hi\", or not")}},
        ReadCase{"csv_empty_fields_and_no_definition",
                 kCsv,
                 ",\nword\n",
                 {R(1, "", ""), R(2, "word", "")}},
        ReadCase{"csv_empty_lines_are_no_rows",
                 kCsv,
                 "\r\na,1\n\n\nb,2",
                 {R(2, "a", "1"), R(5, "b", "2")}},
        ReadCase{"csv_spaces_around_fields_and_quotes",
                 kCsv,
                 " a , \"b, c\" \n  \" d\"  ,e\n",
                 {R(1, "a", "b, c"), R(2, " d", "e")}},
        ReadCase{"csv_a_hash_line_is_a_row", kCsv, "#define,macro\n", {R(1, "#define", "macro")}},
        ReadCase{"csv_header_lines",
                 kCsv,
                 "#separator:semicolon\n#html:false\na;b,c\n",
                 {R(3, "a", "b,c")},
                 std::nullopt,
                 ';'},
        ReadCase{"csv_line_end_in_a_field",
                 kCsv,
                 "\"two\nlines\",x\nnext,y\n",
                 {R(1, "two\nlines", "x", kLineEnd), R(3, "next", "y")}},
        ReadCase{"csv_line_end_in_an_ignored_column",
                 kCsv,
                 "a,b,\"c\r\nd\"\ne,f\n",
                 {R(1, "a", "b"), R(3, "e", "f")}},
        ReadCase{"csv_unterminated_quote",
                 kCsv,
                 "a,\"bc\nd\n",
                 {R(1, "", "", kUnterminated), R(2, "d", "")}},
        ReadCase{"csv_text_after_a_closing_quote",
                 kCsv,
                 "\"a\"b,c\nd,\"e\"\"\"x\n",
                 {R(1, "a", "c", kAfterQuote), R(2, "d", "e\"", kAfterQuote)}},
        ReadCase{"csv_a_quote_not_first_is_a_character", kCsv, "a\"b,c\"\n", {R(1, "a\"b", "c\"")}},
        ReadCase{"csv_semicolons_guessed_from_the_first_line",
                 kCsv,
                 "cacophony;\"a harsh, discordant mixture\"\nword;x,y\n",
                 {R(1, "cacophony", "a harsh, discordant mixture"), R(2, "word", "x,y")},
                 std::nullopt,
                 ';',
                 true},
        ReadCase{"csv_a_comma_outside_quotes_keeps_commas",
                 kCsv,
                 "go,to go; to walk\n",
                 {R(1, "go", "to go; to walk")}},
        ReadCase{"csv_semicolons_in_quotes_are_no_guess",
                 kCsv,
                 "\"a;b\"\nc;d\n",
                 {R(1, "a;b", ""), R(2, "c;d", "")}},
        ReadCase{"csv_separator_given",
                 kCsv,
                 "a,b;c\n#separator:pipe\n",
                 {R(1, "a,b", "c"), R(2, "#separator:pipe", "")},
                 ';'},
        ReadCase{"csv_separator_given_over_the_header_line",
                 kCsv,
                 "#separator:pipe\na|b;c\n",
                 {R(2, "a|b", "c")},
                 ';'},
        ReadCase{"csv_separator_given_over_one_not_read",
                 kCsv,
                 "#separator:space\na b;c\n",
                 {R(2, "a b", "c")},
                 ';'}),
    support::ByName());

TEST(Read, ASeparatorNotReadHereIsAHeaderError) {
  // The refusal comes from the second line, so Next gives no row at all, not even "a b". The error
  // carries that line's number and the text after its colon.
  TableReader reader("#html:true\n#separator:space\na b\n", kTsv);
  TableRow row;
  EXPECT_FALSE(reader.Next(row));
  // An ASSERT, because the next two checks dereference the error.
  ASSERT_TRUE(reader.header_error());
  EXPECT_EQ(reader.header_error()->line, 2);
  EXPECT_EQ(reader.header_error()->value, "space");
}

// Any two fields of the bytes the editors take (and UTF-8's), written as a
// row and read back, are the same two fields, whatever quotes, separators,
// '#' and spaces they hold and wherever they stand.
TEST(RowsWrittenAndRead, GiveBackTheirFields) {
  // A fixed seed repeats the same fields on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(27);
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto field = [&] {
    static constexpr std::string_view kApart = " \"#,;|\t";
    std::string text(static_cast<size_t>(between(0, 12)), ' ');
    for (char& c : text) {
      // Half the bytes come from kApart. The upper bound is 7 - 2 = 5, the index of '|', so the
      // tab at index 6 is never drawn: AppendRow would write it as a space and the fields would
      // not come back equal. The other half starts at 0x20, which keeps out tabs and line ends for
      // the same reason.
      c = between(0, 1) == 0 ? kApart[static_cast<size_t>(between(0, kApart.size() - 2))]
                             : static_cast<char>(between(0x20, 0xFF));
    }
    return text;
  };
  for (const TableRules& rules : {Tsv, Csv, CsvSemicolon}) {
    for (int i = 0; i < 3000; ++i) {
      std::vector<TableRow> written;
      std::string text;
      for (int line = 1; line <= 3; ++line) {
        // The language leaves the order of the two field() calls open, so another compiler may
        // swap word and definition. The check compares with what was stored and holds either way.
        written.push_back(R(line, field(), field()));
        AppendRow(rules, written.back().word, written.back().definition, text);
      }
      // The separator is handed over, so the rows are read by the rules they were written with and
      // not by a guess from random text.
      TableReader reader(text, rules.format, rules.separator);
      std::vector<TableRow> read;
      TableRow row;
      while (reader.Next(row)) read.push_back(row);
      ASSERT_EQ(read, written) << text;
    }
  }
}

// Any bytes at all: every row is read in one pass, on a line of the input,
// in order.
TEST(RowsOfAnyBytes, AreReadToTheEnd) {
  std::mt19937 random(1227);
  // Whole tokens, not single random bytes, so that header lines, doubled quotes, byte order marks
  // and HTML come up often and in odd places.
  static constexpr std::string_view kPieces[] = {
      "\"",           "\"\"",          ",",    ";",     "\t",          "\r",
      "\n",           "\r\n",          " ",    "#",     "#separator:", "#html:true",
      "comma",        "semicolon",     "<br>", "&amp;", "a",           "\xC3\xA9",
      "\xEF\xBB\xBF", "#deck column:1"};
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    // The count is drawn once, in the initializer; 0 gives an empty text, which must yield no
    // rows.
    for (int n = std::uniform_int_distribution<int>(0, 30)(random); n > 0; --n) {
      text += kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(random)];
    }
    // An upper bound, not the exact number of lines: CR LF adds two here though the reader counts
    // it as one.
    int64_t lines = 1;
    for (const char c : text) lines += c == '\n' || c == '\r';
    for (const TableFormat format : {kTsv, kCsv}) {
      // No separator is given, so guesses and header lines take part. A refused header line ends
      // the loop at once, which the checks allow.
      TableReader reader(text, format);
      TableRow row;
      int64_t last = 0;
      size_t rows = 0;
      while (reader.Next(row)) {
        // Strictly rising line numbers mean that a reader stuck in one place fails here instead of
        // looping forever.
        ASSERT_GT(row.line, last) << Shown(text);
        ASSERT_LE(row.line, lines) << Shown(text);
        // Each row must use up at least one byte of the text.
        ASSERT_LE(++rows, text.size()) << Shown(text);
        last = row.line;
      }
    }
  }
}

struct HtmlCase {
  const char* name;
  std::string html, text;
};
std::ostream& operator<<(std::ostream& os, const HtmlCase& c) {
  return os << c.name;
}

class Html : public testing::TestWithParam<HtmlCase> {};

TEST_P(Html, IsReadAsItsText) {
  EXPECT_EQ(HtmlText(GetParam().html), GetParam().text);
}

// An entity that names no character stays as written: 0, the surrogate D800 and 110000, which is
// past the last code point 10FFFF. White space is collapsed and trimmed only where it stands in
// the source, so two &#32; stay two spaces. A '<' that no '>' closes is plain text, even before a
// letter as in a<b. A block tag parts words, but leaves no space at either end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Html,
    testing::Values(HtmlCase{"plain", "a dog", "a dog"},
                    HtmlCase{"white_space_collapsed", "  a \t\r\n dog  ", "a dog"},
                    HtmlCase{"inline_tags_left_out", "<b>Hu</b><i>nd</i>", "Hund"},
                    HtmlCase{"block_tags_as_spaces", "<ul><li>one</li><LI>two</LI></ul>",
                             "one two"},
                    HtmlCase{"comments_left_out", "a<!-- note -->b", "ab"},
                    HtmlCase{"a_lone_angle_bracket", "1 < 2 <3 a<b", "1 < 2 <3 a<b"},
                    HtmlCase{"numeric_entities", "&#233;&#xE9;&#XE9;&#0;&#xD800;&#x110000;",
                             "ééé&#0;&#xD800;&#x110000;"},
                    HtmlCase{"entities_are_no_white_space", "a&#32;&#32;b", "a  b"},
                    HtmlCase{"an_entity_without_its_semicolon", "a &amp b", "a &amp b"}),
    support::ByName());

}  // namespace
}  // namespace host::modes
