// The modes beside the full screen: --find, --search, --export and --import,
// each run to its end on the list file without a terminal.
//
// The program's own rules (the reading of the list file, the duplicate
// check, what the editors take, the save) come from entry; here is what
// lies outside the PC: the locale's encoding and UTF-8, TSV and CSV, the
// messages and the exit statuses of a GNU tool.
#pragma once

#include <string>

#include "host/command_line.h"
#include "pc/machine.h"

namespace host::modes {

// Where a mode reads and writes, and the locale it runs in.
struct ModeIo {
  int in = 0;   // --import - reads its rows here
  int out = 1;  // --find, --search and --export write here
  int err = 2;  // messages
  // The locale's character set as nl_langinfo(CODESET) names it: what
  // --find and --search read their text in and write their lines in.
  std::string codeset = "UTF-8";
  // ADDWORDS_ENCODING, empty when it is not set: how a list whose bytes say
  // nothing of their encoding (ASCII alone) is read.
  std::string encoding_variable;
  // The folder the list file and the rows are found in.
  std::string dir = ".";
  // The fault seam of the machine's files, for tests of a failing save.
  pc::FileFaultHook file_faults;
};

// Runs the mode of `command` (kFind, kSearch, kExport or kImport) and
// returns its exit status: --find and --search 0 when something matched, 1
// when nothing did; --export 0; --import 0 when no row was refused, 1 when
// some were (the others are saved); 66 when the list or the rows cannot be
// read; 65 when the rows' `#separator:` names one not read; a failed save's
// DOS error number; 1 (--find and --search: 2) when
// the output cannot be written.
int RunListMode(const CommandLine& command, const ModeIo& io);

}  // namespace host::modes
