// Real addwords runs in a pseudo-terminal on a list whose end-of-file mark is
// followed by a few megabytes of text, so that a save must move that text
// behind the new lines; each run is killed with SIGKILL at a random moment of
// the save. Afterwards the list file is exactly the old one or exactly the
// new one, never a mix, and it loads. The seed is printed;
// ADDWORDS_KILL_SEED repeats a run of the test, ADDWORDS_REWRITE_KILL_RUNS
// sets the number of runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "reliability.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace reliability {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using support::Clock;

const Entries kList = {{"apple", "a round fruit"}, {"pear", "a sweet fruit"}};
const Entries kBatch = {{"quince", "a hard, acid, pear-shaped fruit"},
                        {"medlar", "a small brown fruit, eaten when decayed"},
                        {"sloe", "the small bluish-black fruit of the blackthorn"}};

// About 4 MB of old notes behind the mark, as a second list joined on.
std::string Tail() {
  std::string tail = "\x1A";
  for (int i = 0; tail.size() < 4 * 1024 * 1024; ++i)
    tail += "old note number " + std::to_string(i) + " of a list joined on with copy a+b\r\n";
  return tail;
}

struct SaveRun {
  int64_t delay_us = -1;  // after F2; -1: not killed
  bool started = false;
  bool killed = false;  // the kill met the program still running
  int64_t saved_after_f2_us = -1;
  std::string file;
  size_t strays = 0;  // files left beside the list
};

// Starts addwords on `before`, pastes the batch, presses F2 and Y once the
// last definition shows, and kills it `delay_us` after F2 (or lets it end).
void Perform(SaveRun& run, const std::string& before) {
  const support::ScratchDir dir("addwords-rewrite-");
  if (dir.path().empty() || !support::WriteBytes(dir / "vocab.lst", before)) return;
  {
    support::Pty pty(ADDWORDS_EXE, XtermIn(dir.path()));
    if (pty.pid() <= 0) return;
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
    if (!pty.ReadUntil(give_up, "Word:")) return;
    const size_t from = pty.output().size();
    pty.Send(PastedBatch(kBatch));
    // The prompt after the last definition: the program waits for a key (F2
    // sent while it still took the paste in could meet a flush).
    if (!pty.ReadUntil(give_up, kBatch.back().Definition, from)) return;
    const size_t shown = pty.output().find(kBatch.back().Definition, from);
    if (!pty.ReadUntil(give_up, "Word:", shown)) return;
    run.started = true;
    const Clock::time_point f2 = Clock::now();
    pty.Send(std::string(kXtermF2) + "y");
    if (run.delay_us >= 0) {
      pty.ReadUntil(f2 + microseconds(run.delay_us));
      run.killed = !pty.Ended();
      pty.Kill(SIGKILL);
    } else {
      if (pty.ReadUntil(give_up, "Saved", from))
        run.saved_after_f2_us = std::chrono::duration_cast<microseconds>(Clock::now() - f2).count();
      while (!pty.Ended() && Clock::now() < give_up) pty.ReadUntil(Clock::now() + milliseconds(2));
      pty.Kill(SIGKILL);  // one that did not end within the patience
    }
    pty.Wait();
  }
  run.file = support::ReadBytes(dir / "vocab.lst");
  run.strays = FolderNames(dir.path()).size() - 1;
}

TEST(RewriteKillTest, AKilledSaveThatMovesTextLeavesTheOldFileOrTheNewOne) {
  const std::string tail = Tail();
  const std::string before = LinesOf(kList) + tail;
  const std::string after = LinesOf(kList) + LinesOf(kBatch) + tail;

  // Calibration: how long the save takes, from F2 to its notice.
  std::vector<int64_t> saves;
  for (int i = 0; i < 3; ++i) {
    SaveRun run;
    Perform(run, before);
    ASSERT_TRUE(run.started) << "addwords did not take the batch in";
    ASSERT_GE(run.saved_after_f2_us, 0) << "the save's notice did not show";
    ASSERT_TRUE(SameBytes(run.file, after));
    EXPECT_EQ(run.strays, 0u);
    saves.push_back(run.saved_after_f2_us);
  }
  std::sort(saves.begin(), saves.end());
  const int64_t save_us = saves[1];

  const int runs = FromEnvironment("ADDWORDS_REWRITE_KILL_RUNS", 200);
  const uint32_t seed =
      static_cast<uint32_t>(FromEnvironment("ADDWORDS_KILL_SEED", std::random_device{}()));
  std::printf(
      "rewrite kill test: seed %u, %d runs; unkilled, the save of a %zu-byte list ends "
      "%lld us after F2\n",
      seed, runs, before.size(), static_cast<long long>(save_us));

  // Kill moments spread over the save and a little past it.
  std::vector<SaveRun> all(runs);
  std::mt19937_64 random(seed);
  for (SaveRun& run : all)
    run.delay_us = std::uniform_int_distribution<int64_t>(0, save_us + save_us / 4)(random);
  const unsigned workers = std::max(2u, std::min(4u, std::thread::hardware_concurrency() / 4));
  RunInParallel(runs, workers, [&](int i) { Perform(all[i], before); });

  int killed = 0, old_file = 0, new_file = 0, strays = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const SaveRun& run = all[i];
    SCOPED_TRACE(::testing::Message()
                 << "run " << i << ", killed " << run.delay_us << " us after F2");
    ASSERT_TRUE(run.started) << "addwords did not take the batch in";
    killed += run.killed;
    strays += run.strays > 0;
    if (run.file == before) {
      ++old_file;
    } else if (run.file == after) {
      ++new_file;
    } else {
      ADD_FAILURE() << "the file is a mix of the old and the new one (" << run.file.size()
                    << " bytes): " << Shown(run.file.substr(0, 400));
    }
  }
  // Both states load, the new one with the batch ahead of the mark.
  for (const std::string* file : {&before, &after}) {
    EXPECT_EQ(EntriesLoaded(*file),
              static_cast<int32_t>(kList.size() + (file == &after ? kBatch.size() : 0)));
  }
  std::printf(
      "rewrite kill test: %d of %d runs killed while running: %d left the old file, "
      "%d the new one; %d left a new file beside the list\n",
      killed, runs, old_file, new_file, strays);
  EXPECT_GT(old_file, 0) << "no kill came before the rename";
  EXPECT_GT(new_file, 0) << "no kill came after the rename";
}

}  // namespace
}  // namespace reliability
