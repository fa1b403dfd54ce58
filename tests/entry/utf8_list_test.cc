// The full screen on a list held in UTF-8: the editors take code page 437,
// the duplicate check folds as a UTF-8 list's does, and a save appends in
// UTF-8; a list that another program converts is read afresh.
#include <gtest/gtest.h>

#include <string>

#include "list_fixture.h"
#include "program_fixture.h"
#include "tests/support/utf8_lines.h"

namespace entry::testing {
namespace {

using host::Headless;

using support::Bom;
using support::Utf8Line;

TEST(Utf8List, ARefusalByFoldingNamesItsLine) {
  Headless h;
  h.WriteFile("vocab.lst", Utf8Line("привет", "hello") + Utf8Line("café", "a coffee house"));
  TypeAll(h, Typed("CAF\x90\r"));  // CAFÉ, É being 90h in code page 437
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_TRUE(ShowsRefusal(h, 2)) << h;
}

TEST(Utf8List, APendingWordFoldsAlikeToo) {
  Headless h;
  h.WriteFile("vocab.lst", Utf8Line("привет", "hello"));
  // naïve, then NAÏVE: ï is 8Bh; Ï has no form in code page 437, so the
  // second is typed as NAïVE, which folds alike.
  TypeAll(h, Typed("na\x8Bve\rsimple\rNA\x8BVE\r"));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_TRUE(ShowsRefusal(h, 2)) << h;
}

TEST(Utf8List, ASaveAppendsTheTypedCharactersInUtf8AfterTheMark) {
  Headless h;
  const std::string before = Bom + Utf8Line("ёж", "hedgehog", "\n");
  h.WriteFile("vocab.lst", before);
  TypeAll(h, Typed("na\x8Bve\rsimple \x82t\x82\r") + Typed({host::F2}) + Typed("Y"));
  RunOnBytes(h);
  EXPECT_EQ(h.ReadFile("vocab.lst"), before + Utf8Line("naïve", "simple été", "\n"));
}

TEST(Utf8List, AListConvertedMeanwhileIsReadAfreshAndSavedInUtf8) {
  // The list is converted once the definition shows, before F2.
  ConvertedWhen h("small", Utf8Line("café", "a coffee house"));
  h.WriteFile("vocab.lst", ListLine("caf\x82", "a coffee house"));
  TypeAll(h, Typed("na\x8Bve\rsmall\r") + Typed({host::F2}) + Typed("NCAF\x90\r"));
  ASSERT_TRUE(RunOnBytes(h).script_exhausted) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"),
            Utf8Line("café", "a coffee house") + Utf8Line("naïve", "small"));
  // After N the check folds as the UTF-8 list's: CAFÉ is café.
  EXPECT_TRUE(ShowsRefusal(h, 1)) << h;
}

// Another program saves CAFÉ while café waits to be saved: the save's
// check of what others saved meanwhile folds as the list's duplicate check
// does, and sets café aside.
class SavedBesidePending : public Headless {
 public:
  SavedBesidePending(Program& program, std::string line)
      : program_(program), line_(std::move(line)) {}
  void WaitForKey() override {
    if (program_.State().Pending.Count() == 1 && !done_) {
      WriteFile("vocab.lst", ReadFile("vocab.lst") + line_);
      done_ = true;
    }
    Headless::WaitForKey();
  }

 private:
  Program& program_;
  std::string line_;
  bool done_ = false;
};

TEST(Utf8List, AWordSavedMeanwhileIsSetAsideByFolding) {
  Program program(DefaultListName, {});
  const std::string other = Utf8Line("CAFÉ", "from another program");
  SavedBesidePending h(program, other);
  h.WriteFile("vocab.lst", Utf8Line("привет", "hello"));
  TypeAll(h, Typed("caf\x82\rours\r") + Typed({host::F2}) + Typed("Y"));
  const host::RunResult r = RunProgram(h, program);
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(h.ReadFile("vocab.lst"), Utf8Line("привет", "hello") + other);
  // Named on standard error as the list would hold it: in UTF-8.
  EXPECT_EQ(r.stderr_bytes,
            "addwords: not saved, as another program saved their words meanwhile:\n" +
                Utf8Line("café", "ours"));
}

// A save that fails writes the entries it could not save to standard error
// as the list would hold them: in UTF-8, padded in characters.
TEST(Utf8List, AFailedSaveWritesTheUnsavedEntriesInUtf8) {
  Headless h;
  const std::string before = Utf8Line("привет", "hello");
  h.WriteFile("vocab.lst", before);
  TypeAll(h, Typed("caf\x82\rsimple \x82t\x82 \xC9\r") + Typed({host::F2}));
  Program program(DefaultListName, {});
  const host::RunResult r = h.Run([&] {
    // The save's open (the second of the run) fails: too many open files.
    h.machine().set_file_fault_hook([opens = 0](pc::FileOp op, uint32_t*) mutable -> uint16_t {
      return op == pc::FileOp::Open && ++opens == 2 ? 4 : 0;
    });
    StartUp(program);
  });
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.stderr_bytes, Utf8Line("café", "simple été ╔"));
  EXPECT_EQ(h.ReadFile("vocab.lst"), before);
}

// A pending entry as a list of either encoding holds it, whichever encoding
// it was typed in: padded in characters, cut at 25 and 65 characters, a
// character code page 437 lacks as its one-byte form.
struct UnsavedCase {
  const char* name;
  unicode::Encoding typed, list;
  std::string word, definition;
  std::string line;
};
void PrintTo(const UnsavedCase& c, std::ostream* os) {
  *os << c.name;
}

class UnsavedLines : public ::testing::TestWithParam<UnsavedCase> {};

TEST_P(UnsavedLines, AreTheListsLinesInItsEncoding) {
  const UnsavedCase& c = GetParam();
  Headless h;
  h.Run([&] {
    PendingList Pending;
    ASSERT_FALSE(Pending.Allocate());
    Pending.Add(c.word, c.definition, c.typed);
    char Line[EntryLineBytes];
    EXPECT_EQ(std::string(Line, UnsavedLine(Pending, 1, c.list, Line)), c.line);
  });
}

constexpr auto kUtf8 = unicode::Encoding::kUtf8;
constexpr auto kCp437 = unicode::Encoding::kCp437;

INSTANTIATE_TEST_SUITE_P(
    Pending, UnsavedLines,
    ::testing::Values(UnsavedCase{"utf8_padded_in_characters", kUtf8, kUtf8, "ёжик",
                                  "喜歡 \U0001F600", Utf8Line("ёжик", "喜歡 \U0001F600")},
                      UnsavedCase{"utf8_cut_at_25_and_65_characters", kUtf8, kUtf8, Repeat("ж", 30),
                                  Repeat("日", 70), Repeat("ж", 25) + Repeat("日", 65) + "\r\n"},
                      UnsavedCase{"cp437_into_utf8", kCp437, kUtf8, "caf\x82", "\xC9",
                                  Utf8Line("café", "╔")},
                      UnsavedCase{"utf8_into_cp437", kUtf8, kCp437, "café’", "жук…",
                                  ListLine("caf\x82'", "????")},
                      UnsavedCase{"cp437_as_it_is", kCp437, kCp437, "caf\x82", "\xE0",
                                  ListLine("caf\x82", "\xE0")}),
    support::ByName());

}  // namespace
}  // namespace entry::testing
