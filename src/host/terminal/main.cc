// addwords: adds words and their definitions to a vocabulary list (vocab.lst
// in the current directory unless the command line names one), on a
// full-screen text screen in the terminal.
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "entry/list_file.h"
#include "host/command_line.h"
#include "host/ends.h"
#include "host/modes/list_modes.h"
#include "host/terminal/full_screen.h"

namespace {

// The help, in two pieces around the default list's name.
constexpr const char* kHelpUsage =
    "Usage: addwords [OPTION]... [FILE]\n"
    "  or:  addwords --find=WORD | --search=TEXT [FILE]\n"
    "  or:  addwords --export[=FORMAT] [--separator=CHAR] [--header] [FILE]\n"
    "  or:  addwords --import=ROWS [OPTION]... [FILE]\n"
    "Add words and their definitions to a vocabulary list, on a full-screen\n"
    "text screen in the terminal.\n"
    "\n"
    "FILE is the list; without it, ";
// Begins with a space and in mid-sentence because main joins the two help pieces around
// entry::DefaultListName: the first ends in "without it, " and this one goes on from the file
// name. Reword the end of one and the start of the other together.
constexpr const char* kHelpRest =
    " in the current directory, its name\n"
    "matched without regard to case. The file must exist (it may be empty); new\n"
    "entries are appended to it, and a word already in the list is refused.\n"
    "\n"
    "Keys: type a word and Enter, then its definition and Enter.\n"
    "  F1                     help\n"
    "  F2                     save the new entries (with nothing new: quit)\n"
    "  Esc                    quit, asking whether to save first\n"
    "  Ctrl+C                 stop at once, saving the new entries first\n"
    "  a paste                lines of word<TAB>definition, as spreadsheets copy\n"
    "                         them, are entries; a duplicate skips its line\n"
    "\n"
    "  -h, --help             display this help and exit\n"
    "  -V, --version          output version information and exit\n"
    "\n"
    "Without the full screen, one at a time:\n"
    "  -f, --find=WORD        the entries of WORD: LINE<TAB>WORD<TAB>DEFINITION;\n"
    "                         status 0 when found, 1 when not\n"
    "  -s, --search=TEXT      the same for every entry that holds TEXT\n"
    "  -e, --export[=FORMAT]  every entry in UTF-8, FORMAT tsv (the default) or csv\n"
    "  -i, --import=ROWS      append the rows of the file ROWS (- for standard\n"
    "                         input): word, definition; TSV, or CSV for *.csv.\n"
    "                         A quoted field keeps every character, a TSV field\n"
    "                         its spaces (CSV trims unquoted ones); flashcard\n"
    "                         header lines (#separator:, #html:, ...) are read,\n"
    "                         other lines starting with # are rows\n"
    "      --format=FORMAT    read the rows as tsv or csv\n"
    "      --separator=CHAR   CSV with CHAR between the fields (a comma unless\n"
    "                         given; an import reads ';' when its first line has\n"
    "                         a ';' and no ',')\n"
    "      --header           a first row of the columns' names: written, or skipped\n"
    "  -n, --dry-run          check and report the rows, write nothing\n"
    "      --encoding=ENC     read the list as cp437 or utf-8, whatever its bytes\n"
    "      --convert=utf-8    rewrite a code page 437 list in UTF-8, in one step\n"
    "\n"
    "A list is in UTF-8 when it starts with a byte-order mark or its first\n"
    "non-ASCII bytes form a UTF-8 character, in code page 437 otherwise; a list\n"
    "of ASCII alone is code page 437 unless ADDWORDS_ENCODING=utf-8 is set or\n"
    "--encoding says so. The full screen's editors take any script in a UTF-8\n"
    "list, and the characters of code page 437 in a code page 437 list.\n"
    "\n"
    "The terminal must be at least 80 columns wide and 24 rows high. NO_COLOR\n"
    "set and not empty shows the screen in monochrome.\n"
    "\n"
    "The keys of every state, the list file's format and the exit status are\n"
    "in the manual page: man addwords\n";

// ADDWORDS_VERSION and ADDWORDS_COPYRIGHT have to be macros that expand to string literals, since
// the text is put together by joining adjacent literals at compile time.
constexpr const char* kVersion =
    "addwords " ADDWORDS_VERSION "\n" ADDWORDS_COPYRIGHT
    "\n"
    "License: MIT <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes an answer (--help, --version) to standard output. Where it cannot
// go (a full disk, a closed output), says so as GNU programs do and gives 1.
int Answer(const std::string& text) {
  // Successful library calls do not reset errno, so a value left from earlier would otherwise be
  // reported as the reason for this failure.
  errno = 0;
  // fputs may only fill stdio's buffer, so a full disk can first show at the flush; success needs
  // both. When fputs fails, the flush is skipped and errno still holds the reason of the write.
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  // A failure that left errno at 0 would print strerror's text for no error, so EIO stands in.
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "addwords: write error: %s\n", std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Stands ahead of the argument vector, the first allocation that main itself makes.
  host::GuardTheStart();
  try {
    // The program's name is skipped: "addwords -n x" has argc 3 and gives the views "-n" and "x".
    // The views point into argv, which lasts as long as the process, but the vector holding them
    // is gone after this statement.
    const host::CommandLine command =
        host::ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    // There is no default: kRun alone breaks out, and the other cases return. An action added
    // without a case of its own would fall through to the full screen below.
    switch (command.action) {
      case host::CommandLine::kHelp:
        return Answer(std::string(kHelpUsage) + entry::DefaultListName + kHelpRest);
      case host::CommandLine::kVersion:
        return Answer(kVersion);
      case host::CommandLine::kUsageError:
        std::fputs("Try 'addwords --help' for more information.\n", stderr);
        return 2;
      case host::CommandLine::kFind:
      case host::CommandLine::kSearch:
      case host::CommandLine::kExport:
      case host::CommandLine::kImport:
      case host::CommandLine::kConvert: {
        // Must come before nl_langinfo. A C program starts in the "C" locale, and CODESET would
        // describe that one instead of the user's. If the environment names a locale the system
        // lacks, the call changes nothing and "C" remains.
        std::setlocale(LC_ALL, "");
        host::modes::ModeIo io;
        io.codeset = nl_langinfo(CODESET);
        // getenv gives null for an unset variable, and the field then keeps its default; a
        // variable set to empty text is still passed on.
        if (const char* encoding = std::getenv(host::kEncodingVariable))
          io.encoding_variable = encoding;
        host::RunBegins();
        // Five actions share this call, so the whole command goes along to tell them apart. The
        // result becomes the exit status unchanged.
        return host::modes::RunListMode(command, io);
      }
      case host::CommandLine::kRun:
        break;
    }
    // The default name is used only when no file was given.
    return host::term::RunFullScreen(command.file.value_or(entry::DefaultListName));
  } catch (const std::bad_alloc&) {
    // Too little memory once the terminal was taken, after its destructor
    // gave it back: the start's report. (Before it, the new handler ends the
    // start; once the program runs, memory that runs out is its run-time
    // error 203.)
    std::fputs("addwords: out of memory\n", stderr);
    // A bad_alloc that escapes a list mode arrives here too and ends with the same status.
    return host::kNoMemoryToStartStatus;
  }
}
