// Rows of TSV and CSV (RFC 4180): the lines that an export writes and an
// import reads. Fields are bytes here; what they encode is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/command_line.h"

namespace host::modes {

// Appends one row of two fields and its line end: TSV `a<TAB>b<LF>`, CSV
// `a,b<CR><LF>` with a field quoted when it holds a comma, a quote or a line
// end, its quotes doubled.
void AppendRow(TableFormat format, std::string_view first, std::string_view second,
               std::string& out);

// One row read: its first two fields (an absent one is empty; further ones
// are not kept).
struct TableRow {
  int64_t line = 0;  // the input line the row starts on, from 1
  std::string word;
  std::string definition;
  bool line_end = false;      // one of the two fields holds a line end
  bool unterminated = false;  // CSV: a quoted field runs to the end of the input
  friend bool operator==(const TableRow&, const TableRow&) = default;
};

// Reads rows from `text`, which stays as it is while the reader lives.
// Input lines end with LF, CR LF or CR. A byte-order mark at the start is
// left out. TSV: the fields of a line are split at tabs; lines starting
// with '#' (a flashcard program's header lines) and empty lines are not
// rows. CSV: RFC 4180, quoted fields may hold commas, doubled quotes and
// line ends; empty lines are not rows.
class TableReader {
 public:
  TableReader(std::string_view text, TableFormat format);
  // The next row, or false at the end of the input.
  bool Next(TableRow& row);

 private:
  bool NextTsv(TableRow& row);
  bool NextCsv(TableRow& row);
  // Moves past a line end at pos_ (CR LF as one), counting the line.
  bool SkipLineEnd();

  std::string_view text_;
  TableFormat format_;
  size_t pos_ = 0;
  int64_t line_ = 1;
};

}  // namespace host::modes
