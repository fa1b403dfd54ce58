// A hangup: the host ends the run at once, and the pending entries that have
// not reached the list file are appended first, without questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "entry/entry.h"
#include "list_fixture.h"
#include "program_fixture.h"

namespace entry::testing {
namespace {

// Hangs up when the user stops typing: at the keyboard wait that the script
// cannot satisfy, as a terminal host does on SIGHUP at its next wait.
class HangupHost : public host::Headless {
 public:
  void WaitForKey() override {
    try {
      Headless::WaitForKey();
    } catch (...) {
      program->AppendPendingOnHangup();
      hung_up = true;
      throw;
    }
  }
  Program* program = nullptr;  // the program the run runs
  bool hung_up = false;
};

const std::string ListBefore = ListLine("apple", "a fruit");
const std::string Cat = ListLine("cat", "a small animal");
const std::string Dog = ListLine("dog", "a larger animal");

struct HangupCase {
  const char* name;
  Keys keys;
  bool read_only;
  std::string after;
  std::string unsaved;
  friend std::ostream& operator<<(std::ostream& os, const HangupCase& c) { return os << c.name; }
};

class Hangup : public ::testing::TestWithParam<HangupCase> {};

TEST_P(Hangup, AppendsWhatIsNotInTheFileYet) {
  const HangupCase& c = GetParam();
  HangupHost h;
  h.WriteFile("vocab.lst", ListBefore);
  if (c.read_only)
    std::filesystem::permissions(h.dir() / "vocab.lst", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  TypeAll(h, c.keys);
  Program P;
  h.program = &P;
  const host::RunResult r = RunProgram(h, P);
  ASSERT_TRUE(h.hung_up) << h;
  EXPECT_TRUE(r.script_exhausted);
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(c.after));
  EXPECT_EQ(Shown(r.stderr_bytes), Shown(c.unsaved));
  EXPECT_EQ(r.stdout_bytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Hangup,
    ::testing::Values(
        HangupCase{"nothing pending", Typed("ca"), false, ListBefore, ""},
        HangupCase{"entries pending", Typed("cat\ra small animal\rdog\ra larger animal\r"), false,
                   ListBefore + Cat + Dog, ""},
        HangupCase{"during the exit question after the save",
                   Typed("cat\ra small animal\r") + Typed({host::F2}), false, ListBefore + Cat, ""},
        HangupCase{
            "after a save answered N",
            Typed("cat\ra small animal\r") + Typed({host::F2}) + Typed("ndog\ra larger animal\r"),
            false, ListBefore + Cat + Dog, ""},
        HangupCase{"a read-only file", Typed("cat\ra small animal\rdog\ra larger animal\r"), true,
                   ListBefore, Cat + Dog}),
    ByName());

}  // namespace
}  // namespace entry::testing
