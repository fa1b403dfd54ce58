// Code page 437, the PC's character set, for the hosts that show its cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "unicode/cp437.h"
#include "unicode/unicode.h"

namespace host {

// Code page 437 and Unicode (unicode/cp437.h).
using unicode::Cp437ToUnicode;
using unicode::Cp437ToUtf8;
using unicode::UnicodeToCp437;

// The ASCII form of a typographic mark (unicode.h): text typed, pasted or
// imported into a code page 437 list takes these forms instead of its
// characters (the no-break space has a PC form, FFh, but looks like a space
// and is not one).
using unicode::TypographicAscii;

// The PC form of one character as typed or imported: its ASCII form when it
// is a typographic mark, else its byte of code page 437. Empty when the code
// page has no form of it.
std::string PcForm(char32_t cp);

// The keystrokes a terminal's keys bring for one character beyond ASCII, as
// the terminal's key decoder gives them and the headless host types them:
// its code page 437 byte with its code; or a typographic mark's ASCII form, a
// key for each of its characters with that character's scan code, the first
// carrying the code and the later ones marked as the form's tail; or
// character 0 with scan code 0 and the code, where no key of the PC types it
// (code page 437 lacks it, or shows it only as a control character's glyph).
struct CharacterKeys {
  std::array<pc::Keystroke, 4> keys{};  // a mark's ASCII form is no longer than its UTF-8
  size_t count = 0;
  const pc::Keystroke* begin() const { return keys.data(); }
  const pc::Keystroke* end() const { return keys.data() + count; }
};
CharacterKeys KeysOfCharacter(char32_t cp);

// UTF-8 text as code page 437 bytes, each character by PcForm.
struct PcText {
  std::string bytes;  // the whole text, when `ok`
  bool ok = true;
  // When not `ok`: the first character without a PC form, or -1 where the
  // text is not UTF-8 there.
  int32_t missing = 0;
};
PcText Utf8ToPc(std::string_view utf8);

}  // namespace host
