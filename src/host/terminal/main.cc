// addwords: adds words and their definitions to the vocabulary list vocab.lst
// in the current directory, on a full-screen text screen in the terminal.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "entry/entry.h"
#include "host/terminal/terminal.h"
#include "pc/crt.h"
#include "pc/machine.h"

namespace {

constexpr const char* kUsage = "usage: addwords [--help | --version]\n";

constexpr const char* kHelp =
    "usage: addwords [--help | --version]\n"
    "\n"
    "Adds words and their definitions to the vocabulary list vocab.lst in the\n"
    "current directory. The file must exist (it may be empty); new entries are\n"
    "appended to it, and a word already in the list is refused.\n"
    "\n"
    "Keys: type a word and Enter, then its definition and Enter.\n"
    "  F1   help\n"
    "  F2   save the new entries (with nothing new: quit)\n"
    "  Esc  quit, asking whether to save first\n"
    "  Ctrl+C  stop at once, without saving\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual page addwords(1) tells the keys of every state, the list\n"
    "file's format and the exit status.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      std::printf("addwords %s\n", ADDWORDS_VERSION);
      return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string why;
  auto terminal = host::term::TerminalHost::Open(&why);
  if (!terminal) {
    std::fprintf(stderr, "addwords: %s\n", why.c_str());
    return 1;
  }

  pc::MachineConfig config;
  config.initial_mode = terminal->initial_mode();
  pc::Machine machine(*terminal, config);
  pc::ScopedMachine current(machine);
  if (!terminal->Start(machine)) {
    std::fprintf(stderr, "addwords: cannot read the terminal's settings\n");
    return 1;
  }

  entry::Program program;
  int exit_code = 0;
  pc::EndKind end_kind = pc::EndKind::kExit;
  try {
    pc::crt::Startup();
    entry::StartUp(program);
  } catch (const pc::ProgramEnd& end) {
    exit_code = end.exit_code;
    end_kind = end.kind;
  } catch (const host::term::Hangup& hangup) {
    // The window or the connection is gone, or we were told to stop: keep
    // what was typed, then end.
    try {
      program.AppendPendingOnHangup();
    } catch (const pc::ProgramEnd&) {
    } catch (const host::term::Hangup&) {
    } catch (const std::bad_alloc&) {
    }
    exit_code = 128 + hangup.signo;
  }
  terminal->Finish(end_kind);
  return exit_code;
}
