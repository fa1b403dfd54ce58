// The e2e tests' driver: the built addwords in a pane of a tmux server of
// the test's own, typed into one key at a time as a person would, its screen
// and colours read back from capture-pane.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/renderer.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

constexpr int kPaneCols = 100;
constexpr int kPaneRows = 30;
// How long a wait for the program may take before the test fails: generous,
// so that a loaded machine or a sanitizer build does not fail a sound run.
constexpr auto kPatience = std::chrono::seconds(15);

struct Output {
  int status = -1;  // exit code, or -1 when the command could not run
  std::string out;
};

// Runs argv (looked up in PATH), stdin from /dev/null; gives its exit code
// and standard output. Standard error goes to the test's own.
inline Output Spawn(const std::vector<std::string>& argv, bool capture_stderr = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (capture_stderr) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  Output result;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
    result.out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  if (err != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A new folder in the temporary directory; empty on failure.
inline fs::path MakeScratch(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// --- the pane's picture, from capture-pane -e ---

struct Color {
  enum Kind { kDefault, kIndex, kRgb } kind = kDefault;
  uint32_t value = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Color& c) {
  if (c.kind == Color::kDefault) return os << "default";
  if (c.kind == Color::kIndex) return os << "index " << c.value;
  return os << "rgb " << std::hex << c.value << std::dec;
}

struct Cell {
  char32_t ch = ' ';
  Color fg, bg;
};

// The colour a PC colour is shown in on a 256-colour terminal.
inline Color Pc(uint8_t pc_color) {
  return {Color::kIndex, host::term::Xterm256For(pc_color)};
}

inline std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The glyph that tmux shows for a character of the vt100 line drawing set.
inline char32_t DecGraphic(char32_t c) {
  static constexpr std::string_view kNames = "`afgjklmnqtuvwx0~";
  static constexpr char32_t kGlyphs[] = {U'◆', U'▒', U'°', U'±', U'┘', U'┐', U'┌', U'└', U'┼',
                                         U'─', U'├', U'┤', U'┴', U'┬', U'│', U'█', U'·'};
  static_assert(std::size(kGlyphs) == kNames.size());
  const size_t i = c < 0x80 ? kNames.find(static_cast<char>(c)) : std::string_view::npos;
  return i == std::string_view::npos ? c : kGlyphs[i];
}

class Picture {
 public:
  // Parses capture-pane -p -e -N output: UTF-8 text with SGR sequences, whose
  // state carries on from one line to the next; line drawing comes between
  // SO and SI.
  explicit Picture(const std::string& captured) : cells_(kPaneRows, std::vector<Cell>(kPaneCols)) {
    Color fg, bg;
    int row = 0, col = 0;
    bool line_drawing = false;
    size_t i = 0;
    while (i < captured.size() && row < kPaneRows) {
      const unsigned char b = static_cast<unsigned char>(captured[i]);
      if (b == '\n') {
        ++row;
        col = 0;
        ++i;
      } else if (b == 0x0E || b == 0x0F) {
        line_drawing = b == 0x0E;
        ++i;
      } else if (b == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
        size_t end =
            captured.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
        if (end == std::string::npos) break;
        if (captured[end] == 'm') Sgr(captured.substr(i + 2, end - i - 2), fg, bg);
        i = end + 1;
      } else {
        char32_t cp = b;
        int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (more) cp = b & (0x3F >> more);
        ++i;
        for (; more > 0 && i < captured.size(); --more, ++i)
          cp = (cp << 6) | (static_cast<unsigned char>(captured[i]) & 0x3F);
        if (line_drawing) cp = DecGraphic(cp);
        if (col < kPaneCols) cells_[row][col] = {cp, fg, bg};
        ++col;
      }
    }
  }

  const Cell& At(int x, int y) const { return cells_[y - 1][x - 1]; }  // both from 1
  // Columns x1..x2 of row y as UTF-8.
  std::string Text(int y, int x1 = 1, int x2 = kPaneCols) const {
    std::string s;
    for (int x = x1; x <= x2; ++x) s += Utf8(At(x, y).ch);
    return s;
  }
  std::string Dump() const {
    std::string s;
    for (int y = 1; y <= kPaneRows; ++y) s += Text(y) + "|\n";
    return s;
  }

 private:
  static void Sgr(const std::string& params, Color& fg, Color& bg) {
    std::vector<int> p;
    std::stringstream ss(params);
    std::string part;
    while (std::getline(ss, part, ';')) p.push_back(part.empty() ? 0 : std::stoi(part));
    if (p.empty()) p.push_back(0);
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        fg = bg = {};
      } else if (v >= 30 && v <= 37) {
        fg = {Color::kIndex, static_cast<uint32_t>(v - 30)};
      } else if (v >= 90 && v <= 97) {
        fg = {Color::kIndex, static_cast<uint32_t>(v - 90 + 8)};
      } else if (v >= 40 && v <= 47) {
        bg = {Color::kIndex, static_cast<uint32_t>(v - 40)};
      } else if (v >= 100 && v <= 107) {
        bg = {Color::kIndex, static_cast<uint32_t>(v - 100 + 8)};
      } else if (v == 39) {
        fg = {};
      } else if (v == 49) {
        bg = {};
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? fg : bg) = {Color::kIndex, static_cast<uint32_t>(p[k + 2])};
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        (v == 38 ? fg : bg) = {
            Color::kRgb, static_cast<uint32_t>((p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4])};
        k += 4;
      }
    }
  }

  std::vector<std::vector<Cell>> cells_;
};

// --- one tmux server, one pane, one scratch folder per test ---

struct Cursor {
  int x = -1, y = -1;  // from 1
  bool visible = false;
};

class E2e : public testing::Test {
 protected:
  void SetUp() override {
    if (Spawn({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    dir_ = MakeScratch("addwords-e2e-");
    ASSERT_FALSE(dir_.empty());
    socket_ = dir_.filename().string();
    const bool has_tmux_entry = Spawn({"infocmp", "tmux-256color"}).status == 0;
    WriteFile(dir_ / "tmux.conf", std::string("set -g default-terminal ") +
                                      (has_tmux_entry ? "tmux-256color" : "screen-256color") +
                                      "\nset -g status off\nset -g history-limit 0\n"
                                      "set -g bell-action any\n"
                                      "set-hook -g alert-bell 'run-shell \"echo >> " +
                                      (dir_ / "bells").string() + "\"'\n");
  }

  void TearDown() override {
    if (started_) Tmux({"kill-server"});
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts addwords in the pane, in the scratch folder, on the given list
  // file (none: no vocab.lst), with the pane's TERM and locale for the program.
  void Start(std::optional<std::string> vocab, const std::string& term = "xterm-256color",
             const std::string& locale = "C.UTF-8") {
    Launch(std::move(vocab), term, locale);
    WaitScreen("the main screen",
               [](const Picture& p) { return p.Text(25).find("quit") != std::string::npos; });
  }

  // Starts it without waiting for the main screen.
  void Launch(std::optional<std::string> vocab, const std::string& term = "xterm-256color",
              const std::string& locale = "C.UTF-8") {
    Run run;
    run.vocab = std::move(vocab);
    run.term = term;
    run.locale = locale;
    Launch(run);
  }

  // How a run is started.
  struct Run {
    std::optional<std::string> vocab = "";  // vocab.lst's bytes; none: no vocab.lst
    std::string term = "xterm-256color";
    std::string locale = "C.UTF-8";
    std::vector<std::string> env;   // more of the program's environment, NAME=value each
    std::vector<std::string> args;  // the program's arguments
    int cols = kPaneCols, rows = kPaneRows;
    bool prompt = false;  // after the end the pane's shell writes "$ " as a prompt
    // The pane's shell runs the program as a job of its own, as an
    // interactive shell does. When the program stops, the shell records
    // `stty -g` (stty.stopped) and waits for a file "go" to bring it back
    // with fg.
    bool job_control = false;
  };
  void Launch(const Run& run) {
    if (run.vocab) WriteFile(dir_ / "vocab.lst", *run.vocab);
    // The pane records the terminal settings before and after, and the exit
    // code last, then idles so that the picture stays to be read. A watchdog
    // ends the server should the test be killed before its TearDown.
    std::string script;
    script += "cd '" + dir_.string() + "' || exit 1\n";
    script += "(sleep 600; tmux -L '" + socket_ + "' kill-server) >/dev/null 2>&1 &\n";
    script += "ulimit -c 0\n";
    if (run.job_control) script += "set -m\n";
    script += "stty -g > stty.before\n";
    script += "env -u COLORTERM TERM=" + run.term + " LC_ALL=" + run.locale;
    for (const std::string& e : run.env) script += " '" + e + "'";
    script += " sh -c 'echo $$ > addwords.pid; exec \"$0\" \"$@\"' '" ADDWORDS_EXE "'";
    for (const std::string& a : run.args) script += " '" + a + "'";
    script += "\ncode=$?\n";
    if (run.job_control) {
      script += "while [ \"$code\" = 148 ]; do\n";  // 128 + SIGTSTP: stopped
      script += "  stty -g > stty.tmp && mv stty.tmp stty.stopped\n";
      script += "  while [ ! -e go ]; do sleep 0.02; done; rm go\n";
      script += "  fg >/dev/null; code=$?\n";
      script += "done\n";
    }
    script += "stty -g > stty.after\n";
    script += "echo $code > rc.tmp && mv rc.tmp rc\n";
    if (run.prompt) script += "printf '$ '\n";
    script += "exec sleep 600\n";
    WriteFile(dir_ / "pane.sh", script);
    ASSERT_EQ(Spawn({"tmux", "-L", socket_, "-f", (dir_ / "tmux.conf").string(), "new-session",
                     "-d", "-s", "t", "-x", std::to_string(run.cols), "-y",
                     std::to_string(run.rows), "sh " + (dir_ / "pane.sh").string()})
                  .status,
              0);
    started_ = true;
  }

  // The program's process id, once it runs.
  pid_t ProgramPid() { return std::stoi(ReadFile(dir_ / "addwords.pid")); }
  // The pane's terminal device.
  std::string PaneTty() {
    std::string tty = Tmux({"display-message", "-p", "-t", "t", "#{pane_tty}"}).out;
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }

  Output Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return Spawn(args);
  }

  Picture Capture() { return Picture(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "t"}).out); }

  Cursor CursorNow() {
    const std::string s =
        Tmux({"display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y} #{cursor_flag}"}).out;
    Cursor c;
    int flag = 0;
    if (std::sscanf(s.c_str(), "%d %d %d", &c.x, &c.y, &flag) == 3) {
      ++c.x;
      ++c.y;
      c.visible = flag != 0;
    }
    return c;
  }

  // Polls the pane until `ok` holds; fails the test with the picture if it
  // does not within the patience.
  Picture WaitScreen(const std::string& what, const std::function<bool(const Picture&)>& ok) {
    // Once something has failed, later waits are short: the test is lost anyway.
    const auto deadline =
        std::chrono::steady_clock::now() + (HasFailure() ? std::chrono::seconds(1) : kPatience);
    for (;;) {
      Picture p = Capture();
      if (ok(p)) return p;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "waited in vain for " << what << "; the pane shows:\n" << p.Dump();
        return p;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Picture WaitText(int row, const std::string& text) {
    return WaitScreen("\"" + text + "\" on row " + std::to_string(row), [&](const Picture& p) {
      return p.Text(row).find(text) != std::string::npos;
    });
  }

  // Types each character as its own key and waits for it to be echoed at
  // the cursor on `row`.
  void TypeEchoed(const std::string& text, int row) {
    const Cursor c = CursorNow();
    std::string expect = Capture().Text(row, 1, c.y == row ? c.x - 1 : 0);
    for (char ch : text) {
      Tmux({"send-keys", "-t", "t", "-l", std::string(1, ch)});
      expect += ch;
      WaitText(row, expect);
      if (HasFailure()) return;
    }
  }
  void Keys(const std::string& key) { Tmux({"send-keys", "-t", "t", key}); }

  // Waits for the program's end; gives its exit code.
  int WaitExit() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists(dir_ / "rc")) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "addwords did not end; the pane shows:\n" << Capture().Dump();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::stoi(ReadFile(dir_ / "rc"));
  }

  // A pane flag such as keypad_cursor_flag, 0 or 1.
  int PaneFlag(const std::string& name) {
    return std::atoi(Tmux({"display-message", "-p", "-t", "t", "#{" + name + "}"}).out.c_str());
  }

  // After an end: the terminal's settings as before, its modes off, the
  // cursor shown.
  void ExpectTerminalGivenBack() {
    const std::string before = ReadFile(dir_ / "stty.before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadFile(dir_ / "stty.after"), before);
    EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 0);
    EXPECT_EQ(PaneFlag("keypad_flag"), 0);
    EXPECT_EQ(PaneFlag("cursor_flag"), 1);
  }

  // How often the terminal's bell has rung.
  int Rings() {
    const std::string bells = ReadFile(dir_ / "bells");
    return static_cast<int>(std::count(bells.begin(), bells.end(), '\n'));
  }

  // Enters one word and its definition at the word editor.
  void EnterEntry(int row, const std::string& word, const std::string& definition) {
    TypeEchoed(word, row);
    Keys("Enter");
    WaitText(row + 1, "Definition:");
    TypeEchoed(definition, row + 1);
    Keys("Enter");
    WaitText(row + 3, "Word:");
  }

  static std::string Line(const std::string& word, const std::string& definition) {
    return word + std::string(25 - word.size(), ' ') + definition + "\r\n";
  }

  fs::path dir_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace e2e
