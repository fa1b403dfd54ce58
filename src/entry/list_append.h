// The append of a batch to the list file, as one transaction: lock the file
// the name leads to, take in the lines others appended since the list was
// read, find the end of the data, write the batch there in place (or rewrite
// the file around the text that follows an end-of-file mark, or whenever the
// batch must arrive whole), and commit, or undo what was written. An entry
// whose word another program saved meanwhile is set aside, not written. Nothing here reports or
// ends the program: a failure is returned, with the file as it was before.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "entry/list_reader.h"
#include "entry/lists.h"
#include "unicode/cp437.h"
#include "unicode/unicode.h"

namespace entry {

// The list file an append works on: its name as given and as the directory
// spells it, the main list kept in step with it (nullptr before a load), and
// what is known of it, which a successful append brings up to date.
// CheckFrom is the first entry of the list that the batch was not checked
// against (entries read since its checks).
struct AppendTarget {
  const std::string& Name;
  const std::string& TrueName;
  MainList* List;
  ReadState& State;
  int32_t CheckFrom;
  // How a file found replaced is read afresh.
  const unicode::EncodingRequest& Request;
};

// The entries an append writes, in their order: entry K (from 0) is
// Word(K) with Definition(K), a word padded as the editor pads it (in a
// UTF-8 list to 25 characters: at most 100 bytes), the text in the list's
// encoding.
class NewEntries {
 public:
  // Pending entries First..Last.
  NewEntries(const PendingList& Pending, int First, int Last)
      : Pending_(&Pending), First_(First), Count_(static_cast<size_t>(Last - First + 1)) {}
  // Entries of any number, held side by side, in encoding E.
  NewEntries(std::span<const std::string> Words, std::span<const std::string> Definitions,
             unicode::Encoding E)
      : Words_(Words), Definitions_(Definitions), Count_(Words.size()), Encoding_(E) {}
  // The encoding of entry K's text: a pending entry's own (its encoding
  // when it was typed), else the batch's.
  unicode::Encoding Encoding(size_t K) const {
    return Pending_ != nullptr ? Pending_->Word(First_ + static_cast<int>(K)).Encoding : Encoding_;
  }

  size_t Count() const { return Count_; }
  std::string_view Word(size_t K) const {
    return Pending_ != nullptr ? Pending_->Word(First_ + static_cast<int>(K)).view()
                               : std::string_view(Words_[K]);
  }
  std::string_view Definition(size_t K) const {
    return Pending_ != nullptr ? Pending_->Definition(First_ + static_cast<int>(K)).view()
                               : std::string_view(Definitions_[K]);
  }

 private:
  const PendingList* Pending_ = nullptr;
  int First_ = 0;
  std::span<const std::string> Words_;
  std::span<const std::string> Definitions_;
  size_t Count_ = 0;
  unicode::Encoding Encoding_ = unicode::Encoding::kCp437;
};

// Code page 437 text, as the editors take it, in UTF-8: ASCII as it is,
// every other byte as its character.
std::string Cp437AsUtf8(std::string_view Text);

// Text of encoding From in encoding To, given to Put a piece of bytes at a
// time: the same bytes when the encodings are the same; code page 437 in
// UTF-8 as Cp437AsUtf8; UTF-8 in code page 437 one byte a character
// (unicode::Cp437Form), so that a padded word stays 25. Gives the number of
// characters. Allocates nothing, so a signal handler may call it.
template <typename Sink>
size_t Recode(std::string_view Text, unicode::Encoding From, unicode::Encoding To, Sink&& Put) {
  size_t Chars = 0;
  for (size_t At = 0; At < Text.size(); ++Chars) {
    if (From == unicode::Encoding::kCp437) {
      const auto B = static_cast<uint8_t>(Text[At]);
      Put(To == unicode::Encoding::kUtf8 && B >= 0x80 ? unicode::Cp437ToUtf8(B)
                                                      : Text.substr(At, 1));
      ++At;
    } else {
      const unicode::Decoded D = unicode::DecodeAt(Text, At);
      if (To == unicode::Encoding::kUtf8) {
        Put(Text.substr(At, D.bytes));
      } else {
        const char B = static_cast<char>(unicode::Cp437Form(D.cp));
        Put(std::string_view(&B, 1));
      }
      At += D.bytes;
    }
  }
  return Chars;
}
std::string InEncoding(std::string_view Text, unicode::Encoding From, unicode::Encoding To);

// Adds a pending entry to List, in the list's encoding.
MainList::Shortage AddPending(MainList& List, const TypedWord& Word,
                              const TypedDefinition& Definition);

// An entry of a batch that its append did not write: another program saved
// its word since the list was read, as list line Line.
struct SetAside {
  size_t K;  // the entry's place in the batch, from 0
  int32_t Line;
  friend bool operator==(const SetAside&, const SetAside&) = default;
};

// What the append whose MayCommit said no returns as its failure's code.
inline constexpr uint16_t NotCommitted = 0xFFFE;

// How an append reaches the file.
struct AppendWay {
  // The whole batch or none of it, whatever ends the program meanwhile (a
  // kill, a power loss): the file is rewritten beside the list with the
  // batch and takes its place in one rename, even where the batch could be
  // written in place.
  bool Whole = false;
  // Asked just before a rewritten file takes the list's place (where
  // nothing yet has changed the list); false abandons the append, with the
  // failure NotCommitted and the file as it was.
  std::function<bool()> MayCommit;
};

// Appends the entries (at least one) and flushes them to the disk. Under
// the lock, after the lines others saved since the list was read have
// joined it, an entry whose word is among the lines from CheckFrom on is
// not written: Aside receives each such entry in batch order (and nothing
// else).
std::optional<ListFailure> AppendEntries(const AppendTarget& Target, const NewEntries& Batch,
                                         const AppendWay& Way, std::vector<SetAside>& Aside);

// Turns the code page 437 list file of Target into a UTF-8 one, in the one
// transaction of an append's rewrite: under the file's lock, the data's bytes
// 80h..FFh as their characters (ASCII bytes, line ends and tabs included, as
// they are), the end-of-file mark and the text after it as bytes, all into a
// replacement that reaches the disk and takes the list's place in one rename:
// a crash leaves the old file or the new one. Converted is false when the
// file, as the lock found it, was UTF-8 already (nothing is written).
std::optional<ListFailure> ConvertToUtf8(const AppendTarget& Target, bool& Converted);

}  // namespace entry
