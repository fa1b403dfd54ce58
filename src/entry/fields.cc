#include "entry/fields.h"

#include "keys/keys.h"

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

}  // namespace entry
