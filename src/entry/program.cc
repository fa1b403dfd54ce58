// The main loop, the word and definition editors and the duplicate check.
#include "entry/program.h"

#include "entry/dialogs.h"
#include "entry/list_file.h"
#include "entry/routines.h"
#include "keys/keys.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace entry {

using keys::KeyCode;
namespace crt = pc::crt;

namespace {

// The exit status when the list file cannot be opened (sysexits' EX_NOINPUT:
// an input file did not exist or was not readable).
constexpr int NotFoundStatus = 66;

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

// Where the report of an allocation that threw points: segment 0101h (the
// entry subsystem, module 1: the program), offset 0001h (the main loop,
// which catches it).
constexpr uint32_t AtOutOfMemory = 0x0101'0001;

// Shows the buffer again after its prompt, each character as its echo
// wrote it.
void EchoAgain(const LineBuffer& Buffer) {
  for (const char c : Buffer.view()) crt::Write(c);
}

}  // namespace

// A save answered N has drawn a new main screen with "Word: " at the top of
// the work window, in white. The running editor writes its own line again
// over it, in those colours, so that the screen shows what Enter will store
// and Backspace removes what the user sees; the start column stays the same.
void Program::ShowWordAgain(const LineBuffer& Buffer) {
  crt::GotoXY(1, 1);
  crt::Write("Word:  ");
  EchoAgain(Buffer);
}

void Program::ShowDefinitionAgain(const LineBuffer& Buffer) {
  const std::string_view Word = State_.CurWord.view();
  crt::GotoXY(1, 1);
  crt::Write("Word:  ");
  crt::Write(Word.substr(0, Word.find_last_not_of(' ') + 1));
  crt::WriteLn();
  crt::Write("Definition:  ");
  EchoAgain(Buffer);
}

bool Program::ReportDuplicates() {
  const MainList& List = State_.File.List();
  const int32_t Count = List.Count();
  bool Duplicate = false;
  for (int32_t i = 1; i <= Count; ++i) {
    if (!SameWord(State_.CurWord.view(), List.Word(i).view())) continue;
    Duplicate = true;
    ErrorBell();
    crt::TextColor(3);
    crt::Write("               Already Present at Line #");
    crt::Write(static_cast<long>(i));
    crt::WriteLn("...Please Try Another!");
    crt::TextColor(15);
  }
  return Duplicate;
}

void Program::AddPending(std::string_view Definition) {
  State_.Pending.Add(State_.CurWord.view(), Definition);
}

// The pending list is full. The batch is written first, so that the full list
// is kept, then the program says so and ends, leaving the screen as it is.
[[noreturn]] void Program::EndAtMaximum() {
  State_.File.AppendBatch(State_.Pending);
  crt::WriteLn(" You have added the maximum number of words at this setting.");
  ErrorBell();
  crt::WriteLn("               It's time to take a rest!                     ");
  crt::Delay(2000);
  pc::Halt(0);
}

[[noreturn]] void Program::MainProgram() {
  State_.SavedMode = crt::LastMode();
  DrawMainScreen();
  if (!LoadList()) {
    // After the terminal is given back, as command-line programs say it.
    pc::StdErr("addwords: " + State_.File.Name() + ": " +
               std::string(pc::dos::OpenErrorText(State_.File.OpenError())) + "\n");
    pc::Halt(NotFoundStatus);
  }
  AllocatePending(State_.Pending);
  State_.CurWord = {};
  for (;;) {
    ReadWord(State_.CurWord);
    // Other instances may have saved words meanwhile.
    State_.File.Follow();
    if (ReportDuplicates()) continue;
    State_.CurDefinition = {};
    ReadDefinition(State_.CurDefinition);
    AddPending(State_.CurDefinition.view());
    if (State_.Pending.Count() == MaxPending) EndAtMaximum();
  }
}

bool Program::LoadList() {
  if (State_.File.Load()) return true;
  crt::Write(" VOCAB.LST not found...Program aborted.");
  crt::Delay(1500);
  return false;
}

void Program::AppendPendingOnHangup() {
  PendingList& Pending = State_.Pending;
  const int First = Pending.FirstUnsaved();
  if (First > Pending.Count()) return;
  if (State_.File.Append(Pending, First, Pending.Count())) {
    WriteUnsaved(Pending, First, Pending.Count());
    return;
  }
  Pending.MarkInFile();
}

[[noreturn]] void Program::EndOutOfMemory() {
  pc::ReportRunError(pc::HeapOverflow, AtOutOfMemory);
  const PendingList& Pending = State_.Pending;
  WriteUnsaved(Pending, Pending.FirstUnsaved(), Pending.Count());
  pc::Halt(pc::HeapOverflow, pc::EndKind::kRunError);
}

void Program::ReadWord(WordText& Word) {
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
        if (State_.Pending.Count() < 1) QuitProgram(State_.SavedMode);
        SaveNewWords(State_);
        ShowWordAgain(Buffer);
        break;
      case keys::kcEsc:
        ConfirmExit(State_);  // returns only after a save answered N
        ShowWordAgain(Buffer);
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

void Program::ReadDefinition(DefinitionText& Definition) {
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
        ConfirmExit(State_);  // returns only after a save answered N
        ShowDefinitionAgain(Buffer);
        break;
      case keys::kcF1:
        ShowHelp();
        FlushKeys();
        break;
      case keys::kcF2: {
        FlushKeys();
        const int16_t Pending = State_.Pending.Count();
        if (Buffer.Len > 0 && Pending == 0) {
          MustCompleteNotice();
          break;
        }
        if (Buffer.Len == 0 && Pending == 0) QuitProgram(State_.SavedMode);
        // With a partial definition, the entry goes into the batch as typed
        // so far; the editor then runs on with the same buffer.
        if (Buffer.Len > 0) AddPending(Buffer.view());
        SaveNewWords(State_);
        ShowDefinitionAgain(Buffer);
        break;
      }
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

}  // namespace entry
