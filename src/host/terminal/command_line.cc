#include "host/terminal/command_line.h"

#include <getopt.h>

#include <cstdio>

namespace host::term {

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  // getopt_long names the program after argv[0] in its messages: the
  // program's own name, however it was started. It moves the operands of
  // argv behind the options, so it works on an argv of its own.
  std::vector<std::string> words = {"addwords"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  static const struct option kLongOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // a scan of its own, from the start (GNU getopt)
  opterr = 1;  // getopt itself says what is wrong
  // The first option decides, whatever follows it: one look is enough.
  switch (getopt_long(argc, argv.data(), "hV", kLongOptions, nullptr)) {
    case -1:
      break;
    case 'h':
      return {CommandLine::kHelp, {}};
    case 'V':
      return {CommandLine::kVersion, {}};
    default:
      return {CommandLine::kUsageError, {}};
  }
  // The FILE, and any further operand, now stand after every option.
  if (optind + 1 < argc) {
    std::fprintf(stderr, "addwords: extra operand '%s'\n", argv[optind + 1]);
    return {CommandLine::kUsageError, {}};
  }
  CommandLine c;
  if (optind < argc) c.file = argv[optind];
  return c;
}

}  // namespace host::term
