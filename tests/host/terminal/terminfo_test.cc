// The terminfo module: the colours chosen for an entry and the environment,
// and what is read from real entries of the system's terminfo database.
#include "host/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/cases.h"

namespace host::term {
namespace {

// Null in colorterm or no_color stands for a variable that is not set, which is a different input
// from an empty string.
struct DepthCase {
  const char* name;
  int colors;
  const char* colorterm;
  const char* no_color;
  ColorDepth want;
};
std::ostream& operator<<(std::ostream& os, const DepthCase& c) {
  return os << c.name;
}

class Depth : public testing::TestWithParam<DepthCase> {};

TEST_P(Depth, FollowsTheEntryAndTheEnvironment) {
  const DepthCase& c = GetParam();
  EXPECT_EQ(DepthFor(c.colors, c.colorterm, c.no_color), c.want);
}

// An entry with 2 colours or none gives kNone whatever COLORTERM says, while "truecolor" or
// "24bit" lifts one with 8 or 256 to kTrue. A non-empty NO_COLOR beats both, so 256 with
// "truecolor" and "yes" still ends at kNone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Depth,
    testing::Values(
        DepthCase{"no_colors_capability", -1, nullptr, nullptr, ColorDepth::kNone},
        DepthCase{"two_colours", 2, nullptr, nullptr, ColorDepth::kNone},
        DepthCase{"eight", 8, nullptr, nullptr, ColorDepth::k8},
        DepthCase{"sixteen", 16, nullptr, nullptr, ColorDepth::k16},
        DepthCase{"two_hundred_fifty_six", 256, nullptr, nullptr, ColorDepth::k256},
        DepthCase{"truecolor", 256, "truecolor", nullptr, ColorDepth::kTrue},
        DepthCase{"24bit", 8, "24bit", nullptr, ColorDepth::kTrue},
        DepthCase{"truecolor_without_colours", 2, "truecolor", nullptr, ColorDepth::kNone},
        DepthCase{"other_colorterm", 256, "yes", nullptr, ColorDepth::k256},
        DepthCase{"no_color", 256, nullptr, "1", ColorDepth::kNone},
        DepthCase{"no_color_over_truecolor", 256, "truecolor", "yes", ColorDepth::kNone},
        DepthCase{"no_color_empty_is_unset", 256, nullptr, "", ColorDepth::k256}),
    support::ByName());

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope. The name is kept as a bare pointer, so it has
  // to outlive the object, as the string literals used here do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv or unsetenv may invalidate what
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was not set before, so the destructor removes it again instead of
  // leaving it set to "".
  std::optional<std::string> old_;
};

TEST(ReadTerminfo, Vt100HasLineDrawingAndNoColours) {
  ScopedEnv term("TERM", "vt100");
  ScopedEnv colorterm("COLORTERM", nullptr);
  Terminfo info;
  std::string why;
  ASSERT_TRUE(ReadTerminfo(STDOUT_FILENO, info, &why)) << why;
  EXPECT_EQ(info.caps.colors, ColorDepth::kNone);
  // acsc is a list of character pairs, a VT100 line-drawing code and then what the terminal wants
  // for it; in "qq" the code q maps to itself.
  EXPECT_NE(info.caps.acsc.find("qq"), std::string::npos) << "the horizontal line";
  EXPECT_EQ(WithoutPadding(info.caps.smacs), "\x0e");
  EXPECT_EQ(WithoutPadding(info.caps.rmacs), "\x0f");
  // Row and column go in counted from 0, and the entry's own format adds one to each, so 4, 9
  // comes out as 5;10.
  EXPECT_EQ(FormatTermString(info.caps.cup, 4, 9), "\x1b[5;10H");
  EXPECT_EQ(info.bel, "\a");
}

TEST(ReadTerminfo, XtermKeysAndColours) {
  ScopedEnv term("TERM", "xterm-256color");
  // A COLORTERM of "truecolor" inherited from the developer's terminal would turn the expected
  // k256 into kTrue.
  ScopedEnv colorterm("COLORTERM", nullptr);
  Terminfo info;
  std::string why;
  ASSERT_TRUE(ReadTerminfo(STDOUT_FILENO, info, &why)) << why;
  EXPECT_EQ(info.caps.colors, ColorDepth::k256);
  EXPECT_TRUE(info.caps.back_color_erase);
  EXPECT_EQ(info.keypad_on, "\x1b[?1h\x1b=");
  bool f1 = false;
  // The whole list is searched, so the test does not depend on where the key stands in it.
  for (const auto& [bytes, key] : info.key_sequences) f1 |= bytes == "\x1bOP" && key.scan == 0x3B;
  EXPECT_TRUE(f1) << "F1 from kf1";
}

struct RefusedCase {
  const char* name;
  const char* term;
  const char* why;
};
std::ostream& operator<<(std::ostream& os, const RefusedCase& c) {
  return os << c.name;
}

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, SaysWhy) {
  ScopedEnv term("TERM", GetParam().term);
  Terminfo info;
  std::string why;
  EXPECT_FALSE(ReadTerminfo(STDOUT_FILENO, info, &why));
  EXPECT_EQ(why, GetParam().why);
}

// "dumb" has an entry in the database but no cursor addressing, so it gets another message than a
// name that is not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(RefusedCase{"unset", nullptr, "TERM is not set, so the terminal is unknown"},
                    RefusedCase{"empty", "", "TERM is not set, so the terminal is unknown"},
                    RefusedCase{"unknown", "no-such-terminal",
                                "the terminal type 'no-such-terminal' is unknown"},
                    RefusedCase{"no_cursor_address", "dumb",
                                "the terminal type 'dumb' cannot address the cursor"}),
    support::ByName());

TEST(WithoutPadding, DropsOnlyPaddingMarks) {
  EXPECT_EQ(WithoutPadding("\x1b[H\x1b[J$<50>"), "\x1b[H\x1b[J");
  EXPECT_EQ(WithoutPadding("a$<2*/>b"), "ab");
  // Without a number inside, the brackets are ordinary text and stay, as does a mark cut off by
  // the end of the string.
  EXPECT_EQ(WithoutPadding("$<x>"), "$<x>");
  EXPECT_EQ(WithoutPadding("$<"), "$<");
}

}  // namespace
}  // namespace host::term
