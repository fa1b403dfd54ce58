// The main list, the pending list and the list file vocab.lst.
#pragma once

#include <cstdint>
#include <vector>

#include "entry/text.h"

namespace entry {

// Main list: entry i (from 1) is Words[i] / Definitions[i]; index 0 unused.
// Holders are allocated one entry at a time (word first) and never freed.
// The tables start with MaxListEntries slots and grow as needed.
extern std::vector<WordText*> Words;
extern std::vector<DefinitionText*> Definitions;
extern int32_t ListCount;

// Pending list: slots 1..MaxPending, holders allocated once by AllocatePending.
extern WordText* NewWords[MaxPending + 1];
extern DefinitionText* NewDefinitions[MaxPending + 1];
extern int16_t PendingCount;

extern int16_t Aborted;  // 1 when LoadList could not open the list file

// Puts every list datum back to its state before start-up (a new run).
void ResetLists();

// Reads vocab.lst whole into the main list, or shows the not-found message and
// sets Aborted.
void LoadList();
// Allocates the 600 holders of the pending list.
void AllocatePending();
// Appends the pending entries, reports, asks whether to end; on N merges the
// batch into the main list, redraws the main screen and writes "Word: ".
void SaveNewWords();

// Appends pending entries 1..PendingCount to the list file (a save's writing
// steps, with the file restored on failure). On failure it ends the program
// with the run-time error report after writing the unsaved entries to
// standard error.
void AppendBatch();

}  // namespace entry
