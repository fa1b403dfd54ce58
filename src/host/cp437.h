// Code page 437, the PC's character set, for the hosts that show its cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unicode/unicode.h"

namespace host {

// The Unicode glyph of every byte as UTF-8: 00h as a space, 01h..1Fh and 7Fh
// with their PC glyphs (☺ ☻ ♥ ... ⌂), E1h as ß.
std::string_view Cp437ToUtf8(uint8_t byte);
// The same glyph as a code point (00h: U+0020).
char32_t Cp437ToUnicode(uint8_t byte);
// The byte of code page 437 that shows `cp`, or -1 when it holds none.
// U+0000 gives 00h and U+0020 gives 20h.
int UnicodeToCp437(char32_t cp);

// The ASCII form of a typographic mark (unicode.h): text typed, pasted or
// imported into a code page 437 list takes these forms instead of its
// characters (the no-break space has a PC form, FFh, but looks like a space
// and is not one).
using unicode::TypographicAscii;

// The PC form of one character as typed or imported: its ASCII form when it
// is a typographic mark, else its byte of code page 437. Empty when the code
// page has no form of it.
std::string PcForm(char32_t cp);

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
