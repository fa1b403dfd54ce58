// The command line as GNU programs read theirs.
#include "host/terminal/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/cases.h"

namespace host::term {
namespace {

struct ArgsCase {
  const char* name;
  std::vector<std::string_view> args;
  CommandLine::Action action;
  std::optional<std::string> file;
  std::string error;  // what standard error says, after "addwords: "
};
std::ostream& operator<<(std::ostream& os, const ArgsCase& c) {
  os << c.name << ":";
  for (std::string_view a : c.args) os << " '" << a << "'";
  return os;
}

class Arguments : public testing::TestWithParam<ArgsCase> {};

TEST_P(Arguments, AreReadAsGetoptReadsThem) {
  const ArgsCase& c = GetParam();
  testing::internal::CaptureStderr();
  const CommandLine got = ParseCommandLine(c.args);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(got.action, c.action);
  EXPECT_EQ(got.file, c.file);
  EXPECT_EQ(said, c.error.empty() ? "" : "addwords: " + c.error + "\n");
}

// Every reading starts afresh: getopt's own state does not carry over from
// the reading before, a wrong one included.
TEST(Arguments, EachReadingStartsAfresh) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ParseCommandLine({"-xh"}).action, CommandLine::kUsageError);
  testing::internal::GetCapturedStderr();
  const CommandLine again = ParseCommandLine({"list", "-V"});
  EXPECT_EQ(again.action, CommandLine::kVersion);
  const CommandLine file = ParseCommandLine({"b.lst"});
  EXPECT_EQ(file.action, CommandLine::kRun);
  EXPECT_EQ(file.file, "b.lst");
}

constexpr auto kRun = CommandLine::kRun;
constexpr auto kHelp = CommandLine::kHelp;
constexpr auto kVersion = CommandLine::kVersion;
constexpr auto kError = CommandLine::kUsageError;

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
        ArgsCase{"help_abbreviated", {"--he"}, kHelp, std::nullopt, ""},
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

}  // namespace
}  // namespace host::term
