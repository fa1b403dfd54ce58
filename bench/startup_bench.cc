// Start-up of the whole program: the time from starting addwords in an 80x25
// pseudo-terminal (TERM=xterm-256color) to the arrival of the first frame
// that holds the main screen's title, with a list of 3,000 entries in the
// current folder. The program loads the list before its first frame, so the
// load is part of the time. The same is measured with an empty list, which
// leaves the start-up without the load. Prints one JSON object.
//
//   startup_bench [runs [path/to/addwords]]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/list_file.h"
#include "tests/support/process.h"

namespace {

using std::chrono::milliseconds;
using support::Clock;

constexpr int kEntries = 3000;
constexpr const char* kTitle = "ADD WORDS UTILITY";
constexpr int kLimitMs = 5000;  // a start that shows no title by then counts as failed

// One start: milliseconds to the title, or a negative number if it never came.
double StartOnce(const std::string& exe, const std::filesystem::path& dir,
                 const std::vector<std::string>& env) {
  const Clock::time_point started = Clock::now();
  support::Pty pty(exe, {.dir = dir, .env = env});
  if (pty.pid() < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  double shown = -1;
  if (pty.ReadUntil(started + milliseconds(kLimitMs), kTitle))
    shown = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

  // The run is over: stop the program and take what it still sends.
  pty.Kill(SIGTERM);
  pty.ReadUntilQuiet(milliseconds(1000));
  pty.Wait();
  return shown;
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const std::string exe = argc > 2 ? argv[2] : ADDWORDS_EXE;
  const std::vector<std::string> env =
      support::EnvironmentWith({"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, {"COLORTERM"});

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
        entries, Percentile(ms, 0.0), Percentile(ms, 0.5), Percentile(ms, 0.9),
        Percentile(ms, 1.0));
  }
  std::printf("}\n");
  return 0;
}
