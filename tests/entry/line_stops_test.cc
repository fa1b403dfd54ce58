// The load's scan for line ends and the end-of-file mark, and for the kinds
// of UTF-8 bytes: the fast form of this machine and the plain one of
// machines without SSE2 give the same bits; a field's characters are counted
// as a byte-by-byte reading of the rule counts them, in any pieces.
#include "entry/line_stops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <vector>

namespace entry::testing {
namespace {

struct Scan {
  const char* name;
  std::function<uint32_t(const uint8_t*)> stops;
};

class LineStops : public ::testing::TestWithParam<Scan> {};

// Every byte value at every place of the 16, among bytes that are no stop.
TEST_P(LineStops, FindEachStopAtEachPlaceAndNothingElse) {
  for (int value = 0; value < 256; ++value) {
    const bool stop = value == 0x0D || value == 0x0A || value == 0x1A;
    for (int at = 0; at < 16; ++at) {
      uint8_t bytes[16];
      for (uint8_t& b : bytes) b = 'x';
      bytes[at] = static_cast<uint8_t>(value);
      EXPECT_EQ(GetParam().stops(bytes), stop ? 1u << at : 0u) << "byte " << value << " at " << at;
    }
  }
}

// Several stops among bytes of every value, as the plain rule finds them.
TEST_P(LineStops, FindEveryStopOfAMixedRun) {
  const uint8_t all_stops[16] = {0x0D, 0x0A, 0x1A, 0x0D, 0x0A, 0x1A, 0x0D, 0x0A,
                                 0x1A, 0x0D, 0x0A, 0x1A, 0x0D, 0x0A, 0x1A, 0x0D};
  EXPECT_EQ(GetParam().stops(all_stops), 0xFFFFu);
  std::mt19937 random(28);
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 3);
  const uint8_t stops[3] = {0x0D, 0x0A, 0x1A};
  for (int run = 0; run < 2000; ++run) {
    uint8_t bytes[16];
    uint32_t want = 0;
    for (int i = 0; i < 16; ++i) {
      const int p = pick(random);
      bytes[i] = p < 3 ? stops[p] : static_cast<uint8_t>(byte(random));
      if (bytes[i] == 0x0D || bytes[i] == 0x0A || bytes[i] == 0x1A) want |= 1u << i;
    }
    ASSERT_EQ(GetParam().stops(bytes), want) << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(Scans, LineStops,
                         ::testing::Values(Scan{"fast", LineStops16},
                                           Scan{"plain", PlainLineStops16}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte value at every place of the 16, in each of the four kinds.
TEST(Utf8Kinds, FastAndPlainAgreeOnEveryByteAtEveryPlace) {
  for (int value = 0; value < 256; ++value) {
    for (int at = 0; at < 16; ++at) {
      uint8_t bytes[16];
      for (uint8_t& b : bytes) b = 'x';
      bytes[at] = static_cast<uint8_t>(value);
      const Utf8Kinds fast = Utf8Kinds16(bytes), plain = PlainUtf8Kinds16(bytes);
      ASSERT_EQ(fast.Continuation, plain.Continuation) << value << " at " << at;
      ASSERT_EQ(fast.Lead1, plain.Lead1) << value << " at " << at;
      ASSERT_EQ(fast.Lead2, plain.Lead2) << value << " at " << at;
      ASSERT_EQ(fast.Lead3, plain.Lead3) << value << " at " << at;
    }
  }
  const uint8_t c2[16] = {0xC2};
  EXPECT_EQ(PlainUtf8Kinds16(c2).Lead1, 1u);
  EXPECT_EQ(PlainUtf8Kinds16(c2).Lead2, 0u);
}

// The bit after the first N set bits, for words of every density.
TEST(Utf8Field, NthBitFindsTheBitAfterTheFirstN) {
  std::mt19937_64 random(30);
  for (int run = 0; run < 3000; ++run) {
    uint64_t x = random();
    for (int thin = run % 4; thin > 0; --thin) x &= random();
    if (run % 7 == 0) x = ~uint64_t{0};
    std::vector<int> set;
    for (int bit = 0; bit < 64; ++bit)
      if (x >> bit & 1) set.push_back(bit);
    for (size_t n = 0; n < set.size(); ++n)
      ASSERT_EQ(NthBit(x, static_cast<int>(n)), set[n]) << std::hex << x << " " << std::dec << n;
  }
}

// The rule one byte at a time: the bytes of the first Max characters of
// Bytes, and their number.
size_t ReferenceField(const std::vector<uint8_t>& bytes, int max, int& chars) {
  chars = 0;
  int continuing = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    const uint8_t b = bytes[at];
    if (continuing > 0 && (b & 0xC0) == 0x80) {
      --continuing;
      continue;
    }
    if (chars == max) return at;
    ++chars;
    continuing = b >= 0xF0 && b < 0xF5   ? 3
                 : b >= 0xE0 && b < 0xF0 ? 2
                 : b >= 0xC2 && b < 0xE0 ? 1
                                         : 0;
  }
  return bytes.size();
}

// Text of valid characters of every length, stray and missing continuation
// bytes and the leads that announce none, cut into pieces of every size.
TEST(Utf8Field, CountsAsTheRuleDoesInAnyPieces) {
  std::mt19937 random(29);
  const std::vector<std::vector<uint8_t>> parts = {{'a'},
                                                   {' '},
                                                   {0xC3, 0xA9},
                                                   {0xD0, 0xB6},
                                                   {0xE4, 0xB8, 0x80},
                                                   {0xF0, 0x9F, 0x98, 0x80},
                                                   {0x80},
                                                   {0xBF},
                                                   {0xC0},
                                                   {0xC1, 0x81},
                                                   {0xE0, 0x80},
                                                   {0xF4, 0x80},
                                                   {0xF5},
                                                   {0xFF},
                                                   {0xC2},
                                                   {0xE9},
                                                   {0xF0, 0x90, 0x80, 0x80, 0x80}};
  std::uniform_int_distribution<size_t> part(0, parts.size() - 1), length(0, 120);
  std::uniform_int_distribution<int> max_chars(1, 70), ascii_run(0, 3);
  for (int run = 0; run < 20000; ++run) {
    std::vector<uint8_t> bytes;
    const size_t want_length = length(random);
    while (bytes.size() < want_length) {
      const std::vector<uint8_t>& p = ascii_run(random) == 0 ? parts[0] : parts[part(random)];
      bytes.insert(bytes.end(), p.begin(), p.end());
    }
    const int max = max_chars(random);
    int want_chars = 0;
    const size_t want = ReferenceField(bytes, max, want_chars);
    // Pieces of random sizes, as the reader's buffer gives them.
    Utf8Count count;
    size_t taken = 0;
    std::uniform_int_distribution<size_t> piece(1, 40);
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min(piece(random), bytes.size() - at);
      const size_t got = Utf8FieldBytes(std::span<const uint8_t>(bytes).subspan(at, n), max, count);
      taken += got;
      at += n;
      if (got < n) break;
    }
    ASSERT_EQ(taken, want) << "run " << run;
    ASSERT_EQ(count.Chars, want_chars) << "run " << run;
    // Whole, in memory that goes on after it.
    std::vector<uint8_t> padded = bytes;
    padded.resize(bytes.size() + 64, 0x80);
    uint64_t starts[4];
    Utf8StartsOf(std::span<const uint8_t>(padded).first(bytes.size()), starts);
    int chars = 0;
    ASSERT_EQ(Utf8FieldIn(starts, 0, bytes.size(), max, chars), want) << "run " << run;
    ASSERT_EQ(chars, want_chars) << "run " << run;
  }
}

}  // namespace
}  // namespace entry::testing
