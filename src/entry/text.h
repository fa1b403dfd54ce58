// The program's bounded strings and its limits.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "unicode/unicode.h"

namespace entry {

constexpr int WordWidth = 25;
constexpr int DefinitionWidth = 65;
constexpr int MaxListEntries = 3000;  // the main list's starting size; it grows past it
constexpr int MaxPending = 300;
// Ctrl+Z: in the list file, the end of the data. The editors never take it.
constexpr uint8_t EndOfFileMark = 0x1A;
// The list file's line ends: CR LF, a CR alone or an LF alone.
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

// A string held as a length byte followed by room for N characters.
template <int N>
struct BoundedText {
  uint8_t Len = 0;
  char Chars[N] = {};

  std::string_view view() const { return {Chars, Len}; }
  // Takes the first N characters of s.
  void Assign(std::string_view s) {
    Len = static_cast<uint8_t>(s.size() < N ? s.size() : N);
    for (int i = 0; i < Len; ++i) Chars[i] = s[i];
  }
};

using WordText = BoundedText<WordWidth>;
using DefinitionText = BoundedText<DefinitionWidth>;
static_assert(sizeof(WordText) == 26 && sizeof(DefinitionText) == 66);

// A field's text as the editors give it and the pending list keeps it: at
// most N characters, in the encoding that goes with them (in UTF-8 a
// character takes up to 4 bytes).
template <int N>
struct TypedText {
  unicode::Encoding Encoding = unicode::Encoding::kCp437;
  uint16_t Len = 0;  // in bytes
  char Chars[4 * N] = {};

  TypedText() = default;
  // Code page 437 text.
  TypedText(const BoundedText<N>& Text) {  // NOLINT: the holders convert as the text does
    Assign(Text.view(), unicode::Encoding::kCp437);
  }
  std::string_view view() const { return {Chars, Len}; }
  // Takes the first N characters of Text, which is in encoding E.
  void Assign(std::string_view Text, unicode::Encoding E) {
    Encoding = E;
    // At most 4 bytes a character, an invalid byte being one.
    Text = E == unicode::Encoding::kUtf8 ? unicode::FirstChars(Text, N) : Text.substr(0, N);
    Len = static_cast<uint16_t>(Text.size());
    std::memcpy(Chars, Text.data(), Len);
  }
};

using TypedWord = TypedText<WordWidth>;
using TypedDefinition = TypedText<DefinitionWidth>;

// The duplicate check's comparison: equal lengths, and at every position the
// same character or, where b has an ASCII letter, its other case.
inline bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint8_t ca = static_cast<uint8_t>(a[i]);
    const uint8_t cb = static_cast<uint8_t>(b[i]);
    if (ca == cb) continue;
    if (cb >= 'A' && cb <= 'Z' && ca == cb + 32) continue;
    if (cb >= 'a' && cb <= 'z' && ca == cb - 32) continue;
    return false;
  }
  return true;
}

// The number of Text's characters before the spaces that end it, found eight
// bytes at a time from the end: in a group that is not all spaces, the
// highest byte that differs from a space is the last character kept.
inline size_t KeptChars(std::string_view Text) {
  size_t Chars = Text.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; Chars >= 8; Chars -= 8) {
      uint64_t Group;
      std::memcpy(&Group, Text.data() + Chars - 8, 8);
      if (const uint64_t Differs = Group ^ 0x2020202020202020u; Differs != 0)
        return Chars - 8 + static_cast<size_t>(63 - std::countl_zero(Differs)) / 8 + 1;
    }
  }
  while (Chars > 0 && Text[Chars - 1] == ' ') --Chars;
  return Chars;
}

// A word without the spaces that end it, a definition without its trailing
// spaces.
inline std::string_view Unpadded(std::string_view Text) {
  return Text.substr(0, KeptChars(Text));
}

// The duplicate check's rule with the padding left out: the same characters,
// an ASCII letter matching its other case too, trailing spaces ignored.
inline bool MatchesWord(std::string_view Word, std::string_view ListWord) {
  return SameWord(Unpadded(Word), Unpadded(ListWord));
}

// FNV-1a over a word's duplicate-check form (without its padding, ASCII
// letters in one case): words that MatchesWord pairs hash alike.
inline uint64_t WordHash(std::string_view Word) {
  uint64_t Hash = 0xcbf29ce484222325u;
  for (const char C : Unpadded(Word)) {
    const auto B = static_cast<uint8_t>(C);
    Hash ^= B >= 'A' && B <= 'Z' ? static_cast<uint8_t>(B + 32) : B;
    Hash *= 0x100000001b3u;
  }
  return Hash;
}

}  // namespace entry
