// The built addwords in the terminals and shells people have: an 80x24
// window, a window too small for it, NO_COLOR, a job-control stop, a locale
// that is not UTF-8, the shell's prompt after an end, and a list named on
// the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "latin1_locale.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace {

using namespace e2e;

// A row of the screen as a literal, filled up with spaces to 80 glyphs.
std::string Row80(const std::string& text) {
  size_t glyphs = 0;
  for (char c : text) glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return text + std::string(glyphs < 80 ? 80 - glyphs : 0, ' ');
}

// Rows from..from+rows.size()-1 of the pane's first 80 columns are `rows`.
testing::AssertionResult ShowsRows(const Picture& p, int from,
                                   const std::vector<std::string>& rows) {
  std::string faults;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int y = from + static_cast<int>(i);
    const std::string shown = p.Text(y, 1, 80);
    if (shown != Row80(rows[i]))
      faults += "\n  row " + std::to_string(y) + " shows |" + shown + "|\n         wants |" +
                Row80(rows[i]) + "|";
  }
  if (faults.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << faults << "\nthe pane:\n" << p.Dump();
}

const std::string kKeyBar = "  F1 help  F2 save  ESC quit";

// A process's state letter from /proc (R, S, T for stopped, ...).
char ProcessState(pid_t pid) {
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

bool WaitUntil(const std::function<bool()>& ok) {
  return support::WaitFor(ok, kPatience);
}

// --- a window of 80x24 ---

class TwentyFourRows : public E2e {
 protected:
  void StartOn80x24(std::optional<std::string> vocab = "") {
    Run run;
    run.vocab = std::move(vocab);
    run.cols = 80;
    run.rows = 24;
    Launch(run);
    WaitText(24, "ESC quit");
  }
};

TEST_F(TwentyFourRows, ShowTheMainScreenWithoutItsTitleRow) {
  StartOn80x24();
  const Picture p = WaitText(1, "Word:");
  std::vector<std::string> rows(24, "");
  rows[0] = "Word:";
  rows[23] = kKeyBar;
  EXPECT_TRUE(ShowsRows(p, 1, rows));
  EXPECT_EQ(p.At(1, 1).bg, Pc(1)) << "the work window's blue on the first row";
  EXPECT_EQ(p.At(1, 1).fg, Pc(15));
  EXPECT_EQ(p.At(1, 24).bg, Pc(3)) << "the key bar on the last row";
  EXPECT_EQ(p.At(3, 24).fg, Pc(4)) << "F1 in red";
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 8);
  EXPECT_EQ(c.y, 1);
  EXPECT_TRUE(c.visible);
}

TEST_F(TwentyFourRows, ShowTheHelpPanelOneRowUp) {
  StartOn80x24();
  WaitText(1, "Word:");
  TypeEchoed("ab", 1);
  Keys("F1");
  Picture p = WaitText(5, "HELP");
  // clang-format off
  EXPECT_TRUE(ShowsRows(p, 1, {
      "Word:  ab",
      "",
      "",
      "                   ╔═══════════════════════════════════════╗",
      "                   ║                 HELP                  ║",
      "                   ║───────────────────────────────────────║",
      "                   ║                                       ║",
      "                   ║ Each word is limited to 25 characters ║",
      "                   ║ Definitions  limited to 65 characters ║",
      "                   ║                                       ║",
      "                   ║                                       ║",
      "                   ║   Bell rings if limits are exceeded   ║",
      "                   ║                   or                  ║",
      "                   ║   Word already in the current list    ║",
      "                   ║                                       ║",
      "                   ║                                       ║",
      "                   ║  300 new words/def entries maximum    ║",
      "                   ║                                       ║",
      "                   ╚═══════════════════════════════════════╝",
      "",
      "",
      "",
      "",
      kKeyBar,
  }));
  // clang-format on
  EXPECT_EQ(p.At(20, 4).fg, Pc(4));
  EXPECT_EQ(p.At(30, 8).fg, Pc(5));
  EXPECT_FALSE(CursorNow().visible);
  Keys("x");  // closes the panel and is not typed
  p = WaitScreen("the help panel gone",
                 [](const Picture& q) { return q.Text(5).find("HELP") == std::string::npos; });
  EXPECT_TRUE(ShowsRows(p, 1, {"Word:  ab", "", "", "", ""}));
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 1);
}

TEST_F(TwentyFourRows, ShowASavesPopUpsAndTheKeyBar) {
  StartOn80x24();
  WaitText(1, "Word:");
  EnterEntry(1, "owl", "a night bird");
  Keys("Escape");
  Picture p = WaitText(11, "Save Words Before Exit ?");
  // clang-format off
  EXPECT_TRUE(ShowsRows(p, 1, {
      "Word:  owl",
      "Definition:  a night bird",
      "",
      "Word:",
      "",
      "",
      "",
      "",
      "                     ╔═══════════════════════════════════╗",
      "                     ║                                   ║",
      "                     ║  Save Words Before Exit ?  (Y/N)  ║",
      "                     ║                                   ║",
      "                     ╚═══════════════════════════════════╝",
  }));
  EXPECT_TRUE(ShowsRows(p, 24, {kKeyBar}));
  Keys("y");
  p = WaitText(11, "New Word(s) Saved !");
  EXPECT_TRUE(ShowsRows(p, 9, {
      "                     ╔══╔═════════════════════════════╗══╗",
      "                     ║  ║                             ║  ║",
      "                     ║  ║     New Word(s) Saved !     ║  ║",
      "                     ║  ║                             ║  ║",
      "                     ╚══╚═════════════════════════════╝══╝",
  }));
  p = WaitText(11, "Exit Program Now ?  (Y/N)");
  EXPECT_TRUE(ShowsRows(p, 8, {
      "                        ╔═════════════════════════════╗",
      "                     ╔══║                             ║══╗",
      "                     ║  ║                             ║  ║",
      "                     ║  ║  Exit Program Now ?  (Y/N)  ║  ║",
      "                     ║  ║                             ║  ║",
      "                     ╚══║                             ║══╝",
      "                        ╚═════════════════════════════╝",
  }));
  // clang-format on
  EXPECT_TRUE(ShowsRows(p, 24, {kKeyBar}));
  EXPECT_EQ(p.At(1, 24).bg, Pc(3));
  Keys("y");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("owl", "a night bird"));
  ExpectTerminalGivenBack();
}

// --- a window too small ---

TEST_F(E2e, KeysTypedUnderTheSizeNoticeAreRefusedAndDropped) {
  Run run;
  run.cols = 79;
  run.rows = 24;
  Launch(run);
  const Picture p = WaitText(12, "addwords needs a terminal of at least 80x24 (now 79x24)");
  EXPECT_EQ(p.Text(1, 1, 79), std::string(79, ' ')) << "no picture behind the notice";
  int rings = Rings();
  for (const char* key : {"a", "b", "Enter", "F1", "Escape"}) {
    Keys(key);
    EXPECT_TRUE(WaitUntil([&] { return Rings() > rings; })) << key << " rang no bell";
    rings = Rings();
  }
  pane_->Resize(80, 24);
  const Picture q = WaitText(24, "ESC quit");
  std::vector<std::string> rows(24, "");
  rows[0] = "Word:";
  rows[23] = kKeyBar;
  EXPECT_TRUE(ShowsRows(q, 1, rows)) << "nothing typed, no help panel, no question";
  EXPECT_EQ(CursorNow().x, 8);
  TypeEchoed("c", 1);
  EXPECT_EQ(Rings(), rings) << "no bell once the screen is shown";
}

// --- the end of a run, and the shell's prompt after it ---

class PromptAfterTheEnd : public E2e, public testing::WithParamInterface<int> {};

TEST_P(PromptAfterTheEnd, BeginsOnALineOfItsOwnBelowThePicture) {
  Run run;
  run.vocab = std::nullopt;
  run.cols = 80;
  run.rows = GetParam();
  run.how.prompt = true;
  Launch(run);
  EXPECT_EQ(WaitExit(), 66);
  const Picture p = WaitScreen("the prompt", [](const Picture& q) {
    for (int y = 1; y <= kPaneRows; ++y)
      if (q.Text(y, 1, 2) == "$ ") return true;
    return false;
  });
  int message = 0, key_bar = 0;
  for (int y = 1; y <= GetParam(); ++y) {
    if (p.Text(y).find("VOCAB.LST not found") != std::string::npos) message = y;
    if (p.Text(y).find("ESC quit") != std::string::npos) key_bar = y;
  }
  ASSERT_GT(key_bar, 0) << p.Dump();
  // The reason on standard error, on the line below the picture, then the
  // prompt: on a terminal of 25 rows the picture's top rows scroll away.
  EXPECT_EQ(p.Text(key_bar + 1, 1, 46), "addwords: vocab.lst: No such file or directory")
      << p.Dump();
  if (GetParam() > 26) {
    ASSERT_GT(message, 0) << p.Dump();
    EXPECT_EQ(p.Text(message, 1, 80), Row80(" VOCAB.LST not found...Program aborted."));
    EXPECT_EQ(key_bar - message, 23) << "the picture whole";
  }
  const Cursor c = CursorNow();
  EXPECT_EQ(c.y, key_bar + 2) << p.Dump();
  EXPECT_EQ(p.Text(c.y, 1, 2), "$ ");
  EXPECT_EQ(c.x, 3);
}

// A window with rows to spare, and one the picture fills (it scrolls up a
// row to make room).
INSTANTIATE_TEST_SUITE_P(Rows, PromptAfterTheEnd, testing::Values(30, 25),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Rows";
                         });

// --- NO_COLOR ---

struct NoColorCase {
  const char* name;
  const char* value;
  bool monochrome;
};
std::ostream& operator<<(std::ostream& os, const NoColorCase& c) {
  return os << c.name;
}

class NoColor : public E2e, public testing::WithParamInterface<NoColorCase> {};

TEST_P(NoColor, SetAndNotEmptyGivesTheMonochromeScreen) {
  Run run;
  run.env = {std::string("NO_COLOR=") + GetParam().value};
  Launch(run);
  WaitText(25, "ESC quit");
  Keys("F1");
  const Picture p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.Text(5, 20, 21), "╔═");
  if (!GetParam().monochrome) {
    EXPECT_EQ(p.At(26, 1).bg, Pc(3));
    EXPECT_EQ(p.At(20, 5).fg, Pc(4));
    return;
  }
  for (int y = 1; y <= 25 && !HasFailure(); ++y) {
    for (int x = 1; x <= 80 && !HasFailure(); ++x) {
      EXPECT_EQ(p.At(x, y).fg, Color{}) << "column " << x << ", row " << y;
      EXPECT_EQ(p.At(x, y).bg, Color{}) << "column " << x << ", row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, NoColor,
                         testing::Values(NoColorCase{"Set", "1", true},
                                         NoColorCase{"SetToAWord", "yes please", true},
                                         NoColorCase{"Empty", "", false}),
                         support::ByName());

// --- job control ---

// Stopped from outside (kill -TSTP) and brought back by the shell's fg,
// which continues it: the stop leaves the alternate screen, the continue
// comes back to it.
TEST_F(E2e, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  Run run;
  run.how.job_control = true;
  Launch(run);
  WaitText(25, "ESC quit");
  WaitText(2, "Word:");
  TypeEchoed("ab", 2);
  const std::string before = pane_->SttyBefore();
  const std::string tty = PaneTty();
  const auto stty_now = [&] { return support::Run({"stty", "-F", tty, "-g"}).out; };
  ASSERT_FALSE(before.empty());
  EXPECT_NE(stty_now(), before) << "raw while it runs";
  const pid_t pid = pane_->ProgramPid();

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(WaitUntil([&] { return !pane_->SttyStopped().empty(); }));
  EXPECT_EQ(ProcessState(pid), 'T');
  EXPECT_EQ(pane_->SttyStopped(), before) << "the settings as they were, while stopped";
  EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 0);
  EXPECT_EQ(PaneFlag("keypad_flag"), 0);
  EXPECT_TRUE(CursorNow().visible);
  // Off the alternate screen: the shell's own screen, with its report.
  Picture p = WaitScreen("the shell's report", [](const Picture& q) {
    for (int y = 1; y <= q.rows(); ++y)
      if (q.Text(y).find("Stopped") != std::string::npos) return true;
    return false;
  });
  for (int y = 1; y <= p.rows(); ++y) {
    EXPECT_EQ(p.Text(y).find("DR. NOLK'S ADD WORDS UTILITY"), std::string::npos) << p.Dump();
    EXPECT_EQ(p.Text(y).find(kKeyBar), std::string::npos) << p.Dump();
  }

  pane_->Continue();
  p = WaitScreen("the screen painted again", [](const Picture& q) {
    return q.Text(1).find("DR. NOLK'S ADD WORDS UTILITY") != std::string::npos;
  });
  for (int y = 1; y <= p.rows(); ++y)
    EXPECT_EQ(p.Text(y).find("Stopped"), std::string::npos) << "back on the alternate screen";
  EXPECT_NE(ProcessState(pid), 'T');
  EXPECT_EQ(p.Text(2, 1, 10), "Word:  ab ");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  EXPECT_NE(stty_now(), before) << "raw again";
  EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 1);
  TypeEchoed("c", 2);

  Keys("Escape");
  WaitText(12, "Save Words Before Exit ?");
  Keys("n");
  EXPECT_EQ(WaitExit(), 0);
  ExpectTerminalGivenBack();
}

TEST_F(E2e, CtrlZTypedIsAKeyNotAStop) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("ab", 2);
  const int rings = Rings();
  Keys("C-z");
  // A key of no class: the error bell, and nothing entered; the program goes
  // on once the bell's pause is over (keys typed during it are not kept).
  EXPECT_TRUE(support::WaitFor([&] { return Rings() > rings; }, kPatience));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  TypeEchoed("c", 2);
  EXPECT_EQ(Capture().Text(2, 1, 10), "Word:  abc");
  EXPECT_NE(ProcessState(pane_->ProgramPid()), 'T');
}

// --- other locales ---

struct LineDrawingCase {
  const char* term;
  bool colour;
};
std::ostream& operator<<(std::ostream& os, const LineDrawingCase& c) {
  return os << c.term;
}

class LineDrawing : public E2e, public testing::WithParamInterface<LineDrawingCase> {};

TEST_P(LineDrawing, ComesFromTheTerminalsAlternateSetInTheCLocale) {
  Start("", GetParam().term, "C");
  WaitText(2, "Word:");
  Keys("F1");
  const Picture p = WaitText(6, "HELP");
  // The double lines of the panel in the single lines the terminal has.
  EXPECT_EQ(p.Text(5, 20, 22), "┌──");
  EXPECT_EQ(p.Text(5, 58, 60), "──┐");
  EXPECT_EQ(p.Text(7, 20, 22), "│──");
  EXPECT_EQ(p.Text(9, 20, 60), "│ Each word is limited to 25 characters │");
  EXPECT_EQ(p.Text(20, 20, 22), "└──");
  EXPECT_EQ(p.Text(20, 58, 60), "──┘");
  if (GetParam().colour) {
    EXPECT_EQ(p.At(20, 5).fg, Pc(4));
  }
  Keys("x");
  WaitScreen("the help panel gone",
             [](const Picture& q) { return q.Text(6).find("HELP") == std::string::npos; });
  TypeEchoed("quoth", 2);  // letters are letters again after the line drawing
  // The end: the terminal's strings go without their padding marks (vt100's
  // sgr0 and clear have some), which would otherwise show as text.
  Keys("Escape");
  WaitText(12, "Save Words Before Exit ?");
  Keys("n");
  EXPECT_EQ(WaitExit(), 0);
  const Picture end = Capture();
  for (int y = 1; y <= kPaneRows; ++y) EXPECT_EQ(end.Text(y).find("$<"), std::string::npos) << y;
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Terms, LineDrawing,
                         testing::Values(LineDrawingCase{"vt100", false},
                                         LineDrawingCase{"xterm-256color", true}),
                         support::ByPrinting());

// Typed in ISO-8859-1, é is one byte, E9h; the PC has it as 82h.
TEST_F(E2e, TypedBytesAreTheLocalesCharacters) {
  const fs::path locales = dir_ / "locales";
  if (!MakeLatin1Locale(locales))
    GTEST_SKIP() << "no locale sources to build an ISO-8859-1 locale from";
  Run run;
  run.locale = "en_US.ISO-8859-1";
  run.env = {"LOCPATH=" + locales.string()};
  Launch(run);
  WaitText(25, "ESC quit");
  TypeEchoed("caf", 2);
  pane_->SendKeys({"-H", "e9", "a4"});  // é, and ¤, which the PC has not: the error bell
  WaitScreen("the error bell", [&](const Picture&) { return Rings() == 1; });
  // Keys that come during the error bell (0.4 s) are lost, as on the PC.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Keys("Enter");
  WaitText(3, "Definition:");
  TypeEchoed("coffee", 3);
  Keys("Enter");
  WaitText(5, "Word:");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("caf\x82", "coffee"));
}

// --- the list named on the command line ---

struct ListArgCase {
  const char* name;
  std::vector<std::string> args;
  std::string file;  // where the list is, in the scratch folder
};
std::ostream& operator<<(std::ostream& os, const ListArgCase& c) {
  return os << c.name;
}

class ListArgument : public E2e, public testing::WithParamInterface<ListArgCase> {};

TEST_P(ListArgument, NamesTheListToUse) {
  const ListArgCase& c = GetParam();
  fs::create_directories((dir_ / c.file).parent_path());
  support::WriteBytes(dir_ / c.file, Line("dog", "barks"));
  Run run;
  run.vocab = std::nullopt;
  run.how.args = c.args;
  Launch(run);
  WaitText(25, "ESC quit");
  WaitText(2, "Word:");
  TypeEchoed("dog", 2);
  Keys("Enter");
  WaitText(3, "Already Present at Line #1...Please Try Another!");
  WaitText(4, "Word:");
  EnterEntry(4, "emu", "a big bird");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / c.file), Line("dog", "barks") + Line("emu", "a big bird"));
  EXPECT_FALSE(fs::exists(dir_ / "vocab.lst"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ListArgument,
    testing::Values(ListArgCase{"PathIntoAFolder", {"words/my list.txt"}, "words/my list.txt"},
                    ListArgCase{"NameWithADashAfterDoubleDash", {"--", "-new.lst"}, "-new.lst"},
                    ListArgCase{"BareNameMatchedWithoutCase", {"french.lst"}, "FRENCH.LST"}),
    support::ByName());

TEST_F(E2e, AListPathIsTakenWithItsCaseAsWritten) {
  fs::create_directory(dir_ / "words");
  support::WriteBytes(dir_ / "words" / "list.txt", Line("dog", "barks"));
  Run run;
  run.vocab = std::nullopt;
  run.how.args = {"words/LIST.TXT"};
  Launch(run);
  EXPECT_EQ(WaitExit(), 66);
  EXPECT_EQ(Capture().Text(2, 1, 39), " VOCAB.LST not found...Program aborted.");
  EXPECT_EQ(ReadBytes(dir_ / "words" / "list.txt"), Line("dog", "barks"));
}

// --- the command line's own answers ---

TEST(CommandLineAnswers, VersionGivesTheCopyrightAndTheLicence) {
  const support::Output o = support::Run({ADDWORDS_EXE, "-V"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "addwords " ADDWORDS_VERSION
                   "\n"
                   "Copyright (C) 2026 the addwords developers\n"
                   "License: MIT <https://opensource.org/licenses/MIT>\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n");
}

// --help's key lines and options share one column, and it ends by pointing
// to the manual page.
TEST(CommandLineAnswers, HelpAlignsItsLinesAndEndsWithThePointerToTheManual) {
  const support::Output o = support::Run({ADDWORDS_EXE, "--help"});
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0; at < o.out.size();) {
    const size_t end = o.out.find('\n', at);
    lines.push_back(o.out.substr(at, end - at));
    at = end == std::string::npos ? o.out.size() : end + 1;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "in the manual page: man addwords");
  int columns = 0;
  for (const std::string& line : lines) {
    // The lines of keys and options; not the usage's further forms.
    if (line.rfind("  ", 0) != 0 || line.rfind("  or:  ", 0) == 0) continue;
    ++columns;
    // The text after the gap that follows the key or the option (a long
    // option alone is indented further), or a description's second line.
    const size_t first = line.find_first_not_of(' ');
    const size_t text = first == 25 ? first : line.find_first_not_of(' ', line.find("  ", first));
    EXPECT_EQ(text, 25u) << line;
  }
  EXPECT_GE(columns, 6) << o.out;
}

// An answer that cannot be written says why, as GNU programs do.
class CommandLineWriteError : public testing::TestWithParam<std::string> {};

TEST_P(CommandLineWriteError, ToAFullOutputSaysSoWithStatus1) {
  const support::Output o = support::Run(
      {"sh", "-c", "\"$0\" \"$1\" > /dev/full", ADDWORDS_EXE, GetParam()}, /*capture_stderr=*/true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "addwords: write error: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, CommandLineWriteError, testing::Values("--help", "--version"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param == "--help" ? std::string("Help")
                                                         : std::string("Version");
                         });

struct RefusedArgs {
  const char* name;
  std::vector<std::string> args;
  const char* first_line;
};
std::ostream& operator<<(std::ostream& os, const RefusedArgs& c) {
  return os << c.name;
}

class CommandLineRefuses : public testing::TestWithParam<RefusedArgs> {};

TEST_P(CommandLineRefuses, WithGetoptsWordsAndStatus2) {
  std::vector<std::string> argv = {ADDWORDS_EXE};
  for (const std::string& a : GetParam().args) argv.push_back(a);
  const support::Output out_only = support::Run(argv);
  EXPECT_EQ(out_only.status, 2);
  EXPECT_EQ(out_only.out, "") << "nothing on standard output";
  const support::Output both = support::Run(argv, /*capture_stderr=*/true);
  EXPECT_EQ(both.out,
            std::string(GetParam().first_line) + "\nTry 'addwords --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefuses,
    testing::Values(
        RefusedArgs{"UnknownLong", {"--x"}, "addwords: unrecognized option '--x'"},
        RefusedArgs{"UnknownShort", {"-x"}, "addwords: invalid option -- 'x'"},
        RefusedArgs{"DashedNameWithoutDoubleDash", {"-old.lst"}, "addwords: invalid option -- 'o'"},
        RefusedArgs{"TwoFiles", {"a.lst", "b.lst"}, "addwords: extra operand 'b.lst'"},
        RefusedArgs{"TwoModes",
                    {"--export", "--find=dog"},
                    "addwords: options '--export' and '--find' cannot be used together"},
        RefusedArgs{"AModeWithoutItsArgument",
                    {"--import"},
                    "addwords: option '--import' requires an argument"}),
    support::ByName());

}  // namespace
