// Code page 437, the PC's character set, and Unicode: the glyph of each byte
// and the byte of each glyph.
#pragma once

#include <cstdint>
#include <string_view>

namespace unicode {

// The Unicode glyph of every byte as UTF-8: 00h as a space, 01h..1Fh and 7Fh
// with their PC glyphs (☺ ☻ ♥ ... ⌂), E1h as ß.
std::string_view Cp437ToUtf8(uint8_t byte);
// The same glyph as a code point (00h: U+0020).
char32_t Cp437ToUnicode(uint8_t byte);
// The byte of code page 437 that shows `cp`, or -1 when it holds none.
// U+0000 gives 00h and U+0020 gives 20h.
int UnicodeToCp437(char32_t cp);
// The byte that stands for `cp` in video memory: its code page 437 byte,
// or '?' where the code page has none.
uint8_t Cp437StandIn(char32_t cp);
// The one byte a code page 437 list holds for `cp`: its code page 437 byte,
// else the ASCII form of a typographic mark whose form is one character
// (’ as '), else '?'.
uint8_t Cp437Form(char32_t cp);

}  // namespace unicode
