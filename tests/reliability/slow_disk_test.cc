// A slow disk under the terminal host: the file layer's slowness seam holds
// the load's first read of the disk and the save's flush to the disk until
// the test has looked at the terminal. What the terminal shows meanwhile is
// the picture of the moment: the main screen during the load, the saving
// notice during the save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "../host/terminal/vt_model.h"
#include "entry/entry.h"
#include "host/headless/headless.h"
#include "host/terminal/terminal.h"
#include "pc/crt.h"
#include "pc/machine.h"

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
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::close(told[0]);
      ::close(go[1]);
      ::_exit(Child(dir, told[1], go[0]));
    }
    ::close(told[1]);
    ::close(go[0]);
    told_ = told[0];
    go_ = go[1];
  }
  ~SlowDiskRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, told_, go_})
      if (fd >= 0) ::close(fd);
  }

  bool started() const { return pid_ > 0; }
  // What the child said next, "" when it ended.
  std::string Told() {
    std::string line;
    char c;
    for (;;) {
      pollfd fds[2] = {{told_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (::poll(fds, 2, 10000) <= 0) return line;
      if (fds[1].revents != 0) Drain(0);  // the terminal must never block the child
      if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
      if (::read(told_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }
  void Go() { ASSERT_EQ(::write(go_, "!", 1), 1); }
  // Reads what the terminal got until nothing came for `quiet_ms`.
  void Drain(int quiet_ms) {
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) return;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  // Reads what the terminal got until row y shows `text`; false after 10 s.
  bool WaitFor(int y, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Row(y).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Drain(50);
    }
    return true;
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int Wait() {
    Drain(100);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Row y (from 1) as the terminal shows it.
  std::string Row(int y) const { return screen_.Row(y - 1); }

 private:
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

  pid_t pid_ = -1;
  int master_ = -1, told_ = -1, go_ = -1;
  VtModel screen_;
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
