// The key classifier: reads one keystroke and names its class.
#pragma once

#include <cstdint>

namespace keys {

// The class of a keystroke, 1 to 27; 0 is "no class yet" and is never produced.
using KeyCode = uint8_t;

enum : KeyCode {
  kcF1 = 1,
  kcF2,
  kcF3,
  kcF4,
  kcF5,
  kcF6,
  kcF7,
  kcF8,
  kcF9,
  kcF10,
  kcEnter,  // 11
  kcTab,
  kcBackspace,
  kcUp,
  kcDown,
  kcRight,
  kcLeft,
  kcDel,
  kcIns,
  kcHome,
  kcEnd,
  kcPrintable,  // 22
  kcDigit,
  kcSpace,
  kcPgUp,
  kcPgDn,
  kcEsc,  // 27
};

// The class of a keystroke, or 0 when it has none. `ch` is the character, or
// the scan code when `extended`.
KeyCode Classify(uint8_t ch, bool extended);

// Waits for the next keystroke and hands back its character (the scan code
// for an extended key), whether it was extended, and its class. `Code` is
// left as the caller had it when the keystroke belongs to no class.
void GetKey(uint8_t& KeyChar, bool& IsExtended, KeyCode& Code);
// With the console's Unicode keyboard on (crt::SetKeyboardUnicode): the
// Unicode character beyond ASCII that the key the last GetKey handed back
// typed, or 0 when it typed its KeyChar alone. Such a key is of class
// kcPrintable, its KeyChar its code page 437 byte or 0. It is the console's
// LastKeyCode: read it before the next read of the keyboard.
char32_t TypedCode();

}  // namespace keys
