// The load's scan for line ends and the end-of-file mark: the fast form of
// this machine and the plain one of machines without SSE2 give the same bits.
#include "entry/line_stops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>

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

}  // namespace
}  // namespace entry::testing
