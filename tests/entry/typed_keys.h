// Keystrokes of Unicode text as the terminal host types them, and rows of
// the screen as they show with the plane of characters.
#pragma once

#include <string>
#include <string_view>

#include "host/headless/headless.h"
#include "picture.h"
#include "unicode/cp437.h"
#include "unicode/unicode.h"

namespace entry::testing {

// The keystrokes of `text` (UTF-8) as the terminal host gives them: ASCII
// as its key, a character of code page 437 as its byte with its code, a
// typographic mark as its ASCII form (the later keys of a longer form marked
// as its tail), any other character as its code alone.
inline Keys Chars(std::string_view text) {
  Keys k;
  for (size_t at = 0; at < text.size();) {
    const unicode::Decoded d = unicode::DecodeAt(text, at);
    at += d.bytes;
    const std::string_view form = unicode::TypographicAscii(d.cp);
    if (d.cp < 0x80) {
      k.push_back(host::Key(static_cast<char>(d.cp)));
    } else if (const int byte = unicode::UnicodeToCp437(d.cp); byte >= 0) {
      k.push_back({static_cast<uint8_t>(byte), 0, d.cp});
    } else if (!form.empty()) {
      k.push_back({static_cast<uint8_t>(form[0]), 0, d.cp});
      for (size_t i = 1; i < form.size(); ++i)
        k.push_back({static_cast<uint8_t>(form[i]), 0, 0, true});
    } else {
      k.push_back({0, 0, d.cp});
    }
  }
  return k;
}

// Row y as it shows, in UTF-8: each cell's character (the plane's, else its
// code page 437 byte's), a wide character once; the spaces that end it left
// out.
inline std::string Shown(host::Headless& h, int y) {
  const char32_t* codes = h.machine().screen_codes();
  std::string row;
  for (int x = 1; x <= 80; ++x) {
    const char32_t code = codes[(y - 1) * 80 + x - 1];
    if (code & pc::WideRightHalf) continue;
    if (code != 0) {
      unicode::AppendUtf8(code, row);
    } else {
      row += unicode::Cp437ToUtf8(h.Char(x, y));
    }
  }
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

}  // namespace entry::testing
