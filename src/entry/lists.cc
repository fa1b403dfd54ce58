#include "entry/lists.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "entry/list_errors.h"
#include "pc/machine.h"

namespace entry {

namespace {

// Null on a shortage, never an exception for it. The holder is default-initialized, so the arrays
// of an IndexChunk are not cleared here: a slot means nothing until MainList::Add has filled it.
template <typename Holder>
Holder* NewHolder() {
  void* Memory = pc::GetMem(sizeof(Holder), alignof(Holder));
  return Memory == nullptr ? nullptr : new (Memory) Holder;
}

// Only ASCII letters change, as 'c' (99) to 'C' (67); other bytes stand as they are. The typed
// word and the stored ones both go through here, so their initials can be compared directly.
uint8_t Initial(std::string_view Kept) {
  if (Kept.empty()) return 0;
  const uint8_t c = static_cast<uint8_t>(Kept[0]);
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

}  // namespace

// Block 0 has 4096 bytes, block 7 has 4096 << 7 = 524288, and from block 8 on each has 1048576,
// which is as far as a 20-bit offset reaches.
uint32_t MainList::BlockBytes(uint32_t Block) {
  return Block >= 8 ? LastBlockBytes : FirstBlockBytes << Block;
}

WordText MainList::Word(int32_t I) const {
  const IndexChunk& C = ChunkOf(I);
  const size_t Slot = SlotOf(I);
  WordText W;
  W.Len = C.ReadLength[Slot] & ReadLengthBits;
  std::memcpy(W.Chars, Text(C.Place[Slot]), C.WordChars[Slot]);
  // Puts back the spaces that Add left out: a word read with 25 characters of which 3 were kept
  // gets 22. This needs the length read to be no less than the characters kept.
  std::memset(W.Chars + C.WordChars[Slot], ' ', W.Len - C.WordChars[Slot]);
  return W;
}

DefinitionText MainList::Definition(int32_t I) const {
  const IndexChunk& C = ChunkOf(I);
  const size_t Slot = SlotOf(I);
  DefinitionText D;
  D.Len = static_cast<uint8_t>(DefinitionBytes(C, Slot));
  std::memcpy(D.Chars, Text(C.Place[Slot]) + C.WordChars[Slot], D.Len);
  return D;
}

// A list word read shorter than 25 characters counts as filled with spaces
// to 25, as a typed word is. A word then matches only a word with as many
// characters before the spaces that end it (SameWord never pairs a space with
// another character) and the same initial. Those are compared character by
// character: the scan reads the index, and the text of few entries.
int32_t MainList::NextSameWord(std::string_view Word, int32_t After) const {
  if (Word.size() != WordWidth) return 0;
  const size_t Chars = KeptChars(Word);
  const uint8_t First = Initial(Word.substr(0, Chars));
  for (int32_t I = After + 1; I <= ListCount_;) {
    const IndexChunk& C = ChunkOf(I);
    const size_t Last =
        std::min<size_t>(SlotOf(I) + static_cast<size_t>(ListCount_ - I), ChunkEntries - 1);
    for (size_t Slot = SlotOf(I); Slot <= Last; ++Slot, ++I) {
      // Both tests read the index alone. For a blank word Chars and First are both 0, so it can
      // pair only with blank entries.
      if (C.WordChars[Slot] != Chars || C.Initial[Slot] != First) continue;
      if (SameWord(Word.substr(0, Chars), std::string_view(Text(C.Place[Slot]), Chars))) return I;
    }
  }
  return 0;
}

int32_t MainList::NextSameFolded(const std::u32string& Folded, uint32_t Digest,
                                 int32_t After) const {
  // One buffer for the whole scan, so that folding a candidate can reuse its storage.
  std::u32string Other;
  for (int32_t I = After + 1; I <= ListCount_;) {
    const uint32_t* Digests = Digests_[static_cast<size_t>(I - 1) >> 16];
    const size_t Last =
        std::min<size_t>(SlotOf(I) + static_cast<size_t>(ListCount_ - I), ChunkEntries - 1);
    for (size_t Slot = SlotOf(I); Slot <= Last; ++Slot, ++I) {
      // Different digests rule an entry out, but equal ones prove nothing, since two words may
      // share a digest; the folded forms decide.
      if (Digests[Slot] != Digest) continue;
      unicode::Fold(KeptWord(I), Other);
      if (Other == Folded) return I;
    }
  }
  return 0;
}

MainList::Shortage MainList::Add(const WordText& Word, const DefinitionText& Definition) {
  return Add(Word.view(), Word.Len, Definition.view());
}

MainList::Shortage MainList::Add(std::string_view Word, int ReadChars,
                                 std::string_view Definition) {
  const size_t Chars = KeptChars(Word);
  const uint32_t Need = static_cast<uint32_t>(Chars + Definition.size());
  uint32_t Block = Next_ >> OffsetBits;
  uint32_t Offset = Next_ & ((1u << OffsetBits) - 1);
  // An entry never straddles two blocks, because Text hands out one plain pointer. When it does
  // not fit, the rest of the block stays unused: at offset 4000 of block 0, an entry of 100 bytes
  // goes to the start of block 1.
  if (Offset + Need > BlockBytes(Block)) {
    ++Block;
    Offset = 0;
  }
  if (Block >= MaxBlocks) return Shortage::Text;
  if (Block >= Blocks_.size()) {
    try {
      // The table grows before the block is asked for, so the push_back below cannot throw and
      // lose a block already obtained. A block added here stays even if a later step runs short;
      // Next_ has not moved, so the next Add finds it.
      if (Blocks_.size() == Blocks_.capacity()) Blocks_.reserve(Blocks_.size() * 2 + 8);
    } catch (const std::bad_alloc&) {
      return Shortage::Tables;
    }
    char* Bytes = static_cast<char*>(pc::GetMem(BlockBytes(Block), 1));
    if (Bytes == nullptr) return Shortage::Text;
    Blocks_.push_back(Bytes);
  }
  const size_t Chunk = static_cast<size_t>(ListCount_) >> 16;
  if (Chunk >= Chunks_.size()) {
    try {
      if (Chunks_.size() == Chunks_.capacity()) Chunks_.reserve(Chunks_.size() * 2 + 8);
    } catch (const std::bad_alloc&) {
      return Shortage::Tables;
    }
    IndexChunk* New = NewHolder<IndexChunk>();
    if (New == nullptr) return Shortage::Index;
    Chunks_.push_back(New);
  }
  const bool Utf8 = Encoding_ == unicode::Encoding::kUtf8;
  if (Utf8) {
    // The last step that can fail. Past it the text, the slot and the count are written with no
    // way to stop halfway.
    if (const Shortage S = DigestsFor(Chunk); S != Shortage::None) return S;
  }
  const uint32_t Place = Block << OffsetBits | Offset;
  char* To = Blocks_[Block] + Offset;
  std::memcpy(To, Word.data(), Chars);
  std::memcpy(To + Chars, Definition.data(), Definition.size());
  IndexChunk& C = *Chunks_[Chunk];
  const size_t Slot = static_cast<size_t>(ListCount_) & (ChunkEntries - 1);
  C.Place[Slot] = Place;
  // A definition of 260 bytes does not fit in a byte: 260 >> 8 is 1, which sets bit 7 here, and
  // DefinitionLength keeps 4. DefinitionBytes joins them again as 4 | 256. ReadChars must stay
  // below 128 to leave that bit alone.
  C.ReadLength[Slot] = static_cast<uint8_t>(ReadChars | (Definition.size() >> 8) << 7);
  C.WordChars[Slot] = static_cast<uint8_t>(Chars);
  C.DefinitionLength[Slot] = static_cast<uint8_t>(Definition.size());
  Next_ = Place + Need;
  ++ListCount_;
  // Index reads the word back through the slot just written, so it has to come after the text,
  // Place and WordChars.
  Index(ListCount_);
  return Shortage::None;
}

// Adds several chunks when a list that already has entries turns to UTF-8. Chunks obtained before
// a shortage are kept, and a later call goes on from them.
MainList::Shortage MainList::DigestsFor(size_t Chunk) {
  while (Chunk >= Digests_.size()) {
    try {
      // Chunk is below Chunks_.size() in both callers, so this capacity covers each push_back
      // below.
      Digests_.reserve(Chunks_.capacity());
    } catch (const std::bad_alloc&) {
      return Shortage::Tables;
    }
    auto* New = static_cast<uint32_t*>(pc::GetMem(ChunkEntries * sizeof(uint32_t), 4));
    if (New == nullptr) return Shortage::Index;
    Digests_.push_back(New);
  }
  return Shortage::None;
}

// Entry I's text and slot must already be in place, and in UTF-8 its digest chunk too. Encoding_
// chooses the form, so SetEncoding changes it before calling this.
void MainList::Index(int32_t I) {
  IndexChunk& C = *Chunks_[static_cast<size_t>(I - 1) >> 16];
  const std::string_view Word = KeptWord(I);
  if (Encoding_ == unicode::Encoding::kUtf8) {
    C.Initial[SlotOf(I)] = 0;
    Digests_[static_cast<size_t>(I - 1) >> 16][SlotOf(I)] = unicode::FoldedDigest(Word);
  } else {
    C.Initial[SlotOf(I)] = Initial(Word);
  }
}

MainList::Shortage MainList::SetEncoding(unicode::Encoding E, bool Settled) {
  Settled_ = Settled;
  if (E == Encoding_) return Shortage::None;
  if (E == unicode::Encoding::kUtf8 && ListCount_ > 0) {
    // Digests are obtained before Encoding_ changes, so a shortage leaves the entries indexed for
    // the old encoding. With 65536 entries the last chunk is 65535 >> 16 = 0.
    if (const Shortage S = DigestsFor(static_cast<size_t>(ListCount_ - 1) >> 16);
        S != Shortage::None)
      return S;
  }
  Encoding_ = E;
  for (int32_t I = 1; I <= ListCount_; ++I) Index(I);
  return Shortage::None;
}

void MainList::CutTo(int32_t Count) {
  if (Count < 0) Count = 0;
  if (Count >= ListCount_) return;
  // Text lies in entry order, so the first dropped entry's place is where the next one may start.
  // A negative Count empties the list, and one at or past the end changes nothing.
  Next_ = ChunkOf(Count + 1).Place[SlotOf(Count + 1)];
  ListCount_ = Count;
}

// Text shares the default branch with None, so a caller must test for None first.
ListFailure NoMemoryFor(MainList::Shortage S, uint16_t TextAt, uint16_t IndexAt,
                        uint16_t TablesAt) {
  switch (S) {
    case MainList::Shortage::Index:
      return {pc::HeapOverflow, IndexAt};
    case MainList::Shortage::Tables:
      return {pc::HeapOverflow, TablesAt};
    default:
      return {pc::HeapOverflow, TextAt};
  }
}

std::optional<ListFailure> PendingList::Allocate() {
  // Slot 0 stays null: the arrays have one element more than MaxPending so that entry K is at
  // index K.
  for (size_t K = 1; K <= MaxPending; ++K) {
    NewWords_[K] = NewHolder<TypedWord>();
    if (NewWords_[K] == nullptr) return ListFailure{pc::HeapOverflow, at::PendingWordHolder};
    NewDefinitions_[K] = NewHolder<TypedDefinition>();
    if (NewDefinitions_[K] == nullptr)
      return ListFailure{pc::HeapOverflow, at::PendingDefinitionHolder};
  }
  return std::nullopt;
}

// Swapping pointers moves no text and loses no holder. With holders a, b, c, d and K = 2 the order
// becomes a, c, d, b and the count 3; b waits in slot 4 for the next Add. PendingInFile_ is not
// touched, so K must lie above it, or the count of saved entries would be wrong.
void PendingList::Drop(int K) {
  for (int J = K; J < PendingCount_; ++J) {
    std::swap(NewWords_[static_cast<size_t>(J)], NewWords_[static_cast<size_t>(J + 1)]);
    std::swap(NewDefinitions_[static_cast<size_t>(J)], NewDefinitions_[static_cast<size_t>(J + 1)]);
  }
  --PendingCount_;
}

void PendingList::Add(std::string_view Word, std::string_view Definition, unicode::Encoding E) {
  // The first slot past the count, which readers of 1..Count() do not look at while it is being
  // filled.
  const size_t K = static_cast<size_t>(PendingCount_) + 1;
  NewDefinitions_[K]->Assign(Definition, E);
  NewWords_[K]->Assign(Word, E);
  // A crash's signal handler writes the entries up to the count: the entry
  // is whole before it counts.
  std::atomic_signal_fence(std::memory_order_release);
  ++PendingCount_;
}

}  // namespace entry
