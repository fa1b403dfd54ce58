// A UTF-8 list loads in characters whatever the 128-byte pieces of the read
// cut: characters of every length, bytes that begin no valid character and
// line ends that fall across the pieces load as a reading of the rules one
// byte at a time does, each word with the length it was read with.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "tests/support/utf8_lines.h"

namespace entry::testing {
namespace {

// An entry as a UTF-8 list's load keeps it: the word without the spaces
// that end it, the length it was read with, the definition.
struct Utf8Entry {
  std::string Kept;
  int ReadChars;
  std::string Definition;
  friend bool operator==(const Utf8Entry&, const Utf8Entry&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Utf8Entry& e) {
    return os << "{" << Shown(e.Kept) << ", " << e.ReadChars << ", " << Shown(e.Definition) << "}";
  }
};

// The entries of `bytes` (after the byte-order mark) by the reading rules,
// a byte at a time: a character is a lead byte with the continuation bytes
// it announces, as far as they follow, and any other byte one of its own.
std::vector<Utf8Entry> ByTheReadingRules(const std::string& bytes) {
  std::vector<Utf8Entry> list;
  size_t at = bytes.rfind(support::Bom, 0) == 0 ? support::Bom.size() : 0;
  const auto stop = [&] {
    return at == bytes.size() || bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == '\x1A';
  };
  const auto field = [&](int width, int& chars) {
    std::string f;
    int continuing = 0;
    chars = 0;
    for (; !stop(); ++at) {
      const auto b = static_cast<uint8_t>(bytes[at]);
      if (continuing > 0 && (b & 0xC0) == 0x80) {
        --continuing;
      } else if (chars == width) {
        break;
      } else {
        ++chars;
        continuing = b >= 0xF0 && b < 0xF5   ? 3
                     : b >= 0xE0 && b < 0xF0 ? 2
                     : b >= 0xC2 && b < 0xE0 ? 1
                                             : 0;
      }
      f += bytes[at];
    }
    return f;
  };
  while (at < bytes.size() && bytes[at] != '\x1A') {
    Utf8Entry e;
    int definition_chars = 0;
    e.Kept = field(WordWidth, e.ReadChars);
    while (!e.Kept.empty() && e.Kept.back() == ' ') e.Kept.pop_back();
    e.Definition = field(DefinitionWidth, definition_chars);
    while (!stop()) ++at;
    if (at < bytes.size() && bytes[at] == '\r') {
      ++at;
      if (at < bytes.size() && bytes[at] == '\n') ++at;
    } else if (at < bytes.size() && bytes[at] == '\n') {
      ++at;
    }
    list.push_back(e);
  }
  return list;
}

// A repeatable stream of numbers (splitmix64).
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed) {}
  int Below(int n) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<int>((z ^ (z >> 31)) % static_cast<uint64_t>(n));
  }

 private:
  uint64_t state_;
};

// Lines of 0 to 60 pieces: ASCII letters and spaces mostly, characters of
// two, three and four bytes, and now and then a byte that begins no valid
// character (a stray continuation byte, C0h, F5h, a lead cut short), each
// line ended by CR LF, CR or LF. The first line's first character is é, so
// the bytes say UTF-8; with `mark`, the byte-order mark comes first.
std::string RandomUtf8List(uint64_t seed, bool mark) {
  static const std::vector<std::string> pieces = {
      "é",    "ж",    "ł",    "中",       "ひ",           "😀", "ΐ", "\x80",
      "\xBF", "\xC0", "\xF5", "\xE4\xB8", "\xF0\x9F\x98",
  };
  Numbers n(seed);
  std::string bytes = mark ? support::Bom : "";
  bytes += "é";
  while (bytes.size() < 6000) {
    const int length = n.Below(61);
    for (int i = 0; i < length; ++i) {
      const int kind = n.Below(20);
      if (kind < 10) {
        bytes += static_cast<char>('a' + n.Below(26));
      } else if (kind < 13) {
        bytes += std::string(static_cast<size_t>(1 + n.Below(20)), ' ');
      } else {
        const int last = n.Below(10) == 0 ? static_cast<int>(pieces.size()) : 7;
        bytes += pieces[static_cast<size_t>(n.Below(last))];
      }
    }
    const int end = n.Below(10);
    bytes += end < 6 ? "\r\n" : end < 9 ? "\r" : "\n";
  }
  if (n.Below(2) == 0) bytes += "ж\x1A";
  return bytes;
}

struct Utf8PiecesCase {
  std::string name;
  std::string file;
  friend std::ostream& operator<<(std::ostream& os, const Utf8PiecesCase& c) {
    return os << c.name;
  }
};

std::vector<Utf8PiecesCase> Cases() {
  std::vector<Utf8PiecesCase> cases;
  // Every place of a character of each length against the pieces' edges:
  // lines padded so that the character moves on by one byte a line.
  for (const std::string c : {"é", "中", "😀"}) {
    std::string bytes = "é\r\n";
    for (int pad = 0; pad < 140; ++pad)
      bytes += support::Utf8Line(std::string(static_cast<size_t>(pad % 24), 'a') + c,
                                 std::string(static_cast<size_t>(pad / 3), 'b') + c + c);
    cases.push_back({"every_place_of_" + std::to_string(c.size()) + "_bytes", bytes});
  }
  for (uint64_t seed = 1; seed <= 30; ++seed)
    cases.push_back({"random_" + std::to_string(seed), RandomUtf8List(seed, seed % 3 == 0)});
  return cases;
}

class Utf8LoadInPieces : public ::testing::TestWithParam<Utf8PiecesCase> {};

TEST_P(Utf8LoadInPieces, LoadsByTheReadingRulesInCharacters) {
  host::Headless h;
  h.WriteFile("vocab.lst", GetParam().file);
  std::vector<Utf8Entry> loaded;
  bool utf8 = false;
  const host::RunResult r = h.Run([&] {
    Program P(DefaultListName, {});
    ASSERT_TRUE(P.LoadList());
    const MainList& List = P.State().File.List();
    utf8 = List.Encoding() == unicode::Encoding::kUtf8;
    for (int32_t i = 1; i <= List.Count(); ++i)
      loaded.push_back(
          {std::string(List.KeptWord(i)), List.ReadLength(i), std::string(List.DefinitionView(i))});
  });
  ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
  EXPECT_TRUE(utf8);
  const std::vector<Utf8Entry> want = ByTheReadingRules(GetParam().file);
  ASSERT_EQ(loaded.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(loaded[i], want[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Files, Utf8LoadInPieces, ::testing::ValuesIn(Cases()), ByName());

}  // namespace
}  // namespace entry::testing
