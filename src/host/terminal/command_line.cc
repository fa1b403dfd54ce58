#include "host/terminal/command_line.h"

#include <array>

namespace host::term {
namespace {

struct LongOption {
  std::string_view name;
  CommandLine::Action action;
};
constexpr std::array<LongOption, 2> kLongOptions = {{
    {"help", CommandLine::kHelp},
    {"version", CommandLine::kVersion},
}};

CommandLine Error(std::string message) {
  CommandLine c;
  c.action = CommandLine::kUsageError;
  c.error = std::move(message);
  return c;
}

// "--name" or "--name=value" with its leading dashes taken off.
CommandLine Long(std::string_view arg) {
  const size_t eq = arg.find('=');
  const std::string_view name = arg.substr(0, eq);
  const LongOption* found = nullptr;
  std::string candidates;
  int matches = 0;
  for (const LongOption& o : kLongOptions) {
    if (o.name == name) {  // an exact name wins over the prefixes of others
      found = &o;
      matches = 1;
      break;
    }
    if (o.name.starts_with(name)) {
      found = &o;
      ++matches;
      candidates += " '--" + std::string(o.name) + "'";
    }
  }
  if (matches == 0) return Error("unrecognized option '--" + std::string(arg) + "'");
  if (matches > 1)
    return Error("option '--" + std::string(name) + "' is ambiguous; possibilities:" + candidates);
  if (eq != std::string_view::npos)
    return Error("option '--" + std::string(found->name) + "' doesn't allow an argument");
  CommandLine c;
  c.action = found->action;
  return c;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  std::vector<std::string_view> files;
  bool options_ended = false;
  for (std::string_view arg : args) {
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      files.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--")) {
      return Long(arg.substr(2));
    } else {
      // Every short option ends the reading, so in a group (-hV) the first
      // one decides.
      const char ch = arg[1];
      if (ch == 'h') return CommandLine{CommandLine::kHelp, {}, {}};
      if (ch == 'V') return CommandLine{CommandLine::kVersion, {}, {}};
      return Error(std::string("invalid option -- '") + ch + "'");
    }
  }
  if (files.size() > 1) return Error("extra operand '" + std::string(files[1]) + "'");
  CommandLine c;
  if (!files.empty()) c.file = std::string(files[0]);
  return c;
}

}  // namespace host::term
