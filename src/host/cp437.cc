/*
 * Turns Unicode characters into code page 437 bytes and into keystrokes. PcForm and
 * KeysOfCharacter both try a typographic mark's ASCII form before the code page; Utf8ToPc decodes
 * UTF-8 itself and hands each character beyond ASCII to PcForm, giving up at the first that fails.
 */
#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/keyboard.h"

namespace host {
std::string PcForm(char32_t cp) {
  if (const std::string_view ascii = TypographicAscii(cp); !ascii.empty()) {
    return std::string(ascii);
  }
  const int byte = UnicodeToCp437(cp);
  if (byte < 0) return {};
  return std::string(1, static_cast<char>(byte));
}

CharacterKeys KeysOfCharacter(char32_t cp) {
  CharacterKeys out;
  if (const std::string_view ascii = TypographicAscii(cp); !ascii.empty()) {
    for (size_t i = 0; i < ascii.size() && i < out.keys.size(); ++i) {
      const auto ch = static_cast<uint8_t>(ascii[i]);
      out.keys[out.count++] = {ch, pc::AsciiScan(ch), i == 0 ? cp : char32_t{0}, i > 0};
    }
    return out;
  }
  const int byte = UnicodeToCp437(cp);
  // A control byte must not go out as a character: the note glyph at 0Dh would otherwise read as
  // Enter. A negative byte, no form at all, takes the same way.
  if (byte < 0x20 || byte == 0x7F) {
    out.keys[out.count++] = {0, 0, cp};
  } else {
    out.keys[out.count++] = {static_cast<uint8_t>(byte), 0, cp};
  }
  return out;
}

PcText Utf8ToPc(std::string_view utf8) {
  PcText text;
  text.bytes.reserve(utf8.size());
  const auto at = [&](size_t i) { return static_cast<uint8_t>(utf8[i]); };
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = at(i);
    if (b < 0x80) {
      text.bytes.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // The length of the sequence, the bits of its first byte and the least
    // code point it may hold (a longer form of a smaller one is not UTF-8).
    size_t length = 0;
    char32_t cp = 0, least = 0;
    // The bytes 80h..C1h and F5h..FFh match no range and leave length 0, which fails below.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, cp = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, cp = b & 0x07, least = 0x10000;
    }
    bool whole = length > 0 && i + length <= utf8.size();
    for (size_t k = 1; whole && k < length; ++k) {
      if ((at(i + k) & 0xC0) != 0x80) whole = false;
      cp = cp << 6 | (at(i + k) & 0x3F);
    }
    // E2 82 AC gives 2, then 82h, then 20ACh, which passes; E0 80 80 gives 0, under its least of
    // 800h, and is refused.
    if (!whole || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return {{}, false, -1};
    }
    const std::string form = PcForm(cp);
    if (form.empty()) return {{}, false, static_cast<int32_t>(cp)};
    text.bytes += form;
    i += length;
  }
  return text;
}

}  // namespace host
