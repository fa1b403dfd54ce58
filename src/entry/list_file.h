// The main list, the pending list and the list file: reading the list,
// appending a batch, putting back a failed append. Nothing here knows the
// keyboard or the screen; a failure that ends the program ends it with the
// run-time error report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "entry/text.h"
#include "pc/dos.h"

namespace entry {

// Entry i (from 1) is Words[i] / Definitions[i]; index 0 is unused. Holders
// are allocated one entry at a time (word first) and never freed. The tables
// start with MaxListEntries slots and grow as needed.
struct MainList {
  MainList();
  std::vector<WordText*> Words;
  std::vector<DefinitionText*> Definitions;
  int32_t ListCount = 0;
};

// Slots 1..MaxPending; the holders are allocated once by AllocatePending and
// reused for every batch.
struct PendingList {
  std::array<WordText*, MaxPending + 1> NewWords{};
  std::array<DefinitionText*, MaxPending + 1> NewDefinitions{};
  int16_t PendingCount = 0;
  // Entries 1..PendingInFile have reached the file: an append wrote them and
  // they wait only for the merge or for the end of the program.
  int16_t PendingInFile = 0;
};

// A failed step of an append: the DOS error number and where it happened.
struct AppendFailure {
  uint16_t Code;
  uint16_t Offset;
};

// The list file on the disk, and what the program knows of where its data
// ends (at its first 1Ah mark, or at its physical end) and whether that data
// ends with a line end, so that an append neither rescans the file nor joins
// its first entry to a last line without CR.
//
// Other instances of the program, here or on other machines of a network
// file system, append to the same file. Every save holds a lock of the file
// from before it looks at the file to after its lines are on the disk, and a
// load or a re-read waits for a save in progress, so nobody reads half a
// batch and no two batches mix. The main list follows the file: entry i is
// always the file's line i.
class ListFile {
 public:
  explicit ListFile(std::string Name) : Name_(std::move(Name)), TrueName_(Name_) {}
  const std::string& Name() const { return Name_; }

  // Opens the file and reads it whole into List, which must be empty; List
  // is the list that Follow and Append keep up with the file from then on.
  // Returns false, with List untouched, when the file cannot be opened
  // (OpenError says why); any later failure ends the program with the
  // run-time error report.
  bool Load(MainList& List);
  // The DOS error number of the open that made Load return false.
  uint16_t OpenError() const { return OpenError_; }
  // Brings the loaded list up to date with the file, before a duplicate
  // check: one look at the file when it has not changed since it was last
  // read. Lines appended since then join the list; a file replaced under the
  // program (another file of the name, as editors that save by renaming
  // leave, or one rewritten shorter) is read afresh. What cannot be read now
  // is read at the next call; nothing here ends the program.
  void Follow();
  // Appends pending entries First..Last and flushes them to the disk, with
  // the file locked for the whole append: lines appended since the file was
  // last read join the loaded list first, and the batch follows them. On
  // failure the file is left as it was before.
  std::optional<AppendFailure> Append(const PendingList& Pending, int First, int Last);

  struct DataEnd {
    bool Known = false;           // false until a load or an append has seen the file
    uint64_t Offset = 0;          // the first 1Ah byte, or the file's size when it has none
    bool Marked = false;          // a 1Ah byte stands at Offset
    bool EndsWithLineEnd = true;  // the data is empty or ends with CR, or CR LF
  };

 private:
  // Locks the file behind the append's handle and joins to the list what
  // others appended since the last read; Replaced when the name no longer
  // leads to the file the handle has (it was replaced meanwhile).
  std::optional<AppendFailure> TakeFile(pc::dos::Handle File, bool& Replaced);
  // Reads into the list what the file open in Reader holds beyond it, or the
  // whole file afresh when it is no longer the file the list was read from.
  std::optional<AppendFailure> ReadChanges(pc::dos::TextReader& Reader);

  std::string Name_;
  std::string TrueName_;  // the name as the directory spells it
  uint16_t OpenError_ = 0;
  MainList* List_ = nullptr;
  DataEnd End_;
  uint64_t LastLineStart_ = 0;  // where the list's last entry begins in the file
  // The file as it was when the list last matched it; valid when Stamped_.
  pc::dos::FileStamp Stamp_;
  bool Stamped_ = false;
};

// Allocates the 600 holders of the pending list.
void AllocatePending(PendingList& Pending);

// A save's writing steps: appends every pending entry, with the file put back
// on failure. A failure ends the program with the run-time error report after
// the unsaved entries have gone to standard error.
void AppendBatch(ListFile& File, PendingList& Pending);

// After a save: the batch joins the main list in fresh holders of its own,
// and the pending list is empty again.
void MergeBatch(MainList& List, PendingList& Pending);

// Entries First..Last, one line each as the list file holds them, on
// standard error.
void WriteUnsaved(const PendingList& Pending, int First, int Last);

}  // namespace entry
