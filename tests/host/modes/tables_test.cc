// Rows of TSV and CSV as the export writes them and the import reads them.
#include "host/modes/tables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/cases.h"

namespace host::modes {

std::ostream& operator<<(std::ostream& os, const TableRow& r) {
  return os << "{" << r.line << ", '" << r.word << "', '" << r.definition << "'"
            << (r.line_end ? ", line end" : "") << (r.unterminated ? ", unterminated" : "") << "}";
}

namespace {

struct WriteCase {
  const char* name;
  TableFormat format;
  std::string word, definition;
  std::string row;
};
std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
  return os << c.name;
}

class Written : public testing::TestWithParam<WriteCase> {};

TEST_P(Written, RowsAreTsvOrRfc4180) {
  const WriteCase& c = GetParam();
  std::string out;
  AppendRow(c.format, c.word, c.definition, out);
  EXPECT_EQ(out, c.row);
}

constexpr auto kTsv = TableFormat::kTsv;
constexpr auto kCsv = TableFormat::kCsv;

INSTANTIATE_TEST_SUITE_P(
    Cases, Written,
    testing::Values(
        WriteCase{"tsv", kTsv, "dog", "a pet", "dog\ta pet\n"},
        WriteCase{"tsv_empty_definition", kTsv, "dog", "", "dog\t\n"},
        WriteCase{"tsv_tab_and_line_ends_as_spaces", kTsv, "d\tg", "a\rb\nc", "d g\ta b c\n"},
        WriteCase{"tsv_quotes_and_commas_as_they_are", kTsv, "a,b", "\"c\"", "a,b\t\"c\"\n"},
        WriteCase{"csv", kCsv, "dog", "a pet", "dog,a pet\r\n"},
        WriteCase{"csv_empty_definition", kCsv, "dog", "", "dog,\r\n"},
        WriteCase{"csv_comma_quoted", kCsv, "dog", "a pet, loyal", "dog,\"a pet, loyal\"\r\n"},
        WriteCase{"csv_quotes_doubled", kCsv, "say", "\"hi\" there",
                  "say,\"\"\"hi\"\" there\"\r\n"},
        WriteCase{"csv_line_end_quoted", kCsv, "a\nb", "c", "\"a\nb\",c\r\n"},
        WriteCase{"csv_tab_as_it_is", kCsv, "a\tb", "c", "a\tb,c\r\n"}),
    support::ByName());

struct ReadCase {
  const char* name;
  TableFormat format;
  std::string text;
  std::vector<TableRow> rows;
};
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
  return os << c.name;
}

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, RowsWithTheirLines) {
  const ReadCase& c = GetParam();
  TableReader reader(c.text, c.format);
  std::vector<TableRow> got;
  TableRow row;
  while (reader.Next(row)) got.push_back(row);
  EXPECT_EQ(got, c.rows);
}

TableRow R(int64_t line, std::string word, std::string definition) {
  return {line, std::move(word), std::move(definition), false, false};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Read,
    testing::Values(
        ReadCase{
            "tsv", kTsv, "dog\ta pet\ncat\ta cat\n", {R(1, "dog", "a pet"), R(2, "cat", "a cat")}},
        ReadCase{"tsv_header_lines_and_blank_lines",
                 kTsv,
                 "#separator:tab\n#html:false\n\ndog\ta pet\n",
                 {R(4, "dog", "a pet")}},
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
        ReadCase{"tsv_quotes_are_text", kTsv, "\"a\"\t\"b,c\"\n", {R(1, "\"a\"", "\"b,c\"")}},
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
        ReadCase{"csv_line_end_in_a_field",
                 kCsv,
                 "\"two\nlines\",x\nnext,y\n",
                 {{1, "two\nlines", "x", true, false}, R(3, "next", "y")}},
        ReadCase{"csv_line_end_in_an_ignored_column",
                 kCsv,
                 "a,b,\"c\r\nd\"\ne,f\n",
                 {R(1, "a", "b"), R(3, "e", "f")}},
        ReadCase{"csv_unterminated_quote", kCsv, "a,\"bc\nd\n", {{1, "a", "bc\nd\n", true, true}}},
        ReadCase{"csv_text_after_a_closing_quote", kCsv, "\"a\"b,c\n", {R(1, "ab", "c")}}),
    support::ByName());

}  // namespace
}  // namespace host::modes
