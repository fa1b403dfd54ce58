// The program's bounded strings and its limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace entry {

constexpr int WordWidth = 25;
constexpr int DefinitionWidth = 65;
constexpr int MaxListEntries = 3000;  // the main list's starting size; it grows past it
constexpr int MaxPending = 300;
// Ctrl+Z: in the list file, the end of the data. The editors never take it.
constexpr uint8_t EndOfFileMark = 0x1A;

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

}  // namespace entry
