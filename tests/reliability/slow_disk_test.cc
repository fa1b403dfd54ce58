// A slow disk under the terminal host: the file layer's slowness seam holds
// the load's first read of the disk and the save's flush to the disk until
// the test has looked at the terminal. What the terminal shows meanwhile is
// the picture of the moment: the main screen during the load, the saving
// notice during the save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "../host/terminal/vt_model.h"
#include "entry/entry.h"
#include "host/headless/headless.h"
#include "host/terminal/terminal.h"
#include "pc/crt.h"
#include "pc/machine.h"
#include "tests/support/process.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using host::term::testing_vt::VtModel;

// The program on the terminal host in a child process on a pseudo-terminal
// of 80x25. The child says "load" and "sync" on a pipe when the file layer
// is about to read the list from the disk and to flush a save to it, and
// waits there for a byte from the test.
class SlowDiskRun {
 public:
  explicit SlowDiskRun(const fs::path& dir) {
    int told[2], go[2];
    if (::pipe(told) != 0 || ::pipe(go) != 0) return;
    pty_.emplace([dir, told, go] {
      ::close(told[0]);
      ::close(go[1]);
      ::_exit(Child(dir, told[1], go[0]));
    });
    ::close(told[1]);
    ::close(go[0]);
    told_ = told[0];
    go_ = go[1];
  }
  ~SlowDiskRun() {
    pty_.reset();
    for (int fd : {told_, go_})
      if (fd >= 0) ::close(fd);
  }

  bool started() const { return pty_ && pty_->pid() > 0; }
  // What the child said next, "" when it ended; the terminal is read
  // meanwhile, so that the child never blocks on it.
  std::string Told() {
    std::string line;
    for (int waits = 0; waits < 1000; ++waits) {
      pollfd p{told_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) {
        pty_->ReadUntil(support::Clock::now());
        continue;
      }
      char c;
      if (::read(told_, &c, 1) != 1 || c == '\n') return line;
      line += c;
      waits = 0;
    }
    return line;
  }
  void Go() { ASSERT_EQ(::write(go_, "!", 1), 1); }
  // Reads what the terminal got until nothing came for `quiet_ms`.
  void Drain(int quiet_ms) {
    pty_->ReadUntilQuiet(std::chrono::milliseconds(quiet_ms), nullptr,
                         std::chrono::milliseconds(quiet_ms * 4));
    Feed();
  }
  // Reads what the terminal got until row y shows `text`; false after 10 s.
  bool WaitFor(int y, std::string_view text) {
    const auto deadline = support::Clock::now() + std::chrono::seconds(10);
    while (Row(y).find(text) == std::string::npos) {
      if (support::Clock::now() > deadline) return false;
      pty_->ReadUntil(support::Clock::now() + std::chrono::milliseconds(20));
      Feed();
    }
    return true;
  }
  void Send(std::string_view bytes) { pty_->Send(bytes); }
  int Wait() {
    Drain(100);
    return pty_->Wait();
  }
  // Row y (from 1) as the terminal shows it.
  std::string Row(int y) const { return screen_.Row(y - 1); }

 private:
  void Feed() {
    const std::string& out = pty_->output();
    screen_.Feed(std::string_view(out).substr(fed_));
    fed_ = out.size();
  }

  static int Child(const fs::path& dir, int told, int go) {
    ::setenv("TERM", "xterm", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::string why;
    auto terminal = host::term::TerminalHost::Open(&why);
    if (!terminal) return 10;
    pc::MachineConfig config;
    config.initial_mode = terminal->initial_mode();
    config.current_dir = dir;
    pc::Machine machine(*terminal, config);
    pc::ScopedMachine current(machine);
    if (!terminal->Start(machine)) return 11;
    bool load_held = false, sync_held = false;
    auto hold = [&](const char* what) {
      const std::string line = std::string(what) + "\n";
      char byte;
      if (::write(told, line.data(), line.size()) < 0 || ::read(go, &byte, 1) != 1) ::_exit(12);
    };
    machine.set_file_slow_hook([&](pc::FileOp op) {
      if (op == pc::FileOp::Read && !load_held) {
        load_held = true;
        hold("load");
      } else if (op == pc::FileOp::Sync && !sync_held) {
        sync_held = true;
        hold("sync");
      }
    });
    int code = 0;
    pc::EndKind kind = pc::EndKind::kExit;
    try {
      pc::crt::Startup();
      entry::Program program;
      entry::StartUp(program);
    } catch (const pc::ProgramEnd& end) {
      code = end.exit_code;
      kind = end.kind;
    }
    terminal->Finish(kind);
    return code;
  }

  std::optional<support::Pty> pty_;
  int told_ = -1, go_ = -1;
  VtModel screen_;
  size_t fed_ = 0;
};

TEST(SlowDisk, TheTerminalShowsTheMainScreenDuringTheLoadAndTheSavingNoticeDuringTheSave) {
  host::Headless folder;
  folder.WriteFile("vocab.lst", "apple                    a fruit\r\n");
  SlowDiskRun run(folder.dir());
  ASSERT_TRUE(run.started());

  ASSERT_EQ(run.Told(), "load");
  run.Drain(200);
  EXPECT_NE(run.Row(1).find("DR. NOLK'S ADD WORDS UTILITY"), std::string::npos) << run.Row(1);
  EXPECT_NE(run.Row(25).find("F2 save"), std::string::npos) << run.Row(25);
  run.Go();

  // Keys typed before the program waits for them are flushed, as on the PC.
  ASSERT_TRUE(run.WaitFor(2, "Word:")) << run.Row(2);
  // Esc, then Y to the question whether to save first: the saving notice.
  run.Send("cat\ra small animal\r");
  ASSERT_TRUE(run.WaitFor(5, "Word:")) << run.Row(5);
  run.Send("\x1b");
  ASSERT_TRUE(run.WaitFor(12, "Save Words Before Exit ?")) << run.Row(12);
  run.Send("Y");
  ASSERT_EQ(run.Told(), "sync");
  run.Drain(200);
  EXPECT_NE(run.Row(12).find("Saving New Words to File"), std::string::npos) << run.Row(12);
  run.Go();

  ASSERT_TRUE(run.WaitFor(12, "Exit Program Now ?")) << run.Row(12);
  run.Send("Y");
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(folder.ReadFile("vocab.lst"),
            "apple                    a fruit\r\ncat                      a small animal\r\n");
}

}  // namespace
}  // namespace reliability
