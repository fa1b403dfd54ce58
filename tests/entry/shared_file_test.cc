// A list file that other instances of the program share: what they save
// reaches the duplicate check with its own line numbers, a file replaced
// under the program is read afresh, a save puts its batch after the lines
// others saved, and a file another program keeps locked is a failed save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "list_fixture.h"
#include "program_fixture.h"
#include "tests/support/cases.h"

namespace entry::testing {
namespace {

namespace fs = std::filesystem;

// Changes the list file as another program would, just before the program
// is handed key number `at_key` (from 1) of its script.
class OtherInstance : public host::Headless {
 public:
  explicit OtherInstance(host::HeadlessOptions options = {}) : Headless(options) {}
  void WaitForKey() override {
    if (machine().TypeAheadCount() == 0 && ++keys_ == at_key && change) change(dir() / "vocab.lst");
    Headless::WaitForKey();
  }
  int at_key = 1;
  std::function<void(const fs::path&)> change;

 private:
  int keys_ = 0;
};

void AppendBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

// Another file of the name, written beside it and renamed over it, as
// editors save.
void ReplaceByRename(const fs::path& p, const std::string& bytes) {
  const fs::path beside = p.parent_path() / "vocab.lst~";
  std::ofstream(beside, std::ios::binary) << bytes;
  fs::rename(beside, p);
}

// The file truncated and written anew at the same size in place (a word
// replaced by another of its length), as a program that rewrites it does; its
// modification time moves on, as a second later.
void RewriteInPlace(const fs::path& p, const std::string& bytes) {
  const auto modified = fs::last_write_time(p);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  fs::last_write_time(p, modified + std::chrono::seconds(1));
}

std::string Refusal(int line) {
  return RowOf("               Already Present at Line #" + std::to_string(line) +
               "...Please Try Another!");
}

const std::string Apple = ListLine("apple", "a fruit");
const std::string Pear = ListLine("pear", "another fruit");
const std::string Dog = ListLine("dog", "a larger animal");
const std::string Plum = ListLine("plum", "another fruit");  // as long as Pear
const std::string PearWithoutLineEnd = Pear.substr(0, Pear.size() - 2);

struct FollowCase {
  const char* name;
  std::string before;
  std::function<void(const fs::path&)> change;  // while the program waits for its first key
  const char* word;
  int line;  // where the word is refused, 0: taken
  friend std::ostream& operator<<(std::ostream& os, const FollowCase& c) { return os << c.name; }
};

class Follows : public ::testing::TestWithParam<FollowCase> {};

TEST_P(Follows, TheFileSoThatAWordIsRefusedAtItsLineInTheFile) {
  const FollowCase& c = GetParam();
  OtherInstance h;
  h.WriteFile("vocab.lst", c.before);
  h.change = c.change;
  TypeAll(h, Typed(std::string(c.word) + "\r"));
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted) << h;
  if (c.line > 0) {
    EXPECT_EQ(h.Row(3), Refusal(c.line)) << h;
  } else {
    EXPECT_EQ(Span(h, 3, 1, 12), "Definition: ") << h;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Follows,
    ::testing::Values(
        FollowCase{"unchanged", Apple + Pear, nullptr, "pear", 2},
        FollowCase{"lines appended", Apple + Pear,
                   [](const fs::path& p) { AppendBytes(p, ListLine("cat", "small") + Dog); }, "dog",
                   4},
        FollowCase{"lf lines appended to a list of lf lines", "apple\npear\n",
                   [](const fs::path& p) { AppendBytes(p, "cat\ndog\n"); }, "dog", 4},
        FollowCase{"an lf line appended to a last line without a line end", "apple\npear",
                   [](const fs::path& p) { AppendBytes(p, "\ndog"); }, "dog", 3},
        FollowCase{"lines appended to a last line without a line end", Apple + PearWithoutLineEnd,
                   [](const fs::path& p) { AppendBytes(p, "\r\n" + Dog); }, "dog", 3},
        FollowCase{"the last line without a line end, still one entry", Apple + PearWithoutLineEnd,
                   [](const fs::path& p) { AppendBytes(p, "\r\n" + Dog); }, "pear", 2},
        FollowCase{"lines written over an end-of-file mark", Apple + Pear + "\x1A",
                   [](const fs::path& p) { ReplaceByRename(p, Apple + Pear + Dog); }, "dog", 3},
        FollowCase{"appended in place over the mark", Apple + Pear + "\x1A\x1A",
                   [](const fs::path& p) {
                     std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
                     f.seekp(static_cast<std::streamoff>((Apple + Pear).size()));
                     f << Dog;
                   },
                   "dog", 3},
        FollowCase{"replaced by rename", Apple + Pear,
                   [](const fs::path& p) { ReplaceByRename(p, Dog + Apple); }, "dog", 1},
        FollowCase{"replaced by rename, the old lines renumbered", Apple + Pear,
                   [](const fs::path& p) { ReplaceByRename(p, Dog + Apple); }, "apple", 2},
        FollowCase{"replaced by rename, a word gone from it", Apple + Pear,
                   [](const fs::path& p) { ReplaceByRename(p, Dog + Apple); }, "pear", 0},
        FollowCase{"rewritten shorter in place", Apple + Pear,
                   [](const fs::path& p) { std::ofstream(p, std::ios::binary) << Dog; }, "dog", 1},
        FollowCase{"rewritten in place at the same size", Apple + Pear,
                   [](const fs::path& p) { RewriteInPlace(p, Apple + Plum); }, "plum", 2},
        FollowCase{"rewritten in place at the same size, the old word gone", Apple + Pear,
                   [](const fs::path& p) { RewriteInPlace(p, Apple + Plum); }, "pear", 0},
        FollowCase{"removed: the list stays as it was", Apple + Pear,
                   [](const fs::path& p) { fs::remove(p); }, "pear", 2},
        FollowCase{"renamed in another case", Apple + Pear,
                   [](const fs::path& p) {
                     fs::rename(p, p.parent_path() / "VOCAB.LST");
                     AppendBytes(p.parent_path() / "VOCAB.LST", Dog);
                   },
                   "dog", 3}),
    support::ByName());

// What a duplicate check costs when nobody changed the file: one look at it.
TEST(Follow, AnUnchangedFileCostsOneLookPerCheck) {
  OtherInstance h;
  h.WriteFile("vocab.lst", Apple + Pear);
  std::vector<pc::FileOp> ops;
  bool watching = false;
  h.change = [&](const fs::path&) { watching = true; };
  TypeAll(h, Typed("fig\rsweet\rkiwi\r"));
  const host::RunResult r = RunProgramWith(h, [&] {
    pc::Current().set_file_fault_hook([&](pc::FileOp op, uint32_t*) {
      if (watching) ops.push_back(op);
      return uint16_t{0};
    });
  });
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(ops, (std::vector<pc::FileOp>{pc::FileOp::Stat, pc::FileOp::Stat}));
}

// Another instance saved a line between this one's last check and its
// save: the save reads it first and puts its batch after it, and the merged
// batch has the line numbers the file gives it.
TEST(SharedSave, PutsTheBatchAfterTheLinesOthersSavedAndNumbersItAsTheFileDoes) {
  OtherInstance h;
  h.WriteFile("vocab.lst", Apple + Pear);
  const Keys Batch = Typed("cat\ra small animal\r");
  TypeAll(h, Batch + Typed({host::F2, host::Key('N')}) + Typed("cat\rdog\r"));
  h.at_key = static_cast<int>(Batch.size()) + 1;  // just before F2
  h.change = [](const fs::path& p) { AppendBytes(p, Dog); };
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")),
            Shown(Apple + Pear + Dog + ListLine("cat", "a small animal")));
  EXPECT_EQ(h.Row(3), Refusal(4)) << h;
  EXPECT_EQ(h.Row(5), Refusal(3)) << h;
}

// An editor replaced the file while the save waited for another program's
// lock on it: the save opens the list again, reads it afresh and puts the
// batch into the file that now has the name, not into the one it replaced.
TEST(SharedSave, AFileReplacedWhileTheSaveWaitsForItsLockGetsTheBatch) {
  host::Headless h;
  h.WriteFile("vocab.lst", Apple + Pear);
  const fs::path list = h.dir() / "vocab.lst";
  const int fd = ::open(list.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  TypeAll(h,
          Typed("cat\ra small animal\r") + Typed({host::F2, host::Key('N')}) + Typed("cat\rdog\r"));
  std::thread other;
  int locks = 0;
  const host::RunResult r = RunProgramWith(h, [&] {
    pc::Current().set_file_slow_hook([&](pc::FileOp op) {
      // The load's lock (a reader's) is the first; the save's the second.
      if (op != pc::FileOp::Lock || ++locks != 2) return;
      ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
      other = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ReplaceByRename(list, Dog + Apple + Pear);
        ::close(fd);  // the lock goes with it
      });
    });
  });
  if (other.joinable()) other.join();
  ASSERT_TRUE(r.script_exhausted) << h;
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")),
            Shown(Dog + Apple + Pear + ListLine("cat", "a small animal")));
  EXPECT_EQ(h.Row(3), Refusal(4)) << h;
  EXPECT_EQ(h.Row(5), Refusal(1)) << h;
}

// Another program holds the file's lock for longer than a lock waits: the
// load reads the file all the same, the save fails as any failed save does.
TEST(SharedSave, AFileKeptLockedIsAFailedSaveWithTheBatchKept) {
  host::HeadlessOptions options;
  options.lock_wait_ms = 100;
  host::Headless h(options);
  h.WriteFile("vocab.lst", Apple + Pear);
  const int fd = ::open((h.dir() / "vocab.lst").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  TypeAll(h, Typed("pear\rcat\ra small animal\r") + Typed({host::F2, host::Key('Y')}));
  const host::RunResult r = RunProgram(h);
  ::close(fd);
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(h.Row(3), Refusal(2)) << h;  // loaded
  EXPECT_EQ(r.exit_code, 33);            // lock violation
  EXPECT_TRUE(IsRunErrorReport(r.stdout_bytes, 33));
  EXPECT_EQ(Shown(r.stderr_bytes), Shown(ListLine("cat", "a small animal")));
  EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(Apple + Pear));
}

}  // namespace
}  // namespace entry::testing
