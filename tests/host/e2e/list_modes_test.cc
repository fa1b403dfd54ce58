// The modes beside the full screen as the built program runs them: in the
// locale of its environment, in pipelines, with outputs that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "latin1_locale.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::string Line(std::string word, const std::string& definition) {
  word.resize(25, ' ');
  return word + definition + "\r\n";
}

class ListModes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::string list;
    for (int i = 0; i < 20000; ++i) list += Line("word" + std::to_string(i), "its definition");
    list += Line("caf\x82", "a coffee house");
    support::WriteBytes(dir_ / "vocab.lst", list);
  }
  // `script` run by sh in the scratch folder, with A naming the program;
  // standard error comes with standard output.
  support::Output Sh(const std::string& script, const std::string& locale = "C.UTF-8") {
    return support::Run({"env", "LC_ALL=" + locale, "A=" ADDWORDS_EXE, "sh", "-c",
                         "cd '" + dir_.path().string() + "' && " + script},
                        true);
  }
  support::ScratchDir dir_;
};

TEST_F(ListModes, AnExportIntoAPipeThatClosesEndsQuietly) {
  const support::Output o = Sh("\"$A\" --export | head -n 1");
  EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1), "word0\tits definition\n");
  EXPECT_EQ(o.out.find("addwords"), std::string::npos) << o.out;
}

// With SIGPIPE ignored (by whoever started it), a closed pipe is a write
// error, as GNU tools report it.
TEST_F(ListModes, AClosedPipeWithSigpipeIgnoredIsAWriteError) {
  const support::Output o =
      Sh("{ env --ignore-signal=PIPE \"$A\" --export 2>&1 >&3 | cat >err; } 3>&1 | head -n 1 "
         ">/dev/null; sleep 0.2; cat err");
  EXPECT_EQ(o.out, "addwords: write error: Broken pipe\n");
}

TEST_F(ListModes, AnOutputThatCannotBeWrittenIsAnError) {
  struct Case {
    const char* args;
    int status;
  };
  for (const Case& c : {Case{"--export", 1}, Case{"--export=csv", 1}, Case{"--find=word7", 2},
                        Case{"--search=word", 2}}) {
    const support::Output o = Sh("\"$A\" " + std::string(c.args) + " >/dev/full");
    EXPECT_EQ(o.out, "addwords: write error: No space left on device\n") << c.args;
    EXPECT_EQ(o.status, c.status) << c.args;
  }
}

TEST_F(ListModes, FindTakesAndWritesTheLocalesCharacters) {
  EXPECT_EQ(Sh("\"$A\" -f CAF\xC3\xA9").out, "20001\tcaf\xC3\xA9\ta coffee house\n");
  EXPECT_EQ(Sh("\"$A\" -f CAF\xC3\xA9").status, 0);
  // Without its letters, the C locale finds nothing and shows '?'.
  EXPECT_EQ(Sh("\"$A\" -s coffee", "C").out, "20001\tcaf?\ta coffee house\n");
  const fs::path locales = dir_ / "locales";
  if (!e2e::MakeLatin1Locale(locales))
    GTEST_SKIP() << "no locale sources to build an ISO-8859-1 locale from";
  const support::Output o =
      Sh("LOCPATH='" + locales.string() + "' \"$A\" -f caf\xE9", "en_US.ISO-8859-1");
  EXPECT_EQ(o.out, "20001\tcaf\xE9\ta coffee house\n");
  EXPECT_EQ(o.status, 0);
}

TEST_F(ListModes, ImportFromStandardInput) {
  const support::Output o = Sh(
      "printf 'hen\\tlays eggs\\nCaf\xC3\xA9\\tagain\\n' | \"$A\" --import - ; echo \"status $?\"");
  EXPECT_EQ(o.out,
            "addwords: -:2: \"Caf\xC3\xA9\" is already in the list at line 20001\n"
            "addwords: 1 added, 1 refused\n"
            "status 1\n");
  const std::string list = support::ReadBytes(dir_ / "vocab.lst");
  EXPECT_TRUE(list.ends_with(Line("hen", "lays eggs"))) << list.substr(list.size() - 100);
}

// Past the file-size limit the save fails as a full disk does (SIGXFSZ is
// ignored), with the list as it was and nothing left beside it.
TEST_F(ListModes, AnImportPastTheFileSizeLimitWritesNothing) {
  const std::string before = support::ReadBytes(dir_ / "vocab.lst");
  support::WriteBytes(dir_ / "rows.tsv", "hen\tlays eggs\n");
  const support::Output o = Sh("prlimit --fsize=" + std::to_string(before.size()) +
                               " \"$A\" -i rows.tsv; echo \"status $?\"; ls -A");
  EXPECT_TRUE(
      o.out.ends_with("addwords: 0 added, 0 refused (the save failed: nothing written)\n"
                      "status 101\nrows.tsv\nvocab.lst\n"))
      << o.out;
  EXPECT_EQ(support::ReadBytes(dir_ / "vocab.lst"), before);
}

// Two imports of the same rows at once: each word is in the list once, and
// between them they say so.
TEST_F(ListModes, TwoImportsOfTheSameRowsAtOnceSaveEachWordOnce) {
  const std::string before = support::ReadBytes(dir_ / "vocab.lst");
  std::string rows, lines;
  for (int i = 0; i < 200000; ++i) {
    std::string word = "new";
    for (const char c : std::to_string(i)) word += static_cast<char>('a' + (c - '0'));
    rows += word + "\tx\n";
    lines += Line(word, "x");
  }
  support::WriteBytes(dir_ / "rows.tsv", rows);
  const support::Output o = Sh(
      "{ \"$A\" -i rows.tsv 2>one & \"$A\" -i rows.tsv 2>two; wait; tail -qn1 one two | sort; }");
  EXPECT_EQ(o.out, "addwords: 0 added, 200000 refused\naddwords: 200000 added, 0 refused\n");
  EXPECT_TRUE(support::ReadBytes(dir_ / "vocab.lst") == before + lines);
}

// A FIFO is read as its writer writes, to its end.
TEST_F(ListModes, AnImportReadsAFifoToItsEnd) {
  const support::Output o = Sh(
      "mkfifo rows && { { sleep 0.2; printf 'hen\\tlays\\n'; sleep 0.2; printf 'owl\\thoots\\n'; } "
      ">rows & } && \"$A\" -i rows; echo \"status $?\"");
  EXPECT_EQ(o.out, "addwords: 2 added, 0 refused\nstatus 0\n");
  const std::string list = support::ReadBytes(dir_ / "vocab.lst");
  EXPECT_TRUE(list.ends_with(Line("hen", "lays") + Line("owl", "hoots")));
}

// A line without end (256 MB of NULs) is refused as it streams by, in a
// small address space; the rows after it are read.
TEST_F(ListModes, AnEndlessLineIsRefusedWithoutBeingHeld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than the limit";
#endif
  const support::Output o =
      Sh("{ head -c 268435456 /dev/zero; printf '\\nowl\\thoots\\n'; } | prlimit --as=67108864 "
         "\"$A\" -i -; echo \"status $?\"");
  EXPECT_EQ(o.out,
            "addwords: -:1: the line is longer than 1048576 bytes\n"
            "addwords: 1 added, 1 refused\nstatus 1\n");
}

}  // namespace
