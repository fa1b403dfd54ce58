// The command line as GNU programs read theirs.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cases.h"

namespace host {
namespace {

// The command line read from `args`, and what the reading said on standard
// error.
struct Reading {
  CommandLine got;
  std::string said;
};
// Runs one reading with standard error diverted, so that its messages can be compared word for
// word and stay out of the test's own output. The arguments are the words after the program's
// name; no name is put in front of them here.
Reading Read(const std::vector<std::string_view>& args) {
  testing::internal::CaptureStderr();
  CommandLine got = ParseCommandLine(args);
  // GetCapturedStderr both ends the capture and hands over the text, so it has to follow the parse
  // and run once for each CaptureStderr. gtest allows one capture of standard error at a time and
  // aborts when a second is opened.
  return {std::move(got), testing::internal::GetCapturedStderr()};
}

// One command line without a mode, and what must come of it. Rows are plain brace lists in the
// order of these fields, so a field put in between shifts the rows below.
struct ArgsCase {
  const char* name;
  // Views of string literals, which live as long as the program. A row built from a temporary
  // string would be left with dangling views.
  std::vector<std::string_view> args;
  CommandLine::Action action;
  // std::nullopt means that no FILE is reported. A lone dash is not that case: it is kept as the
  // file "-". Rows for help, version and errors expect std::nullopt even where operands were
  // given, as in 'a b --help'.
  std::optional<std::string> file;
  // Written without the final newline, which the test adds. Empty means that nothing may be
  // printed.
  std::string error;  // what standard error says, after "addwords: "
};
// gtest prints the parameter of a failing row with this. The quotes show where one argument ends
// and the next begins, so 'a b' as one word is told from 'a' 'b'.
std::ostream& operator<<(std::ostream& os, const ArgsCase& c) {
  os << c.name << ":";
  for (std::string_view a : c.args) os << " '" << a << "'";
  return os;
}

// The instantiation below names its suite Cases/Arguments. The plain TEST in suite Arguments
// therefore stays apart from it, which matters because gtest refuses one suite that mixes two
// fixture classes.
class Arguments : public testing::TestWithParam<ArgsCase> {};

// The file is compared after errors as well: a usage error has to leave it unset even when an
// operand came first, as with 'a b'.
TEST_P(Arguments, AreReadAsGetoptReadsThem) {
  const ArgsCase& c = GetParam();
  const auto [got, said] = Read(c.args);
  EXPECT_EQ(got.action, c.action);
  EXPECT_EQ(got.file, c.file);
  // The whole output is compared, so one stray line fails the row. The error "extra operand 'b'"
  // must come out as "addwords: extra operand 'b'" and a single newline.
  EXPECT_EQ(said, c.error.empty() ? "" : "addwords: " + c.error + "\n");
}

// Every reading starts afresh: getopt's own state does not carry over from
// the reading before, a wrong one included.
TEST(Arguments, EachReadingStartsAfresh) {
  testing::internal::CaptureStderr();
  // The bad 'x' ends the reading inside a group, with 'h' still unread. getopt remembers such a
  // place between calls and would go on from there if it were not reset.
  EXPECT_EQ(ParseCommandLine({"-xh"}).action, CommandLine::kUsageError);
  testing::internal::GetCapturedStderr();
  // The operand stands before the option, so the reading has to begin at the first word and go on
  // past it to reach -V.
  const CommandLine again = ParseCommandLine({"list", "-V"});
  EXPECT_EQ(again.action, CommandLine::kVersion);
  // An index left over from the two words read before could lie past this single one, and the file
  // would then be missed.
  const CommandLine file = ParseCommandLine({"b.lst"});
  EXPECT_EQ(file.action, CommandLine::kRun);
  EXPECT_EQ(file.file, "b.lst");
}

constexpr auto kRun = CommandLine::kRun;
constexpr auto kHelp = CommandLine::kHelp;
constexpr auto kVersion = CommandLine::kVersion;
constexpr auto kError = CommandLine::kUsageError;

// A long option may be cut to a prefix that fits one name, as --hel and --v are. The first option
// that settles the outcome wins: -Vh is the version, and --bad before --help is an error. Operands
// are counted after the options, so 'a b --help' is help while 'a b' complains of 'b'. After a
// double dash the words are operands, even a second double dash. Without it, -list is a group of
// short options and fails at its first letter, 'l'.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(
        ArgsCase{"nothing", {}, kRun, std::nullopt, ""},
        ArgsCase{"a_file", {"words/list.lst"}, kRun, "words/list.lst", ""},
        ArgsCase{"a_lone_dash_is_a_file", {"-"}, kRun, "-", ""},
        ArgsCase{"a_dashed_file_after_double_dash", {"--", "-list"}, kRun, "-list", ""},
        ArgsCase{"double_dash_before_double_dash", {"--", "--"}, kRun, "--", ""},
        ArgsCase{"help", {"--help"}, kHelp, std::nullopt, ""},
        ArgsCase{"help_short", {"-h"}, kHelp, std::nullopt, ""},
        ArgsCase{"help_abbreviated", {"--hel"}, kHelp, std::nullopt, ""},
        ArgsCase{"version", {"--version"}, kVersion, std::nullopt, ""},
        ArgsCase{"version_short", {"-V"}, kVersion, std::nullopt, ""},
        ArgsCase{"version_abbreviated", {"--v"}, kVersion, std::nullopt, ""},
        ArgsCase{"option_after_the_file", {"list", "-V"}, kVersion, std::nullopt, ""},
        ArgsCase{"grouped_first_decides", {"-Vh"}, kVersion, std::nullopt, ""},
        ArgsCase{"help_before_an_extra_file", {"a", "b", "--help"}, kHelp, std::nullopt, ""},
        ArgsCase{"unknown_long", {"--x"}, kError, std::nullopt, "unrecognized option '--x'"},
        ArgsCase{"unknown_long_with_value",
                 {"--colour=no"},
                 kError,
                 std::nullopt,
                 "unrecognized option '--colour=no'"},
        ArgsCase{"unknown_short", {"-x"}, kError, std::nullopt, "invalid option -- 'x'"},
        ArgsCase{"unknown_in_a_group", {"-xh"}, kError, std::nullopt, "invalid option -- 'x'"},
        ArgsCase{"help_with_a_value",
                 {"--help=all"},
                 kError,
                 std::nullopt,
                 "option '--help' doesn't allow an argument"},
        ArgsCase{"the_first_wrong_option_decides",
                 {"--bad", "--help"},
                 kError,
                 std::nullopt,
                 "unrecognized option '--bad'"},
        ArgsCase{"a_dashed_file_without_double_dash",
                 {"-list"},
                 kError,
                 std::nullopt,
                 "invalid option -- 'l'"},
        ArgsCase{"two_files", {"a", "b"}, kError, std::nullopt, "extra operand 'b'"},
        ArgsCase{"two_files_after_double_dash",
                 {"--", "a", "-b"},
                 kError,
                 std::nullopt,
                 "extra operand '-b'"}),
    support::ByName());

// The modes beside the full screen, and what each takes.
struct ModeCase {
  const char* name;
  std::vector<std::string_view> args;
  CommandLine::Action action;
  std::optional<std::string> file;
  // The word to look for, or the file to import from; empty for the other actions. A "-" is handed
  // on as it stands.
  std::string operand;
  // std::nullopt means that no format was settled. A bare export comes out as TSV, while a bare
  // import leaves the format unset.
  std::optional<TableFormat> format;
  bool dry_run;
  std::string error;  // what standard error says, after "addwords: "
};
std::ostream& operator<<(std::ostream& os, const ModeCase& c) {
  os << c.name << ":";
  for (std::string_view a : c.args) os << " '" << a << "'";
  return os;
}

class Modes : public testing::TestWithParam<ModeCase> {};

TEST_P(Modes, AreReadAsGetoptReadsThem) {
  const ModeCase& c = GetParam();
  const auto [got, said] = Read(c.args);
  EXPECT_EQ(got.action, c.action);
  EXPECT_EQ(said, c.error.empty() ? "" : "addwords: " + c.error + "\n");
  // After a usage error the remaining fields are not compared, so what the error rows hold in them
  // is filler.
  if (c.action == CommandLine::kUsageError) return;
  EXPECT_EQ(got.file, c.file);
  EXPECT_EQ(got.operand, c.operand);
  EXPECT_EQ(got.format, c.format);
  EXPECT_EQ(got.dry_run, c.dry_run);
}

constexpr auto kFind = CommandLine::kFind;
constexpr auto kSearch = CommandLine::kSearch;
constexpr auto kExport = CommandLine::kExport;
constexpr auto kImport = CommandLine::kImport;
constexpr auto kTsv = TableFormat::kTsv;
constexpr auto kCsv = TableFormat::kCsv;
// std::nullopt_t converts to an empty std::optional of whatever type, so this one constant serves
// the file, format, separator columns alike.
constexpr std::nullopt_t kNone = std::nullopt;

// An option that requires an argument takes the next word even if it starts with a dash, so
// '--find -x' looks for "-x". In '-ni new' the n takes nothing and the i, last in its group, takes
// "new"; in -inew the rest of the word is the argument. --fi is enough for --find, but --f would
// also fit --format. What depends on the mode is judged after the whole line is read: -n may stand
// before -i, and fails where no import follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, Modes,
    testing::Values(
        ModeCase{"find", {"--find", "dog"}, kFind, kNone, "dog", kNone, false, ""},
        ModeCase{"find_attached", {"--find=dog"}, kFind, kNone, "dog", kNone, false, ""},
        ModeCase{"find_short_attached", {"-fdog"}, kFind, kNone, "dog", kNone, false, ""},
        ModeCase{"find_short", {"-f", "dog", "a.lst"}, kFind, "a.lst", "dog", kNone, false, ""},
        ModeCase{"find_after_the_file",
                 {"a.lst", "--fi", "dog"},
                 kFind,
                 "a.lst",
                 "dog",
                 kNone,
                 false,
                 ""},
        ModeCase{"find_a_dashed_word", {"--find", "-x"}, kFind, kNone, "-x", kNone, false, ""},
        ModeCase{"find_a_dashed_file",
                 {"-f", "dog", "--", "-a.lst"},
                 kFind,
                 "-a.lst",
                 "dog",
                 kNone,
                 false,
                 ""},
        ModeCase{"search", {"-s", "ran", "a.lst"}, kSearch, "a.lst", "ran", kNone, false, ""},
        ModeCase{"export", {"--export"}, kExport, kNone, "", kTsv, false, ""},
        ModeCase{"export_tsv", {"--export=tsv", "a.lst"}, kExport, "a.lst", "", kTsv, false, ""},
        ModeCase{"export_csv", {"--export=csv"}, kExport, kNone, "", kCsv, false, ""},
        ModeCase{"export_short_csv", {"-ecsv"}, kExport, kNone, "", kCsv, false, ""},
        // An optional argument is only ever attached: a word after it is the FILE.
        ModeCase{"export_then_a_file", {"-e", "csv"}, kExport, "csv", "", kTsv, false, ""},
        ModeCase{"import",
                 {"--import", "new.tsv", "a.lst"},
                 kImport,
                 "a.lst",
                 "new.tsv",
                 kNone,
                 false,
                 ""},
        ModeCase{"import_standard_input", {"-i", "-"}, kImport, kNone, "-", kNone, false, ""},
        ModeCase{"import_csv_dry",
                 {"-n", "--format=csv", "-inew"},
                 kImport,
                 kNone,
                 "new",
                 kCsv,
                 true,
                 ""},
        ModeCase{"import_grouped", {"-ni", "new"}, kImport, kNone, "new", kNone, true, ""},
        ModeCase{"import_format_tsv",
                 {"-i", "x.csv", "--format", "tsv"},
                 kImport,
                 kNone,
                 "x.csv",
                 kTsv,
                 false,
                 ""},
        ModeCase{
            "help_after_a_mode", {"--find", "dog", "--help"}, kHelp, kNone, "", kNone, false, ""},
        ModeCase{"find_without_a_word",
                 {"--find"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "option '--find' requires an argument"},
        ModeCase{"import_without_a_file",
                 {"-i"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "option requires an argument -- 'i'"},
        ModeCase{"two_modes",
                 {"--find=a", "--export"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "options '--find' and '--export' cannot be used together"},
        ModeCase{"one_mode_twice",
                 {"-sa", "-sb"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "options '--search' and '--search' cannot be used together"},
        ModeCase{"export_as_something_else",
                 {"--export=xls"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "invalid argument 'xls' for '--export'\nValid arguments are:\n  - 'tsv'\n  - "
                 "'csv'"},
        ModeCase{"import_format_unknown",
                 {"-i", "a", "--format=txt"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "invalid argument 'txt' for '--format'\nValid arguments are:\n  - 'tsv'\n  - "
                 "'csv'"},
        ModeCase{"dry_run_without_import",
                 {"-n", "--find=a"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "option '--dry-run' is only for '--import'"},
        ModeCase{"format_without_import",
                 {"--format=csv"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "option '--format' is only for '--import'"},
        ModeCase{"import_and_two_lists",
                 {"-i", "new", "a", "b"},
                 kError,
                 kNone,
                 "",
                 kNone,
                 false,
                 "extra operand 'b'"}),
    support::ByName());

// The options of the table an export writes and an import reads.
struct TableCase {
  const char* name;
  std::vector<std::string_view> args;
  CommandLine::Action action;
  // The format after the separator has been taken into account: with no format named, a separator
  // makes it CSV, even for an export that would otherwise be TSV.
  std::optional<TableFormat> format;
  std::optional<char> separator;
  bool header;
  std::string error;  // what standard error says, after "addwords: "
};
std::ostream& operator<<(std::ostream& os, const TableCase& c) {
  return os << c.name;
}

class TableOptions : public testing::TestWithParam<TableCase> {};

// The file and the operand are not compared here; the Modes table covers them.
TEST_P(TableOptions, AreReadAsGetoptReadsThem) {
  const TableCase& c = GetParam();
  const auto [got, said] = Read(c.args);
  EXPECT_EQ(got.action, c.action);
  EXPECT_EQ(said, c.error.empty() ? "" : "addwords: " + c.error + "\n");
  if (c.action == CommandLine::kUsageError) return;
  EXPECT_EQ(got.format, c.format);
  EXPECT_EQ(got.separator, c.separator);
  EXPECT_EQ(got.header, c.header);
}

// The message's second line. It begins with the newline that ends the first and leaves out its
// own, which the test adds. As a std::string it can be joined to a literal with +, which two
// literals cannot.
const std::string kBadSeparator =
    "\nThe separator is one ASCII punctuation character other than '\"'.";

// A separator clashes with TSV only where TSV was named, whether by --export=tsv or by
// --format=tsv, and even if the separator came first. A lone --header leaves an import's format
// unset. The accepted separators here are ';' and '|'; a letter, a tab, a double quote and a pair
// of characters are refused, and the message repeats the argument as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableOptions,
    testing::Values(
        TableCase{"export_header", {"-e", "--header"}, kExport, kTsv, kNone, true, ""},
        TableCase{"a_separator_makes_the_export_csv",
                  {"--export", "--separator=;"},
                  kExport,
                  kCsv,
                  ';',
                  false,
                  ""},
        TableCase{"a_separator_makes_the_import_csv",
                  {"-i", "new.txt", "--separator", "|", "--header"},
                  kImport,
                  kCsv,
                  '|',
                  true,
                  ""},
        TableCase{"import_header", {"--header", "-i", "new"}, kImport, kNone, kNone, true, ""},
        TableCase{"a_separator_with_tsv_named",
                  {"--export=tsv", "--separator=;"},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "option '--separator' is only for CSV"},
        TableCase{"a_separator_with_tsv_asked_for",
                  {"-i", "a", "--separator=;", "--format=tsv"},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "option '--separator' is only for CSV"},
        TableCase{"a_separator_of_two_characters",
                  {"-e", "--separator=;;"},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "invalid argument ';;' for '--separator'" + kBadSeparator},
        TableCase{"a_quote_as_separator",
                  {"-e", "--separator=\""},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "invalid argument '\"' for '--separator'" + kBadSeparator},
        TableCase{"a_letter_as_separator",
                  {"-e", "--separator=x"},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "invalid argument 'x' for '--separator'" + kBadSeparator},
        TableCase{"a_tab_as_separator",
                  {"-e", "--separator=\t"},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "invalid argument '\t' for '--separator'" + kBadSeparator},
        TableCase{"a_header_without_a_table",
                  {"--find=a", "--header"},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "option '--header' is only for '--export' and '--import'"},
        TableCase{"a_separator_without_a_table",
                  {"--separator=;"},
                  kError,
                  kNone,
                  kNone,
                  false,
                  "option '--separator' is only for '--export' and '--import'"}),
    support::ByName());

// --encoding: the two names (and their usual spellings), for the modes only.
struct EncodingCase {
  const char* name;
  std::vector<std::string_view> args;
  CommandLine::Action action;
  // std::nullopt when no --encoding was given, so that the default is left for later code to
  // choose.
  std::optional<unicode::Encoding> encoding;
  std::string error;  // what standard error says, after "addwords: "
};
std::ostream& operator<<(std::ostream& os, const EncodingCase& c) {
  return os << c.name;
}

class Encodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, AreNamedForTheModesOnly) {
  const EncodingCase& c = GetParam();
  const auto [got, said] = Read(c.args);
  EXPECT_EQ(got.action, c.action);
  // The messages of this table carry their own final newline, unlike those of the tables above, so
  // none is added here.
  EXPECT_EQ(said, c.error.empty() ? "" : "addwords: " + c.error);
  if (c.action != CommandLine::kUsageError) {
    EXPECT_EQ(got.encoding, c.encoding);
  }
}

constexpr auto kUtf8 = unicode::Encoding::kUtf8;
constexpr auto kCp437 = unicode::Encoding::kCp437;

// '--enc UTF8' shows three liberties at once: a shortened option, its value as a separate word,
// and a name in capitals without the hyphen. --e would not do, since it also fits --export. A
// known encoding is still an error when no mode goes with it, as in the row with just a.lst.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encodings,
    testing::Values(
        EncodingCase{"none", {"-f", "x"}, kFind, std::nullopt, ""},
        EncodingCase{"utf8", {"--encoding=utf-8", "-f", "x"}, kFind, kUtf8, ""},
        EncodingCase{"utf8_spelt_otherwise", {"-e", "--enc", "UTF8"}, kExport, kUtf8, ""},
        EncodingCase{"cp437", {"-i", "-", "--encoding=cp437"}, kImport, kCp437, ""},
        EncodingCase{"unknown",
                     {"--encoding=latin1", "-f", "x"},
                     kError,
                     std::nullopt,
                     "invalid argument 'latin1' for '--encoding'\nValid arguments are:\n  - "
                     "'cp437'\n  - 'utf-8'\n"},
        EncodingCase{"full_screen",
                     {"--encoding=utf-8", "a.lst"},
                     kError,
                     std::nullopt,
                     "option '--encoding' is only for '--find', '--search', '--export' and "
                     "'--import'\n"}),
    support::ByName());

}  // namespace
}  // namespace host
