// Vocabulary lists for the benchmarks: generated entries in the list file's
// own format, written into scratch folders that go away with their owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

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

// A scratch folder holding vocab.lst with `entries` generated entries, on
// the disk already, so that no later fsync in a measurement pays for them.
class ListFolder {
 public:
  explicit ListFolder(int entries, uint64_t seed = 1) : entries_(entries) {
    if (dir_.path().empty()) throw std::runtime_error("no scratch folder");
    if (!support::WriteBytes(file(), GenerateList(entries, seed), support::Sync::kYes))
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
