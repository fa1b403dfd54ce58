// Start-up of the whole program: the time from starting addwords in an 80x25
// pseudo-terminal (TERM=xterm-256color) to the arrival of the first frame
// that holds the main screen's title, with a list of 3,000 entries in the
// current folder. The program loads the list before its first frame, so the
// load is part of the time. The same is measured with an empty list, which
// leaves the start-up without the load. Prints one JSON object.
//
//   startup_bench [runs [path/to/addwords]]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/list_file.h"

namespace {

constexpr int kEntries = 3000;
constexpr const char* kTitle = "ADD WORDS UTILITY";
constexpr int kLimitMs = 5000;  // a start that shows no title by then counts as failed

double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One start: milliseconds to the title, or a negative number if it never came.
double StartOnce(const std::string& exe, const std::string& dir) {
  struct winsize ws {};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const double started = NowMs();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("COLORTERM");
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  double shown = -1;
  std::string output;
  char buf[8192];
  while (shown < 0) {
    const int left = static_cast<int>(started + kLimitMs - NowMs());
    if (left <= 0) break;
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, left) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
    if (output.find(kTitle) != std::string::npos) shown = NowMs() - started;
  }

  // The run is over: stop the program and take what it still sends.
  kill(pid, SIGTERM);
  for (;;) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 1000) <= 0) break;
    if (read(master, buf, sizeof buf) <= 0) break;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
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

  std::printf("{\"runs\": %d", runs);
  for (const int entries : {kEntries, 0}) {
    const bench::ListFolder folder(entries);
    StartOnce(exe, folder.path().string());  // the first start pays for the page cache
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const double t = StartOnce(exe, folder.path().string());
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
