#include "screen/boxes.h"

#include <algorithm>
#include <string>

#include "pc/crt.h"
#include "screen/direct.h"

namespace screen {

namespace {

constexpr size_t MaxText = 255;

// Line characters of code page 437.
struct LineSet {
  char TopLeft, TopRight, BottomLeft, BottomRight, Vertical, Horizontal;
};
constexpr LineSet DoubleLines{'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', '\xCD'};
constexpr LineSet SingleLines{'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', '\xC4'};
// Double horizontal lines, single vertical lines.
constexpr LineSet MixedLines{'\xD5', '\xB8', '\xD4', '\xBE', '\xB3', '\xCD'};

const LineSet& LinesFor(char Style) {
  uint8_t s = static_cast<uint8_t>(Style);
  if (s >= 'a' && s <= 'z') s = static_cast<uint8_t>(s - 'a' + 'A');
  if (s == 'D') return DoubleLines;
  if (s == 'S') return SingleLines;
  return MixedLines;
}

uint8_t Byte(int v) {
  return static_cast<uint8_t>(v);
}

// Whether a box with these corners lies on the screen and has an inside of
// at least one cell; a box given right to left or bottom to top does not.
bool FitsOnScreen(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2) {
  return X1 >= 1 && X2 <= pc::ScreenCols && Y1 >= 1 && Y2 <= pc::ScreenRows && X2 - X1 >= 2 &&
         Y2 - Y1 >= 2;
}

}  // namespace

void RepeatAcross(uint8_t X, uint8_t Y, uint8_t Count, uint8_t Fg, uint8_t Bg, char Ch) {
  // One WriteAt per cell: a run that leaves the row is dropped, not wrapped.
  for (int i = 1; i <= Count; ++i, X = Byte(X + 1)) WriteAt(X, Y, std::string_view(&Ch, 1), Fg, Bg);
}

void RepeatDown(uint8_t X, uint8_t Y, uint8_t Count, uint8_t Fg, uint8_t Bg, char Ch) {
  for (int i = 1; i <= Count; ++i, Y = Byte(Y + 1)) WriteAt(X, Y, std::string_view(&Ch, 1), Fg, Bg);
}

void DoubleBox(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2, uint8_t Fg, uint8_t Bg) {
  if (!FitsOnScreen(X1, Y1, X2, Y2)) return;
  const LineSet& l = DoubleLines;
  RepeatAcross(X1, Y1, 1, Fg, Bg, l.TopLeft);
  RepeatAcross(X2, Y1, 1, Fg, Bg, l.TopRight);
  RepeatAcross(X1, Y2, 1, Fg, Bg, l.BottomLeft);
  RepeatAcross(X2, Y2, 1, Fg, Bg, l.BottomRight);
  const uint8_t height = Byte(Y2 - Y1 - 1);
  RepeatDown(X1, Byte(Y1 + 1), height, Fg, Bg, l.Vertical);
  RepeatDown(X2, Byte(Y1 + 1), height, Fg, Bg, l.Vertical);
  const uint8_t width = Byte(X2 - X1 - 1);
  RepeatAcross(Byte(X1 + 1), Y1, width, Fg, Bg, l.Horizontal);
  RepeatAcross(Byte(X1 + 1), Y2, width, Fg, Bg, l.Horizontal);
}

void WriteCentered(uint8_t Row, std::string_view Text, uint8_t Fg, uint8_t Bg) {
  Text = Text.substr(0, MaxText);
  WriteAt(Byte(40 - static_cast<int>(Text.size() / 2)), Row, Text, Fg, Bg);
}

void PopupMessage(uint8_t Row, std::string_view Text, uint8_t Fg, uint8_t Bg, uint8_t Above,
                  uint8_t Below) {
  Text = Text.substr(0, MaxText);
  const int length = static_cast<int>(Text.size());
  WriteCentered(Row, Text, Fg, Bg);
  const uint8_t left = Byte(40 - length / 2 - 1);
  const uint8_t right = Byte(left + length + 1);
  const uint8_t top = Byte(Row - 1 - Above);
  const uint8_t bottom = Byte(Row + 1 + Below);
  const std::string blank(std::min<size_t>(Text.size() + 1, MaxText), ' ');
  for (int i = 1; i <= Above; ++i) WriteAt(left, Byte(Row - i), blank, Fg, Bg);
  for (int i = 1; i <= Below; ++i) WriteAt(left, Byte(Row + i), blank, Fg, Bg);
  // The box's left border covers the first cell of each blank row.
  DoubleBox(left, top, right, bottom, Fg, Bg);
}

void DrawFrame(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2, uint8_t Color, char Style) {
  // A frame off the screen, reversed or without an inside would send the
  // console's cursor moves and edge loops astray; it is not drawn, and the
  // console is left as it was.
  if (!FitsOnScreen(X1, Y1, X2, Y2)) return;
  namespace crt = pc::crt;
  const LineSet& l = LinesFor(Style);
  crt::Window(1, 1, pc::ScreenCols, pc::ScreenRows);
  crt::GotoXY(X1, Y1);
  crt::TextColor(Color);
  crt::Write(l.TopLeft);
  for (int x = X1 + 1; x < X2; ++x) crt::Write(l.Horizontal);
  crt::Write(l.TopRight);
  for (int y = Y1 + 1; y < Y2; ++y) {
    crt::GotoXY(X1, Byte(y));
    crt::Write(l.Vertical);
  }
  for (int y = Y1 + 1; y < Y2; ++y) {
    crt::GotoXY(X2, Byte(y));
    crt::Write(l.Vertical);
  }
  crt::GotoXY(X1, Y2);
  crt::Write(l.BottomLeft);
  if (X2 == pc::ScreenCols && Y2 == pc::ScreenRows) {
    // Written through the console, the screen's last cell would move the
    // cursor past the end of the screen and scroll it up a row; it goes in
    // directly instead, in the console's current attribute.
    const uint8_t attr = crt::TextAttr();
    WriteAt(X2, Y2, std::string_view(&l.BottomRight, 1), attr & 0x0F, attr >> 4);
  } else {
    crt::GotoXY(X2, Y2);
    crt::Write(l.BottomRight);
  }
  for (int x = X1 + 1; x < X2; ++x) {
    crt::GotoXY(Byte(x), Y2);
    crt::Write(l.Horizontal);
  }
  crt::Window(Byte(X1 + 1), Byte(Y1 + 1), Byte(X2 - 1), Byte(Y2 - 1));
}

}  // namespace screen
