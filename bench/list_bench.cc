// The main list and the list file: the load at start-up, the duplicate check
// of one word, and the append of one batch, each in the headless host on a
// generated vocab.lst, beside the plain loop that does the least the same job
// could do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/list_file.h"
#include "entry/list_file.h"
#include "entry/program.h"
#include "host/headless/headless.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "unicode/unicode.h"

namespace {

using bench::ListFolder;

// One list folder per size, made on first use and kept for the whole run:
// writing a million entries takes longer than loading them.
const ListFolder& Folder(int entries) {
  static std::map<int, std::unique_ptr<ListFolder>> folders;
  auto& folder = folders[entries];
  if (!folder) folder = std::make_unique<ListFolder>(entries);
  return *folder;
}

// The UTF-8 list of a million entries (bench::GenerateUtf8List), and the
// code page 437 list of as many bytes, made on first use.
const ListFolder& Utf8Folder() {
  static const ListFolder folder(bench::GenerateUtf8List(1'000'000), 1'000'000);
  return folder;
}
const ListFolder& SameBytesFolder() {
  static const std::unique_ptr<ListFolder> folder = [] {
    int entries = 0;
    std::string bytes =
        bench::GenerateListOfBytes(std::filesystem::file_size(Utf8Folder().file()), entries);
    return std::make_unique<ListFolder>(bytes, entries);
  }();
  return *folder;
}

// A host whose current directory is `folder`.
std::unique_ptr<host::Headless> HostIn(const ListFolder& folder) {
  return std::make_unique<host::Headless>(host::HeadlessOptions{3, folder.path()});
}

// A fresh program for every load, so that it grows the main list's tables
// from the start as a new process does. As in the terminal host, the list's
// bytes decide its encoding.
using Lists = std::optional<entry::Program>;
constexpr unicode::EncodingRequest BytesDecide{};

// The load as MainProgram does it at start-up, on a fresh machine. The time
// includes the run's own set-up (a new machine and the console's start-up),
// which BM_LoadList/0 measures alone.
void LoadList(benchmark::State& state, const ListFolder& folder) {
  for (auto _ : state) {
    state.PauseTiming();
    Lists P;
    P.emplace(entry::DefaultListName, BytesDecide);
    auto h = HostIn(folder);
    state.ResumeTiming();
    bool opened = false;
    const host::RunResult r = h->Run([&] { opened = P->LoadList(); });
    state.PauseTiming();
    const bool loaded = r.returned && opened && P->State().File.List().Count() == folder.entries();
    h.reset();  // frees the holders and the tables outside the measurement
    P.reset();
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("the list did not load whole");
      break;
    }
  }
  state.counters["entries"] = static_cast<double>(folder.entries());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(folder.file())));
}
void BM_LoadList(benchmark::State& state) {
  LoadList(state, Folder(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadList)->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for the million-entry UTF-8 list, and for the code page 437
// list of as many bytes.
void BM_LoadUtf8List(benchmark::State& state) {
  LoadList(state, Utf8Folder());
}
BENCHMARK(BM_LoadUtf8List)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_LoadCp437SameBytes(benchmark::State& state) {
  LoadList(state, SameBytesFolder());
}
BENCHMARK(BM_LoadCp437SameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of the load: read(2) over the same file in chunks of
// `range(0)` bytes, finding every CR with memchr.
void BM_ReadLoop(benchmark::State& state) {
  const ListFolder& folder = Folder(1'000'000);
  std::vector<char> buffer(static_cast<size_t>(state.range(0)));
  int64_t lines = 0;
  for (auto _ : state) {
    const int fd = ::open(folder.file().c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("cannot open the list file");
      break;
    }
    lines = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      const char* p = buffer.data();
      const char* end = p + n;
      while ((p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
  if (lines != folder.entries()) state.SkipWithError("the read loop miscounted the lines");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(folder.file())));
}
BENCHMARK(BM_ReadLoop)->Arg(128)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes resident in this process, from /proc/self/statm.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Bytes the C library's allocator has handed out and not taken back.
int64_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The peak of the resident set (VmHWM) since the last ResetPeak.
int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Memory of one load of the folder's list, in four views: what the program
// asks for its holders (summed through the allocator's seam), what the
// allocator holds for the whole load (holders, their bookkeeping and the
// tables), the growth of the resident set, and the growth of its peak while
// the load ran. Measured in a child process of its own, so that no earlier
// load's memory, given back to the allocator, is used again.
struct LoadMemory {
  int64_t requested = 0, heap = 0, resident = 0, peak = 0;
  bool loaded = false;
};
LoadMemory MemoryOfLoad(const ListFolder& folder) {
  int fds[2];
  LoadMemory m;
  if (::pipe(fds) != 0) return m;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Lists P;
    P.emplace(entry::DefaultListName, BytesDecide);
    auto h = HostIn(folder);
    const host::RunResult r = h->Run([&] {
      pc::Current().set_alloc_fault_hook([&](size_t bytes) {
        m.requested += static_cast<int64_t>(bytes);
        return false;
      });
      const int64_t heap_before = HeapInUse();
      const int64_t resident_before = ResidentBytes();
      ResetPeak();
      P->LoadList();
      m.peak = PeakResidentBytes() - resident_before;
      m.heap = HeapInUse() - heap_before;
      m.resident = ResidentBytes() - resident_before;
      pc::Current().set_alloc_fault_hook(nullptr);
    });
    m.loaded = r.returned && P->State().File.List().Count() == folder.entries();
    const bool written = ::write(fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  if (pid > 0) {
    if (::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m.loaded = false;
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(fds[0]);
  return m;
}

// The memory of one load, per entry, and whole (for the comparison of lists
// of the same bytes).
void LoadListMemory(benchmark::State& state, const ListFolder& folder) {
  LoadMemory m;
  for (auto _ : state) {
    m = MemoryOfLoad(folder);
    if (!m.loaded) {
      state.SkipWithError("the list did not load whole");
      break;
    }
  }
  const double entries = folder.entries();
  state.counters["requested_bytes_per_entry"] = static_cast<double>(m.requested) / entries;
  state.counters["heap_bytes_per_entry"] = static_cast<double>(m.heap) / entries;
  state.counters["resident_bytes_per_entry"] = static_cast<double>(m.resident) / entries;
  state.counters["heap_bytes"] = static_cast<double>(m.heap);
  state.counters["peak_resident_bytes"] = static_cast<double>(m.peak);
  state.counters["entries"] = entries;
}
void BM_LoadListMemory(benchmark::State& state) {
  LoadListMemory(state, Folder(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadListMemory)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_LoadUtf8ListMemory(benchmark::State& state) {
  LoadListMemory(state, Utf8Folder());
}
BENCHMARK(BM_LoadUtf8ListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_LoadCp437SameBytesMemory(benchmark::State& state) {
  LoadListMemory(state, SameBytesFolder());
}
BENCHMARK(BM_LoadCp437SameBytesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs `body` in a program whose list file, the folder's, has been loaded
// whole (the benchmark is skipped otherwise), then gives the run's memory
// back and counts the folder's entries. `body` gets the program's state.
template <typename Body>
void OnLoadedList(benchmark::State& state, const ListFolder& folder, Body body) {
  Lists P;
  P.emplace(entry::DefaultListName, BytesDecide);
  auto h = HostIn(folder);
  const host::RunResult r = h->Run([&] {
    P->LoadList();
    entry::ProgramState& S = P->State();
    if (S.File.List().Count() != folder.entries()) {
      state.SkipWithError("the list did not load whole");
      return;
    }
    body(S);
  });
  if (!r.returned) state.SkipWithError("the run ended early");
  h.reset();
  P.reset();
  state.counters["entries"] = static_cast<double>(folder.entries());
}

// A typed word as the word editor leaves it: 25 characters, filled with
// spaces. It holds a digit, so no generated list word matches it.
entry::WordText TypedWord() {
  entry::WordText word;
  std::string text = "probe7";
  text.resize(entry::WordWidth, ' ');
  word.Assign(text);
  return word;
}

// The main loop's duplicate check of one word against entries 1 to
// ListCount, as the loop after ReadWord runs it: MainList::NextSameWord from
// the start until it finds no further entry.
void BM_DuplicateCheck(benchmark::State& state) {
  OnLoadedList(state, Folder(static_cast<int>(state.range(0))), [&](entry::ProgramState& S) {
    S.CurWord = TypedWord();
    const entry::MainList& List = S.File.List();
    for (auto _ : state) {
      int32_t matches = 0;
      for (int32_t i = List.NextSameWord(S.CurWord.view(), 0); i != 0;
           i = List.NextSameWord(S.CurWord.view(), i))
        ++matches;
      benchmark::DoNotOptimize(matches);
    }
  });
}
BENCHMARK(BM_DuplicateCheck)->Arg(3'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The same in the million-entry UTF-8 list: a typed Cyrillic word (with a
// digit, so in no entry) padded to 25 characters, folded and digested once,
// then MainList::NextSameFolded from the start until it finds no further
// entry.
void BM_DuplicateCheckUtf8(benchmark::State& state) {
  OnLoadedList(state, Utf8Folder(), [&](entry::ProgramState& S) {
    const entry::MainList& List = S.File.List();
    if (List.Encoding() != unicode::Encoding::kUtf8) {
      state.SkipWithError("the list did not load as UTF-8");
      return;
    }
    const std::string typed = "Проба7" + std::string(25 - 6, ' ');
    std::u32string folded;
    for (auto _ : state) {
      unicode::Fold(typed, folded);
      const uint32_t digest = unicode::FoldDigest(folded);
      int32_t matches = 0;
      for (int32_t i = List.NextSameFolded(folded, digest, 0); i != 0;
           i = List.NextSameFolded(folded, digest, i))
        ++matches;
      benchmark::DoNotOptimize(matches);
    }
  });
}
BENCHMARK(BM_DuplicateCheckUtf8)->Unit(benchmark::kMicrosecond);

// The anchor of the duplicate check: one memcmp of the typed word's 25
// bytes against each list word filled to 25 columns, laid out one after
// another as the file holds them.
void BM_DuplicateMemcmp(benchmark::State& state) {
  OnLoadedList(state, Folder(static_cast<int>(state.range(0))), [&](entry::ProgramState& S) {
    const entry::WordText word = TypedWord();
    const entry::MainList& List = S.File.List();
    std::vector<char> words(static_cast<size_t>(List.Count()) * entry::WordWidth, ' ');
    for (int32_t i = 1; i <= List.Count(); ++i) {
      const entry::WordText w = List.Word(i);
      std::memcpy(&words[static_cast<size_t>(i - 1) * entry::WordWidth], w.Chars, w.Len);
    }
    for (auto _ : state) {
      int32_t matches = 0;
      for (size_t at = 0; at < words.size(); at += entry::WordWidth)
        if (std::memcmp(word.Chars, &words[at], entry::WordWidth) == 0) ++matches;
      benchmark::DoNotOptimize(matches);
    }
  });
}
BENCHMARK(BM_DuplicateMemcmp)->Arg(3'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The look at the list file before each duplicate check, when nobody has
// changed the file since the load: ListFile::Follow on a loaded list of
// `range(0)` entries. Its anchor is one stat(2) of the same file.
void BM_FollowUnchanged(benchmark::State& state) {
  const ListFolder& folder = Folder(static_cast<int>(state.range(0)));
  OnLoadedList(state, folder, [&](entry::ProgramState& S) {
    for (auto _ : state) S.File.Follow();
    if (S.File.List().Count() != folder.entries()) state.SkipWithError("the list changed");
  });
}
BENCHMARK(BM_FollowUnchanged)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_StatAnchor(benchmark::State& state) {
  const ListFolder& folder = Folder(1'000'000);
  const std::string path = folder.file().string();
  for (auto _ : state) {
    struct stat st;
    benchmark::DoNotOptimize(::stat(path.c_str(), &st));
  }
}
BENCHMARK(BM_StatAnchor)->Unit(benchmark::kMicrosecond);

// The lock a save takes and gives up, on a handle of the list file, with no
// other program holding it.
void BM_LockUnlock(benchmark::State& state) {
  const ListFolder& folder = Folder(1'000'000);
  auto h = HostIn(folder);
  const host::RunResult r = h->Run([&] {
    pc::dos::Handle file = pc::dos::NoHandle;
    if (pc::dos::Open("vocab.lst", pc::dos::Access::ReadWrite, file) != 0) {
      state.SkipWithError("the list did not open");
      return;
    }
    for (auto _ : state) {
      if (pc::dos::Lock(file) != 0 || pc::dos::Unlock(file) != 0) {
        state.SkipWithError("the lock failed");
        break;
      }
    }
    pc::dos::Close(file);
  });
  if (!r.returned) state.SkipWithError("the run ended early");
}
BENCHMARK(BM_LockUnlock)->Unit(benchmark::kMicrosecond);

// One save's writing steps: AppendBatch with a full batch of 300 entries
// into a file of `range(0)` entries loaded at start-up, the lock of the file
// and the flush to the disk included. Every iteration appends the same batch again, as repeated
// saves of one run do, so both files grow alike by 300 lines an iteration. Each size has its own
// folder, apart from the ones the other benchmarks read.
void BM_AppendBatch(benchmark::State& state) {
  const ListFolder folder(static_cast<int>(state.range(0)), 2);
  OnLoadedList(state, folder, [&](entry::ProgramState& S) {
    entry::AllocatePending(S.Pending);
    bench::Random random(3);
    for (int k = 1; k <= entry::MaxPending; ++k) {
      std::string word = bench::RandomWord(random);
      word.resize(entry::WordWidth, ' ');
      S.Pending.Add(word, bench::RandomDefinition(random));
    }
    for (auto _ : state) {
      try {
        S.File.AppendBatch(S.Pending);
      } catch (const pc::ProgramEnd&) {
        state.SkipWithError("the append failed");
        break;
      }
    }
  });
}
BENCHMARK(BM_AppendBatch)
    ->Arg(0)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
