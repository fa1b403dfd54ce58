// Helpers for the reliability tests: list lines, whole program runs on the
// headless host, faults for the file layer's seam, the run-time error
// report's form and the process's open descriptors.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../entry/list_fixture.h"
#include "entry/entry.h"
#include "entry/list_file.h"
#include "host/headless/headless.h"
#include "pc/machine.h"
#include "tests/support/process.h"

namespace reliability {

// Entries and bytes are shown as the entry tests show them.
using entry::testing::Entries;
using entry::testing::Entry;
using entry::testing::IsRunErrorReport;
using entry::testing::LinesOf;
using entry::testing::LoadedProgram;
using entry::testing::Shown;

// One line of the list file as the program writes it: the word in 25
// columns, the definition, CR LF.
inline std::string ListLine(const Entry& e) {
  return entry::testing::ListLine(e.Word, e.Definition);
}

// Two byte strings are equal; if not, says where they part, with a little of
// each around that point (files here can be large).
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size() << " were expected; they part at "
         << at << ": " << Shown(actual.substr(from, 80)) << " instead of "
         << Shown(expected.substr(from, 80));
}

// Keys that type each entry of the batch into the editors: the word, Enter,
// the definition, Enter.
inline void TypeBatch(host::Headless& h, const Entries& batch) {
  for (const Entry& e : batch)
    h.Type(e.Word).Type(host::Enter).Type(e.Definition).Type(host::Enter);
}

// The whole program as the terminal host starts it, with `setup` run first
// on the run's machine (to set its fault seams).
inline host::RunResult RunProgram(host::Headless& h, const std::function<void()>& setup = {}) {
  return entry::testing::RunProgramWith(h, setup);
}

// How many entries the program loads from a list file of `bytes`; nullopt
// when the load ended the program instead of returning.
inline std::optional<int32_t> EntriesLoaded(const std::string& bytes) {
  host::Headless h;
  h.WriteFile("vocab.lst", bytes);
  int32_t count = -1;
  const host::RunResult r = h.Run([&] {
    LoadedProgram L;
    count = L.S.File.List().Count();
  });
  if (!r.returned) return std::nullopt;
  return count;
}

// Runs body(0) to body(runs - 1), `workers` of them at a time.
inline void RunInParallel(int runs, unsigned workers, const std::function<void(int)>& body) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (int i; (i = next++) < runs;) body(i);
    });
  for (std::thread& t : threads) t.join();
}

// --- the built program in a pseudo-terminal ---

// The keys of an xterm, and its bracketed paste.
constexpr std::string_view kXtermF2 = "\x1bOQ";
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The batch as one paste, as a terminal pastes it: each word and definition
// ended by a line break (Enter).
inline std::string PastedBatch(const Entries& batch) {
  std::string keys(kPasteStart);
  for (const Entry& e : batch) keys += e.Word + "\r" + e.Definition + "\r";
  keys += kPasteEnd;
  return keys;
}

// An xterm of 80x25 that starts in `dir`, with little else from this
// process's environment.
inline support::PtyOptions XtermIn(const std::filesystem::path& dir) {
  return {.dir = dir,
          .env = {"TERM=xterm", "LANG=C", "HOME=" + dir.string(), "PATH=/usr/bin:/bin"}};
}

// The number in the environment variable `name`, or `otherwise` when it is
// unset or empty: the kill tests' seeds and numbers of runs.
inline int FromEnvironment(const char* name, int otherwise) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : otherwise;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The descriptors this process holds open.
inline int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++n;
  ::closedir(dir);
  return n - 1;  // the one opendir holds
}

// --- faults of the file layer ---

// An error that a file operation can meet.
enum class Error : uint8_t {
  kNotFound,
  kPathNotFound,
  kNoHandle,
  kAccessDenied,
  kReadOnlyFileSystem,
  kDiskFull,
  kShortWrite,  // a write that puts only half of its bytes
  kIoError,
  kInterrupted,  // a signal interrupts the call (EINTR)
};

inline const char* Name(Error e) {
  switch (e) {
    case Error::kNotFound:
      return "NotFound";
    case Error::kPathNotFound:
      return "PathNotFound";
    case Error::kNoHandle:
      return "NoHandle";
    case Error::kAccessDenied:
      return "AccessDenied";
    case Error::kReadOnlyFileSystem:
      return "ReadOnlyFileSystem";
    case Error::kDiskFull:
      return "DiskFull";
    case Error::kShortWrite:
      return "ShortWrite";
    case Error::kIoError:
      return "IoError";
    case Error::kInterrupted:
      return "Interrupted";
  }
  return "?";
}
inline std::ostream& operator<<(std::ostream& os, Error e) {
  return os << Name(e);
}

constexpr Error kAllErrors[] = {
    Error::kNotFound,           Error::kPathNotFound, Error::kNoHandle,   Error::kAccessDenied,
    Error::kReadOnlyFileSystem, Error::kDiskFull,     Error::kShortWrite, Error::kIoError,
    Error::kInterrupted,
};

// The DOS number the file layer gives for the error in that operation (what
// its own mapping of the Linux errors gives).
inline uint16_t DosNumber(Error e, pc::FileOp op) {
  switch (e) {
    case Error::kNotFound:
      return 2;
    case Error::kPathNotFound:
      return 3;
    case Error::kNoHandle:
      return 4;
    case Error::kAccessDenied:
      return 5;
    case Error::kReadOnlyFileSystem:
      return 150;
    case Error::kDiskFull:
    case Error::kShortWrite:
      return 101;
    case Error::kIoError:
      return op == pc::FileOp::Read                              ? 30
             : op == pc::FileOp::Write || op == pc::FileOp::Sync ? 29
                                                                 : 31;
    case Error::kInterrupted:
      return 0;
  }
  return 0;
}

enum class Persistence : uint8_t {
  kOnce,        // the Nth operation fails; the rest go through
  kFromThenOn,  // the Nth operation fails, and every later one of its kind
};

inline const char* Name(Persistence p) {
  return p == Persistence::kOnce ? "Once" : "FromThenOn";
}
inline std::ostream& operator<<(std::ostream& os, Persistence p) {
  return os << Name(p);
}

inline const char* Name(pc::FileOp op) {
  constexpr const char* names[] = {"open", "read",  "seek",   "write", "truncate",
                                   "sync", "close", "rename", "lock",  "stat"};
  return names[static_cast<int>(op)];
}

// The fault seam's hook: counts the operations from the `skip_opens` + 1st
// open on (all before it are let through), and fails the `at`th of them. A short
// write counts writes only.
class FaultInjector {
 public:
  FaultInjector(Error error, Persistence persistence, int at, int skip_opens = 0)
      : error_(error), persistence_(persistence), at_(at), opens_left_(skip_opens) {}

  uint16_t operator()(pc::FileOp op, uint32_t* short_write) {
    if (op == pc::FileOp::Open && opens_left_-- == 0) counting_ = true;
    if (!counting_) return 0;
    const bool counts = error_ != Error::kShortWrite || op == pc::FileOp::Write;
    const bool hit = struck_ ? persistence_ == Persistence::kFromThenOn && op == struck_op_
                             : counts && ++counted_ == at_;
    if (!hit) {
      if (op == pc::FileOp::Write && !struck_) ++writes_before_;
      return 0;
    }
    if (!struck_) {
      struck_ = true;
      struck_op_ = op;
    }
    if (error_ == Error::kInterrupted) return pc::InterruptedCall;
    if (error_ == Error::kShortWrite) {
      *short_write /= 2;
      return 0;
    }
    return DosNumber(error_, op);
  }

  // Whether the fault struck, and the operation it struck first.
  bool struck() const { return struck_; }
  pc::FileOp struck_op() const { return struck_op_; }
  // The number the program must report for the fault.
  uint16_t expected_code() const { return DosNumber(error_, struck_op_); }
  // Bytes reached the file before the fault struck, or with it (a short
  // write): the fault met a file that the save had already changed.
  bool file_changed_first() const { return writes_before_ > 0 || error_ == Error::kShortWrite; }

 private:
  Error error_;
  Persistence persistence_;
  int at_;
  int opens_left_;
  bool counting_ = false;
  int counted_ = 0;
  int writes_before_ = 0;  // counted ones that went through
  bool struck_ = false;
  pc::FileOp struck_op_ = pc::FileOp::Open;
};

}  // namespace reliability
