/*
 * Judges a character by its key class, or beyond ASCII by unicode::Takes.
 */
#include "entry/fields.h"

#include "keys/keys.h"
#include "unicode/unicode.h"

namespace entry {

bool FieldTakes(Field F, uint8_t Ch) {
  switch (keys::Classify(Ch, false)) {
    case keys::kcPrintable:
    case keys::kcSpace:
      return true;
    case keys::kcDigit:
      return F == Field::Definition;
    default:
      return false;
  }
}

bool FieldTakesCharacter(Field F, char32_t C) {
  // Below 80h the cast to a byte loses nothing.
  return C < 0x80 ? FieldTakes(F, static_cast<uint8_t>(C)) : unicode::Takes(C);
}

}  // namespace entry
