// Vocabulary lists for the benchmarks: generated entries in the list file's
// own format, written into scratch folders that go away with their owner.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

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

// Writes `bytes` to `path` and flushes them to the disk, so that no later
// fsync in a measurement pays for them.
inline void WriteSynced(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      ::close(fd);
      throw std::system_error(errno, std::generic_category(), path.string());
    }
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

// A scratch folder under the system's temporary folder, removed with its owner.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "addwords-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A scratch folder holding vocab.lst with `entries` generated entries.
class ListFolder {
 public:
  explicit ListFolder(int entries, uint64_t seed = 1) : entries_(entries) {
    WriteSynced(file(), GenerateList(entries, seed));
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path file() const { return dir_.path() / "vocab.lst"; }
  int entries() const { return entries_; }

 private:
  TempDir dir_;
  int entries_;
};

}  // namespace bench
