// --convert=utf-8: a code page 437 list rewritten in UTF-8 in one locked
// rewrite, the text after the end mark kept as bytes; killed at any step, it
// leaves the old file or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <ostream>
#include <string>

#include "modes_fixture.h"
#include "tests/entry/list_fixture.h"
#include "tests/support/cases.h"
#include "tests/support/process.h"
#include "tests/support/utf8_lines.h"

namespace host::modes::testing {
namespace {

using entry::testing::ListLine;
using entry::testing::Shown;

using support::Utf8Line;

// A DOS list: é (82h), ï (8Bh), ╔ (C9h), a tab, and old notes after the mark.
const std::string kDos = ListLine("caf\x82", "a coffee house \xC9") + ListLine("na\x8Bve", "x\ty") +
                         "\x1A" + "old notes \x82\r\n";
const std::string kConverted = Utf8Line("café", "a coffee house ╔") + Utf8Line("naïve", "x\ty") +
                               "\x1A" + "old notes \x82\r\n";

struct ConvertCase {
  const char* name;
  std::string list;
  int status;
  std::string err;
  std::string after;
};
std::ostream& operator<<(std::ostream& os, const ConvertCase& c) {
  return os << c.name;
}

class Conversions : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Conversions, RewriteOnlyACodePage437List) {
  const ConvertCase& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", c.list);
  const Ran ran = RunMode(dir.path(), {"--convert=utf-8"});
  EXPECT_EQ(ran.err, c.err);
  EXPECT_EQ(ran.status, c.status);
  EXPECT_EQ(Shown(support::ReadBytes(dir / "vocab.lst")), Shown(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Conversions,
    ::testing::Values(
        ConvertCase{"dos_list_and_its_tail", kDos, 0, "addwords: vocab.lst: converted to UTF-8\n",
                    kConverted},
        ConvertCase{"already_utf8", kConverted, 1, "addwords: vocab.lst: already UTF-8\n",
                    kConverted},
        ConvertCase{"ascii_alone", ListLine("dog", "a pet"), 0,
                    "addwords: vocab.lst: ASCII alone, the same bytes in both encodings: nothing "
                    "to convert (ADDWORDS_ENCODING=utf-8 or --encoding=utf-8 reads it as "
                    "UTF-8)\n",
                    ListLine("dog", "a pet")}),
    support::ByName());

// The converted list reads as UTF-8, by its bytes alone.
TEST(Conversion, LeavesAListThatReadsAsUtf8) {
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", kDos);
  ASSERT_EQ(RunMode(dir.path(), {"--convert=utf-8"}).status, 0);
  const Ran found = RunMode(dir.path(), {"--find", "CAFÉ"});
  EXPECT_EQ(found.out, "1\tcafé\ta coffee house ╔\n");
}

// Killed before each of its file operations in turn (the load's open is the
// first), for N = 1, 2, ... until it completes.
TEST(Conversion, KilledAtAnyStepLeavesTheOldFileOrTheNewOne) {
  int old_file = 0, new_file = 0;
  bool completed = false;
  for (int n = 1; n <= 200 && !completed; ++n) {
    SCOPED_TRACE(::testing::Message() << "killed before operation " << n);
    support::ScratchDir dir;
    support::WriteBytes(dir / "vocab.lst", kDos);
    const support::ChildEnd child = support::InChild([&] {
      int count = 0;
      RunMode(dir.path(), {"--convert=utf-8"}, "", "UTF-8", [&](pc::FileOp, uint32_t*) -> uint16_t {
        if (++count == n) ::raise(SIGKILL);
        return 0;
      });
      return std::string();
    });
    ASSERT_TRUE(child.ran());
    completed = WIFEXITED(child.status);
    const std::string file = support::ReadBytes(dir / "vocab.lst");
    if (file == kDos) {
      ++old_file;
    } else if (file == kConverted) {
      ++new_file;
    } else {
      ADD_FAILURE() << "neither the old file nor the new one: " << Shown(file);
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(old_file, 0);
  EXPECT_GT(new_file, 0);
}

}  // namespace
}  // namespace host::modes::testing
