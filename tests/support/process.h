// Drivers of other processes: a command run to its end, a routine run in a
// child process, a program in a pseudo-terminal, and a program in a pane of
// a tmux server of its own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using Clock = std::chrono::steady_clock;

// Asks `ok` every 20 ms until it holds (true) or `patience` has passed
// (false, after one last ask).
bool WaitFor(const std::function<bool()>& ok, Clock::duration patience);

// This process's environment with `set` (NAME=value each) put in and the
// names in `unset` taken out.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

// --- a command run to its end ---

struct Output {
  int status = -1;  // the exit code; -1 when it could not run or died of a signal
  std::string out;
};

// Runs argv (argv[0] looked up in PATH) with standard input from /dev/null
// and waits for its end. `out` is its standard output, and its standard
// error too with `with_stderr`; else that goes to this process's.
Output Run(const std::vector<std::string>& argv, bool with_stderr = false);

// --- a routine run in a child process ---

struct ChildEnd {
  int status = -1;   // the wait status; -1 when there was no child to wait for
  std::string sent;  // what the routine gave back
  bool ran() const { return status != -1; }
};

// Runs `body` in a child process (a fork of this one, so that a crash, a
// kill or the memory it takes are the child's own). What `body` returns comes
// back through a pipe; then the child ends with exit code 0, without this
// process's exit handlers.
ChildEnd InChild(const std::function<std::string()>& body);

// --- a program in a pseudo-terminal ---

struct PtyOptions {
  std::filesystem::path dir;     // the folder it starts in; empty: this process's
  std::vector<std::string> env;  // its whole environment, NAME=value each
  unsigned short cols = 80, rows = 25;
};

// A child process on the slave side of a new pseudo-terminal. What it
// writes is read on demand into output(), so that it never blocks for long;
// a child still running at the end is killed (SIGKILL) and reaped.
class Pty {
 public:
  // Starts `exe`, without arguments. Everything the child needs is made
  // before the fork, so this is safe in a process with threads.
  Pty(const std::string& exe, const PtyOptions& options);
  // Runs `body` in the child instead (dir and env are not used); the child
  // ends with exit code 0 when it returns.
  explicit Pty(const std::function<void()>& body, const PtyOptions& options = {});
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  pid_t pid() const { return pid_; }  // < 0 when the start failed
  const std::string& output() const { return output_; }

  // Reads until `deadline`, or until `needle` shows up in the output after
  // offset `from`: true when it did. Once the child has closed the terminal
  // a wait without a needle sleeps to the deadline.
  bool ReadUntil(Clock::time_point deadline, std::string_view needle = {}, size_t from = 0);
  // Reads until the child has been quiet for `quiet` after a first byte,
  // or `limit` has passed; gives the number of bytes read, and in `*first`
  // the moment the first came.
  size_t ReadUntilQuiet(Clock::duration quiet, Clock::time_point* first = nullptr,
                        Clock::duration limit = std::chrono::seconds(10));
  // Writes all of `bytes`, as typed at the terminal.
  void Send(std::string_view bytes);

  bool Ended();  // whether the child has ended, without waiting
  int Wait();    // waits for its end; the wait status
  void Kill(int signo);
  // The resources the child used, once Ended() or Wait() saw its end.
  const rusage& usage() const { return usage_; }

 private:
  void Start(const std::function<void()>& in_child, const PtyOptions& options);
  bool Reap(int flags);

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  rusage usage_{};
  std::string output_;
};

// --- a program in a tmux pane ---

// A tmux server of its own (its -L socket named after `dir`) with one
// session "t" of one pane; its files (configuration, the pane's script and
// what that records) are kept in `dir`. The server ends with its owner.
// How the pane's shell runs the program, beyond its environment.
struct PaneProgram {
  std::vector<std::string> args;  // the program's arguments
  bool prompt = false;            // after the end the shell writes "$ ", as a prompt
  // After the end an interactive shell reads the terminal, as the user's
  // shell would: what is left in the terminal's input is run as commands.
  bool shell_after = false;
  // The program runs as a job of its own (set -m), as under an interactive
  // shell: when it stops, the shell takes the terminal back, records
  // `stty -g` (SttyStopped) and brings it back with fg on Continue().
  bool job_control = false;
};

class TmuxPane {
 public:
  static bool Installed();  // whether tmux runs here at all

  // `conf`: lines of the server's configuration, after those that turn off
  // the status line and the scroll-back.
  explicit TmuxPane(const std::filesystem::path& dir, const std::string& conf = "");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  const std::string& socket() const { return socket_; }

  // Starts the server with a pane of cols x rows that runs `shell_command`.
  bool Open(int cols, int rows, const std::string& shell_command);
  // Starts the server with `exe` in the pane, in `dir`, with `env`
  // (NAME=value each; COLORTERM taken out) added to the pane's environment.
  // Around the run the pane's shell records `stty -g` (SttyBefore,
  // SttyAfter), the program's process id (ProgramPid) and its exit code
  // (ExitCode), then idles, so that the last picture stays to be read. With
  // `hold` the program starts only on Go(), once SttyBefore() is there.
  // `setup`: shell lines run just before the program (such as a ulimit);
  // with `stderr_to_file` its standard error goes to a file (StdErr). `how`
  // gives its arguments and the shell's ways.
  bool OpenWithProgram(int cols, int rows, const std::string& exe,
                       const std::vector<std::string>& env, bool hold = false,
                       const std::string& setup = "", bool stderr_to_file = false,
                       const PaneProgram& how = {});
  void Go();
  pid_t ProgramPid() const;             // -1 until it is known
  std::optional<int> ExitCode() const;  // none until the program has ended
  std::string SttyBefore() const;
  std::string SttyAfter() const;
  std::string StdErr() const;  // with stderr_to_file, what the program wrote there
  // With job control: the settings the shell found when the program stopped
  // (empty until it has), and the shell's fg that continues it.
  std::string SttyStopped() const;
  void Continue();

  // tmux -L <socket> args...
  Output Command(std::vector<std::string> args);
  // The pane's text, with the attributes as SGR sequences if asked
  // (capture-pane -e -N).
  std::string Capture(bool with_attributes = false);
  // Waits until the pane's text holds `text`.
  bool WaitForText(const std::string& text, Clock::duration patience);
  // send-keys with these arguments (key names, or -H and bytes, ...).
  void SendKeys(const std::vector<std::string>& args);
  // Each character of `text` as typed (send-keys -l).
  void SendText(const std::string& text);
  // `text` as one bracketed paste.
  void Paste(const std::string& text);
  // A format of the pane (display-message -p), such as "#{cursor_x}".
  std::string Format(const std::string& format);
  // A flag of the pane such as cursor_flag or keypad_flag: 0 or 1.
  int Flag(const std::string& name);
  void Resize(int cols, int rows);
  // Ends the server (and so the pane's terminal) now.
  void KillServer();

 private:
  std::filesystem::path dir_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace support
