// A list file of more than 2 GiB (sparse, so it takes no room on the disk):
// read whole through the 128-byte buffer, it loads as the reading rules say
// in memory that follows its two entries, and a save lands at its end, past
// the 2 GiB mark. Slow: reading it takes a while.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_load.h"
#include "tests/support/file_bytes.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

TEST(BigFile, OfMoreThanTwoGigabytesLoadsInLittleMemoryAndTakesASaveAtItsEnd) {
  host::Headless h;
  const fs::path path = h.dir() / "vocab.lst";
  const uint64_t hole = (2ull << 30) + 64;
  const Entry after{"after", "the hole"}, saved{"cat", "a small animal"};
  const std::string tail = "\r\n" + ListLine(after);
  ASSERT_TRUE(support::WriteSparse(path, "", hole, tail));

  const ChildLoad load = LoadInAChild(h.dir(), saved);
  ASSERT_TRUE(load.ok);
  EXPECT_EQ(load.count, 2);
  EXPECT_EQ(load.first, (Entry{std::string(25, '\0'), std::string(65, '\0')}));
  EXPECT_EQ(load.last, (Entry{"after" + std::string(20, ' '), "the hole"}));
  EXPECT_LT(load.peak_rise_kb, 16 * 1024);

  const std::string line = ListLine(saved);
  ASSERT_EQ(fs::file_size(path), hole + tail.size() + line.size());
  const std::string end = support::ReadBytes(path, hole, tail.size() + line.size());
  EXPECT_EQ(Shown(end), Shown(tail + line));
}

}  // namespace
}  // namespace reliability
