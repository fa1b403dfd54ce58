// The main screen, the help panel, the must-complete notice, the exit
// question and the save's pop-ups and question.
#include "entry/dialogs.h"

#include <string>

#include "entry/list_file.h"
#include "entry/routines.h"
#include "keys/keys.h"
#include "pc/crt.h"
#include "screen/boxes.h"
#include "screen/direct.h"

namespace entry {

namespace crt = pc::crt;

namespace {

// The editors' window: columns 1 to 80, rows 2 to 24. Sets no colour.
void EnterWorkWindow() {
  crt::Window(1, 2, 80, 24);
}

// Waits until a key is waiting, then discards it and everything typed with it.
void WaitAnyKey() {
  while (!crt::KeyPressed()) {
  }
  FlushKeys();
}

constexpr uint8_t PopupRow = 12;

}  // namespace

void DrawMainScreen() {
  crt::TextBackground(1);
  crt::ClrScr();  // the whole screen at start-up, the work window later
  const std::string Bar(80, ' ');
  screen::WriteAt(1, 1, Bar, 0, 3);
  screen::WriteCentered(1, "DR. NOLK'S ADD WORDS UTILITY", 0, 3);
  screen::WriteAt(1, 25, Bar, 4, 3);
  screen::WriteAt(1, 25, "  F1       F2       ESC", 4, 3);
  screen::WriteAt(25, 25, "quit", 0, 3);
  screen::WriteAt(15, 25, "save", 0, 3);
  screen::WriteAt(6, 25, "help", 0, 3);
  EnterWorkWindow();
  crt::TextColor(15);
  crt::TextBackground(1);
}

void ShowHelp() {
  const uint8_t X = crt::WhereX();
  const uint8_t Y = crt::WhereY();
  const uint16_t Mode = crt::LastMode();
  screen::ScreenImage Image;
  screen::SaveScreen(Image);

  crt::Window(20, 5, 60, 20);
  crt::TextBackground(0);
  crt::ClrScr();
  screen::DrawFrame(20, 5, 60, 20, 4, 'D');

  crt::TextColor(14);
  crt::WriteLn("                 HELP          ");
  crt::TextColor(5);
  // The rule fills the inside's width: the console wraps after it, and the
  // line end then leaves an empty row below it.
  crt::Write(std::string(39, '\xC4'));
  crt::WriteLn();
  crt::WriteLn(" Each word is limited to 25 characters");
  crt::WriteLn(" Definitions  limited to 65 characters");
  crt::WriteLn();
  crt::WriteLn();
  crt::TextColor(14);
  crt::WriteLn("   Bell rings if limits are exceeded  ");
  crt::WriteLn("                   or                 ");
  crt::WriteLn("   Word already in the current list   ");
  crt::TextColor(15);
  crt::WriteLn();
  crt::WriteLn();
  crt::WriteLn("  300 new words/def entries maximum   ");

  screen::HideCursor();
  WaitAnyKey();

  // Switching the mode clears the screen and brings back the normal colours;
  // the saved cells then bring back the picture.
  crt::TextMode(Mode);
  screen::RestoreScreen(Image);
  screen::ShowCursor();
  EnterWorkWindow();
  crt::GotoXY(X, Y);
  crt::TextColor(15);
  crt::TextBackground(1);
}

void MustCompleteNotice() {
  const uint8_t X = crt::WhereX();
  const uint8_t Y = crt::WhereY();
  screen::ScreenImage Image;
  screen::SaveScreen(Image);

  screen::PopupMessage(PopupRow, " You Must Complete the Definition ", 15, 4, 1, 1);
  ErrorBell();
  WaitAnyKey();

  screen::RestoreScreen(Image);
  EnterWorkWindow();
  crt::GotoXY(X, Y);
}

bool AskYesNo(std::string_view Text, uint8_t Fg, uint8_t Bg, uint8_t Above, uint8_t Below) {
  screen::PopupMessage(PopupRow, Text, Fg, Bg, Above, Below);
  AttentionBeep();
  uint8_t KeyChar = 0;
  bool IsExtended = false;
  keys::KeyCode Code = 0;
  for (;;) {
    keys::GetKey(KeyChar, IsExtended, Code);
    const uint8_t Answer = KeyChar >= 'a' && KeyChar <= 'z' ? KeyChar - 32 : KeyChar;
    if (Answer == 'Y') return true;
    if (Answer == 'N') return false;
  }
}

void ConfirmExit(ProgramState& State) {
  if (!AskYesNo("  Save Words Before Exit ?  (Y/N)  ", 15, 4, 1, 1)) QuitProgram(State.SavedMode);
  FlushKeys();
  if (State.Pending.Count() < 1) QuitProgram(State.SavedMode);
  // Drawn over the question without clearing it: the question's box stays
  // visible on either side until the save redraws the screen.
  screen::PopupMessage(PopupRow, "  Saving New Words to File  ", 15, 5, 1, 1);
  SaveNewWords(State);
}

void SaveNewWords(ProgramState& State) {
  State.File.AppendBatch(State.Pending);

  screen::PopupMessage(PopupRow, "     New Word(s) Saved !     ", 0, 5, 1, 1);
  AttentionBeep();
  crt::Delay(500);
  // Keys typed during the save or the wait answer too.
  if (AskYesNo("  Exit Program Now ?  (Y/N)  ", 15, 3, 2, 2)) QuitProgram(State.SavedMode);

  FlushKeys();
  State.File.MergeBatch(State.Pending);
  DrawMainScreen();
  crt::Write("Word: ");
}

}  // namespace entry
