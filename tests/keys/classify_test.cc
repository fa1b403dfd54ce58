#include <gtest/gtest.h>

#include <ostream>

#include "keys/keys.h"
#include "tests/support/cases.h"

namespace keys {
namespace {

struct ClassCase {
  uint8_t ch;
  bool extended;
  KeyCode code;  // 0: no class
  friend std::ostream& operator<<(std::ostream& os, const ClassCase& c) {
    return os << (c.extended ? "scan " : "char ") << std::hex << int(c.ch) << " -> " << std::dec
              << int(c.code);
  }
};

class ClassifyTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassifyTest, GivesTheClassOfTheTable) {
  const ClassCase& c = GetParam();
  EXPECT_EQ(Classify(c.ch, c.extended), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ClassifyTest,
    ::testing::Values(
        // Extended keys of the table.
        ClassCase{0x3B, true, kcF1}, ClassCase{0x3C, true, kcF2}, ClassCase{0x3D, true, kcF3},
        ClassCase{0x3E, true, kcF4}, ClassCase{0x3F, true, kcF5}, ClassCase{0x40, true, kcF6},
        ClassCase{0x41, true, kcF7}, ClassCase{0x42, true, kcF8}, ClassCase{0x43, true, kcF9},
        ClassCase{0x44, true, kcF10}, ClassCase{0x48, true, kcUp}, ClassCase{0x50, true, kcDown},
        ClassCase{0x4D, true, kcRight}, ClassCase{0x4B, true, kcLeft}, ClassCase{0x53, true, kcDel},
        ClassCase{0x52, true, kcIns}, ClassCase{0x47, true, kcHome}, ClassCase{0x4F, true, kcEnd},
        ClassCase{0x49, true, kcPgUp}, ClassCase{0x51, true, kcPgDn},
        // Extended keys outside the table: Shift+F1, Alt+F7, F11, Shift+F6, Alt+X.
        ClassCase{0x54, true, 0}, ClassCase{0x6E, true, 0}, ClassCase{0x85, true, 0},
        ClassCase{0x59, true, 0}, ClassCase{0x2D, true, 0},
        // A scan code never takes a character's class: 0Dh, 20h, 1Eh extended.
        ClassCase{0x0D, true, 0}, ClassCase{0x20, true, 0}, ClassCase{0x1E, true, 0},
        // Characters with a class of their own.
        ClassCase{0x0D, false, kcEnter}, ClassCase{0x09, false, kcTab},
        ClassCase{0x08, false, kcBackspace}, ClassCase{0x1B, false, kcEsc},
        ClassCase{0x20, false, kcSpace},
        // The bounds of both printable ranges and of the digits.
        ClassCase{0x21, false, kcPrintable}, ClassCase{0x2F, false, kcPrintable},
        ClassCase{0x30, false, kcDigit}, ClassCase{0x39, false, kcDigit},
        ClassCase{0x3A, false, kcPrintable}, ClassCase{0x3B, false, kcPrintable},
        ClassCase{0x41, false, kcPrintable}, ClassCase{0x7A, false, kcPrintable},
        ClassCase{0x7F, false, kcPrintable}, ClassCase{0x80, false, kcPrintable},
        ClassCase{0xE1, false, kcPrintable},
        // Bytes of no class.
        ClassCase{0x00, false, 0}, ClassCase{0x01, false, 0}, ClassCase{0x03, false, 0},
        ClassCase{0x07, false, 0}, ClassCase{0x0A, false, 0}, ClassCase{0x0C, false, 0},
        ClassCase{0x0E, false, 0}, ClassCase{0x1A, false, 0}, ClassCase{0x1C, false, 0},
        ClassCase{0x1F, false, 0}, ClassCase{0xE2, false, 0}, ClassCase{0xFF, false, 0}),
    support::ByPrinting());

// Every byte, as character and as scan code, falls into at most one class and
// the classes produced are exactly 1 to 27.
TEST(Classify, ProducesEveryClassOnceAndNothingElse) {
  int produced[28] = {};
  int chars_in_class[28] = {};
  for (int b = 0; b < 256; ++b) {
    for (bool ext : {false, true}) {
      KeyCode c = Classify(static_cast<uint8_t>(b), ext);
      ASSERT_LE(c, 27) << b;
      ++produced[c];
      if (!ext) ++chars_in_class[c];
    }
  }
  for (int c = 1; c <= 27; ++c) EXPECT_GE(produced[c], 1) << "class " << c;
  EXPECT_EQ(chars_in_class[kcPrintable], (0x2F - 0x21 + 1) + (0xE1 - 0x3A + 1));
  EXPECT_EQ(chars_in_class[kcDigit], 10);
  // 256 scan codes minus the 20 of the table, plus the unclassified characters.
  EXPECT_EQ(produced[0], (256 - 20) + (256 - 5 - 10 - 15 - 168));
}

}  // namespace
}  // namespace keys
