// The locale's own character set, where it is not UTF-8: which glyphs of
// code page 437 it can show, and which character each byte typed stands for.
// Read once through iconv; the renderer and the key decoder then use plain
// tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

struct LocaleCharset {
  // For each code page 437 byte, the locale's bytes for its glyph; empty
  // where the locale has none. 00h shows as a space.
  std::array<std::string, 256> shown;
  // For each byte 80h..FFh the terminal sends, the code page 437 byte of the
  // character it stands for; -1 where it stands for none the PC has (or is
  // not a whole character by itself).
  std::array<int16_t, 128> typed;
};

// The tables for `codeset`, a name as nl_langinfo(CODESET) gives it ("" is
// ASCII). Bytes 00h..7Fh are taken as ASCII; a character set that iconv does
// not know shows ASCII only and types nothing beyond it.
LocaleCharset CharsetFor(const std::string& codeset);

}  // namespace host
