// The modes beside the full screen, each timed as a whole command beside the
// tool a user would run instead on the same 1,000,000-entry list, in pairs
// (the program, then the peer, and again): --find WORD and --search TEXT
// beside grep -n -i -F, --export beside iconv -f CP437 -t UTF-8, --export=csv
// beside cat; and --import of 100,000 rows into it (a fresh copy of the list
// for each run, the copy not timed), and of 1,000,000 rows into an empty list. Standard output goes
// into a pipe that this process empties, as into a pager or another program (grep stops at the
// first match when it writes to /dev/null). Prints one JSON object: for each
// pair the medians in seconds, the median of the pairs' ratios and the peak
// resident set of each side (the largest of the runs, in KiB).
//
//   modes_bench [runs [path/to/addwords]]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/list_file.h"
#include "bench/percentile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 1000000;
constexpr int kRows = 100000;

struct Run {
  double seconds = -1;  // negative when it did not end with a status in `ok`
  long peak_kib = 0;
};

// Runs argv in `dir` with standard input and error from and to /dev/null and
// standard output into a pipe read to its end.
Run Time(const std::vector<std::string>& argv, const fs::path& dir, std::vector<int> ok = {0}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  // fork, not posix_spawn: a child that shares this process's memory until
  // its exec would count this process's peak as its own.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(pipe_fds[1], 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return {};
  }
  std::thread drain([fd = pipe_fds[0]] {
    static char buffer[1 << 16];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  drain.join();
  close(pipe_fds[0]);
  if (!WIFEXITED(status) || std::find(ok.begin(), ok.end(), WEXITSTATUS(status)) == ok.end()) {
    std::fprintf(stderr, "modes_bench: %s ended with status %d\n", argv[0].c_str(), status);
    return {-1, usage.ru_maxrss};
  }
  return {seconds, usage.ru_maxrss};
}

// The median of the runs' seconds, or -1 when a run failed (or none ran).
double MedianOrFailed(const std::vector<double>& v) {
  if (v.empty() || *std::min_element(v.begin(), v.end()) < 0) return -1;
  return bench::Median(v);
}

// Rows of words of 13 to 20 letters, longer than any of the list's, so that
// every row is taken.
std::string GenerateRows(int rows) {
  bench::Random r(7);
  std::string text = "#separator:tab\n#html:false\n";
  for (int i = 0; i < rows; ++i) {
    std::string word(static_cast<size_t>(r.Between(13, 20)), ' ');
    for (char& c : word) c = static_cast<char>('a' + r.Between(0, 25));
    text += word + "\t" + bench::RandomDefinition(r) + "\n";
  }
  return text;
}

// The program's command beside its peer's, `runs` times in turn; prints
// the pair's JSON member named `name`.
void Pair(const char* name, const std::vector<std::string>& ours,
          const std::vector<std::string>& peer, const fs::path& dir, int runs,
          std::vector<int> ok) {
  std::vector<double> a, b, ratio;
  long a_peak = 0, b_peak = 0;
  for (int i = 0; i < runs; ++i) {
    const Run x = Time(ours, dir, ok);
    const Run y = Time(peer, dir, ok);
    a.push_back(x.seconds);
    b.push_back(y.seconds);
    ratio.push_back(x.seconds < 0 || y.seconds <= 0 ? -1 : x.seconds / y.seconds);
    a_peak = std::max(a_peak, x.peak_kib);
    b_peak = std::max(b_peak, y.peak_kib);
  }
  std::printf(
      "\"%s\": {\"ours_s\": %.6f, \"peer_s\": %.6f, \"ratio\": %.4f, \"ours_peak_kib\": %ld, "
      "\"peer_peak_kib\": %ld}, ",
      name, MedianOrFailed(a), MedianOrFailed(b), MedianOrFailed(ratio), a_peak, b_peak);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Started after a change of folder: the path must not be relative.
  const std::string exe = fs::absolute(argc > 2 ? argv[2] : ADDWORDS_EXE);
  // Both sides read and write in the same locale.
  setenv("LC_ALL", "C.UTF-8", 1);
  bench::ListFolder list(kEntries);
  const fs::path dir = list.path();
  support::WriteBytes(dir / "rows.tsv", GenerateRows(kRows), support::Sync::kYes);
  support::WriteBytes(dir / "million.tsv", GenerateRows(kEntries), support::Sync::kYes);
  // The list's first word, as the list's generator made it, and its first
  // three letters, which a few thousand entries hold.
  bench::Random first(1);
  const std::string word = bench::RandomWord(first);
  const std::string text = word.substr(0, 3);

  // One run for the page cache; the peak of a command that does nothing
  // is the floor of the peaks measured here.
  Time({"cat", "vocab.lst"}, dir);
  std::printf(
      "{\"runs\": %d, \"entries\": %d, \"rows\": %d, \"find_word\": \"%s\", "
      "\"floor_peak_kib\": %ld, ",
      runs, kEntries, kRows, word.c_str(), Time({"true"}, dir).peak_kib);
  Pair("find", {exe, "--find", word}, {"grep", "-n", "-i", "-F", word, "vocab.lst"}, dir, runs,
       {0});
  Pair("search", {exe, "--search", text}, {"grep", "-n", "-i", "-F", text, "vocab.lst"}, dir, runs,
       {0});
  Pair("export", {exe, "--export"}, {"iconv", "-f", "CP437", "-t", "UTF-8", "vocab.lst"}, dir, runs,
       {0});
  Pair("export_csv", {exe, "--export=csv"}, {"cat", "vocab.lst"}, dir, runs, {0});

  std::vector<double> imported;
  for (int i = 0; i < runs; ++i) {
    fs::copy_file(dir / "vocab.lst", dir / "copy.lst", fs::copy_options::overwrite_existing);
    sync();
    imported.push_back(Time({exe, "--import", "rows.tsv", "copy.lst"}, dir, {0, 1}).seconds);
  }
  std::printf("\"import_s\": %.6f, ", MedianOrFailed(imported));
  std::vector<double> into_empty;
  for (int i = 0; i < runs; ++i) {
    support::WriteBytes(dir / "empty.lst", "");
    sync();
    into_empty.push_back(Time({exe, "--import", "million.tsv", "empty.lst"}, dir, {0, 1}).seconds);
  }
  std::printf("\"import_empty_s\": %.6f}\n", MedianOrFailed(into_empty));
  return 0;
}
