// The signal matrix: the built addwords in a real terminal (a tmux pane) gets
// each signal at three moments: while a definition is being typed with
// entries pending, while a save's exit question is open, and while the help
// panel is shown. Whatever the signal and the moment, the terminal's
// settings afterwards are those from before, the cursor is shown and the
// keypad and alternate screen modes are off. HUP, TERM and QUIT append what
// is pending and end with 128 + the signal; INT is Ctrl+Break (exit code 255,
// the pending entries lost); SEGV and ABRT give the terminal back and die of
// the signal; WINCH redraws and the run goes on to a save of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A wait for the program may take this long before the test fails.
constexpr auto kPatience = std::chrono::seconds(15);

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs argv from PATH with standard input from /dev/null; its exit code and
// standard output.
std::pair<int, std::string> Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {-1, ""};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  ::close(fds[0]);
  if (err != 0) return {-1, ""};
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string Line(const std::string& word, const std::string& definition) {
  return word + std::string(25 - word.size(), ' ') + definition + "\r\n";
}

enum class Moment { kTypingADefinition, kAtTheExitQuestion, kInTheHelpPanel };

enum class Fate {
  kAppends,  // ends with 128 + signal after appending the pending entries
  kBreaks,   // Ctrl+Break: exit code 255, pending entries lost
  kCrashes,  // dies of the signal, the terminal given back first
  kRunsOn,   // redraws and goes on
};

struct SignalCase {
  const char* name;
  int signo;
  Fate fate;
};

const SignalCase kSignals[] = {
    {"HUP", SIGHUP, Fate::kAppends},    {"TERM", SIGTERM, Fate::kAppends},
    {"QUIT", SIGQUIT, Fate::kAppends},  {"INT", SIGINT, Fate::kBreaks},
    {"SEGV", SIGSEGV, Fate::kCrashes},  {"ABRT", SIGABRT, Fate::kCrashes},
    {"WINCH", SIGWINCH, Fate::kRunsOn},
};

const std::string kBefore = Line("dog", "barks");
const std::string kPending = Line("emu", "a big bird") + Line("gnu", "an antelope");

class SignalMatrix : public testing::TestWithParam<std::tuple<SignalCase, Moment>> {
 protected:
  void SetUp() override {
    if (Spawn({"tmux", "-V"}).first != 0) GTEST_SKIP() << "tmux is not installed";
    std::string pattern = (fs::temp_directory_path() / "addwords-signals-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    socket_ = dir_.filename().string();
  }
  void TearDown() override {
    if (started_) Tmux({"kill-server"});
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return Spawn(args).second;
  }
  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}); }
  int PaneFlag(const std::string& name) {
    return std::atoi(Tmux({"display-message", "-p", "-t", "t", "#{" + name + "}"}).c_str());
  }
  bool WaitFor(const std::function<bool()>& ok) {
    const auto deadline = Clock::now() + kPatience;
    while (!ok()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  ::testing::AssertionResult WaitScreen(const std::string& text) {
    if (WaitFor([&] { return Screen().find(text) != std::string::npos; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited in vain for \"" << text << "\":\n" << Screen();
  }
  // Text as one bracketed paste, each line break an Enter.
  void Paste(const std::string& text) {
    Tmux({"set-buffer", "-b", "p", text});
    Tmux({"paste-buffer", "-p", "-d", "-b", "p", "-t", "t"});
  }
  void Keys(const std::string& keys) { Tmux({"send-keys", "-t", "t", keys}); }

  // The pane records the terminal's settings and modes, waits for "go",
  // runs addwords, then records them again and idles.
  void Launch() {
    WriteFile(dir_ / "vocab.lst", kBefore);
    WriteFile(dir_ / "tmux.conf",
              "set -g default-terminal screen\nset -g status off\nset -g history-limit 0\n");
    std::string script;
    script += "cd '" + dir_.string() + "' || exit 1\n";
    script += "(sleep 300; tmux -L '" + socket_ + "' kill-server) >/dev/null 2>&1 &\n";
    script += "ulimit -c 0\n";
    script += "stty -g > stty.before\n";
    script += "while [ ! -e go ]; do sleep 0.02; done\n";
    script += "TERM=xterm LC_ALL=C.UTF-8 sh -c 'echo $$ > pid; exec \"$0\"' '" ADDWORDS_EXE "'\n";
    script += "code=$?\n";
    script += "stty -g > stty.after\n";
    script += "echo $code > rc.tmp && mv rc.tmp rc\n";
    script += "exec sleep 300\n";
    WriteFile(dir_ / "pane.sh", script);
    ASSERT_EQ(Spawn({"tmux", "-L", socket_, "-f", (dir_ / "tmux.conf").string(), "new-session",
                     "-d", "-s", "t", "-x", "80", "-y", "25", "sh " + (dir_ / "pane.sh").string()})
                  .first,
              0);
    started_ = true;
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "stty.before"); }));
    for (const char* flag : {"cursor_flag", "keypad_flag", "keypad_cursor_flag", "alternate_on"})
      modes_before_ += std::string(flag) + "=" + std::to_string(PaneFlag(flag)) + " ";
    WriteFile(dir_ / "go", "");
    ASSERT_TRUE(WaitScreen("Word:"));
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir_ / "pid").empty(); }));
    pid_ = std::stoi(ReadFile(dir_ / "pid"));
  }

  int WaitExit() {
    if (!WaitFor([&] { return fs::exists(dir_ / "rc"); })) return -1;
    return std::stoi(ReadFile(dir_ / "rc"));
  }

  std::string Modes() {
    std::string modes;
    for (const char* flag : {"cursor_flag", "keypad_flag", "keypad_cursor_flag", "alternate_on"})
      modes += std::string(flag) + "=" + std::to_string(PaneFlag(flag)) + " ";
    return modes;
  }

  fs::path dir_;
  std::string socket_;
  bool started_ = false;
  std::string modes_before_;
  pid_t pid_ = -1;
};

TEST_P(SignalMatrix, GivesTheTerminalBackAndKeepsWhatThePendingEntriesAreDue) {
  const auto& [signal, moment] = GetParam();
  Launch();
  if (HasFatalFailure()) return;

  // Two entries pending; then a third being typed, a save's question, or
  // the help panel.
  std::string saved_by_the_moment;
  switch (moment) {
    case Moment::kTypingADefinition:
      Paste("emu\na big bird\ngnu\nan antelope\nyak\nlong ha");
      ASSERT_TRUE(WaitScreen("Definition:  long ha"));
      break;
    case Moment::kAtTheExitQuestion:
      Paste("emu\na big bird\ngnu\nan antelope\n");
      ASSERT_TRUE(WaitScreen("Definition:  an antelope"));
      Keys("F2");
      ASSERT_TRUE(WaitScreen("Exit Program Now ?"));
      saved_by_the_moment = kPending;
      break;
    case Moment::kInTheHelpPanel:
      Paste("emu\na big bird\ngnu\nan antelope\n");
      ASSERT_TRUE(WaitScreen("Definition:  an antelope"));
      Keys("F1");
      ASSERT_TRUE(WaitScreen("Each word is limited to 25 characters"));
      break;
  }

  int exit_code = -1;
  std::string file_after;
  if (signal.fate == Fate::kRunsOn) {
    // A real resize sends the signal, and one more by hand.
    Tmux({"resize-window", "-t", "t", "-x", "100", "-y", "30"});
    ASSERT_EQ(::kill(pid_, signal.signo), 0);
    ASSERT_TRUE(WaitScreen("DR. NOLK'S ADD WORDS UTILITY"));
    if (moment == Moment::kInTheHelpPanel) {
      Keys("Space");
      ASSERT_TRUE(WaitFor([&] {
        return Screen().find("Each word is limited") == std::string::npos;
      })) << Screen();
    }
    if (moment != Moment::kAtTheExitQuestion) {
      Keys("F2");
      ASSERT_TRUE(WaitScreen("Exit Program Now ?"));
    }
    Keys("y");
    exit_code = WaitExit();
    EXPECT_EQ(exit_code, 0);
  } else {
    ASSERT_EQ(::kill(pid_, signal.signo), 0);
    exit_code = WaitExit();
    EXPECT_EQ(exit_code, signal.fate == Fate::kBreaks ? 255 : 128 + signal.signo);
  }
  const bool pending_kept = signal.fate == Fate::kAppends || signal.fate == Fate::kRunsOn;
  // F2 in the definition editor takes the definition typed so far along.
  const std::string own_save = signal.fate == Fate::kRunsOn && moment == Moment::kTypingADefinition
                                   ? Line("yak", "long ha")
                                   : "";
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"),
            kBefore + (pending_kept ? kPending : saved_by_the_moment) + own_save);

  const std::string before = ReadFile(dir_ / "stty.before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(ReadFile(dir_ / "stty.after"), before);
  EXPECT_EQ(Modes(), modes_before_);
  EXPECT_EQ(PaneFlag("cursor_flag"), 1);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<SignalCase, Moment>>& info) {
  const auto& [signal, moment] = info.param;
  const char* moments[] = {"TypingADefinition", "AtTheExitQuestion", "InTheHelpPanel"};
  return std::string(signal.name) + "_" + moments[static_cast<int>(moment)];
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMatrix,
                         testing::Combine(testing::ValuesIn(kSignals),
                                          testing::Values(Moment::kTypingADefinition,
                                                          Moment::kAtTheExitQuestion,
                                                          Moment::kInTheHelpPanel)),
                         CaseName);

}  // namespace
