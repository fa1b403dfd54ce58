// The console's rules for bytes written at the cursor, as DOS's standard
// output uses them (the whole screen, a glyph in its cell's attribute, a
// row that scrolls in white on black); the text console's window and
// attribute are the console tests' business.
#include "pc/console_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace pc {
namespace {

class StandardOutputRules : public ::testing::Test {
 protected:
  StandardOutputRules() {
    for (size_t i = 0; i < screen_.size(); i += 2) {
      screen_[i] = '.';
      screen_[i + 1] = 0x1E;  // yellow on blue, as the program leaves its screen
    }
  }
  void Write(std::string_view bytes) {
    WriteAtCursor(screen_.data(), kStandardOutputArea, col_, row_, bytes,
                  [&](uint8_t c, uint8_t r) {
                    bells_.push_back({c, r});
                  });
  }
  std::string Row(int row, int from, int count) const {
    std::string text;
    for (int x = from; x < from + count; ++x)
      text += static_cast<char>(screen_[(row * 80 + x) * 2]);
    return text;
  }
  uint8_t Attr(int col, int row) const { return screen_[(row * 80 + col) * 2 + 1]; }

  std::array<uint8_t, 2 * ScreenCols * ScreenRows> screen_{};
  uint8_t col_ = 0, row_ = 0;
  std::vector<std::pair<uint8_t, uint8_t>> bells_;
};

TEST_F(StandardOutputRules, GlyphsKeepTheirCellsAttributeAndControlsMoveTheCursor) {
  col_ = 5;
  row_ = 3;
  Write("ab\bc\rX\a");
  EXPECT_EQ(Row(3, 0, 8), "X....ac.");
  EXPECT_EQ(Attr(5, 3), 0x1E);
  EXPECT_EQ(col_, 1);
  EXPECT_EQ(row_, 3);
  EXPECT_EQ(bells_, (std::vector<std::pair<uint8_t, uint8_t>>{{1, 3}}));
  col_ = 0;
  Write("\b");
  EXPECT_EQ(col_, 0) << "a backspace stops at the left edge";
}

TEST_F(StandardOutputRules, TheLastColumnWrapsAndTheBottomRowScrollsTheWholeScreen) {
  row_ = 24;
  col_ = 78;
  Write("yz");
  EXPECT_EQ(Row(23, 78, 2), "yz") << "the screen scrolled up one row";
  EXPECT_EQ(Row(24, 0, 80), std::string(80, ' '));
  EXPECT_EQ(Attr(0, 24), 0x07);
  EXPECT_EQ(Attr(79, 23), 0x1E);
  EXPECT_EQ(col_, 0);
  EXPECT_EQ(row_, 24);
  Write("\n");
  EXPECT_EQ(Row(22, 78, 2), "yz");
  EXPECT_EQ(row_, 24);
}

}  // namespace
}  // namespace pc
