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
#include "unicode/cp437.h"
#include "unicode/unicode.h"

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

// A line's character as the editors hold it, and as a code page 437 list
// holds it.
char32_t CharOfByte(uint8_t Byte) {
  return Byte < 0x80 ? Byte : unicode::Cp437ToUnicode(Byte);
}
uint8_t ByteOf(char32_t C) {
  return C < 0x80 ? static_cast<uint8_t>(C) : unicode::Cp437Form(C);
}

// Shows a character at the cursor: in a code page 437 list its byte, as
// the DOS program did; in a UTF-8 list ASCII so too and every other
// character as itself, in its cells, with its code page 437 byte (or '?')
// in video memory.
void Echo(char32_t C, bool Utf8) {
  if (!Utf8 || C < 0x80) return crt::Write(static_cast<char>(ByteOf(C)));
  crt::WriteCode(C, unicode::Cp437StandIn(C), static_cast<uint8_t>(unicode::Width(C)));
}

// The columns of the editors' window (columns 1 to 80).
constexpr int WindowColumns = 80;

// Where a line's characters stand: a row counted from the field's first,
// and a column.
struct Place {
  int Row = 0;
  int Column = 0;
};

int Cells(char32_t C, bool Utf8) {
  return Utf8 && C >= 0x80 ? unicode::Width(C) : 1;
}

// Where the cursor stands after the first Count characters of the line,
// echoed from StartColumn: each takes its cells, one of two cells that would
// straddle the row end starts the next row, and a row that is full wraps.
Place After(const LineBuffer& Buffer, int Count, uint8_t StartColumn, bool Utf8) {
  Place P{0, StartColumn};
  for (int I = 0; I < Count; ++I) {
    const int W = Cells(Buffer.Chars[I], Utf8);
    if (P.Column + W - 1 > WindowColumns) P = {P.Row + 1, 1};
    P.Column += W;
    if (P.Column > WindowColumns) P = {P.Row + 1, 1};
  }
  return P;
}

// Appends a character and echoes it. The character that brings the field
// to its Width rings and opens the help panel, and so does every further
// one, which is neither shown nor kept: the screen shows what Enter stores.
// Only characters the field takes come here, so 1Ah (no class: in the list
// file it would end the list) never does.
void TakeCharacter(LineBuffer& Buffer, char32_t C, int Width, uint8_t Color, bool Utf8) {
  if (Buffer.Len >= Width) return AtLimit(Color);
  Buffer.Chars[Buffer.Len++] = C;
  Echo(C, Utf8);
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

// Backspace in a UTF-8 list: the last character goes, and all its cells;
// the cursor goes back to where the character before ends, into the row
// above where the line wrapped.
void EraseLastCharacter(LineBuffer& Buffer, uint8_t StartColumn) {
  if (Buffer.Len == 0) return;
  const int Top = crt::WhereY() - After(Buffer, Buffer.Len, StartColumn, true).Row;
  const char32_t Last = Buffer.Chars[--Buffer.Len];
  const Place End = After(Buffer, Buffer.Len, StartColumn, true);
  const int W = Cells(Last, true);
  const Place From = End.Column + W - 1 > WindowColumns ? Place{End.Row + 1, 1} : End;
  crt::GotoXY(static_cast<uint8_t>(From.Column), static_cast<uint8_t>(Top + From.Row));
  for (int I = 0; I < W; ++I) crt::Write(' ');
  crt::GotoXY(static_cast<uint8_t>(End.Column), static_cast<uint8_t>(Top + End.Row));
}

// The line's text in encoding E, into Text.
template <int N>
void PutLine(const LineBuffer& Buffer, unicode::Encoding E, TypedText<N>& Text) {
  std::string Bytes;
  for (int I = 0; I < Buffer.Len; ++I) {
    if (E == unicode::Encoding::kUtf8) {
      unicode::AppendUtf8(Buffer.Chars[I], Bytes);
    } else {
      Bytes += static_cast<char>(ByteOf(Buffer.Chars[I]));
    }
  }
  Text.Assign(Bytes, E);
}

// Text of encoding E shown at the cursor, each character as its echo shows
// it.
void EchoText(std::string_view Text, unicode::Encoding E) {
  if (E == unicode::Encoding::kCp437) return crt::Write(Text);
  for (size_t At = 0; At < Text.size();) {
    const unicode::Decoded D = unicode::DecodeAt(Text, At);
    Echo(D.cp, true);
    At += D.bytes;
  }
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
void EchoAgain(const LineBuffer& Buffer, bool Utf8) {
  for (int I = 0; I < Buffer.Len; ++I) Echo(Buffer.Chars[I], Utf8);
}

// In a code page 437 list: each of the line's characters as the code page
// holds it (unicode::Cp437Form). True when one of them changed.
bool InCp437(LineBuffer& Buffer) {
  bool Changed = false;
  for (int I = 0; I < Buffer.Len; ++I) {
    const char32_t C = CharOfByte(ByteOf(Buffer.Chars[I]));
    Changed |= C != Buffer.Chars[I];
    Buffer.Chars[I] = C;
  }
  return Changed;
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
void Program::ShowAgain(const EditorField& F, LineBuffer& Buffer) {
  crt::GotoXY(1, 1);
  if (F.DefinesCurWord) {
    crt::Write(WordField.Prompt);
    EchoText(Unpadded(State_.CurWord.view()), State_.CurWord.Encoding);
    crt::WriteLn();
  }
  crt::Write(F.Prompt);
  // The save may have read afresh a list that is now of another encoding.
  if (!Utf8()) InCp437(Buffer);
  EchoAgain(Buffer, Utf8());
}

void Program::SettleToCp437(LineBuffer& Buffer, uint8_t StartColumn) {
  LineBuffer Shown = Buffer;
  if (!InCp437(Buffer)) return;
  while (Shown.Len > 0) EraseLastCharacter(Shown, StartColumn);
  EchoAgain(Buffer, false);
}

void Program::TypeCharacter(const EditorField& F, LineBuffer& Buffer, uint8_t KeyChar,
                            uint8_t StartColumn) {
  if (!Utf8()) {
    if (FieldTakes(F.Kind, KeyChar))
      TakeCharacter(Buffer, CharOfByte(KeyChar), F.Width, F.Color, false);
    return;
  }
  // A key the host knew no character for typed its code page 437 byte.
  char32_t C = keys::TypedCode();
  if (C == 0) C = CharOfByte(KeyChar);
  if (C < 0x80) {  // as in a code page 437 list: what the field does not take does nothing
    if (FieldTakesCharacter(F.Kind, C)) TakeCharacter(Buffer, C, F.Width, F.Color, true);
    return;
  }
  if (Buffer.Len > 0) {
    // A combining mark (or a Hangul jamo) that NFC composes with the
    // character before it: the composite takes that character's place, even
    // at the field's limit, since the count stays.
    if (const auto Composite = unicode::Compose(Buffer.Chars[Buffer.Len - 1], C)) {
      EraseLastCharacter(Buffer, StartColumn);
      Buffer.Chars[Buffer.Len++] = *Composite;
      Echo(*Composite, true);
      return;
    }
  }
  // A character stands as NFC has it (the ohm sign as omega); one that NFC
  // splits, one the import would not take, and a mark on nothing it
  // composes with ring, as keys of no class do.
  std::string Utf8Char;
  unicode::AppendUtf8(C, Utf8Char);
  const std::string Composed = unicode::Nfc(Utf8Char);
  const unicode::Decoded D = unicode::DecodeAt(Composed, 0);
  C = D.bytes == Composed.size() ? D.cp : 0;
  if (C != 0 && FieldTakesCharacter(F.Kind, C)) {
    TakeCharacter(Buffer, C, F.Width, F.Color, true);
  } else {
    ErrorBell();
  }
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
  // The word typed before the list's encoding settled, or before the list
  // was read afresh, in the list's encoding now.
  TypedWord& Typed = State_.CurWord;
  if (Typed.Encoding != List.Encoding())
    Typed.Assign(InEncoding(Typed.view(), Typed.Encoding, List.Encoding()), List.Encoding());
  if (List.Encoding() == unicode::Encoding::kUtf8) return ReportUtf8Duplicates();
  const std::string_view Word = Typed.view();
  bool Duplicate = false;
  for (int32_t i = List.NextSameWord(Word, 0); i != 0; i = List.NextSameWord(Word, i)) {
    Duplicate = true;
    ReportDuplicate(i);
  }
  // A word of the batch, at the line it will have once saved.
  const PendingList& Pending = State_.Pending;
  for (int K = 1; K <= Pending.Count(); ++K) {
    const TypedWord& Other = Pending.Word(K);
    if (!SameWord(Word, InEncoding(Other.view(), Other.Encoding, List.Encoding()))) continue;
    Duplicate = true;
    ReportDuplicate(List.Count() + K);
  }
  return Duplicate;
}

// In a UTF-8 list: the typed word folded, against each entry's digest and
// the pending words folded alike.
bool Program::ReportUtf8Duplicates() {
  const MainList& List = State_.File.List();
  std::u32string Folded, Other;
  unicode::Fold(State_.CurWord.view(), Folded);
  const uint32_t Digest = unicode::FoldDigest(Folded);
  bool Duplicate = false;
  for (int32_t i = List.NextSameFolded(Folded, Digest, 0); i != 0;
       i = List.NextSameFolded(Folded, Digest, i)) {
    Duplicate = true;
    ReportDuplicate(i);
  }
  const PendingList& Pending = State_.Pending;
  for (int K = 1; K <= Pending.Count(); ++K) {
    const TypedWord& Word = Pending.Word(K);
    unicode::Fold(InEncoding(Word.view(), Word.Encoding, unicode::Encoding::kUtf8), Other);
    if (Other != Folded) continue;
    Duplicate = true;
    ReportDuplicate(List.Count() + K);
  }
  return Duplicate;
}

void Program::AddPending(const TypedDefinition& Definition) {
  // The batch's first entry was checked against the list as it is now.
  if (State_.Pending.Count() == 0) State_.File.ChecksStart();
  // Both fields in the list's encoding now.
  const unicode::Encoding E = State_.File.List().Encoding();
  const TypedWord& Word = State_.CurWord;
  State_.Pending.Add(InEncoding(Word.view(), Word.Encoding, E),
                     InEncoding(Definition.view(), Definition.Encoding, E), E);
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
    AddPending(State_.CurDefinition);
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

void Program::ReadWord(TypedWord& Word) {
  LineBuffer Buffer;
  ReadField(WordField, Buffer);
  PutLine(Buffer, State_.File.List().Encoding(), Word);
}

bool Program::ReadDefinition(TypedDefinition& Definition) {
  LineBuffer Buffer;
  if (!ReadField(DefinitionField, Buffer)) return false;
  PutLine(Buffer, State_.File.List().Encoding(), Definition);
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
  bool Echoed = Utf8();  // the encoding the line is shown in
  do {
    FlushKeys();  // a key pressed while the previous one was handled is lost
    // The list's load goes on while no key waits; the duplicate check and
    // a save wait for its end.
    while (State_.File.Loading() && !crt::KeyPressed()) State_.File.ContinueLoad(LoadStep);
    // The keyboard follows the list's encoding, as the load settles it or a
    // save reads afresh a list converted meanwhile. What was typed before
    // stays: a code page 437 character is the same in UTF-8; in code page
    // 437 a character it lacks becomes its one-byte form.
    if (const bool Now = Utf8(); Now != Echoed) {
      if (!Now) SettleToCp437(Buffer, StartColumn);
      Echoed = Now;
    }
    crt::SetKeyboardUnicode(Echoed);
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
        TypeCharacter(F, Buffer, KeyChar, StartColumn);
        break;
      case keys::kcBackspace:
        if (Echoed) {
          EraseLastCharacter(Buffer, StartColumn);
        } else {
          EraseLast(Buffer, StartColumn);
        }
        break;
      case keys::kcF1:
        ShowHelp();
        crt::TextColor(F.Color);
        FlushKeys();
        break;
      case keys::kcF2:
        FlushKeys();
        if (SaveFromEditor(F, Buffer)) return false;
        Echoed = Utf8();
        break;
      case keys::kcEsc:
        ConfirmExit(State_);  // returns only after a save answered N
        ShowAgain(F, Buffer);
        Echoed = Utf8();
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
bool Program::SaveFromEditor(const EditorField& F, LineBuffer& Buffer) {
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
  if (Part) {
    TypedDefinition Definition;
    PutLine(Buffer, State_.File.List().Encoding(), Definition);
    AddPending(Definition);
  }
  SaveNewWords(State_);
  if (Part) {
    crt::GotoXY(1, 1);
    return true;
  }
  ShowAgain(F, Buffer);
  return false;
}

}  // namespace entry
