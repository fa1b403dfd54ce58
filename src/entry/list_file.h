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
class ListFile {
 public:
  explicit ListFile(std::string Name) : Name_(std::move(Name)) {}
  const std::string& Name() const { return Name_; }

  // Opens the file and reads it whole into List, which must be empty.
  // Returns false, with List untouched, when the file cannot be opened; any
  // later failure ends the program with the run-time error report.
  bool Load(MainList& List);
  // Appends pending entries First..Last and flushes them to the disk. On
  // failure the file is left as it was before.
  std::optional<AppendFailure> Append(const PendingList& Pending, int First, int Last);

  struct DataEnd {
    bool Known = false;           // false until a load or an append has seen the file
    uint64_t Offset = 0;          // the first 1Ah byte, or the file's size when it has none
    bool Marked = false;          // a 1Ah byte stands at Offset
    bool EndsWithLineEnd = true;  // the data is empty or ends with CR, or CR LF
  };

 private:
  std::string Name_;
  DataEnd End_;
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
