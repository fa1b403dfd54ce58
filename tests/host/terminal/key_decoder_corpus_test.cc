// The key decoder fuzzer's kept corpus, and inputs made of pieces of real
// sequences, through the fuzzer's check, so that every build replays them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../../../fuzz/key_decoder_check.h"

namespace host::term {
namespace {

namespace fs = std::filesystem;

std::string Check(const std::string& input) {
  return fuzz::CheckKeyDecoder(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

TEST(KeyDecoderCorpus, EveryKeptInputKeepsTheProperties) {
  // Named by the build: __FILE__ may be a relative name (-ffile-prefix-map).
  const fs::path folder = ADDWORDS_KEY_DECODER_CORPUS;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(Check(bytes.str()), "") << entry.path().filename();
    ++files;
  }
  EXPECT_GT(files, 0) << "no corpus in " << folder;
}

// Pieces of sequences glued at random: sequences cut short, nested in one
// another, inside and outside pastes.
TEST(KeyDecoderCorpus, MixedPiecesKeepTheProperties) {
  using namespace std::string_literals;
  const std::string pieces[] = {
      "\x1b"s,      "["s,    "O"s,
      "1"s,         ";"s,    "5"s,
      "~"s,         "A"s,    "P"s,
      "200~"s,      "201~"s, "\x1b[200~"s,
      "\x1b[201~"s, "\r"s,   "\n"s,
      "\t"s,        "\x7f"s, "\x03"s,
      "\x0c"s,      "\x1a"s, "\0"s,
      "a"s,         "Z"s,    " "s,
      "\xc3"s,      "\xa9"s, "\xe2\x98\xba"s,
      "\xf0\x9f"s,  "\xff"s, "$"s,
      "^"s,         "@"s,    "?"s,
      "\x1b\x1b"s,  "\x85"s, "\x92"s,  // CP1252's ellipsis and apostrophe
  };
  std::mt19937 rng(4711);
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) input += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(Check(input), "") << "round " << round;
  }
}

}  // namespace
}  // namespace host::term
