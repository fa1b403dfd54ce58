// The main list and the pending list. Each keeps its own count: nothing
// outside these classes writes one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "entry/text.h"

namespace entry {

// Where a failure of the program's own work happened: the DOS error number
// (203 for no memory) and the point of the program that met it, as the
// run-time error report names it.
struct ListFailure {
  uint16_t Code;
  uint16_t Offset;
};

// The main list: entry i (from 1 to Count()) is line i of the list file.
// Entries are added at the end, one at a time, and dropped only from the
// end, when the file they were read from is read again from that point.
class MainList {
 public:
  // What an Add could not get memory for.
  enum class Shortage : uint8_t { None, WordHolder, DefinitionHolder, Tables };

  MainList();
  int32_t Count() const { return ListCount_; }
  const WordText& Word(int32_t I) const { return *Words_[static_cast<size_t>(I)]; }
  const DefinitionText& Definition(int32_t I) const {
    return *Definitions_[static_cast<size_t>(I)];
  }
  // Appends an entry as entry Count() + 1; on a shortage the list stays as
  // it was.
  Shortage Add(const WordText& Word, const DefinitionText& Definition);
  // Keeps entries 1..Count only.
  void CutTo(int32_t Count);

 private:
  // Slot i holds entry i's holders, index 0 unused. Holders are allocated
  // one entry at a time (word first) and never freed: slots past ListCount_
  // that have them (after a CutTo) are used again by the next Add. The
  // tables start with MaxListEntries slots and grow as needed.
  std::vector<WordText*> Words_;
  std::vector<DefinitionText*> Definitions_;
  int32_t ListCount_ = 0;
};

// The entries accepted since the start or the last save, in slots
// 1..Count() of holders that Allocate gives once and every batch reuses.
class PendingList {
 public:
  // The 600 holders; a failure leaves the list without them.
  std::optional<ListFailure> Allocate();
  int16_t Count() const { return PendingCount_; }
  const WordText& Word(int K) const { return *NewWords_[static_cast<size_t>(K)]; }
  const DefinitionText& Definition(int K) const { return *NewDefinitions_[static_cast<size_t>(K)]; }
  // Adds an entry as the editors take it: the definition cut to 65, then the
  // word cut to 25. The caller keeps Count() below MaxPending.
  void Add(std::string_view Word, std::string_view Definition);
  // The first entry that has not reached the list file: entries before it
  // an append has written, and they wait only for the merge or the end.
  int FirstUnsaved() const { return PendingInFile_ + 1; }
  // Every entry has reached the file.
  void MarkInFile() { PendingInFile_ = PendingCount_; }
  // Empty again, after the batch has joined the main list.
  void Clear() { PendingCount_ = PendingInFile_ = 0; }

 private:
  std::array<WordText*, MaxPending + 1> NewWords_{};
  std::array<DefinitionText*, MaxPending + 1> NewDefinitions_{};
  // Invariant: 0 <= PendingInFile_ <= PendingCount_ <= MaxPending.
  int16_t PendingCount_ = 0;
  int16_t PendingInFile_ = 0;
};

}  // namespace entry
