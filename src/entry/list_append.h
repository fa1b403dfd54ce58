// The append of a batch to the list file, as one transaction: lock the file
// the name leads to, take in the lines others appended since the list was
// read, find the end of the data, write the batch there in place (or rewrite
// the file around the text that follows an end-of-file mark), and commit, or
// undo what was written. Nothing here reports or ends the program: a failure
// is returned, with the file as it was before.
#pragma once

#include <optional>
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

// Appends pending entries First..Last (First <= Last) and flushes them to
// the disk.
std::optional<ListFailure> AppendEntries(const AppendTarget& Target, const PendingList& Pending,
                                         int First, int Last);

}  // namespace entry
