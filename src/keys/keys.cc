#include "keys/keys.h"

#include <array>

#include "pc/crt.h"
#include "pc/keyboard.h"

namespace keys {
namespace {

using pc::KeyNamed;

struct ScanClass {
  uint8_t scan;
  KeyCode code;
};

// Extended keys with a class: the keys of the PC keyboard, alone.
constexpr auto kScanTable = std::to_array<ScanClass>({
    {KeyNamed("F1").plain.scan, kcF1},       {KeyNamed("F2").plain.scan, kcF2},
    {KeyNamed("F3").plain.scan, kcF3},       {KeyNamed("F4").plain.scan, kcF4},
    {KeyNamed("F5").plain.scan, kcF5},       {KeyNamed("F6").plain.scan, kcF6},
    {KeyNamed("F7").plain.scan, kcF7},       {KeyNamed("F8").plain.scan, kcF8},
    {KeyNamed("F9").plain.scan, kcF9},       {KeyNamed("F10").plain.scan, kcF10},
    {KeyNamed("Up").plain.scan, kcUp},       {KeyNamed("Down").plain.scan, kcDown},
    {KeyNamed("Right").plain.scan, kcRight}, {KeyNamed("Left").plain.scan, kcLeft},
    {KeyNamed("Del").plain.scan, kcDel},     {KeyNamed("Ins").plain.scan, kcIns},
    {KeyNamed("Home").plain.scan, kcHome},   {KeyNamed("End").plain.scan, kcEnd},
    {KeyNamed("PgUp").plain.scan, kcPgUp},   {KeyNamed("PgDn").plain.scan, kcPgDn},
});

constexpr KeyCode ClassifyChar(uint8_t ch) {
  switch (ch) {
    case KeyNamed("Backspace").plain.ch:
      return kcBackspace;
    case KeyNamed("Tab").plain.ch:
      return kcTab;
    case KeyNamed("Enter").plain.ch:
      return kcEnter;
    case KeyNamed("Esc").plain.ch:
      return kcEsc;
    case KeyNamed("Space").plain.ch:
      return kcSpace;
    default:
      break;
  }
  if (ch >= 0x21 && ch <= 0x2F) return kcPrintable;
  if (ch >= 0x30 && ch <= 0x39) return kcDigit;
  if (ch >= 0x3A && ch <= 0xE1) return kcPrintable;
  return 0;
}

constexpr KeyCode ClassifyScan(uint8_t scan) {
  for (const auto& e : kScanTable)
    if (e.scan == scan) return e.code;
  return 0;
}

constexpr KeyCode ClassOf(uint8_t ch, bool extended) {
  return extended ? ClassifyScan(ch) : ClassifyChar(ch);
}

// Every class 1 to 27 is what some keystroke gets: the classifier itself is
// asked for all 256 characters and all 256 scan codes. Each class but the
// printable characters and the digits comes from exactly one of them.
constexpr bool ReachesEveryClass() {
  std::array<int, 28> seen{};
  for (int b = 0; b < 256; ++b)
    for (bool extended : {false, true}) {
      const KeyCode c = ClassOf(static_cast<uint8_t>(b), extended);
      if (c > kcEsc) return false;
      ++seen[c];
    }
  for (int c = 1; c <= 27; ++c) {
    const bool many = c == kcPrintable || c == kcDigit;
    if (many ? seen[c] == 0 : seen[c] != 1) return false;
  }
  return true;
}
static_assert(ReachesEveryClass(), "every key class must be reachable, each key's from one key");

}  // namespace

KeyCode Classify(uint8_t ch, bool extended) {
  return ClassOf(ch, extended);
}

void GetKey(uint8_t& KeyChar, bool& IsExtended, KeyCode& Code) {
  KeyChar = pc::crt::ReadKey();
  IsExtended = false;
  if (pc::crt::LastKeyCode() != 0) {
    Code = kcPrintable;
    return;
  }
  if (KeyChar == 0) {
    IsExtended = true;
    KeyChar = pc::crt::ReadKey();
  }
  if (KeyCode c = Classify(KeyChar, IsExtended); c != 0) Code = c;
}

// The console keeps it: an extended key's second read, the only read GetKey
// makes after the first, comes only for a key without one and leaves it 0.
char32_t TypedCode() {
  return pc::crt::LastKeyCode();
}

}  // namespace keys
