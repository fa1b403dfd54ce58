// The load reads the list file 128 bytes at a time: fields, line ends and
// end-of-file marks that fall across those pieces load as the reading rules
// say, and the load remembers where the data ends, so that the next save
// neither reads the file again nor joins its first line to the last one.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "list_fixture.h"

namespace entry::testing {
namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char Mark = '\x1A';

// The entries of `bytes` by the reading rules, taken one byte at a time.
Entries ByTheReadingRules(const std::string& bytes) {
  Entries list;
  size_t at = 0;
  auto field = [&](size_t width) {
    std::string f;
    while (f.size() < width && at < bytes.size() && bytes[at] != CR && bytes[at] != LF &&
           bytes[at] != Mark)
      f += bytes[at++];
    return f;
  };
  while (at < bytes.size() && bytes[at] != Mark) {
    Entry e;
    e.Word = field(WordWidth);
    e.Definition = field(DefinitionWidth);
    while (at < bytes.size() && bytes[at] != Mark) {
      const char c = bytes[at++];
      if (c == LF) break;
      if (c == CR) {
        if (at < bytes.size() && bytes[at] == LF) ++at;
        break;
      }
    }
    list.push_back(e);
  }
  return list;
}

// The line end an append gives new lines after `data`: an LF alone when the
// last line end in it is one, else CR LF.
std::string LineEndAfter(const std::string& data) {
  bool lf = false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == CR) lf = false;
    if (data[i] == LF) lf = i == 0 || data[i - 1] != CR;
  }
  return lf ? "\n" : "\r\n";
}

// A repeatable stream of numbers (splitmix64).
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// Lines of 0 to 139 bytes ended by CR LF, CR alone or LF alone, some bytes
// above 7Fh, then maybe a last line without a line end and maybe a run of
// end-of-file marks, one of them maybe inside the last line. Longer than the
// 4096 bytes a save would read at a time if it had to look for the end again.
std::string RandomList(uint64_t seed) {
  Numbers n(seed);
  std::string bytes;
  while (bytes.size() < 5000) {
    const int length = n.Below(140);
    for (int i = 0; i < length; ++i)
      bytes += n.Below(30) == 0 ? static_cast<char>(0x80 + n.Below(128))
                                : static_cast<char>('a' + n.Below(26));
    const int end = n.Below(10);
    bytes += end < 6 ? "\r\n" : end < 9 ? "\r" : "\n";
  }
  if (n.Below(2) == 0) bytes += std::string(static_cast<size_t>(n.Below(100)), 'z');
  if (n.Below(2) == 0) {
    if (n.Below(2) == 0) bytes += "half a line";
    bytes += std::string(static_cast<size_t>(1 + n.Below(3)), Mark);
  }
  return bytes;
}

// Lines of every length from 0 to 140 bytes, each ended by `end`.
std::string EveryLength(const std::string& end) {
  std::string bytes;
  for (int length = 0; length <= 140; ++length) {
    for (int i = 0; i < length; ++i) bytes += static_cast<char>('a' + (length + i) % 26);
    bytes += end;
  }
  return bytes;
}

struct PiecesCase {
  std::string name;
  std::string file;
  friend std::ostream& operator<<(std::ostream& os, const PiecesCase& c) { return os << c.name; }
};

std::vector<PiecesCase> Cases() {
  std::vector<PiecesCase> cases = {
      {"every_length_ended_by_cr_lf", EveryLength("\r\n")},
      {"every_length_ended_by_cr", EveryLength("\r")},
      {"every_length_ended_by_lf", EveryLength("\n")},
      {"every_length_and_a_mark", EveryLength("\r\n") + "\x1A"},
  };
  for (uint64_t seed = 1; seed <= 40; ++seed)
    cases.push_back({"random_" + std::to_string(seed), RandomList(seed)});
  return cases;
}

class LoadInPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(LoadInPieces, LoadsByTheReadingRulesAndKnowsWhereTheDataEnds) {
  const std::string& file = GetParam().file;
  const std::string data = file.substr(0, file.find(Mark));
  const Entry Cat{"cat", "a small animal"};
  host::Headless h;
  h.WriteFile("vocab.lst", file);
  Entries loaded;
  int reads = 0;
  const host::RunResult r = h.Run([&] {
    LoadedProgram L;
    loaded = L.Listed();
    h.machine().set_file_fault_hook([&](pc::FileOp op, uint32_t*) -> uint16_t {
      reads += op == pc::FileOp::Read;
      return 0;
    });
    L.Pend({Cat});
    L.Append();
  });
  ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
  EXPECT_EQ(loaded, ByTheReadingRules(file));
  // The save looks at the end it remembers (and reads the marks after it),
  // and ends a last line that has no line end before its own.
  EXPECT_LE(reads, 2);
  const bool ends_with_line_end = data.empty() || data.back() == CR || data.back() == LF;
  const std::string end = LineEndAfter(data);
  std::string line = ListLine(Cat.Word, Cat.Definition);
  line.replace(line.size() - 2, 2, end);
  EXPECT_EQ(h.ReadFile("vocab.lst"), data + (ends_with_line_end ? "" : end) + line);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadInPieces, ::testing::ValuesIn(Cases()), ByName());

}  // namespace
}  // namespace entry::testing
