// Runs the built addwords in a pseudo-terminal (80x25, TERM=xterm-256color,
// a scratch folder with a list of 200 entries) and measures what a person at
// a terminal pays for: the bytes sent for the first paint, for one echoed key,
// for opening and closing the help panel; the time from a key to its echo;
// and the CPU time the program takes while it waits for a key.
//
//   pty_bench [path/to/addwords]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 200;
constexpr int kQuietMs = 30;   // no byte for this long: the program waits again
constexpr int kIdleMs = 2000;  // how long each CPU measurement waits

double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Child {
  pid_t pid = -1;
  int master = -1;
};

// Reads what the program sends until it has been quiet for quiet_ms (or
// until limit_ms have passed). Gives the byte count; *first_ms is the time of
// the first byte, if any came.
size_t Drain(const Child& c, int quiet_ms, double* first_ms = nullptr, int limit_ms = 10000) {
  size_t bytes = 0;
  const double deadline = NowMs() + limit_ms;
  char buf[8192];
  for (;;) {
    struct pollfd p {
      c.master, POLLIN, 0
    };
    const int wait = bytes == 0 ? static_cast<int>(std::max(0.0, deadline - NowMs())) : quiet_ms;
    if (poll(&p, 1, wait) <= 0) break;
    const ssize_t n = read(c.master, buf, sizeof buf);
    if (n <= 0) break;
    if (bytes == 0 && first_ms != nullptr) *first_ms = NowMs();
    bytes += static_cast<size_t>(n);
    if (NowMs() > deadline) break;
  }
  return bytes;
}

void Send(const Child& c, std::string_view bytes) {
  if (write(c.master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror("write to the pseudo-terminal");
    std::exit(1);
  }
}

// CPU time of the process so far, in milliseconds: from schedstat (in
// nanoseconds) where the kernel has it, else from stat (in clock ticks).
double CpuMs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  double run_ns = 0;
  if (sched >> run_ns && run_ns > 0) return run_ns / 1e6;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
double IdleCpuMs(const Child& c) {
  const double before = CpuMs(c.pid);
  const double end = NowMs() + kIdleMs;
  while (NowMs() < end) Drain(c, 50, nullptr, static_cast<int>(end - NowMs()) + 1);
  return CpuMs(c.pid) - before;
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  return v[i];
}

size_t Median(std::vector<size_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string exe = argc > 1 ? argv[1] : ADDWORDS_EXE;
  std::string tmpl = (fs::temp_directory_path() / "addwords-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = tmpl;
  {
    std::ofstream list(dir / "vocab.lst", std::ios::binary);
    for (int i = 0; i < 200; ++i) {
      std::string word = "word" + std::to_string(i);
      list << word << std::string(25 - word.size(), ' ') << "definition number " << i << "\r\n";
    }
  }

  struct winsize ws {};
  ws.ws_col = 80;
  ws.ws_row = 25;
  Child c;
  c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  if (c.pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("COLORTERM");
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  const size_t first_paint = Drain(c, 300);

  // Each letter is echoed and then taken back with Backspace, so the word
  // never reaches its limit.
  std::vector<size_t> echo_bytes;
  std::vector<double> latency_ms;
  for (int i = 0; i < kKeys; ++i) {
    const char key = static_cast<char>('a' + i % 26);
    const double sent = NowMs();
    Send(c, std::string_view(&key, 1));
    double first = 0;
    echo_bytes.push_back(Drain(c, kQuietMs, &first));
    latency_ms.push_back(first - sent);
    Send(c, "\x7f");
    Drain(c, kQuietMs);
  }

  const double editor_cpu = IdleCpuMs(c);

  Send(c, "\x1bOP");  // F1, as the keypad transmit mode sends it
  const size_t help_open = Drain(c, 100);
  const double help_cpu = IdleCpuMs(c);
  Send(c, "x");
  const size_t help_close = Drain(c, 100);

  Send(c, "\x1b");  // Esc, then N: the program ends without saving
  Drain(c, 200);
  Send(c, "n");
  Drain(c, 300);
  int status = 0;
  struct rusage usage {};
  wait4(c.pid, &status, 0, &usage);
  close(c.master);
  fs::remove_all(dir);

  const double total_cpu_ms =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  std::printf("addwords in an 80x25 pseudo-terminal, TERM=xterm-256color\n");
  std::printf("%-44s %12s\n", "measure", "value");
  std::printf("%-44s %12zu\n", "first paint of the main screen (bytes)", first_paint);
  std::printf("%-44s %12zu\n", "one echoed key, median of 200 (bytes)", Median(echo_bytes));
  std::printf("%-44s %12zu\n", "opening the help panel (bytes)", help_open);
  std::printf("%-44s %12zu\n", "closing the help panel (bytes)", help_close);
  std::printf("%-44s %12.3f\n", "key to echo, median (ms)", Percentile(latency_ms, 0.5));
  std::printf("%-44s %12.3f\n", "key to echo, p99 (ms)", Percentile(latency_ms, 0.99));
  std::printf("%-44s %12.1f\n", "CPU waiting at the word editor, 2 s (ms)", editor_cpu);
  std::printf("%-44s %12.1f\n", "CPU waiting in the help panel, 2 s (ms)", help_cpu);
  std::printf("%-44s %12.1f\n", "CPU of the whole run (ms)", total_cpu_ms);
  std::printf("%-44s %12d\n", "exit code", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
