// Start-up of the whole program: the time from starting addwords in an 80x25
// pseudo-terminal (TERM=xterm-256color) to the arrival of the first frame
// that holds the main screen's title, with a list of 3,000 entries in the
// current folder. The program loads the list before its first frame, so the
// load is part of the time. The same is measured with an empty list, which
// leaves the start-up without the load. Then the first byte: the time from
// the start to the first byte the program writes to the terminal, beside
// vim's (vim -u NONE -i NONE -N -n on the same 3,000-entry list), the two
// started in turn. Prints one JSON object.
//
//   startup_bench [runs [path/to/addwords [path/to/vim]]]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/list_file.h"
#include "bench/percentile.h"
#include "tests/support/process.h"

namespace {

using std::chrono::milliseconds;
using support::Clock;

constexpr int kEntries = 3000;
constexpr const char* kTitle = "ADD WORDS UTILITY";
constexpr int kLimitMs = 5000;  // a start that shows no title by then counts as failed

double MsSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One start: milliseconds to the title, or a negative number if it never
// came; in `first_byte`, to the first byte.
double StartOnce(const std::string& exe, const std::filesystem::path& dir,
                 const std::vector<std::string>& env, double* first_byte = nullptr) {
  const Clock::time_point started = Clock::now();
  support::Pty pty(exe, {.dir = dir, .env = env});
  if (pty.pid() < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  Clock::time_point first{};
  double shown = -1;
  if (pty.ReadUntilQuiet(milliseconds(0), &first, milliseconds(kLimitMs)) > 0 &&
      first_byte != nullptr)
    *first_byte = MsSince(started, first);
  if (pty.ReadUntil(started + milliseconds(kLimitMs), kTitle)) shown = MsSince(started);

  // The run is over: stop the program and take what it still sends.
  pty.Kill(SIGTERM);
  pty.ReadUntilQuiet(milliseconds(1000));
  pty.Wait();
  return shown;
}

// One start of vim on the list: milliseconds to its first byte.
double VimFirstByte(const std::string& vim, const std::filesystem::path& dir,
                    const std::vector<std::string>& env) {
  const Clock::time_point started = Clock::now();
  support::Pty pty(
      [&] {
        const char* argv[] = {vim.c_str(), "-u", "NONE",      "-i",   "NONE",
                              "-N",        "-n", "vocab.lst", nullptr};
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (::chdir(dir.c_str()) != 0) std::_Exit(126);
        ::execve(vim.c_str(), const_cast<char**>(argv), envp.data());
        std::_Exit(127);
      },
      {});
  Clock::time_point first{};
  double ms = -1;
  if (pty.ReadUntilQuiet(milliseconds(0), &first, milliseconds(kLimitMs)) > 0)
    ms = MsSince(started, first);
  pty.Send("\x1b:q!\r");
  pty.ReadUntilQuiet(milliseconds(300));
  if (!pty.Ended()) pty.Kill(SIGKILL);
  pty.Wait();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const std::string exe = std::filesystem::absolute(argc > 2 ? argv[2] : ADDWORDS_EXE);
  const std::string vim = std::filesystem::absolute(argc > 3 ? argv[3] : "/usr/bin/vim");
  const std::vector<std::string> env =
      support::EnvironmentWith({"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=/nonexistent"},
                               {"COLORTERM", "VIMINIT", "EXINIT"});

  std::printf("{\"runs\": %d", runs);
  for (const int entries : {kEntries, 0}) {
    const bench::ListFolder folder(entries);
    StartOnce(exe, folder.path(), env);  // the first start pays for the page cache
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const double t = StartOnce(exe, folder.path(), env);
      if (t < 0) {
        std::fprintf(stderr, "startup_bench: no title within %d ms\n", kLimitMs);
        return 1;
      }
      ms.push_back(t);
    }
    std::printf(
        ", \"%d\": {\"min_ms\": %.3f, \"median_ms\": %.3f, \"p90_ms\": %.3f, \"max_ms\": %.3f}",
        entries, bench::Percentile(ms, 0.0), bench::Percentile(ms, 0.5), bench::Percentile(ms, 0.9),
        bench::Percentile(ms, 1.0));
  }
  // The first byte, beside vim's, in pairs.
  const bench::ListFolder folder(kEntries);
  const bool have_vim = std::filesystem::exists(vim);
  std::vector<double> ours, theirs, ratio;
  StartOnce(exe, folder.path(), env);
  if (have_vim) VimFirstByte(vim, folder.path(), env);
  for (int i = 0; i < runs && have_vim; ++i) {
    double first = -1;
    StartOnce(exe, folder.path(), env, &first);
    const double peer = VimFirstByte(vim, folder.path(), env);
    if (first < 0 || peer <= 0) {
      std::fprintf(stderr, "startup_bench: no first byte within %d ms\n", kLimitMs);
      return 1;
    }
    ours.push_back(first);
    theirs.push_back(peer);
    ratio.push_back(first / peer);
  }
  if (have_vim)
    std::printf(
        ", \"first_byte\": {\"ours_ms\": %.3f, \"vim_ms\": %.3f, \"ratio\": %.4f, "
        "\"ours_p90_ms\": %.3f, \"vim_p90_ms\": %.3f}",
        bench::Percentile(ours, 0.5), bench::Percentile(theirs, 0.5), bench::Percentile(ratio, 0.5),
        bench::Percentile(ours, 0.9), bench::Percentile(theirs, 0.9));
  std::printf("}\n");
  return 0;
}
