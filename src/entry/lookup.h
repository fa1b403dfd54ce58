// The list outside the full screen: finding a word, searching the entries,
// and importing many entries in one save, by the rules of the program's own
// duplicate check and editors. Text here is code page 437 bytes; what is
// read and written outside the PC is the host's business.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry/fields.h"
#include "entry/list_file.h"
#include "entry/text.h"

namespace entry {

// One word looked for in many list words, by MatchesWord's rule.
class WordLookup {
 public:
  explicit WordLookup(std::string_view Word) : Word_(Unpadded(Word)) {}
  // MatchesWord(Word, ListWord), ListWord with its padding or without.
  bool In(std::string_view ListWord) const {
    const size_t N = Word_.size();
    return ListWord.size() >= N && SameWord(Word_, ListWord.substr(0, N)) &&
           KeptChars(ListWord.substr(N)) == 0;
  }

 private:
  std::string Word_;
};

// One text looked for in many texts: whether a text holds it, ASCII letters
// without regard to case. An empty text is in every text.
class TextSearch {
 public:
  explicit TextSearch(std::string_view Part);
  // Whether the first Count characters of Text hold the part.
  template <int N>
  bool In(const BoundedText<N>& Text, size_t Count) const {
    static_assert(N <= 112);
    return In(Text.Chars, Count, N);
  }

 private:
  // Chars: Count characters to look in, within Room readable bytes.
  bool In(const char* Chars, size_t Count, size_t Room) const;

  std::string Folded_;  // Part with A to Z as a to z
};

// Whether a UTF-8 list's Text, folded as the duplicate check folds it
// (unicode::Fold), holds Folded, a text folded so.
bool HoldsFolded(std::string_view Text, const std::u32string& Folded);

// Why an imported row is not taken.
enum class Refusal : uint8_t {
  None,
  EmptyWord,
  CannotHold,         // the field's editor does not take Character (FieldTakes)
  NotTaken,           // In a UTF-8 list: the field holds At, a character the editors do not take
  WordTooLong,        // more than WordWidth characters
  DefinitionTooLong,  // more than DefinitionWidth
  InList,             // At: the list's line
  EarlierRow,         // At: the row's own number, as the caller gave it
};

struct RowCheck {
  Refusal Why = Refusal::None;
  int64_t At = 0;
  Field In = Field::Word;  // CannotHold: the field, and its first character not taken
  uint8_t Character = 0;
};

// Rows to append to a loaded list: each checked as the editors and the
// duplicate check would check it, the accepted ones kept in their order. The
// list's words are looked up through a hash of their duplicate-check form,
// so a check costs the same whatever the list's length. In a UTF-8 list a
// row is taken in NFC, as the editors compose it, its characters kept as
// they are, and words compared in their folded forms (unicode::Fold).
class ImportBatch {
 public:
  // List must stay loaded and unchanged while the batch lives.
  explicit ImportBatch(const MainList& List);
  ~ImportBatch();
  ImportBatch(const ImportBatch&) = delete;
  ImportBatch& operator=(const ImportBatch&) = delete;

  // Checks a row (Word without its padding, Definition as it stands: the
  // editors take a word's leading spaces and a definition's trailing ones),
  // and keeps it when nothing refuses it. Number names it in a later
  // row's EarlierRow refusal.
  RowCheck Add(std::string_view Word, std::string_view Definition, int64_t Number);
  int64_t Accepted() const { return static_cast<int64_t>(Words_.size()); }
  // Accepted row K (from 0): its word, padded, and the number it was added with.
  std::string_view AcceptedWord(size_t K) const { return Words_[K]; }
  int64_t AcceptedNumber(size_t K) const { return Numbers_[K]; }

  // Appends the accepted rows to File in one save, whole or not at all
  // (the lock, the lines of others, the line ends, the sync, a rewrite that
  // takes the list's place in one rename). Aside names the rows whose words
  // another program saved since the list was read, which are not written.
  std::optional<ListFailure> Save(ListFile& File, std::function<bool()> MayCommit,
                                  std::vector<SetAside>& Aside) const;

 private:
  // Looks Word up; returns the slot where it is or where it would go.
  size_t Slot(std::string_view Word, uint64_t Hash) const;
  // The first empty slot for Hash, for a word known to be in no slot.
  size_t FreeSlot(uint64_t Hash) const;
  bool SameWordAs(std::string_view Word, int32_t Key) const;
  std::string_view WordAt(int32_t Key) const;
  uint64_t HashOf(std::string_view Word) const;
  uint64_t HashAt(int32_t Key) const;
  // A row's fields checked as the editors of a UTF-8 list would take them.
  RowCheck CheckUtf8(std::string_view Word, std::string_view Definition) const;
  void Grow();

  const MainList& List_;
  const bool Utf8_;
  // The accepted rows, side by side: the words padded to WordWidth (in
  // characters), as the editor gives them, in the list's encoding, and the
  // numbers the caller gave the rows.
  std::vector<std::string> Words_;
  std::vector<std::string> Definitions_;
  std::vector<int64_t> Numbers_;
  // Open addressing. Key 0 is an empty slot, i > 0 the list's entry i,
  // i < 0 the accepted row -i - 1; beside it the upper half of its word's
  // hash, so that a probe reads a word only when that half matches.
  struct Entry {
    uint32_t Hash = 0;
    int32_t Key = 0;
  };
  std::vector<Entry> Table_;
  size_t Used_ = 0;
};

}  // namespace entry
