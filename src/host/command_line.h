// The command line, read by GNU getopt_long: addwords [OPTION]... [FILE]
//
// Options may come before or after the FILE, long ones may be shortened to
// any prefix that names one, short ones may be grouped (-hV), and "--" ends
// the options so that a FILE may begin with '-'. A lone "-" is a FILE.
// An option's argument may be attached (--find=dog, -fdog) or follow it
// (--find dog, -f dog); --export's optional one only attached (--export=csv,
// -ecsv).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unicode/unicode.h"

namespace host {

// The variable that reads a list of ASCII alone as UTF-8 (utf-8) or as code
// page 437 (cp437, as without it), in the manner of LESSCHARSET.
inline constexpr const char* kEncodingVariable = "ADDWORDS_ENCODING";

// The columns a list is exported as, or an import is read as.
enum class TableFormat { kTsv, kCsv };

struct CommandLine {
  enum Action { kRun, kHelp, kVersion, kUsageError, kFind, kSearch, kExport, kImport, kConvert };
  Action action = kRun;
  std::optional<std::string> file;  // the list file named, if any
  // kFind: the word; kSearch: the text; kImport: the file of rows ("-" for
  // standard input).
  std::string operand;
  // kExport: the format written (TSV unless asked). kImport: the format
  // asked for with --format; without it the input's name decides.
  // --separator asks for CSV.
  std::optional<TableFormat> format;
  // kExport and kImport: CSV's separator (--separator), a comma unless
  // given; an import without it reads ';' when the first line says so.
  std::optional<char> separator;
  // kExport: a first row `word<SEP>definition`; kImport: the first row is
  // no entry (--header).
  bool header = false;
  bool dry_run = false;  // kImport: check and report, write nothing
  // The modes: --encoding, the list's reading forced (cp437 or utf-8).
  std::optional<unicode::Encoding> encoding;
};

// `args` are the arguments after the program's name. The first option that
// asks for help or the version, or is wrong, decides; two modes (--find,
// --search, --export, --import), a second FILE, --format or --dry-run
// without --import, --separator or --header without --export or --import,
// --separator with TSV named, or --encoding without a mode are errors once
// every option is read. What is wrong goes
// to standard error as getopt says it, after "addwords: " ("addwords:
// unrecognized option '--x'"); the caller adds where to find help.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

}  // namespace host
