#include "host/terminal/full_screen.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "entry/entry.h"
#include "entry/list_file.h"
#include "entry/state.h"
#include "host/command_line.h"
#include "host/ends.h"
#include "host/terminal/terminal.h"
#include "pc/crt.h"
#include "unicode/unicode.h"

namespace host::term {

namespace {

// The crash note: the pending entries that have not reached the list file,
// on standard error, one line each as the file holds them, so that a crash
// loses no typed entry either. Async-signal-safe.
void WriteUnsavedOnCrash(const void* context) {
  const auto& state = *static_cast<const entry::ProgramState*>(context);
  const entry::PendingList& pending = state.Pending;
  const unicode::Encoding encoding = state.File.List().Encoding();
  for (int k = pending.FirstUnsaved(); k <= pending.Count(); ++k) {
    char line[entry::EntryLineBytes];
    const size_t size = entry::UnsavedLine(pending, k, encoding, line);
    for (size_t done = 0; done < size;) {
      const ssize_t n = write(STDERR_FILENO, line + done, size - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;  // standard error is gone: nothing more can be kept
      }
    }
  }
}

}  // namespace

int RunFullScreen(const std::string& list_name, const std::function<void(pc::Machine&)>& prepare) {
  std::string why;
  auto terminal = TerminalHost::Open(&why);
  if (!terminal) {
    std::fprintf(stderr, "addwords: %s\n", why.c_str());
    return 1;
  }

  pc::MachineConfig config;
  config.initial_mode = terminal->initial_mode();
  pc::Machine machine(*terminal, config);
  pc::ScopedMachine current(machine);
  const char* encoding = std::getenv(kEncodingVariable);
  entry::Program program(list_name,
                         {std::nullopt, unicode::EncodingNamed(encoding ? encoding : "")});
  if (prepare) prepare(machine);
  RunBegins();
  if (!terminal->Start(machine)) {
    std::fprintf(stderr, "addwords: cannot read the terminal's settings\n");
    return 1;
  }
  terminal->SetCrashNote(WriteUnsavedOnCrash, &program.State());

  int exit_code = 0;
  pc::EndKind end_kind = pc::EndKind::kExit;
  try {
    pc::crt::Startup();
    entry::StartUp(program);
  } catch (const pc::ProgramEnd& end) {
    exit_code = end.exit_code;
    end_kind = end.kind;
    if (end.kind == pc::EndKind::kNotOpened) {
      terminal->StdErr(NotOpenedLine(end));  // written once the terminal is given back
      exit_code = kNotOpenedStatus;
    }
  } catch (const Hangup& hangup) {
    // The window or the connection is gone, or we were told to stop: keep
    // what was typed, then end.
    try {
      program.AppendPendingOnHangup();
    } catch (const pc::ProgramEnd&) {
    } catch (const Hangup&) {
    }
    exit_code = 128 + hangup.signo;
  }
  terminal->Finish(end_kind);
  return exit_code;
}

}  // namespace host::term
