// Bad list files: noise and NUL bytes, a line of 100 MB without a CR, a file
// that grows or shrinks while it is read, and names that are not files at
// all (folders, FIFOs, devices), at start-up or by the time of a save. Each
// gets its outcome without a hang or a crash, and a load's memory follows its
// entries, not the size of its file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "child_load.h"
#include "list_loader_check.h"
#include "reliability.h"
#include "tests/support/cases.h"
#include "tests/support/file_bytes.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

// --- any bytes ---

struct BytesCase {
  std::string name;
  std::string bytes;
  friend std::ostream& operator<<(std::ostream& os, const BytesCase& c) { return os << c.name; }
};

std::string Noise(uint32_t seed, size_t size, bool with_marks) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() & 0xFF);
    if (!with_marks && c == '\x1A') c = 'z';
  }
  return bytes;
}

std::string NulLines(size_t lines) {
  std::string bytes;
  for (size_t i = 0; i < lines; ++i) bytes += std::string(i % 100, '\0') + "\r\n";
  return bytes;
}

std::vector<BytesCase> BytesCases() {
  std::vector<BytesCase> cases;
  for (const size_t size : {1u, 127u, 128u, 129u, 4096u, 65536u}) {
    cases.push_back({"NoiseOf" + std::to_string(size) + "Bytes", Noise(size, size, false)});
    cases.push_back({"NoiseWithMarksOf" + std::to_string(size) + "Bytes", Noise(size, size, true)});
  }
  cases.push_back({"NulBytesWithoutALineEnd", std::string(4096, '\0')});
  cases.push_back({"NulBytesInLines", NulLines(300)});
  return cases;
}

class AnyBytes : public ::testing::TestWithParam<BytesCase> {};

// The same check as the loader's fuzzer: the reading rules' entries, every
// field within its width, and an entry saved after them loads as the last.
TEST_P(AnyBytes, LoadAsTheReadingRulesSayAndTakeASavedEntryAtTheEnd) {
  const std::string entry = std::string("cat") + std::string(22, ' ') + "a small animal";
  const std::string input = static_cast<char>(entry.size()) + entry + GetParam().bytes;
  EXPECT_EQ(fuzz::CheckListLoader(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
            "");
}

INSTANTIATE_TEST_SUITE_P(Files, AnyBytes, ::testing::ValuesIn(BytesCases()), support::ByName());

// --- a very long line: memory in proportion to the entries ---

// No load here keeps anywhere near the file's size.
constexpr long kMemoryAllowanceKb = 16 * 1024;

TEST(LongLine, OfOneHundredMegabytesLoadsAsOneEntryInLittleMemory) {
  host::Headless h;
  const uint64_t line_bytes = 100ull << 20;
  ASSERT_TRUE(support::WriteSparse(h.dir() / "vocab.lst", "a very long line", line_bytes,
                                   "\r\n" + ListLine({"next", "the line after it"})));
  const ChildLoad load = LoadInAChild(h.dir());
  ASSERT_TRUE(load.ok);
  EXPECT_EQ(load.count, 2);
  EXPECT_EQ(Shown(load.first.Word), Shown("a very long line" + std::string(9, '\0')));
  EXPECT_EQ(load.first.Definition, std::string(65, '\0'));
  EXPECT_EQ(load.last, (Entry{"next" + std::string(21, ' '), "the line after it"}));
  EXPECT_LT(load.peak_rise_kb, kMemoryAllowanceKb);
}

// --- a file that changes under the program ---

const Entries kBatch = {{"cat", "a small animal"}, {"dog", "a larger animal"}};

Entries Numbered(int count) {
  Entries list;
  for (int i = 0; i < count; ++i)
    list.push_back(
        {std::string("word") + static_cast<char>('a' + i), "definition " + std::to_string(i + 1)});
  return list;
}

// Ten lines, nine of 39 bytes and one of 40: reads of 128 bytes at 0, 128,
// 256 and 384, the last one short.
const std::string kTenLines = LinesOf(Numbered(10));

Entries Counted(int count) {
  Entries list;
  for (int i = 0; i < count; ++i) {
    // Built by append: GCC 12's -Wrestrict misreads "literal" + string in an
    // optimised build.
    list.push_back({std::string("w").append(std::to_string(i)),
                    std::string("definition ").append(std::to_string(i + 1))});
  }
  return list;
}

// A list longer than the disk buffer (64 KiB) and shorter than two of it:
// the load reads the disk twice, the second time short.
const std::string kLongList = LinesOf(Counted(2000));
constexpr size_t kDiskBuffer = 64 * 1024;
// Within the word of a line that the second read of the disk brings.
const size_t kMidLine = kLongList.find("\r\nw1700 ") + 5;
const size_t kTwoLines = LinesOf(Counted(2)).size();

struct ChangeCase {
  const char* name;
  pc::FileOp op;  // the change comes just before the nth operation of this kind on the disk
  int nth;
  std::function<void(const fs::path&)> change;
  std::string loaded_from;  // the bytes whose entries the load gives
  std::string after_save;   // the file after the batch was saved
  friend std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }
};

void Shorten(const fs::path& path, uint64_t size) {
  fs::resize_file(path, size);
}

class ChangingFile : public ::testing::TestWithParam<ChangeCase> {};

pc::FileSlowHook ChangeBefore(const ChangeCase& c, const fs::path& path) {
  return [&c, path, seen = 0](pc::FileOp op) mutable {
    if (op == c.op && ++seen == c.nth) c.change(path);
  };
}

TEST_P(ChangingFile, LoadsWhatItFindsAndSavesAtTheFilesRealEnd) {
  const ChangeCase& c = GetParam();
  host::Headless h;
  const fs::path path = h.dir() / "vocab.lst";
  h.WriteFile("vocab.lst", kLongList);
  Entries loaded;
  host::RunResult r = h.Run([&] {
    pc::Current().set_file_slow_hook(ChangeBefore(c, path));
    loaded = LoadedProgram().Listed();
  });
  ASSERT_TRUE(r.returned) << Shown(r.stdout_bytes);
  Entries expected;
  for (const auto& [word, definition] : fuzz::EntriesByTheReadingRules(c.loaded_from))
    expected.push_back({word, definition});
  EXPECT_EQ(loaded, expected);

  h.WriteFile("vocab.lst", kLongList);
  TypeBatch(h, kBatch);
  h.Type(host::F2).Type(host::Key('Y'));
  r = RunProgram(h, [&] { pc::Current().set_file_slow_hook(ChangeBefore(c, path)); });
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 0) << Shown(r.stdout_bytes);
  EXPECT_TRUE(SameBytes(h.ReadFile("vocab.lst"), c.after_save));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingFile,
    ::testing::Values(
        ChangeCase{"grows while it is read", pc::FileOp::Read, 2,
                   [](const fs::path& p) {
                     support::AppendBytes(p, LinesOf(Counted(2003)).substr(kLongList.size()));
                   },
                   LinesOf(Counted(2003)), LinesOf(Counted(2003)) + LinesOf(kBatch)},
        ChangeCase{"grows between the load and the save, without a line end", pc::FileOp::Open, 2,
                   [](const fs::path& p) { support::AppendBytes(p, "extra"); }, kLongList,
                   kLongList + "extra\r\n" + LinesOf(kBatch)},
        ChangeCase{"shrinks while it is read", pc::FileOp::Read, 2,
                   [](const fs::path& p) { Shorten(p, kMidLine); }, kLongList.substr(0, kMidLine),
                   kLongList.substr(0, kMidLine) + "\r\n" + LinesOf(kBatch)},
        ChangeCase{"shrinks below what the load has read", pc::FileOp::Read, 2,
                   [](const fs::path& p) { Shorten(p, kTwoLines); },
                   kLongList.substr(0, kDiskBuffer),
                   kLongList.substr(0, kTwoLines) + LinesOf(kBatch)},
        ChangeCase{"is emptied between the load and the save", pc::FileOp::Open, 2,
                   [](const fs::path& p) { Shorten(p, 0); }, kLongList, LinesOf(kBatch)}),
    support::ByName());

// --- names that are not files ---

struct NotAFileCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* reason;  // what standard error says it is
  friend std::ostream& operator<<(std::ostream& os, const NotAFileCase& c) { return os << c.name; }
};

const NotAFileCase kNotFiles[] = {
    {"AFolder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
    {"AFifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     "Is a named pipe"},
    {"TheZeroDevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     "Is a character device"},
    {"TheNullDevice", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
     "Is a character device"},
    {"ALinkToAFolder", [](const fs::path& p) { fs::create_directory_symlink("/", p); },
     "Is a directory"},
};

class NotAFileAtStartUp : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFileAtStartUp, IsNotFoundAndNothingIsCreated) {
  host::Headless h;
  const fs::path path = h.dir() / "vocab.lst";
  GetParam().make(path);
  const fs::file_type type = fs::symlink_status(path).type();
  const host::RunResult r = RunProgram(h);
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 66);
  EXPECT_EQ(r.stderr_bytes, std::string("addwords: vocab.lst: ") + GetParam().reason + "\n");
  EXPECT_EQ(h.Row(2).substr(0, 39), " VOCAB.LST not found...Program aborted.") << h;
  EXPECT_EQ(r.stdout_bytes, "");
  EXPECT_EQ(fs::symlink_status(path).type(), type);
}

INSTANTIATE_TEST_SUITE_P(Names, NotAFileAtStartUp, ::testing::ValuesIn(kNotFiles),
                         support::ByName());

class NotAFileAtTheSave : public ::testing::TestWithParam<NotAFileCase> {};

// Something else took the list's name after the load: the save is refused
// (access denied), and the batch goes to standard error.
TEST_P(NotAFileAtTheSave, IsAccessDeniedWithTheBatchOnStandardError) {
  host::Headless h;
  const fs::path path = h.dir() / "vocab.lst";
  h.WriteFile("vocab.lst", kTenLines);
  TypeBatch(h, kBatch);
  h.Type(host::F2).Type(host::Key('Y'));
  const host::RunResult r = RunProgram(h, [&] {
    pc::Current().set_file_fault_hook([&, opens = 0](pc::FileOp op, uint32_t*) mutable {
      if (op == pc::FileOp::Open && ++opens == 2) {
        fs::rename(path, h.dir() / "vocab.old");
        GetParam().make(path);
      }
      return uint16_t{0};
    });
  });
  ASSERT_TRUE(r.ended) << h;
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_TRUE(IsRunErrorReport(r.stdout_bytes, 5));
  Entries padded = kBatch;
  for (Entry& e : padded) e.Word.resize(entry::WordWidth, ' ');
  EXPECT_EQ(Shown(r.stderr_bytes), Shown(LinesOf(padded)));
  EXPECT_EQ(h.ReadFile("vocab.old"), kTenLines);
}

INSTANTIATE_TEST_SUITE_P(Names, NotAFileAtTheSave, ::testing::ValuesIn(kNotFiles),
                         support::ByName());

}  // namespace
}  // namespace reliability
