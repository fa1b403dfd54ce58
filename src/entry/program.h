// The program: its start-up and main loop, the word and definition editors
// and the duplicate check, over the state it owns for the whole run.
#pragma once

#include <string>
#include <string_view>

#include "entry/fields.h"
#include "entry/state.h"
#include "entry/text.h"

namespace entry {

// An editor's line: 255 characters at most, whatever the field's width,
// each held as its Unicode character (a code page 437 byte as the character
// it shows, ASCII as it is), so that a line typed before the list's
// encoding settled is the same line in either.
struct LineBuffer {
  uint8_t Len = 0;
  char32_t Chars[255] = {};
};

// What tells the two editors apart.
struct EditorField {
  std::string_view Prompt;
  uint8_t Color;
  int Width;    // the limit: reaching it rings and opens the help panel
  Field Kind;   // what the field takes (FieldTakes)
  bool Padded;  // Enter fills the field with spaces to its width
  // The field is the definition of CurWord: F2 with a partly typed field
  // saves it with its word, which completes the entry (and with nothing
  // pending asks for it to be completed), and a redraw shows it under its
  // word.
  bool DefinesCurWord;
  bool FlushAfterEsc;  // the keys typed during the exit question go
  int LineEnds;        // written after Enter
};

class Program {
 public:
  // Request: how the list's encoding is decided (the terminal host lets the
  // list's bytes decide; by default every list is code page 437). In a
  // UTF-8 list the keyboard is Unicode's and the editors take every
  // character an import takes; a word is checked by the UTF-8 folding and
  // an entry appended in UTF-8.
  explicit Program(std::string ListFileName = DefaultListName,
                   unicode::EncodingRequest Request = ListFile::AlwaysCp437)
      : State_(std::move(ListFileName), Request) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The program's entry. Never returns: every end goes through pc::Halt.
  [[noreturn]] void MainProgram();

  // For a host that must end the run at once (a hangup or a termination
  // signal): appends the pending entries that have not reached the list file
  // yet, exactly as a save does but without questions or pop-ups. A failure
  // (memory that runs out included) is not reported on the screen; the
  // unsaved entries then go to standard error, and the entries set aside by
  // the saves go there too, as at every end. Never ends the program; the
  // host ends it afterwards. Ctrl+Break's end runs it too.
  void AppendPendingOnHangup();

  // Memory ran out where the program grows a string or a table (an
  // allocation that throws): the run-time error report 203, the pending
  // entries that have not reached the list file on standard error, and the
  // end. Allocates nothing.
  [[noreturn]] void EndOutOfMemory();

  // Reads the list file into the main list, or shows the not-found message,
  // waits and returns false.
  bool LoadList();
  // The start of the run: the same, but the load, once the file is open,
  // goes on while the editors wait for keys (the duplicate check, a save and
  // the end wait for it).
  bool StartListLoad();
  // The editors: each runs until Enter. The definition editor also ends
  // when a save took in CurWord with the definition typed so far and the
  // program goes on (F2 in a partly typed definition, answered N): then it
  // gives false, the entry is complete, and the next word follows.
  // Each gives its field in the list's encoding at the time.
  void ReadWord(TypedWord& Word);
  bool ReadDefinition(TypedDefinition& Definition);

  ProgramState& State() { return State_; }

 private:
  // The one editor loop, for the field F describes; runs until Enter (true,
  // Buffer holds the field) or until a save took in the entry the field
  // defines (false).
  bool ReadField(const EditorField& F, LineBuffer& Buffer);
  // F2 in an editor; true when the save took in the entry the field defines.
  bool SaveFromEditor(const EditorField& F, LineBuffer& Buffer);
  void ShowAgain(const EditorField& F, LineBuffer& Buffer);
  // A key of a character class typed in the field.
  void TypeCharacter(const EditorField& F, LineBuffer& Buffer, uint8_t KeyChar,
                     uint8_t StartColumn);
  // The list's encoding has become code page 437 under a line typed in
  // UTF-8 (whose list, ASCII so far, ADDWORDS_ENCODING called UTF-8): the
  // line is shown again as the code page holds it.
  void SettleToCp437(LineBuffer& Buffer, uint8_t StartColumn);
  bool Utf8() const { return State_.File.List().Encoding() == unicode::Encoding::kUtf8; }
  // Reports every entry of the main list that CurWord matches; true if any.
  bool ReportDuplicates();
  bool ReportUtf8Duplicates();
  void AddPending(const TypedDefinition& Definition);
  [[noreturn]] void EndAtMaximum();

  ProgramState State_;
};

}  // namespace entry
