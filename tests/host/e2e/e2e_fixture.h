// The e2e tests' driver: the built addwords in a pane of a tmux server of
// the test's own, typed into one key at a time as a person would, its screen
// and colours read back from capture-pane.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/renderer.h"
#include "tests/support/cases.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace e2e {

namespace fs = std::filesystem;
using support::ReadBytes;

constexpr int kPaneCols = 100;
constexpr int kPaneRows = 30;
// How long a wait for the program may take before the test fails: generous,
// so that a loaded machine or a sanitizer build does not fail a sound run.
constexpr auto kPatience = std::chrono::seconds(15);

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
  bool bold = false, reverse = false;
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
  explicit Picture(const std::string& captured)
      : cells_(std::max<size_t>(kPaneRows, std::count(captured.begin(), captured.end(), '\n')),
               std::vector<Cell>(kPaneCols)) {
    const int rows = static_cast<int>(cells_.size());
    Cell pen;
    int row = 0, col = 0;
    bool line_drawing = false;
    size_t i = 0;
    while (i < captured.size() && row < rows) {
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
        if (captured[end] == 'm') Sgr(captured.substr(i + 2, end - i - 2), pen);
        i = end + 1;
      } else {
        char32_t cp = b;
        int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (more) cp = b & (0x3F >> more);
        ++i;
        for (; more > 0 && i < captured.size(); --more, ++i)
          cp = (cp << 6) | (static_cast<unsigned char>(captured[i]) & 0x3F);
        if (line_drawing) cp = DecGraphic(cp);
        if (col < kPaneCols) {
          cells_[row][col] = pen;
          cells_[row][col].ch = cp;
        }
        ++col;
      }
    }
  }

  const Cell& At(int x, int y) const { return cells_[y - 1][x - 1]; }  // both from 1
  int rows() const { return static_cast<int>(cells_.size()); }
  // Columns x1..x2 of row y as UTF-8.
  std::string Text(int y, int x1 = 1, int x2 = kPaneCols) const {
    std::string s;
    for (int x = x1; x <= x2; ++x) s += Utf8(At(x, y).ch);
    return s;
  }
  std::string Dump() const {
    std::string s;
    for (int y = 1; y <= rows(); ++y) s += Text(y) + "|\n";
    return s;
  }

 private:
  static void Sgr(const std::string& params, Cell& pen) {
    Color& fg = pen.fg;
    Color& bg = pen.bg;
    std::vector<int> p;
    std::stringstream ss(params);
    std::string part;
    while (std::getline(ss, part, ';')) p.push_back(part.empty() ? 0 : std::stoi(part));
    if (p.empty()) p.push_back(0);
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        pen = {};
      } else if (v == 1 || v == 22) {
        pen.bold = v == 1;
      } else if (v == 7 || v == 27) {
        pen.reverse = v == 7;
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

// One line of the list file as the program writes it: the word in 25
// columns, the definition, CR LF.
inline std::string Line(const std::string& word, const std::string& definition) {
  return word + std::string(25 - word.size(), ' ') + definition + "\r\n";
}

class E2e : public testing::Test {
 protected:
  void SetUp() override {
    if (!support::TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir_.path().empty());
    const bool has_tmux_entry = support::Run({"infocmp", "tmux-256color"}).status == 0;
    pane_.emplace(dir_.path(), std::string("set -g default-terminal ") +
                                   (has_tmux_entry ? "tmux-256color" : "screen-256color") +
                                   "\nset -g bell-action any\n"
                                   "set-hook -g alert-bell 'run-shell \"echo >> " +
                                   (dir_ / "bells").string() + "\"'\n");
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
    std::vector<std::string> env;  // more of the program's environment, NAME=value each
    int cols = kPaneCols, rows = kPaneRows;
    support::PaneProgram how;  // its arguments, a prompt after it, job control
  };
  void Launch(const Run& run) {
    if (run.vocab) {
      ASSERT_TRUE(support::WriteBytes(dir_ / "vocab.lst", *run.vocab));
    }
    std::vector<std::string> env = {"TERM=" + run.term, "LC_ALL=" + run.locale};
    env.insert(env.end(), run.env.begin(), run.env.end());
    ASSERT_TRUE(pane_->OpenWithProgram(run.cols, run.rows, exe_, env, /*hold=*/false, run_setup_,
                                       stderr_to_file_, run.how));
  }

  // The pane's terminal device.
  std::string PaneTty() {
    std::string tty = pane_->Format("#{pane_tty}");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }

  Picture Capture() { return Picture(pane_->Capture(/*with_attributes=*/true)); }

  Cursor CursorNow() {
    const std::string s = pane_->Format("#{cursor_x} #{cursor_y} #{cursor_flag}");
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
    std::optional<Picture> p;
    if (!support::WaitFor([&] { return ok(p.emplace(Capture())); },
                          HasFailure() ? std::chrono::seconds(1) : kPatience))
      ADD_FAILURE() << "waited in vain for " << what << "; the pane shows:\n" << p->Dump();
    return *p;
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
      pane_->SendText(std::string(1, ch));
      expect += ch;
      WaitText(row, expect);
      if (HasFailure()) return;
    }
  }
  void Keys(const std::string& key) { pane_->SendKeys({key}); }

  // Waits for the program's end; gives its exit code.
  int WaitExit() {
    if (!support::WaitFor([&] { return pane_->ExitCode().has_value(); }, kPatience)) {
      ADD_FAILURE() << "addwords did not end; the pane shows:\n" << Capture().Dump();
      return -1;
    }
    return *pane_->ExitCode();
  }

  // Ends the run from the editor as a person does: F2, and `answer` (y or Y)
  // to its question; gives the exit code.
  int ExitByF2(const std::string& answer = "y") {
    Keys("F2");
    WaitText(12, "Exit Program Now ?");
    Keys(answer);
    return WaitExit();
  }

  // A pane flag such as keypad_cursor_flag, 0 or 1.
  int PaneFlag(const std::string& name) { return pane_->Flag(name); }

  // After an end: the terminal's settings as before, its modes off, the
  // cursor shown.
  void ExpectTerminalGivenBack() {
    const std::string before = pane_->SttyBefore();
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(pane_->SttyAfter(), before);
    EXPECT_EQ(PaneFlag("keypad_cursor_flag"), 0);
    EXPECT_EQ(PaneFlag("keypad_flag"), 0);
    EXPECT_EQ(PaneFlag("cursor_flag"), 1);
  }

  // How often the terminal's bell has rung.
  int Rings() {
    const std::string bells = ReadBytes(dir_ / "bells");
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

  std::string exe_ = ADDWORDS_EXE;
  std::string run_setup_;        // shell lines run in the pane just before addwords
  bool stderr_to_file_ = false;  // addwords's standard error to a file (pane_->StdErr())
  support::ScratchDir dir_{"addwords-e2e-"};
  std::optional<support::TmuxPane> pane_;  // ends before the folder goes
};

}  // namespace e2e
