// Runs a mode of the command line on files of a scratch folder, with its
// standard input, output and error in memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/command_line.h"
#include "host/modes/list_modes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch.h"

namespace host::modes::testing {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// A file of memory holding `bytes`, read from its start.
inline int MemoryFile(std::string_view bytes) {
  const int fd = memfd_create("addwords-test", MFD_CLOEXEC);
  support::WriteAll(fd, bytes);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

inline std::string Contents(int fd) {
  lseek(fd, 0, SEEK_SET);
  std::string bytes = support::ReadToEnd(fd);
  close(fd);
  return bytes;
}

// `args` as the command line gives them, in folder `dir`, in a locale of
// character set `codeset`, with ADDWORDS_ENCODING `encoding_variable` (empty:
// not set).
inline Ran RunMode(const std::filesystem::path& dir, const std::vector<std::string_view>& args,
                   std::string_view in = "", std::string codeset = "UTF-8",
                   pc::FileFaultHook faults = {}, std::string encoding_variable = "") {
  const CommandLine command = ParseCommandLine(args);
  ModeIo io;
  io.in = MemoryFile(in);
  io.out = MemoryFile("");
  io.err = MemoryFile("");
  io.codeset = std::move(codeset);
  io.dir = dir.string();
  io.file_faults = std::move(faults);
  io.encoding_variable = std::move(encoding_variable);
  Ran ran;
  ran.status = RunListMode(command, io);
  close(io.in);
  ran.out = Contents(io.out);
  ran.err = Contents(io.err);
  return ran;
}

}  // namespace host::modes::testing
