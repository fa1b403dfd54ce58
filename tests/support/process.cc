/*
 * Runs programs for tests in four ways: spawned with output captured through a pipe, as a forked
 * routine sending back a string, in a pseudo-terminal driven directly, and in a tmux pane. The
 * pseudo-terminal side gathers everything read into one growing buffer, which searches look
 * through, and reaps its child once. The tmux side talks to a private server by running tmux
 * commands, while a generated shell script and the test signal each other through small files in
 * the pane's directory.
 */
#include "tests/support/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "tests/support/file_bytes.h"

extern char** environ;

namespace support {

namespace fs = std::filesystem;

namespace {

// `s` in single quotes for the shell.
std::string Quoted(std::string_view s) {
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  q += '\'';
  return q;
}

}  // namespace

bool WaitFor(const std::function<bool()>& ok, Clock::duration patience) {
  const Clock::time_point deadline = Clock::now() + patience;
  while (!ok()) {
    // One last check after the deadline catches a condition that came true during the final sleep.
    // `ok` runs at least once, even with no patience.
    if (Clock::now() > deadline) return ok();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Entries of `set` are NAME=value, those of `unset` bare names. With "TERM=xterm" in `set`, an
// inherited "TERM=screen" is dropped and the new entry is appended at the end.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset) {
  auto name_of = [](std::string_view s) { return s.substr(0, s.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view name = name_of(*e);
    bool dropped = false;
    for (const std::string& s : set) dropped = dropped || name_of(s) == name;
    for (const std::string& u : unset) dropped = dropped || u == name;
    if (!dropped) env.emplace_back(*e);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// --- a command run to its end ---

Output Run(const std::vector<std::string>& argv, bool with_stderr) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program; the dup2 copies made for
  // its output lose that flag and stay open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (with_stderr) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's write end must be closed by now, or the read would never see the end. Reading
  // comes before waitpid because a child with more output than the pipe holds blocks until someone
  // reads it.
  Output result;
  result.out = ReadToEnd(fds[0]);
  ::close(fds[0]);
  if (err != 0) return {};
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return {};
  // Death by a signal gives -1, so it can't be mistaken for an exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// --- a routine run in a child process ---

ChildEnd InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    WriteAll(fds[1], body());
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  if (pid < 0) {
    ::close(fds[0]);
    return end;
  }
  end.sent = ReadToEnd(fds[0]);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid) end.status = status;
  return end;
}

// --- a program in a pseudo-terminal ---

Pty::Pty(const std::string& exe, const PtyOptions& options) {
  const std::string dir = options.dir.string();
  // The environment and argument arrays are built before the fork, leaving the child little to do
  // but change directory and exec. `options.env` is the program's whole environment; nothing is
  // inherited beside it. Exit codes 126 and 127 mark a failed chdir and a failed exec.
  std::vector<std::string> env_s = options.env;
  std::vector<char*> env;
  for (std::string& e : env_s) env.push_back(e.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  Start(
      [&] {
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execve(exe.c_str(), argv, env.data());
        ::_exit(127);
      },
      options);
}

Pty::Pty(const std::function<void()>& body, const PtyOptions& options) {
  Start(body, options);
}

void Pty::Start(const std::function<void()>& in_child, const PtyOptions& options) {
  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.cols;
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    in_child();
    ::_exit(0);
  }
  // Send and the read loops rely on EAGAIN from the master instead of blocking.
  if (pid_ > 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    // Wait after the kill collects the child, so no zombie is left.
    Wait();
  }
  if (master_ >= 0) ::close(master_);
}

// Output gathered by earlier calls counts too, from index `from` on. Each pass searches the whole
// buffer, so a needle split between two reads is found. An empty needle never matches: the call
// then just collects output until the deadline and returns false.
bool Pty::ReadUntil(Clock::time_point deadline, std::string_view needle, size_t from) {
  for (;;) {
    if (!needle.empty() && output_.find(needle, from) != std::string::npos) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    // Rounded up, so 1 microsecond left polls for 1 ms rather than 0, which would spin.
    const int timeout_ms = static_cast<int>((left.count() + 999) / 1000);
    if (::poll(&p, 1, timeout_ms) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      // The child is gone (EIO once the last slave closes).
      if (!needle.empty()) return output_.find(needle, from) != std::string::npos;
      // Without a needle the caller asked for a span of time, so it is kept even though no more
      // output can come.
      std::this_thread::sleep_until(deadline);
      return false;
    }
  }
}

size_t Pty::ReadUntilQuiet(Clock::duration quiet, Clock::time_point* first, Clock::duration limit) {
  using std::chrono::milliseconds;
  const Clock::time_point deadline = Clock::now() + limit;
  const int quiet_ms = static_cast<int>(std::chrono::duration_cast<milliseconds>(quiet).count());
  size_t bytes = 0;
  char buffer[8192];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    // The first byte may take the whole `limit`; after it, a gap of `quiet` ends the read.
    const int wait_ms = bytes == 0 ? static_cast<int>(std::max<int64_t>(0, left)) : quiet_ms;
    if (::poll(&p, 1, wait_ms) <= 0) break;
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    if (bytes == 0 && first != nullptr) *first = Clock::now();
    bytes += static_cast<size_t>(n);
    output_.append(buffer, static_cast<size_t>(n));
    // Output that never pauses would otherwise hold the loop past the limit.
    if (Clock::now() > deadline) break;
  }
  return bytes;
}

void Pty::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The terminal's input queue is full. The child may itself be stuck writing output, so
      // reading some lets it go on and take its input.
      ReadUntil(Clock::now() + std::chrono::milliseconds(1));
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

bool Pty::Reap(int flags) {
  // With WNOHANG, wait4 returns 0 while the child runs, and `reaped_` stays false. Once it is set,
  // the pid is neither waited for nor signalled again, as the system may have given it to another
  // process.
  if (!reaped_ && pid_ > 0 && ::wait4(pid_, &status_, flags, &usage_) == pid_) reaped_ = true;
  return reaped_;
}

bool Pty::Ended() {
  return Reap(WNOHANG);
}

int Pty::Wait() {
  Reap(0);
  return status_;
}

void Pty::Kill(int signo) {
  if (!reaped_ && pid_ > 0) ::kill(pid_, signo);
}

// --- a program in a tmux pane ---

bool TmuxPane::Installed() {
  return Run({"tmux", "-V"}).status == 0;
}

// The directory must exist already, and its last component names the tmux socket, so panes in
// differently named directories get separate servers. `conf` comes last and can override the two
// defaults.
TmuxPane::TmuxPane(const fs::path& dir, const std::string& conf)
    : dir_(dir), socket_(dir.filename().string()) {
  WriteBytes(dir_ / "tmux.conf", "set -g status off\nset -g history-limit 0\n" + conf);
}

TmuxPane::~TmuxPane() {
  if (started_) KillServer();
}

bool TmuxPane::Open(int cols, int rows, const std::string& shell_command) {
  const Output o =
      Run({"tmux", "-L", socket_, "-f", (dir_ / "tmux.conf").string(), "new-session", "-d", "-s",
           "t", "-x", std::to_string(cols), "-y", std::to_string(rows), shell_command});
  // A later failed Open must not clear the flag, or the destructor would leave the first server
  // running.
  started_ = started_ || o.status == 0;
  return o.status == 0;
}

bool TmuxPane::OpenWithProgram(int cols, int rows, const std::string& exe,
                               const std::vector<std::string>& env, bool hold,
                               const std::string& setup, bool stderr_to_file,
                               const PaneProgram& how) {
  // A watchdog ends the server should its owner be killed before it could.
  std::string script = "cd ";
  // All file names below are relative, so they land in the pane's directory, where the accessors
  // look for them.
  script += Quoted(dir_.string());
  script += " || exit 1\n(sleep 600; tmux -L ";
  script += Quoted(socket_);
  script += " kill-server) >/dev/null 2>&1 &\n";
  script += "ulimit -c 0\n";
  // Job control puts the program in its own process group, which the `fg` below needs to resume
  // it.
  if (how.job_control) script += "set -m\n";
  script += "stty -g > stty.before\n";
  if (hold) script += "while [ ! -e go ]; do sleep 0.02; done\n";
  script += setup;
  if (!setup.empty() && setup.back() != '\n') script += '\n';
  script += "env -u COLORTERM";
  for (const std::string& e : env) {
    script += ' ';
    script += Quoted(e);
  }
  // The inner shell writes its pid and then execs the program, which keeps that pid. "$0" is the
  // program and "$@" its arguments.
  script += " sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' ";
  script += Quoted(exe);
  for (const std::string& a : how.args) {
    script += ' ';
    script += Quoted(a);
  }
  if (stderr_to_file) script += " 2>stderr";
  script += "\ncode=$?\n";
  if (how.job_control) {
    script += "while [ \"$code\" = 148 ]; do\n";  // 128 + SIGTSTP: stopped
    // Written aside and renamed, so a reader never sees half a file.
    script += "  stty -g > stty.tmp && mv stty.tmp stty.stopped\n";
    script += "  while [ ! -e continue ]; do sleep 0.02; done\n";
    // Both files go before the program resumes, so a second stop waits for a new `continue`.
    script += "  rm continue stty.stopped; fg >/dev/null; code=$?\n";
    script += "done\n";
  }
  // This precedes `rc`, so once ExitCode has a value, the final terminal settings are there to
  // read.
  script += "stty -g > stty.after\n";
  script += "echo $code > rc.tmp && mv rc.tmp rc\n";
  if (how.prompt) script += "printf '$ '\n";
  // Something must keep running, or the pane would close and its last screen could not be
  // captured.
  script += how.shell_after ? "exec sh -i\n" : "exec sleep 600\n";
  if (!WriteBytes(dir_ / "pane.sh", script)) return false;
  return Open(cols, rows, "sh " + Quoted((dir_ / "pane.sh").string()));
}

void TmuxPane::Go() {
  WriteBytes(dir_ / "go", "");
}

std::string TmuxPane::SttyStopped() const {
  return ReadBytes(dir_ / "stty.stopped");
}

void TmuxPane::Continue() {
  WriteBytes(dir_ / "continue", "");
}

pid_t TmuxPane::ProgramPid() const {
  const std::string pid = ReadBytes(dir_ / "pid");
  // atoi stops at the newline that echo added. -1 means the program has not been started yet.
  return pid.empty() ? -1 : static_cast<pid_t>(std::atoi(pid.c_str()));
}

std::optional<int> TmuxPane::ExitCode() const {
  if (!fs::exists(dir_ / "rc")) return std::nullopt;
  return std::atoi(ReadBytes(dir_ / "rc").c_str());
}

std::string TmuxPane::SttyBefore() const {
  return ReadBytes(dir_ / "stty.before");
}

std::string TmuxPane::StdErr() const {
  return ReadBytes(dir_ / "stderr");
}

std::string TmuxPane::SttyAfter() const {
  return ReadBytes(dir_ / "stty.after");
}

Output TmuxPane::Command(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  return Run(args);
}

std::string TmuxPane::Capture(bool with_attributes) {
  // -e keeps colours and attributes as escape sequences, and -N keeps trailing spaces, which may
  // carry a background colour.
  if (with_attributes) return Command({"capture-pane", "-p", "-e", "-N", "-t", "t"}).out;
  return Command({"capture-pane", "-p", "-t", "t"}).out;
}

bool TmuxPane::WaitForText(const std::string& text, Clock::duration patience) {
  return WaitFor([&] { return Capture().find(text) != std::string::npos; }, patience);
}

// tmux looks up key names here: "Enter" presses the key, whereas SendText's -l types its five
// letters.
void TmuxPane::SendKeys(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"send-keys", "-t", "t"};
  command.insert(command.end(), args.begin(), args.end());
  Command(command);
}

void TmuxPane::SendText(const std::string& text) {
  Command({"send-keys", "-t", "t", "-l", text});
}

void TmuxPane::Paste(const std::string& text) {
  Command({"set-buffer", "-b", "p", text});
  // -p adds the bracketed paste codes if the program asked for them; -d drops the buffer
  // afterwards.
  Command({"paste-buffer", "-p", "-d", "-b", "p", "-t", "t"});
}

std::string TmuxPane::Format(const std::string& format) {
  return Command({"display-message", "-p", "-t", "t", format}).out;
}

int TmuxPane::Flag(const std::string& name) {
  // "alternate_on" is asked as "#{alternate_on}"; an empty answer reads as 0.
  return std::atoi(Format("#{" + name + "}").c_str());
}

void TmuxPane::Resize(int cols, int rows) {
  Command({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void TmuxPane::KillServer() {
  Command({"kill-server"});
  // Cleared so that the destructor does not kill the server a second time.
  started_ = false;
}

}  // namespace support
