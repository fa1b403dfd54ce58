/*
 * Runs the DOS-style file calls against real files in a scratch folder, together with the buffered
 * text reader and writer that stand on them. The fixture installs a machine whose current
 * directory is that folder; free functions such as Open and Lock act on the installed machine,
 * which also owns the handles. Calls return 0 or a DOS error number and give their results through
 * reference arguments. Two hooks on the machine let a test step in: the fault hook can fail an
 * operation or cut a write short, and the slow hook sees the operations that may block. What
 * reached the disk is checked by name with Get, apart from the handles under test.
 */
#include "pc/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_host.h"
#include "pc/dos_text.h"
#include "tests/support/cases.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A machine whose current directory is a fresh folder, removed afterwards
// with every mode put back so that it can go.
class DosTest : public ::testing::Test {
 protected:
  // A lock waits a fifth of a second for another program to give it up.
  static constexpr uint32_t LockWaitMs = 200;

  // Made(dir_) is evaluated while machine_ is being built, which works only because dir_ is
  // declared, and so constructed, before it.
  DosTest() : machine_(host_, MachineConfig{3, Made(dir_), LockWaitMs}), scope_(machine_) {
    host_.machine = &machine_;
  }

  // Throws when the scratch folder could not be made, so that no test runs with an empty path as
  // its current directory.
  static const fs::path& Made(const support::ScratchDir& dir) {
    if (dir.path().empty()) throw std::runtime_error("mkdtemp");
    return dir.path();
  }

  // The mode is set after the bytes are written: with 0444 in place first, an ordinary user could
  // not write them.
  void Put(const std::string& name, std::string_view bytes, fs::perms perms = fs::perms(0644)) {
    support::WriteBytes(dir_ / name, bytes);
    fs::permissions(dir_ / name, perms);
  }
  std::string Get(const std::string& name) const { return support::ReadBytes(dir_ / name); }
  // Opens the file "f" for reading and writing and makes every call once, in
  // this order: read, seek (which waits for nothing), size, write, truncate,
  // commit, lock, unlock, the stamp of the handle and of the name, the true
  // name of "F", close.
  void CallEachOperation() {
    // Only the open is checked, as the tests that call this look at what the hooks saw and not at
    // the results.
    Handle h;
    ASSERT_EQ(Open("f", Access::ReadWrite, h), 0);
    char buffer[4];
    uint32_t n;
    uint64_t size;
    FileStamp stamp;
    std::string true_name;
    Read(h, buffer, 3, n);
    Seek(h, 1);
    // Size reaches the fault hook as a second FileOp::Seek. The slow hook hears of this one but
    // not of the plain seek before it.
    Size(h, size);
    Write(h, "z", 1, n);
    Truncate(h);
    Commit(h);
    Lock(h);
    Unlock(h);
    Stamp(h, stamp);
    Stamp("f", stamp);
    TrueName("F", true_name);
    Close(h);
  }
  // Reads from the handle's position to the end. A read shorter than the buffer is taken as the
  // end, so 11 bytes need one read, while exactly 64 need a second that returns 0.
  std::string ReadAll(Handle h) {
    std::string all;
    char buffer[64];
    uint32_t got = 0;
    do {
      EXPECT_EQ(Read(h, buffer, sizeof buffer, got), 0);
      all.append(buffer, got);
    } while (got == sizeof buffer);
    return all;
  }

  testing::FakeHost host_;
  // Declared before machine_ so that it is destroyed after it: the machine closes the files still
  // open before their folder is removed.
  support::ScratchDir dir_{"dos-test-"};
  Machine machine_;
  ScopedMachine scope_;
};

// --- opening ---

enum class Setup { None, File, ReadOnlyFile, Folder, Fifo, SubfolderFile, LinkToFolder };

// One name to open and the number expected, 0 meaning that the open succeeds. The setup puts
// something in the folder first, in most cases under the name vocab.lst.
struct OpenCase {
  const char* name;
  Setup setup;
  // A std::string, as one case has a NUL inside its name, where a C string would end and turn it
  // into plain vocab.lst.
  std::string file;
  Access access;
  uint16_t error;
  // What OpenErrorText says of the failure where it says more than the
  // number's own text.
  const char* reason = nullptr;
  friend std::ostream& operator<<(std::ostream& os, const OpenCase& c) { return os << c.name; }
};

class OpenErrors : public DosTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenErrors, GiveTheDosNumber) {
  const OpenCase& c = GetParam();
  switch (c.setup) {
    case Setup::None:
      break;
    case Setup::File:
      Put("vocab.lst", "x\r\n");
      break;
    case Setup::ReadOnlyFile:
      Put("vocab.lst", "x\r\n", fs::perms(0444));
      break;
    case Setup::Folder:
      fs::create_directory(dir_ / "vocab.lst");
      break;
    case Setup::Fifo:
      // A plain open of a named pipe for reading blocks until a writer comes, so the 5 expected
      // here also shows that the call returns without waiting for one.
      ASSERT_EQ(::mkfifo((dir_ / "vocab.lst").c_str(), 0644), 0);
      break;
    case Setup::SubfolderFile:
      fs::create_directory(dir_ / "sub");
      Put("sub/vocab.lst", "x\r\n");
      break;
    case Setup::LinkToFolder:
      fs::create_directory(dir_ / "real");
      fs::create_directory_symlink(dir_ / "real", dir_ / "vocab.lst");
      break;
  }
  // An arbitrary value, so that the check for NoHandle below proves that a failed open overwrites
  // the handle.
  Handle h = 1234;
  EXPECT_EQ(Open(c.file, c.access, h), c.error);
  // Asked straight after the open, because the number alone does not decide the text: 5 reads "Is
  // a directory" for a folder and "Is a named pipe" for a pipe, while a read-only file keeps the
  // number's own text.
  EXPECT_EQ(OpenErrorText(c.error), c.reason ? std::string_view(c.reason) : ErrorText(c.error));
  if (c.error == 0) {
    EXPECT_NE(h, NoHandle);
    EXPECT_EQ(Close(h), 0);
  } else {
    EXPECT_EQ(h, NoHandle);
  }
}

// A plain name is matched without regard to case, but a name with a slash is taken as it is:
// VOCAB.LST finds the folder vocab.lst and gives 5, whereas sub/VOCAB.LST gives 2. In these cases
// 2 means that the folder is there and the file is not; 3 stands for a path that cannot be
// followed and for names that are refused, such as "..", one with a backslash or one with a NUL.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenErrors,
    ::testing::Values(
        OpenCase{"missing_file", Setup::None, "vocab.lst", Access::Read, 2},
        OpenCase{"missing_file_for_writing", Setup::None, "vocab.lst", Access::ReadWrite, 2},
        OpenCase{"empty_name", Setup::None, "", Access::Read, 2},
        OpenCase{"missing_folder", Setup::None, "nowhere/vocab.lst", Access::Read, 3},
        OpenCase{"path_into_a_subfolder", Setup::SubfolderFile, "sub/vocab.lst", Access::Read, 0},
        OpenCase{"path_into_a_subfolder_for_writing", Setup::SubfolderFile, "sub/vocab.lst",
                 Access::ReadWrite, 0},
        OpenCase{"path_in_this_folder", Setup::File, "./vocab.lst", Access::Read, 0},
        OpenCase{"path_missing_its_file", Setup::SubfolderFile, "sub/other.lst", Access::Read, 2},
        OpenCase{"path_takes_its_case_as_it_is", Setup::SubfolderFile, "sub/VOCAB.LST",
                 Access::Read, 2},
        OpenCase{"path_through_a_file", Setup::File, "vocab.lst/x", Access::Read, 3},
        OpenCase{"path_to_a_folder", Setup::SubfolderFile, "./sub", Access::Read, 5,
                 "Is a directory"},
        OpenCase{"name_with_a_backslash", Setup::SubfolderFile, "sub\\vocab.lst", Access::Read, 3},
        OpenCase{"parent_folder", Setup::None, "..", Access::Read, 3},
        OpenCase{"this_folder", Setup::None, ".", Access::Read, 3},
        OpenCase{"name_with_a_nul", Setup::File, "vocab.lst\0x"s, Access::Read, 3},
        OpenCase{"a_folder_for_reading", Setup::Folder, "vocab.lst", Access::Read, 5,
                 "Is a directory"},
        OpenCase{"a_folder_for_writing", Setup::Folder, "vocab.lst", Access::ReadWrite, 5,
                 "Is a directory"},
        OpenCase{"a_link_to_a_folder", Setup::LinkToFolder, "vocab.lst", Access::Read, 5,
                 "Is a directory"},
        OpenCase{"a_folder_matched_without_regard_to_case", Setup::Folder, "VOCAB.LST",
                 Access::Read, 5, "Is a directory"},
        OpenCase{"a_fifo_for_reading", Setup::Fifo, "vocab.lst", Access::Read, 5,
                 "Is a named pipe"},
        OpenCase{"a_fifo_for_writing", Setup::Fifo, "vocab.lst", Access::ReadWrite, 5,
                 "Is a named pipe"},
        OpenCase{"read_only_file_for_writing", Setup::ReadOnlyFile, "vocab.lst", Access::ReadWrite,
                 5},
        OpenCase{"read_only_file_for_reading", Setup::ReadOnlyFile, "vocab.lst", Access::Read, 0},
        OpenCase{"plain_file_for_writing", Setup::File, "vocab.lst", Access::ReadWrite, 0}),
    support::ByName());

// An absolute path is not tied to the machine's current directory. With its folder missing it
// gives 3, just as a relative path does.
TEST_F(DosTest, AnAbsolutePathOpensWhereverItLeads) {
  const support::ScratchDir other("dos-test-other-");
  ASSERT_TRUE(support::WriteBytes(other / "list.txt", "elsewhere"));
  Handle h;
  ASSERT_EQ(Open((other / "list.txt").string(), Access::ReadWrite, h), 0);
  EXPECT_EQ(ReadAll(h), "elsewhere");
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(Open((other / "missing" / "list.txt").string(), Access::Read, h), 3);
}

// Uses a machine of its own instead of the fixture, whose folder always exists. The same plain
// name gives 2 when the folder is there and only the file is missing.
TEST(DosCurrentDirectory, AMissingCurrentDirectoryIsPathNotFound) {
  testing::FakeHost host;
  Machine m(host, MachineConfig{3, fs::temp_directory_path() / "no-such-folder-for-dos-test"});
  ScopedMachine installed(m);
  Handle h;
  EXPECT_EQ(Open("vocab.lst", Access::Read, h), 3);
}

struct CaseCase {
  const char* name;
  std::vector<std::string> files;  // each holds its own name
  std::string asked;
  std::string opened;  // "" when none matches
  friend std::ostream& operator<<(std::ostream& os, const CaseCase& c) { return os << c.name; }
};

class CaseBlindNames : public DosTest, public ::testing::WithParamInterface<CaseCase> {};

TEST_P(CaseBlindNames, FindTheFileWithTheExactNameWinning) {
  const CaseCase& c = GetParam();
  // Each file's contents are its name, so reading the opened file tells which of several
  // candidates was chosen.
  for (const std::string& f : c.files) Put(f, f);
  Handle h;
  const uint16_t error = Open(c.asked, Access::ReadWrite, h);
  if (c.opened.empty()) {
    EXPECT_EQ(error, 2);
    return;
  }
  ASSERT_EQ(error, 0);
  EXPECT_EQ(ReadAll(h), c.opened);
  Close(h);
}

// An exact match wins over the others; without one, the first name in byte order is taken, so
// "Vocab.lst" comes before "vocaB.lst" because 'V' (0x56) is less than 'v' (0x76). The whole name
// has to match, and bytes above 0x7F have to be equal. The cases with names differing only in case
// need a file system that keeps such names apart.
INSTANTIATE_TEST_SUITE_P(
    Names, CaseBlindNames,
    ::testing::Values(
        CaseCase{"upper_case_file", {"VOCAB.LST"}, "vocab.lst", "VOCAB.LST"},
        CaseCase{"mixed_case_file", {"Vocab.Lst"}, "vocab.lst", "Vocab.Lst"},
        CaseCase{"upper_case_name", {"vocab.lst"}, "VOCAB.LST", "vocab.lst"},
        CaseCase{
            "exact_name_wins", {"VOCAB.LST", "vocab.lst", "Vocab.lst"}, "vocab.lst", "vocab.lst"},
        CaseCase{"exact_upper_name_wins", {"VOCAB.LST", "vocab.lst"}, "VOCAB.LST", "VOCAB.LST"},
        CaseCase{"several_matches_take_the_first_in_order",
                 {"vocaB.lst", "Vocab.lst"},
                 "vocab.lst",
                 "Vocab.lst"},
        CaseCase{"other_names_do_not_match", {"vocab.lst.bak", "vocab.ls"}, "vocab.lst", ""},
        CaseCase{"only_ascii_letters_fold", {"vocab\xC3\xA9.lst"}, "vocab\xC3\x89.lst", ""}),
    support::ByName());

// Mode 0466 lets the owner read only, while group and others may write. When the tests run as the
// superuser the kernel would allow the write, so the 5 has to come from looking at the mode
// itself.
TEST_F(DosTest, AReadOnlyFileIsReadOnlyEvenToItsOwnerWithWriteAccessElsewhere) {
  // The owner's bit alone decides, whatever group and others may do.
  Put("vocab.lst", "x", fs::perms(0466));
  Handle h;
  EXPECT_EQ(Open("vocab.lst", Access::ReadWrite, h), 5);
  EXPECT_EQ(Get("vocab.lst"), "x");
}

// --- reading, writing and the rest ---

TEST_F(DosTest, ReadsAreShortOnlyAtTheEnd) {
  // Ten bytes are read as 4, then 6 of the 16 asked for, then 0. Reaching the end is not an error:
  // the call still returns 0, and only the count shows it.
  Put("f", "0123456789");
  Handle h;
  ASSERT_EQ(Open("f", Access::Read, h), 0);
  char buffer[16] = {};
  uint32_t got = 99;
  EXPECT_EQ(Read(h, buffer, 4, got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(Read(h, buffer, 16, got), 0);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(Read(h, buffer, 16, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(Close(h), 0);
}

TEST_F(DosTest, WriteSeekSizeTruncateAndCommit) {
  Put("f", "hello world");
  Handle h;
  ASSERT_EQ(Open("f", Access::ReadWrite, h), 0);
  uint64_t size = 0;
  EXPECT_EQ(Size(h, size), 0);
  EXPECT_EQ(size, 11u);
  // Truncate cuts at the handle's position and leaves the position there: 11 bytes become the 5 of
  // "hello", and the 3 bytes written next land right behind them, which makes 8.
  EXPECT_EQ(Seek(h, 5), 0);
  EXPECT_EQ(Truncate(h), 0);
  uint32_t put = 0;
  EXPECT_EQ(Write(h, "!\r\n", 3, put), 0);
  EXPECT_EQ(put, 3u);
  EXPECT_EQ(Commit(h), 0);
  EXPECT_EQ(Size(h, size), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(Get("f"), "hello!\r\n");
}

TEST_F(DosTest, AHandleThatIsNotOpenIsInvalid) {
  Put("f", "x");
  Handle h;
  // The handle is opened and closed first, so that the value tried below was once valid and is not
  // just an arbitrary number.
  ASSERT_EQ(Open("f", Access::ReadWrite, h), 0);
  ASSERT_EQ(Close(h), 0);
  char byte;
  uint32_t n;
  uint64_t size;
  EXPECT_EQ(Close(h), 6);
  EXPECT_EQ(Read(h, &byte, 1, n), 6);
  EXPECT_EQ(Write(h, "x", 1, n), 6);
  EXPECT_EQ(Seek(h, 0), 6);
  EXPECT_EQ(Size(h, size), 6);
  EXPECT_EQ(Truncate(h), 6);
  EXPECT_EQ(Commit(h), 6);
  // Handles are the machine's own: a descriptor of the process is none.
  EXPECT_EQ(Close(STDERR_FILENO), 6);
  // NoHandle is refused like a closed handle, so closing the result of a failed open gives 6 and
  // does no harm.
  EXPECT_EQ(Close(NoHandle), 6);
}

// Counts this process's descriptors through Linux's /proc. Listing the folder takes a descriptor
// itself, which is part of each count, so only the difference between two counts means anything.
size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(DosTest, FilesLeftOpenAreClosedWithTheirMachine) {
  Put("f", "x");
  const size_t before = OpenDescriptors();
  Handle h;
  {
    testing::FakeHost host;
    Machine other(host, MachineConfig{3, dir_.path()});
    // Makes the inner machine the current one until the block ends. The scope is then destroyed
    // before the machine, the machine closes its file, and the fixture's machine is current again.
    ScopedMachine installed(other);
    ASSERT_EQ(Open("f", Access::Read, h), 0);
    ASSERT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(Close(h), 6);  // the handle was the other machine's
}

TEST_F(DosTest, AReaderLeftOpenByAnEndedMachineLeavesTheNextMachinesFilesAlone) {
  Put("f", "abc");
  // Held by pointer so that the reader can outlive the block and be destroyed at a chosen moment.
  auto reader = std::make_unique<TextReader>();
  {
    testing::FakeHost host;
    Machine ended(host, MachineConfig{3, dir_.path()});
    ScopedMachine installed(ended);
    ASSERT_EQ(reader->Open("f"), 0);
  }
  Handle h;
  ASSERT_EQ(Open("f", Access::Read, h), 0);
  // The destructor runs while another machine is installed. The handle the reader still holds
  // belonged to the ended machine and may equal h in number; closing by number alone would take
  // h's file away, and the read below would fail.
  reader.reset();
  char byte;
  uint32_t got = 0;
  EXPECT_EQ(Read(h, &byte, 1, got), 0);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(Close(h), 0);
}

// --- the fault seam ---

TEST_F(DosTest, TheFaultSeamIsAskedBeforeEveryOperation) {
  Put("f", "abc");
  std::vector<FileOp> asked;
  // The hook returns 0 to let the operation go ahead or an error number to fail it. Its second
  // argument, unused here, can shorten a write.
  machine_.set_file_fault_hook([&](FileOp op, uint32_t*) {
    asked.push_back(op);
    return uint16_t{0};
  });
  CallEachOperation();
  // The second Seek is the call of Size, both Locks are lock and unlock, and the three Stats are
  // the two stamps and the true name.
  EXPECT_EQ(asked, (std::vector<FileOp>{FileOp::Open, FileOp::Read, FileOp::Seek, FileOp::Seek,
                                        FileOp::Write, FileOp::Truncate, FileOp::Sync, FileOp::Lock,
                                        FileOp::Lock, FileOp::Stat, FileOp::Stat, FileOp::Stat,
                                        FileOp::Close}));
}

struct FaultCase {
  FileOp op;
  uint16_t error;
  friend std::ostream& operator<<(std::ostream& os, const FaultCase& c) {
    return os << "op " << int(c.op) << " fails with " << c.error;
  }
};

class InjectedFaults : public DosTest, public ::testing::WithParamInterface<FaultCase> {};

// One case for each kind of operation: the hook fails that kind and lets the others through. The
// checks after the switch are shared, so each case has to leave the handle open, its position at 3
// and the file unchanged.
TEST_P(InjectedFaults, FailTheOperationAndDoNothing) {
  const FaultCase& c = GetParam();
  Put("f", "abcdef");
  Handle h;
  ASSERT_EQ(Open("f", Access::ReadWrite, h), 0);
  // Off the start on purpose: the read at the end has to give "def", so a failed read, write or
  // seek that moved the position would show.
  ASSERT_EQ(Seek(h, 3), 0);
  machine_.set_file_fault_hook(
      [&](FileOp op, uint32_t*) { return op == c.op ? c.error : uint16_t{0}; });
  char buffer[8];
  uint32_t n = 99;
  // Not NoHandle, so that the failed open is seen to reset it.
  Handle other = 77;
  switch (c.op) {
    case FileOp::Open:
      EXPECT_EQ(Open("f", Access::Read, other), c.error);
      EXPECT_EQ(other, NoHandle);
      break;
    case FileOp::Read:
      EXPECT_EQ(Read(h, buffer, 3, n), c.error);
      EXPECT_EQ(n, 0u);
      break;
    case FileOp::Seek:
      EXPECT_EQ(Seek(h, 0), c.error);
      break;
    case FileOp::Write:
      EXPECT_EQ(Write(h, "XYZ", 3, n), c.error);
      EXPECT_EQ(n, 0u);
      break;
    case FileOp::Truncate:
      EXPECT_EQ(Truncate(h), c.error);
      break;
    case FileOp::Sync:
      EXPECT_EQ(Commit(h), c.error);
      break;
    case FileOp::Close:
      EXPECT_EQ(Close(h), c.error);
      break;
    case FileOp::Lock:
      EXPECT_EQ(Lock(h), c.error);
      break;
    case FileOp::Stat: {
      FileStamp stamp;
      // A value that the failing call has to clear: the comparison below expects the stamp to be
      // an empty one.
      stamp.size = 99;
      EXPECT_EQ(Stamp(h, stamp), c.error);
      EXPECT_EQ(stamp, FileStamp{});
      break;
    }
    // Only the step that gives the new file its name fails here. Creating and writing the
    // replacement pass the hook, and "f" must still hold its old bytes afterwards.
    case FileOp::Rename: {
      Handle replacement = NoHandle;
      ASSERT_EQ(CreateReplacement("f", replacement), 0);
      ASSERT_EQ(Write(replacement, "XYZ", 3, n), 0);
      EXPECT_EQ(Replace(replacement), c.error);
      break;
    }
  }
  // The checks below use the same calls, so with the hook left in place the read or the close
  // would fail in its own case.
  machine_.set_file_fault_hook(nullptr);
  // The position and the file are as they were; a failed close left the
  // handle open.
  EXPECT_EQ(Read(h, buffer, 8, n), 0);
  EXPECT_EQ(std::string(buffer, n), "def");
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(Get("f"), "abcdef");
}

INSTANTIATE_TEST_SUITE_P(
    Ops, InjectedFaults,
    ::testing::Values(FaultCase{FileOp::Open, 4}, FaultCase{FileOp::Read, 30},
                      FaultCase{FileOp::Seek, 25}, FaultCase{FileOp::Write, 29},
                      FaultCase{FileOp::Truncate, 5}, FaultCase{FileOp::Sync, 29},
                      FaultCase{FileOp::Close, 31}, FaultCase{FileOp::Rename, 5},
                      FaultCase{FileOp::Lock, 33}, FaultCase{FileOp::Stat, 30}),
    support::ByPrinting());

// --- replacing a file in one step ---

// The names in the test's folder, subfolders included.
std::set<std::string> Names(const fs::path& dir) {
  // Paths are relative to dir, and folders count as entries too. A symbolic link is listed but not
  // followed, so what lies behind it is not counted twice. The set makes comparisons independent
  // of the order in which the folder is listed.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(entry.path().lexically_relative(dir).string());
  return names;
}

// Until Replace, the new bytes are in a second file and the name still leads to the old one, so a
// failure before that point loses nothing. The second file lies in the same folder, hence normally
// on the same file system, as a rename needs.
TEST_F(DosTest, AReplacementTakesTheFilesPlaceOnlyAtReplace) {
  // A mode other than Put's default, so that the check after Replace shows it was carried over to
  // the new file.
  Put("vocab.lst", "old", fs::perms(0640));
  Handle h = NoHandle;
  ASSERT_EQ(CreateReplacement("VOCAB.LST", h), 0);  // the name as DOS matches it
  uint32_t n = 0;
  ASSERT_EQ(Write(h, "new text", 8, n), 0);
  ASSERT_EQ(Commit(h), 0);
  EXPECT_EQ(Get("vocab.lst"), "old");
  EXPECT_EQ(Names(dir_.path()).size(), 2u) << "the new file beside the old";
  ASSERT_EQ(Replace(h), 0);
  EXPECT_EQ(Get("vocab.lst"), "new text");
  EXPECT_EQ(fs::status(dir_ / "vocab.lst").permissions(), fs::perms(0640));
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"vocab.lst"}));
  EXPECT_EQ(Close(h), 6) << "Replace closed the handle";
}

TEST_F(DosTest, AReplacementGoesThroughASymbolicLinkToItsTarget) {
  fs::create_directory(dir_ / "lists");
  Put("lists/words.txt", "old", fs::perms(0600));
  fs::create_symlink("lists/words.txt", dir_ / "vocab.lst");
  Handle h = NoHandle;
  ASSERT_EQ(CreateReplacement("vocab.lst", h), 0);
  uint32_t n = 0;
  ASSERT_EQ(Write(h, "new", 3, n), 0);
  // Four entries: the folder lists, words.txt in it, the link, and the new file.
  EXPECT_EQ(Names(dir_.path()).size(), 4u) << "the new file beside the target";
  ASSERT_EQ(Replace(h), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "vocab.lst"));
  EXPECT_EQ(Get("lists/words.txt"), "new");
  EXPECT_EQ(fs::status(dir_ / "lists/words.txt").permissions(), fs::perms(0600));
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"lists", "lists/words.txt", "vocab.lst"}));
}

TEST_F(DosTest, ADiscardedReplacementLeavesNoTrace) {
  Put("vocab.lst", "old");
  Handle h = NoHandle;
  ASSERT_EQ(CreateReplacement("vocab.lst", h), 0);
  uint32_t n = 0;
  ASSERT_EQ(Write(h, "new", 3, n), 0);
  // Gives the replacement up: the file made for it goes away and the list keeps its contents.
  Discard(h);
  EXPECT_EQ(Get("vocab.lst"), "old");
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"vocab.lst"}));
}

// The numbers are those Open gives for the same trouble, and they come when the replacement is
// created, before a caller has written anything. A refusal leaves the handle at NoHandle and no
// file in the folder.
TEST_F(DosTest, OnlyAWritableListGetsAReplacement) {
  Put("ro.lst", "old", fs::perms(0444));
  fs::create_directory(dir_ / "folder");
  Handle h = NoHandle;
  EXPECT_EQ(CreateReplacement("ro.lst", h), 5);
  EXPECT_EQ(CreateReplacement("folder", h), 5);
  EXPECT_EQ(CreateReplacement("none.lst", h), 2);
  EXPECT_EQ(CreateReplacement("folder/../ro.lst", h), 5) << "a path to it";
  EXPECT_EQ(CreateReplacement("nowhere/ro.lst", h), 3);
  EXPECT_EQ(CreateReplacement("folder\\ro.lst", h), 3);
  EXPECT_EQ(h, NoHandle);
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"folder", "ro.lst"}));
}

TEST_F(DosTest, AListNamedByAPathGetsItsReplacementBesideIt) {
  fs::create_directory(dir_ / "lists");
  Put("lists/words.txt", "old");
  Handle h = NoHandle;
  // As with Open, only a plain name is matched without regard to case, so the upper-case spelling
  // behind a folder finds nothing.
  EXPECT_EQ(CreateReplacement("lists/WORDS.TXT", h), 2) << "a path keeps its case";
  ASSERT_EQ(CreateReplacement("lists/words.txt", h), 0);
  uint32_t n = 0;
  ASSERT_EQ(Write(h, "new", 3, n), 0);
  EXPECT_EQ(Names(dir_.path()).size(), 3u) << "the new file beside the old, in its folder";
  ASSERT_EQ(Replace(h), 0);
  EXPECT_EQ(Get("lists/words.txt"), "new");
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"lists", "lists/words.txt"}));
}

// A list whose name is as long as a name may be (255 bytes) still gets a
// replacement, its name cut to fit and marked with a hash of the whole, so
// that two long names that begin alike get replacements of their own.
TEST_F(DosTest, AReplacementOfTheLongestNameFitsTheFolder) {
  // A replacement's name is a dot, the list's name, a dot and six characters, eight bytes more
  // than the list's name. 247 bytes give 255, which just fits; 248 would give 256 and has to be
  // cut; 255 is the longest name a folder takes.
  for (const size_t length : {247u, 248u, 255u}) {
    // The last digit of the length ends the name: 246 times 'w' and "7" make the 247 bytes.
    const std::string name = std::string(length - 1, 'w') + std::to_string(length % 10);
    Put(name, "old");
    Handle h = NoHandle;
    ASSERT_EQ(CreateReplacement(name, h), 0) << length;
    uint32_t n = 0;
    ASSERT_EQ(Write(h, "new", 3, n), 0);
    std::set<std::string> beside = Names(dir_.path());
    // With the list itself taken out, only the replacement is left, whatever its six last
    // characters turned out to be.
    beside.erase(name);
    ASSERT_EQ(beside.size(), 1u) << length;
    const std::string made = *beside.begin();
    EXPECT_LE(made.size(), 255u) << made;
    EXPECT_EQ(made[0], '.');
    if (length <= 247) {
      std::string expected = ".";
      expected.append(name).append(".");
      // The dot, the whole name and the second dot, hence length + 2 characters; the six that
      // follow differ from run to run.
      EXPECT_EQ(made.substr(0, length + 2), expected);
    } else {
      std::string start = ".";
      // The leading dot and the first nine bytes of the name make the ten characters compared
      // below.
      start.append(name, 0, 9);
      EXPECT_EQ(made.substr(0, 10), start) << "its name's start kept";
      EXPECT_NE(made.find('~'), std::string::npos);
    }
    ASSERT_EQ(Replace(h), 0) << length;
    EXPECT_EQ(Get(name), "new");
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{name}));
    fs::remove(dir_ / name);
  }
  // Two names of 255 bytes that differ only at their end.
  Put(std::string(254, 'a') + "1", "one");
  Put(std::string(254, 'a') + "2", "two");
  Handle one = NoHandle, two = NoHandle;
  ASSERT_EQ(CreateReplacement(std::string(254, 'a') + "1", one), 0);
  ASSERT_EQ(CreateReplacement(std::string(254, 'a') + "2", two), 0);
  std::set<std::string> prefixes;
  // Dropping the six varying characters leaves the part derived from the list's name. The two
  // names share their first 254 bytes, so cutting alone would give one prefix for both; the hash
  // keeps them apart, and with them the leftovers that belong to each.
  for (const std::string& made : Names(dir_.path()))
    if (made[0] == '.') prefixes.insert(made.substr(0, made.size() - 6));
  EXPECT_EQ(prefixes.size(), 2u) << "each list's replacements their own";
  Discard(one);
  Discard(two);
}

// What a save killed during a rewrite leaves behind (its replacement, of
// the name's file or of its link's target) is removed by the next one; the
// replacements of other lists, a replacement this machine has open, other
// files that look alike and what is not a regular file stay.
TEST_F(DosTest, LeftoverReplacementsOfTheListAreRemoved) {
  fs::create_directory(dir_ / "lists");
  Put("lists/words.txt", "list");
  fs::create_symlink("lists/words.txt", dir_ / "vocab.lst");
  Put("lists/.words.txt.Ab3xY9", "left by a killed save");
  // Digits alone fit as well: the pattern is the list's name between dots and then exactly six
  // letters or digits.
  Put("lists/.words.txt.000000", "left by another");
  Put("lists/.words.txt.Ab3xY", "five characters: not a replacement");
  Put("lists/.words.txt.Ab-xY9", "not mkstemp's characters");
  Put("lists/.other.txt.Ab3xY9", "another list's");
  // "folder" has six letters and fits the pattern; the entry stays because it is a folder and not
  // a regular file.
  fs::create_directory(dir_ / "lists/.words.txt.folder");
  Handle open = NoHandle;
  // The open replacement's name fits the pattern like a leftover's. It is created before the list
  // of names is taken, so the comparison below fails if the clean-up removes it.
  ASSERT_EQ(CreateReplacement("vocab.lst", open), 0);
  const std::set<std::string> before = Names(dir_.path());
  // Called with the link's name, yet what it removes lies beside the link's target.
  ASSERT_EQ(RemoveLeftoverReplacements("vocab.lst"), 0);
  std::set<std::string> want = before;
  want.erase("lists/.words.txt.Ab3xY9");
  want.erase("lists/.words.txt.000000");
  EXPECT_EQ(Names(dir_.path()), want);
  Discard(open);
  EXPECT_EQ(RemoveLeftoverReplacements("none.lst"), 2);
}

TEST_F(DosTest, AShortWriteIsDiskFullWithTheBytesThatWent) {
  Put("f", "");
  Handle h;
  ASSERT_EQ(Open("f", Access::ReadWrite, h), 0);
  // Setting the second argument limits the write to that many bytes while the returned 0 lets it
  // proceed. Of 8 bytes 3 go out, the call returns 101, and the count tells the caller how much is
  // in the file.
  machine_.set_file_fault_hook([](FileOp op, uint32_t* short_write) {
    if (op == FileOp::Write) *short_write = 3;
    return uint16_t{0};
  });
  uint32_t put = 0;
  EXPECT_EQ(Write(h, "abcdefgh", 8, put), 101);
  EXPECT_EQ(put, 3u);
  Close(h);
  EXPECT_EQ(Get("f"), "abc");
}

// --- errno ---

struct ErrnoCase {
  int err;
  uint16_t dos;
  friend std::ostream& operator<<(std::ostream& os, const ErrnoCase& c) {
    // The C library returns null for a number it does not know, such as 100000, and a null string
    // must not be streamed.
    const char* name = strerrorname_np(c.err);
    return os << "errno " << c.err << ' ' << (name ? name : "unknown");
  }
};

class Errnos : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(Errnos, MapToDosNumbers) {
  EXPECT_EQ(ErrorFromErrno(GetParam().err), GetParam().dos);
}

// A number without an entry of its own gives 31, as do 0 and values out of range, so a caller gets
// a failure number for whatever errno holds. A full disk, an exceeded quota and a file grown too
// large all become 101.
INSTANTIATE_TEST_SUITE_P(
    Table, Errnos,
    ::testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3}, ErrnoCase{ENAMETOOLONG, 3},
                      ErrnoCase{ELOOP, 3}, ErrnoCase{EMFILE, 4}, ErrnoCase{ENFILE, 4},
                      ErrnoCase{EACCES, 5}, ErrnoCase{EPERM, 5}, ErrnoCase{EISDIR, 5},
                      ErrnoCase{EBADF, 6}, ErrnoCase{ENOMEM, 8}, ErrnoCase{EROFS, 150},
                      ErrnoCase{ENOSPC, 101}, ErrnoCase{EDQUOT, 101}, ErrnoCase{EFBIG, 101},
                      ErrnoCase{EIO, 31}, ErrnoCase{EINVAL, 31}, ErrnoCase{EINTR, 31},
                      ErrnoCase{EAGAIN, 31}, ErrnoCase{0, 31}, ErrnoCase{-1, 31},
                      ErrnoCase{100000, 31}),
    support::ByPrinting());

// Linux's errno numbers lie well below 512, so the loop covers them all. It catches a number
// handed on as it is, for instance EEXIST (17), which is not in the set.
TEST(ErrnoRange, NoLinuxNumberPassesThrough) {
  const std::set<uint16_t> dos_numbers{2, 3, 4, 5, 6, 8, 31, 101, 150};
  for (int err = 0; err < 512; ++err) ASSERT_EQ(dos_numbers.count(ErrorFromErrno(err)), 1u) << err;
}

// --- text files through 128-byte buffers ---

TEST_F(DosTest, TheReaderGivesEveryByteThenTheEnd) {
  std::string bytes;
  // As 7 is odd, the first 256 values of i * 7 run through all byte values. Zero and 0xFF are thus
  // among them, and 0xFF must not be mistaken for the end.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  Put("f", bytes);
  TextReader reader;
  ASSERT_EQ(reader.Open("f"), 0);
  std::string seen;
  // An int, because Peek gives a byte as 0 to 255 and the end as -1, which no byte can equal.
  int byte = 0;
  while (reader.Peek(byte) == 0 && byte != -1) {
    int again = 0;
    ASSERT_EQ(reader.Peek(again), 0);
    ASSERT_EQ(again, byte);  // looking does not move on
    seen += static_cast<char>(byte);
    reader.Advance();
  }
  EXPECT_EQ(byte, -1);
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(reader.Offset(), 300u);
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_FALSE(reader.is_open());
}

// A piece shorter than 128 bytes tells the reader that the end is reached; a full one does not. So
// 127 bytes take one read, 128 take a second that finds nothing, 300 take three (128, 128, 44) and
// 384 take three full ones and an empty one.
struct ReadsCase {
  size_t size;
  int reads;  // of the file layer, each of at most 128 bytes
  friend std::ostream& operator<<(std::ostream& os, const ReadsCase& c) {
    return os << c.size << " bytes";
  }
};

class ReaderBuffer : public DosTest, public ::testing::WithParamInterface<ReadsCase> {};

TEST_P(ReaderBuffer, ReadsTheFileInPiecesOf128Bytes) {
  Put("f", std::string(GetParam().size, 'a'));
  int reads = 0;
  machine_.set_file_fault_hook([&](FileOp op, uint32_t*) {
    // The comparison adds 1 for a read and 0 for any other operation.
    reads += op == FileOp::Read;
    return uint16_t{0};
  });
  TextReader reader;
  ASSERT_EQ(reader.Open("f"), 0);
  int byte = 0;
  while (reader.Peek(byte) == 0 && byte != -1) reader.Advance();
  // Looking again at the end must not read again; one more read would make the count too high.
  reader.Peek(byte);
  EXPECT_EQ(byte, -1);
  EXPECT_EQ(reads, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReaderBuffer,
                         ::testing::Values(ReadsCase{0, 1}, ReadsCase{1, 1}, ReadsCase{127, 1},
                                           ReadsCase{128, 2}, ReadsCase{300, 3}, ReadsCase{384, 4}),
                         support::ByPrinting());

TEST_F(DosTest, TheReaderShowsItsBufferedBytesAndMovesPastThemInRuns) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>('a' + i % 26);
  Put("f", bytes);
  int reads = 0;
  machine_.set_file_fault_hook([&](FileOp op, uint32_t*) {
    reads += op == FileOp::Read;
    return uint16_t{0};
  });
  TextReader reader;
  ASSERT_EQ(reader.Open("f"), 0);
  // Buffered only shows what is already in memory and reads nothing itself; Peek is the call that
  // fills the buffer.
  EXPECT_TRUE(reader.Buffered().empty());  // nothing is read before a byte is wanted
  EXPECT_EQ(reads, 0);
  std::string seen;
  int byte = 0;
  // Runs of 100 bytes at most, each within what the buffer holds.
  while (reader.Peek(byte) == 0 && byte != -1) {
    const std::span<const uint8_t> run = reader.Buffered();
    ASSERT_FALSE(run.empty());
    ASSERT_EQ(run[0], byte);
    // Advance may not go past the buffered bytes, hence the minimum. The runs for 300 bytes are
    // 100, 28, 100, 28 and 44: the 28 are what is left of a full piece, and the next Peek then
    // reads a new one.
    const size_t take = std::min<size_t>(run.size(), 100);
    seen.append(reinterpret_cast<const char*>(run.data()), take);
    reader.Advance(static_cast<uint32_t>(take));
    EXPECT_EQ(reader.Offset(), seen.size());
  }
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(reads, 3);
}

TEST_F(DosTest, AFileOfAnotherOwnerOpensForReading) {
  // Only the superuser can set this up: its file is read by another user, in
  // a process of its own.
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another owner";
  Put("vocab.lst", "a word\r\n");
  // A folder made by mkdtemp is open to its owner only, so the other user could not reach the file
  // in it, whatever the file's own mode.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  constexpr uid_t Nobody = 65534;
  const support::ChildEnd child = support::InChild([]() -> std::string {
    // The group has to change first: once setuid has given up the superuser's rights, setgid would
    // be refused.
    if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) return "no other user";
    TextReader reader;
    if (reader.Open("vocab.lst") != 0) return "the open failed";
    int byte = 0;
    // The child reports by the string it returns, and an empty one means success.
    return reader.Peek(byte) == 0 && byte == 'a' ? "" : "the read failed";
  });
  ASSERT_TRUE(child.ran());
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_EQ(child.sent, "");
}

TEST_F(DosTest, TheReaderReportsAFailedRead) {
  Put("f", "abc");
  TextReader reader;
  ASSERT_EQ(reader.Open("f"), 0);
  // Set after the open, so the first Peek, which fills the buffer, is what fails. The hook's
  // number comes back unchanged.
  machine_.set_file_fault_hook(
      [](FileOp op, uint32_t*) { return op == FileOp::Read ? uint16_t{30} : uint16_t{0}; });
  int byte = 0;
  EXPECT_EQ(reader.Peek(byte), 30);
}

TEST_F(DosTest, TheReaderOfAMissingFileSaysSo) {
  TextReader reader;
  EXPECT_EQ(reader.Open("vocab.lst"), 2);
  EXPECT_FALSE(reader.is_open());
}

// The writer holds back up to 128 bytes. The first 100 stay in memory; of the next 50, 28 fill the
// buffer and send it out, and 22 wait for Flush. A second Flush finds nothing to write and leaves
// the file at 150 bytes.
TEST_F(DosTest, TheWriterWritesWhenItsBufferIsFullAndAtFlush) {
  Put("f", "");
  Handle h;
  ASSERT_EQ(Open("f", Access::ReadWrite, h), 0);
  TextWriter writer(h);
  EXPECT_EQ(writer.Write(std::string(100, 'a')), 0);
  EXPECT_EQ(Get("f").size(), 0u);
  EXPECT_EQ(writer.Write(std::string(50, 'b')), 0);
  EXPECT_EQ(Get("f"), std::string(100, 'a') + std::string(28, 'b'));
  EXPECT_EQ(writer.Flush(), 0);
  EXPECT_EQ(Get("f"), std::string(100, 'a') + std::string(50, 'b'));
  EXPECT_EQ(writer.Flush(), 0);
  EXPECT_EQ(Get("f").size(), 150u);
  Close(h);
}

TEST_F(DosTest, TheWriterReportsDiskFull) {
  Put("f", "");
  Handle h;
  ASSERT_EQ(Open("f", Access::ReadWrite, h), 0);
  machine_.set_file_fault_hook([](FileOp op, uint32_t* short_write) {
    if (op == FileOp::Write) *short_write = 10;
    return uint16_t{0};
  });
  TextWriter writer(h);
  // The 16 bytes fit into the buffer, so this succeeds without touching the disk. The error
  // appears only at Flush, and a caller that ignores Flush's result misses it.
  EXPECT_EQ(writer.Write("0123456789abcdef"), 0);
  EXPECT_EQ(writer.Flush(), 101);
  Close(h);
  EXPECT_EQ(Get("f"), "0123456789");
}

// --- the disk buffer behind the text reader ---

// Equal bytes, or where they first differ (long strings make poor messages).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  // The form with both ends stops at the shorter string, so when one is the beginning of the
  // other, the difference reported is the shorter one's length.
  const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return ::testing::AssertionFailure() << got.size() << " bytes against " << want.size()
                                       << ", first difference at " << (diff.first - got.begin());
}

// A file of `size` bytes, none like the next.
std::string Numbered(size_t size) {
  std::string bytes(size, '\0');
  // Taken alone, i * 7 would repeat every 256 bytes and hide a block read from the wrong place.
  // Adding i / 251 shifts the pattern: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 modulo
  // 256.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

std::string ReadThrough(TextReader& reader) {
  // Reads on from the reader's present position, one buffered run at a time. A failed read ends
  // the loop like the end of the file does, so callers compare the result with the bytes they
  // expect.
  std::string seen;
  int byte = 0;
  while (reader.Peek(byte) == 0 && byte != -1) {
    const std::span<const uint8_t> run = reader.Buffered();
    seen.append(reinterpret_cast<const char*>(run.data()), run.size());
    reader.Advance(static_cast<uint32_t>(run.size()));
  }
  return seen;
}

// As with the small pieces, only a short read shows the end: 65535 bytes take one read and 65536
// take two. 200000 take three full ones, 196608 bytes together, and a fourth for the remaining
// 3392.
struct DiskCase {
  size_t size;
  int disk_reads;  // reads of the disk: 64 KiB each, the last one short
  friend std::ostream& operator<<(std::ostream& os, const DiskCase& c) {
    return os << c.size << " bytes";
  }
};

class DiskBuffer : public DosTest, public ::testing::WithParamInterface<DiskCase> {};

// The program still reads 128 bytes at a time (each a DOS read, asked of the
// fault seam); the disk is read in pieces of 64 KiB.
TEST_P(DiskBuffer, ServesThe128ByteReadsFromLargeReadsOfTheDisk) {
  const std::string bytes = Numbered(GetParam().size);
  Put("f", bytes);
  int dos_reads = 0, disk_reads = 0;
  machine_.set_file_fault_hook([&](FileOp op, uint32_t*) {
    dos_reads += op == FileOp::Read;
    return uint16_t{0};
  });
  // The two hooks count different things: the fault hook is asked at each 128-byte read, the slow
  // hook only when the disk itself is read.
  machine_.set_file_slow_hook([&](FileOp op) { disk_reads += op == FileOp::Read; });
  TextReader reader;
  ASSERT_EQ(reader.Open("f"), 0);
  EXPECT_TRUE(SameBytes(ReadThrough(reader), bytes));
  // One read for each full piece and one more that comes back short or empty: 300 bytes give 3,
  // 65536 give 513.
  EXPECT_EQ(dos_reads, static_cast<int>(GetParam().size / 128 + 1));
  EXPECT_EQ(disk_reads, GetParam().disk_reads);
  EXPECT_EQ(reader.Offset(), GetParam().size);
  EXPECT_EQ(reader.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DiskBuffer,
                         ::testing::Values(DiskCase{0, 1}, DiskCase{300, 1}, DiskCase{65535, 1},
                                           DiskCase{65536, 2}, DiskCase{200000, 4}),
                         support::ByPrinting());

TEST_F(DosTest, ASecondReaderOpenAtOnceReadsTheDisk128BytesAtATime) {
  const std::string bytes = Numbered(1000);
  Put("f", bytes);
  Put("g", bytes);
  TextReader first, second;
  // The reader opened first gets the one large buffer. The second is read first below and still
  // has to do without it, so opening decides and not reading.
  ASSERT_EQ(first.Open("f"), 0);
  ASSERT_EQ(second.Open("g"), 0);
  int disk_reads = 0;
  machine_.set_file_slow_hook([&](FileOp op) { disk_reads += op == FileOp::Read; });
  EXPECT_TRUE(SameBytes(ReadThrough(second), bytes));
  EXPECT_EQ(disk_reads, 8);  // 1000 bytes: seven whole pieces and a short one
  disk_reads = 0;
  EXPECT_TRUE(SameBytes(ReadThrough(first), bytes));
  EXPECT_EQ(disk_reads, 1);
  // Once the first is closed the buffer is free again.
  ASSERT_EQ(first.Close(), 0);
  ASSERT_EQ(second.Open("g"), 0);
  disk_reads = 0;
  EXPECT_TRUE(SameBytes(ReadThrough(second), bytes));
  EXPECT_EQ(disk_reads, 1);
}

TEST_F(DosTest, AFailedReadOfTheDiskFailsThePieceAndTheNextReadTriesAgain) {
  const std::string bytes = Numbered(70000);
  Put("f", bytes);
  TextReader reader;
  ASSERT_EQ(reader.Open("f"), 0);
  int dos_reads = 0;
  machine_.set_file_fault_hook([&](FileOp op, uint32_t*) {
    // The 513th piece is the first of the second 64 KiB.
    return op == FileOp::Read && ++dos_reads == 513 ? uint16_t{30} : uint16_t{0};
  });
  std::string seen;
  int byte = 0;
  uint16_t error = 0;
  // The error is kept outside the loop, so that afterwards a failed read can be told from the end
  // of the file.
  while ((error = reader.Peek(byte)) == 0 && byte != -1) {
    seen += static_cast<char>(byte);
    reader.Advance();
  }
  EXPECT_EQ(error, 30);
  EXPECT_EQ(seen.size(), 65536u);
  // The failed piece was not skipped: the same reader goes on at byte 65536 and delivers the
  // remaining 4464 bytes. The hook counts past 513 by then and fails nothing more.
  EXPECT_TRUE(SameBytes(seen + ReadThrough(reader), bytes));
}

TEST_F(DosTest, TheReaderSeeksAnywhereAndReadsOnFromThere) {
  const std::string bytes = Numbered(70000);
  Put("f", bytes);
  TextReader reader;
  ASSERT_EQ(reader.Open("f"), 0);
  EXPECT_TRUE(SameBytes(ReadThrough(reader), bytes));
  // A place in the second 64 KiB, one back near the start, and the very end, from which nothing is
  // left to read. Each seek starts with the reader at the end, so it also has to undo that state.
  for (const uint64_t at : {uint64_t{66000}, uint64_t{5}, uint64_t{70000}}) {
    ASSERT_EQ(reader.Seek(at), 0);
    EXPECT_EQ(reader.Offset(), at);
    EXPECT_TRUE(SameBytes(ReadThrough(reader), bytes.substr(at))) << "from " << at;
  }
  // The file grew meanwhile: a seek reads what is there now.
  std::ofstream(dir_ / "f", std::ios::app) << "more";
  // Two of the old bytes and the four new ones are expected. Bytes kept from before the file grew
  // would give only the two.
  ASSERT_EQ(reader.Seek(69998), 0);
  EXPECT_TRUE(SameBytes(ReadThrough(reader), bytes.substr(69998) + "more"));
}

// --- what blocks: the host is told first, then the slowness seam ---

TEST_F(DosTest, TheHostIsToldBeforeEveryCallThatMayBlockAndTheSlowSeamComesAfter) {
  Put("f", "abc");
  std::vector<std::pair<FileOp, int>> slow;  // each with the host's count of notices so far
  // Records the host's count of notices at the moment the hook runs, which is what lets the test
  // check the order of the two.
  machine_.set_file_slow_hook([&](FileOp op) { slow.emplace_back(op, host_.before_blocking); });
  CallEachOperation();
  // One Seek fewer than the fault hook sees: the plain seek only sets a position and can't block,
  // so neither the host nor this hook hears of it. The Seek listed is the call of Size.
  const std::vector<FileOp> ops = {FileOp::Open,     FileOp::Read, FileOp::Seek, FileOp::Write,
                                   FileOp::Truncate, FileOp::Sync, FileOp::Lock, FileOp::Lock,
                                   FileOp::Stat,     FileOp::Stat, FileOp::Stat, FileOp::Close};
  ASSERT_EQ(slow.size(), ops.size());
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(slow[i].first, ops[i]) << "call " << i;
    // The count is already i + 1 when the hook runs for call i, so the notice came first, and
    // there was exactly one for each call.
    EXPECT_EQ(slow[i].second, static_cast<int>(i + 1)) << "call " << i;
  }
  EXPECT_EQ(host_.before_blocking, static_cast<int>(ops.size()));
}

// --- locks ---

// A handle of `name` open for reading and writing.
Handle OpenRW(const char* name) {
  // Stays NoHandle if the open fails. EXPECT is used because ASSERT cannot stand in a function
  // that returns a value.
  Handle h = NoHandle;
  EXPECT_EQ(Open(name, Access::ReadWrite, h), 0);
  return h;
}

// Whole milliseconds, rounded down, by a clock that changes of the system time do not move.
uint64_t MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

TEST_F(DosTest, ALockedFileIsLockViolationAfterTheMachinesWait) {
  Put("f", "abc");
  // Two handles of one process. Plain POSIX record locks would not keep them apart, as those
  // belong to the process; here each handle has a lock of its own.
  const Handle first = OpenRW("f"), second = OpenRW("f");
  ASSERT_EQ(Lock(first), 0);
  const int notices = host_.before_blocking;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Lock(second), 33);
  EXPECT_GE(MsSince(start), LockWaitMs);
  EXPECT_EQ(host_.before_blocking, notices + 1);  // told once, before the wait
  EXPECT_EQ(Unlock(first), 0);
  EXPECT_EQ(Lock(second), 0);
  EXPECT_EQ(Lock(first), 33);
  Close(first);
  Close(second);
}

// With the waits shared (a mode's run), a lock after one that waited its
// whole time does not wait again: the run's waits add up to the one wait.
TEST_F(DosTest, SharedLockWaitsAddUpToTheMachinesWait) {
  Put("f", "abc");
  // Opened on the fixture's machine, so the lock stands in the way of the other machine made
  // below.
  const Handle holder = OpenRW("f");
  ASSERT_EQ(Lock(holder), 0);
  testing::FakeHost host;
  Machine shared(
      host, MachineConfig{
                .current_dir = dir_.path(), .lock_wait_ms = LockWaitMs, .lock_waits_shared = true});
  {
    ScopedMachine scope(shared);
    Handle first = NoHandle, second = NoHandle;
    ASSERT_EQ(Open("f", Access::ReadWrite, first), 0);
    ASSERT_EQ(Open("f", Access::ReadWrite, second), 0);
    auto start = std::chrono::steady_clock::now();
    // The first lock uses up the whole 200 ms that this machine has for all its waits, so the
    // second can only try once and fail.
    EXPECT_EQ(Lock(first), 33);
    EXPECT_GE(MsSince(start), LockWaitMs);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Lock(second), 33);
    EXPECT_LT(MsSince(start), LockWaitMs);  // one try, no second wait
    Close(first);
    Close(second);
  }
  // The inner scope has ended and the fixture's machine, which owns this handle, is current again.
  Close(holder);
}

TEST_F(DosTest, ClosingAHandleGivesItsLockUp) {
  Put("f", "abc");
  const Handle first = OpenRW("f"), second = OpenRW("f");
  ASSERT_EQ(Lock(first), 0);
  ASSERT_EQ(Close(first), 0);
  EXPECT_EQ(Lock(second), 0);
  Close(second);
}

// The way a file was opened decides its lock: handles for reading share theirs, while one for
// reading and writing needs the file to itself. The exclusion works both ways, as the reader
// opened after the writer's lock shows.
TEST_F(DosTest, ReadersShareALockThatKeepsAWriterOut) {
  Put("f", "abc");
  Handle r1, r2;
  ASSERT_EQ(Open("f", Access::Read, r1), 0);
  ASSERT_EQ(Open("f", Access::Read, r2), 0);
  const Handle writer = OpenRW("f");
  EXPECT_EQ(Lock(r1), 0);
  EXPECT_EQ(Lock(r2), 0);
  EXPECT_EQ(Lock(writer), 33);
  Close(r1);
  Close(r2);
  EXPECT_EQ(Lock(writer), 0);
  ASSERT_EQ(Open("f", Access::Read, r1), 0);
  EXPECT_EQ(Lock(r1), 33);
  Close(r1);
  Close(writer);
}

// Another program's plain POSIX record lock, as a program on another machine
// of a network file system takes one: the wait lasts until it is given up.
TEST_F(DosTest, ALockWaitsForAnotherProcessToGiveTheFileUp) {
  Put("f", "abc");
  // The child writes a byte once it holds the lock, and the parent reads it before trying, so the
  // parent cannot get there first.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open((dir_ / "f").c_str(), O_RDWR);
    // Zeroed, so start and length are 0, which for a record lock means the whole file, however far
    // it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // _exit leaves without running destructors or exit handlers; the child must not remove the
    // scratch folder that the parent still uses.
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) ::_exit(1);
    if (::write(ready[1], "!", 1) != 1) ::_exit(1);
    ::usleep(LockWaitMs * 1000 / 2);
    ::_exit(0);  // the lock goes with the process
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const Handle h = OpenRW("f");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Lock(h), 0);
  // The child keeps the lock for 100 ms after its signal, but the parent's clock starts somewhat
  // later. Asking for 50 ms leaves room for that.
  EXPECT_GE(MsSince(start), LockWaitMs / 4);  // it did wait
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Close(h);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(DosTest, LockingAHandleThatIsNotOpenIsInvalid) {
  EXPECT_EQ(Lock(77), 6);
  EXPECT_EQ(Unlock(77), 6);
}

// A replacement that closes a handle of the file it replaces only once it
// has the name: that handle's lock keeps others out until then.
TEST_F(DosTest, AReplacementClosesTheReplacedHandleOnceItHasTheName) {
  Put("f", "old");
  const Handle list = OpenRW("f"), other = OpenRW("f");
  ASSERT_EQ(Lock(list), 0);
  Handle r = NoHandle;
  ASSERT_EQ(CreateReplacement("f", r), 0);
  uint32_t n = 0;
  ASSERT_EQ(Write(r, "new", 3, n), 0);
  EXPECT_EQ(Lock(other), 33);  // the old file is still locked
  // The second handle is closed only after the rename. Closing it earlier would let another
  // program lock the old file while the name still leads to it.
  ASSERT_EQ(Replace(r, list), 0);
  EXPECT_EQ(Get("f"), "new");
  EXPECT_EQ(Close(list), 6);  // closed by the replacement
  // This handle still refers to the old file, which no longer has a name, so getting the lock
  // shows that the replaced handle's lock is gone.
  EXPECT_EQ(Lock(other), 0);  // and its lock with it
  Close(other);
}

// --- stamps and true names ---

TEST_F(DosTest, AStampChangesWithTheFileAndOnlyThen) {
  Put("f", "abc");
  FileStamp before, again, of_handle;
  ASSERT_EQ(Stamp("f", before), 0);
  ASSERT_EQ(Stamp("f", again), 0);
  EXPECT_EQ(before, again);
  EXPECT_EQ(before.size, 3u);
  Handle h;
  ASSERT_EQ(Open("f", Access::Read, h), 0);
  ASSERT_EQ(Stamp(h, of_handle), 0);
  EXPECT_EQ(of_handle, before);
  Close(h);

  struct Change {
    const char* name;
    std::function<void()> make;
  };
  // Made one after another on the same file, each compared with the stamp just before it. The
  // first leaves "abcd", so the four bytes of the second keep the size.
  const std::vector<Change> changes = {
      {"appended to", [&] { std::ofstream(dir_ / "f", std::ios::app) << "d"; }},
      {"rewritten, same size, another time",
       [&] {
         std::ofstream(dir_ / "f") << "xyzw";
         // The modification time is set outright and the access time left alone. Two writes close
         // together might otherwise get the same time, and with equal sizes nothing would tell
         // them apart.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ::utimensat(AT_FDCWD, (dir_ / "f").c_str(), times, 0);
       }},
      {"replaced by another file of the same bytes",
       [&] {
         const std::string bytes = Get("f");
         Put("g", bytes);
         fs::rename(dir_ / "g", dir_ / "f");
       }},
  };
  for (const Change& change : changes) {
    FileStamp was, now;
    ASSERT_EQ(Stamp("f", was), 0);
    change.make();
    ASSERT_EQ(Stamp("f", now), 0);
    EXPECT_NE(was, now) << change.name;
  }
  FileStamp first, replaced;
  Stamp("f", first);
  // The new file is made while the old one still exists, so the two can't share an inode number.
  // This checks the inode itself, where the comparison above would also pass on a different time.
  Put("g", Get("f"));
  fs::rename(dir_ / "g", dir_ / "f");
  Stamp("f", replaced);
  EXPECT_NE(first.inode, replaced.inode);
}

struct StampCase {
  const char* name;
  const char* file;  // put into the folder, or nullptr
  const char* asked;
  uint16_t error;
  const char* true_name;
  friend std::ostream& operator<<(std::ostream& os, const StampCase& c) { return os << c.name; }
};

class Stamps : public DosTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(Stamps, FindTheFileAsOpenDoes) {
  const StampCase& c = GetParam();
  if (c.file != nullptr) Put(c.file, "abc");
  FileStamp stamp;
  EXPECT_EQ(Stamp(c.asked, stamp), c.error);
  // A failed call leaves the stamp's size at 0 and, below, clears the name that was there before.
  EXPECT_EQ(stamp.size, c.error == 0 ? 3u : 0u);
  std::string true_name = "left over";
  EXPECT_EQ(TrueName(c.asked, true_name), c.error);
  EXPECT_EQ(true_name, c.true_name);
}

// For a plain name the true name is the one on the disk, so asking for vocab.lst gives VOCAB.LST.
// A path comes back as it was asked for.
INSTANTIATE_TEST_SUITE_P(
    Names, Stamps,
    ::testing::Values(StampCase{"its own name", "vocab.lst", "vocab.lst", 0, "vocab.lst"},
                      StampCase{"another case", "VOCAB.LST", "vocab.lst", 0, "VOCAB.LST"},
                      StampCase{"no such file", nullptr, "vocab.lst", 2, ""},
                      StampCase{"a path, taken as it is", "vocab.lst", "./vocab.lst", 0,
                                "./vocab.lst"},
                      StampCase{"a path, without regard to case only for plain names", "vocab.lst",
                                "./VOCAB.LST", 2, ""},
                      StampCase{"a name DOS cannot open", "vocab.lst", "a\\b", 3, ""}),
    support::ByName());

// A folder gives the same 5 as opening it does, so a caller of Stamp cannot take it for a list.
TEST_F(DosTest, AFolderHasNoStamp) {
  fs::create_directory(dir_ / "vocab.lst");
  FileStamp stamp;
  EXPECT_EQ(Stamp("vocab.lst", stamp), 5);
}

// 2, 5 and 101 read like the C library's messages for ENOENT, EACCES and ENOSPC; 33 has a wording
// of its own.
TEST(DosErrorText, SaysWhatTheNumberMeansAsTheCLibrarySaysIt) {
  EXPECT_EQ(ErrorText(2), "No such file or directory");
  EXPECT_EQ(ErrorText(5), "Permission denied");
  EXPECT_EQ(ErrorText(101), "No space left on device");
  EXPECT_EQ(ErrorText(33), "Locked by another program");
}

}  // namespace
}  // namespace pc::dos
