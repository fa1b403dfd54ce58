// The floor under the key-to-echo time of a terminal program on this
// machine: a program in the same 80x25 pseudo-terminal that does nothing but
// write back each byte it reads, in raw mode, timed with the same pacing as
// pty_bench (a letter, its echo, 30 ms of quiet, Backspace, its echo, 30 ms
// of quiet). Prints one JSON object.
//
//   echo_floor [keys]
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bench/percentile.h"
#include "tests/support/process.h"

namespace {

using std::chrono::milliseconds;
using support::Clock;

constexpr auto kQuiet = milliseconds(30);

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

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  support::Pty pty(Echo);
  if (pty.pid() < 0) {
    std::perror("forkpty");
    return 1;
  }
  usleep(100 * 1000);  // let the child reach raw mode

  std::vector<double> latency_ms;
  for (int i = 0; i < keys; ++i) {
    const char key = static_cast<char>('a' + i % 26);
    const Clock::time_point sent = Clock::now();
    pty.Send(std::string_view(&key, 1));
    // The first byte within a second, then quiet.
    Clock::time_point first;
    if (pty.ReadUntilQuiet(kQuiet, &first, std::chrono::seconds(1)) == 0) {
      std::fprintf(stderr, "echo_floor: no echo\n");
      return 1;
    }
    latency_ms.push_back(std::chrono::duration<double, std::milli>(first - sent).count());
    pty.Send("\x7f");
    pty.ReadUntilQuiet(kQuiet, nullptr, std::chrono::seconds(1));
  }
  pty.Send("\x04");
  pty.Wait();
  std::printf("{\"keys\": %d, \"median_ms\": %.3f, \"p99_ms\": %.3f, \"max_ms\": %.3f}\n", keys,
              bench::Percentile(latency_ms, 0.5), bench::Percentile(latency_ms, 0.99),
              bench::Percentile(latency_ms, 1.0));
  return 0;
}
