// The signal matrix: the built addwords in a real terminal (a tmux pane) gets
// each signal at three moments: while a definition is being typed with
// entries pending, while a save's exit question is open, and while the help
// panel is shown. Whatever the signal and the moment, the terminal's
// settings afterwards are those from before, the cursor is shown and the
// keypad and alternate screen modes are off. HUP, TERM and QUIT append what
// is pending and end with 128 + the signal, and so do SEGV, ABRT, BUS, FPE
// and ILL, which come from another process here and not from a fault of the
// program's own; INT is Ctrl+Break (exit code 255, after it has appended them
// too); WINCH redraws and the run goes on to a save of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

using support::ReadBytes;

// A wait for the program may take this long before the test fails.
constexpr auto kPatience = std::chrono::seconds(15);

std::string Line(const std::string& word, const std::string& definition) {
  return word + std::string(25 - word.size(), ' ') + definition + "\r\n";
}

enum class Moment { kTypingADefinition, kAtTheExitQuestion, kInTheHelpPanel };

const char* Name(Moment m) {
  constexpr const char* names[] = {"TypingADefinition", "AtTheExitQuestion", "InTheHelpPanel"};
  return names[static_cast<int>(m)];
}
std::ostream& operator<<(std::ostream& os, Moment m) {
  return os << Name(m);
}

enum class Fate {
  kAppends,  // ends with 128 + signal after appending the pending entries
  kBreaks,   // Ctrl+Break: appends the pending entries, exit code 255
  kRunsOn,   // redraws and goes on
};

struct SignalCase {
  const char* name;
  int signo;
  Fate fate;
  friend std::ostream& operator<<(std::ostream& os, const SignalCase& c) {
    return os << "SIG" << c.name;
  }
};

const SignalCase kSignals[] = {
    {"HUP", SIGHUP, Fate::kAppends},   {"TERM", SIGTERM, Fate::kAppends},
    {"QUIT", SIGQUIT, Fate::kAppends}, {"INT", SIGINT, Fate::kBreaks},
    {"SEGV", SIGSEGV, Fate::kAppends}, {"ABRT", SIGABRT, Fate::kAppends},
    {"BUS", SIGBUS, Fate::kAppends},   {"FPE", SIGFPE, Fate::kAppends},
    {"ILL", SIGILL, Fate::kAppends},   {"WINCH", SIGWINCH, Fate::kRunsOn},
};

const std::string kBefore = Line("dog", "barks");
const std::string kPending = Line("emu", "a big bird") + Line("gnu", "an antelope");

class SignalRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!support::TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir_.path().empty());
    pane_.emplace(dir_.path(), "set -g default-terminal screen\n");
  }

  std::string Screen() { return pane_->Capture(); }
  int PaneFlag(const std::string& name) { return pane_->Flag(name); }
  bool WaitFor(const std::function<bool()>& ok) { return support::WaitFor(ok, kPatience); }
  ::testing::AssertionResult WaitScreen(const std::string& text) {
    if (pane_->WaitForText(text, kPatience)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited in vain for \"" << text << "\":\n" << Screen();
  }
  // Text as one bracketed paste, each line break an Enter.
  void Paste(const std::string& text) { pane_->Paste(text); }
  void Keys(const std::string& keys) { pane_->SendKeys({keys}); }

  // The pane records the terminal's settings and modes, waits for "go",
  // runs addwords (or `exe` with `args`), then records them again and
  // idles. Its standard error goes to a file, without core dumps.
  void Launch(const std::string& exe = ADDWORDS_EXE, const std::vector<std::string>& args = {}) {
    ASSERT_TRUE(support::WriteBytes(dir_ / "vocab.lst", kBefore));
    ASSERT_TRUE(pane_->OpenWithProgram(80, 25, exe, {"TERM=xterm", "LC_ALL=C.UTF-8"},
                                       /*hold=*/true, "ulimit -c 0", /*stderr_to_file=*/true,
                                       {.args = args}));
    ASSERT_TRUE(WaitFor([&] { return !pane_->SttyBefore().empty(); }));
    modes_before_ = Modes();
    pane_->Go();
    ASSERT_TRUE(WaitScreen("Word:"));
    ASSERT_TRUE(WaitFor([&] { return pane_->ProgramPid() > 0; }));
    pid_ = pane_->ProgramPid();
  }

  int WaitExit() {
    if (!WaitFor([&] { return pane_->ExitCode().has_value(); })) return -1;
    return *pane_->ExitCode();
  }

  std::string Modes() {
    std::string modes;
    for (const char* flag : {"cursor_flag", "keypad_flag", "keypad_cursor_flag", "alternate_on"})
      modes += std::string(flag) + "=" + std::to_string(PaneFlag(flag)) + " ";
    return modes;
  }

  support::ScratchDir dir_{"addwords-signals-"};
  std::optional<support::TmuxPane> pane_;  // ends before the folder goes
  std::string modes_before_;
  pid_t pid_ = -1;
};

class SignalMatrix : public SignalRun,
                     public testing::WithParamInterface<std::tuple<SignalCase, Moment>> {};

TEST_P(SignalMatrix, GivesTheTerminalBackAndKeepsWhatThePendingEntriesAreDue) {
  const auto& [signal, moment] = GetParam();
  Launch();
  if (HasFatalFailure()) return;

  // Two entries pending; then a third being typed, a save's question, or
  // the help panel.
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
    pane_->Resize(100, 30);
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
  // F2 in the definition editor takes the definition typed so far along.
  const std::string own_save = signal.fate == Fate::kRunsOn && moment == Moment::kTypingADefinition
                                   ? Line("yak", "long ha")
                                   : "";
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), kBefore + kPending + own_save);
  EXPECT_EQ(pane_->StdErr(), "");

  const std::string before = pane_->SttyBefore();
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(pane_->SttyAfter(), before);
  EXPECT_EQ(Modes(), modes_before_);
  EXPECT_EQ(PaneFlag("cursor_flag"), 1);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<SignalCase, Moment>>& info) {
  const auto& [signal, moment] = info.param;
  return std::string(signal.name) + "_" + Name(moment);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMatrix,
                         testing::Combine(testing::ValuesIn(kSignals),
                                          testing::Values(Moment::kTypingADefinition,
                                                          Moment::kAtTheExitQuestion,
                                                          Moment::kInTheHelpPanel)),
                         CaseName);

// A fault of the program's own, at a save's first write: the list file stays
// as it was, the terminal is given back, the entries that were pending are
// on standard error, and the program dies of the signal.
struct CrashCase {
  const char* how;  // what crash_helper does
  int signo;
  friend std::ostream& operator<<(std::ostream& os, const CrashCase& c) { return os << c.how; }
};

class Crash : public SignalRun, public testing::WithParamInterface<CrashCase> {};

TEST_P(Crash, LeavesTheListAsItWasAndWritesThePendingEntriesToStandardError) {
  Launch(ADDWORDS_CRASH_HELPER, {GetParam().how});
  if (HasFatalFailure()) return;
  Paste("emu\na big bird\ngnu\nan antelope\n");
  ASSERT_TRUE(WaitScreen("Definition:  an antelope"));
  Keys("F2");
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), kBefore);
  // After them the shell's own line on the death ("Segmentation fault").
  EXPECT_EQ(pane_->StdErr().substr(0, kPending.size()), kPending) << pane_->StdErr();
  const std::string before = pane_->SttyBefore();
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(pane_->SttyAfter(), before);
  EXPECT_EQ(Modes(), modes_before_);
  EXPECT_EQ(PaneFlag("cursor_flag"), 1);
}

INSTANTIATE_TEST_SUITE_P(OwnFaults, Crash,
                         testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"ill", SIGILL},
                                         CrashCase{"abort", SIGABRT}),
                         [](const testing::TestParamInfo<CrashCase>& info) {
                           return std::string(info.param.how);
                         });

}  // namespace
