// What the editors' fields take: one rule, built on the key classifier, for
// the word editor, the definition editor and an import's rows.
#pragma once

#include <cstdint>

namespace entry {

enum class Field : uint8_t { Word, Definition };

// Whether the field's editor enters the character Ch when it is typed: a
// character of class kcPrintable (7Fh, which Ctrl+Backspace gives, among
// them) or kcSpace, and in a definition kcDigit too. The editor only rings
// for every other byte (the control characters, 1Ah among them, and E2h to
// FFh), or acts on it as a key (Enter, Tab, Backspace, Esc).
bool FieldTakes(Field F, uint8_t Ch);
// Whether the field takes the Unicode character C in a UTF-8 list: ASCII by
// FieldTakes, beyond it what unicode::Takes says. The editors and an
// import into a UTF-8 list take by this rule.
bool FieldTakesCharacter(Field F, char32_t C);

}  // namespace entry
