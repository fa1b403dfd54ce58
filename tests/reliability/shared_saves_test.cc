// Several instances of the program on one list file, each a process of its
// own running the whole program: every instance saves several batches while
// the others save (the file layer's writes and syncs made slow, so that
// saves overlap),
// and in every round one instance is killed with SIGKILL in the middle of a
// save. Afterwards every line a save reported saved is in the file exactly
// once and whole, no line is torn or mixed with another, the file loads, and
// every line number an instance showed for a word is the file's line of it.
//
// ADDWORDS_SHARED_ROUNDS=<n> sets the rounds per number of instances (3).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "reliability.h"
#include "tests/support/process.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

constexpr int kBatches = 3;
constexpr int kPerBatch = 4;
constexpr int kVictimBatch = 2;  // the batch whose save the victim is killed in

// Letters only: the word editor takes no digits.
std::string WordOf(int instance, int batch, int k) {
  return std::string("word") + static_cast<char>('a' + instance) + static_cast<char>('a' + batch) +
         static_cast<char>('a' + k);
}
// Long enough that a batch takes several writes of the file layer's buffer.
std::string DefinitionOf(const std::string& word) {
  return "the definition of " + word + ", saved while the others save";
}

// What a child tells its parent, one line each: "saved B" once the save of
// batch B said so, "refused B L" when the first word of batch B, typed again
// after its save, was refused at line L; "syncing" when the victim is in the
// flush to the disk that it is killed in.
class Instance : public host::Headless {
 public:
  Instance(host::HeadlessOptions options, int report_fd)
      : Headless(std::move(options)), report_fd_(report_fd) {}

  void Delay(uint32_t ms) override {
    if (ms == 500 && Row(12).find("New Word(s) Saved !") != std::string::npos)
      Report("saved " + std::to_string(++saved_));
    Headless::Delay(ms);
  }
  // Before key number `at` (from 1) of the script the instance says "ready"
  // and waits for a byte on `go_fd`.
  void HoldBefore(int at, int go_fd) {
    holds_.push_back(at);
    go_fd_ = go_fd;
  }

  void WaitForKey() override {
    const int y = CursorY();
    if (y > 1) {
      const std::string above = Row(y - 1);
      const size_t at = above.find("Already Present at Line #");
      if (at != std::string::npos && (y != last_row_ || above != last_text_)) {
        last_row_ = y;
        last_text_ = above;
        Report("refused " + std::to_string(saved_) + " " +
               std::to_string(std::atol(above.c_str() + at + 25)));
      }
    }
    if (machine().TypeAheadCount() == 0 && !machine().BreakPending()) {
      ++keys_;
      for (int at : holds_)
        if (at == keys_) {
          Report("ready");
          char byte;
          if (::read(go_fd_, &byte, 1) != 1) ::_exit(5);
        }
    }
    Headless::WaitForKey();
  }
  void Report(const std::string& line) const {
    const std::string bytes = line + "\n";
    if (::write(report_fd_, bytes.data(), bytes.size()) < 0) ::_exit(3);
  }

 private:
  int report_fd_;
  int go_fd_ = -1;
  std::vector<int> holds_;
  int keys_ = 0;
  int saved_ = 0;
  int last_row_ = 0;
  std::string last_text_;
};

// Runs instance `id` in a child process; its reports come on the pipe.
pid_t StartInstance(const fs::path& dir, int id, bool victim, uint32_t seed, int& report_fd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(fds[1]);
    report_fd = fds[0];
    return pid;
  }
  ::close(fds[0]);
  host::HeadlessOptions options;
  options.dir = dir;
  Instance h(options, fds[1]);
  for (int b = 1; b <= kBatches; ++b) {
    for (int k = 1; k <= kPerBatch; ++k) {
      const std::string word = WordOf(id, b, k);
      h.Type(word).Type(host::Enter).Type(DefinitionOf(word)).Type(host::Enter);
    }
    h.Type(host::F2).Type(host::Key(b == kBatches ? 'Y' : 'N'));
    if (b < kBatches) h.Type(WordOf(id, b, 1)).Type(host::Enter);
  }
  std::mt19937 random(seed);
  int syncs = 0;
  const host::RunResult r = h.Run([&] {
    // A slow disk: each write and each flush takes milliseconds, so that
    // saves that are not kept apart would overlap.
    pc::Current().set_file_slow_hook([&](pc::FileOp op) {
      if (op == pc::FileOp::Write)
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 3000));
      if (op != pc::FileOp::Sync) return;
      ++syncs;
      if (victim && syncs == kVictimBatch) {
        h.Report("syncing");
        std::this_thread::sleep_for(std::chrono::seconds(30));  // killed meanwhile
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 12));
    });
    entry::Program P;
    entry::StartUp(P);
  });
  if (!(r.ended && r.exit_code == 0))
    std::fprintf(stderr, "instance %d: ended %d, code %d, script used up %d\n%s\n%s", id, r.ended,
                 r.exit_code, r.script_exhausted, r.stdout_bytes.c_str(), h.Picture().c_str());
  ::_exit(r.ended && r.exit_code == 0 ? 0 : 4);
}

struct Round {
  int saves = 0;         // saves reported
  int lines_saved = 0;   // lines those saves hold
  int refusals = 0;      // line numbers checked against the file
  int losses = 0;        // reported-saved lines not in the file exactly once
  int victim_lines = 0;  // lines of the killed save that reached the file
};

// Reads a child's reports until it closes its end.
std::vector<std::string> ReportsOf(int fd, std::string& pending) {
  std::vector<std::string> lines;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      lines.push_back(pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  }
  return lines;
}

// Text after an end-of-file mark, which every save keeps behind its lines
// by writing a new file and renaming it over the list.
const std::string kNotes =
    "\x1A"
    "notes kept after the mark\r\n";

void RunRound(int instances, bool notes, uint32_t seed, Round& round) {
  host::Headless setup;
  setup.WriteFile("vocab.lst",
                  ListLine({"start", "the line that was there before"}) + (notes ? kNotes : ""));
  const fs::path dir = setup.dir();
  const int victim = static_cast<int>(seed % static_cast<uint32_t>(instances)) + 1;

  std::vector<pid_t> pids(instances + 1, -1);
  std::vector<int> fds(instances + 1, -1);
  // Whatever fails, no instance outlives the round.
  struct Reaper {
    std::vector<pid_t>& pids;
    ~Reaper() {
      for (pid_t& pid : pids)
        if (pid > 0) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, nullptr, 0);
        }
    }
  } reaper{pids};
  for (int id = 1; id <= instances; ++id) {
    pids[id] = StartInstance(dir, id, id == victim, seed * 31 + id, fds[id]);
    ASSERT_GT(pids[id], 0);
  }
  // The victim is killed once it is in its flush, with the file locked.
  std::vector<std::string> reports[9];
  std::string pending[9];
  {
    std::string line;
    for (;;) {
      char c;
      const ssize_t n = ::read(fds[victim], &c, 1);
      ASSERT_EQ(n, 1) << "the victim ended before its save";
      if (c != '\n') {
        line += c;
        continue;
      }
      reports[victim].push_back(line);
      if (line == "syncing") break;
      line.clear();
    }
    ::kill(pids[victim], SIGKILL);
  }
  for (int id = 1; id <= instances; ++id) {
    const std::vector<std::string> more = ReportsOf(fds[id], pending[id]);
    reports[id].insert(reports[id].end(), more.begin(), more.end());
    ::close(fds[id]);
    int status = 0;
    ASSERT_EQ(::waitpid(pids[id], &status, 0), pids[id]);
    pids[id] = -1;
    if (id == victim) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "instance " << id << " ended with status " << status;
    }
  }

  // Every line whole: a word of the form, its own definition, CR LF.
  std::string file = setup.ReadFile("vocab.lst");
  if (notes) {
    ASSERT_GE(file.size(), kNotes.size());
    EXPECT_EQ(Shown(file.substr(file.size() - kNotes.size())), Shown(kNotes));
    file.resize(file.size() - kNotes.size());
  }
  std::vector<std::string> words = {""};  // words[L] is line L's
  std::map<std::string, int> count;
  size_t at = 0;
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end at " << at;
    const std::string line = file.substr(at, end - at);
    std::string word = line.substr(0, std::min<size_t>(line.size(), entry::WordWidth));
    while (!word.empty() && word.back() == ' ') word.pop_back();
    const std::string definition =
        word == "start" ? "the line that was there before" : DefinitionOf(word);
    ASSERT_EQ(Shown(line), Shown(ListLine({word, definition}).substr(0, line.size())))
        << "line " << words.size() << " is torn or mixed";
    ASSERT_EQ(line.size() + 2, ListLine({word, definition}).size());
    words.push_back(word);
    ++count[word];
    at = end + 2;
  }
  // The file loads, one entry a line.
  host::Headless reader(host::HeadlessOptions{3, dir});
  Entries loaded;
  reader.Run([&] { loaded = LoadedProgram().Listed(); });
  EXPECT_EQ(loaded.size() + 1, words.size());

  for (int id = 1; id <= instances; ++id) {
    for (const std::string& report : reports[id]) {
      std::istringstream in(report);
      std::string kind;
      int batch = 0;
      in >> kind >> batch;
      if (kind == "saved") {
        ++round.saves;
        for (int k = 1; k <= kPerBatch; ++k) {
          ++round.lines_saved;
          const int n = count[WordOf(id, batch, k)];
          if (n != 1) ++round.losses;
          EXPECT_EQ(n, 1) << WordOf(id, batch, k) << " was reported saved";
        }
      } else if (kind == "refused") {
        int line = 0;
        in >> line;
        ++round.refusals;
        ASSERT_GT(line, 0);
        ASSERT_LT(line, static_cast<int>(words.size()));
        EXPECT_EQ(words[line], WordOf(id, batch, 1)) << "instance " << id << " said line " << line;
      }
    }
  }
  for (int k = 1; k <= kPerBatch; ++k) {
    const int n = count[WordOf(victim, kVictimBatch, k)];
    EXPECT_LE(n, 1);
    round.victim_lines += n;
  }
  // Nothing of the victim after its killed save.
  for (int b = kVictimBatch + 1; b <= kBatches; ++b)
    for (int k = 1; k <= kPerBatch; ++k) EXPECT_EQ(count[WordOf(victim, b, k)], 0);
}

// The number of instances, and whether the list has text after its mark.
class SharedSaves : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(SharedSaves, KeepEveryReportedLineOnceAndWholeWithOneInstanceKilledMidSave) {
  const auto [instances, notes] = GetParam();
  const char* env = std::getenv("ADDWORDS_SHARED_ROUNDS");
  const int rounds = env != nullptr ? std::max(1, std::atoi(env)) : 3;
  Round total;
  for (int i = 0; i < rounds; ++i) {
    SCOPED_TRACE(::testing::Message() << "round " << i + 1);
    Round round;
    RunRound(instances, notes, static_cast<uint32_t>(instances * 1000 + i), round);
    total.saves += round.saves;
    total.lines_saved += round.lines_saved;
    total.refusals += round.refusals;
    total.losses += round.losses;
    total.victim_lines += round.victim_lines;
    if (HasFatalFailure()) return;
  }
  // The figures of the runs, for the record.
  std::printf(
      "%d instances%s, %d rounds: %d saves reported (%d lines), %d losses; %d line numbers "
      "checked; %d of %d lines of the killed saves reached the file\n",
      instances, notes ? " (text after the mark)" : "", rounds, total.saves, total.lines_saved,
      total.losses, total.refusals, total.victim_lines, rounds * kPerBatch);
  EXPECT_EQ(total.losses, 0);
  // Every instance but the victim saved all its batches, the victim its first.
  EXPECT_EQ(total.saves, rounds * ((instances - 1) * kBatches + (kVictimBatch - 1)));
}

INSTANTIATE_TEST_SUITE_P(Instances, SharedSaves,
                         ::testing::Combine(::testing::Values(2, 4, 8), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_TextAfterTheMark" : "_PlainList");
                         });

// Reads one report line.
std::string NextReport(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Instance A saves a batch while instance B waits at its word editor; B is
// then refused A's words at the lines A's save gave them, and again at their
// new lines once the file has been replaced by rename, as an editor saves.
TEST(TwoInstances, AWordSavedByOneIsRefusedByTheOtherAtItsLineAlsoAfterAReplaceByRename) {
  host::Headless setup;
  const std::string before = ListLine({"start", "the line that was there before"});
  setup.WriteFile("vocab.lst", before);
  host::HeadlessOptions options;
  options.dir = setup.dir();

  int reports[2], go[2];
  ASSERT_EQ(::pipe(reports), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t b = ::fork();
  ASSERT_GE(b, 0);
  if (b == 0) {
    ::close(reports[0]);
    ::close(go[1]);
    Instance h(options, reports[1]);
    h.HoldBefore(1, go[0]);
    h.Type(WordOf(1, 1, 2)).Type(host::Enter);
    const int second = static_cast<int>(WordOf(1, 1, 2).size()) + 2;
    h.HoldBefore(second, go[0]);
    h.Type(WordOf(1, 1, 3)).Type(host::Enter).Type(host::Esc);
    h.Run([] {
      entry::Program P;
      entry::StartUp(P);
    });
    ::_exit(0);
  }
  ::close(reports[1]);
  ::close(go[0]);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{b};
  ASSERT_EQ(NextReport(reports[0]), "ready");

  // A, in a process of its own, saves three words and ends.
  const support::ChildEnd a = support::InChild([&] {
    host::Headless h(options);
    for (int k = 1; k <= 3; ++k)
      h.Type(WordOf(1, 1, k))
          .Type(host::Enter)
          .Type(DefinitionOf(WordOf(1, 1, k)))
          .Type(host::Enter);
    h.Type(host::F2).Type(host::Key('Y'));
    const host::RunResult r = h.Run([] {
      entry::Program P;
      entry::StartUp(P);
    });
    return std::string(r.ended && r.exit_code == 0 ? "saved" : "failed");
  });
  ASSERT_TRUE(a.ran());
  ASSERT_EQ(a.sent, "saved");
  Entries saved;
  for (int k = 1; k <= 3; ++k) saved.push_back({WordOf(1, 1, k), DefinitionOf(WordOf(1, 1, k))});
  ASSERT_EQ(setup.ReadFile("vocab.lst"), before + LinesOf(saved));

  ASSERT_EQ(::write(go[1], "!", 1), 1);
  EXPECT_EQ(NextReport(reports[0]), "refused 0 3");  // line 3: the second of A's words
  EXPECT_EQ(NextReport(reports[0]), "ready");

  // The file replaced by another, written beside it and renamed over it.
  const std::string replaced = LinesOf({saved[2], saved[0]}) + before;
  setup.WriteFile("vocab.new", replaced);
  fs::rename(setup.dir() / "vocab.new", setup.dir() / "vocab.lst");
  ASSERT_EQ(::write(go[1], "!", 1), 1);
  EXPECT_EQ(NextReport(reports[0]), "refused 0 1");  // A's third word, now line 1
  ::close(go[1]);
  ::close(reports[0]);
}

}  // namespace
}  // namespace reliability
