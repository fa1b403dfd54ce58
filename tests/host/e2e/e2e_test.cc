// The built addwords in a real terminal: each test starts its own tmux
// server with one 100x30 pane, types into it one key at a time as a person
// would, waits for the echo, and reads the screen and its colours back.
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

namespace {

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
Output Spawn(const std::vector<std::string>& argv, bool capture_stderr = false) {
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A new folder in the temporary directory; empty on failure.
fs::path MakeScratch(const std::string& prefix) {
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
std::ostream& operator<<(std::ostream& os, const Color& c) {
  if (c.kind == Color::kDefault) return os << "default";
  if (c.kind == Color::kIndex) return os << "index " << c.value;
  return os << "rgb " << std::hex << c.value << std::dec;
}

struct Cell {
  char32_t ch = ' ';
  Color fg, bg;
};

// The colour a PC colour is shown in on a 256-colour terminal.
Color Pc(uint8_t pc_color) {
  return {Color::kIndex, host::term::Xterm256For(pc_color)};
}

std::string Utf8(char32_t c) {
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
char32_t DecGraphic(char32_t c) {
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
    if (vocab) WriteFile(dir_ / "vocab.lst", *vocab);
    // The pane records the terminal settings before and after, and the exit
    // code last, then idles so that the picture stays to be read. A watchdog
    // ends the server should the test be killed before its TearDown.
    std::string script;
    script += "cd '" + dir_.string() + "' || exit 1\n";
    script += "(sleep 600; tmux -L '" + socket_ + "' kill-server) >/dev/null 2>&1 &\n";
    script += "ulimit -c 0\n";
    script += "stty -g > stty.before\n";
    script += "env -u COLORTERM TERM=" + term + " LC_ALL=" + locale +
              " sh -c 'echo $$ > addwords.pid; exec \"$0\"' '" ADDWORDS_EXE "'\n";
    script += "code=$?\n";
    script += "stty -g > stty.after\n";
    script += "echo $code > rc.tmp && mv rc.tmp rc\n";
    script += "exec sleep 600\n";
    WriteFile(dir_ / "pane.sh", script);
    ASSERT_EQ(Spawn({"tmux", "-L", socket_, "-f", (dir_ / "tmux.conf").string(), "new-session",
                     "-d", "-s", "t", "-x", std::to_string(kPaneCols), "-y",
                     std::to_string(kPaneRows), "sh " + (dir_ / "pane.sh").string()})
                  .status,
              0);
    started_ = true;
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

TEST_F(E2e, StartsOnAnEmptyListWithTheMainScreenInItsColours) {
  Start("");
  const Picture p = WaitText(2, "Word:");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.Text(25, 1, 28), "  F1 help  F2 save  ESC quit");
  EXPECT_EQ(p.Text(2, 1, 7), "Word:  ");
  // (Blanks that the renderer erased instead of writing do not read back
  // from tmux, so these are written cells.)
  for (int x : {1, 26, 53}) EXPECT_EQ(p.At(x, 1).bg, Pc(3)) << "title bar, column " << x;
  for (int x : {1, 3, 28}) EXPECT_EQ(p.At(x, 25).bg, Pc(3)) << "key bar, column " << x;
  EXPECT_EQ(p.At(26, 1).fg, Pc(0));
  EXPECT_EQ(p.At(3, 25).fg, Pc(4)) << "F1 in red";
  EXPECT_EQ(p.At(6, 25).fg, Pc(0)) << "help in black";
  EXPECT_EQ(p.At(1, 2).fg, Pc(15)) << "the prompt in white";
  EXPECT_EQ(p.At(1, 2).bg, Pc(1)) << "the work window's blue";
  // The rest of the larger terminal stays blank in its own colours.
  for (int y : {1, 25, 30}) {
    EXPECT_EQ(p.Text(y, 81, 100), std::string(20, ' ')) << "row " << y;
    EXPECT_EQ(p.At(90, y).bg, Color{}) << "row " << y;
  }
  EXPECT_EQ(p.Text(26), std::string(kPaneCols, ' '));
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 8);
  EXPECT_EQ(c.y, 2);
  EXPECT_TRUE(c.visible);
  // Keypad transmit is on, since the keys are read in its forms; no mouse.
  EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 1);
  EXPECT_EQ(PaneFlag("mouse_any_flag"), 0);
  EXPECT_EQ(Rings(), 0);
}

TEST_F(E2e, StartsUnderThePanesOwnTerminalType) {
  Start("", Spawn({"infocmp", "tmux-256color"}).status == 0 ? "tmux-256color" : "screen-256color");
  const Picture p = WaitText(2, "Word:");
  EXPECT_EQ(p.At(1, 1).bg, Pc(3));
  // Without back colour erase the blanks are written, so they read back.
  for (int y : {2, 13, 24}) EXPECT_EQ(p.At(40, y).bg, Pc(1)) << "work window, row " << y;
  TypeEchoed("ox", 2);
  Keys("F1");
  WaitText(6, "HELP");
}

TEST_F(E2e, SavesATypedEntryAndLeavesAClearedTerminal) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "cat", "a small animal");
  Keys("F2");
  WaitText(12, "Exit Program Now ?");
  Keys("y");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("cat", "a small animal"));
  const Picture p = Capture();
  for (int y = 1; y <= kPaneRows; ++y)
    EXPECT_EQ(p.Text(y), std::string(kPaneCols, ' ')) << "row " << y;
  EXPECT_EQ(p.At(1, 1).bg, Color{});
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 1);
  EXPECT_TRUE(c.visible);
  ExpectTerminalGivenBack();
}

TEST_F(E2e, RefusesAWordAlreadyInTheList) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  TypeEchoed("DOG", 2);
  Keys("Enter");
  const Picture p = WaitText(3, "Already Present at Line #1...Please Try Another!");
  EXPECT_EQ(p.At(20, 3).fg, Pc(3)) << "the notice in cyan";
}

TEST_F(E2e, RingsTheBellOnceForEachErrorBell) {
  // Two matches: two error bells of two tones each.
  Start(Line("dog", "one") + Line("dog", "two"));
  WaitText(2, "Word:");
  TypeEchoed("dog", 2);
  Keys("Enter");
  WaitText(5, "Word:");
  WaitScreen("two rings", [&](const Picture&) { return Rings() >= 2; });
  // A later picture: a third ring would have come long before it.
  Keys("F1");
  WaitText(6, "HELP");
  EXPECT_EQ(Rings(), 2);
}

TEST_F(E2e, HelpPanelHidesTheCursorAndGivesTheScreenBack) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("ab", 2);
  Keys("F1");
  Picture p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(5, 20, 22), "╔══");
  EXPECT_EQ(p.At(20, 5).fg, Pc(4));
  EXPECT_EQ(p.At(20, 5).bg, Pc(0));
  EXPECT_EQ(p.Text(9, 21, 58), " Each word is limited to 25 characters");
  EXPECT_EQ(p.At(30, 9).fg, Pc(5));
  EXPECT_EQ(p.Text(20, 58, 60), "══╝");
  EXPECT_FALSE(CursorNow().visible);

  Keys("x");  // closes the panel and is not typed
  p = WaitScreen("the help panel gone",
                 [](const Picture& q) { return q.Text(6).find("HELP") == std::string::npos; });
  EXPECT_EQ(p.Text(2, 1, 10), "Word:  ab ");
  EXPECT_EQ(p.Text(5), std::string(80, ' ') + std::string(20, ' '));
  EXPECT_EQ(p.At(8, 2).bg, Pc(1));
  const Cursor c = CursorNow();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 2);
  TypeEchoed("c", 2);
}

// Shift+F6 gives the scan code of "Y": it answers both questions with yes.
struct YesKey {
  const char* name;
  std::vector<std::string> send_keys_args;
};
std::ostream& operator<<(std::ostream& os, const YesKey& k) {
  return os << k.name;
}

class E2eYesKey : public E2e, public testing::WithParamInterface<YesKey> {};

TEST_P(E2eYesKey, ModifiedFunctionKeyAnswersTheQuestionsWithYes) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "owl", "a night bird");
  auto press = [&] {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    for (const std::string& a : GetParam().send_keys_args) args.push_back(a);
    Tmux(args);
  };
  Keys("Escape");
  WaitText(12, "Save Words Before Exit ?");
  press();
  WaitText(12, "Exit Program Now ?");
  press();
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("owl", "a night bird"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eYesKey,
                         testing::Values(YesKey{"tmux key name", {"S-F6"}},
                                         YesKey{"xterm bytes",
                                                {"-H", "1b", "5b", "31", "37", "3b", "32", "7e"}}),
                         [](const testing::TestParamInfo<YesKey>& info) {
                           return info.index == 0 ? std::string("KeyName")
                                                  : std::string("RawBytes");
                         });

// Ctrl+C typed, or an interrupt signal from outside, is Ctrl+Break.
struct BreakWay {
  const char* name;
  bool signal;
};
std::ostream& operator<<(std::ostream& os, const BreakWay& w) {
  return os << w.name;
}

class E2eBreak : public E2e, public testing::WithParamInterface<BreakWay> {};

TEST_P(E2eBreak, EndsWithExitCode255AndLeavesThePicture) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  TypeEchoed("do", 2);
  if (GetParam().signal) {
    ASSERT_EQ(kill(std::stoi(ReadFile(dir_ / "addwords.pid")), SIGINT), 0);
  } else {
    Keys("C-c");
  }
  EXPECT_EQ(WaitExit(), 255);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 11), "Word:  do^C");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 1) << "after ^C and its line end";
  EXPECT_EQ(c.y, 3);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("dog", "barks"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eBreak,
                         testing::Values(BreakWay{"CtrlC", false}, BreakWay{"SIGINT", true}),
                         [](const testing::TestParamInfo<BreakWay>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(E2e, RunsInMonochromeOnATerminalWithoutColours) {
  Start("", "vt100");
  Picture p = WaitText(2, "Word:");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  Keys("F1");
  p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(5, 20, 21), "╔═");
  for (int y = 1; y <= 25 && !HasFailure(); ++y) {
    for (int x = 1; x <= 80 && !HasFailure(); ++x) {
      EXPECT_EQ(p.At(x, y).fg, Color{}) << "column " << x << ", row " << y;
      EXPECT_EQ(p.At(x, y).bg, Color{}) << "column " << x << ", row " << y;
    }
  }
}

// (The FreeBSD console's entry names line drawing characters but no way to
// switch to them.)
TEST_F(E2e, ShowsReadableStandInsOutsideAUtf8LocaleWithoutLineDrawing) {
  Start("", "cons25", "C");
  WaitText(2, "Word:");
  Keys("F1");
  const Picture p = WaitText(6, "HELP");
  EXPECT_EQ(p.Text(5, 20, 22), "+--");
  EXPECT_EQ(p.Text(7, 20, 22), "|--");
  EXPECT_EQ(p.At(20, 5).fg, (Color{Color::kIndex, 1})) << "still in colour: red of 8";
  for (int y = 1; y <= 25 && !HasFailure(); ++y) {
    for (int x = 1; x <= 80 && !HasFailure(); ++x)
      EXPECT_LT(p.At(x, y).ch, 0x80u) << "column " << x << ", row " << y;
  }
}

TEST_F(E2e, CtrlLRepaintsAWipedTerminal) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("ant", 2);
  Tmux({"send-keys", "-R", "-t", "t"});  // resets the pane: blank, modes off
  WaitScreen("a blank pane",
             [](const Picture& q) { return q.Text(1) == std::string(kPaneCols, ' '); });
  Keys("C-l");
  const Picture p = WaitText(1, "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.Text(2, 1, 10), "Word:  ant");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 1);
  const Cursor c = CursorNow();
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.y, 2);
}

TEST_F(E2e, RunTimeErrorReportIsWrittenAtTheCursorAndLostEntriesAfterIt) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "bee", "it buzzes");
  fs::remove(dir_ / "vocab.lst");  // the save cannot open it: error 2
  Keys("F2");
  EXPECT_EQ(WaitExit(), 2);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(5, 1, 28), "Word:  Runtime error 002 at ");
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  // The lost entry goes to standard error once the terminal is given back:
  // on a line of its own below the picture, and the shell's prompt after it.
  EXPECT_EQ(p.Text(6), std::string(kPaneCols, ' '));
  EXPECT_EQ(p.Text(26, 1, 34), Line("bee", "it buzzes").substr(0, 34));
  EXPECT_EQ(CursorNow().y, 27);
  ExpectTerminalGivenBack();
}

TEST_F(E2e, MissingListLeavesTheNotFoundPictureAfterTheEnd) {
  Start(std::nullopt);
  EXPECT_EQ(WaitExit(), 0);
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 39), " VOCAB.LST not found...Program aborted.");
  EXPECT_EQ(p.At(2, 2).fg, Pc(15));
  EXPECT_EQ(p.At(2, 2).bg, Pc(1));
  EXPECT_EQ(p.Text(1, 26, 53), "DR. NOLK'S ADD WORDS UTILITY");
  EXPECT_EQ(p.Text(25, 21, 28), "ESC quit");
  EXPECT_FALSE(fs::exists(dir_ / "vocab.lst")) << "no list file is created";
  ExpectTerminalGivenBack();
}

TEST_F(E2e, PastedWordAndDefinitionEnterWhole) {
  Start("");
  WaitText(2, "Word:");
  // Pasted as a terminal pastes: bracketed, since the program asked for it.
  Tmux({"set-buffer", "-b", "p", "horse\rlarge animal\r"});
  Tmux({"paste-buffer", "-p", "-b", "p", "-t", "t"});
  WaitText(5, "Word:");
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 12), "Word:  horse");
  EXPECT_EQ(p.Text(3, 1, 25), "Definition:  large animal");
  Keys("F2");
  WaitText(12, "Exit Program Now ?");
  Keys("Y");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("horse", "large animal"));
}

// Keys that reach the program in one piece while it waits (quick typing over
// a slow connection) are not taken for keys pressed while it was busy.
TEST_F(E2e, KeysThatArriveTogetherAllEnter) {
  Start("");
  WaitText(2, "Word:");
  Tmux({"send-keys", "-t", "t", "-l", "owl"});
  Keys("Enter");
  WaitText(3, "Definition:");
  Tmux({"send-keys", "-t", "t", "-l", "a night bird"});
  Keys("Enter");
  WaitText(5, "Word:");
  const Picture p = Capture();
  EXPECT_EQ(p.Text(2, 1, 10), "Word:  owl");
  EXPECT_EQ(p.Text(3, 1, 25), "Definition:  a night bird");
}

TEST_F(E2e, TooSmallTerminalShowsANoticeUntilItGrowsAgain) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("elk", 2);
  Tmux({"resize-window", "-t", "t", "-x", "60", "-y", "20"});
  WaitScreen("the title gone",
             [](const Picture& q) { return q.Text(1).find("NOLK") == std::string::npos; });
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(kPaneCols), "-y",
        std::to_string(kPaneRows)});
  const Picture p = WaitText(1, "DR. NOLK'S ADD WORDS UTILITY");
  WaitText(2, "Word:  elk");
  EXPECT_EQ(p.At(1, 25).bg, Pc(3));
  TypeEchoed("s", 2);
}

// A hangup or termination signal keeps what was typed.
struct EndSignal {
  const char* name;
  int signo;
};
std::ostream& operator<<(std::ostream& os, const EndSignal& s) {
  return os << s.name;
}

class E2eSignal : public E2e, public testing::WithParamInterface<EndSignal> {};

TEST_P(E2eSignal, AppendsPendingEntriesAndEnds) {
  Start(Line("dog", "barks"));
  WaitText(2, "Word:");
  EnterEntry(2, "emu", "a big bird");
  const pid_t pid = std::stoi(ReadFile(dir_ / "addwords.pid"));
  ASSERT_EQ(kill(pid, GetParam().signo), 0);
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo);
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), Line("dog", "barks") + Line("emu", "a big bird"));
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eSignal,
                         testing::Values(EndSignal{"SIGTERM", SIGTERM}, EndSignal{"SIGHUP", SIGHUP},
                                         EndSignal{"SIGQUIT", SIGQUIT}),
                         [](const testing::TestParamInfo<EndSignal>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(E2e, ClosingTheWindowKeepsWhatWasTyped) {
  Start("");
  WaitText(2, "Word:");
  EnterEntry(2, "gnu", "an antelope");
  Tmux({"kill-server"});  // the window and its terminal are gone
  started_ = false;
  const std::string want = Line("gnu", "an antelope");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (ReadFile(dir_ / "vocab.lst") != want && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadFile(dir_ / "vocab.lst"), want);
}

// A crash gives the terminal back before the process dies of it.
class E2eCrash : public E2e, public testing::WithParamInterface<EndSignal> {};

TEST_P(E2eCrash, GivesTheTerminalBack) {
  Start("");
  WaitText(2, "Word:");
  TypeEchoed("yak", 2);
  const pid_t pid = std::stoi(ReadFile(dir_ / "addwords.pid"));
  ASSERT_EQ(kill(pid, GetParam().signo), 0);
  EXPECT_EQ(WaitExit(), 128 + GetParam().signo) << "ended by the signal itself";
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eCrash,
                         testing::Values(EndSignal{"SIGSEGV", SIGSEGV},
                                         EndSignal{"SIGABRT", SIGABRT}),
                         [](const testing::TestParamInfo<EndSignal>& info) {
                           return std::string(info.param.name);
                         });

// The command line, without a terminal.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  const char* says;  // part of what it writes
};
std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
  return os << c.name;
}

class CommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, AnswersAsALinuxProgram) {
  std::vector<std::string> argv = {ADDWORDS_EXE};
  for (const std::string& a : GetParam().args) argv.push_back(a);
  const Output o = Spawn(argv, /*capture_stderr=*/true);
  EXPECT_EQ(o.status, GetParam().exit_code);
  EXPECT_NE(o.out.find(GetParam().says), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(CommandCase{"help", {"--help"}, 0, "Usage: addwords [OPTION]... [FILE]\n"},
                    CommandCase{"version", {"--version"}, 0, "addwords " ADDWORDS_VERSION "\n"},
                    CommandCase{"unknown option",
                                {"-x"},
                                2,
                                "addwords: invalid option -- 'x'\n"
                                "Try 'addwords --help' for more information.\n"},
                    CommandCase{"extra argument",
                                {"list", "more"},
                                2,
                                "addwords: extra operand 'more'\n"
                                "Try 'addwords --help' for more information.\n"},
                    CommandCase{"no terminal", {}, 1, "terminal"}),
    [](const testing::TestParamInfo<CommandCase>& info) {
      return "case" + std::to_string(info.index);
    });

// A terminal type that is unknown, or cannot address the cursor.
struct BadTerm {
  const char* term;
  const char* says;
};
std::ostream& operator<<(std::ostream& os, const BadTerm& t) {
  return os << t.term;
}

class E2eBadTerm : public E2e, public testing::WithParamInterface<BadTerm> {};

TEST_P(E2eBadTerm, SaysSoAndEndsWithExitCode1) {
  Launch("", GetParam().term);
  EXPECT_EQ(WaitExit(), 1);
  const Picture p = Capture();
  EXPECT_NE(p.Text(1).find(GetParam().says), std::string::npos) << p.Dump();
  EXPECT_EQ(ReadFile(dir_ / "stty.after"), ReadFile(dir_ / "stty.before"));
}

INSTANTIATE_TEST_SUITE_P(Terms, E2eBadTerm,
                         testing::Values(BadTerm{"no-such-terminal", "is unknown"},
                                         BadTerm{"dumb", "cannot address the cursor"}),
                         [](const testing::TestParamInfo<BadTerm>& info) {
                           return info.index == 0 ? std::string("Unknown")
                                                  : std::string("NoCursorAddress");
                         });

TEST(CommandLineFiles, AnOptionTouchesNoFile) {
  const fs::path dir = MakeScratch("addwords-cli-");
  ASSERT_FALSE(dir.empty());
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  Spawn({ADDWORDS_EXE, "--bogus"}, true);
  Spawn({ADDWORDS_EXE}, true);
  fs::current_path(old);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
