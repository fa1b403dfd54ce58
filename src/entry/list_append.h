// The append of a batch to the list file, as one transaction: lock the file
// the name leads to, take in the lines others appended since the list was
// read, find the end of the data, write the batch there in place (or rewrite
// the file around the text that follows an end-of-file mark), and commit, or
// undo what was written. Nothing here reports or ends the program: a failure
// is returned, with the file as it was before.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "entry/list_reader.h"
#include "entry/lists.h"

namespace entry {

// The list file an append works on: its name as given and as the directory
// spells it, the main list kept in step with it (nullptr before a load), and
// what is known of it, which a successful append brings up to date.
struct AppendTarget {
  const std::string& Name;
  const std::string& TrueName;
  MainList* List;
  ReadState& State;
};

// The entries an append writes, in their order: entry K (from 0) is
// Word(K) with Definition(K), a word padded as the editor pads it.
class NewEntries {
 public:
  // Pending entries First..Last.
  NewEntries(const PendingList& Pending, int First, int Last)
      : Pending_(&Pending), First_(First), Count_(static_cast<size_t>(Last - First + 1)) {}
  // Entries of any number, held side by side.
  NewEntries(std::span<const WordText> Words, std::span<const DefinitionText> Definitions)
      : Words_(Words), Definitions_(Definitions), Count_(Words.size()) {}

  size_t Count() const { return Count_; }
  const WordText& Word(size_t K) const {
    return Pending_ != nullptr ? Pending_->Word(First_ + static_cast<int>(K)) : Words_[K];
  }
  const DefinitionText& Definition(size_t K) const {
    return Pending_ != nullptr ? Pending_->Definition(First_ + static_cast<int>(K))
                               : Definitions_[K];
  }

 private:
  const PendingList* Pending_ = nullptr;
  int First_ = 0;
  std::span<const WordText> Words_;
  std::span<const DefinitionText> Definitions_;
  size_t Count_ = 0;
};

// Appends the entries (at least one) and flushes them to the disk.
std::optional<ListFailure> AppendEntries(const AppendTarget& Target, const NewEntries& Batch);

}  // namespace entry
