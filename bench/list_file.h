// Vocabulary lists for the benchmarks: generated entries in the list file's
// own format, written into scratch folders that go away with their owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch.h"

namespace bench {

// A repeatable stream of pseudo-random numbers (splitmix64).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // A number from lo to hi, both included.
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }

 private:
  uint64_t state_;
};

// A word of 3 to 12 lower-case letters, as a person types one.
inline std::string RandomWord(Random& r) {
  std::string word(static_cast<size_t>(r.Between(3, 12)), ' ');
  for (char& c : word) c = static_cast<char>('a' + r.Between(0, 25));
  return word;
}

// A definition of 10 to 65 characters: short lower-case words and spaces.
inline std::string RandomDefinition(Random& r) {
  std::string definition;
  const size_t length = static_cast<size_t>(r.Between(10, 65));
  while (definition.size() < length) {
    if (!definition.empty()) definition += ' ';
    definition += RandomWord(r);
  }
  definition.resize(length);
  return definition;
}

// One line as the program writes it: the word filled to 25 columns, the
// definition, CR LF.
inline std::string ListLine(const std::string& word, const std::string& definition) {
  std::string line = word;
  line.resize(25, ' ');
  return line + definition + "\r\n";
}

// `entries` lines of random words and definitions; the same every time for
// the same seed. Words hold letters only.
inline std::string GenerateList(int entries, uint64_t seed = 1) {
  Random r(seed);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(entries) * 64);
  for (int i = 0; i < entries; ++i) {
    const std::string word = RandomWord(r);
    bytes += ListLine(word, RandomDefinition(r));
  }
  return bytes;
}

// Generated lines until they hold at least `bytes` bytes: a code page 437
// list as large as another list is; `entries` is set to their number.
inline std::string GenerateListOfBytes(size_t bytes, int& entries, uint64_t seed = 1) {
  Random r(seed);
  std::string list;
  list.reserve(bytes + 128);
  for (entries = 0; list.size() < bytes; ++entries) {
    const std::string word = RandomWord(r);
    list += ListLine(word, RandomDefinition(r));
  }
  return list;
}

// The scripts of a generated UTF-8 list, a third of its entries each.
enum class Script { kLatin, kCyrillic, kCjk };

inline void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One letter of `script`: in Latin a letter of a to z, or one time in four an
// accented one of Polish, Czech, Portuguese, Turkish or the Nordic languages
// (precomposed, as NFC has them); in Cyrillic one of а to я and ё; in CJK
// an ideograph, or one time in four a hiragana.
inline char32_t RandomLetter(Random& r, Script script) {
  static constexpr std::u32string_view kAccented = U"ąćęłńóśźżãõçáéíúýčďěňřšťůžøåæğışñü";
  switch (script) {
    case Script::kLatin:
      if (r.Between(0, 3) == 0)
        return kAccented[static_cast<size_t>(r.Between(0, static_cast<int>(kAccented.size()) - 1))];
      return static_cast<char32_t>('a' + r.Between(0, 25));
    case Script::kCyrillic:
      return r.Between(0, 32) == 32 ? U'ё' : static_cast<char32_t>(U'а' + r.Between(0, 31));
    case Script::kCjk:
      if (r.Between(0, 3) == 0) return static_cast<char32_t>(0x3041 + r.Between(0, 0x52));
      return static_cast<char32_t>(0x4E00 + r.Between(0, 0x51FF));
  }
  return U'?';
}

// A word of `script`: 3 to 12 letters, or 1 to 4 characters of CJK.
inline std::string RandomScriptWord(Random& r, Script script, int* chars = nullptr) {
  const int length = script == Script::kCjk ? r.Between(1, 4) : r.Between(3, 12);
  std::string word;
  for (int i = 0; i < length; ++i) AppendUtf8(RandomLetter(r, script), word);
  if (chars != nullptr) *chars = length;
  return word;
}

// A definition of `script`: 10 to 65 characters of its words and spaces, or
// 5 to 30 CJK characters, which need none.
inline std::string RandomScriptDefinition(Random& r, Script script) {
  std::string definition;
  if (script == Script::kCjk) {
    const int length = r.Between(5, 30);
    for (int i = 0; i < length; ++i) AppendUtf8(RandomLetter(r, script), definition);
    return definition;
  }
  const int length = r.Between(10, 65);
  int chars = 0;
  while (chars < length) {
    if (chars > 0) {
      definition += ' ';
      ++chars;
    }
    for (int n = r.Between(3, 12); n > 0 && chars < length; --n, ++chars)
      AppendUtf8(RandomLetter(r, script), definition);
  }
  return definition;
}

// `entries` lines of a UTF-8 list, the word padded to 25 characters: a third
// each of accented Latin, Cyrillic and CJK words, each with a definition in
// its own script. The first entry is Latin with an accent, so the list's
// first non-ASCII bytes say UTF-8 on its first line.
inline std::string GenerateUtf8List(int entries, uint64_t seed = 1) {
  Random r(seed);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(entries) * 100);
  for (int i = 0; i < entries; ++i) {
    const auto script = static_cast<Script>(i % 3);
    int chars = 0;
    std::string word = RandomScriptWord(r, script, &chars);
    if (i == 0) {
      word = "é" + word;
      ++chars;
    }
    bytes += word;
    bytes.append(static_cast<size_t>(25 - chars), ' ');
    bytes += RandomScriptDefinition(r, script);
    bytes += "\r\n";
  }
  return bytes;
}

// A scratch folder holding vocab.lst with `entries` generated entries, on
// the disk already, so that no later fsync in a measurement pays for them.
class ListFolder {
 public:
  explicit ListFolder(int entries, uint64_t seed = 1)
      : ListFolder(GenerateList(entries, seed), entries) {}
  // The same with the file's bytes given, `entries` lines of them.
  ListFolder(const std::string& bytes, int entries) : entries_(entries) {
    if (dir_.path().empty()) throw std::runtime_error("no scratch folder");
    if (!support::WriteBytes(file(), bytes, support::Sync::kYes))
      throw std::runtime_error("cannot write " + file().string());
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path file() const { return dir_ / "vocab.lst"; }
  int entries() const { return entries_; }

 private:
  support::ScratchDir dir_{"addwords-bench-"};
  int entries_;
};

}  // namespace bench
