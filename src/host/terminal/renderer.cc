#include "host/terminal/renderer.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "host/charset.h"
#include "host/cp437.h"
#include "pc/machine.h"
#include "unicode/unicode.h"

namespace host::term {
namespace {

// PC colour order (blue 1, red 4) to ANSI order (red 1, blue 4).
constexpr auto kPcToAnsi = std::to_array<uint8_t>({0, 4, 2, 6, 1, 5, 3, 7});
static_assert(kPcToAnsi.size() == 8, "one ANSI colour for each PC colour 0..7");

// The nearest entries of the xterm 256-colour palette to the PC's colours.
constexpr auto kXterm256 = std::to_array<uint8_t>(
    {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231});
static_assert(kXterm256.size() == 16, "one entry for each PC colour");

// The PC's colours as 24-bit RGB.
constexpr auto kPcRgb = std::to_array<uint32_t>({
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,  //
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,  //
});
static_assert(kPcRgb.size() == 16, "one value for each PC colour");

// How light PC colour 0..7 looks: its luminance (Rec. 709) in ten-thousandths.
constexpr int Luminance(uint8_t pc_color) {
  const uint32_t rgb = kPcRgb[pc_color & 7];
  return static_cast<int>((2126 * (rgb >> 16) + 7152 * ((rgb >> 8) & 0xFF) + 722 * (rgb & 0xFF)) /
                          255);
}
static_assert(Luminance(4) < Luminance(3) && Luminance(1) < Luminance(5),
              "red is darker than cyan, blue darker than magenta");

// Stand-ins for every code page 437 byte, 16 to a row. Two literals are split
// where '?' pairs would read as trigraphs.
// clang-format off
constexpr std::string_view kAsciiFallback =
    " ??????*?o?????*"      // 00h: 00h blank; bullet, circle, sun
    "><|!??_|^v><?-^v"      // 10h: pointers, arrows
    " !\"#$%&'()*+,-./"     // 20h: ASCII
    "0123456789:;<=>?"      // 30h
    "@ABCDEFGHIJKLMNO"      // 40h
    "PQRSTUVWXYZ[\\]^_"     // 50h
    "`abcdefghijklmno"      // 60h
    "pqrstuvwxyz{|}~?"      // 70h: 7Fh the house
    "CueaaaaceeeiiiAA"      // 80h: accented letters
    "E??ooouuyOUc?Y?f"      // 90h: letters, currency
    "aiounNao?--?" "?!<>"   // A0h: letters, signs
    "###|++++++|+++++"      // B0h: shades, line drawing
    "++++-++++++++-++"      // C0h
    "+++++++++++#####"      // D0h: line drawing, blocks
    "aB????u?????????"      // E0h: Greek and mathematics
    "=+><?" "?/~o..vn2# ";  // F0h: FFh the no-break space
// clang-format on
static_assert(kAsciiFallback.size() == 256, "one stand-in for each byte");

// The vt100 names (terminfo's acsc) of the alternate characters that stand
// in for code page 437 bytes: the lines, single and double alike (vt100 has
// only the single ones), shades, the block, arrows and a few signs.
struct AcsStandIn {
  uint8_t byte;
  char name;
};
constexpr AcsStandIn kAcsStandIns[] = {
    {0x04, '`'}, {0x07, '~'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},  // signs, arrows
    {0x9C, '}'}, {0xB0, 'h'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'},               // shades, block
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},                            // lines
    {0xDA, 'l'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xC9, 'l'}, {0xBF, 'k'}, {0xB8, 'k'},  // corners
    {0xB7, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xD4, 'm'}, {0xD3, 'm'}, {0xC8, 'm'},  //
    {0xD9, 'j'}, {0xBE, 'j'}, {0xBD, 'j'}, {0xBC, 'j'},                            //
    {0xC3, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xCC, 't'}, {0xB4, 'u'}, {0xB5, 'u'},  // tees
    {0xB6, 'u'}, {0xB9, 'u'}, {0xC2, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xCB, 'w'},  //
    {0xC1, 'v'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xCA, 'v'},                            //
    {0xC5, 'n'}, {0xD8, 'n'}, {0xD7, 'n'}, {0xCE, 'n'},                            // crosses
    {0xE3, '{'}, {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'}, {0xF9, '~'},  // signs
    {0xFA, '~'},
};
constexpr std::array<char, 256> kAcsName = [] {
  std::array<char, 256> t{};
  for (const AcsStandIn& a : kAcsStandIns) t[a.byte] = a.name;
  return t;
}();

// The strings most terminals know when terminfo gives none.
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kAutoMarginsOff = "\x1b[?7l";
constexpr std::string_view kAutoMarginsOn = "\x1b[?7h";

void AddParam(std::string& params, std::string_view p) {
  if (!params.empty()) params += ';';
  params += p;
}

// The SGR parameter of PC colour `color` (-1: the default) as foreground or
// background.
std::string ColorParam(bool fg, int color, ColorDepth depth) {
  if (color < 0) return fg ? "39" : "49";
  const int base = fg ? 30 : 40;
  switch (depth) {
    case ColorDepth::k256:
      return (fg ? "38;5;" : "48;5;") + std::to_string(kXterm256[color]);
    case ColorDepth::kTrue: {
      const uint32_t rgb = kPcRgb[color];
      return (fg ? "38;2;" : "48;2;") + std::to_string(rgb >> 16) + ';' +
             std::to_string((rgb >> 8) & 0xFF) + ';' + std::to_string(rgb & 0xFF);
    }
    case ColorDepth::k16:
      if (color >= 8) return std::to_string(base + 60 + kPcToAnsi[color - 8]);
      return std::to_string(base + kPcToAnsi[color]);
    default:
      return std::to_string(base + kPcToAnsi[color & 7]);
  }
}

}  // namespace

struct Renderer::Impl {
  // How attribute `attr` looks on this terminal.
  static Pen PenFor(uint8_t attr, bool mono, ColorDepth depth) {
    Pen pen;
    if (mono || depth == ColorDepth::kNone) {
      // The monochrome adapter: blink (bit 7) is not shown. Text darker than
      // its background is its inverse attribute (black on light grey, and
      // the bars' black or red on cyan): reverse video, which keeps the
      // contrast that colour gave.
      const int fg = attr & 7, bg = (attr >> 4) & 7;
      const bool bright = attr & 8;
      if (fg == 0 && bg == 0) {
        pen.invisible = true;
      } else if (bg != 0 && Luminance(fg) < Luminance(bg)) {
        pen.reverse = true;
        pen.bold = bright;
      } else {
        pen.underline = fg == 1 && bg == 0;
        pen.bold = bright;
      }
      return pen;
    }
    // Colour: bit 7 (blink) is not shown; the program keeps it 0.
    pen.fg = static_cast<int8_t>(attr & 0x0F);
    pen.bg = static_cast<int8_t>((attr >> 4) & 7);
    if (depth == ColorDepth::k8) {
      pen.bold = pen.fg >= 8;  // bright foregrounds by bold
      pen.fg &= 7;
    }
    return pen;
  }

  // The SGR parameters that change `from` into `to` (empty if they are the
  // same). A terminal without colour may not know the codes that switch one
  // attribute off, so there a reset starts the change instead.
  static std::string Transition(const Pen& from, const Pen& to, ColorDepth depth) {
    std::string p;
    Pen base = from;
    if (depth == ColorDepth::kNone &&
        ((from.bold && !to.bold) || (from.underline && !to.underline) ||
         (from.reverse && !to.reverse) || (from.invisible && !to.invisible) || from.fg != to.fg ||
         from.bg != to.bg)) {
      p = '0';  // a char: GCC 12 wrongly warns (-Wrestrict) on "0"
      base = Pen{};
    }
    if (to.bold != base.bold) AddParam(p, to.bold ? "1" : "22");
    if (to.underline != base.underline) AddParam(p, to.underline ? "4" : "24");
    if (to.reverse != base.reverse) AddParam(p, to.reverse ? "7" : "27");
    if (to.invisible != base.invisible) AddParam(p, to.invisible ? "8" : "28");
    if (to.fg != base.fg) AddParam(p, ColorParam(true, to.fg, depth));
    if (to.bg != base.bg) AddParam(p, ColorParam(false, to.bg, depth));
    return p;
  }

  // (col, row) of the terminal, from 0.
  static std::string Cup(const TermCaps& caps, int col, int row) {
    if (!caps.cup.empty()) {
      std::string s = FormatTermString(caps.cup, row, col);
      if (!s.empty()) return s;
    }
    return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
  }

  // Whether cell i of a picture (`cell_of` gives its cells) is the left half
  // of a wide character shown whole: the next cell, on the same row, is its
  // right half, its width is 2, and it is not invisible.
  template <typename CellOf>
  static bool WideAt(const CellOf& cell_of, int i, bool mono, ColorDepth depth) {
    if (i % kCols == kCols - 1) return false;
    const TermCell c = cell_of(i);
    if (c.code == 0 || (c.code & pc::WideRightHalf) != 0) return false;
    if (cell_of(i + 1).code != (pc::WideRightHalf | c.code)) return false;
    return unicode::Width(c.code) == 2 && !PenFor(c.attr, mono, depth).invisible;
  }

  // What the terminal is sent for a character of the plane.
  static std::string CodeBytes(const Renderer& r, char32_t code, bool wide) {
    std::string bytes;
    if (r.caps_.utf8) {
      unicode::AppendUtf8(code, bytes);
    } else if (r.locale_text_) {
      bytes = r.locale_text_->Of(code);
    }
    if (bytes.empty()) bytes = wide ? "??" : "?";
    return bytes;
  }

  // One frame in the making.
  struct Painter {
    Painter(Renderer& renderer, const uint8_t* cells, const char32_t* codes, bool mono)
        : r(renderer), cells(cells), codes(codes), mono(mono) {}

    Renderer& r;
    const uint8_t* cells;
    const char32_t* codes;  // nullptr: all 0
    bool mono;
    std::string out;
    bool full = false;             // a full repaint: the terminal was cleared
    std::optional<TermCell> fill;  // ... and shows this cell everywhere
    // The cells that differ from what the terminal shows; both halves of a
    // wide character, old or new, where either does.
    std::array<bool, kCols * kRows> dirty{};
    mutable Renderer::Glyph scratch;  // the glyph of a character of the plane

    TermCell Cell(int i) const {
      return {cells[2 * i], cells[2 * i + 1], codes != nullptr ? codes[i] : char32_t{0}};
    }
    TermCell CellAt(int col, int row) const { return Cell(row * kCols + col); }
    Pen PenOf(const TermCell& c) const { return PenFor(c.attr, mono, r.caps_.colors); }

    bool Wide(int i) const {
      return WideAt([this](int k) { return Cell(k); }, i, mono, r.caps_.colors);
    }
    // The cells that the character at cell i takes on the terminal: 2 for a
    // wide character, 0 for its right half, 1 for any other cell.
    int SpanAt(int i) const {
      if (Wide(i)) return 2;
      return i % kCols != 0 && Wide(i - 1) ? 0 : 1;
    }
    // Whether cell i shows its character of the plane rather than its byte.
    bool ShowsCode(int i) const {
      const char32_t code = codes != nullptr ? codes[i] : 0;
      if (code == 0 || (code & pc::WideRightHalf) != 0) return false;
      return Wide(i) || unicode::Width(code) == 1;
    }

    void MarkChanges() {
      if (full) {
        for (int i = 0; i < kCols * kRows; ++i) dirty[i] = !(fill && Cell(i) == *fill);
      } else {
        for (int i = 0; i < kCols * kRows; ++i) {
          const TermCell& was = r.shown_[i];
          const char32_t code = codes != nullptr ? codes[i] : 0;
          dirty[i] = cells[2 * i] != was.ch || cells[2 * i + 1] != was.attr || code != was.code;
        }
      }
      // Writing over either half of a wide character erases it whole on the
      // terminal. Left to right, so that a wide character written over the
      // right half of another also marks that one's right half.
      const auto shown = [this](int k) { return r.shown_[k]; };
      for (int i = 0; i + 1 < kCols * kRows; ++i) {
        if (dirty[i] == dirty[i + 1]) continue;
        if (Wide(i) || (!full && WideAt(shown, i, mono, r.caps_.colors))) {
          dirty[i] = dirty[i + 1] = true;
        }
      }
    }

    // A blank needs only its background from the pen: any pen with that
    // background and without underline or reverse shows it.
    static bool Blank(const TermCell& c, const Pen& want) {
      return ((c.code == 0 && (c.ch == ' ' || c.ch == 0x00)) || want.invisible) &&
             !want.underline && !want.reverse;
    }
    bool Erasable(const TermCell& c) const { return Blank(c, PenOf(c)) && Shows(r.pen_, c); }
    bool Shows(const Pen& have, const TermCell& c) const {
      const Pen want = PenOf(c);
      if (have == want) return true;
      return Blank(c, want) && have.bg == want.bg && !have.underline && !have.reverse;
    }

    const Renderer::Glyph& GlyphAt(int i) const {
      static const Renderer::Glyph kBlank{" ", false};
      const TermCell c = Cell(i);
      // Blank even where the terminal cannot conceal.
      if (PenOf(c).invisible) return kBlank;
      if (!ShowsCode(i)) return r.glyphs_[c.ch];
      scratch.bytes = CodeBytes(r, c.code, Wide(i));
      scratch.acs = false;
      return scratch;
    }

    // Writes the glyph of cell i, switching the character set as it needs.
    void Write(int i) {
      const Renderer::Glyph& g = GlyphAt(i);
      if (g.acs != r.acs_on_) {
        out += g.acs ? r.caps_.smacs : r.caps_.rmacs;
        r.acs_on_ = g.acs;
      }
      out += g.bytes;
    }

    // Appends the cells [from, to) of `row` as the terminal shows them, when
    // they need the pen and the character set in force, hold no part of a
    // wide character that reaches outside them, and take at most `limit`
    // bytes in all.
    bool Resend(int row, int from, int to, size_t limit, std::string& s) const {
      if (r.acs_on_) return false;
      for (int col = from; col < to;) {
        const int i = row * kCols + col;
        const int span = SpanAt(i);
        if (span == 0 || col + span > to) return false;
        const TermCell c = Cell(i);
        if (!r.pen_known_ || !Shows(r.pen_, c)) return false;
        const Renderer::Glyph& g = GlyphAt(i);
        if (g.acs) return false;
        s += g.bytes;
        if (s.size() > limit) return false;
        col += span;
      }
      return true;
    }

    // Brings the terminal's cursor to (col, row) by the shortest way: it may
    // be there already; a CR, a CR LF, a backspace, a relative move or the
    // cells on the way re-sent may be shorter than an absolute move. Cells on
    // the way show what the new picture holds.
    void MoveTo(int col, int row) {
      if (r.cur_col_ == col && r.cur_row_ == row) return;
      std::string best = Cup(r.caps_, col, row - r.first_row_);
      const auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
      };
      if (r.cur_col_ >= 0 && r.cur_row_ >= 0) {
        const bool ansi = r.caps_.cup.empty() || r.caps_.cup.starts_with("\x1b[");
        if (row == r.cur_row_) {
          if (col > r.cur_col_) {
            if (std::string s; Resend(row, r.cur_col_, col, best.size(), s)) consider(s);
            const int n = col - r.cur_col_;
            if (ansi) consider(n == 1 ? "\x1b[C" : "\x1b[" + std::to_string(n) + 'C');
          }
          if (col < r.cur_col_) {
            const int n = r.cur_col_ - col;
            if (n == 1) consider("\b");
            if (ansi && n > 1) consider("\x1b[" + std::to_string(n) + 'D');
          }
          if (std::string s = "\r"; Resend(row, 0, col, best.size(), s)) consider(s);
        } else if (row == r.cur_row_ + 1 && r.cur_row_ < kRows - 1) {
          if (std::string s = "\r\n"; Resend(row, 0, col, best.size(), s)) consider(s);
        }
      }
      out += best;
      r.cur_col_ = col;
      r.cur_row_ = row;
    }

    void SetPen(const Pen& pen) {
      if (r.pen_known_ && r.pen_ == pen) return;
      std::string params;
      if (r.pen_known_) {
        params = Transition(r.pen_, pen, r.caps_.colors);
      } else {
        params = "0";
        AddParam(params, Transition(Pen{}, pen, r.caps_.colors));
      }
      out += "\x1b[";
      out += params;
      out += 'm';
      r.pen_ = pen;
      r.pen_known_ = true;
    }

    // Writes the changed character at (col, row), one cell or both of a wide
    // one, or erases a run of blanks from there; gives the number of cells
    // done.
    int Put(int col, int row) {
      const int i = row * kCols + col;
      const TermCell c = Cell(i);
      const int span = SpanAt(i);
      MoveTo(col, row);
      if (!r.pen_known_ || !Shows(r.pen_, c)) SetPen(PenOf(c));
      if (const int n = Erase(col, row); n > 0) return n;
      // Writing the last cell with auto-margins on would scroll the terminal
      // on many terminals, so auto-margins are off for that one write.
      const int last = col + span - 1;
      const bool guard = last == kCols - 1 && row == kRows - 1 && r.caps_.auto_margins;
      if (guard) out += r.caps_.rmam.empty() ? kAutoMarginsOff : std::string_view(r.caps_.rmam);
      Write(i);
      if (guard) out += r.caps_.smam.empty() ? kAutoMarginsOn : std::string_view(r.caps_.smam);
      if (last == kCols - 1) {
        // Terminals differ about where the cursor is after the last column.
        r.cur_col_ = r.cur_row_ = -1;
      } else {
        r.cur_col_ = col + span;
      }
      return span;
    }

    // Blanks from (col, row) that the pen in force shows may be erased
    // rather than written: to the end of the line (EL), or a count of cells
    // (ECH), which leaves the cursor where it is. Erasing fills with the
    // background in force only on bce terminals, and always with the
    // default one otherwise. Gives the cells done, or 0 when writing them
    // is as short.
    int Erase(int col, int row) {
      const bool ansi = r.caps_.cup.empty() || r.caps_.cup.starts_with("\x1b[");
      if (!ansi || !(r.caps_.back_color_erase || r.pen_.bg < 0)) return 0;
      int blanks = 0, to_last_change = 0;
      for (int k = col; k < kCols && Erasable(CellAt(k, row)); ++k) {
        ++blanks;
        if (dirty[row * kCols + k]) to_last_change = blanks;
      }
      if (to_last_change < 2) return 0;
      const std::string ech = "\x1b[" + std::to_string(to_last_change) + 'X';
      // After ECH the cursor stays here: count a move past the run too.
      const size_t ech_cost = 2 * ech.size() - 1;
      if (col + blanks == kCols && to_last_change > 3) {
        out += "\x1b[K";
        return blanks;
      }
      if (static_cast<size_t>(to_last_change) <= ech_cost) return 0;
      out += ech;
      return to_last_change;
    }

    // Clears the terminal for a full repaint and gives the cell that every
    // position then shows, if one does: the commonest blank, when the
    // terminal fills cleared cells with the background in force (bce) or,
    // in monochrome, when a blank looks like a cleared cell.
    std::optional<TermCell> Clear() {
      const bool colour = !mono && r.caps_.colors != ColorDepth::kNone;
      std::array<int, 256> count{};
      for (int i = r.first_row_ * kCols; i < kCols * kRows; ++i) {
        const TermCell c = CellAt(i % kCols, i / kCols);
        if (c.ch != ' ' || c.code != 0) continue;
        const Pen pen = PenOf(c);
        if (colour ? r.caps_.back_color_erase : !pen.underline && !pen.reverse) ++count[c.attr];
      }
      std::optional<TermCell> fill;
      const auto most = std::max_element(count.begin(), count.end());
      if (*most > 0) fill = TermCell{' ', static_cast<uint8_t>(most - count.begin())};

      const Pen pen = colour && fill ? PenOf(*fill) : Pen{};
      out += "\x1b[0";  // the one reset, at a full repaint
      if (std::string p = Transition(Pen{}, pen, r.caps_.colors); !p.empty()) {
        out += ';';
        out += p;
      }
      out += 'm';
      out += r.ClearScreen();
      if (r.uses_acs_) out += r.caps_.rmacs;  // the character set may be either
      r.acs_on_ = false;
      r.pen_ = pen;
      r.pen_known_ = true;
      r.cur_col_ = 0;  // clearing homes the cursor
      r.cur_row_ = r.first_row_;
      return fill;
    }
  };
};

std::string SgrFor(uint8_t attr, bool mono, ColorDepth depth) {
  using Impl = Renderer::Impl;
  return Impl::Transition(Renderer::Pen{}, Impl::PenFor(attr, mono, depth), depth);
}

uint8_t Xterm256For(uint8_t pc_color) {
  return kXterm256[pc_color & 0x0F];
}
uint32_t RgbFor(uint8_t pc_color) {
  return kPcRgb[pc_color & 0x0F];
}
char AsciiFallback(uint8_t byte) {
  return kAsciiFallback[byte];
}
char AcsFor(uint8_t byte) {
  return kAcsName[byte];
}

Renderer::Renderer(TermCaps caps)
    : Renderer(caps, caps.utf8 ? LocaleCharset{} : CharsetFor(caps.codeset)) {}

Renderer::Renderer(TermCaps caps, const LocaleCharset& local) : caps_(std::move(caps)) {
  for (std::string* cap :
       {&caps_.civis, &caps_.cnorm, &caps_.sgr0, &caps_.clear, &caps_.smam, &caps_.rmam,
        &caps_.smacs, &caps_.rmacs, &caps_.enacs, &caps_.smcup, &caps_.rmcup}) {
    *cap = WithoutPadding(*cap);
  }
  if (caps_.utf8) {
    for (int b = 0; b < 256; ++b) glyphs_[b].bytes = Cp437ToUtf8(static_cast<uint8_t>(b));
    return;
  }
  locale_text_ = std::make_shared<const LocaleText>(caps_.codeset);
  // acsc: pairs of a vt100 name and the byte that shows it in the alternate set.
  std::array<char, 128> acs{};
  if (!caps_.smacs.empty() && !caps_.rmacs.empty()) {
    for (size_t i = 0; i + 1 < caps_.acsc.size(); i += 2) {
      const auto name = static_cast<uint8_t>(caps_.acsc[i]);
      const char shown = caps_.acsc[i + 1];
      if (name < 0x80 && shown > 0x20 && shown < 0x7F) acs[name] = shown;
    }
  }
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    const char name = AcsFor(static_cast<uint8_t>(b));
    if (!local.shown[b].empty()) {
      g.bytes = local.shown[b];
    } else if (name != 0 && acs[static_cast<uint8_t>(name)] != 0) {
      g.bytes.assign(1, acs[static_cast<uint8_t>(name)]);
      g.acs = true;
      uses_acs_ = true;
    } else {
      g.bytes.assign(1, AsciiFallback(static_cast<uint8_t>(b)));
    }
  }
}

std::string Renderer::Frame(const uint8_t* cells, const char32_t* codes, bool mono, int cursor_col,
                            int cursor_row, bool cursor_visible) {
  Impl::Painter p(*this, cells, codes, mono);
  // A cursor on the row that is not shown is not shown either.
  cursor_visible = cursor_visible && cursor_row >= first_row_;
  if (!cursor_visible && cursor_shown_ != 0) {
    p.out += caps_.civis;
    cursor_shown_ = 0;
  }
  if (valid_ && mono != shown_mono_) valid_ = false;
  p.full = !valid_;
  if (p.full) p.fill = p.Clear();
  p.MarkChanges();
  for (int i = first_row_ * kCols; i < kCols * kRows;) {
    // A right half comes with its left.
    i += p.dirty[i] && p.SpanAt(i) != 0 ? p.Put(i % kCols, i / kCols) : 1;
  }
  if (acs_on_) {
    p.out += caps_.rmacs;
    acs_on_ = false;
  }
  // Outside a full repaint the cells that are not dirty are shown already.
  for (int i = 0; i < kCols * kRows; ++i) {
    if (p.full || p.dirty[i]) shown_[i] = p.Cell(i);
  }
  valid_ = true;
  shown_mono_ = mono;
  if (cursor_visible) {
    p.MoveTo(std::clamp(cursor_col, 0, kCols - 1), std::clamp(cursor_row, 0, kRows - 1));
    if (cursor_shown_ != 1) {
      p.out += caps_.cnorm;
      cursor_shown_ = 1;
    }
  }
  return std::move(p.out);
}

void Renderer::Invalidate() {
  valid_ = false;
  cur_col_ = cur_row_ = -1;
  pen_known_ = false;
  cursor_shown_ = -1;
}

std::string Renderer::SizeNotice(int term_cols, int term_rows) {
  const std::string text = "addwords needs a terminal of at least 80x24 (now " +
                           std::to_string(term_cols) + 'x' + std::to_string(term_rows) + ')';
  // Broken into lines at spaces (a word longer than a line where it must
  // be) that do not reach the last column, so that the terminal wraps none.
  const size_t width = static_cast<size_t>(std::max(1, term_cols - 1));
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    size_t n = rest.size();
    if (n > width) {
      n = rest.rfind(' ', width);
      if (n == std::string_view::npos || n == 0) n = width;
    }
    lines.push_back(rest.substr(0, n));
    rest.remove_prefix(n);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  if (lines.size() > static_cast<size_t>(std::max(1, term_rows)))
    lines.resize(std::max(1, term_rows));
  const int top = std::max(0, (term_rows - static_cast<int>(lines.size())) / 2);
  std::string out = "\x1b[0m";
  out += ClearScreen();
  if (uses_acs_) out += caps_.rmacs;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int col = std::max(0, (term_cols - static_cast<int>(lines[i].size())) / 2);
    out += Impl::Cup(caps_, col, top + static_cast<int>(i));
    out += lines[i];
  }
  valid_ = false;
  cur_col_ = cur_row_ = -1;
  pen_ = Pen{};
  pen_known_ = true;
  return out;
}

std::string_view Renderer::ClearScreen() const {
  return caps_.clear.empty() ? kClear : std::string_view(caps_.clear);
}

void Renderer::ShowFrom(int first_row) {
  first_row = std::clamp(first_row, 0, kRows - 1);
  if (first_row == first_row_) return;
  first_row_ = first_row;
  Invalidate();
}

std::string Renderer::Lines(const uint8_t* cells, const char32_t* codes, bool mono) {
  Impl::Painter p(*this, cells, codes, mono);
  acs_on_ = false;
  pen_known_ = false;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols;) {
      const int i = row * kCols + col;
      const TermCell c = p.Cell(i);
      // A row starts with no right half, and a wide character is written
      // with its right half.
      const int span = std::max(1, p.SpanAt(i));
      if (!pen_known_ || !p.Shows(pen_, c)) p.SetPen(p.PenOf(c));
      // The last column must not wrap (at once, where the terminal has no
      // deferred wrap) before the line end does.
      const bool guard = col + span - 1 == kCols - 1 && caps_.auto_margins;
      if (guard) p.out += caps_.rmam.empty() ? kAutoMarginsOff : std::string_view(caps_.rmam);
      p.Write(i);
      if (guard) p.out += caps_.smam.empty() ? kAutoMarginsOn : std::string_view(caps_.smam);
      col += span;
    }
    if (acs_on_) {
      p.out += caps_.rmacs;
      acs_on_ = false;
    }
    // Off before the line end, which may scroll: the new line takes the
    // terminal's own background.
    p.out += "\x1b[0m\r\n";
    pen_ = Pen{};
  }
  Invalidate();
  return std::move(p.out);
}

std::string Renderer::BelowPicture() {
  std::string out = Impl::Cup(caps_, 0, kRows - 1 - first_row_);
  out += "\r\n";
  Invalidate();
  return out;
}

}  // namespace host::term
