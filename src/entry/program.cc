// The program's start-up and main loop, the word and definition editors, the
// duplicate check and the small routines that every part of the program uses.
#include "entry/program.h"

#include "entry/dialogs.h"
#include "entry/entry.h"
#include "entry/lists.h"
#include "keys/keys.h"
#include "pc/crt.h"
#include "pc/machine.h"

namespace entry {

using keys::KeyCode;
namespace crt = pc::crt;

WordText CurWord;
DefinitionText CurDefinition;
bool Duplicate = false;
uint16_t SavedMode = 0;

namespace {

// An editor's line buffer: 255 characters at most, whatever the field's width.
using LineBuffer = BoundedText<255>;

constexpr char EndOfFileMark = 0x1A;  // Ctrl+Z: it would cut the list file short

// Appends a typed character and echoes it; a full buffer still echoes. A
// field that reaches its Width rings and opens the help panel, for this and
// every further character. The byte 1Ah is never taken: in the list file it
// would end the list.
void TakeCharacter(LineBuffer& Buffer, uint8_t KeyChar, int Width) {
  if (KeyChar == EndOfFileMark) return;
  if (Buffer.Len < 255) Buffer.Chars[Buffer.Len++] = static_cast<char>(KeyChar);
  crt::Write(static_cast<char>(KeyChar));
  if (Buffer.Len >= Width) {
    ErrorBell();
    ShowHelp();
  }
}

// Backspace erases only right of the start column, even when the buffer holds
// characters that are no longer shown (after a redraw, or a wrapped echo).
void EraseLast(LineBuffer& Buffer, uint8_t StartColumn) {
  if (crt::WhereX() <= StartColumn) return;
  if (Buffer.Len > 0) --Buffer.Len;
  crt::GotoXY(crt::WhereX() - 1, crt::WhereY());
  crt::Write(' ');
  crt::GotoXY(crt::WhereX() - 1, crt::WhereY());
}

// A run begins on a fresh machine: nothing of an earlier run is kept.
void ResetProgram() {
  ResetLists();
  CurWord = {};
  CurDefinition = {};
  Duplicate = false;
  SavedMode = 0;
}

void ReportDuplicates() {
  const int32_t Count = ListCount;
  for (int32_t i = 1; i <= Count; ++i) {
    if (!SameWord(CurWord.view(), Words[i]->view())) continue;
    Duplicate = true;
    ErrorBell();
    crt::TextColor(3);
    crt::Write("               Already Present at Line #");
    crt::Write(static_cast<long>(i));
    crt::WriteLn("...Please Try Another!");
    crt::TextColor(15);
  }
}

void AddPending(std::string_view Definition) {
  ++PendingCount;
  NewDefinitions[PendingCount]->Assign(Definition);
  NewWords[PendingCount]->Assign(CurWord.view());
}

// The pending list is full. The batch is written first, so that the full list
// is kept, then the program says so and ends, leaving the screen as it is.
[[noreturn]] void EndAtMaximum() {
  AppendBatch();
  crt::WriteLn(" You have added the maximum number of words at this setting.");
  ErrorBell();
  crt::WriteLn("               It's time to take a rest!                     ");
  crt::Delay(2000);
  pc::Halt(0);
}

}  // namespace

[[noreturn]] void MainProgram() {
  ResetProgram();
  SavedMode = crt::LastMode();
  DrawMainScreen();
  LoadList();
  if (Aborted == 1) pc::Halt(0);
  AllocatePending();
  PendingCount = 0;
  CurWord = {};
  for (;;) {
    Duplicate = false;
    ReadWord(CurWord);
    ReportDuplicates();
    if (Duplicate) continue;
    CurDefinition = {};
    ReadDefinition(CurDefinition);
    AddPending(CurDefinition.view());
    if (PendingCount == MaxPending) EndAtMaximum();
  }
}

void ReadWord(WordText& Word) {
  FlushKeys();
  crt::TextColor(15);
  crt::Write("Word:  ");
  LineBuffer Buffer;
  const uint8_t StartColumn = crt::WhereX();
  KeyCode Code = 0;
  uint8_t KeyChar = 0;
  bool IsExtended = false;
  do {
    FlushKeys();  // a key pressed while the previous one was handled is lost
    keys::GetKey(KeyChar, IsExtended, Code);
    switch (Code) {
      case keys::kcPrintable:
      case keys::kcSpace:
        TakeCharacter(Buffer, KeyChar, WordWidth);
        break;
      case keys::kcBackspace:
        EraseLast(Buffer, StartColumn);
        break;
      case keys::kcF1:
        ShowHelp();
        FlushKeys();
        break;
      case keys::kcF2:
        FlushKeys();
        if (PendingCount >= 1) {
          SaveNewWords();
        } else {
          QuitProgram();
        }
        break;
      case keys::kcEsc:
        ConfirmExit();
        FlushKeys();
        break;
      default:  // digits are not taken into a word
        break;
    }
  } while (Code != keys::kcEnter);
  while (Buffer.Len < WordWidth) Buffer.Chars[Buffer.Len++] = ' ';
  Word.Assign(Buffer.view());
  crt::WriteLn();
}

void ReadDefinition(DefinitionText& Definition) {
  FlushKeys();
  crt::TextColor(14);
  crt::Write("Definition:  ");
  LineBuffer Buffer;
  const uint8_t StartColumn = crt::WhereX();
  KeyCode Code = 0;
  uint8_t KeyChar = 0;
  bool IsExtended = false;
  do {
    FlushKeys();
    keys::GetKey(KeyChar, IsExtended, Code);
    switch (Code) {
      case keys::kcPrintable:
      case keys::kcDigit:
      case keys::kcSpace:
        TakeCharacter(Buffer, KeyChar, DefinitionWidth);
        break;
      case keys::kcBackspace:
        EraseLast(Buffer, StartColumn);
        break;
      case keys::kcEsc:
        ConfirmExit();
        break;
      case keys::kcF1:
        ShowHelp();
        FlushKeys();
        break;
      case keys::kcF2:
        FlushKeys();
        if (Buffer.Len > 0 && PendingCount == 0) {
          MustCompleteNotice();
        } else if (Buffer.Len == 0 && PendingCount >= 1) {
          SaveNewWords();
        } else if (Buffer.Len == 0) {
          QuitProgram();
        } else {
          // The entry goes into the batch as typed so far; the editor then
          // runs on with the same buffer.
          AddPending(Buffer.view());
          SaveNewWords();
        }
        break;
      default:
        break;
    }
  } while (Code != keys::kcEnter);
  Definition.Assign(Buffer.view());
  crt::WriteLn();
  crt::WriteLn();
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint8_t ca = static_cast<uint8_t>(a[i]);
    const uint8_t cb = static_cast<uint8_t>(b[i]);
    if (ca == cb) continue;
    if (cb >= 'A' && cb <= 'Z' && ca == cb + 32) continue;
    if (cb >= 'a' && cb <= 'z' && ca == cb - 32) continue;
    return false;
  }
  return true;
}

[[noreturn]] void QuitProgram() {
  crt::TextMode(SavedMode);
  crt::Window(1, 1, 80, 25);
  crt::ClrScr();
  pc::Halt(0, pc::EndKind::kCleared);
}

void AttentionBeep() {
  crt::Sound(1319);
  crt::Delay(50);
  crt::NoSound();
}

void ErrorBell() {
  crt::Sound(700);
  crt::Delay(100);
  crt::Sound(500);
  crt::Delay(100);
  crt::NoSound();
  crt::Delay(200);
}

void FlushKeys() {
  while (crt::KeyPressed()) crt::ReadKey();
}

}  // namespace entry
