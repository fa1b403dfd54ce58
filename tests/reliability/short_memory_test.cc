// The built program started in a pseudo-terminal with its address space
// limited (RLIMIT_AS), at every limit 16 KiB apart from one its shared
// libraries do not fit in up to one it runs in, without address space
// randomisation, so that each limit gives one outcome. Each run either
// cannot be loaded (the dynamic loader's status 127, or, with a little more
// room, its death in setting up thread-local storage, silent, at limits
// below every one that reached the program), or ends before it has written
// anything to the terminal with "addwords: out of memory" and status 1, or
// ends in the program's run-time error report 203, or runs (F2 ends it). No
// run that reached the program dies of a signal: where the C++ library has
// no memory left to throw an exception with, std::terminate would abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace reliability {
namespace {

using support::Clock;

struct Outcome {
  int status = -1;     // the wait status
  std::string shown;   // what the terminal got
  std::string errors;  // the program's standard error
};

// One start of the program in `dir` under an address-space limit of `bytes`;
// once it shows its editor, F2 ends it.
Outcome StartWithin(const std::filesystem::path& dir, rlim_t bytes) {
  const std::string exe = ADDWORDS_EXE;
  const std::string err = (dir / "stderr").string();
  std::vector<std::string> env_s = {"TERM=xterm", "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& e : env_s) env.push_back(e.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  const std::string here = dir.string();
  Outcome o;
  {
    support::Pty pty(
        [&] {
          const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(here.c_str()) != 0) ::_exit(126);
          ::personality(ADDR_NO_RANDOMIZE);
          const rlimit limit{bytes, bytes};
          if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
          ::execve(exe.c_str(), argv, env.data());
          ::_exit(125);
        },
        {});
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!pty.Ended() && Clock::now() < deadline) {
      if (pty.ReadUntil(Clock::now() + std::chrono::milliseconds(20), "Word:")) {
        pty.Send("\x1bOQ");  // F2, nothing pending: the end
        break;
      }
    }
    // What it writes on its way out, to its end (a load that ran short of
    // memory while the editor waited is reported at the end F2 makes).
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (!pty.Ended() && Clock::now() < end)
      pty.ReadUntil(Clock::now() + std::chrono::milliseconds(20));
    pty.ReadUntil(Clock::now() + std::chrono::milliseconds(20));
    o.status = pty.Wait();
    o.shown = pty.output();
  }
  o.errors = support::ReadBytes(dir / "stderr");
  return o;
}

TEST(ShortMemory, EveryStartEndsWithItsOwnReportAndNoneDiesOfASignal) {
  support::ScratchDir dir("addwords-memory-");
  ASSERT_TRUE(support::WriteBytes(dir / "vocab.lst", "dog                      barks\r\n"));
  std::map<std::string, int> seen;
  int runs_in_a_row = 0;
  bool reached = false;  // a smaller limit reached the program
  // Up to the first limit the libraries fit in, in long strides; from the
  // stride before it on, in short ones.
  rlim_t bytes = 1 << 20;
  while (bytes < 64 << 20 && WEXITSTATUS(StartWithin(dir.path(), bytes).status) == 127)
    bytes += 256 << 10;
  for (bytes -= 256 << 10; bytes < 64 << 20 && runs_in_a_row < 8; bytes += 16 << 10) {
    const Outcome o = StartWithin(dir.path(), bytes);
    SCOPED_TRACE("limit " + std::to_string(bytes) + ", standard error \"" + o.errors + "\"");
    if (!reached && WIFSIGNALED(o.status) && o.errors.empty() && o.shown.empty()) {
      ++seen["not loaded (the loader died)"];
      continue;
    }
    ASSERT_TRUE(WIFEXITED(o.status)) << "died of signal " << WTERMSIG(o.status);
    const int code = WEXITSTATUS(o.status);
    reached = reached || code != 127;
    runs_in_a_row = code == 0 ? runs_in_a_row + 1 : 0;
    switch (code) {
      case 127:
        ++seen["not loaded"];
        break;
      case 1:
        ++seen["out of memory at the start"];
        EXPECT_EQ(o.errors, "addwords: out of memory\n");
        EXPECT_EQ(o.shown, "") << "the terminal untouched";
        break;
      case 203:
        ++seen["run-time error 203"];
        EXPECT_NE(o.shown.find("Runtime error 203 at "), std::string::npos) << o.shown;
        break;
      case 0:
        ++seen["ran"];
        EXPECT_NE(o.shown.find("Word:"), std::string::npos);
        break;
      default:
        ADD_FAILURE() << "status " << code;
    }
  }
  for (const auto& [what, count] : seen) std::printf("%s: %d limits\n", what.c_str(), count);
  EXPECT_GT(seen["out of memory at the start"], 0);
  EXPECT_EQ(runs_in_a_row, 8) << "the program never ran";
}

}  // namespace
}  // namespace reliability
