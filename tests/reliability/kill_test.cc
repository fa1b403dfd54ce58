// Real addwords runs in a pseudo-terminal, killed with SIGKILL at random
// moments between the first key and the end of a save: afterwards the list
// file is what it was, or what a save of the batch's first k lines makes of
// it, for some k, and it loads. The seed is printed; ADDWORDS_KILL_SEED
// repeats a run of the test, ADDWORDS_KILL_RUNS sets the number of runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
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

// Forty entries of 87 bytes a line: the save writes them in 28 pieces.
Entries Batch() {
  Entries batch;
  for (int i = 0; i < 40; ++i) {
    std::string word = "kill";
    word += static_cast<char>('a' + i / 26);
    word += static_cast<char>('a' + i % 26);
    std::string definition = "the entry numbered " + std::to_string(i + 1) + " of the batch, ";
    // Short of the 65 characters at which the editor rings and shows help.
    definition.resize(60, '.');
    batch.push_back({word, definition});
  }
  return batch;
}

// A starting list and what a save of the first k lines of the batch makes
// of it.
struct ListKind {
  const char* name;
  std::string before;
  std::string data;  // what is kept ahead of the new lines
  int entries;       // entries the list has before the save
};

std::vector<ListKind> Kinds() {
  const std::string lines = LinesOf({{"apple", "a round fruit"}, {"pear", "a sweet fruit"}});
  return {{"lines ended by CR LF", lines, lines, 2},
          {"an end-of-file mark after the lines", lines + "\x1A", lines, 2},
          {"an empty file", "", "", 0}};
}

std::string Saved(const ListKind& kind, const Entries& batch, int k) {
  if (k == 0) return kind.before;
  return kind.data + LinesOf(Entries(batch.begin(), batch.begin() + k));
}

// When a run is killed: a delay after the first key, or after F2.
enum class From : uint8_t { kFirstKey, kF2 };

struct KillRun {
  int index = 0;
  int kind = 0;
  bool kill = false;
  From from = From::kFirstKey;
  int64_t delay_us = 0;
  // What happened.
  bool started = false;
  bool killed = false;                          // the kill met the program still running
  int64_t saved_after_f2_us = -1, end_us = -1;  // for a run not killed
  std::string file;
};

// One run: start, wait for the first prompt, paste the batch; once the
// screen shows its last definition, F2 and Y. Killed as the run says, unless
// the program had ended by then.
void Perform(KillRun& run, const ListKind& kind, const std::string& paste,
             const std::string& last_definition) {
  const support::ScratchDir dir("addwords-kill-");
  if (dir.path().empty() || !support::WriteBytes(dir / "vocab.lst", kind.before)) return;
  {
    support::Pty pty(ADDWORDS_EXE, XtermIn(dir.path()));
    if (pty.pid() <= 0) return;
    if (!pty.ReadUntil(Clock::now() + std::chrono::seconds(20), "Word:")) return;
    const size_t typed_from = pty.output().size();
    const Clock::time_point first_key = Clock::now();
    const Clock::time_point give_up = first_key + std::chrono::seconds(60);
    auto kill_at = [&](Clock::time_point at) {
      pty.ReadUntil(at);
      run.killed = !pty.Ended();
      pty.Kill(SIGKILL);
      pty.Wait();
    };
    pty.Send(paste);
    const bool early = run.kill && run.from == From::kFirstKey;
    const Clock::time_point early_kill = first_key + microseconds(run.delay_us);
    if (!pty.ReadUntil(early ? early_kill : give_up, last_definition, typed_from)) {
      if (early) {
        run.started = true;
        kill_at(early_kill);
      }
    } else {
      run.started = true;
      // F2 goes once the next word's prompt is up and the editor waits for a
      // key: a key that arrives while the editor empties the type-ahead is
      // lost, as on the PC.
      const size_t defined_at = pty.output().rfind(last_definition);
      pty.ReadUntil(give_up, "Word:", defined_at);
      pty.ReadUntil(Clock::now() + milliseconds(20));
      const Clock::time_point f2 = Clock::now();
      pty.Send(std::string(kXtermF2) + "y");
      if (run.kill) {
        kill_at(early ? early_kill : f2 + microseconds(run.delay_us));
      } else {
        if (pty.ReadUntil(give_up, "Saved", typed_from))
          run.saved_after_f2_us =
              std::chrono::duration_cast<microseconds>(Clock::now() - f2).count();
        while (!pty.Ended() && Clock::now() < give_up)
          pty.ReadUntil(Clock::now() + milliseconds(2));
        run.end_us = std::chrono::duration_cast<microseconds>(Clock::now() - first_key).count();
        if (!pty.Ended()) pty.Kill(SIGKILL);  // it waits still: the test fails, without hanging
        pty.Wait();
      }
    }
  }
  run.file = support::ReadBytes(dir / "vocab.lst");
}

TEST(KillTest, AKilledSaveLeavesTheFileAsItWasOrWithWholeLinesOfTheBatch) {
  const Entries batch = Batch();
  const std::vector<ListKind> kinds = Kinds();
  const std::string paste = PastedBatch(batch);
  const std::string last_definition = batch.back().Definition.substr(0, 30);

  // Calibration: how long an unkilled run takes from F2 to the saved notice
  // (the save has just ended) and from the first key to its end.
  std::vector<int64_t> saves, ends;
  for (int i = 0; i < 3; ++i) {
    KillRun run;
    run.kind = i % static_cast<int>(kinds.size());
    Perform(run, kinds[run.kind], paste, last_definition);
    ASSERT_TRUE(run.started) << "addwords did not take the batch in";
    ASSERT_GE(run.saved_after_f2_us, 0) << "the save's notice did not show";
    ASSERT_TRUE(SameBytes(run.file, Saved(kinds[run.kind], batch, 40)));
    saves.push_back(run.saved_after_f2_us);
    ends.push_back(run.end_us);
  }
  std::sort(saves.begin(), saves.end());
  std::sort(ends.begin(), ends.end());
  const int64_t save_us = saves[1], end_us = ends[1];

  const int runs = FromEnvironment("ADDWORDS_KILL_RUNS", 1000);
  const uint32_t seed =
      static_cast<uint32_t>(FromEnvironment("ADDWORDS_KILL_SEED", std::random_device{}()));
  std::printf(
      "kill test: seed %u (ADDWORDS_KILL_SEED=%u repeats it), %d runs; unkilled, the save "
      "ends %lld us after F2 and the run %lld us after the first key\n",
      seed, seed, runs, static_cast<long long>(save_us), static_cast<long long>(end_us));

  // Half the moments anywhere from the first key to the end, half from F2
  // to the saved notice, the stretch in which the save writes.
  std::vector<KillRun> all(runs);
  std::mt19937_64 random(seed);
  for (int i = 0; i < runs; ++i) {
    KillRun& run = all[i];
    run.index = i;
    run.kind = i % static_cast<int>(kinds.size());
    run.kill = true;
    run.from = i % 2 == 0 ? From::kFirstKey : From::kF2;
    run.delay_us = std::uniform_int_distribution<int64_t>(
        0, run.from == From::kFirstKey ? end_us : save_us)(random);
  }
  const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency() / 2));
  RunInParallel(runs, workers,
                [&](int i) { Perform(all[i], kinds[all[i].kind], paste, last_definition); });

  std::map<int, int> lines_left;  // lines of the batch in the file -> runs
  std::set<std::pair<int, int>> states;
  int killed = 0;
  for (const KillRun& run : all) {
    SCOPED_TRACE(::testing::Message() << "run " << run.index << " (" << kinds[run.kind].name
                                      << "), killed " << run.delay_us << " us after "
                                      << (run.from == From::kF2 ? "F2" : "the first key"));
    ASSERT_TRUE(run.started) << "addwords did not show its prompt";
    killed += run.killed;
    int k = -1;
    for (int n = 0; n <= static_cast<int>(batch.size()) && k < 0; ++n)
      if (run.file == Saved(kinds[run.kind], batch, n)) k = n;
    EXPECT_GE(k, 0) << "the file is neither as it was nor with whole lines of the batch: "
                    << Shown(run.file.substr(0, 600));
    if (k < 0) continue;
    ++lines_left[k];
    states.insert({run.kind, k});
  }
  // Each state the runs left loads, with its lines as entries.
  for (const auto& [kind, k] : states)
    EXPECT_EQ(EntriesLoaded(Saved(kinds[kind], batch, k)), kinds[kind].entries + k);
  std::string spread;
  for (const auto& [k, n] : lines_left)
    spread.append(" ").append(std::to_string(k)).append(":").append(std::to_string(n));
  std::printf(
      "kill test: %d of %d runs killed while running; lines of the batch in the file "
      "(lines:runs):%s\n",
      killed, runs, spread.c_str());
}

}  // namespace
}  // namespace reliability
