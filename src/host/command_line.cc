/*
 * Turns the program's arguments into one CommandLine, or into one whose action is kUsageError
 * after a message on standard error. ParseCommandLine copies the arguments, lets getopt_long walk
 * the copy and stores each option as it comes. The helpers before it check an option's value and
 * print the complaint themselves, so that the caller only has to return. Rules that tie one option
 * to another wait until the loop is over, since options may come in any order. The scan runs on
 * getopt's global state (optind, opterr, optarg), so two calls must not overlap.
 */
#include "host/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

namespace host {
namespace {

// One colon marks a required argument, two an optional one that must be attached: "-ecsv" gives
// 'e' the value "csv", while "-e csv" leaves "csv" as an operand.
constexpr const char* kShortOptions = "hVf:s:e::i:n";

// Long options without a short one.
constexpr int kFormatOption = 256;
// From 256 up, these values cannot equal a short option's character, so one switch can serve both
// kinds. Each must differ from the others.
constexpr int kSeparatorOption = 257;
constexpr int kHeaderOption = 258;
constexpr int kEncodingOption = 259;
constexpr int kConvertOption = 260;

// With a null third column getopt_long returns the fourth, so a long option and its short twin
// reach the same case. The row of zeros ends the table.
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"find", required_argument, nullptr, 'f'},
    {"search", required_argument, nullptr, 's'},
    {"export", optional_argument, nullptr, 'e'},
    {"import", required_argument, nullptr, 'i'},
    {"format", required_argument, nullptr, kFormatOption},
    {"encoding", required_argument, nullptr, kEncodingOption},
    {"convert", required_argument, nullptr, kConvertOption},
    {"dry-run", no_argument, nullptr, 'n'},
    {"separator", required_argument, nullptr, kSeparatorOption},
    {"header", no_argument, nullptr, kHeaderOption},
    {nullptr, 0, nullptr, 0},
};

// The default stands for kImport, so this must be called with a mode only: kRun would be named
// "--import" too.
const char* ModeName(CommandLine::Action action) {
  switch (action) {
    case CommandLine::kFind:
      return "--find";
    case CommandLine::kSearch:
      return "--search";
    case CommandLine::kExport:
      return "--export";
    case CommandLine::kConvert:
      return "--convert";
    default:
      return "--import";
  }
}

// A format's name, as argmatch says of a wrong one in the GNU tools.
std::optional<TableFormat> FormatNamed(const char* value, const char* option) {
  if (std::strcmp(value, "tsv") == 0) return TableFormat::kTsv;
  if (std::strcmp(value, "csv") == 0) return TableFormat::kCsv;
  std::fprintf(stderr,
               "addwords: invalid argument '%s' for '%s'\n"
               "Valid arguments are:\n  - 'tsv'\n  - 'csv'\n",
               value, option);
  return std::nullopt;
}

// CSV's separator: one ASCII punctuation character other than the quote.
std::optional<char> SeparatorNamed(const char* value) {
  const char c = value[0];
  // An empty value stops at the first test, before value[1] is read. ";" passes, ";;" fails on its
  // second character, and a space or tab fails c > ' '. A byte from 80h up fails whether char is
  // signed (negative) or not (above 7Fh).
  if (c != '\0' && value[1] == '\0' && c > ' ' && c < 0x7F && c != '"' &&
      !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
    return c;
  }
  std::fprintf(stderr,
               "addwords: invalid argument '%s' for '--separator'\n"
               "The separator is one ASCII punctuation character other than '\"'.\n",
               value);
  return std::nullopt;
}

// An encoding's name, said as a wrong format is.
std::optional<unicode::Encoding> EncodingArgument(const char* value) {
  if (const std::optional<unicode::Encoding> e = unicode::EncodingNamed(value)) return e;
  std::fprintf(stderr,
               "addwords: invalid argument '%s' for '--encoding'\n"
               "Valid arguments are:\n  - 'cp437'\n  - 'utf-8'\n",
               value);
  return std::nullopt;
}

// A command line of one action and nothing else.
CommandLine Only(CommandLine::Action action) {
  CommandLine c;
  c.action = action;
  return c;
}

CommandLine UsageError() {
  return Only(CommandLine::kUsageError);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  // getopt_long names the program after argv[0] in its messages: the
  // program's own name, however it was started. It moves the operands of
  // argv behind the options, so it works on an argv of its own.
  std::vector<std::string> words = {"addwords"};
  // getopt needs writable strings that end in a NUL, which a string_view does not promise. All
  // words must be in place before their addresses are taken, because a growing vector moves its
  // strings.
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // Zero, unlike 1, also resets getopt's hidden place inside a group of short options, where an
  // earlier call that returned early may have stopped.
  optind = 0;  // a scan of its own, from the start (GNU getopt)
  opterr = 1;  // getopt itself says what is wrong
  CommandLine c;
  bool format_given = false;
  for (;;) {
    const int option = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (option == -1) break;
    // Only the options that choose a mode break out of the switch and reach the code after it; the
    // others continue with the next option or return.
    CommandLine::Action mode = CommandLine::kRun;
    switch (option) {
      case 'h':
        // Nothing after this option is looked at: "--help --bogus" gives help, "--bogus --help" a
        // usage error.
        return Only(CommandLine::kHelp);
      case 'V':
        return Only(CommandLine::kVersion);
      case 'f':
        mode = CommandLine::kFind;
        break;
      case 's':
        mode = CommandLine::kSearch;
        break;
      case 'e':
        mode = CommandLine::kExport;
        break;
      case 'i':
        mode = CommandLine::kImport;
        break;
      case kFormatOption: {
        const std::optional<TableFormat> f = FormatNamed(optarg, "--format");
        if (!f) return UsageError();
        c.format = f;
        // Kept apart from c.format, which --export=csv sets as well: the check after the loop must
        // refuse --format without refusing that.
        format_given = true;
        continue;
      }
      case 'n':
        c.dry_run = true;
        continue;
      case kSeparatorOption:
        c.separator = SeparatorNamed(optarg);
        if (!c.separator) return UsageError();
        continue;
      case kHeaderOption:
        c.header = true;
        continue;
      case kConvertOption:
        mode = CommandLine::kConvert;
        // An unknown name gives nullopt, which also compares unequal to kUtf8, so it is refused
        // here along with a known encoding other than UTF-8.
        if (unicode::EncodingNamed(optarg) != unicode::Encoding::kUtf8) {
          std::fprintf(stderr,
                       "addwords: invalid argument '%s' for '--convert'\n"
                       "Valid arguments are:\n  - 'utf-8'\n",
                       optarg);
          return UsageError();
        }
        break;
      case kEncodingOption:
        c.encoding = EncodingArgument(optarg);
        if (!c.encoding) return UsageError();
        continue;
      default:
        // getopt_long returns '?' for an unknown option or a lacking argument and has printed its
        // message by then.
        return UsageError();
    }
    // The same mode given twice is refused as well: "-f a -f b" names --find twice in the message.
    if (c.action != CommandLine::kRun) {
      std::fprintf(stderr, "addwords: options '%s' and '%s' cannot be used together\n",
                   ModeName(c.action), ModeName(mode));
      return UsageError();
    }
    c.action = mode;
    if (mode == CommandLine::kExport) {
      // A bare --export leaves the format unset for now, so that a --separator before or after it
      // can still make it CSV.
      if (optarg != nullptr) {
        const std::optional<TableFormat> f = FormatNamed(optarg, "--export");
        if (!f) return UsageError();
        c.format = f;
      }
    } else {
      c.operand = optarg;
    }
  }
  if (c.action != CommandLine::kImport && (format_given || c.dry_run)) {
    std::fprintf(stderr, "addwords: option '%s' is only for '--import'\n",
                 format_given ? "--format" : "--dry-run");
    return UsageError();
  }
  const bool table = c.action == CommandLine::kExport || c.action == CommandLine::kImport;
  if (!table && (c.separator || c.header)) {
    std::fprintf(stderr, "addwords: option '%s' is only for '--export' and '--import'\n",
                 c.separator ? "--separator" : "--header");
    return UsageError();
  }
  if (c.separator) {
    // An unset format passes and becomes CSV. This has to run before the TSV default is filled in,
    // or "--export --separator=;" would be refused.
    if (c.format == TableFormat::kTsv) {
      std::fprintf(stderr, "addwords: option '--separator' is only for CSV\n");
      return UsageError();
    }
    c.format = TableFormat::kCsv;
  }
  // The full screen holds code page 437 alone.
  if ((c.action == CommandLine::kRun || c.action == CommandLine::kConvert) && c.encoding) {
    std::fprintf(stderr,
                 "addwords: option '--encoding' is only for '--find', '--search', '--export' and "
                 "'--import'\n");
    return UsageError();
  }
  if (c.action == CommandLine::kExport && !c.format) c.format = TableFormat::kTsv;
  // The FILE, and any further operand, now stand after every option.
  if (optind + 1 < argc) {
    // With "-i rows a b", argc is 5 and optind ends at 3, so argv[4], "b", is the extra one.
    std::fprintf(stderr, "addwords: extra operand '%s'\n", argv[optind + 1]);
    return UsageError();
  }
  // The name is copied into c.file, as argv points into words, which ends with this call.
  if (optind < argc) c.file = argv[optind];
  return c;
}

}  // namespace host
