// The program beside vim on the same 1,000,000-entry list, in one run: each
// is started in an 80x25 pseudo-terminal (TERM=xterm-256color) in a folder
// holding the list, five times in turn. For addwords the time is from the
// start to the echo of the first key, a letter typed as soon as the word
// editor's prompt has come (the first key taken); for vim,
// to the arrival of its message that names the file's line count (the file
// shown). Each then ends (F2 with nothing pending; :q!) and the peak resident
// set of its process is taken from wait4(2). Prints one JSON object: the
// medians of the five, and the largest peak of each.
//
//   vim_bench [path/to/addwords [path/to/vim]]
#include <signal.h>
#include <sys/resource.h>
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

constexpr int kEntries = 1'000'000;
constexpr int kRuns = 5;
constexpr int kLimitMs = 30000;

struct Start {
  double ms = -1;     // to the needle; negative when it never came
  long peak_kib = 0;  // the process's peak resident set
};

// Starts exe and waits for `needle`; with `key`, then types it and waits
// for it to come back after the needle.
Start StartOnce(const std::string& exe, const std::vector<std::string>& args,
                const std::filesystem::path& dir, const std::vector<std::string>& env,
                const std::string& needle, const std::string& quit, const std::string& key = "") {
  const Clock::time_point started = Clock::now();
  support::Pty pty(
      [&] {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (::chdir(dir.c_str()) != 0) std::_Exit(126);
        ::execve(exe.c_str(), argv.data(), envp.data());
        std::_Exit(127);
      },
      {});
  Start s;
  if (pty.pid() < 0) return s;
  const Clock::time_point deadline = started + milliseconds(kLimitMs);
  bool came = pty.ReadUntil(deadline, needle);
  if (came && !key.empty()) {
    const size_t after = pty.output().find(needle) + needle.size();
    pty.Send(key);
    came = pty.ReadUntil(deadline, key, after);
  }
  if (came)
    s.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  else
    std::fprintf(stderr, "vim_bench: %s showed no \"%s\"; it sent %zu bytes\n", exe.c_str(),
                 needle.c_str(), pty.output().size());
  pty.Send(quit);
  pty.ReadUntilQuiet(milliseconds(500));
  if (!pty.Ended()) pty.Kill(SIGKILL);
  pty.Wait();
  s.peak_kib = pty.usage().ru_maxrss;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Started after a change of folder: the paths must not be relative.
  const std::string addwords = std::filesystem::absolute(argc > 1 ? argv[1] : ADDWORDS_EXE);
  const std::string vim = std::filesystem::absolute(argc > 2 ? argv[2] : "/usr/bin/vim");
  const std::vector<std::string> env =
      support::EnvironmentWith({"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=/nonexistent"},
                               {"COLORTERM", "VIMINIT", "EXINIT"});
  const bench::ListFolder folder(kEntries);
  const std::vector<std::string> vim_args = {"-u", "NONE", "-i", "NONE", "-N", "-n", "vocab.lst"};
  const std::string lines = std::to_string(kEntries) + "L";

  // One start of each first, for the page cache.
  StartOnce(addwords, {}, folder.path(), env, "Word:", "\x7f\x1bOQ", "q");
  StartOnce(vim, vim_args, folder.path(), env, lines, "\x1b:q!\r");
  std::vector<double> ours_ms, vim_ms, ratio;
  long ours_peak = 0, vim_peak = 0;
  for (int i = 0; i < kRuns; ++i) {
    const Start ours = StartOnce(addwords, {}, folder.path(), env, "Word:", "\x7f\x1bOQ", "q");
    const Start theirs = StartOnce(vim, vim_args, folder.path(), env, lines, "\x1b:q!\r");
    if (ours.ms < 0 || theirs.ms < 0) {
      std::fprintf(stderr, "vim_bench: a start showed nothing within %d ms\n", kLimitMs);
      return 1;
    }
    ours_ms.push_back(ours.ms);
    vim_ms.push_back(theirs.ms);
    ratio.push_back(ours.ms / theirs.ms);
    ours_peak = std::max(ours_peak, ours.peak_kib);
    vim_peak = std::max(vim_peak, theirs.peak_kib);
  }
  std::printf(
      "{\"runs\": %d, \"entries\": %d, \"addwords_ready_ms\": %.1f, \"vim_shown_ms\": %.1f, "
      "\"ratio\": %.4f, \"addwords_peak_kib\": %ld, \"vim_peak_kib\": %ld}\n",
      kRuns, kEntries, bench::Median(ours_ms), bench::Median(vim_ms), bench::Median(ratio),
      ours_peak, vim_peak);
  return 0;
}
