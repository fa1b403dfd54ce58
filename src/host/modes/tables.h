// Rows of TSV and CSV: the lines that an export writes and an import reads,
// as spreadsheets, csvkit, Python's csv module and flashcard programs write
// and read them. Fields are bytes here; what they encode is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/command_line.h"

namespace host::modes {

// How the fields of a row are told apart.
struct TableRules {
  // TSV: fields are kept as they are, lines end with LF. CSV: an unquoted
  // field loses the spaces around it (hand-written `word, definition`
  // files), lines end with CR LF, and a field with surrounding spaces is
  // written in quotes.
  TableFormat format = TableFormat::kTsv;
  char separator = '\t';
  // Reading only: the fields are HTML (a flashcard program's `#html:true`).
  bool html = false;
};

// The rules of `format`: a tab for TSV, `separator` (a comma unless given)
// for CSV.
TableRules RulesFor(TableFormat format, std::optional<char> separator = std::nullopt);

// Appends one row of two fields and its line end. A field is written in
// quotes, its quotes doubled, when it starts with a quote or (the first
// field) with '#', so that no reader takes it for a quoted field or a
// comment; in CSV also when it holds the separator, a comma (so that a file
// with ';' is still guessed right), a quote, or spaces at either end. A tab
// or a line end in a field is written as a space.
void AppendRow(const TableRules& rules, std::string_view first, std::string_view second,
               std::string& out);

// What keeps a row from being read as two fields.
enum class RowFault : uint8_t {
  kNone,
  kLineEnd,         // one of the two fields holds a line end
  kTextAfterQuote,  // a closing quote is followed by more than the separator
  kUnterminated,    // a quoted field runs to the end of the input
};

// One row read: its word and definition columns (an absent one is empty;
// further ones are not kept).
struct TableRow {
  int64_t line = 0;  // the input line the row starts on, from 1
  std::string word;
  std::string definition;
  RowFault fault = RowFault::kNone;
  friend bool operator==(const TableRow&, const TableRow&) = default;
};

// Reads rows from `text`, which stays as it is while the reader lives.
//
// Input lines end with LF, CR LF or CR; empty lines are not rows; a
// byte-order mark at the start is left out. The leading lines `#name:value`
// whose name is one that flashcard programs write are header lines, not
// rows: `#separator:` (tab, comma, semicolon, pipe) sets the separator,
// `#html:true` makes the fields HTML, and `#deck column:N` and the like name
// columns that hold no word nor definition. Without a separator given, a
// CSV whose first row's line holds a ';' and no ',' outside quotes is read
// with ';'.
//
// A field that starts with a quote (in CSV, after spaces) is quoted, by
// RFC 4180: it ends at a lone quote, holds doubled quotes as one, and may
// hold separators and line ends. A quote anywhere else is a character.
// A quoted field that never ends refuses its row, and reading goes on at
// the row's next line.
class TableReader {
 public:
  TableReader(std::string_view text, TableFormat format,
              std::optional<char> separator = std::nullopt);

  // The header lines' failure: a `#separator:` that names no separator
  // read here, and none given. No row is read then.
  struct HeaderError {
    int64_t line = 0;
    std::string value;
  };
  const std::optional<HeaderError>& header_error() const { return header_error_; }
  const TableRules& rules() const { return rules_; }
  // Whether the separator is ';' because the first line says so.
  bool guessed_separator() const { return guessed_; }

  // The next row, or false at the end of the input.
  bool Next(TableRow& row);

 private:
  void ReadHeaderLines(std::optional<char> separator);
  void GuessSeparator();
  // Reads the field at pos_ into `value` (when `keep`); pos_ ends on the
  // separator, a line end or the end of the input.
  RowFault ReadField(std::string& value, bool keep);
  // Moves past a line end at pos_ (CR LF as one), counting the line.
  bool SkipLineEnd();
  std::string_view LineAt(size_t pos) const;

  std::string_view text_;
  TableRules rules_;
  size_t pos_ = 0;
  int64_t line_ = 1;
  bool guessed_ = false;
  std::optional<HeaderError> header_error_;
  // The columns, from 0, read as the word and the definition.
  int word_column_ = 0;
  int definition_column_ = 1;
};

// HTML text as plain text: <br> and block tags as a space, other tags left
// out, runs of white space as one space and none at either end, and the
// entities &amp; &lt; &gt; &quot; &apos; &nbsp; &#NN; &#xNN; as their
// characters in UTF-8.
std::string HtmlText(std::string_view html);

}  // namespace host::modes
