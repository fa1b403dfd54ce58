// The built addwords in a real terminal: each test starts its own tmux
// server with one 100x30 pane, types into it one key at a time as a person
// would, waits for the echo, and reads the screen and its colours back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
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
  Start("", support::Run({"infocmp", "tmux-256color"}).status == 0 ? "tmux-256color"
                                                                   : "screen-256color");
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
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("cat", "a small animal"));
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

// A list written on Linux: its lines end with LF alone. A word in it is
// refused at its line, a short word counts as padded, and a save writes LF
// lines after a last line that had no line end.
TEST_F(E2e, AListOfLfLinesIsReadByItsLinesAndAppendedInKind) {
  Start("ant\ndog barks\nemu");
  WaitText(2, "Word:");
  TypeEchoed("emu", 2);
  Keys("Enter");
  WaitText(3, "Already Present at Line #3...Please Try Another!");
  WaitText(4, "Word:");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the bell's pause
  EnterEntry(4, "cat", "a small animal");
  TypeEchoed("cat", 7);
  Keys("Enter");
  WaitText(8, "Already Present at Line #4...Please Try Another!");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), "ant\ndog barks\nemu\n" + std::string("cat") +
                                               std::string(22, ' ') + "a small animal\n");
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
  os << k.name << " (send-keys";
  for (const std::string& a : k.send_keys_args) os << " " << a;
  return os << ")";
}

class E2eYesKey : public E2e, public testing::WithParamInterface<YesKey> {};

TEST_P(E2eYesKey, ModifiedFunctionKeyAnswersTheQuestionsWithYes) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "owl", "a night bird");
  auto press = [&] { pane_->SendKeys(GetParam().send_keys_args); };
  Keys("Escape");
  WaitText(12, "Save Words Before Exit ?");
  press();
  WaitText(12, "Exit Program Now ?");
  press();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("owl", "a night bird"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eYesKey,
                         testing::Values(YesKey{"KeyName", {"S-F6"}},
                                         YesKey{"RawBytes",
                                                {"-H", "1b", "5b", "31", "37", "3b", "32", "7e"}}),
                         support::ByName());

// Ctrl+C typed, or an interrupt signal from outside, is Ctrl+Break; the
// pending entries are appended before the end.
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
  EnterEntry(2, "emu", "a big bird");
  TypeEchoed("do", 5);
  if (GetParam().signal) {
    ASSERT_EQ(kill(pane_->ProgramPid(), SIGINT), 0);
  } else {
    Keys("C-c");
  }
  EXPECT_EQ(WaitExit(), 255);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(5, 1, 11), "Word:  do^C");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  // The shell goes on below the picture, not on the row after "^C".
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 26);
  // The pending entry is appended first (the word being typed is not one).
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("dog", "barks") + Line("emu", "a big bird"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eBreak,
                         testing::Values(BreakWay{"CtrlC", false}, BreakWay{"SIGINT", true}),
                         support::ByName());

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
  pane_->SendKeys({"-R"});  // resets the pane: blank, modes off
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
  EXPECT_EQ(WaitExit(), 66);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 39), " VOCAB.LST not found...Program aborted.");
  // Once the terminal is given back, the reason on the line below the picture.
  EXPECT_EQ(p.Text(26, 1, 46), "addwords: vocab.lst: No such file or directory");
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
  pane_->Paste("horse\rlarge animal\r");
  WaitText(5, "Word:");
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 12), "Word:  horse");
  EXPECT_EQ(p.Text(3, 1, 25), "Definition:  large animal");
  EXPECT_EQ(ExitByF2("Y"), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("horse", "large animal"));
}

// Rows of a spreadsheet's two columns, pasted: each row an entry, a word
// already in the list refused with its row, and the paste going on.
TEST_F(E2e, PastedSpreadsheetRowsAreEntriesPastADuplicate) {
  Start(Line("Hund", "dog"));
  WaitText(2, "Word:");
  // (tmux pastes each line end as a CR.)
  pane_->Paste("Katze\tcat\tdie\nhund\tdog again\nMaus\tmouse\n");
  WaitText(10, "Word:");
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 12), "Word:  Katze");
  EXPECT_EQ(p.Text(3, 1, 16), "Definition:  cat");
  EXPECT_EQ(p.Text(5, 1, 11), "Word:  hund");
  EXPECT_EQ(p.Text(6, 1, 63), "               Already Present at Line #1...Please Try Another!");
  EXPECT_EQ(p.Text(7, 1, 11), "Word:  Maus");
  EXPECT_EQ(p.Text(8, 1, 18), "Definition:  mouse");
  EXPECT_EQ(ExitByF2("Y"), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"),
            Line("Hund", "dog") + Line("Katze", "cat") + Line("Maus", "mouse"));
}

// A paste far longer than the word field: the 25th character rings and opens
// the help panel, and there the paste ends, as keys typed during the bell
// would be lost on the PC. The rest of it (100 KB) is dropped at once, so the
// program is ready for the next key as soon as the paste is in.
TEST_F(E2e, AHugePasteEndsAtTheFieldsLimit) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::string paste;
  while (paste.size() < 100 * 1024) paste += letters;
  ASSERT_TRUE(support::WriteBytes(dir_ / "paste.txt", paste));
  ASSERT_EQ(pane_->Command({"load-buffer", "-b", "p", (dir_ / "paste.txt").string()}).status, 0);
  const auto pasted_at = std::chrono::steady_clock::now();
  pane_->Command({"paste-buffer", "-p", "-d", "-b", "p", "-t", "t"});
  Picture p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(2, 1, 32), "Word:  " + letters.substr(0, 25));
  EXPECT_EQ(Rings(), 1) << "one bell: the 25th character";
  // The next key closes the panel and does nothing else; the one after acts.
  Keys("x");
  WaitScreen("the help panel gone",
             [](const Picture& q) { return q.Text(6).find("HELP") == std::string::npos; });
  const double ready_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pasted_at).count();
  RecordProperty("ready_after_paste_ms", static_cast<int>(ready_s * 1000));
  std::printf("ready for the next key %.3f s after the 100 KB paste was sent\n", ready_s);
  Keys("Enter");
  p = WaitText(3, "Definition:");
  EXPECT_EQ(p.Text(2, 1, 32), "Word:  " + letters.substr(0, 25));
  TypeEchoed("the alphabet", 3);
  Keys("Enter");
  WaitText(5, "Word:");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"),
            Line("dog", "barks") + letters.substr(0, 25) + "the alphabet\r\n");
  EXPECT_EQ(Rings(), 3) << "and the two attention beeps of the save";
  // Generous: without the paste's end it would take hours.
  EXPECT_LT(ready_s, 10.0);
}

// The typographic marks of pasted web text are entered as their ASCII forms,
// and a character that code page 437 lacks, typed or pasted, rings the error
// bell and is not kept.
TEST_F(E2e, TypographicMarksBecomeAsciiAndCharactersWithoutAPcFormRing) {
  Start("");
  WaitText(2, "Word:");
  pane_->Paste("s\u2019il\r\u201Coui\u201D \u2014 non\u2026\r");
  WaitText(5, "Word:");
  Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 11), "Word:  s'il");
  EXPECT_EQ(p.Text(3, 1, 27), "Definition:  \"oui\" - non...");
  EXPECT_EQ(Rings(), 0);
  TypeEchoed("eu", 5);
  pane_->SendKeys({"-l", "\u20AC"});  // €, typed
  WaitScreen("a ring", [&](const Picture&) { return Rings() == 1; });
  // Keys that come during the error bell (0.4 s) are lost, as on the PC.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // ł, pasted: the error bell, and the rest of the paste goes with it, as
  // after any bell.
  pane_->Paste("ro\u0142nd\r");
  WaitScreen("a second ring", [&](const Picture&) { return Rings() == 2; });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Keys("Enter");
  p = WaitText(6, "Definition:");
  EXPECT_EQ(p.Text(5, 1, 13), "Word:  euro  ");
  Keys("Enter");
  WaitText(8, "Word:");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("s'il", "\"oui\" - non...") + Line("euro", ""));
}

// A paste from a terminal that does not bracket pastes (tmux's paste-buffer
// without -p) comes as fast typing. Past the field's limit it is cut, and
// the rest of it, which keeps coming without a pause, is dropped: within a
// second of the paste the program takes the next key (a digit, which the
// word editor ignores, closes the panel).
TEST_F(E2e, AHugePasteWithoutBracketsEndsAtTheFieldsLimit) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::string paste;
  while (paste.size() < 100 * 1024) paste += letters;
  ASSERT_TRUE(support::WriteBytes(dir_ / "paste.txt", paste));
  ASSERT_EQ(pane_->Command({"load-buffer", "-b", "p", (dir_ / "paste.txt").string()}).status, 0);
  const auto pasted_at = std::chrono::steady_clock::now();
  pane_->Command({"paste-buffer", "-d", "-b", "p", "-t", "t"});
  WaitText(6, "HELP");
  // A key that comes on the paste's heels is the paste's; so a digit goes
  // every 100 ms until one closes the panel.
  const auto help_gone = [&] { return Capture().Text(6).find("HELP") == std::string::npos; };
  const bool ready = support::WaitFor(
      [&] {
        if (help_gone()) return true;
        Keys("1");
        return support::WaitFor(help_gone, std::chrono::milliseconds(100));
      },
      std::chrono::seconds(1) - (std::chrono::steady_clock::now() - pasted_at));
  const double ready_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pasted_at).count();
  std::printf("ready for the next key %.3f s after the unbracketed 100 KB paste was sent\n",
              ready_s);
  EXPECT_TRUE(ready) << "not ready for the next key within 1 s of the paste";
  WaitScreen("the help panel gone",
             [](const Picture& q) { return q.Text(6).find("HELP") == std::string::npos; });
  EXPECT_EQ(Capture().Text(2, 1, 33), "Word:  " + letters.substr(0, 25) + " ");
  Keys("Enter");
  WaitText(3, "Definition:");
  TypeEchoed("the alphabet", 3);
  Keys("Enter");
  WaitText(5, "Word:");
  EXPECT_EQ(Rings(), 1) << "one bell: the 26th character; the rest of the paste went";
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"),
            Line("dog", "barks") + letters.substr(0, 25) + "the alphabet\r\n");
}

// A paste whose end marker never comes: once it has been silent for half a
// second it has ended, and the keys are keys again, Ctrl+C among them.
TEST_F(E2e, APasteWithoutItsEndMarkerEndsWhenSilent) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  pane_->SendKeys({"-H", "1b", "5b", "32", "30", "30", "7e", "63", "61", "74"});  // ESC [200~ cat
  WaitText(2, "Word:  cat");
  // Ctrl+C is dropped while the paste lasts (and is a byte of it), so it is
  // pressed, with pauses longer than the silence, until it acts.
  EXPECT_TRUE(support::WaitFor(
      [&] {
        Keys("C-c");
        return support::WaitFor([&] { return pane_->ExitCode().has_value(); },
                                std::chrono::milliseconds(800));
      },
      kPatience));
  EXPECT_EQ(WaitExit(), 255);
  EXPECT_EQ(Capture().Text(2, 1, 12), "Word:  cat^C");
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("dog", "barks"));
  ExpectTerminalGivenBack();
}

// The program ends in the middle of a paste (the 300th entry): the rest of
// the paste is dropped before the terminal goes back, so that the shell does
// not run it as commands.
TEST_F(E2e, TheRestOfAPasteDoesNotReachTheShell) {
  Run run;
  run.how.shell_after = true;
  Launch(run);
  WaitText(2, "Word:");
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::string paste, saved;
  // 300 entries, then far more than the program reads ahead, then a command.
  for (int i = 0; i < 3000; ++i) {
    const std::string word = {letters[i / 26 / 26 % 26], letters[i / 26 % 26], letters[i % 26]};
    paste += word + "\rd\r";
    if (i < 300) saved += Line(word, "d");
  }
  paste += "touch pasted\r";
  ASSERT_TRUE(support::WriteBytes(dir_ / "paste.txt", paste));
  ASSERT_EQ(pane_->Command({"load-buffer", "-b", "p", (dir_ / "paste.txt").string()}).status, 0);
  pane_->Command({"paste-buffer", "-p", "-d", "-b", "p", "-t", "t"});
  if (!support::WaitFor([&] { return pane_->ExitCode().has_value(); }, std::chrono::seconds(60))) {
    FAIL() << "addwords did not end; the pane shows:\n" << Capture().Dump();
  }
  EXPECT_EQ(*pane_->ExitCode(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), saved);
  ExpectTerminalGivenBack();
  // The shell runs what is typed now, and nothing of the paste before it.
  pane_->SendText("touch typed");
  Keys("Enter");
  EXPECT_TRUE(support::WaitFor([&] { return fs::exists(dir_ / "typed"); }, kPatience))
      << Capture().Dump();
  EXPECT_FALSE(fs::exists(dir_ / "pasted")) << Capture().Dump();
}

// A duplicate in pasted entries rings, and the rest of the paste goes with
// the bell; a paste after it is taken whole.
TEST_F(E2e, APasteEndsAtADuplicate) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  pane_->Paste("dog\rcat\rmews\r");
  WaitText(3, "Already Present at Line #1...Please Try Another!");
  WaitText(4, "Word:");
  pane_->Paste("emu\ra big bird\r");
  WaitText(7, "Word:");
  const Picture p = Capture();
  EXPECT_EQ(p.Text(4, 1, 10), "Word:  emu");
  EXPECT_EQ(p.Text(5, 1, 23), "Definition:  a big bird");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("dog", "barks") + Line("emu", "a big bird"));
}

// Keys the editors have no class for, as the terminal sends them: each only
// rings, whatever key came before it (a letter, Backspace, F1). A character
// past the word's limit rings and opens the help panel but is not shown.
TEST_F(E2e, KeysWithoutAClassRingAndEnterNothing) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("ab", 2);
  int rings = 0;
  const auto ring = [&](const std::vector<std::string>& keys) {
    pane_->SendKeys(keys);
    ++rings;
    WaitScreen("ring " + std::to_string(rings), [&](const Picture&) { return Rings() == rings; });
    // The terminal rings as the error bell starts; a key that comes before
    // its 400 ms are over is dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  };
  ring({"C-a"});
  ring({"F11"});
  ring({"S-F1"});
  ring({"-l", "\u00B5"});  // µ, E6h in code page 437
  Keys("BSpace");
  WaitScreen("b erased", [](const Picture& p) { return p.Text(2, 1, 9) == "Word:  a "; });
  ring({"F12"});
  ring({"C-u"});
  Keys("F1");
  WaitText(6, "HELP");
  Keys("x");
  WaitScreen("the help panel gone",
             [](const Picture& p) { return p.Text(6).find("HELP") == std::string::npos; });
  ring({"M-F7"});
  Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 12), "Word:  a    ");
  EXPECT_EQ(p.Text(6).find("HELP"), std::string::npos);

  const std::string word = "a" + std::string(24, 'b');
  TypeEchoed(word.substr(1), 2);  // the 25th rings and opens the panel
  WaitText(6, "HELP");
  Keys("x");
  WaitScreen("the help panel gone",
             [](const Picture& q) { return q.Text(6).find("HELP") == std::string::npos; });
  Keys("z");  // the 26th
  p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(2, 1, 33), "Word:  " + word + " ");
  Keys("x");
  WaitScreen("the help panel gone",
             [](const Picture& q) { return q.Text(6).find("HELP") == std::string::npos; });
  Keys("Enter");
  WaitText(3, "Definition:");
  TypeEchoed("d", 3);
  Keys("Enter");
  WaitText(5, "Word:");
  EXPECT_EQ(Rings(), rings + 2);
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line(word, "d"));
}

// A file-size limit (ulimit -f) reached during a save: the write fails, and
// the save fails as on a full disk, instead of the signal killing the
// program: the report, error 101, the file as it was, the entry on standard
// error, the terminal given back.
TEST_F(E2e, AFileSizeLimitFailsTheSaveAsADiskFull) {
  // 1000 bytes: the new line crosses the limit of two 512-byte blocks.
  std::string list;
  for (int k = 0; list.size() < 1000; ++k)
    list += Line(std::string{'w', static_cast<char>('a' + k % 26)}, "x");
  list.resize(998);
  list += "\r\n";
  run_setup_ = "ulimit -f 2\n";
  stderr_to_file_ = true;
  Start(list);
  WaitText(2, "Word:");
  EnterEntry(2, "quokka", "a small wallaby of Western Australia, always smiling");
  Keys("F2");
  EXPECT_EQ(WaitExit(), 101);
  const Picture p = Capture();
  EXPECT_NE(p.Text(5).find("Runtime error 101 at "), std::string::npos) << p.Dump();
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), list);
  EXPECT_EQ(pane_->StdErr(),
            Line("quokka", "a small wallaby of Western Australia, always smiling"));
  ExpectTerminalGivenBack();
}

// A failed save under a file-size limit (prlimit --fsize) that standard
// error, a file, reaches as well: the unsaved entries written there are cut
// short at the limit, and the exit code is the save's error, not a kill by
// SIGXFSZ.
TEST_F(E2e, AFileSizeLimitOnStandardErrorCutsItShortWithoutAKill) {
  std::string list;
  for (int k = 0; list.size() < 1000; ++k)
    list += Line(std::string{'w', static_cast<char>('a' + k % 26)}, "x");
  list.resize(998);
  list += "\r\n";
  run_setup_ = "prlimit --pid $$ --fsize=1024\n";
  stderr_to_file_ = true;
  Start(list);
  WaitText(2, "Word:");
  std::string paste, unsaved;
  const std::string definition(60, 'd');
  for (int k = 0; k < 20; ++k) {
    const std::string word{'q', static_cast<char>('a' + k)};
    paste += word + "\r" + definition + "\r";
    unsaved += Line(word, definition);
  }
  pane_->Paste(paste);
  WaitScreen("the 20th entry", [&](const Picture& q) {
    for (int y = 2; y <= 24; ++y)
      if (q.Text(y).find("Word:  qt") != std::string::npos)
        return q.Text(y + 1).find(definition) != std::string::npos;
    return false;
  });
  Keys("F2");
  EXPECT_EQ(WaitExit(), 101);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), list);
  EXPECT_EQ(pane_->StdErr(), unsaved.substr(0, 1024));
  ExpectTerminalGivenBack();
}

// Memory runs out (every operator new fails from SIGURG on) while a paste
// comes in, or while a save runs: the report of error 203 at the cursor, the
// exit code 203, the entries that did not reach the file on standard error,
// the terminal given back.
struct OutOfMemoryCase {
  const char* name;
  std::string list;
  bool during_a_save;  // else during a paste
};
std::ostream& operator<<(std::ostream& os, const OutOfMemoryCase& c) {
  return os << c.name;
}

class E2eOutOfMemory : public E2e, public testing::WithParamInterface<OutOfMemoryCase> {};

TEST_P(E2eOutOfMemory, EndsWithError203AndLosesNothing) {
  const OutOfMemoryCase& c = GetParam();
  exe_ = ADDWORDS_FAILING_NEW_EXE;
  stderr_to_file_ = true;
  Start(c.list);
  WaitText(2, "Word:");
  EnterEntry(2, "emu", "a big bird");
  ASSERT_EQ(kill(pane_->ProgramPid(), SIGURG), 0);
  if (c.during_a_save) {
    Keys("F2");
  } else {
    pane_->Paste("horse\rlarge animal\r");
  }
  EXPECT_EQ(WaitExit(), 203);
  const Picture p = Capture();
  bool reported = false;
  for (int y = 1; y <= 25; ++y)
    reported |= p.Text(y).find("Runtime error 203 at ") != std::string::npos;
  EXPECT_TRUE(reported) << p.Dump();
  const std::string file = ReadBytes(dir_ / "vocab.lst");
  const std::string unsaved = pane_->StdErr();
  // The entry is in the file or on standard error, not both, and nothing
  // else has changed.
  if (c.during_a_save && file != c.list) {
    EXPECT_EQ(unsaved, "");
  } else {
    EXPECT_EQ(file, c.list);
    EXPECT_EQ(unsaved, Line("emu", "a big bird"));
  }
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, E2eOutOfMemory,
    testing::Values(OutOfMemoryCase{"DuringAPaste", Line("dog", "barks"), false},
                    OutOfMemoryCase{"DuringASave", Line("dog", "barks"), true},
                    OutOfMemoryCase{"DuringASaveThatRewrites",
                                    Line("dog", "barks") + "\x1a" + Line("cow", "moos"), true}),
    support::ByName());

// Keys that reach the program in one piece while it waits (quick typing over
// a slow connection) are not taken for keys pressed while it was busy.
TEST_F(E2e, KeysThatArriveTogetherAllEnter) {
  Start("");
  WaitText(2, "Word:");
  pane_->SendText("owl");
  Keys("Enter");
  WaitText(3, "Definition:");
  pane_->SendText("a night bird");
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
  pane_->Resize(60, 20);
  WaitScreen("the title gone",
             [](const Picture& q) { return q.Text(1).find("NOLK") == std::string::npos; });
  pane_->Resize(kPaneCols, kPaneRows);
  const Picture p = WaitText(1, "DR. NOLK'S ADD WORDS UTILITY");
  WaitText(2, "Word:  elk");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  TypeEchoed("s", 2);
}

// A hangup, a termination signal, or any other signal whose default action
// ends the process keeps what was typed, and gives the terminal back.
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
  const pid_t pid = pane_->ProgramPid();
  ASSERT_EQ(kill(pid, GetParam().signo), 0);
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("dog", "barks") + Line("emu", "a big bird"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, E2eSignal,
    testing::Values(EndSignal{"SIGTERM", SIGTERM}, EndSignal{"SIGHUP", SIGHUP},
                    EndSignal{"SIGQUIT", SIGQUIT}, EndSignal{"SIGUSR1", SIGUSR1},
                    EndSignal{"SIGUSR2", SIGUSR2}, EndSignal{"SIGALRM", SIGALRM},
                    EndSignal{"SIGVTALRM", SIGVTALRM}, EndSignal{"SIGPROF", SIGPROF},
                    EndSignal{"SIGXCPU", SIGXCPU}, EndSignal{"SIGSYS", SIGSYS},
                    EndSignal{"SIGTRAP", SIGTRAP}, EndSignal{"SIGIO", SIGIO},
                    EndSignal{"SIGPWR", SIGPWR}, EndSignal{"SIGSTKFLT", SIGSTKFLT},
                    EndSignal{"SIGRTMIN", SIGRTMIN}, EndSignal{"SIGRTMAX", SIGRTMAX}),
    support::ByName());

// Memory runs out (every operator new fails from SIGURG on), then a hangup
// or termination signal comes with an entry pending: it is saved, or if the
// save cannot be made, written to standard error; never lost.
class E2eSignalOutOfMemory : public E2e, public testing::WithParamInterface<EndSignal> {};

TEST_P(E2eSignalOutOfMemory, KeepsThePendingEntry) {
  exe_ = ADDWORDS_FAILING_NEW_EXE;
  stderr_to_file_ = true;
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  EnterEntry(2, "emu", "a big bird");
  const pid_t pid = pane_->ProgramPid();
  ASSERT_EQ(kill(pid, SIGURG), 0);
  // Both pending at once, the lower signal would be taken first.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(pid, GetParam().signo), 0);
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo);
  const std::string file = ReadBytes(dir_ / "vocab.lst");
  const std::string unsaved = pane_->StdErr();
  EXPECT_EQ(file + unsaved, Line("dog", "barks") + Line("emu", "a big bird"))
      << "in the file or on standard error, once";
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eSignalOutOfMemory,
                         testing::Values(EndSignal{"SIGTERM", SIGTERM},
                                         EndSignal{"SIGHUP", SIGHUP}),
                         support::ByName());

// Started with too little memory for its own tables (prlimit --as): it says
// so and ends, before it has touched the terminal. The limit leaves room for
// the shared libraries the program maps (utf8proc's tables among them), and
// none for its own tables.
TEST_F(E2e, StartingWithoutMemorySaysSoAndLeavesTheTerminalAlone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than the limit";
#endif
  // Room for the program and its libraries, and for --version, but not for
  // a start: the least address space, in steps of 64 KiB, in which --version
  // runs (how much that is moves with the build and the libraries mapped).
  long limit = 2 << 20;
  while (limit < (32 << 20) &&
         support::Run({"prlimit", "--as=" + std::to_string(limit), ADDWORDS_EXE, "--version"}, true)
                 .status != 0)
    limit += 64 << 10;
  exe_ = "prlimit";
  stderr_to_file_ = true;
  Run run;
  run.vocab = Line("dog", "barks");
  run.how.args = {"--as=" + std::to_string(limit), ADDWORDS_EXE};
  Launch(run);
  EXPECT_EQ(WaitExit(), 1) << "not killed by a signal (an abort and its core)";
  EXPECT_EQ(pane_->StdErr(), "addwords: out of memory\n");
  const Picture p = Capture();
  for (int y = 1; y <= kPaneRows; ++y) EXPECT_EQ(p.Text(y), std::string(kPaneCols, ' ')) << y;
  ExpectTerminalGivenBack();
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), Line("dog", "barks"));
}

TEST_F(E2e, ClosingTheWindowKeepsWhatWasTyped) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "gnu", "an antelope");
  pane_->KillServer();  // the window and its terminal are gone
  const std::string want = Line("gnu", "an antelope");
  support::WaitFor([&] { return ReadBytes(dir_ / "vocab.lst") == want; }, kPatience);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), want);
}

// The signal of a fault, sent by another process, ends the run as SIGTERM
// does: the terminal given back, 128 + the signal. (A fault of the program's
// own: signal_matrix_test.)
class E2eFaultSignalFromOutside : public E2e, public testing::WithParamInterface<EndSignal> {};

TEST_P(E2eFaultSignalFromOutside, GivesTheTerminalBack) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("yak", 2);
  const pid_t pid = pane_->ProgramPid();
  ASSERT_EQ(kill(pid, GetParam().signo), 0);
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo);
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eFaultSignalFromOutside,
                         testing::Values(EndSignal{"SIGSEGV", SIGSEGV},
                                         EndSignal{"SIGABRT", SIGABRT}),
                         support::ByName());

// The command line, without a terminal.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  const char* says;  // part of what it writes
};
std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
  os << "addwords";
  for (const std::string& a : c.args) os << " " << a;
  return os;
}

class CommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, AnswersAsALinuxProgram) {
  std::vector<std::string> argv = {ADDWORDS_EXE};
  for (const std::string& a : GetParam().args) argv.push_back(a);
  const support::Output o = support::Run(argv, /*with_stderr=*/true);
  EXPECT_EQ(o.status, GetParam().exit_code);
  EXPECT_NE(o.out.find(GetParam().says), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(CommandCase{"Help", {"--help"}, 0, "Usage: addwords [OPTION]... [FILE]\n"},
                    CommandCase{"Version", {"--version"}, 0, "addwords " ADDWORDS_VERSION "\n"},
                    CommandCase{"UnknownOption",
                                {"-x"},
                                2,
                                "addwords: invalid option -- 'x'\n"
                                "Try 'addwords --help' for more information.\n"},
                    CommandCase{"ExtraArgument",
                                {"list", "more"},
                                2,
                                "addwords: extra operand 'more'\n"
                                "Try 'addwords --help' for more information.\n"},
                    CommandCase{"NoTerminal", {}, 1, "terminal"}),
    support::ByName());

// A terminal type that is unknown, or cannot address the cursor.
struct BadTerm {
  const char* name;
  const char* term;
  const char* says;
};
std::ostream& operator<<(std::ostream& os, const BadTerm& t) {
  return os << "TERM=" << t.term;
}

class E2eBadTerm : public E2e, public testing::WithParamInterface<BadTerm> {};

TEST_P(E2eBadTerm, SaysSoAndEndsWithExitCode1) {
  Launch("", GetParam().term);
  EXPECT_EQ(WaitExit(), 1);
  const Picture p = Capture();
  EXPECT_NE(p.Text(1).find(GetParam().says), std::string::npos) << p.Dump();
  EXPECT_EQ(pane_->SttyAfter(), pane_->SttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Terms, E2eBadTerm,
                         testing::Values(BadTerm{"Unknown", "no-such-terminal", "is unknown"},
                                         BadTerm{"NoCursorAddress", "dumb",
                                                 "cannot address the cursor"}),
                         support::ByName());

TEST(CommandLineFiles, AnOptionTouchesNoFile) {
  const support::ScratchDir dir("addwords-cli-");
  ASSERT_FALSE(dir.path().empty());
  {
    const support::InDirectory in(dir.path());
    support::Run({ADDWORDS_EXE, "--bogus"}, true);
    support::Run({ADDWORDS_EXE}, true);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A save answered N redraws the screen; the editor that was running shows
// its own line again, and what is typed next goes on from what it shows.
struct ShownAgain {
  const char* name;
  std::string typed;       // in the editor, before F2 (after one saved entry)
  std::string word_row;    // row 2 after N
  std::string second_row;  // row 3 after N ("" in the word editor)
  int backspaces;          // then Backspace this often
  std::string then;        // and this typed
  std::string file;        // the list afterwards, with "cat" saved first
};

class E2eShownAgain : public E2e, public testing::WithParamInterface<ShownAgain> {};

TEST_P(E2eShownAgain, TheRunningEditorShowsItsLineAgainAfterN) {
  const ShownAgain& c = GetParam();
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "cat", "feline");
  const bool in_word = c.second_row.empty();
  if (in_word) {
    TypeEchoed(c.typed, 5);
  } else {
    TypeEchoed("dog", 5);
    Keys("Enter");
    WaitText(6, "Definition:");
    TypeEchoed(c.typed, 6);
  }
  Keys("F2");
  WaitText(12, "Exit Program Now ?");
  Keys("n");
  Picture p = WaitScreen("the editor's line again", [&](const Picture& q) {
    return q.Text(2, 1, static_cast<int>(c.word_row.size())) == c.word_row &&
           q.Text(12).find("Exit") == std::string::npos;
  });
  const int row = in_word ? 2 : 3;
  const std::string& shown = in_word ? c.word_row : c.second_row;
  EXPECT_EQ(p.Text(row, 1, static_cast<int>(shown.size()) + 1), shown + " ") << p.Dump();
  EXPECT_EQ(p.At(1, row).fg, Pc(15)) << "in the redraw's white";
  const Cursor at = CursorNow();
  EXPECT_EQ(at.x, static_cast<int>(shown.size()) + 1);
  EXPECT_EQ(at.y, row);
  for (int i = 0; i < c.backspaces; ++i) Keys("BSpace");
  const std::string prompt = in_word ? "Word:  " : "Definition:  ";
  WaitScreen("the shown text backspaced", [&](const Picture& q) {
    return CursorNow().x == static_cast<int>(prompt.size()) + 1 &&
           q.Text(row, 1, 20) == prompt + std::string(20 - prompt.size(), ' ');
  });
  TypeEchoed(c.then, row);
  Keys("Enter");
  if (in_word) {
    WaitText(row + 1, "Definition:");
    TypeEchoed("bird", row + 1);
    Keys("Enter");
  }
  WaitText(row + (in_word ? 3 : 2), "Word:");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"), c.file);
}

INSTANTIATE_TEST_SUITE_P(Editors, E2eShownAgain,
                         testing::Values(ShownAgain{"WordEditorWithAPartialWord", "ab", "Word:  ab",
                                                    "", 2, "owl",
                                                    Line("cat", "feline") + Line("owl", "bird")},
                                         ShownAgain{"DefinitionEditorWithAnEmptyDefinition", "",
                                                    "Word:  dog", "Definition:  ", 0, "canine",
                                                    Line("cat", "feline") + Line("dog", "canine")}),
                         support::ByName());

// F2 in a partly typed definition, with entries pending, saves the entry with
// the definition typed so far. After N that entry is complete: the program
// goes on with a new word, and the word is in the list once.
TEST_F(E2e, AfterF2InAPartlyTypedDefinitionAndNTheNextWordFollows) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "Hund", "dog");
  TypeEchoed("Katze", 5);
  Keys("Enter");
  WaitText(6, "Definition:");
  TypeEchoed("small feline", 6);
  Keys("F2");
  WaitText(12, "Exit Program Now ?");
  Keys("n");
  const Picture p = WaitScreen("the word editor on the redrawn screen", [&](const Picture& q) {
    return q.Text(2, 1, 8) == "Word:   " && q.Text(12).find("Exit") == std::string::npos;
  });
  EXPECT_EQ(p.Text(2), "Word:" + std::string(kPaneCols - 5, ' ')) << p.Dump();
  EXPECT_EQ(p.Text(3), std::string(kPaneCols, ' ')) << p.Dump();
  const Cursor at = CursorNow();
  EXPECT_EQ(at.x, 8);
  EXPECT_EQ(at.y, 2);
  // Katze is in the list now: typed again, it is refused at its line.
  TypeEchoed("Katze", 2);
  Keys("Enter");
  WaitText(3, "Already Present at Line #2...Please Try Another!");
  WaitText(4, "Word:");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the bell's pause
  EnterEntry(4, "Maus", "mouse");
  EXPECT_EQ(ExitByF2(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "vocab.lst"),
            Line("Hund", "dog") + Line("Katze", "small feline") + Line("Maus", "mouse"));
}

}  // namespace
