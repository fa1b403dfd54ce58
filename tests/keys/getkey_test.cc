/*
 * Types keystrokes into a simulated machine and checks what GetKey hands back: the byte, whether
 * the key is an extended one, and its class. The fixture installs a machine for each test, and
 * TypeKey, GetKey, TypedCode and KeyPressed all work on that machine's keyboard state. One table
 * runs single keystrokes with a preset class; another runs sequences after choosing between the
 * plain and the Unicode keyboard. Two plain tests cover the order of waiting keys and an empty
 * type-ahead.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "keys/keys.h"
#include "pc/crt.h"
#include "pc/machine.h"
#include "tests/support/cases.h"

namespace keys {
namespace {

// A host with no keys of its own: the test puts them into the type-ahead.
struct NoKeysHost : pc::Host {
  struct Waited {};
  // Throwing instead of waiting ends a read from an empty type-ahead at once; returning would
  // claim a key that never comes.
  void WaitForKey() override { throw Waited{}; }
  void KeyboardEmpty(bool) override {}
  void Delay(uint32_t) override {}
  uint64_t NowMs() override { return 0; }
};

class GetKeyTest : public ::testing::Test {
 protected:
  // Startup runs in the body, when scope_ has already installed the machine it works on.
  GetKeyTest() : machine_(host_), scope_(machine_) { pc::crt::Startup(); }
  NoKeysHost host_;
  // The order of these members matters: the machine is built on host_, and scope_, declared last,
  // is destroyed first, before the machine it installed.
  pc::Machine machine_;
  pc::ScopedMachine scope_;
};

struct KeyCase {
  const char* name;
  // The character byte, then the scan code. In this table a character of 0 means an extended key,
  // and its scan code is what comes back: {0, 0x3B} gives 0x3B with extended true, {';', 0x27}
  // gives 0x3B with extended false.
  pc::Keystroke key;
  // GetKey leaves this value alone when the key has no class: 0x01 read with kcPrintable preset
  // still says kcPrintable.
  KeyCode before;  // the caller's Code
  uint8_t key_char;
  bool extended;
  KeyCode after;
  friend std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }
};

class GetKeys : public GetKeyTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(GetKeys, ReadTheWholeKeystrokeAndClassifyIt) {
  const KeyCase& c = GetParam();
  machine_.TypeKey(c.key);
  // Neither 0xEE nor the inverted flag is what the case expects, so an output GetKey failed to set
  // shows up.
  uint8_t key_char = 0xEE;
  bool extended = !c.extended;
  KeyCode code = c.before;
  GetKey(key_char, extended, code);
  EXPECT_EQ(key_char, c.key_char);
  EXPECT_EQ(extended, c.extended);
  EXPECT_EQ(code, c.after);
  // Nothing of the keystroke is left behind.
  EXPECT_FALSE(pc::crt::KeyPressed());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GetKeys,
    ::testing::Values(
        KeyCase{"f1", {0, 0x3B}, 0, 0x3B, true, kcF1},
        KeyCase{"semicolon_has_the_same_byte_as_f1", {';', 0x27}, 0, 0x3B, false, kcPrintable},
        KeyCase{"up_arrow", {0, 0x48}, kcPrintable, 0x48, true, kcUp},
        KeyCase{"capital_h_has_the_same_byte_as_up", {'H', 0x23}, 0, 0x48, false, kcPrintable},
        KeyCase{"enter", {0x0D, 0x1C}, kcEsc, 0x0D, false, kcEnter},
        KeyCase{"ctrl_a_keeps_printable", {0x01, 0x1E}, kcPrintable, 0x01, false, kcPrintable},
        KeyCase{"ctrl_z_keeps_backspace", {0x1A, 0x2C}, kcBackspace, 0x1A, false, kcBackspace},
        KeyCase{"alt_f7_keeps_esc", {0, 0x6E}, kcEsc, 0x6E, true, kcEsc},
        KeyCase{"shift_f1_keeps_nothing", {0, 0x54}, 0, 0x54, true, 0},
        KeyCase{"byte_e2_keeps_digit", {0xE2, 0}, kcDigit, 0xE2, false, kcDigit}),
    support::ByName());

// Keystrokes that say the Unicode character they typed, through a keyboard
// of code page 437 (as before) and a Unicode one.
struct Got {
  uint8_t key_char;
  bool extended;
  KeyCode code;
  // 0 when the keyboard is not the Unicode one or the key carries no character of its own.
  char32_t typed;
  friend bool operator==(const Got&, const Got&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Got& g) {
    return os << "{" << int(g.key_char) << ", " << g.extended << ", " << int(g.code) << ", "
              << static_cast<uint32_t>(g.typed) << "}";
  }
};

struct UnicodeCase {
  const char* name;
  bool unicode;
  std::vector<pc::Keystroke> keys;
  // May be shorter than keys: the Unicode ellipsis is typed as three keystrokes and read as one.
  std::vector<Got> got;  // one GetKey each
  friend std::ostream& operator<<(std::ostream& os, const UnicodeCase& c) { return os << c.name; }
};

class UnicodeKeys : public GetKeyTest, public ::testing::WithParamInterface<UnicodeCase> {};

TEST_P(UnicodeKeys, GiveTheirCharacterOnlyToAUnicodeKeyboard) {
  const UnicodeCase& c = GetParam();
  pc::crt::SetKeyboardUnicode(c.unicode);
  for (const pc::Keystroke& k : c.keys) machine_.TypeKey(k);
  std::vector<Got> got;
  // Counts the expected results, not the keystrokes; one left unread is caught by the KeyPressed
  // check at the end.
  for (size_t i = 0; i < c.got.size(); ++i) {
    // The class starts at 0 for each key, so a 0 in the result means that GetKey assigned none.
    Got g{0xEE, false, 0, 0};
    GetKey(g.key_char, g.extended, g.code);
    g.typed = TypedCode();
    got.push_back(g);
  }
  EXPECT_EQ(got, c.got);
  EXPECT_FALSE(pc::crt::KeyPressed());
}

constexpr pc::Keystroke EAcute{0x82, 0, U'é'}, Pi{0xE3, 0, U'π'}, Zhe{0, 0, U'Ж'};
// The tail's last field marks a keystroke that continues the one before. The Unicode keyboard
// drops it, while the other one reads it as a further dot.
constexpr pc::Keystroke Ellipsis{'.', 0x34, U'…'}, EllipsisTail{'.', 0x34, 0, true};
constexpr pc::Keystroke NoBreakSpace{' ', 0x39, U'\u00A0'};

INSTANTIATE_TEST_SUITE_P(
    Keys, UnicodeKeys,
    ::testing::Values(
        UnicodeCase{"cp437_accent_is_its_byte", false, {EAcute}, {{0x82, false, kcPrintable, 0}}},
        UnicodeCase{"unicode_accent_is_its_byte_and_code",
                    true,
                    {EAcute},
                    {{0x82, false, kcPrintable, U'é'}}},
        UnicodeCase{"cp437_pi_has_no_class", false, {Pi}, {{0xE3, false, 0, 0}}},
        UnicodeCase{"unicode_pi_is_printable", true, {Pi}, {{0xE3, false, kcPrintable, U'π'}}},
        UnicodeCase{"cp437_cyrillic_is_a_key_of_no_class", false, {Zhe}, {{0, true, 0, 0}}},
        UnicodeCase{"unicode_cyrillic_is_printable_without_a_byte",
                    true,
                    {Zhe, {'a', 0x1E}},
                    {{0, false, kcPrintable, U'Ж'}, {'a', false, kcPrintable, 0}}},
        UnicodeCase{"cp437_ellipsis_is_three_dots",
                    false,
                    {Ellipsis, EllipsisTail, EllipsisTail},
                    {{'.', false, kcPrintable, 0},
                     {'.', false, kcPrintable, 0},
                     {'.', false, kcPrintable, 0}}},
        UnicodeCase{"unicode_ellipsis_is_one_key",
                    true,
                    {Ellipsis, EllipsisTail, EllipsisTail},
                    {{'.', false, kcPrintable, U'…'}}},
        UnicodeCase{
            "cp437_no_break_space_is_a_space", false, {NoBreakSpace}, {{' ', false, kcSpace, 0}}},
        UnicodeCase{"unicode_no_break_space_is_a_character",
                    true,
                    {NoBreakSpace},
                    {{' ', false, kcPrintable, U'\u00A0'}}},
        UnicodeCase{"unicode_keys_without_a_code_are_as_before",
                    true,
                    {{0, 0x3B}, {0, 0x54}, {0x0D, 0x1C}},
                    {{0x3B, true, kcF1, 0}, {0x54, true, 0, 0}, {0x0D, false, kcEnter, 0}}}),
    support::ByName());

TEST_F(GetKeyTest, ReadsKeysOneAtATimeInTheirOrder) {
  machine_.TypeKey({0, 0x44});  // F10
  machine_.TypeKey({'7', 0x08});
  uint8_t key_char;
  bool extended;
  // Carried from the first read into the second, which has to replace kcF10 by kcDigit.
  KeyCode code = 0;
  GetKey(key_char, extended, code);
  EXPECT_EQ(code, kcF10);
  EXPECT_TRUE(pc::crt::KeyPressed());  // only the second keystroke waits
  GetKey(key_char, extended, code);
  EXPECT_EQ(key_char, '7');
  EXPECT_FALSE(extended);
  EXPECT_EQ(code, kcDigit);
}

TEST_F(GetKeyTest, WaitsForAKeyWhenNoneIsTyped) {
  uint8_t key_char;
  bool extended;
  KeyCode code = 0;
  // The exception can only come from the host's WaitForKey, so GetKey did ask to wait.
  EXPECT_THROW(GetKey(key_char, extended, code), NoKeysHost::Waited);
}

}  // namespace
}  // namespace keys
