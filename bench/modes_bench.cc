// The modes beside the full screen, each timed as a whole command beside a
// tool that reads the same file: --export of a 1,000,000-entry list against
// cat of it, --find on it against grep -c, and --import of 100,000 rows into
// it (a fresh copy of the list for each run, the copy not timed). Prints one
// JSON object of medians in seconds.
//
//   modes_bench [runs [path/to/addwords]]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/list_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 1000000;
constexpr int kRows = 100000;

// Runs argv in `dir` with standard output and error to /dev/null; the
// seconds it took, or a negative number when it did not end with a status
// in `ok`.
double Time(const std::vector<std::string>& argv, const fs::path& dir, std::vector<int> ok = {0}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || std::find(ok.begin(), ok.end(), WEXITSTATUS(status)) == ok.end())
    return -1;
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty() || v.front() < 0) return -1;
  return v[v.size() / 2];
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string exe = argc > 2 ? argv[2] : ADDWORDS_EXE;
  bench::ListFolder list(kEntries);
  const fs::path dir = list.path();
  support::WriteBytes(dir / "rows.tsv", GenerateRows(kRows), support::Sync::kYes);
  // The list's first word, as the list's generator made it.
  bench::Random first(1);
  const std::string word = bench::RandomWord(first);

  std::vector<double> exported, cat, found, grep, imported;
  for (int i = 0; i < runs; ++i) {
    exported.push_back(Time({exe, "--export"}, dir));
    cat.push_back(Time({"cat", "vocab.lst"}, dir));
    found.push_back(Time({exe, "--find", word}, dir));
    grep.push_back(Time({"grep", "-c", word, "vocab.lst"}, dir));
    fs::copy_file(dir / "vocab.lst", dir / "copy.lst", fs::copy_options::overwrite_existing);
    sync();
    imported.push_back(Time({exe, "--import", "rows.tsv", "copy.lst"}, dir, {0, 1}));
  }
  std::printf(
      "{\"runs\": %d, \"entries\": %d, \"rows\": %d, \"export_s\": %.6f, \"cat_s\": %.6f, "
      "\"find_s\": %.6f, \"grep_s\": %.6f, \"import_s\": %.6f}\n",
      runs, kEntries, kRows, Median(exported), Median(cat), Median(found), Median(grep),
      Median(imported));
  return 0;
}
