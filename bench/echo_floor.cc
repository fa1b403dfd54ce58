// The floor under the key-to-echo time of a terminal program on this
// machine: a program in the same 80x25 pseudo-terminal that does nothing but
// write back each byte it reads, in raw mode, timed with the same pacing as
// pty_bench (a letter, its echo, 30 ms of quiet, Backspace, its echo, 30 ms
// of quiet). Prints one JSON object.
//
//   echo_floor [keys]
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kQuietMs = 30;

double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The child: raw mode, every byte straight back, until Ctrl+D.
[[noreturn]] void Echo() {
  struct termios t;
  tcgetattr(0, &t);
  cfmakeraw(&t);
  tcsetattr(0, TCSANOW, &t);
  char c;
  while (read(0, &c, 1) == 1 && c != 4) {
    if (write(1, &c, 1) != 1) break;
  }
  _exit(0);
}

// Reads until quiet_ms pass without a byte; gives the time of the first byte
// (or a negative number if none came within a second).
double Drain(int master, int quiet_ms) {
  double first = -1;
  char buf[256];
  for (;;) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, first < 0 ? 1000 : quiet_ms) <= 0) break;
    if (read(master, buf, sizeof buf) <= 0) break;
    if (first < 0) first = NowMs();
  }
  return first;
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  struct winsize ws {};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) Echo();
  usleep(100 * 1000);  // let the child reach raw mode

  std::vector<double> latency_ms;
  for (int i = 0; i < keys; ++i) {
    const char key = static_cast<char>('a' + i % 26);
    const double sent = NowMs();
    if (write(master, &key, 1) != 1) return 1;
    const double first = Drain(master, kQuietMs);
    if (first < 0) {
      std::fprintf(stderr, "echo_floor: no echo\n");
      return 1;
    }
    latency_ms.push_back(first - sent);
    if (write(master, "\x7f", 1) != 1) return 1;
    Drain(master, kQuietMs);
  }
  if (write(master, "\x04", 1) != 1) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  std::printf("{\"keys\": %d, \"median_ms\": %.3f, \"p99_ms\": %.3f, \"max_ms\": %.3f}\n", keys,
              Percentile(latency_ms, 0.5), Percentile(latency_ms, 0.99),
              Percentile(latency_ms, 1.0));
  return 0;
}
