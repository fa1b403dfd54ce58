#include "host/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "pc/machine.h"
#include "tests/support/cases.h"
#include "unicode/unicode.h"
#include "vt_model.h"

namespace host::term {
namespace {

using testing_vt::VtCell;
using testing_vt::VtModel;

const char* DepthName(ColorDepth d) {
  switch (d) {
    case ColorDepth::kNone:
      return "no colour";
    case ColorDepth::k8:
      return "8 colours";
    case ColorDepth::k16:
      return "16 colours";
    case ColorDepth::k256:
      return "256 colours";
    case ColorDepth::kTrue:
      return "true colour";
  }
  // Reached only by a value outside the enumeration. With no default in the switch, a compiler can
  // warn when a new depth has no name here.
  return "?";
}

// What xterm's terminfo entry gives.
TermCaps Xterm(ColorDepth depth = ColorDepth::k256) {
  // The line drawing strings and the codeset keep their defaults; the tests that need them fill
  // them in afterwards.
  TermCaps c;
  c.colors = depth;
  c.utf8 = true;
  // Says that erased cells take the background in force. The renderer may then erase instead of
  // writing spaces, so a model fed with its output has to erase in the same way.
  c.back_color_erase = true;
  c.auto_margins = true;
  // The terminfo form of cursor addressing: %i adds 1 to both numbers, as terminals count from 1.
  // Row 1, column 7 becomes ESC [ 2 ; 8 H.
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?25h";
  c.sgr0 = "\x1b[m";
  c.clear = "\x1b[H\x1b[2J";
  c.smam = "\x1b[?7h";
  c.rmam = "\x1b[?7l";
  return c;
}

// The 80x25 screen as video memory holds it, with the cursor.
struct Screen {
  // Two bytes for each cell, the character and then its attribute, row after row: 80 by 25 by 2
  // makes 4000.
  std::array<uint8_t, 4000> cells{};
  bool mono = false;
  int cursor_col = 0, cursor_row = 0;
  bool cursor_visible = true;

  Screen() { Fill(' ', 0x07); }
  void Fill(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < 2000; ++i) {
      cells[2 * i] = ch;
      cells[2 * i + 1] = attr;
    }
  }
  // The cell at column 7 of row 1 is number 87, so its bytes are 174 and 175. Nothing checks the
  // range: the column must be 0 to 79 and the row 0 to 24.
  void Set(int col, int row, uint8_t ch, uint8_t attr) {
    cells[2 * (row * 80 + col)] = ch;
    cells[2 * (row * 80 + col) + 1] = attr;
  }
  // Does not clip or wrap: text that runs past column 79 goes on in the next row, and past the
  // last cell it would leave the array, so callers keep it inside the row.
  void Text(int col, int row, std::string_view text, uint8_t attr) {
    for (char c : text) Set(col++, row, static_cast<uint8_t>(c), attr);
  }
  uint8_t Ch(int col, int row) const { return cells[2 * (row * 80 + col)]; }
  uint8_t Attr(int col, int row) const { return cells[2 * (row * 80 + col) + 1]; }
};

// The program's main screen: title bar, blue work window with the word
// prompt, key bar.
Screen MainScreen() {
  // A returned copy, so each test can change its own screen. Many tests rely on its details, such
  // as the 1Fh of the word prompt and the text of the key bar.
  Screen s;
  s.Fill(' ', 0x17);
  for (int col = 0; col < 80; ++col) s.Set(col, 0, ' ', 0x30);
  s.Text(25, 0, "DR. NOLK'S ADD WORDS UTILITY", 0x30);
  for (int col = 0; col < 80; ++col) s.Set(col, 24, ' ', 0x34);
  s.Text(2, 24, "F1", 0x34);
  s.Text(5, 24, "help", 0x30);
  s.Text(11, 24, "F2", 0x34);
  s.Text(14, 24, "save", 0x30);
  s.Text(20, 24, "ESC", 0x34);
  s.Text(24, 24, "quit", 0x30);
  s.Text(0, 1, "Word:  ", 0x1F);
  // Just after the seven characters of the prompt, where the first typed letter goes.
  s.cursor_col = 7;
  s.cursor_row = 1;
  return s;
}

// What xterm's entry says of its line drawing, and vt100's, which switches
// to it by SO and SI.
constexpr const char* kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
// Pairs of characters: the name of a line drawing character and the byte that makes the terminal
// draw it. This list differs from xterm's in having no pair for i.
constexpr const char* kVt100Acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// The glyph a terminal with `caps` shows for a code page 437 byte outside a
// UTF-8 locale, where the renderer has no glyph of the locale's: the line
// drawing character that acsc names for it, else the ASCII stand-in.
std::string AcsOrFallback(uint8_t byte, const TermCaps& caps) {
  // A name of 0 means that the byte has no line drawing character. Without smacs the terminal
  // cannot be switched to that set, so the name is of no use then either.
  const char name = AcsFor(byte);
  if (name != 0 && !caps.smacs.empty()) {
    // Steps by pairs, and stops before a last character that has no partner. C9h, for example,
    // finds the pair ll and gives the corner ┌.
    for (size_t i = 0; i + 1 < caps.acsc.size(); i += 2)
      if (caps.acsc[i] == name) return VtModel::DecGraphic(caps.acsc[i + 1]);
  }
  return std::string(1, AsciiFallback(byte));
}

// What the terminal should show for each attribute and each byte.
struct Wanted {
  // Works out the 256 pens and glyphs once, so that a test with many frames can build one Wanted
  // and use it for each comparison.
  Wanted(bool mono, const TermCaps& caps) : can_hide_cursor(!caps.civis.empty()) {
    for (int a = 0; a < 256; ++a) {
      // A new one-cell model for each attribute, and a 0 in front of the codes: a pen cannot
      // depend on the attribute before it. The renderer sends only differences, so this is an
      // independent way to the same pen.
      VtModel m({.cols = 1, .rows = 1});
      // For plain monochrome text SgrFor gives an empty string. That makes ESC [ 0 ; m, whose
      // empty last number counts as 0, and the pen stays plain.
      m.Feed("\x1b[0;" + SgrFor(static_cast<uint8_t>(a), mono, caps.colors) + "m");
      pens[a] = m.pen();
      glyphs[a] = caps.utf8 ? std::string(Cp437ToUtf8(static_cast<uint8_t>(a)))
                            : AcsOrFallback(static_cast<uint8_t>(a), caps);
    }
  }
  VtCell Cell(uint8_t ch, uint8_t attr) const { return {glyphs[ch], pens[attr]}; }
  bool can_hide_cursor = false;
  std::array<testing_vt::VtPen, 256> pens;
  std::array<std::string, 256> glyphs;
};

// Two cells look alike: blanks by their background, others by glyph and pen.
bool LooksAlike(const VtCell& a, const VtCell& b) {
  // A cell without ink: invisible text, or a space that is neither underlined nor reversed. Its
  // foreground and bold cannot be seen, so the renderer is free to leave them as they were.
  const auto blank = [](const VtCell& c) {
    return c.pen.invisible || (c.glyph == " " && !c.pen.underline && !c.pen.reverse);
  };
  // A space in 17h and one in 1Fh look alike, as both are on blue. A blank beside a cell with ink
  // never does, even on the same background.
  if (blank(a) || blank(b)) return blank(a) && blank(b) && a.pen.bg == b.pen.bg;
  return a.glyph == b.glyph && a.pen == b.pen;
}

// Leaves out what is not set, so that a plain cell gives a short line in the list of faults.
std::string Describe(const VtCell& c) {
  return "'" + c.glyph + "' fg " + c.pen.fg + " bg " + c.pen.bg + (c.pen.bold ? " bold" : "") +
         (c.pen.underline ? " underline" : "") + (c.pen.reverse ? " reverse" : "") +
         (c.pen.invisible ? " invisible" : "");
}

// The terminal shows the screen from row `first_row` on: every cell, the
// cursor, and nothing went wrong on the way.
testing::AssertionResult Shows(const VtModel& vt, const Screen& s, const Wanted& wanted,
                               int first_row = 0) {
  std::string faults;
  int bad = 0;
  for (int row = first_row; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      // The screen's row and the model's differ by first_row: on a terminal of 24 rows, screen row
      // 1 is the model's row 0.
      const VtCell want = wanted.Cell(s.Ch(col, row), s.Attr(col, row));
      const VtCell& shown = vt.At(col, row - first_row);
      if (LooksAlike(shown, want)) continue;
      // Counts each wrong cell but describes only the first five, since a frame that slipped by
      // one row can have hundreds.
      if (++bad <= 5) {
        faults += "\n  (" + std::to_string(col) + "," + std::to_string(row) + ") shows " +
                  Describe(shown) + ", wants " + Describe(want);
      }
    }
  }
  if (bad) faults += "\n  " + std::to_string(bad) + " cells wrong";
  // A cursor in a row the terminal does not show counts as hidden, whatever the screen says.
  const bool cursor_visible = s.cursor_visible && s.cursor_row >= first_row;
  // A terminal without civis keeps its cursor on, so its visibility is not compared.
  if (wanted.can_hide_cursor && vt.cursor_visible() != cursor_visible) {
    faults += "\n  cursor visibility wrong";
  }
  // The position matters only while the cursor should be seen: the renderer may leave a hidden one
  // where its last write ended.
  if (cursor_visible && (vt.col() != s.cursor_col || vt.row() != s.cursor_row - first_row)) {
    faults += "\n  cursor at (" + std::to_string(vt.col()) + "," + std::to_string(vt.row()) + ")";
  }
  if (vt.scrolls()) faults += "\n  the terminal scrolled";
  for (const std::string& e : vt.errors()) faults += "\n  " + e;
  if (faults.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << faults;
}

// For single comparisons: it works out all 256 pens and glyphs on each call. A loop over frames
// should build a Wanted once and use the overload above.
testing::AssertionResult Shows(const VtModel& vt, const Screen& s, const TermCaps& caps,
                               int first_row = 0) {
  return Shows(vt, s, Wanted(s.mono, caps), first_row);
}

// The renderer takes the returned bytes as sent and counts the screen as shown. A test that drops
// them may still check the next frame's bytes, but a model that missed them is out of date.
std::string Frame(Renderer& r, const Screen& s) {
  return r.Frame(s.cells.data(), s.mono, s.cursor_col, s.cursor_row, s.cursor_visible);
}

// Goes on one place after each find, so overlapping finds count too.
size_t Count(std::string_view haystack, std::string_view needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// Looks for the three spellings of a reset at the start of a sequence: 0 followed by more codes, 0
// alone, and no number at all.
bool HasReset(std::string_view bytes) {
  return Count(bytes, "\x1b[0;") + Count(bytes, "\x1b[0m") + Count(bytes, "\x1b[m") > 0;
}

// A terminal and what the renderer is told about it.
struct Config {
  const char* what;
  TermCaps caps;
  bool mono = false;
  // Has to fit what caps says: if caps promised erasing with the background colour and the model
  // did not do it, the comparison would fail with a correct renderer.
  VtModel::Options vt{};
  int first_row = 0;  // 1: a terminal of 24 rows
};

std::ostream& operator<<(std::ostream& os, const Config& c) {
  return os << c.what << " (" << DepthName(c.caps.colors) << (c.mono ? ", monochrome" : "")
            << (c.caps.utf8 ? "" : ", not UTF-8") << (c.first_row ? ", 24 rows" : "") << ")";
}

// The strings of vt100's entry (padding included).
void Vt100(Config& c) {
  c.mono = true;
  c.caps.colors = ColorDepth::kNone;
  c.caps.back_color_erase = false;
  // The $<5> is terminfo's way to ask for a delay of 5 ms. It is an instruction to the sender, so
  // it must not reach the terminal as text.
  c.caps.cup = "\x1b[%i%p1%d;%p2%dH$<5>";
  c.caps.clear = "\x1b[H\x1b[J$<50>";
  // With no string to hide the cursor, Wanted leaves its visibility out of the comparison.
  c.caps.civis.clear();
  c.caps.cnorm.clear();
  c.vt.bce = false;
}

// Line drawing as the entry gives it, in the C locale.
void XtermLineDrawing(Config& c) {
  c.caps.utf8 = false;
  c.caps.acsc = kXtermAcsc;
  // ESC ( 0 makes the line drawing set the one in use, and ESC ( B brings ASCII back. Neither
  // needs any preparation, so enacs stays empty here.
  c.caps.smacs = "\x1b(0";
  c.caps.rmacs = "\x1b(B";
}
void Vt100LineDrawing(Config& c) {
  Vt100(c);
  c.caps.utf8 = false;
  c.caps.acsc = kVt100Acsc;
  // SO only switches to the set G1, which is the line drawing set once enacs has made it so. A
  // model that was not given enacs first would not show the lines.
  c.caps.smacs = "\x0e$<2>";
  c.caps.rmacs = "\x0f";
  c.caps.enacs = "\x1b(B\x1b)0";
}
// Sets both sides: the renderer leaves out the title row and the model has one row less. With only
// one of them set, the rows would not match.
void Rows24(Config& c) {
  c.first_row = 1;
  c.vt.rows = 24;
}

// Starts from xterm's strings and applies the changes after them. The lambdas in the table capture
// nothing, which is what lets them pass as plain function pointers.
Config Make(const char* what, ColorDepth depth, void (*adjust)(Config&) = nullptr) {
  Config c{what, Xterm(depth)};
  if (adjust) adjust(c);
  return c;
}

// Each entry runs through every RendererOn test. What an entry takes from caps it also takes from
// the model where the model has an option for it, so that the two describe the same terminal.
const Config kConfigs[] = {
    Make("xterm", ColorDepth::k256),
    Make("xterm with COLORTERM=truecolor", ColorDepth::kTrue),
    Make("16-colour terminal", ColorDepth::k16),
    Make("8-colour terminal", ColorDepth::k8),
    Make("tmux, no bce", ColorDepth::k256,
         [](Config& c) {
           // The renderer is told that erasing leaves the default background, and the model does
           // just that, so coloured blanks have to be made some other way.
           c.caps.back_color_erase = false;
           c.vt.bce = false;
         }),
    Make("terminal that wraps at once in the last column", ColorDepth::k16,
         [](Config& c) { c.vt.eager_wrap = true; }),
    Make("terminal without auto-margins", ColorDepth::k16,
         [](Config& c) {
           // A terminal that does not wrap has no mode to switch, so the strings for switching it
           // are emptied too.
           c.caps.auto_margins = false;
           c.caps.rmam.clear();
           c.caps.smam.clear();
           c.vt.am = false;
         }),
    Make("C locale", ColorDepth::k256, [](Config& c) { c.caps.utf8 = false; }),
    Make("terminal without colour", ColorDepth::kNone, [](Config& c) { c.mono = true; }),
    Make("monochrome mode on a colour terminal", ColorDepth::k256,
         [](Config& c) { c.mono = true; }),
    Make("vt100, whose strings carry padding", ColorDepth::kNone, Vt100),
    Make("xterm in the C locale, line drawing by ESC ( 0", ColorDepth::k256, XtermLineDrawing),
    Make("vt100 in the C locale, line drawing by SO and SI", ColorDepth::kNone,
         [](Config& c) {
           Vt100LineDrawing(c);
           // The model takes single bytes here, as a terminal in the C locale does.
           c.vt.utf8 = false;
         }),
    Make("xterm of 24 rows", ColorDepth::k256, Rows24),
    Make("8-colour terminal of 24 rows without auto-margins", ColorDepth::k8,
         [](Config& c) {
           Rows24(c);
           c.caps.auto_margins = false;
           c.caps.rmam.clear();
           c.caps.smam.clear();
           c.vt.am = false;
         }),
    Make("vt100 of 24 rows in the C locale", ColorDepth::kNone,
         [](Config& c) {
           Vt100LineDrawing(c);
           Rows24(c);
         }),
};

// The renderer for a terminal, and the terminal. The one written with
// VtModel's enacs is a vt100 (its G1 set made the line drawing set).
class RendererOn : public testing::TestWithParam<Config> {
 protected:
  // ShowFrom has to come before the first frame, as it decides which rows the frame covers. The
  // model gets enacs from the test itself, with the padding taken out.
  RendererOn() {
    r.ShowFrom(GetParam().first_row);
    vt.Feed(WithoutPadding(GetParam().caps.enacs));
  }
  // Monochrome mode belongs to the screen and not to the terminal's strings, so it is copied from
  // the entry into each new screen.
  Screen Start() {
    Screen s = MainScreen();
    s.mono = GetParam().mono;
    return s;
  }
  testing::AssertionResult ShowsScreen(const VtModel& m, const Screen& s) const {
    return Shows(m, s, GetParam().caps, GetParam().first_row);
  }
  // A second terminal of the same kind, with an empty picture: it can look right only after a full
  // repaint.
  VtModel Fresh() const {
    VtModel m(GetParam().vt);
    m.Feed(WithoutPadding(GetParam().caps.enacs));
    return m;
  }
  Renderer r{GetParam().caps};
  VtModel vt{GetParam().vt};
};

TEST_P(RendererOn, FirstFrameShowsTheWholeScreen) {
  const Screen s = Start();
  vt.Feed(Frame(r, s));
  EXPECT_TRUE(ShowsScreen(vt, s));
}

// Edits of every kind, frame after frame: the terminal always shows the
// picture, never scrolls, and its attributes are never reset again.
TEST_P(RendererOn, EveryLaterFrameShowsTheNewPicture) {
  // Renderer and model go through all 300 frames together, so a cell the renderer wrongly thinks
  // is up to date stays wrong and is found by a later comparison at the latest.
  Screen s = Start();
  vt.Feed(Frame(r, s));
  // A fixed seed: the same edits come in each run, so the frame number in a failure can be reached
  // again.
  std::mt19937 rng(20240601);
  // The monochrome list covers underline, reverse, invisible and blink; the colour list has bright
  // and dark text on several backgrounds, black on black and attributes with bit 7 set.
  const std::vector<uint8_t> attrs =
      s.mono ? std::vector<uint8_t>{0x07, 0x0F, 0x01, 0x09, 0x70, 0x78, 0x00, 0x08, 0x87, 0x17}
             : std::vector<uint8_t>{0x17, 0x1F, 0x1E, 0x30, 0x34, 0x4F, 0x5F, 0x04,
                                    0x0E, 0x05, 0x0F, 0x70, 0x07, 0x00, 0x9F, 0x7F};
  // Gives 0 to n - 1, so n must be above 0. The boxes below keep to that: with left at 79, 80 -
  // left is still 1.
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % n); };
  const Wanted wanted(s.mono, GetParam().caps);
  const bool ascii_only = !GetParam().caps.utf8 && GetParam().caps.codeset.empty();
  for (int frame = 0; frame < 300; ++frame) {
    // One frame in four has up to 399 single edits and the others up to 11, so both heavy repaints
    // and small changes are met.
    const int edits = pick(4) == 0 ? pick(400) : pick(12);
    for (int e = 0; e < edits; ++e) {
      s.Set(pick(80), pick(25), static_cast<uint8_t>(pick(256)), attrs[pick(attrs.size())]);
    }
    if (pick(3) == 0) {  // a box of blanks, as a pop-up or a cleared window draws
      const int left = pick(80), top = pick(25), right = left + pick(80 - left),
                bottom = top + pick(25 - top);
      const uint8_t attr = attrs[pick(attrs.size())];
      for (int row = top; row <= bottom; ++row) {
        // One blank in eight is byte 00h, which also shows as a space, so a run of blanks is not
        // always a run of equal bytes.
        for (int col = left; col <= right; ++col) s.Set(col, row, pick(8) ? ' ' : 0, attr);
      }
    }
    if (pick(3) == 0) {  // a line of text
      const int row = pick(25), left = pick(80);
      const uint8_t attr = attrs[pick(attrs.size())];
      for (int col = left; col < 80; ++col) s.Set(col, row, "to be or not"[col % 12], attr);
    }
    // The bottom right cell would rarely be hit by chance, and it is the one where a write can
    // scroll the whole picture.
    if (frame % 5 == 0) s.Set(79, 24, static_cast<uint8_t>(pick(256)), attrs[pick(attrs.size())]);
    if (frame % 3 == 0)
      s.Set(79, pick(25), static_cast<uint8_t>(pick(256)), attrs[pick(attrs.size())]);
    s.cursor_col = pick(80);
    s.cursor_row = pick(25);
    s.cursor_visible = pick(4) != 0;
    const std::string out = Frame(r, s);
    vt.Feed(out);
    ASSERT_TRUE(Shows(vt, s, wanted, GetParam().first_row)) << "after frame " << frame;
    // Without colour the attributes are bold, underline, reverse and invisible, and there a reset
    // is allowed.
    if (GetParam().caps.colors != ColorDepth::kNone) {
      EXPECT_FALSE(HasReset(out)) << "frame " << frame;
    }
    if (ascii_only) {
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return (c & 0x80) == 0; }))
          << "frame " << frame << " sends bytes beyond ASCII";
    }
    // Between frames the terminal is in its normal character set.
    VtModel probe = vt;
    // Works on a copy, so that the letter does not spoil the picture for the next frame. In the
    // line drawing set q would show as a horizontal line, so it tells whether the renderer
    // switched back.
    probe.Feed("\x1b[Hq");
    EXPECT_EQ(probe.At(0, 0).glyph, "q") << "after frame " << frame;
  }
}

// The second frame would send only the word. The new model has never seen the first one, so the
// check passes only if Invalidate makes the renderer send the whole screen again.
TEST_P(RendererOn, InvalidateRepaintsEverything) {
  Screen s = Start();
  vt.Feed(Frame(r, s));
  s.Text(7, 1, "cat", 0x1F);
  vt.Feed(Frame(r, s));
  r.Invalidate();
  VtModel fresh = Fresh();  // a terminal that lost its picture
  fresh.Feed(Frame(r, s));
  EXPECT_TRUE(ShowsScreen(fresh, s));
}

// The bytes of the first frame are dropped on purpose: what counts is what the renderer remembers.
// Hiding the cursor needs a frame of its own before the move is tested.
TEST_P(RendererOn, AnUnchangedFrameSendsNothing) {
  Screen s = Start();
  Frame(r, s);
  EXPECT_EQ(Frame(r, s), "");
  s.cursor_visible = false;
  Frame(r, s);
  s.cursor_col = 40;
  EXPECT_EQ(Frame(r, s), "") << "a hidden cursor that moves needs nothing";
}

TEST_P(RendererOn, ASizeNoticeThenAFullRepaint) {
  Screen s = Start();
  Frame(r, s);
  // A window smaller than the screen, with only the erasing behaviour taken from the entry.
  VtModel small({.cols = 60, .rows = 20, .bce = GetParam().vt.bce});
  small.Feed(r.SizeNotice(60, 20));
  const std::string text = "addwords needs a terminal of at least 80x24 (now 60x20)";
  // The notice is one line, in the middle of 20 rows: (20 - 1) / 2 gives row 9. Its 55 characters
  // leave 5 of the 60 columns, 2 on one side and 3 on the other, hence the difference of 1 allowed
  // below.
  const std::string row = small.Row(9);
  const size_t at = row.find(text);
  ASSERT_NE(at, std::string::npos) << row;
  const int left = static_cast<int>(at), right = static_cast<int>(row.size() - at - text.size());
  EXPECT_LE(std::abs(left - right), 1) << "centred: " << left << " left, " << right << " right";
  EXPECT_TRUE(small.errors().empty());
  // The notice took the place of the picture, so the next frame of the same screen may not be
  // empty: it has to fill a blank terminal.
  VtModel fresh = Fresh();
  fresh.Feed(Frame(r, s));
  EXPECT_TRUE(ShowsScreen(fresh, s));
}

// The last picture as lines on the normal screen: every cell as the frame
// shows it, no line wrapped by the terminal, then the cursor at the start of
// the line below with the attributes off; the picture is forgotten.
TEST_P(RendererOn, TheLastPictureAsLinesBelowWhatTheTerminalShowed) {
  Screen s = Start();
  // Fills the last row to its last column, where a terminal that wraps at once would add a line of
  // its own.
  for (int col = 0; col < 80; ++col) s.Set(col, 24, static_cast<uint8_t>('A' + col % 26), 0x30);
  Frame(r, s);
  VtModel::Options o = GetParam().vt;
  // The 25 rows of the picture and one more for the cursor, so that nothing has to scroll even
  // where the entry itself has 24 rows.
  o.rows = 26;
  VtModel lines(o);
  lines.Feed(WithoutPadding(GetParam().caps.enacs));
  lines.Feed(r.Lines(s.cells.data(), s.mono));
  Wanted wanted(s.mono, GetParam().caps);
  // Lines does not place the cursor as a frame does. With this and the next line neither its
  // visibility nor its place is compared; the row and column are checked on their own below.
  wanted.can_hide_cursor = false;
  s.cursor_visible = false;
  // Compared from row 0 for the 24-row entries too: as lines, the picture includes the title row.
  EXPECT_TRUE(Shows(lines, s, wanted));
  EXPECT_EQ(lines.row(), 25);
  EXPECT_EQ(lines.col(), 0);
  EXPECT_EQ(lines.pen(), testing_vt::VtPen{});
  EXPECT_TRUE(HasReset(Frame(r, s))) << "a full repaint follows";
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererOn, testing::ValuesIn(kConfigs), support::ByPrinting());

// The size notice in a window narrower than itself: lines that fit the
// width (none reaches the last column, so none wraps), each centred, all of
// the text there.
struct NoticeCase {
  const char* name;
  int cols, rows;
  std::vector<std::string> lines;
  // The row of the first line, with the block centred from top to bottom: two lines in 8 rows
  // start at (8 - 2) / 2 = 3, and eleven lines in 12 rows at 0.
  int top;
};
std::ostream& operator<<(std::ostream& os, const NoticeCase& c) {
  return os << c.name;
}

class SizeNoticeIn : public testing::TestWithParam<NoticeCase> {};

TEST_P(SizeNoticeIn, ShowsAllOfItInLinesThatFit) {
  const NoticeCase& c = GetParam();
  Renderer r(Xterm());
  VtModel vt({.cols = c.cols, .rows = c.rows});
  vt.Feed(r.SizeNotice(c.cols, c.rows));
  EXPECT_TRUE(vt.errors().empty());
  EXPECT_EQ(vt.scrolls(), 0);
  for (int y = 0; y < c.rows; ++y) {
    // Above the block the difference is negative and becomes a huge index, which is why the
    // condition below also asks for y >= top.
    const size_t i = static_cast<size_t>(y - c.top);
    std::string want(c.cols, ' ');
    if (y >= c.top && i < c.lines.size()) {
      const std::string& line = c.lines[i];
      // Of 30 columns, the 28 characters of the first line leave 2, so it starts in column 1; the
      // 25 of the second leave 5, and rounding down puts it in column 2.
      want.replace(static_cast<size_t>((c.cols - static_cast<int>(line.size())) / 2), line.size(),
                   line);
    }
    EXPECT_EQ(vt.Row(y), want) << "row " << y;
  }
}

// In a window of 6 columns a line has at most 5 characters, as the last column stays free. A
// longer word is cut, so addwords becomes addwo and rds, while "of at" just fits.
INSTANTIATE_TEST_SUITE_P(
    Windows, SizeNoticeIn,
    testing::Values(
        NoticeCase{"thirty_by_eight",
                   30,
                   8,
                   {"addwords needs a terminal of", "at least 80x24 (now 30x8)"},
                   3},
        NoticeCase{
            "sixty_by_ten", 60, 10, {"addwords needs a terminal of at least 80x24 (now 60x10)"}, 4},
        NoticeCase{"seventy_nine_by_twenty_four",
                   79,
                   24,
                   {"addwords needs a terminal of at least 80x24 (now 79x24)"},
                   11},
        NoticeCase{"a_word_longer_than_the_line",
                   6,
                   12,
                   {"addwo", "rds", "needs", "a", "termi", "nal", "of at", "least", "80x24", "(now",
                    "6x12)"},
                   0}),
    support::ByName());

// The screen has 2000 cells, so the limit can only be met if runs of blanks cost less than a byte
// for each cell.
TEST(Renderer, FirstPaintOfTheMainScreenIsSmall) {
  Renderer r(Xterm(ColorDepth::k256));
  EXPECT_LE(Frame(r, MainScreen()).size(), 600u);
}

TEST(Renderer, AnEchoedKeyCostsAtMostFourBytes) {
  Renderer r(Xterm(ColorDepth::k256));
  VtModel vt;
  Screen s = MainScreen();
  vt.Feed(Frame(r, s));
  std::vector<size_t> costs;
  const std::string word = "carnivore";
  for (size_t i = 0; i < word.size(); ++i) {
    // The letter goes to the cursor's place and the cursor moves on by one, which is what the
    // terminal does by itself when it shows a character. Nothing but the letter needs to be sent.
    s.Set(s.cursor_col, s.cursor_row, word[i], 0x1F);
    ++s.cursor_col;
    const std::string out = Frame(r, s);
    vt.Feed(out);
    costs.push_back(out.size());
  }
  // Backspace: the cursor steps back and a space is written there.
  --s.cursor_col;
  // Going back, writing the space and going back again fits the limit, for example as BS, space,
  // BS in three bytes.
  s.Set(s.cursor_col, s.cursor_row, ' ', 0x1F);
  const std::string erase = Frame(r, s);
  vt.Feed(erase);
  ASSERT_TRUE(Shows(vt, s, Xterm()));
  // The first key may change the attributes in force; every key after it
  // costs its character alone.
  for (size_t i = 1; i < costs.size(); ++i) EXPECT_LE(costs[i], 4u) << "key " << i;
  std::vector<size_t> sorted = costs;
  // The limit on the median takes in the first key as well: of nine sorted costs it is the fifth,
  // so one dearer key does not move it past the limit.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_LE(sorted[sorted.size() / 2], 4u) << "median";
  EXPECT_LE(erase.size(), 4u);
}

// The help panel over the main screen, as the program draws it.
Screen WithHelpPanel(Screen s) {
  // The whole panel, 41 columns by 16 rows, is cleared first, and the border and text go on top.
  // In the other order the fill would wipe them out.
  for (int row = 4; row <= 19; ++row) {
    for (int col = 19; col <= 59; ++col) s.Set(col, row, ' ', 0x00);
  }
  for (int col = 20; col <= 58; ++col) {
    s.Set(col, 4, 0xCD, 0x04);
    s.Set(col, 19, 0xCD, 0x04);
    s.Set(col, 6, 0xC4, 0x05);
  }
  for (int row = 5; row <= 18; ++row) {
    s.Set(19, row, 0xBA, 0x04);
    s.Set(59, row, 0xBA, 0x04);
  }
  // The loops above leave the four corners out, so they are set one by one.
  s.Set(19, 4, 0xC9, 0x04);
  s.Set(59, 4, 0xBB, 0x04);
  s.Set(19, 19, 0xC8, 0x04);
  s.Set(59, 19, 0xBC, 0x04);
  s.Text(20, 5, "                 HELP          ", 0x0E);
  s.Text(20, 8, " Each word is limited to 25 characters", 0x05);
  s.Text(20, 9, " Definitions  limited to 65 characters", 0x05);
  s.Text(20, 12, "   Bell rings if limits are exceeded  ", 0x0E);
  s.Text(20, 13, "                   or                 ", 0x0E);
  s.Text(20, 14, "   Word already in the current list   ", 0x0E);
  s.Text(20, 17, "  300 new words/def entries maximum   ", 0x0F);
  s.cursor_visible = false;
  return s;
}

// The panel covers 656 cells. Closing it has to bring back what was under it, which the renderer
// learns only by comparing the new screen with the last one it sent.
TEST(Renderer, OpeningAndClosingTheHelpPanelAreSmall) {
  const TermCaps caps = Xterm(ColorDepth::k256);
  Renderer r(caps);
  VtModel vt;
  const Screen main = MainScreen(), help = WithHelpPanel(main);
  vt.Feed(Frame(r, main));
  const std::string open = Frame(r, help);
  vt.Feed(open);
  EXPECT_TRUE(Shows(vt, help, caps));
  const std::string close = Frame(r, main);
  vt.Feed(close);
  EXPECT_TRUE(Shows(vt, main, caps));
  EXPECT_LE(open.size(), 1500u);
  EXPECT_LE(close.size(), 1500u);
}

TEST(Renderer, OnlyTheAttributesThatChangeAreSent) {
  Renderer r(Xterm(ColorDepth::k256));
  Screen s = MainScreen();
  Frame(r, s);
  // This frame brings the attributes in force to 1Fh, so that the next one differs from them in
  // the foreground alone.
  s.Set(7, 1, 'a', 0x1F);
  Frame(r, s);
  s.Set(8, 1, 'b', 0x1E);  // yellow instead of white, still on blue
  const std::string out = Frame(r, s);
  // 227 is the 256-colour entry for PC colour 14, the low half of 1Eh.
  EXPECT_NE(out.find("38;5;227"), std::string::npos) << out;
  EXPECT_EQ(out.find("48;5;"), std::string::npos) << "the background did not change";
  EXPECT_FALSE(HasReset(out));
}

TEST(Renderer, TheBottomRightCellIsWrittenWithAutoMarginsOff) {
  TermCaps caps = Xterm(ColorDepth::k16);
  Renderer r(caps);
  // This model wraps as soon as the last column is written. In the bottom right cell that would
  // scroll the picture, which the last check would report.
  VtModel vt({.eager_wrap = true});
  Screen s = MainScreen();
  vt.Feed(Frame(r, s));
  s.Set(79, 24, 'X', 0x4F);
  const std::string out = Frame(r, s);
  vt.Feed(out);
  // The order is what counts: switched off before the character and on again after it. The other
  // way round, the cell would still be written with wrapping on.
  const size_t off = out.find("\x1b[?7l"), glyph = out.find('X'), on = out.find("\x1b[?7h");
  ASSERT_NE(off, std::string::npos) << "auto-margins off";
  ASSERT_NE(on, std::string::npos) << "auto-margins back on";
  EXPECT_LT(off, glyph);
  EXPECT_LT(glyph, on);
  EXPECT_TRUE(Shows(vt, s, caps));
}

TEST(Renderer, CursorVisibilityIsSentOnlyWhenItChanges) {
  Renderer r(Xterm());
  Screen s = MainScreen();
  struct Step {
    bool visible;
    size_t civis, cnorm;
  };
  // The first step expects the cursor to be switched on even though the screen shows it from the
  // start: before the first frame the renderer cannot know the terminal's state. After that a
  // string goes out only where the value differs from the step before.
  const Step steps[] = {{true, 0, 1},  {false, 1, 0}, {false, 0, 0},
                        {false, 0, 0}, {true, 0, 1},  {true, 0, 0}};
  int n = 0;
  for (const Step& step : steps) {
    s.cursor_visible = step.visible;
    s.Set(n, 10, 'a' + n, 0x1F);  // something changes in every frame
    const std::string out = Frame(r, s);
    EXPECT_EQ(Count(out, "\x1b[?25l"), step.civis) << "frame " << n;
    EXPECT_EQ(Count(out, "\x1b[?25h"), step.cnorm) << "frame " << n;
    ++n;
  }
}

// Colour mapping.

struct SgrCase {
  // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink: 9Fh is 1Fh
  // with blink and gives the same codes.
  uint8_t attr;
  bool mono;
  ColorDepth depth;
  // Only the numbers between ESC [ and m. Empty means plain text.
  const char* sgr;
};

std::ostream& operator<<(std::ostream& os, const SgrCase& c) {
  char text[64];
  std::snprintf(text, sizeof text, "attribute %02Xh%s, %s", c.attr, c.mono ? " monochrome" : "",
                DepthName(c.depth));
  return os << text;
}

class SgrTable : public testing::TestWithParam<SgrCase> {};

TEST_P(SgrTable, GivesTheTerminalsAttributes) {
  EXPECT_EQ(SgrFor(GetParam().attr, GetParam().mono, GetParam().depth), GetParam().sgr);
}

// PC and ANSI colours have the bits for red and blue swapped: PC 4 is ANSI 1 and PC 3 is ANSI 6,
// so 34h gives 31;46. In 1Fh the foreground is 15, bright white, which gives 1;37 with 8 colours
// and 97 with 16, and the background 1, blue, gives 44.
const SgrCase kSgrCases[] = {
    // White on blue, the work window, at every depth.
    {0x1F, false, ColorDepth::k8, "1;37;44"},
    {0x1F, false, ColorDepth::k16, "97;44"},
    {0x1F, false, ColorDepth::k256, "38;5;231;48;5;19"},
    {0x1F, false, ColorDepth::kTrue, "38;2;255;255;255;48;2;0;0;170"},
    // Red on cyan: the PC's red (4) and cyan (3) are ANSI 1 and 6.
    {0x34, false, ColorDepth::k8, "31;46"},
    {0x34, false, ColorDepth::k16, "31;46"},
    {0x34, false, ColorDepth::k256, "38;5;124;48;5;37"},
    {0x34, false, ColorDepth::kTrue, "38;2;170;0;0;48;2;0;170;170"},
    // Bright foregrounds: bold with 8 colours, 90..97 with 16.
    {0x0E, false, ColorDepth::k8, "1;33;40"},
    {0x0E, false, ColorDepth::k16, "93;40"},
    {0x09, false, ColorDepth::k16, "94;40"},
    {0x0C, false, ColorDepth::k16, "91;40"},
    {0x08, false, ColorDepth::k16, "90;40"},
    {0x06, false, ColorDepth::kTrue, "38;2;170;85;0;48;2;0;0;0"},
    {0x5F, false, ColorDepth::k8, "1;37;45"},
    // Blink (bit 7) is not shown.
    {0x9F, false, ColorDepth::k16, "97;44"},
    // Monochrome: normal, bright, underline, reverse, invisible, at any depth.
    {0x07, true, ColorDepth::k256, ""},
    {0x0F, true, ColorDepth::k256, "1"},
    {0x01, true, ColorDepth::k16, "4"},
    {0x09, true, ColorDepth::k16, "1;4"},
    {0x70, true, ColorDepth::k16, "7"},
    {0x78, true, ColorDepth::k16, "1;7"},
    {0x00, true, ColorDepth::k16, "8"},
    {0x08, true, ColorDepth::k16, "8"},
    {0x80, true, ColorDepth::k16, "8"},
    {0x88, true, ColorDepth::k16, "8"},
    {0x87, true, ColorDepth::k16, ""},
    {0x17, true, ColorDepth::k16, ""},
    {0x11, true, ColorDepth::k16, ""},
    // Text darker than its background is reversed: the bars' black and red
    // on cyan, the saved notice's black on magenta; lighter text is not.
    {0x30, true, ColorDepth::k16, "7"},
    {0x34, true, ColorDepth::k16, "7"},
    {0x50, true, ColorDepth::k16, "7"},
    {0x3F, true, ColorDepth::k16, "1"},
    {0x4F, true, ColorDepth::k16, "1"},
    {0x1E, true, ColorDepth::k16, "1"},
    {0x15, true, ColorDepth::k16, ""},
    // A terminal without colour shows every attribute the monochrome way.
    {0x70, false, ColorDepth::kNone, "7"},
    {0x0F, false, ColorDepth::kNone, "1"},
    {0x30, false, ColorDepth::kNone, "7"},
};

INSTANTIATE_TEST_SUITE_P(Attributes, SgrTable, testing::ValuesIn(kSgrCases), support::ByPrinting());

// Entries from 16 on form a cube of 6 by 6 by 6 colours and then a row of greys. Blue, 0000AAh,
// has 170 for its blue part; the nearest step of the cube is 175, the third, which makes 16 + 3 =
// 19. Grey, three times 170, is nearer to the grey 168 of entry 248.
TEST(ColorTables, TheNearestXtermEntries) {
  const uint8_t want[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(Xterm256For(c), want[c]) << "PC colour " << int(c);
}

// Colour 6 breaks the pattern of the others: its green is 55h and not AAh, which makes it brown
// instead of dark yellow.
TEST(ColorTables, ThePcPaletteIn24Bits) {
  const uint32_t want[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(RgbFor(c), want[c]) << "PC colour " << int(c);
}

// Glyph mapping.

struct GlyphCase {
  uint8_t byte;
  const char* utf8;
  // Shown in a locale without UTF-8 when there is neither a glyph of the locale nor line drawing
  // to use.
  char fallback;
};

std::ostream& operator<<(std::ostream& os, const GlyphCase& c) {
  char text[16];
  std::snprintf(text, sizeof text, "byte %02Xh", c.byte);
  return os << text;
}

class Glyphs : public testing::TestWithParam<GlyphCase> {};

// Each byte in the top-left cell, in white on blue.
std::string ShownGlyph(uint8_t byte, bool utf8) {
  TermCaps caps = Xterm();
  caps.utf8 = utf8;
  Renderer r(caps);
  VtModel vt;
  Screen s = MainScreen();
  s.Set(0, 5, byte, 0x1F);
  vt.Feed(Frame(r, s));
  return vt.At(0, 5).glyph;
}

TEST_P(Glyphs, InAUtf8Locale) {
  EXPECT_EQ(ShownGlyph(GetParam().byte, true), GetParam().utf8);
}

// Checks the table by itself and then through a whole frame, so a failure shows whether the
// mapping or the renderer's use of it is at fault.
TEST_P(Glyphs, InOtherLocales) {
  EXPECT_EQ(AsciiFallback(GetParam().byte), GetParam().fallback);
  EXPECT_EQ(ShownGlyph(GetParam().byte, false), std::string(1, GetParam().fallback));
}

// Bytes such as 01h, 18h, 1Fh and 7Fh have pictures in code page 437 but are controls to a
// terminal, so they must never be sent as they are. FFh is a no-break space in UTF-8 and an
// ordinary space elsewhere.
const GlyphCase kGlyphCases[] = {
    {0x00, " ", ' '}, {0x01, "☺", '?'},      {0x18, "↑", '^'}, {0x1F, "▼", 'v'}, {'A', "A", 'A'},
    {'~', "~", '~'},  {0x7F, "⌂", '?'},      {0x82, "é", 'e'}, {0x9A, "Ü", 'U'}, {0xAB, "½", '?'},
    {0xB1, "▒", '#'}, {0xB3, "│", '|'},      {0xBA, "║", '|'}, {0xC4, "─", '-'}, {0xC9, "╔", '+'},
    {0xCD, "═", '-'}, {0xC5, "┼", '+'},      {0xDB, "█", '#'}, {0xE1, "ß", 'B'}, {0xF8, "°", 'o'},
    {0xFE, "■", '#'}, {0xFF, "\u00a0", ' '},
};

INSTANTIATE_TEST_SUITE_P(CodePage437, Glyphs, testing::ValuesIn(kGlyphCases),
                         support::ByPrinting());

// Outside UTF-8: the locale's own glyph first, then line drawing, then the
// stand-in.
struct LocaleGlyphCase {
  const char* name;
  const char* codeset;
  bool line_drawing;  // the terminal has the vt100 line drawing set
  uint8_t byte;
  std::string shown;  // as the terminal (taking single bytes) shows it
};
std::ostream& operator<<(std::ostream& os, const LocaleGlyphCase& c) {
  return os << c.name;
}

class LocaleGlyphs : public testing::TestWithParam<LocaleGlyphCase> {};

TEST_P(LocaleGlyphs, ShowTheBestTheTerminalHas) {
  const LocaleGlyphCase& c = GetParam();
  Config config{"", Xterm()};
  config.caps.codeset = c.codeset;
  if (c.line_drawing) {
    // Also turns utf8 off, as the other branch does, so both kinds of case run outside UTF-8.
    XtermLineDrawing(config);
  } else {
    config.caps.utf8 = false;
  }
  Renderer r(config.caps);
  // Takes each byte as a character of its own. Read as UTF-8, the single E9h of a Latin-1 é would
  // be a broken sequence.
  VtModel vt({.utf8 = false});
  Screen s = MainScreen();
  s.Set(3, 5, c.byte, 0x1F);
  // In the line drawing set q is a horizontal line. It shows as a letter only if the renderer
  // leaves that set right after the cell before it.
  s.Set(4, 5, 'q', 0x1F);  // a letter after it is a letter again
  vt.Feed(Frame(r, s));
  EXPECT_EQ(vt.At(3, 5).glyph, c.shown);
  EXPECT_EQ(vt.At(4, 5).glyph, "q");
  // Follows from what the terminal offers, not from the glyph drawn: it is true for the Latin-1
  // degree sign too, which is sent as the locale's own byte.
  EXPECT_EQ(r.uses_acs(), c.line_drawing);
}

// The set has single lines only, so the double line CDh becomes ─. The full block DBh has no pair
// in xterm's list and falls back to #. KOI8-R has line characters of its own, which come before
// line drawing, so C4h is sent as 80h.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleGlyphs,
    testing::Values(LocaleGlyphCase{"latin1_letter", "ISO-8859-1", false, 0x82, "\xE9"},
                    LocaleGlyphCase{"latin1_sign", "ISO-8859-1", true, 0xF8, "\xB0"},
                    LocaleGlyphCase{"latin1_line_without_line_drawing", "ISO-8859-1", false, 0xC9,
                                    "+"},
                    LocaleGlyphCase{"latin1_line_drawn", "ISO-8859-1", true, 0xC9, "┌"},
                    LocaleGlyphCase{"ascii_double_line_drawn_single", "", true, 0xCD, "─"},
                    LocaleGlyphCase{"ascii_tee", "", true, 0xB9, "┤"},
                    LocaleGlyphCase{"ascii_letter_stand_in", "", true, 0x82, "e"},
                    LocaleGlyphCase{"ascii_block_not_in_xterms_set", "", true, 0xDB, "#"},
                    LocaleGlyphCase{"koi8_has_its_own_lines", "KOI8-R", true, 0xC4, "\x80"}),
    support::ByName());

// After the last picture: the start of the line below it, whether the
// terminal has rows to spare or the picture scrolls up to make one.
struct BelowCase {
  const char* name;
  int terminal_rows;
  int first_row;
  // The row where the cursor ends, counted on the terminal after any scrolling.
  int want_row;
  int want_scrolls;
};
std::ostream& operator<<(std::ostream& os, const BelowCase& c) {
  return os << c.name;
}

class BelowPicture : public testing::TestWithParam<BelowCase> {};

TEST_P(BelowPicture, LeavesTheCursorOnAFreshLine) {
  const BelowCase& c = GetParam();
  Renderer r(Xterm());
  r.ShowFrom(c.first_row);
  VtModel vt({.rows = c.terminal_rows});
  const Screen s = MainScreen();
  vt.Feed(Frame(r, s));
  vt.Feed(r.BelowPicture());
  EXPECT_EQ(vt.col(), 0);
  EXPECT_EQ(vt.row(), c.want_row);
  EXPECT_EQ(vt.scrolls(), c.want_scrolls);
  // The key bar must be directly above the cursor in each case, so scrolling may take away rows at
  // the top but may not lose the last one.
  EXPECT_NE(vt.Row(c.want_row - 1).find("ESC quit"), std::string::npos) << "the key bar above";
  EXPECT_TRUE(vt.errors().empty());
  EXPECT_TRUE(HasReset(Frame(r, s))) << "the picture is forgotten: a full repaint follows";
}

// With 30 rows the picture ends in row 24 and row 25 is free. With 25 the picture has to move up
// by one, which leaves the cursor in row 24. The 24 rows that start at screen row 1 are also full,
// so they scroll once and end in row 23.
INSTANTIATE_TEST_SUITE_P(Cases, BelowPicture,
                         testing::Values(BelowCase{"rows_to_spare", 30, 0, 25, 0},
                                         BelowCase{"twenty_five_rows", 25, 0, 24, 1},
                                         BelowCase{"twenty_four_rows", 24, 1, 23, 1}),
                         support::ByName());

TEST(Renderer, TwentyFourRowsShowAllButTheTitleRow) {
  Renderer r(Xterm());
  r.ShowFrom(1);
  VtModel vt({.rows = 24});
  Screen s = MainScreen();
  vt.Feed(Frame(r, s));
  EXPECT_EQ(vt.Row(0).substr(0, 7), "Word:  ");
  EXPECT_NE(vt.Row(23).find("F1 help"), std::string::npos);
  EXPECT_EQ(vt.col(), 7);
  EXPECT_EQ(vt.row(), 0);
  EXPECT_EQ(vt.scrolls(), 0);
  // The title row changes: nothing to send. The cursor moves onto it: hidden.
  s.Text(0, 0, "X", 0x30);
  // The changed row is not on the terminal, so there is nothing to send, not even a cursor
  // movement.
  EXPECT_EQ(Frame(r, s), "");
  // The cursor goes to a row that cannot be shown, and leaving it visible would put it in a wrong
  // place.
  s.cursor_row = 0;
  vt.Feed(Frame(r, s));
  EXPECT_FALSE(vt.cursor_visible());
  // Back to 25 rows: everything again.
  r.ShowFrom(0);
  // A new model with an empty picture: the title row and the rest appear only if the change of
  // first row makes the renderer send everything again.
  VtModel tall;
  tall.Feed(Frame(r, s));
  EXPECT_EQ(tall.Row(0).substr(0, 1), "X");
}

// The screen with its plane of characters, written as the console writes it.
struct PlaneScreen {
  Screen s = MainScreen();
  std::array<char32_t, 2000> codes{};

  // A cell is written over: the other half of a wide character it is half
  // of becomes a blank.
  void Break(int i) {
    const auto blank = [this](int k) {
      codes[k] = 0;
      s.cells[2 * k] = ' ';
    };
    if (codes[i] & pc::WideRightHalf) blank(i - 1);
    if (i + 1 < 2000 && codes[i] != 0 && codes[i + 1] == (pc::WideRightHalf | codes[i])) {
      blank(i + 1);
    }
  }
  // Writes UTF-8 text from (col, row): ASCII as bytes, any other character
  // with its code and '?' as its byte, a wide one over two cells (on the
  // next row where it would straddle the row's end). The cursor ends after
  // it, on the next row after the last column.
  void Write(int col, int row, std::string_view utf8, uint8_t attr = 0x1F) {
    for (size_t at = 0; at < utf8.size();) {
      const unicode::Decoded d = unicode::DecodeAt(utf8, at);
      at += d.bytes;
      const int width = d.cp < 0x80 ? 1 : unicode::Width(d.cp);
      if (col + width > 80) col = 0, ++row;
      const int i = row * 80 + col;
      for (int k = 0; k < width; ++k) Break(i + k);
      s.Set(col, row, d.cp < 0x80 ? static_cast<uint8_t>(d.cp) : '?', attr);
      codes[i] = d.cp < 0x80 ? 0 : d.cp;
      if (width == 2) {
        s.Set(col + 1, row, '?', attr);
        codes[i + 1] = pc::WideRightHalf | d.cp;
      }
      col += width;
    }
    if (col == 80) col = 0, ++row;
    s.cursor_col = col;
    s.cursor_row = row;
  }
};

std::string Frame(Renderer& r, const PlaneScreen& p) {
  return r.Frame(p.s.cells.data(), p.codes.data(), p.s.mono, p.s.cursor_col, p.s.cursor_row,
                 p.s.cursor_visible);
}

// The glyphs of `count` cells of a row from `col` on (a wide character's
// right half adds nothing).
std::string Cells(const VtModel& vt, int col, int row, int count) {
  std::string text;
  for (int k = col; k < col + count; ++k) text += vt.At(k, row).glyph;
  return text;
}

TermCaps Latin1Terminal() {
  TermCaps caps = Xterm();
  caps.utf8 = false;
  caps.codeset = "ISO-8859-1";
  return caps;
}

struct PlaneCase {
  const char* name;
  std::function<void(PlaneScreen&)> before, after;
  int col, row;
  std::string shown;      // what the cells from (col, row) show after
  std::string sent = {};  // the frame after `before` sends this, if given
  TermCaps caps = Xterm();
};
std::ostream& operator<<(std::ostream& os, const PlaneCase& c) {
  return os << c.name;
}

class PlaneFrames : public testing::TestWithParam<PlaneCase> {};

// The frame from `before` to `after` shows what a full repaint of `after`
// shows, with the cursor after the text and nothing wrong on the way.
TEST_P(PlaneFrames, ShowTheCharactersOfThePlane) {
  const PlaneCase& c = GetParam();
  const VtModel::Options o{.utf8 = c.caps.utf8};
  Renderer r(c.caps);
  VtModel vt(o);
  PlaneScreen p;
  c.before(p);
  vt.Feed(Frame(r, p));
  c.after(p);
  const std::string out = Frame(r, p);
  vt.Feed(out);
  EXPECT_EQ(Cells(vt, c.col, c.row, static_cast<int>(unicode::Columns(c.shown))), c.shown);
  if (!c.sent.empty()) {
    EXPECT_NE(out.find(c.sent), std::string::npos) << out;
  }
  Renderer again(c.caps);
  VtModel fresh(o);
  fresh.Feed(Frame(again, p));
  for (int row = 0; row < 25; ++row) EXPECT_EQ(vt.Row(row), fresh.Row(row)) << "row " << row;
  EXPECT_EQ(vt.col(), p.s.cursor_col);
  EXPECT_EQ(vt.row(), p.s.cursor_row);
  EXPECT_EQ(vt.scrolls(), 0);
  EXPECT_TRUE(vt.errors().empty()) << vt.errors().front();
  EXPECT_TRUE(fresh.errors().empty()) << fresh.errors().front();
}

const auto kNothing = [](PlaneScreen&) {};
const auto Writes = [](int col, int row, std::string text) {
  return [=](PlaneScreen& p) { p.Write(col, row, text); };
};

const PlaneCase kPlaneCases[] = {
    {"a Cyrillic word", kNothing, Writes(7, 1, "дом"), 5, 1, "  дом"},
    {"wide characters", kNothing, Writes(7, 1, "日本語"), 7, 1, "日本語 "},
    {"an emoji", kNothing, Writes(7, 1, "a😀b"), 7, 1, "a😀b"},
    {"a wide character in the row's last two columns", kNothing, Writes(78, 2, "日"), 76, 2,
     "  日"},
    {"a wide character in the screen's last two columns", kNothing,
     [](PlaneScreen& p) {
       p.Write(78, 24, "日");
       p.s.cursor_col = 0;
       p.s.cursor_row = 24;
     },
     76, 24, "  日"},
    {"one that would straddle the row's end starts the next row", Writes(7, 3, "x"),
     Writes(79, 2, "日"), 0, 3, "日"},
    {"a wide character becomes two narrow ones", Writes(7, 1, "日"), Writes(7, 1, "ab"), 7, 1,
     "ab "},
    {"two narrow ones become a wide one", Writes(7, 1, "ab"), Writes(7, 1, "日"), 7, 1, "日 "},
    {"a narrow one over a wide one's right half", Writes(7, 1, "日本"), Writes(8, 1, "x"), 7, 1,
     " x本"},
    {"wide characters move a column on", Writes(7, 1, "日本"), Writes(7, 1, "a日本"), 7, 1,
     "a日本"},
    {"a right half's attribute alone repaints the pair", Writes(7, 1, "日"),
     [](PlaneScreen& p) {
       p.s.Set(8, 1, '?', 0x1E);
       p.s.cursor_col = 9;
     },
     7, 1, "日", "日"},
    {"a character of no width, a lone half and a narrow one over two cells", kNothing,
     [](PlaneScreen& p) {
       p.Write(7, 1, "a?b?д?");
       p.codes[80 + 8] = 0x301;
       p.codes[80 + 10] = pc::WideRightHalf | U'日';
       p.codes[80 + 12] = pc::WideRightHalf | U'д';
     },
     7, 1, "a?b?д?"},
    {"a left half left without its right half", Writes(7, 1, "日"),
     [](PlaneScreen& p) {
       p.s.Set(8, 1, 'x', 0x1F);
       p.codes[80 + 8] = 0;
     },
     7, 1, "?x"},
    {"not UTF-8: the locale's bytes, ? for what it lacks, ?? for a wide one", kNothing,
     Writes(7, 1, "éд日x"), 7, 1, "\xE9???x", "\xE9???x", Latin1Terminal()},
    {"not UTF-8: the cursor onto a wide one's right half",
     [](PlaneScreen& p) {
       p.Write(7, 1, "日");
       p.s.cursor_col = 7;
     },
     [](PlaneScreen& p) {
       p.Write(6, 1, "y");
       p.s.cursor_col = 8;
     },
     6, 1, "y??", "", Latin1Terminal()},
};

INSTANTIATE_TEST_SUITE_P(Plane, PlaneFrames, testing::ValuesIn(kPlaneCases), support::ByPrinting());

// Each key typed costs its character's bytes and nothing more: no cursor
// move, no attribute.
TEST(Renderer, AnEchoedCharacterCostsItsBytesAlone) {
  struct Echo {
    TermCaps caps;
    std::vector<std::pair<std::string, std::string>> keys;  // typed, sent
  };
  const Echo echoes[] = {
      {Xterm(), {{"д", "д"}, {"日", "日"}, {"é", "é"}, {"😀", "😀"}, {"x", "x"}, {"本", "本"}}},
      {Latin1Terminal(), {{"é", "\xE9"}, {"д", "?"}, {"日", "??"}, {"x", "x"}}},
  };
  for (const Echo& e : echoes) {
    Renderer r(e.caps);
    VtModel vt({.utf8 = e.caps.utf8});
    PlaneScreen p;
    vt.Feed(Frame(r, p));
    p.Write(7, 1, "a");  // the first key may change the attributes in force
    vt.Feed(Frame(r, p));
    for (const auto& [typed, sent] : e.keys) {
      p.Write(p.s.cursor_col, p.s.cursor_row, typed);
      const std::string out = Frame(r, p);
      EXPECT_EQ(out, sent) << typed << (e.caps.utf8 ? "" : " (Latin-1)");
      vt.Feed(out);
    }
    EXPECT_EQ(vt.col(), p.s.cursor_col);
  }
}

TEST(Renderer, TheLastPictureAsLinesShowsThePlane) {
  Renderer r(Xterm());
  PlaneScreen p;
  p.Write(7, 1, "дом 日本");
  p.Write(78, 3, "語");
  p.Write(78, 24, "😀");
  VtModel lines({.rows = 26});
  lines.Feed(r.Lines(p.s.cells.data(), p.codes.data(), false));
  EXPECT_EQ(Cells(lines, 0, 1, 15), "Word:  дом 日本");
  EXPECT_EQ(Cells(lines, 78, 3, 2), "語");
  EXPECT_EQ(Cells(lines, 78, 24, 2), "😀");
  EXPECT_EQ(lines.row(), 25);
  EXPECT_EQ(lines.scrolls(), 0);
  EXPECT_TRUE(lines.errors().empty()) << lines.errors().front();
}

TEST(AsciiFallback, IsAlwaysAPrintableCharacter) {
  for (int b = 0; b < 256; ++b) {
    const char c = AsciiFallback(static_cast<uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
  }
}

}  // namespace
}  // namespace host::term
