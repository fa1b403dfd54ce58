/*
 * Matches words by their unpadded, case-folded form and checks rows for import against the loaded
 * list and the rows accepted before them. The constructor enters the list's words in a hash table;
 * Add then refuses a row or stores it and enters it in the same table, so that later rows meet it
 * too. Save hands the accepted rows to the list file in one append.
 */
#include "entry/lookup.h"

#include <algorithm>

namespace entry {
namespace {

// Must fold just as SameWord compares: matching words with different hashes would be probed from
// different slots and the duplicate missed.
uint8_t Folded(char C) {
  const auto B = static_cast<uint8_t>(C);
  return B >= 'A' && B <= 'Z' ? static_cast<uint8_t>(B + 32) : B;
}

// FNV-1a over the word's duplicate-check form: without its padding, ASCII
// letters in one case.
uint64_t HashOf(std::string_view Word) {
  uint64_t Hash = 0xcbf29ce484222325u;
  for (const char C : Unpadded(Word)) {
    Hash ^= Folded(C);
    Hash *= 0x100000001b3u;
  }
  return Hash;
}

bool IsControl(uint8_t B) {
  return B < 0x20;
}

}  // namespace

std::string_view Unpadded(std::string_view Text) {
  const size_t Last = Text.find_last_not_of(' ');
  return Last == std::string_view::npos ? std::string_view() : Text.substr(0, Last + 1);
}

bool MatchesWord(std::string_view Word, std::string_view ListWord) {
  return SameWord(Unpadded(Word), Unpadded(ListWord));
}

bool HoldsText(std::string_view Text, std::string_view Part) {
  if (Part.size() > Text.size()) return false;
  const auto Same = [](char A, char B) { return Folded(A) == Folded(B); };
  return std::search(Text.begin(), Text.end(), Part.begin(), Part.end(), Same) != Text.end();
}

ImportBatch::ImportBatch(const MainList& List) : List_(List) {
  const int32_t Count = List.Count();
  // A power of two, so that Slot can wrap with a mask, and at least twice the entries: 3000 need
  // 6000, which gives 8192.
  size_t Size = 16;
  while (Size < static_cast<size_t>(Count) * 2) Size *= 2;
  Table_.assign(Size, Entry{});
  // The first entry of a word wins: it is the line a refusal names.
  for (int32_t I = 1; I <= Count; ++I) {
    const std::string_view Word = List.KeptWord(I);
    const uint64_t Hash = HashOf(Word);
    const size_t At = Slot(Word, Hash);
    if (Table_[At].Key == 0) {
      Table_[At] = {static_cast<uint32_t>(Hash >> 32), I};
      ++Used_;
    }
  }
}

ImportBatch::~ImportBatch() = default;

std::string_view ImportBatch::WordAt(int32_t Key) const {
  if (Key > 0) return List_.KeptWord(Key);
  return Words_[static_cast<size_t>(-Key - 1)].view();
}

// Ends because the table is kept at most half full: an empty slot stops the probe.
size_t ImportBatch::Slot(std::string_view Word, uint64_t Hash) const {
  const size_t Mask = Table_.size() - 1;
  const auto High = static_cast<uint32_t>(Hash >> 32);
  for (size_t At = Hash & Mask;; At = (At + 1) & Mask) {
    const Entry& E = Table_[At];
    if (E.Key == 0 || (E.Hash == High && MatchesWord(Word, WordAt(E.Key)))) return At;
  }
}

void ImportBatch::Grow() {
  std::vector<Entry> Old(Table_.size() * 2);
  Old.swap(Table_);
  for (const Entry& E : Old) {
    if (E.Key == 0) continue;
    // The slot comes from the hash's low bits, which an entry does not keep, so the word is hashed
    // again.
    const std::string_view Word = WordAt(E.Key);
    Table_[Slot(Word, HashOf(Word))] = E;
  }
}

RowCheck ImportBatch::Add(std::string_view Word, std::string_view Definition, int64_t Number) {
  if (Word.empty()) return {Refusal::EmptyWord, 0};
  for (const char C : Word) {
    if (C >= '0' && C <= '9') return {Refusal::DigitInWord, 0};
  }
  for (const std::string_view Field : {Word, Definition}) {
    for (const char C : Field) {
      if (IsControl(static_cast<uint8_t>(C))) return {Refusal::ControlCharacter, 0};
    }
  }
  // Checked before Assign, which would cut a longer text without a word.
  if (Word.size() > WordWidth) return {Refusal::WordTooLong, 0};
  if (Definition.size() > DefinitionWidth) return {Refusal::DefinitionTooLong, 0};
  const uint64_t Hash = HashOf(Word);
  const size_t At = Slot(Word, Hash);
  if (const int32_t Key = Table_[At].Key; Key > 0) return {Refusal::InList, Key};
  if (const int32_t Key = Table_[At].Key; Key < 0) {
    return {Refusal::EarlierRow, Numbers_[static_cast<size_t>(-Key - 1)]};
  }
  std::string Padded(Word);
  Padded.resize(WordWidth, ' ');
  Words_.emplace_back().Assign(Padded);
  Definitions_.emplace_back().Assign(Definition);
  Numbers_.push_back(Number);
  // Taken after the push: the first accepted row gets key -1, which WordAt turns back into index
  // 0.
  Table_[At] = {static_cast<uint32_t>(Hash >> 32), -static_cast<int32_t>(Words_.size())};
  // With 16 slots the ninth entry makes 18 > 16 and doubles the table.
  if (++Used_ * 2 > Table_.size()) Grow();
  return {};
}

std::optional<ListFailure> ImportBatch::Save(ListFile& File) const {
  return File.Append(NewEntries(Words_, Definitions_));
}

}  // namespace entry
