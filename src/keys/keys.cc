/*
 * Sorts keystrokes into classes by two separate sets of rules: a switch and ranges for characters,
 * a table for extended keys. GetKey reads the keystroke and Classify picks the set by the extended
 * flag, since one byte can mean two keys: 0x50 is 'P' as a character and Down as a scan code.
 */
#include "keys/keys.h"

#include <array>

#include "pc/crt.h"

namespace keys {
namespace {

struct ScanClass {
  uint8_t scan;
  KeyCode code;
};

// Extended keys with a class, by BIOS scan code.
constexpr auto kScanTable = std::to_array<ScanClass>({
    {0x3B, kcF1},  {0x3C, kcF2},   {0x3D, kcF3},    {0x3E, kcF4},   {0x3F, kcF5},
    {0x40, kcF6},  {0x41, kcF7},   {0x42, kcF8},    {0x43, kcF9},   {0x44, kcF10},
    {0x48, kcUp},  {0x50, kcDown}, {0x4D, kcRight}, {0x4B, kcLeft}, {0x53, kcDel},
    {0x52, kcIns}, {0x47, kcHome}, {0x4F, kcEnd},   {0x49, kcPgUp}, {0x51, kcPgDn},
});

// Every class 1 to 27 is produced by exactly one rule of the tables.
constexpr bool CoversAllClasses() {
  std::array<int, 28> seen{};
  for (const auto& e : kScanTable) ++seen[e.code];
  // These classes are listed by hand to mirror ClassifyChar, which is not run here; a change to
  // its classes must be repeated in this list.
  for (KeyCode c : {kcEnter, kcTab, kcBackspace, kcPrintable, kcDigit, kcSpace, kcEsc}) ++seen[c];
  for (int c = 1; c <= 27; ++c)
    if (seen[c] != 1) return false;
  return seen[0] == 0;
}
static_assert(CoversAllClasses(), "each key class must come from exactly one rule");

constexpr KeyCode ClassifyChar(uint8_t ch) {
  switch (ch) {
    case 0x08:
      return kcBackspace;
    case 0x09:
      return kcTab;
    case 0x0D:
      return kcEnter;
    case 0x1B:
      return kcEsc;
    case 0x20:
      return kcSpace;
    default:
      break;
  }
  if (ch >= 0x21 && ch <= 0x2F) return kcPrintable;
  if (ch >= 0x30 && ch <= 0x39) return kcDigit;
  if (ch >= 0x3A && ch <= 0xE1) return kcPrintable;
  // Other control characters and 0xE2 to 0xFF have no class.
  return 0;
}

constexpr KeyCode ClassifyScan(uint8_t scan) {
  for (const auto& e : kScanTable)
    if (e.scan == scan) return e.code;
  return 0;
}

}  // namespace

KeyCode Classify(uint8_t ch, bool extended) {
  return extended ? ClassifyScan(ch) : ClassifyChar(ch);
}

void GetKey(uint8_t& KeyChar, bool& IsExtended, KeyCode& Code) {
  KeyChar = pc::crt::ReadKey();
  IsExtended = false;
  if (KeyChar == 0) {
    IsExtended = true;
    // ReadKey gives an extended key as 0 and holds its scan code for the next call, so this call
    // completes the same keystroke.
    KeyChar = pc::crt::ReadKey();
  }
  if (KeyCode c = Classify(KeyChar, IsExtended); c != 0) Code = c;
}

}  // namespace keys
