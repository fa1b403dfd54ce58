// The main list and the pending list. Each keeps its own count: nothing
// outside these classes writes one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "entry/text.h"
#include "unicode/unicode.h"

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
//
// The entries' text lies in large blocks, one entry after another: each word
// without the spaces that end it, then the definition; an index gives, for
// each entry, where its text begins, the length its word was read with, the
// number of the word's characters kept and the definition's length. So the
// list costs about what its text does (and 8 bytes an entry), and Word and
// Definition give each entry back as it was read.
//
// A list held in UTF-8 keeps its entries' bytes as the file has them, its
// lengths read in characters, and beside the index the digest of each
// word's folded form (unicode::Fold), built once as the entry is added: the
// duplicate check compares digests and folds only the words whose digest
// matches.
class MainList {
 public:
  // What an Add could not get memory for.
  enum class Shortage : uint8_t { None, Text, Index, Tables };

  // The blocks of text: the first of FirstBlockBytes, each next one twice
  // as large, up to LastBlockBytes.
  static constexpr uint32_t FirstBlockBytes = 4 * 1024;
  static constexpr uint32_t LastBlockBytes = 1024 * 1024;

  int32_t Count() const { return ListCount_; }
  unicode::Encoding Encoding() const { return Encoding_; }
  // Whether the encoding is settled: given, or said by the first non-ASCII
  // character read. Until then every entry is ASCII, the same in both.
  bool EncodingSettled() const { return Settled_; }
  // The encoding of the entries to come. Entries already in the list (ASCII
  // ones, when it changes) get what the new encoding's duplicate check reads:
  // their digests, or their initials.
  Shortage SetEncoding(unicode::Encoding E, bool Settled);
  // Code page 437 lists only: an entry of a UTF-8 list may hold more bytes.
  WordText Word(int32_t I) const;
  DefinitionText Definition(int32_t I) const;
  // The same, as views of the list's own text, valid until the list next
  // changes: the word without the spaces that end it, and the definition.
  std::string_view KeptWord(int32_t I) const {
    return {Text(ChunkOf(I).Place[SlotOf(I)]), ChunkOf(I).WordChars[SlotOf(I)]};
  }
  std::string_view DefinitionView(int32_t I) const {
    const IndexChunk& C = ChunkOf(I);
    return {Text(C.Place[SlotOf(I)]) + C.WordChars[SlotOf(I)], DefinitionBytes(C, SlotOf(I))};
  }
  // The length entry I's word was read with, in characters.
  int ReadLength(int32_t I) const { return ChunkOf(I).ReadLength[SlotOf(I)] & ReadLengthBits; }
  // The first entry after entry After (0 for the first of all) whose word,
  // filled with spaces to 25 characters, the typed Word (of 25) matches by
  // SameWord(Word, that word), or 0 for none.
  int32_t NextSameWord(std::string_view Word, int32_t After) const;
  // A UTF-8 list's duplicate check: the first entry after After whose word
  // folds to Folded (unicode::Fold, whose FoldDigest is Digest), or 0.
  int32_t NextSameFolded(const std::u32string& Folded, uint32_t Digest, int32_t After) const;
  // The digest of entry I's folded word; a UTF-8 list's only.
  uint32_t FoldedDigest(int32_t I) const {
    return Digests_[static_cast<size_t>(I - 1) >> 16][SlotOf(I)];
  }
  // Appends an entry as entry Count() + 1; on a shortage the list stays as
  // it was.
  Shortage Add(const WordText& Word, const DefinitionText& Definition);
  // The same for text of the list's encoding: the word as read (its spaces
  // included), ReadChars its length in characters (at most 25), and the
  // definition (of at most 65 characters: in UTF-8, 260 bytes).
  Shortage Add(std::string_view Word, int ReadChars, std::string_view Definition);
  // Keeps entries 1..Count only; the text of the others is written over by
  // the next entries added.
  void CutTo(int32_t Count);

 private:
  static constexpr int32_t ChunkEntries = 1 << 16;
  // Where an entry's text lies: the block's number in the high bits, the
  // offset in it in the low OffsetBits.
  static constexpr int OffsetBits = 20;
  static constexpr uint32_t MaxBlocks = 1u << (32 - OffsetBits);
  struct IndexChunk {
    uint32_t Place[ChunkEntries];
    // The word's length as read, 0 to 25, in the low bits; in the high bit
    // the ninth bit of the definition's length, which in UTF-8 reaches 260.
    uint8_t ReadLength[ChunkEntries];
    uint8_t WordChars[ChunkEntries];  // its characters up to the spaces that end it
    uint8_t DefinitionLength[ChunkEntries];
    // The word's first character, an ASCII letter in capitals; 0 for none.
    // SameWord pairs only words whose first characters fold alike.
    uint8_t Initial[ChunkEntries];
  };
  static constexpr uint8_t ReadLengthBits = 0x7F;
  static size_t DefinitionBytes(const IndexChunk& C, size_t Slot) {
    return C.DefinitionLength[Slot] | static_cast<size_t>(C.ReadLength[Slot] & 0x80) << 1;
  }
  static uint32_t BlockBytes(uint32_t Block);
  // Makes sure chunk Chunk of the digests exists.
  Shortage DigestsFor(size_t Chunk);
  // Sets entry I's digest, or its initial, as the list's encoding reads it.
  void Index(int32_t I);
  const char* Text(uint32_t Place) const {
    return Blocks_[Place >> OffsetBits] + (Place & ((1u << OffsetBits) - 1));
  }
  const IndexChunk& ChunkOf(int32_t I) const { return *Chunks_[static_cast<size_t>(I - 1) >> 16]; }
  static size_t SlotOf(int32_t I) { return static_cast<size_t>(I - 1) & (ChunkEntries - 1); }

  // Blocks and chunks come from the machine's memory for holders and are
  // never given back; those past the list's end (after a CutTo) are used
  // again.
  std::vector<char*> Blocks_;
  std::vector<IndexChunk*> Chunks_;
  // A UTF-8 list's digests, a chunk of them beside each chunk of the index.
  std::vector<uint32_t*> Digests_;
  unicode::Encoding Encoding_ = unicode::Encoding::kCp437;
  bool Settled_ = false;
  uint32_t Next_ = 0;  // the place of the next entry's text
  int32_t ListCount_ = 0;
};

// The failure an Add's Shortage S (not None) is reported as: no memory, at
// TextAt, IndexAt or TablesAt by what ran short.
ListFailure NoMemoryFor(MainList::Shortage S, uint16_t TextAt, uint16_t IndexAt, uint16_t TablesAt);

// The entries accepted since the start or the last save, in slots
// 1..Count() of holders that Allocate gives once and every batch reuses.
class PendingList {
 public:
  // The 600 holders; a failure leaves the list without them.
  std::optional<ListFailure> Allocate();
  int16_t Count() const { return PendingCount_; }
  // Entry K's word and definition, in the entry's encoding (the word's).
  const TypedWord& Word(int K) const { return *NewWords_[static_cast<size_t>(K)]; }
  const TypedDefinition& Definition(int K) const {
    return *NewDefinitions_[static_cast<size_t>(K)];
  }
  // Adds an entry as the editors take it, both fields in encoding E: the
  // definition cut to 65 characters, then the word cut to 25. The caller
  // keeps Count() below MaxPending.
  void Add(std::string_view Word, std::string_view Definition,
           unicode::Encoding E = unicode::Encoding::kCp437);
  // The first entry that has not reached the list file: entries before it
  // an append has written, and they wait only for the merge or the end.
  int FirstUnsaved() const { return PendingInFile_ + 1; }
  // Every entry has reached the file.
  void MarkInFile() { PendingInFile_ = PendingCount_; }
  // Takes entry K, one that has not reached the file, out of the list; the
  // entries after it move up one slot, and its holders go to the last.
  void Drop(int K);
  // Empty again, after the batch has joined the main list.
  void Clear() { PendingCount_ = PendingInFile_ = 0; }

 private:
  std::array<TypedWord*, MaxPending + 1> NewWords_{};
  std::array<TypedDefinition*, MaxPending + 1> NewDefinitions_{};
  // Invariant: 0 <= PendingInFile_ <= PendingCount_ <= MaxPending.
  int16_t PendingCount_ = 0;
  int16_t PendingInFile_ = 0;
};

}  // namespace entry
