// Faults of the file layer, in the manner of SQLite's I/O error tests: the
// fault seam fails the Nth operation of a load or of a save, with each error a
// file operation can meet, once or from then on; N goes up until a run meets
// no fault. Every run must end as the error table says, keep the list file
// exactly as it was before the save, give the unsaved entries on standard
// error and leave no descriptor open.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "reliability.h"

namespace reliability {
namespace {

// No load or save of these small files takes this many operations: a loop
// that gets here has stopped making progress.
constexpr int kMaxOperations = 200;

struct ListFile {
  const char* name;
  std::string before;
  // What the load reads: the bytes before the first end-of-file mark.
  std::string data;
  // The file after a save of a batch: prefix, the batch's lines, suffix.
  std::string after_prefix;
  std::string after_suffix;
  // The entries a load gives.
  Entries entries;
  // A save writes a new file that takes the list's place (text follows the
  // mark): the list itself is never written to.
  bool replaced = false;
};

std::ostream& operator<<(std::ostream& os, const ListFile& f) {
  return os << f.name;
}

const Entry kApple{"apple", "a round fruit of the rose family"};
const Entry kPear{"pear", "a sweet fruit, narrow towards the stalk"};

std::string Padded(std::string word) {
  word.resize(entry::WordWidth, ' ');
  return word;
}

// Long enough to take several of the file layer's 128-byte buffers.
std::vector<ListFile> ListFiles() {
  const std::string lines = LinesOf({kApple, kPear});
  const Entries loaded = {{Padded(kApple.Word), kApple.Definition},
                          {Padded(kPear.Word), kPear.Definition}};
  return {
      {"LinesEndedByCrLf", lines, lines, lines, "", loaded},
      {"EmptyFile", "", "", "", "", {}},
      {"EndOfFileMarks", lines + "\x1A\x1A", lines, lines, "", loaded},
      // Marks that fill up the last record, longer than the batch.
      {"MarksLongerThanTheBatch", lines + std::string(300, '\x1A'), lines, lines, "", loaded},
      {"LastLineWithoutLineEnd",
       lines + "plum",
       lines + "plum",
       lines + "plum\r\n",
       "",
       {loaded[0], loaded[1], {"plum", ""}}},
      {"TextAfterTheMark", lines + "\x1Aold notes\r\n", lines, lines, "\x1Aold notes\r\n", loaded,
       true},
  };
}

// Three entries whose lines take 261 bytes: three writes of the buffer.
const Entries kBatch = {
    {"cat", "a small domesticated carnivorous mammal with soft fur and claws"},
    {"dog", "a domesticated carnivorous mammal that barks, howls and whines"},
    {"emu", "a large flightless bird of Australia, related to the cassowary"},
};

Entries PaddedBatch() {
  Entries batch = kBatch;
  for (Entry& e : batch) e.Word = Padded(e.Word);
  return batch;
}

using FaultCase = std::tuple<ListFile, Error, Persistence>;

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  const auto& [file, error, persistence] = info.param;
  return std::string(file.name) + "_" + Name(error) + "_" + Name(persistence);
}

class SaveFaults : public ::testing::TestWithParam<FaultCase> {};

// The Nth operation of the save (counted from its open) fails. The load runs
// free: the fault seam lets the first open and what follows it through.
TEST_P(SaveFaults, LeaveTheFileAsItWasAndGiveTheBatchOnStandardError) {
  const auto& [file, error, persistence] = GetParam();
  const std::string saved = file.after_prefix + LinesOf(kBatch) + file.after_suffix;
  bool completed = false;
  for (int n = 1; n <= kMaxOperations && !completed; ++n) {
    SCOPED_TRACE(::testing::Message() << "fault at operation " << n << " of the save");
    const int descriptors = OpenDescriptors();
    FaultInjector fault(error, persistence, n, /*skip_opens=*/1);
    {
      host::Headless h;
      h.WriteFile("vocab.lst", file.before);
      TypeBatch(h, kBatch);
      h.Type(host::F2).Type(host::Key('Y'));
      const host::RunResult r = RunProgram(h, [&] {
        pc::Current().set_file_fault_hook(
            [&](pc::FileOp op, uint32_t* short_write) { return fault(op, short_write); });
      });
      ASSERT_TRUE(r.ended) << h;
      if (!fault.struck() || error == Error::kInterrupted) {
        // A run the fault did not touch, or an interrupted call that the
        // file layer tried again: the save went through.
        EXPECT_EQ(r.exit_code, 0) << Shown(r.stdout_bytes);
        EXPECT_EQ(r.stdout_bytes, "");
        EXPECT_EQ(r.stderr_bytes, "");
        EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(saved));
        completed = !fault.struck();
      } else {
        SCOPED_TRACE(::testing::Message() << "first failed: " << Name(fault.struck_op()));
        EXPECT_EQ(r.exit_code, fault.expected_code());
        EXPECT_TRUE(IsRunErrorReport(r.stdout_bytes, fault.expected_code()));
        EXPECT_EQ(Shown(r.stderr_bytes), Shown(LinesOf(PaddedBatch())));
        // Bytes the save wrote over (end-of-file marks) go back by writing
        // them again: when writing fails for good after the save changed the
        // file, only the data before the mark can be kept. A save that
        // replaces the file has written over nothing.
        const bool cannot_write_back = !file.replaced && persistence == Persistence::kFromThenOn &&
                                       fault.struck_op() == pc::FileOp::Write &&
                                       file.data != file.before && fault.file_changed_first();
        EXPECT_EQ(Shown(h.ReadFile("vocab.lst")),
                  Shown(cannot_write_back ? file.data : file.before));
      }
      EXPECT_EQ(FolderNames(h.dir()), std::vector<std::string>{"vocab.lst"})
          << "a new file left beside the list";
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    if (HasFailure()) return;
  }
  EXPECT_TRUE(completed) << "no run of the save went without a fault";
}

INSTANTIATE_TEST_SUITE_P(
    AllErrors, SaveFaults,
    ::testing::Combine(::testing::ValuesIn(ListFiles()), ::testing::ValuesIn(kAllErrors),
                       ::testing::Values(Persistence::kOnce, Persistence::kFromThenOn)),
    CaseName);

class LoadFaults : public ::testing::TestWithParam<FaultCase> {};

// The Nth operation of the load fails. A failed open is the not-found
// message; every other failure is the run-time error report.
TEST_P(LoadFaults, EndAsTheErrorTableSaysOrLoadTheWholeList) {
  const auto& [file, error, persistence] = GetParam();
  bool completed = false;
  for (int n = 1; n <= kMaxOperations && !completed; ++n) {
    SCOPED_TRACE(::testing::Message() << "fault at operation " << n << " of the load");
    const int descriptors = OpenDescriptors();
    FaultInjector fault(error, persistence, n);
    {
      host::Headless h;
      h.WriteFile("vocab.lst", file.before);
      Entries loaded;
      bool opened = false;
      const host::RunResult r = h.Run([&] {
        pc::Current().set_file_fault_hook(
            [&](pc::FileOp op, uint32_t* short_write) { return fault(op, short_write); });
        LoadedProgram L;
        opened = L.Loaded;
        loaded = L.Listed();
      });
      if (!fault.struck() || error == Error::kInterrupted) {
        ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
        EXPECT_TRUE(opened);
        EXPECT_EQ(loaded, file.entries);
        completed = !fault.struck();
      } else if (fault.struck_op() == pc::FileOp::Open) {
        ASSERT_TRUE(r.returned);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(h.Row(1).substr(0, 39), " VOCAB.LST not found...Program aborted.") << h;
        EXPECT_EQ(r.stdout_bytes, "");
      } else {
        SCOPED_TRACE(::testing::Message() << "first failed: " << Name(fault.struck_op()));
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_code, fault.expected_code());
        EXPECT_TRUE(IsRunErrorReport(r.stdout_bytes, fault.expected_code()));
      }
      EXPECT_EQ(r.stderr_bytes, "");
      EXPECT_EQ(Shown(h.ReadFile("vocab.lst")), Shown(file.before));
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    if (HasFailure()) return;
  }
  EXPECT_TRUE(completed) << "no run of the load went without a fault";
}

// A short write cannot meet a load, which writes nothing.
INSTANTIATE_TEST_SUITE_P(
    AllErrors, LoadFaults,
    ::testing::Combine(::testing::ValuesIn(ListFiles()),
                       ::testing::Values(Error::kNotFound, Error::kAccessDenied, Error::kNoHandle,
                                         Error::kIoError, Error::kInterrupted),
                       ::testing::Values(Persistence::kOnce, Persistence::kFromThenOn)),
    CaseName);

}  // namespace
}  // namespace reliability
