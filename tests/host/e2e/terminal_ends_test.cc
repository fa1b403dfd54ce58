// The terminal as the user left it: the alternate screen of full-screen
// programs (the shell's lines back after a quit, a last picture written
// below them), a terminal without one, monochrome in reverse video, and the
// size notice in a small window.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "e2e_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace e2e;

// What the shell has written before the program starts.
const std::string kShellLines = "printf 'first line of the shell\\nsecond line of the shell\\n'\n";
const std::string kFirstShellLine = "first line of the shell";
const std::string kSecondShellLine = "second line of the shell";

// The first row (from 1) whose text holds `text`, or 0.
int RowWith(const Picture& p, const std::string& text) {
  for (int y = 1; y <= p.rows(); ++y)
    if (p.Text(y).find(text) != std::string::npos) return y;
  return 0;
}

class AltScreen : public E2e {
 protected:
  // Waits for the shell's "$ " after the end; gives the picture then.
  Picture AfterTheEnd() {
    return WaitScreen("the prompt", [](const Picture& q) {
      for (int y = 1; y <= q.rows(); ++y)
        if (q.Text(y, 1, 2) == "$ ") return true;
      return false;
    });
  }
};

// --- the quit that clears the screen: the shell's lines come back ---

class QuitGivesBackTheShellsLines : public AltScreen, public testing::WithParamInterface<bool> {};

TEST_P(QuitGivesBackTheShellsLines, AsTheyWereWithThePromptBelowThem) {
  const bool stop_first = GetParam();
  run_setup_ = kShellLines;
  Run run;
  run.cols = 80;
  run.rows = 25;
  run.how.prompt = true;
  run.how.job_control = stop_first;
  Launch(run);
  Picture p = WaitText(25, "ESC quit");
  EXPECT_EQ(RowWith(p, kFirstShellLine), 0) << "the program's own screen\n" << p.Dump();
  if (stop_first) {
    // The stop leaves the alternate screen: the shell's lines show, and the
    // shell's report below them; the continue comes back to it.
    ASSERT_EQ(kill(pane_->ProgramPid(), SIGTSTP), 0);
    ASSERT_TRUE(support::WaitFor([&] { return !pane_->SttyStopped().empty(); }, kPatience));
    p = WaitScreen("the shell's screen while stopped",
                   [](const Picture& q) { return RowWith(q, "ESC quit") == 0; });
    EXPECT_EQ(p.Text(1, 1, 23), kFirstShellLine) << p.Dump();
    EXPECT_EQ(p.Text(2, 1, 24), kSecondShellLine) << p.Dump();
    EXPECT_EQ(RowWith(p, "DR. NOLK'S ADD WORDS UTILITY"), 0) << p.Dump();
    pane_->Continue();
    p = WaitText(25, "ESC quit");
    EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
    EXPECT_EQ(RowWith(p, kFirstShellLine), 0) << p.Dump();
  }
  Keys("Escape");
  WaitText(12, "Save Words Before Exit ?");
  Keys("n");
  EXPECT_EQ(WaitExit(), 0);
  p = AfterTheEnd();
  EXPECT_EQ(p.Text(1, 1, 23), kFirstShellLine) << p.Dump();
  EXPECT_EQ(p.Text(2, 1, 24), kSecondShellLine) << p.Dump();
  EXPECT_EQ(RowWith(p, "ESC quit"), 0) << "nothing of the program's screen\n" << p.Dump();
  const int prompt = RowWith(p, "$ ");
  EXPECT_GE(prompt, 3) << p.Dump();
  if (!stop_first) {
    EXPECT_EQ(prompt, 3) << "on the row where the program started\n" << p.Dump();
  }
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitGivesBackTheShellsLines, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("AfterAStopAndAContinue")
                                             : std::string("AtOnce");
                         });

// --- the ends that keep their last picture ---

struct PictureEnd {
  const char* name;
  bool ctrl_c;  // else the not-found end
  int cols, rows;
};
std::ostream& operator<<(std::ostream& os, const PictureEnd& c) {
  return os << c.name;
}

class LastPictureBelowTheShellsLines : public AltScreen,
                                       public testing::WithParamInterface<PictureEnd> {};

TEST_P(LastPictureBelowTheShellsLines, WithThePromptBelowIt) {
  const PictureEnd& c = GetParam();
  run_setup_ = kShellLines;
  Run run;
  run.cols = c.cols;
  run.rows = c.rows;
  run.how.prompt = true;
  if (!c.ctrl_c) run.vocab = std::nullopt;
  Launch(run);
  if (c.ctrl_c) {
    WaitText(std::min(c.rows, 25), "ESC quit");
    Keys("C-c");
  }
  EXPECT_EQ(WaitExit(), c.ctrl_c ? 255 : 66);
  const Picture p = AfterTheEnd();
  const int key_bar = RowWith(p, "  F1 help  F2 save  ESC quit");
  ASSERT_GT(key_bar, 0) << p.Dump();
  EXPECT_EQ(p.At(1, key_bar).bg, Pc(3)) << "in its colours";
  // The reason on standard error (the not-found end), then the prompt.
  int below = key_bar + 1;
  if (!c.ctrl_c) {
    EXPECT_EQ(p.Text(below++, 1, 46), "addwords: vocab.lst: No such file or directory") << p.Dump();
  }
  EXPECT_EQ(p.Text(below, 1, 2), "$ ") << p.Dump();
  EXPECT_EQ(RowWith(p, "$ "), below) << p.Dump();
  // The picture's top row, and above it the shell's lines where the window
  // has room for them all; where it has not, they have scrolled up.
  const int top = key_bar - 24;
  const std::string second_row = c.ctrl_c ? "Word:  ^C" : " VOCAB.LST not found...Program aborted.";
  if (top + 1 >= 1) {
    EXPECT_EQ(p.Text(top + 1, 1, static_cast<int>(second_row.size())), second_row) << p.Dump();
  }
  if (top >= 1) {
    EXPECT_EQ(p.Text(top, 26, 53), "DR. NOLK'S ADD WORDS UTILITY") << p.Dump();
  }
  if (top >= 3) {
    EXPECT_EQ(top, 3) << p.Dump();
    EXPECT_EQ(p.Text(1, 1, 23), kFirstShellLine) << p.Dump();
    EXPECT_EQ(p.Text(2, 1, 24), kSecondShellLine) << p.Dump();
  } else {
    EXPECT_EQ(RowWith(p, kSecondShellLine), 0) << "scrolled away\n" << p.Dump();
  }
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Ends, LastPictureBelowTheShellsLines,
                         testing::Values(PictureEnd{"NotFoundAt80x25", false, 80, 25},
                                         PictureEnd{"NotFoundAt80x24", false, 80, 24},
                                         PictureEnd{"NotFoundAt100x40", false, 100, 40},
                                         PictureEnd{"CtrlCAt80x25", true, 80, 25},
                                         PictureEnd{"CtrlCAt80x24", true, 80, 24},
                                         PictureEnd{"CtrlCAt100x40", true, 100, 40}),
                         support::ByName());

// --- a terminal without an alternate screen: as before ---

TEST_F(AltScreen, ATerminalWithoutOneKeepsThePictureWhereItWasDrawn) {
  run_setup_ = kShellLines;
  Run run;
  run.term = "vt100";  // no smcup
  run.vocab = std::nullopt;
  run.how.prompt = true;
  Launch(run);
  EXPECT_EQ(WaitExit(), 66);
  const Picture p = AfterTheEnd();
  // The screen was cleared at the start: the picture from the top row on.
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY") << p.Dump();
  EXPECT_EQ(p.Text(2, 1, 39), " VOCAB.LST not found...Program aborted.") << p.Dump();
  EXPECT_EQ(RowWith(p, kFirstShellLine), 0) << p.Dump();
  EXPECT_EQ(p.Text(26, 1, 46), "addwords: vocab.lst: No such file or directory") << p.Dump();
  EXPECT_EQ(p.Text(27, 1, 2), "$ ") << p.Dump();
  ExpectTerminalGivenBack();
}

// --- the reason a list cannot be opened ---

TEST_F(E2e, AListThatIsAFolderSaysSo) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_ / "vocab.lst"));
  stderr_to_file_ = true;
  Run run;
  run.vocab = std::nullopt;
  Launch(run);
  EXPECT_EQ(WaitExit(), 66);
  EXPECT_EQ(pane_->StdErr(), "addwords: vocab.lst: Is a directory\n");
  EXPECT_EQ(Capture().Text(2, 1, 39), " VOCAB.LST not found...Program aborted.");
  ExpectTerminalGivenBack();
}

// --- monochrome: the bars in reverse video ---

struct MonoCase {
  const char* name;
  std::string term;
  std::vector<std::string> env;
};
std::ostream& operator<<(std::ostream& os, const MonoCase& c) {
  return os << c.name;
}

class Monochrome : public E2e, public testing::WithParamInterface<MonoCase> {};

TEST_P(Monochrome, ShowsTheBarsAndTheDarkTextOfPopUpsReversed) {
  Run run;
  run.term = GetParam().term;
  run.env = GetParam().env;
  Launch(run);
  WaitText(25, "ESC quit");
  Picture p = WaitText(2, "Word:");  // the prompt comes after the bars
  for (int x : {1, 26, 53, 80}) {
    EXPECT_TRUE(p.At(x, 1).reverse) << "title bar, column " << x << "\n" << p.Dump();
    EXPECT_TRUE(p.At(x, 25).reverse) << "key bar, column " << x;
  }
  EXPECT_TRUE(p.At(3, 25).reverse) << "F1, red on cyan";
  EXPECT_FALSE(p.At(1, 2).reverse) << "the prompt, white on blue";
  EXPECT_TRUE(p.At(1, 2).bold) << "white stays bright";
  EXPECT_EQ(p.At(1, 1).fg, Color{});
  EXPECT_EQ(p.At(1, 1).bg, Color{});
  // The saved notice: black on magenta.
  EnterEntry(2, "emu", "a big bird");
  Keys("F2");
  p = WaitText(12, "New Word(s) Saved !");
  const int x = static_cast<int>(p.Text(12).find("New Word(s)"));
  EXPECT_TRUE(p.At(x + 1, 12).reverse) << p.Dump();
  p = WaitText(12, "Exit Program Now ?");
  const int y = static_cast<int>(p.Text(12).find("Exit Program"));
  EXPECT_FALSE(p.At(y + 1, 12).reverse) << "white on cyan";
  Keys("y");
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Monochrome,
                         testing::Values(MonoCase{"NoColor", "xterm-256color", {"NO_COLOR=1"}},
                                         MonoCase{"MonoTerminal", "xterm-mono", {}}),
                         support::ByName());

// --- the size notice in a small window ---

struct NoticeCase {
  const char* name;
  int cols, rows;
  std::vector<std::string> lines;  // from the row `top` on
  int top;
};
std::ostream& operator<<(std::ostream& os, const NoticeCase& c) {
  return os << c.name;
}

class SizeNotice : public E2e, public testing::WithParamInterface<NoticeCase> {};

TEST_P(SizeNotice, ShowsWholeInTheWindow) {
  const NoticeCase& c = GetParam();
  Run run;
  run.cols = c.cols;
  run.rows = c.rows;
  Launch(run);
  const Picture p = WaitText(c.top + static_cast<int>(c.lines.size()) - 1, c.lines.back());
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const int y = c.top + static_cast<int>(i);
    const std::string& line = c.lines[i];
    const int left = (c.cols - static_cast<int>(line.size())) / 2;
    EXPECT_EQ(p.Text(y, 1, c.cols),
              std::string(left, ' ') + line + std::string(c.cols - left - line.size(), ' '))
        << p.Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SizeNotice,
    testing::Values(
        NoticeCase{"ThirtyByEight",
                   30,
                   8,
                   {"addwords needs a terminal of", "at least 80x24 (now 30x8)"},
                   4},
        NoticeCase{
            "SixtyByTen", 60, 10, {"addwords needs a terminal of at least 80x24 (now 60x10)"}, 5}),
    support::ByName());

}  // namespace
