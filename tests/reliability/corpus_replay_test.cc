// The fuzzers' kept corpora, run through the same checks as the fuzzers but
// without libFuzzer, so that every build, GCC's included, replays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console_writer_check.h"
#include "list_loader_check.h"
#include "tests/support/file_bytes.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

using Check = std::function<std::string(const uint8_t*, size_t)>;

void Replay(const std::string& target, const Check& check) {
  const fs::path folder = fs::path(ADDWORDS_FUZZ_CORPUS) / target;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no corpus in " << folder;
  for (const fs::path& file : files) {
    const std::string input = support::ReadBytes(file);
    EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(input.data()), input.size()), "")
        << file.filename();
  }
}

TEST(FuzzCorpus, ListLoader) {
  Replay("list_loader", fuzz::CheckListLoader);
}

TEST(FuzzCorpus, ConsoleWriter) {
  Replay("console_writer", fuzz::CheckConsoleWriter);
}

}  // namespace
}  // namespace reliability
