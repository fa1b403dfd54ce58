// The built addwords in a pseudo-terminal of 80x25: started in a folder,
// fed bytes as a terminal would send them, its output drained so that it
// never blocks, and ended or killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace reliability {

// The keys of an xterm, and its bracketed paste.
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

class PtyRun {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `exe` in `dir` with TERM=xterm; pid() < 0 when that failed.
  PtyRun(const std::string& exe, const std::filesystem::path& dir) {
    // Everything the child needs is made before the fork.
    const std::string dir_s = dir.string();
    std::vector<std::string> env_s = {"TERM=xterm", "LANG=C", "HOME=" + dir_s,
                                      "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (std::string& e : env_s) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(dir_s.c_str()) != 0) ::_exit(126);
      ::execve(exe.c_str(), argv, env.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (master_ >= 0) ::close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads what the program wrote until `deadline`, or until `needle` shows
  // up in it (after `from`). True when it did.
  bool ReadUntil(Clock::time_point deadline, std::string_view needle = {}, size_t from = 0) {
    for (;;) {
      if (!needle.empty() && output_.find(needle, from) != std::string::npos) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      const int timeout_ms = static_cast<int>((left.count() + 999) / 1000);
      if (::poll(&p, 1, timeout_ms) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        continue;
      } else {
        // The program is gone (EIO once the last slave closes).
        if (!needle.empty()) return output_.find(needle, from) != std::string::npos;
        std::this_thread::sleep_until(deadline);
        return false;
      }
    }
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        ReadUntil(Clock::now() + std::chrono::milliseconds(1));
      } else {
        return;
      }
    }
  }

  // Whether the program has ended, without waiting.
  bool Ended() {
    if (reaped_) return true;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }
  // Waits for the end; the wait status.
  int Wait() {
    if (!reaped_ && ::waitpid(pid_, &status_, 0) == pid_) reaped_ = true;
    return status_;
  }
  void Kill(int signo) {
    if (!reaped_) ::kill(pid_, signo);
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string output_;
};

}  // namespace reliability
