// A small model of an ANSI terminal, to check what the renderer sends by
// what a terminal would show. It knows the sequences the renderer may send
// and records anything else as an error. Its G0 and G1 sets may be ASCII or
// the vt100 line drawing set, chosen by ESC ( and ESC ), shifted by SO and SI.
// In UTF-8 a wide character takes two cells, as xterm shows it: its glyph in
// the first, an empty glyph in the second, and writing or erasing either
// half blanks the other.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "unicode/unicode.h"

namespace host::term::testing_vt {

// The attributes put on each character written. Defaulted equality lets a test compare a whole pen
// at once.
struct VtPen {
  // Colours are kept as the text of their SGR parameters: "31" for a basic colour, "5;208" for an
  // indexed one, "39" and "49" for the terminal's defaults. Two forms of the same colour therefore
  // compare unequal.
  std::string fg = "39", bg = "49";
  bool bold = false, underline = false, reverse = false, invisible = false;
  friend bool operator==(const VtPen&, const VtPen&) = default;
};

// An empty glyph marks the right half of a wide character; an erased or untouched cell holds a
// space, so the two are never confused.
struct VtCell {
  std::string glyph = " ";
  VtPen pen;
};

class VtModel {
 public:
  struct Options {
    int cols = 80, rows = 25;
    bool bce = true;          // clearing fills with the background in force
    bool am = true;           // auto-margins: writing past the last column wraps
    bool eager_wrap = false;  // no deferred wrap: the last column wraps at once
    bool utf8 = true;         // else each byte is a glyph of its own
  };

  VtModel() : VtModel(Options{}) {}
  // The auto-margin option is only the starting state; afterwards am_ is what counts, since
  // private mode 7 can switch it.
  explicit VtModel(Options o) : o_(o), cells_(o.cols * o.rows), am_(o.am) {}

  // Nothing is carried from one call to the next but the terminal's state, so a character or an
  // escape sequence must arrive whole in one call.
  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

  // Both indexes count from 0 and are not checked, so the caller keeps them inside the screen.
  const VtCell& At(int col, int row) const { return cells_[row * o_.cols + col]; }
  // A wide character adds its glyph once and nothing for its right half, so a row of 80 cells with
  // one wide character gives 79 characters.
  std::string Row(int row) const {
    std::string s;
    for (int col = 0; col < o_.cols; ++col) s += At(col, row).glyph;
    return s;
  }
  int col() const { return col_; }
  int row() const { return row_; }
  bool cursor_visible() const { return cursor_visible_; }
  int scrolls() const { return scrolls_; }
  const std::vector<std::string>& errors() const { return errors_; }
  const VtPen& pen() const { return pen_; }

 private:
  // Handles the one character, control byte or sequence that starts at i and returns the index
  // just after what it used up.
  size_t Step(std::string_view b, size_t i) {
    const unsigned char c = b[i];
    if (c == 0x1B) return Escape(b, i);
    if (c == 0x0E || c == 0x0F) {
      shifted_ = c == 0x0E;
      return i + 1;
    }
    if (c == '\r') {
      col_ = 0;
      wrap_pending_ = false;
      return i + 1;
    }
    if (c == '\n') {
      LineFeed();
      return i + 1;
    }
    if (c == '\b') {
      col_ = std::max(0, col_ - 1);
      wrap_pending_ = false;
      return i + 1;
    }
    if (c < 0x20 || c == 0x7F) {
      errors_.push_back("control byte " + std::to_string(c));
      return i + 1;
    }
    // The lead byte alone gives the length: D0h starts a character of 2 bytes, E6h one of 3.
    size_t n = c < 0x80 || !o_.utf8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    const std::string glyph(b.substr(i, n));
    const int width = n == 1 ? 1 : unicode::Width(unicode::DecodeAt(glyph, 0).cp);
    if (width == 1) {
      Put(Shown(glyph));
    } else if (width == 2) {
      PutWide(glyph);
    } else {
      errors_.push_back("a character of no width");
    }
    return i + n;
  }

 public:
  // The glyph (UTF-8) of a byte of the vt100 line drawing set; the byte
  // itself outside 5Fh..7Eh.
  static std::string DecGraphic(char c) {
    // Indexed by the byte less 5Fh: 'q' is 71h, so entry 18, the horizontal line.
    static constexpr const char* kGlyphs[] = {
        "\u00a0", "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋", "┘", "┐", "┌", "└", "┼",
        "⎺",      "⎻", "─", "⎼", "⎽", "├", "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·"};
    static_assert(std::size(kGlyphs) == 0x7F - 0x5F);
    if (c < 0x5F || c > 0x7E) return std::string(1, c);
    return kGlyphs[c - 0x5F];
  }

 private:
  // The set in force applies to single bytes only; a longer UTF-8 character shows as itself even
  // while line drawing is shifted in.
  std::string Shown(std::string glyph) const {
    const bool graphics = shifted_ ? g1_graphics_ : g0_graphics_;
    return graphics && glyph.size() == 1 ? DecGraphic(glyph[0]) : glyph;
  }

  // Keeps the column; going to column 0 is up to the caller or a carriage return. On the last row
  // the top row is dropped and an empty one is added below, which counts as a scroll.
  void LineFeed() {
    wrap_pending_ = false;
    if (row_ + 1 < o_.rows) {
      ++row_;
      return;
    }
    ++scrolls_;
    cells_.erase(cells_.begin(), cells_.begin() + o_.cols);
    cells_.resize(o_.cols * o_.rows);
  }

  bool RightHalf(int col, int row) const { return At(col, row).glyph.empty(); }
  bool LeftHalf(int col, int row) const {
    return col + 1 < o_.cols && RightHalf(col + 1, row) && !RightHalf(col, row);
  }
  // Cell (col, row) is written over or erased: so is the rest of a wide
  // character it is half of.
  void Break(int col, int row) {
    if (RightHalf(col, row) && col > 0) cells_[row * o_.cols + col - 1] = Blank();
    if (LeftHalf(col, row)) cells_[row * o_.cols + col + 1] = Blank();
  }
  // Only the background is taken from the pen, and only with bce; an erased cell is never bold,
  // underlined or reversed.
  VtCell Blank() const {
    VtCell blank;
    if (o_.bce) blank.pen.bg = pen_.bg;
    return blank;
  }

  void PutWide(std::string glyph) {
    if (wrap_pending_ && am_) {
      col_ = 0;
      LineFeed();
    }
    if (col_ + 1 >= o_.cols) {
      errors_.push_back("a wide character in the last column");
      return;
    }
    // Both cells are broken before either is written, while the old halves can still be
    // recognised. Writing at column 1 over wide characters at 0-1 and 2-3 blanks columns 0 and 3.
    Break(col_, row_);
    Break(col_ + 1, row_);
    cells_[row_ * o_.cols + col_] = {std::move(glyph), pen_};
    cells_[row_ * o_.cols + col_ + 1] = {"", pen_};
    if (col_ + 2 < o_.cols) {
      col_ += 2;
    } else if (am_ && o_.eager_wrap) {
      col_ = 0;
      LineFeed();
    } else {
      // On 80 columns, a wide character at 78 fills 78 and 79; the cursor rests on 79 and the wrap
      // waits for the next character.
      col_ = o_.cols - 1;
      if (am_) wrap_pending_ = true;
    }
  }

  void Put(std::string glyph) {
    if (wrap_pending_ && am_) {
      col_ = 0;
      LineFeed();
    }
    // Without UTF-8 no wide character is ever stored, so there are no halves to mend.
    if (o_.utf8) Break(col_, row_);
    cells_[row_ * o_.cols + col_] = {std::move(glyph), pen_};
    if (col_ + 1 < o_.cols) {
      ++col_;
    } else if (am_ && o_.eager_wrap) {
      col_ = 0;
      LineFeed();
    } else if (am_) {
      // The cursor stays on the last column until another character comes. A carriage return in
      // between cancels the wrap, so a full row followed by CR LF moves down one row, not two.
      wrap_pending_ = true;
    }
  }

  size_t Escape(std::string_view b, size_t i) {
    if (i + 2 < b.size() && (b[i + 1] == '(' || b[i + 1] == ')') &&
        (b[i + 2] == '0' || b[i + 2] == 'B')) {
      (b[i + 1] == '(' ? g0_graphics_ : g1_graphics_) = b[i + 2] == '0';
      return i + 3;
    }
    if (i + 1 >= b.size() || b[i + 1] != '[') {
      // Only the ESC is skipped, so the bytes after it are then read as ordinary text.
      errors_.push_back("unknown escape");
      return i + 1;
    }
    size_t j = i + 2;
    bool priv = j < b.size() && b[j] == '?';
    if (priv) ++j;
    const size_t start = j;
    while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';')) ++j;
    if (j >= b.size()) {
      errors_.push_back("unfinished sequence");
      return j;
    }
    const std::vector<int> p = Params(b.substr(start, j - start));
    const char f = b[j];
    const std::string seq(b.substr(i, j + 1 - i));
    if (priv) {
      const bool on = f == 'h';
      if ((f == 'h' || f == 'l') && p.size() == 1 && p[0] == 7) {
        am_ = on;
        wrap_pending_ = false;
      } else if ((f == 'h' || f == 'l') && p.size() == 1 && p[0] == 25) {
        cursor_visible_ = on;
      } else {
        errors_.push_back("unknown private sequence " + seq.substr(1));
      }
      return j + 1;
    }
    // Every sequence that gets here cancels a waiting wrap, even a colour change: the next
    // character then overwrites the last column instead of starting a new row.
    wrap_pending_ = false;
    switch (f) {
      case 'H': {
        // Positions count from 1, and a missing or zero one means 1. Those past the edge are
        // clamped: row 99 of 25 becomes index 24.
        const int r = p.size() > 0 && p[0] > 0 ? p[0] : 1;
        const int c = p.size() > 1 && p[1] > 0 ? p[1] : 1;
        row_ = std::min(r, o_.rows) - 1;
        col_ = std::min(c, o_.cols) - 1;
        break;
      }
      case 'C':
        col_ = std::min(o_.cols - 1, col_ + (p.empty() || p[0] == 0 ? 1 : p[0]));
        break;
      case 'D':
        col_ = std::max(0, col_ - (p.empty() || p[0] == 0 ? 1 : p[0]));
        break;
      case 'X':
        // Erases in place: the cursor does not move, and the count stops at the row's end.
        for (int k = 0; k < (p.empty() || p[0] == 0 ? 1 : p[0]) && col_ + k < o_.cols; ++k) {
          Erase(col_ + k, row_);
        }
        break;
      case 'K':
        if (!p.empty() && p[0] != 0) errors_.push_back("unknown erase " + seq.substr(1));
        for (int k = col_; k < o_.cols; ++k) Erase(k, row_);
        break;
      case 'J':
        if (p.size() == 1 && p[0] == 2) {
          for (int k = 0; k < o_.cols * o_.rows; ++k) Erase(k % o_.cols, k / o_.cols);
        } else if (p.empty() || (p.size() == 1 && p[0] == 0)) {
          for (int k = row_ * o_.cols + col_; k < o_.cols * o_.rows; ++k) {
            Erase(k % o_.cols, k / o_.cols);
          }
        } else {
          errors_.push_back("unknown erase " + seq.substr(1));
        }
        break;
      case 'm':
        Sgr(p.empty() ? std::vector<int>{0} : p);
        break;
      default:
        errors_.push_back("unknown sequence " + seq.substr(1));
    }
    return j + 1;
  }

  // Break comes first because it needs the old glyph to tell which neighbour to blank.
  void Erase(int col, int row) {
    Break(col, row);
    cells_[row * o_.cols + col] = Blank();
  }

  // An omitted number reads as 0: ";5" gives 0 and 5, while an empty string gives an empty list,
  // which lets callers apply their own default.
  static std::vector<int> Params(std::string_view s) {
    std::vector<int> p;
    if (s.empty()) return p;
    p.push_back(0);
    for (char c : s) {
      if (c == ';') {
        p.push_back(0);
      } else {
        p.back() = p.back() * 10 + (c - '0');
      }
    }
    return p;
  }

  void Sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        pen_ = VtPen{};
      } else if (v == 1 || v == 22) {
        pen_.bold = v == 1;
      } else if (v == 4 || v == 24) {
        pen_.underline = v == 4;
      } else if (v == 7 || v == 27) {
        pen_.reverse = v == 7;
      } else if (v == 8 || v == 28) {
        pen_.invisible = v == 8;
      } else if ((v >= 30 && v <= 37) || v == 39 || (v >= 90 && v <= 97)) {
        pen_.fg = std::to_string(v);
      } else if ((v >= 40 && v <= 47) || v == 49 || (v >= 100 && v <= 107)) {
        pen_.bg = std::to_string(v);
      } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
        // How many numbers follow the form: one index after 5, three components after 2. Anything
        // else gives 0, and the rest of the list is dropped, as there is no telling where the next
        // attribute starts.
        const size_t n = p[k + 1] == 5 ? 1 : p[k + 1] == 2 ? 3 : 0;
        if (n == 0 || k + 1 + n >= p.size()) {
          errors_.push_back("bad extended colour");
          return;
        }
        std::string colour = std::to_string(p[k + 1]);
        for (size_t m = 0; m < n; ++m) colour += ';' + std::to_string(p[k + 2 + m]);
        (v == 38 ? pen_.fg : pen_.bg) = colour;
        // Steps over the numbers used: in 38;5;208;1 the loop goes on at the 1, which sets bold.
        k += 1 + n;
      } else {
        errors_.push_back("unknown SGR " + std::to_string(v));
      }
    }
  }

  Options o_;
  std::vector<VtCell> cells_;
  int col_ = 0, row_ = 0;
  // Set only while the cursor rests on the last column after a character filled it.
  bool wrap_pending_ = false;
  bool am_ = true;
  bool cursor_visible_ = true;
  bool g0_graphics_ = false, g1_graphics_ = false, shifted_ = false;
  int scrolls_ = 0;
  VtPen pen_;
  std::vector<std::string> errors_;
};

}  // namespace host::term::testing_vt
