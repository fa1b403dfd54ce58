// Helpers for the program's tests: keystroke scripts, list lines, and parts of
// the screen as text and as attribute letters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/cp437.h"
#include "host/headless/headless.h"
#include "tests/support/cases.h"

namespace entry::testing {

using support::ByName;
using support::CaseName;

using Keys = std::vector<pc::Keystroke>;

// Each byte of `text` as a key without a scan code.
inline Keys Typed(std::string_view text) {
  Keys k;
  for (char c : text) k.push_back(host::Key(c));
  return k;
}
inline Keys Typed(std::initializer_list<pc::Keystroke> keys) {
  return Keys(keys);
}

inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void TypeAll(host::Headless& h, const Keys& keys) {
  for (const auto& k : keys) h.Type(k);
}

// One line of the list file as the program writes it.
inline std::string ListLine(std::string_view word, std::string_view definition) {
  std::string line(word);
  line.resize(25, ' ');
  line += definition;
  line += "\r\n";
  return line;
}

// A row as Headless::Row shows it: `text` (UTF-8) filled up with spaces to
// 80 glyphs.
inline std::string RowOf(std::string_view text) {
  std::string r(text);
  int glyphs = 0;
  for (char c : text) glyphs += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  r.append(80 - glyphs, ' ');
  return r;
}

// Columns x1..x2 of row y, as UTF-8 glyphs.
inline std::string Span(const host::Headless& h, int y, int x1, int x2) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s += host::Cp437ToUtf8(h.Char(x, y));
  return s;
}

// Columns x1..x2 of row y, one letter per cell naming its attribute; '?' for
// an attribute the legend does not name.
using Legend = std::map<uint8_t, char>;
inline std::string AttrLetters(const host::Headless& h, int y, int x1, int x2,
                               const Legend& legend) {
  std::string s;
  for (int x = x1; x <= x2; ++x) {
    auto it = legend.find(h.Attr(x, y));
    s += it == legend.end() ? '?' : it->second;
  }
  return s;
}

// The number of tones at freq_hz in the speaker's log.
inline int TonesAt(const host::Headless& h, uint32_t freq_hz) {
  int n = 0;
  for (const auto& t : h.Tones())
    if (t.divisor == 1193181 / freq_hz) ++n;
  return n;
}

inline std::string Repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace entry::testing
