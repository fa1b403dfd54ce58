// The built addwords in a real terminal: each test starts its own tmux
// server with one 100x30 pane, types into it one key at a time as a person
// would, waits for the echo, and reads the screen and its colours back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

TEST_F(E2e, StartsOnAnEmptyListWithTheMainScreenInItsColours) {
  Start("");
  const Picture p = WaitText(2, "Word:");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.Text(25, 1, 28), "  F1 help  F2 save  ESC quit");
  EXPECT_EQ(p.Text(2, 1, 7), "Word:  ");
  // (Blanks that the renderer erased instead of writing do not read back
  // from tmux, so these are written cells.)
  for (int x : {1, 26, 53}) EXPECT_EQ(p.At(x, 1).bg, Pc(3)) << "title bar, column " << x;
  for (int x : {1, 3, 28}) EXPECT_EQ(p.At(x, 25).bg, Pc(3)) << "key bar, column " << x;
  EXPECT_EQ(p.At(26, 1).fg, Pc(0));
  EXPECT_EQ(p.At(3, 25).fg, Pc(4)) << "F1 in red";
  EXPECT_EQ(p.At(6, 25).fg, Pc(0)) << "help in black";
  EXPECT_EQ(p.At(1, 2).fg, Pc(15)) << "the prompt in white";
  EXPECT_EQ(p.At(1, 2).bg, Pc(1)) << "the work window's blue";
  // The rest of the larger terminal stays blank in its own colours.
  for (int y : {1, 25, 30}) {
    EXPECT_EQ(p.Text(y, 81, 100), std::string(20, ' ')) << "row " << y;
    EXPECT_EQ(p.At(90, y).bg, Color{}) << "row " << y;
  }
  EXPECT_EQ(p.Text(26), std::string(kPaneCols, ' '));
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 8);
  EXPECT_EQ(c.y, 2);
  EXPECT_TRUE(c.visible);
  // Keypad transmit is on, since the keys are read in its forms; no mouse.
  EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 1);
  EXPECT_EQ(PaneFlag("mouse_any_flag"), 0);
  EXPECT_EQ(Rings(), 0);
}

TEST_F(E2e, StartsUnderThePanesOwnTerminalType) {
  Start("", Spawn({"infocmp", "tmux-256color"}).status == 0 ? "tmux-256color" : "screen-256color");
  const Picture p = WaitText(2, "Word:");
  EXPECT_EQ(p.At(1, 1).bg, Pc(3));
  // Without back colour erase the blanks are written, so they read back.
  for (int y : {2, 13, 24}) EXPECT_EQ(p.At(40, y).bg, Pc(1)) << "work window, row " << y;
  TypeEchoed("ox", 2);
  Keys("F1");
  WaitText(6, "HELP");
}

TEST_F(E2e, SavesATypedEntryAndLeavesAClearedTerminal) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "cat", "a small animal");
  Keys("F2");
  WaitText(12, "Exit Program Now ?");
  Keys("y");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("cat", "a small animal"));
  const Picture p = Capture();
  for (int y = 1; y <= kPaneRows; ++y)
    EXPECT_EQ(p.Text(y), std::string(kPaneCols, ' ')) << "row " << y;
  EXPECT_EQ(p.At(1, 1).bg, Color{});
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 1);
  EXPECT_TRUE(c.visible);
  ExpectTerminalGivenBack();
}

TEST_F(E2e, RefusesAWordAlreadyInTheList) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  TypeEchoed("DOG", 2);
  Keys("Enter");
  const Picture p = WaitText(3, "Already Present at Line #1...Please Try Another!");
  EXPECT_EQ(p.At(20, 3).fg, Pc(3)) << "the notice in cyan";
}

TEST_F(E2e, RingsTheBellOnceForEachErrorBell) {
  // Two matches: two error bells of two tones each.
  Start(Line("dog", "one") + Line("dog", "two"));
  WaitText(2, "Word:");
  TypeEchoed("dog", 2);
  Keys("Enter");
  WaitText(5, "Word:");
  WaitScreen("two rings", [&](const Picture&) { return Rings() >= 2; });
  // A later picture: a third ring would have come long before it.
  Keys("F1");
  WaitText(6, "HELP");
  EXPECT_EQ(Rings(), 2);
}

TEST_F(E2e, HelpPanelHidesTheCursorAndGivesTheScreenBack) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("ab", 2);
  Keys("F1");
  Picture p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(5, 20, 22), "╔══");
  EXPECT_EQ(p.At(20, 5).fg, Pc(4));
  EXPECT_EQ(p.At(20, 5).bg, Pc(0));
  EXPECT_EQ(p.Text(9, 21, 58), " Each word is limited to 25 characters");
  EXPECT_EQ(p.At(30, 9).fg, Pc(5));
  EXPECT_EQ(p.Text(20, 58, 60), "══╝");
  EXPECT_FALSE(CursorNow().visible);

  Keys("x");  // closes the panel and is not typed
  p = WaitScreen("the help panel gone",
                 [](const Picture& q) { return q.Text(6).find("HELP") == std::string::npos; });
  EXPECT_EQ(p.Text(2, 1, 10), "Word:  ab ");
  EXPECT_EQ(p.Text(5), std::string(80, ' ') + std::string(20, ' '));
  EXPECT_EQ(p.At(8, 2).bg, Pc(1));
  const Cursor c = CursorNow();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 2);
  TypeEchoed("c", 2);
}

// Shift+F6 gives the scan code of "Y": it answers both questions with yes.
struct YesKey {
  const char* name;
  std::vector<std::string> send_keys_args;
};
std::ostream& operator<<(std::ostream& os, const YesKey& k) {
  return os << k.name;
}

class E2eYesKey : public E2e, public testing::WithParamInterface<YesKey> {};

TEST_P(E2eYesKey, ModifiedFunctionKeyAnswersTheQuestionsWithYes) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "owl", "a night bird");
  auto press = [&] {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    for (const std::string& a : GetParam().send_keys_args) args.push_back(a);
    Tmux(args);
  };
  Keys("Escape");
  WaitText(12, "Save Words Before Exit ?");
  press();
  WaitText(12, "Exit Program Now ?");
  press();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("owl", "a night bird"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eYesKey,
                         testing::Values(YesKey{"tmux key name", {"S-F6"}},
                                         YesKey{"xterm bytes",
                                                {"-H", "1b", "5b", "31", "37", "3b", "32", "7e"}}),
                         [](const testing::TestParamInfo<YesKey>& info) {
                           return info.index == 0 ? std::string("KeyName")
                                                  : std::string("RawBytes");
                         });

// Ctrl+C typed, or an interrupt signal from outside, is Ctrl+Break.
struct BreakWay {
  const char* name;
  bool signal;
};
std::ostream& operator<<(std::ostream& os, const BreakWay& w) {
  return os << w.name;
}

class E2eBreak : public E2e, public testing::WithParamInterface<BreakWay> {};

TEST_P(E2eBreak, EndsWithExitCode255AndLeavesThePicture) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  TypeEchoed("do", 2);
  if (GetParam().signal) {
    ASSERT_EQ(kill(std::stoi(ReadFile(dir_ / "addwords.pid")), SIGINT), 0);
  } else {
    Keys("C-c");
  }
  EXPECT_EQ(WaitExit(), 255);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 11), "Word:  do^C");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 1) << "after ^C and its line end";
  EXPECT_EQ(c.y, 3);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("dog", "barks"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eBreak,
                         testing::Values(BreakWay{"CtrlC", false}, BreakWay{"SIGINT", true}),
                         [](const testing::TestParamInfo<BreakWay>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(E2e, RunsInMonochromeOnATerminalWithoutColours) {
  Start("", "vt100");
  Picture p = WaitText(2, "Word:");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  Keys("F1");
  p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(5, 20, 21), "╔═");
  for (int y = 1; y <= 25 && !HasFailure(); ++y) {
    for (int x = 1; x <= 80 && !HasFailure(); ++x) {
      EXPECT_EQ(p.At(x, y).fg, Color{}) << "column " << x << ", row " << y;
      EXPECT_EQ(p.At(x, y).bg, Color{}) << "column " << x << ", row " << y;
    }
  }
}

// (The FreeBSD console's entry names line drawing characters but no way to
// switch to them.)
TEST_F(E2e, ShowsReadableStandInsOutsideAUtf8LocaleWithoutLineDrawing) {
  Start("", "cons25", "C");
  WaitText(2, "Word:");
  Keys("F1");
  const Picture p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(5, 20, 22), "+--");
  EXPECT_EQ(p.Text(7, 20, 22), "|--");
  EXPECT_EQ(p.At(20, 5).fg, (Color{Color::kIndex, 1})) << "still in colour: red of 8";
  for (int y = 1; y <= 25 && !HasFailure(); ++y) {
    for (int x = 1; x <= 80 && !HasFailure(); ++x)
      EXPECT_LT(p.At(x, y).ch, 0x80u) << "column " << x << ", row " << y;
  }
}

TEST_F(E2e, CtrlLRepaintsAWipedTerminal) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("ant", 2);
  Tmux({"send-keys", "-R", "-t", "t"});  // resets the pane: blank, modes off
  WaitScreen("a blank pane",
             [](const Picture& q) { return q.Text(1) == std::string(kPaneCols, ' '); });
  Keys("C-l");
  const Picture p = WaitText(1, "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.Text(2, 1, 10), "Word:  ant");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 1);
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.y, 2);
}

TEST_F(E2e, RunTimeErrorReportIsWrittenAtTheCursorAndLostEntriesAfterIt) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "bee", "it buzzes");
  fs::remove(dir_ / "vocab.lst");  // the save cannot open it: error 2
  Keys("F2");
  EXPECT_EQ(WaitExit(), 2);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(5, 1, 28), "Word:  Runtime error 002 at ");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  // The lost entry goes to standard error once the terminal is given back:
  // on a line of its own below the picture, and the shell's prompt after it.
  EXPECT_EQ(p.Text(6), std::string(kPaneCols, ' '));
  EXPECT_EQ(p.Text(26, 1, 34), Line("bee", "it buzzes").substr(0, 34));
  EXPECT_EQ(CursorNow().y, 27);
  ExpectTerminalGivenBack();
}

TEST_F(E2e, MissingListLeavesTheNotFoundPictureAfterTheEnd) {
  Start(std::nullopt);
  EXPECT_EQ(WaitExit(), 0);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 39), " VOCAB.LST not found...Program aborted.");
  EXPECT_EQ(p.At(2, 2).fg, Pc(15));
  EXPECT_EQ(p.At(2, 2).bg, Pc(1));
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.Text(25, 21, 28), "ESC quit");
  EXPECT_FALSE(fs::exists(dir_ / "vocab.lst")) << "no list file is created";
  ExpectTerminalGivenBack();
}

TEST_F(E2e, PastedWordAndDefinitionEnterWhole) {
  Start("");
  WaitText(2, "Word:");
  // Pasted as a terminal pastes: bracketed, since the program asked for it.
  Tmux({"set-buffer", "-b", "p", "horse\rlarge animal\r"});
  Tmux({"paste-buffer", "-p", "-b", "p", "-t", "t"});
  WaitText(5, "Word:");
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 12), "Word:  horse");
  EXPECT_EQ(p.Text(3, 1, 25), "Definition:  large animal");
  Keys("F2");
  WaitText(12, "Exit Program Now ?");
  Keys("Y");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("horse", "large animal"));
}

// Keys that reach the program in one piece while it waits (quick typing over
// a slow connection) are not taken for keys pressed while it was busy.
TEST_F(E2e, KeysThatArriveTogetherAllEnter) {
  Start("");
  WaitText(2, "Word:");
  Tmux({"send-keys", "-t", "t", "-l", "owl"});
  Keys("Enter");
  WaitText(3, "Definition:");
  Tmux({"send-keys", "-t", "t", "-l", "a night bird"});
  Keys("Enter");
  WaitText(5, "Word:");
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 10), "Word:  owl");
  EXPECT_EQ(p.Text(3, 1, 25), "Definition:  a night bird");
}

TEST_F(E2e, TooSmallTerminalShowsANoticeUntilItGrowsAgain) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("elk", 2);
  Tmux({"resize-window", "-t", "t", "-x", "60", "-y", "20"});
  WaitScreen("the title gone",
             [](const Picture& q) { return q.Text(1).find("NOLK") == std::string::npos; });
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(kPaneCols), "-y",
        std::to_string(kPaneRows)});
  const Picture p = WaitText(1, "DR. NOLK'S ADD WORDS UTILITY");
  WaitText(2, "Word:  elk");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  TypeEchoed("s", 2);
}

// A hangup or termination signal keeps what was typed.
struct EndSignal {
  const char* name;
  int signo;
};
std::ostream& operator<<(std::ostream& os, const EndSignal& s) {
  return os << s.name;
}

class E2eSignal : public E2e, public testing::WithParamInterface<EndSignal> {};

TEST_P(E2eSignal, AppendsPendingEntriesAndEnds) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  EnterEntry(2, "emu", "a big bird");
  const pid_t pid = std::stoi(ReadFile(dir_ / "addwords.pid"));
  ASSERT_EQ(kill(pid, GetParam().signo), 0);
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("dog", "barks") + Line("emu", "a big bird"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eSignal,
                         testing::Values(EndSignal{"SIGTERM", SIGTERM}, EndSignal{"SIGHUP", SIGHUP},
                                         EndSignal{"SIGQUIT", SIGQUIT}),
                         [](const testing::TestParamInfo<EndSignal>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(E2e, ClosingTheWindowKeepsWhatWasTyped) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "gnu", "an antelope");
  Tmux({"kill-server"});  // the window and its terminal are gone
  started_ = false;
  const std::string want = Line("gnu", "an antelope");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (ReadFile(dir_ / "vocab.lst") != want && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), want);
}

// A crash gives the terminal back before the process dies of it.
class E2eCrash : public E2e, public testing::WithParamInterface<EndSignal> {};

TEST_P(E2eCrash, GivesTheTerminalBack) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("yak", 2);
  const pid_t pid = std::stoi(ReadFile(dir_ / "addwords.pid"));
  ASSERT_EQ(kill(pid, GetParam().signo), 0);
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo) << "ended by the signal itself";
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eCrash,
                         testing::Values(EndSignal{"SIGSEGV", SIGSEGV},
                                         EndSignal{"SIGABRT", SIGABRT}),
                         [](const testing::TestParamInfo<EndSignal>& info) {
                           return std::string(info.param.name);
                         });

// The command line, without a terminal.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  const char* says;  // part of what it writes
};
std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
  return os << c.name;
}

class CommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, AnswersAsALinuxProgram) {
  std::vector<std::string> argv = {ADDWORDS_EXE};
  for (const std::string& a : GetParam().args) argv.push_back(a);
  const Output o = Spawn(argv, /*capture_stderr=*/true);
  EXPECT_EQ(o.status, GetParam().exit_code);
  EXPECT_NE(o.out.find(GetParam().says), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(CommandCase{"help", {"--help"}, 0, "Usage: addwords [OPTION]... [FILE]\n"},
                    CommandCase{"version", {"--version"}, 0, "addwords " ADDWORDS_VERSION "\n"},
                    CommandCase{"unknown option",
                                {"-x"},
                                2,
                                "addwords: invalid option -- 'x'\n"
                                "Try 'addwords --help' for more information.\n"},
                    CommandCase{"extra argument",
                                {"list", "more"},
                                2,
                                "addwords: extra operand 'more'\n"
                                "Try 'addwords --help' for more information.\n"},
                    CommandCase{"no terminal", {}, 1, "terminal"}),
    [](const testing::TestParamInfo<CommandCase>& info) {
      return "case" + std::to_string(info.index);
    });

// A terminal type that is unknown, or cannot address the cursor.
struct BadTerm {
  const char* term;
  const char* says;
};
std::ostream& operator<<(std::ostream& os, const BadTerm& t) {
  return os << t.term;
}

class E2eBadTerm : public E2e, public testing::WithParamInterface<BadTerm> {};

TEST_P(E2eBadTerm, SaysSoAndEndsWithExitCode1) {
  Launch("", GetParam().term);
  EXPECT_EQ(WaitExit(), 1);
  const Picture p = Capture();
  EXPECT_NE(p.Text(1).find(GetParam().says), std::string::npos) << p.Dump();
  EXPECT_EQ(ReadFile(dir_ / "stty.after"), ReadFile(dir_ / "stty.before"));
}

INSTANTIATE_TEST_SUITE_P(Terms, E2eBadTerm,
                         testing::Values(BadTerm{"no-such-terminal", "is unknown"},
                                         BadTerm{"dumb", "cannot address the cursor"}),
                         [](const testing::TestParamInfo<BadTerm>& info) {
                           return info.index == 0 ? std::string("Unknown")
                                                  : std::string("NoCursorAddress");
                         });

TEST(CommandLineFiles, AnOptionTouchesNoFile) {
  const fs::path dir = MakeScratch("addwords-cli-");
  ASSERT_FALSE(dir.empty());
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  Spawn({ADDWORDS_EXE, "--bogus"}, true);
  Spawn({ADDWORDS_EXE}, true);
  fs::current_path(old);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
