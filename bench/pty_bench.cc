// Runs the built addwords in a pseudo-terminal (80x25, TERM=xterm-256color,
// a scratch folder with a list of 200 entries) and measures what a person at
// a terminal pays for: the bytes sent for the first paint, for one echoed key,
// for opening and closing the help panel; the time from a key to its echo;
// the CPU time the program takes while it waits for a key; and, in a UTF-8
// list of 200 Russian entries, the bytes sent for one echoed Cyrillic and
// one echoed CJK character.
//
//   pty_bench [path/to/addwords]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/percentile.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

using std::chrono::milliseconds;
using support::Clock;

constexpr int kKeys = 200;
constexpr auto kQuiet = milliseconds(30);  // no byte for this long: the program waits again
constexpr int kIdleMs = 2000;              // how long each CPU measurement waits

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of the process so far, in milliseconds: from schedstat (in
// nanoseconds) where the kernel has it, else from stat (in clock ticks).
double CpuMs(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const double run_ns = std::strtod(support::ReadBytes(proc + "/schedstat").c_str(), nullptr);
  if (run_ns > 0) return run_ns / 1e6;
  const std::string stat = support::ReadBytes(proc + "/stat");
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  // Fields after the command name: state is field 3; utime and stime are 14 and 15.
  std::vector<std::string> fields;
  size_t pos = close_paren + 2;
  while (pos < stat.size()) {
    const size_t end = stat.find(' ', pos);
    fields.push_back(stat.substr(pos, end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  if (fields.size() < 13) return -1;
  const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time the program takes in idle_ms of waiting, output drained meanwhile.
double IdleCpuMs(support::Pty& pty) {
  const double before = CpuMs(pty.pid());
  const Clock::time_point end = Clock::now() + milliseconds(kIdleMs);
  while (Clock::now() < end)
    pty.ReadUntilQuiet(milliseconds(50), nullptr,
                       std::chrono::ceil<milliseconds>(end - Clock::now()) + milliseconds(1));
  return CpuMs(pty.pid()) - before;
}

// The bytes each of `keys` typed echoes, each key taken back with Backspace
// after its echo.
std::vector<size_t> EchoBytes(support::Pty& pty, const std::string& key, int keys) {
  std::vector<size_t> bytes;
  for (int i = 0; i < keys; ++i) {
    pty.Send(key);
    bytes.push_back(pty.ReadUntilQuiet(kQuiet));
    pty.Send("\x7f");
    pty.ReadUntilQuiet(kQuiet);
  }
  return bytes;
}

// The median bytes that one typed character echoes in a UTF-8 list: a
// Cyrillic letter (2 bytes of UTF-8) and a CJK one (3), or none where the
// program did not start.
struct Utf8Echo {
  size_t cyrillic = 0, cjk = 0;
};
std::optional<Utf8Echo> Utf8EchoBytes(const std::string& exe) {
  const support::ScratchDir dir("addwords-bench-");
  std::string list;
  for (int i = 0; i < 200; ++i) {
    std::string word = "слово" + std::to_string(i);
    list += word + std::string(25 - 5 - std::to_string(i).size(), ' ') + "определение " +
            std::to_string(i) + "\r\n";
  }
  if (dir.path().empty() || !support::WriteBytes(dir / "vocab.lst", list)) return std::nullopt;
  support::Pty pty(exe, {.dir = dir.path(),
                         .env = support::EnvironmentWith({"TERM=xterm-256color", "LC_ALL=C.UTF-8"},
                                                         {"COLORTERM"})});
  if (pty.pid() < 0) return std::nullopt;
  pty.ReadUntilQuiet(milliseconds(300));
  Utf8Echo echo{bench::Median(EchoBytes(pty, "д", kKeys / 2)),
                bench::Median(EchoBytes(pty, "日", kKeys / 2))};
  pty.Send("\x1b");
  pty.ReadUntilQuiet(milliseconds(200));
  pty.Send("n");
  pty.ReadUntilQuiet(milliseconds(300));
  pty.Wait();
  return echo;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string exe = argc > 1 ? argv[1] : ADDWORDS_EXE;
  const support::ScratchDir dir("addwords-bench-");
  if (dir.path().empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string list;
  for (int i = 0; i < 200; ++i) {
    std::string word = "word" + std::to_string(i);
    list += word + std::string(25 - word.size(), ' ') + "definition number " + std::to_string(i) +
            "\r\n";
  }
  if (!support::WriteBytes(dir / "vocab.lst", list)) {
    std::perror("vocab.lst");
    return 1;
  }

  support::Pty pty(exe, {.dir = dir.path(),
                         .env = support::EnvironmentWith({"TERM=xterm-256color", "LC_ALL=C.UTF-8"},
                                                         {"COLORTERM"})});
  if (pty.pid() < 0) {
    std::perror("forkpty");
    return 1;
  }

  const size_t first_paint = pty.ReadUntilQuiet(milliseconds(300));

  // Each letter is echoed and then taken back with Backspace, so the word
  // never reaches its limit.
  std::vector<size_t> echo_bytes;
  std::vector<double> latency_ms;
  for (int i = 0; i < kKeys; ++i) {
    const char key = static_cast<char>('a' + i % 26);
    const Clock::time_point sent = Clock::now();
    pty.Send(std::string_view(&key, 1));
    Clock::time_point first = sent;
    echo_bytes.push_back(pty.ReadUntilQuiet(kQuiet, &first));
    latency_ms.push_back(Ms(first - sent));
    pty.Send("\x7f");
    pty.ReadUntilQuiet(kQuiet);
  }

  const double editor_cpu = IdleCpuMs(pty);

  pty.Send("\x1bOP");  // F1, as the keypad transmit mode sends it
  const size_t help_open = pty.ReadUntilQuiet(milliseconds(100));
  const double help_cpu = IdleCpuMs(pty);
  pty.Send("x");
  const size_t help_close = pty.ReadUntilQuiet(milliseconds(100));

  pty.Send("\x1b");  // Esc, then N: the program ends without saving
  pty.ReadUntilQuiet(milliseconds(200));
  pty.Send("n");
  pty.ReadUntilQuiet(milliseconds(300));
  const int status = pty.Wait();
  const rusage& usage = pty.usage();

  const double total_cpu_ms =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  std::printf("addwords in an 80x25 pseudo-terminal, TERM=xterm-256color\n");
  std::printf("%-44s %12s\n", "measure", "value");
  std::printf("%-44s %12zu\n", "first paint of the main screen (bytes)", first_paint);
  std::printf("%-44s %12zu\n", "one echoed key, median of 200 (bytes)", bench::Median(echo_bytes));
  std::printf("%-44s %12zu\n", "opening the help panel (bytes)", help_open);
  std::printf("%-44s %12zu\n", "closing the help panel (bytes)", help_close);
  std::printf("%-44s %12.3f\n", "key to echo, median (ms)", bench::Percentile(latency_ms, 0.5));
  std::printf("%-44s %12.3f\n", "key to echo, p99 (ms)", bench::Percentile(latency_ms, 0.99));
  std::printf("%-44s %12.1f\n", "CPU waiting at the word editor, 2 s (ms)", editor_cpu);
  std::printf("%-44s %12.1f\n", "CPU waiting in the help panel, 2 s (ms)", help_cpu);
  std::printf("%-44s %12.1f\n", "CPU of the whole run (ms)", total_cpu_ms);
  std::printf("%-44s %12d\n", "exit code", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  if (const std::optional<Utf8Echo> utf8 = Utf8EchoBytes(exe)) {
    std::printf("%-44s %12zu\n", "UTF-8 list: one echoed д, median (bytes)", utf8->cyrillic);
    std::printf("%-44s %12zu\n", "UTF-8 list: one echoed 日, median (bytes)", utf8->cjk);
  }
  return 0;
}
