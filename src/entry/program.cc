// The main loop, the word and definition editors and the duplicate check.
#include "entry/program.h"

#include <new>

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

// The bell and the help panel of a field at its limit. The panel leaves the
// text colour white; the field goes on in its own.
void AtLimit(uint8_t Color) {
  ErrorBell();
  ShowHelp();
  crt::TextColor(Color);
}

// Appends a typed character and echoes it. The character that brings the
// field to its Width rings and opens the help panel, and so does every
// further one, which is neither shown nor kept: the screen shows what Enter
// stores. Only keys of a character class come here, so 1Ah (no class: in
// the list file it would end the list) never does.
void TakeCharacter(LineBuffer& Buffer, uint8_t KeyChar, int Width, uint8_t Color) {
  if (Buffer.Len >= Width) return AtLimit(Color);
  Buffer.Chars[Buffer.Len++] = static_cast<char>(KeyChar);
  crt::Write(static_cast<char>(KeyChar));
  if (Buffer.Len >= Width) AtLimit(Color);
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

// The entries the load reads between two looks at the keyboard: a fraction
// of a millisecond's work, so that a key typed meanwhile is taken at once.
constexpr int32_t LoadStep = 2048;

// Where the report of an allocation that threw points: segment 0101h (the
// entry subsystem, module 1: the program), offset 0001h (the main loop,
// which catches it).
constexpr uint32_t AtOutOfMemory = 0x0101'0001;

// Shows the buffer again after its prompt, each character as its echo
// wrote it.
void EchoAgain(const LineBuffer& Buffer) {
  for (const char c : Buffer.view()) crt::Write(c);
}

constexpr EditorField WordField{.Prompt = "Word:  ",
                                .Color = 15,
                                .Width = WordWidth,
                                .Kind = Field::Word,
                                .Padded = true,
                                .DefinesCurWord = false,
                                .FlushAfterEsc = true,
                                .LineEnds = 1};
constexpr EditorField DefinitionField{.Prompt = "Definition:  ",
                                      .Color = 14,
                                      .Width = DefinitionWidth,
                                      .Kind = Field::Definition,
                                      .Padded = false,
                                      .DefinesCurWord = true,
                                      .FlushAfterEsc = false,
                                      .LineEnds = 2};

}  // namespace

// A save answered N has drawn a new main screen with "Word: " at the top of
// the work window, in white. The running editor writes its own line again
// over it, in those colours, so that the screen shows what Enter will store
// and Backspace removes what the user sees; the start column stays the same.
// A definition is shown under its word.
void Program::ShowAgain(const EditorField& F, const LineBuffer& Buffer) {
  crt::GotoXY(1, 1);
  if (F.DefinesCurWord) {
    const std::string_view Word = State_.CurWord.view();
    crt::Write(WordField.Prompt);
    crt::Write(Word.substr(0, Word.find_last_not_of(' ') + 1));
    crt::WriteLn();
  }
  crt::Write(F.Prompt);
  EchoAgain(Buffer);
}

namespace {

// The bell and the line of one entry that the word matches.
void ReportDuplicate(int32_t Line) {
  ErrorBell();
  crt::TextColor(3);
  crt::Write("               Already Present at Line #");
  crt::Write(static_cast<long>(Line));
  crt::WriteLn("...Please Try Another!");
  crt::TextColor(15);
}

}  // namespace

bool Program::ReportDuplicates() {
  const MainList& List = State_.File.List();
  if (List.Encoding() == unicode::Encoding::kUtf8) return ReportUtf8Duplicates();
  const std::string_view Word = State_.CurWord.view();
  bool Duplicate = false;
  for (int32_t i = List.NextSameWord(Word, 0); i != 0; i = List.NextSameWord(Word, i)) {
    Duplicate = true;
    ReportDuplicate(i);
  }
  // A word of the batch, at the line it will have once saved.
  const PendingList& Pending = State_.Pending;
  for (int K = 1; K <= Pending.Count(); ++K) {
    if (!SameWord(Word, Pending.Word(K).view())) continue;
    Duplicate = true;
    ReportDuplicate(List.Count() + K);
  }
  return Duplicate;
}

// In a UTF-8 list: the typed word (code page 437) in UTF-8, folded, against
// each entry's digest and the pending words folded alike.
bool Program::ReportUtf8Duplicates() {
  const MainList& List = State_.File.List();
  std::u32string Folded, Other;
  unicode::Fold(Cp437AsUtf8(State_.CurWord.view()), Folded);
  const uint32_t Digest = unicode::FoldDigest(Folded);
  bool Duplicate = false;
  for (int32_t i = List.NextSameFolded(Folded, Digest, 0); i != 0;
       i = List.NextSameFolded(Folded, Digest, i)) {
    Duplicate = true;
    ReportDuplicate(i);
  }
  const PendingList& Pending = State_.Pending;
  for (int K = 1; K <= Pending.Count(); ++K) {
    unicode::Fold(Cp437AsUtf8(Pending.Word(K).view()), Other);
    if (Other != Folded) continue;
    Duplicate = true;
    ReportDuplicate(List.Count() + K);
  }
  return Duplicate;
}

void Program::AddPending(std::string_view Definition) {
  // The batch's first entry was checked against the list as it is now.
  if (State_.Pending.Count() == 0) State_.File.ChecksStart();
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
  if (!StartListLoad()) pc::HaltNotOpened(State_.File.Name(), State_.File.OpenError());
  AllocatePending(State_.Pending);
  State_.CurWord = {};
  for (;;) {
    ReadWord(State_.CurWord);
    // Other instances may have saved words meanwhile.
    State_.File.Follow();
    if (ReportDuplicates()) {
      pc::RefuseLine();  // what else was typed for this word is no use
      continue;
    }
    State_.CurDefinition = {};
    if (!ReadDefinition(State_.CurDefinition)) continue;  // saved with the batch
    AddPending(State_.CurDefinition.view());
    if (State_.Pending.Count() == MaxPending) EndAtMaximum();
  }
}

bool Program::LoadList() {
  if (!StartListLoad()) return false;
  State_.File.FinishLoad();
  return true;
}

bool Program::StartListLoad() {
  if (State_.File.StartLoad()) return true;
  crt::Write(" VOCAB.LST not found...Program aborted.");
  crt::Delay(1500);
  return false;
}

void Program::AppendPendingOnHangup() {
  PendingList& Pending = State_.Pending;
  const int First = Pending.FirstUnsaved();
  if (First > Pending.Count()) return State_.File.WriteSetAside();
  bool Saved = false;
  try {
    Saved = !State_.File.Append(Pending, First);
  } catch (const std::bad_alloc&) {
    // Out of memory before anything reached the file: the entries go to
    // standard error, which needs none.
  }
  if (Saved) {
    Pending.MarkInFile();
  } else {
    WriteUnsaved(Pending, First, Pending.Count(), State_.File.List().Encoding());
  }
  State_.File.WriteSetAside();
}

[[noreturn]] void Program::EndOutOfMemory() {
  pc::ReportRunError(pc::HeapOverflow, AtOutOfMemory);
  const PendingList& Pending = State_.Pending;
  WriteUnsaved(Pending, Pending.FirstUnsaved(), Pending.Count(), State_.File.List().Encoding());
  State_.File.WriteSetAside();
  pc::Halt(pc::HeapOverflow, pc::EndKind::kRunError);
}

void Program::ReadWord(WordText& Word) {
  LineBuffer Buffer;
  ReadField(WordField, Buffer);
  Word.Assign(Buffer.view());
}

bool Program::ReadDefinition(DefinitionText& Definition) {
  LineBuffer Buffer;
  if (!ReadField(DefinitionField, Buffer)) return false;
  Definition.Assign(Buffer.view());
  return true;
}

bool Program::ReadField(const EditorField& F, LineBuffer& Buffer) {
  FlushKeys();
  crt::TextColor(F.Color);
  crt::Write(F.Prompt);
  Buffer = {};
  const uint8_t StartColumn = crt::WhereX();
  KeyCode Code = 0;
  uint8_t KeyChar = 0;
  bool IsExtended = false;
  do {
    FlushKeys();  // a key pressed while the previous one was handled is lost
    // The list's load goes on while no key waits; the duplicate check and
    // a save wait for its end.
    while (State_.File.Loading() && !crt::KeyPressed()) State_.File.ContinueLoad(LoadStep);
    // A key of no class leaves the class as it was: it is told apart by it.
    Code = 0;
    keys::GetKey(KeyChar, IsExtended, Code);
    switch (Code) {
      case 0:  // a key of no class does nothing but ring
        ErrorBell();
        break;
      case keys::kcDigit:
      case keys::kcPrintable:
      case keys::kcSpace:
        if (FieldTakes(F.Kind, KeyChar)) TakeCharacter(Buffer, KeyChar, F.Width, F.Color);
        break;
      case keys::kcBackspace:
        EraseLast(Buffer, StartColumn);
        break;
      case keys::kcF1:
        ShowHelp();
        crt::TextColor(F.Color);
        FlushKeys();
        break;
      case keys::kcF2:
        FlushKeys();
        if (SaveFromEditor(F, Buffer)) return false;
        break;
      case keys::kcEsc:
        ConfirmExit(State_);  // returns only after a save answered N
        ShowAgain(F, Buffer);
        if (F.FlushAfterEsc) FlushKeys();
        break;
      default:
        break;
    }
  } while (Code != keys::kcEnter);
  if (F.Padded) {
    while (Buffer.Len < F.Width) Buffer.Chars[Buffer.Len++] = ' ';
  }
  for (int i = 0; i < F.LineEnds; ++i) crt::WriteLn();
  return true;
}

// F2 in an editor, by what is pending and what the field holds.
bool Program::SaveFromEditor(const EditorField& F, const LineBuffer& Buffer) {
  const bool Part = F.DefinesCurWord && Buffer.Len > 0;
  const int16_t Pending = State_.Pending.Count();
  if (Part && Pending == 0) {
    MustCompleteNotice();
    return false;
  }
  if (!Part && Pending == 0) QuitProgram(State_.SavedMode);
  // With a partial definition, the entry goes into the batch as typed so
  // far and is complete: after the save the program goes on with a new
  // word, whose prompt takes the place of the redraw's "Word: ".
  if (Part) AddPending(Buffer.view());
  SaveNewWords(State_);
  if (Part) {
    crt::GotoXY(1, 1);
    return true;
  }
  ShowAgain(F, Buffer);
  return false;
}

}  // namespace entry
