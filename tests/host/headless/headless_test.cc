/*
 * Runs small routines on a scripted host and then examines the screen, the tones, the clock, the
 * files and the result of the run. Keys come in two kinds: scripted ones, given when the routine
 * asks for a key, and type-ahead ones, which arrive at a set millisecond of a clock that delays
 * and waits move on. A run ends by returning, by the program ending with an exit code, or by using
 * up its script, and the result has a flag for each.
 */
#include "host/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/video.h"
#include "tests/support/scratch.h"

namespace host {
namespace {

namespace crt = pc::crt;

// Takes what has already been typed ahead. It comes to an end with scripted keys still to come
// because the host does not offer one of those at the first poll; the tests below rely on that.
void FlushKeys() {
  while (crt::KeyPressed()) crt::ReadKey();
}

TEST(Headless, DrivesARoutineThroughKeysADelayAndATone) {
  Headless h;
  h.Type("a").Type(F1).TypeAheadAt(300, Key('Y'));
  std::string read;
  const RunResult r = h.Run([&] {
    read += static_cast<char>(crt::ReadKey());
    crt::Write(read);
    crt::Sound(1319);
    crt::Delay(50);
    crt::NoSound();
    // A function key takes two reads, a 0 and then its scan code, 3Bh for F1.
    if (crt::ReadKey() == 0) crt::Write(crt::ReadKey() == 0x3B ? "F1" : "??");
    crt::Delay(500);  // Y comes in at 300 ms and waits in the type-ahead
    if (crt::KeyPressed()) crt::Write(static_cast<char>(crt::ReadKey()));
  });
  EXPECT_TRUE(r.returned);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(h.Row(1).substr(0, 5), "aF1Y ") << h;
  EXPECT_EQ(h.Tones(), (std::vector<pc::Tone>{{1319, 904, 0, 50}}));
  // Only the two delays count, 50 + 500; reading scripted keys takes no time.
  EXPECT_EQ(h.NowMs(), 550u);
  EXPECT_EQ(h.CursorX(), 5);
  EXPECT_EQ(h.CursorY(), 1);
}

TEST(Headless, AFlushDiscardsTypedAheadKeysButNotScriptedOnes) {
  Headless h;
  h.TypeAheadAt(100, Key('x')).TypeAheadAt(150, Key('z')).Type(Key('y'));
  int flushed = -1;
  uint8_t key = 0;
  const RunResult r = h.Run([&] {
    // The delay passes 100 and 150 ms, so both type-ahead keys are waiting before the flush, while
    // the scripted y is not counted among them.
    crt::Delay(200);
    flushed = static_cast<int>(h.machine().TypeAheadCount());
    FlushKeys();
    key = crt::ReadKey();
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(flushed, 2);
  EXPECT_EQ(key, 'y');
}

TEST(Headless, APollingLoopGetsTheNextScriptedKey) {
  Headless h;
  h.Type(Key('q'));
  const RunResult r = h.Run([] {
    FlushKeys();
    FlushKeys();
    while (!crt::KeyPressed()) {
    }
    crt::Write(static_cast<char>(crt::ReadKey()));
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(h.Char(1, 1), 'q');
}

TEST(Headless, AWaitForATypedAheadKeyMovesTheClockToIt) {
  Headless h;
  h.TypeAheadAt(1000, Key('z'));
  uint8_t key = 0;
  h.Run([&] { key = crt::ReadKey(); });
  EXPECT_EQ(key, 'z');
  EXPECT_EQ(h.NowMs(), 1000u);
}

TEST(Headless, ARunEndsWhenTheScriptIsUsedUp) {
  Headless h;
  h.Type("ab");
  int reads = 0;
  const RunResult r = h.Run([&] {
    // Nothing in the routine ends this loop; the host does, inside the third read. The count rises
    // only after a read returns, so it stays at the two keys given.
    for (;;) {
      crt::ReadKey();
      ++reads;
    }
  });
  EXPECT_TRUE(r.script_exhausted);
  EXPECT_FALSE(r.ended);
  EXPECT_FALSE(r.returned);
  EXPECT_EQ(reads, 2);
}

TEST(Headless, APollingLoopCannotHang) {
  Headless h;
  const RunResult r = h.Run([] {
    while (!crt::KeyPressed()) {
    }
  });
  EXPECT_TRUE(r.script_exhausted);
}

TEST(Headless, KeysLeftByOneRunAreNotGivenToTheNext) {
  Headless h;
  // The first run takes the "l" and the rest is dropped when it ends, so the second run finds an
  // empty script at once.
  h.Type("left over");
  EXPECT_TRUE(h.Run([] { crt::ReadKey(); }).returned);
  EXPECT_TRUE(h.Run([] { crt::ReadKey(); }).script_exhausted);
  h.Type(Key('n'));
  uint8_t key = 0;
  EXPECT_TRUE(h.Run([&] { key = crt::ReadKey(); }).returned);
  EXPECT_EQ(key, 'n');
}

TEST(Headless, CtrlBreakInTheScriptEndsTheRunWith255) {
  Headless h;
  h.Type(Key('a')).Break().Type(Key('b'));
  const RunResult r = h.Run([] {
    crt::Write(static_cast<char>(crt::ReadKey()));
    crt::ReadKey();
  });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(h.Row(1).substr(0, 4), "a^C ");
  EXPECT_EQ(h.CursorY(), 2);
}

TEST(Headless, TheRuntimeErrorReportGoesToStandardOutput) {
  Headless h;
  const RunResult r = h.Run([] {
    crt::Write("before");
    // The high word of the address is the segment and the low word the offset.
    pc::RunError(5, 0x00010002);
  });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.stdout_bytes, "Runtime error 005 at 0001:0002.\r\n");
  EXPECT_EQ(r.stderr_bytes, "");
  EXPECT_EQ(h.Row(1).substr(0, 7), "before ");  // the screen is left as it was
}

TEST(Headless, TheConsoleHasStartedInTheConfiguredMode) {
  // Modes 3 and 7 are taken as asked; 13h, a graphics mode, gives mode 3.
  for (auto [asked, mode] : {std::pair{3, 3}, std::pair{7, 7}, std::pair{0x13, 3}}) {
    Headless h(HeadlessOptions{static_cast<uint8_t>(asked), {}});
    uint16_t last_mode = 0;
    h.Run([&] { last_mode = crt::LastMode(); });
    EXPECT_EQ(h.machine().video_mode(), mode) << asked;
    EXPECT_EQ(last_mode, mode) << asked;
  }
}

TEST(Headless, RowsShowCodePage437AndAttributesAsHex) {
  Headless h;
  h.Run([] {
    crt::SetTextAttr(0x1E);
    crt::Write("\xC9\xCD\xBB\x01");
    // The offset is 2 * (1920 + 79) = 3998, the last cell of an 80x25 screen. The low byte of the
    // word is the character, 00h, and the high byte the attribute, 4Fh.
    pc::PokeW(pc::ColorSegment, 2 * (24 * 80 + 79), 0x4F00);
  });
  EXPECT_EQ(h.Row(1).substr(0, 13), "╔═╗☺ ");
  EXPECT_EQ(h.AttrRow(1).substr(0, 10), "1E1E1E1E07");
  EXPECT_EQ(h.Attr(80, 25), 0x4F);
  EXPECT_EQ(h.Char(80, 25), 0x00);
  EXPECT_EQ(h.Row(25).back(), ' ');  // 00h shows as a space
  EXPECT_EQ(h.Text().size(), 25u);
  EXPECT_EQ(h.Text()[0], h.Row(1));

  const std::string picture = h.Picture();
  EXPECT_NE(picture.find(h.Row(1)), std::string::npos);
  EXPECT_NE(picture.find(h.AttrRow(1)), std::string::npos);
  EXPECT_NE(picture.find(h.AttrRow(25)), std::string::npos);
}

TEST(Headless, TheCursorIsReportedFromOne) {
  Headless h;
  h.Run([] {
    crt::GotoXY(7, 9);
    pc::Registers r;
    r.set_ah(0x01);
    // Bit 5 of CH, in function 01h of the video interrupt, hides the cursor.
    r.set_ch(0x20);
    pc::Intr(0x10, r);
  });
  EXPECT_EQ(h.CursorX(), 7);
  EXPECT_EQ(h.CursorY(), 9);
  EXPECT_FALSE(h.CursorVisible());
}

TEST(Headless, TheRunWorksInItsOwnFolderWhichGoesWithTheHost) {
  std::filesystem::path dir;
  {
    Headless h;
    dir = h.dir();
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    h.WriteFile("vocab.lst", "cat\r\n");
    std::string first;
    h.Run([&] {
      pc::dos::Handle file;
      if (pc::dos::Open("VOCAB.LST", pc::dos::Access::ReadWrite, file) != 0) return;
      char bytes[3];
      uint32_t got = 0;
      pc::dos::Read(file, bytes, 3, got);
      first.assign(bytes, got);
      // Offset 5 is just past "cat\r\n", so the write extends the file.
      pc::dos::Seek(file, 5);
      uint32_t put = 0;
      pc::dos::Write(file, "dog\r\n", 5, put);
      pc::dos::Close(file);
    });
    EXPECT_EQ(first, "cat");
    EXPECT_EQ(h.ReadFile("vocab.lst"), "cat\r\ndog\r\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(Headless, AGivenFolderIsUsedAndKept) {
  const support::ScratchDir scratch("headless-given-");
  const std::filesystem::path& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  {
    Headless h(HeadlessOptions{3, dir});
    EXPECT_EQ(h.dir(), dir);
    h.WriteFile("f", "x");
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "f"));
}

}  // namespace
}  // namespace host
