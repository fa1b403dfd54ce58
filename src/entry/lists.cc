#include "entry/lists.h"

#include <new>

#include "entry/list_errors.h"
#include "pc/machine.h"

namespace entry {

namespace {

template <typename Holder>
Holder* NewHolder() {
  void* Memory = pc::GetMem(sizeof(Holder), alignof(Holder));
  return Memory == nullptr ? nullptr : new (Memory) Holder;
}

// Grows a table to have slot Index; the tables grow one slot at a time, at
// their end.
template <typename Holder>
void GrowToHold(std::vector<Holder*>& Table, size_t Slot) {
  if (Slot >= Table.size()) Table.resize(Slot + 1, nullptr);
}

}  // namespace

MainList::MainList() : Words_(1, nullptr), Definitions_(1, nullptr) {
  Words_.reserve(MaxListEntries + 1);
  Definitions_.reserve(MaxListEntries + 1);
}

MainList::Shortage MainList::Add(const WordText& Word, const DefinitionText& Definition) {
  const size_t Slot = static_cast<size_t>(ListCount_) + 1;
  if (Slot >= Words_.size() || Words_[Slot] == nullptr) {
    // Fresh holders, the word's first; the tables grow only once both are
    // there, so that a shortage leaves the list as it was.
    WordText* NewWord = NewHolder<WordText>();
    if (NewWord == nullptr) return Shortage::WordHolder;
    DefinitionText* NewDefinition = NewHolder<DefinitionText>();
    if (NewDefinition == nullptr) return Shortage::DefinitionHolder;
    try {
      GrowToHold(Words_, Slot);
      GrowToHold(Definitions_, Slot);
    } catch (const std::bad_alloc&) {
      return Shortage::Tables;
    }
    Words_[Slot] = NewWord;
    Definitions_[Slot] = NewDefinition;
  }
  *Words_[Slot] = Word;
  *Definitions_[Slot] = Definition;
  ++ListCount_;
  return Shortage::None;
}

void MainList::CutTo(int32_t Count) {
  if (Count < ListCount_) ListCount_ = Count < 0 ? 0 : Count;
}

std::optional<ListFailure> PendingList::Allocate() {
  for (size_t K = 1; K <= MaxPending; ++K) {
    NewWords_[K] = NewHolder<WordText>();
    if (NewWords_[K] == nullptr) return ListFailure{pc::HeapOverflow, at::PendingWordHolder};
    NewDefinitions_[K] = NewHolder<DefinitionText>();
    if (NewDefinitions_[K] == nullptr)
      return ListFailure{pc::HeapOverflow, at::PendingDefinitionHolder};
  }
  return std::nullopt;
}

void PendingList::Add(std::string_view Word, std::string_view Definition) {
  ++PendingCount_;
  NewDefinitions_[static_cast<size_t>(PendingCount_)]->Assign(Definition);
  NewWords_[static_cast<size_t>(PendingCount_)]->Assign(Word);
}

}  // namespace entry
