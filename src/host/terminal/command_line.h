// The command line, read by GNU getopt_long: addwords [OPTION]... [FILE]
//
// Options may come before or after the FILE, long ones may be shortened to
// any prefix that names one, short ones may be grouped (-hV), and "--" ends
// the options so that a FILE may begin with '-'. A lone "-" is a FILE.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::term {

struct CommandLine {
  enum Action { kRun, kHelp, kVersion, kUsageError };
  Action action = kRun;
  std::optional<std::string> file;  // kRun: the list file named, if any
};

// `args` are the arguments after the program's name. The first option that
// asks for help or the version, or is wrong, decides; a second FILE is an
// error once every option is read. What is wrong goes to standard error as
// getopt says it, after "addwords: " ("addwords: unrecognized option
// '--x'"); the caller adds where to find help.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

}  // namespace host::term
