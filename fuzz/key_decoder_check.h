// The key decoder's properties for any bytes, in its three modes (UTF-8,
// code page 437 bytes, a one-byte locale's characters):
// - the events do not depend on how the bytes are split over reads, nor on
//   waits shorter than the ESC timeout between them;
// - every key is a valid BIOS keystroke: a character with any scan code, or
//   character 0 with a scan code the PC's keyboard gives (or none, for a
//   byte that is no character of the one-byte locale's), or a character
//   beyond ASCII that the input held (a Unicode code, with its code page 437
//   byte, the first character of its ASCII form, or character and scan code
//   0); the later keys of an ASCII form follow its first and repeat no code;
// - no control character appears that the input did not hold as that byte
//   (Backspace, Tab, Enter and Esc aside), none in a paste but Tab and
//   Enter, and never 7Fh; Ctrl+Break and redraw only from their bytes, a
//   paste's end only from its marker;
// - at most one event for each byte (the host's room for a read's keys).
// Used by the fuzzer and by the tests, which replay the corpus.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/charset.h"
#include "host/terminal/key_decoder.h"

namespace fuzz {

// The scan codes of keys without a character on the PC.
inline bool ExtendedScan(uint8_t scan) {
  const auto in = [scan](int from, int to) { return scan >= from && scan <= to; };
  return scan == 0x0F ||                                        // Shift+Tab
         in(0x10, 0x19) || in(0x1E, 0x26) || in(0x2C, 0x32) ||  // Alt+letters
         in(0x3B, 0x44) || in(0x54, 0x71) || in(0x85, 0x8C) ||  // F1..F12 and modified
         in(0x47, 0x49) || scan == 0x4B || scan == 0x4D ||      // cursor keys
         in(0x4F, 0x53) ||                                      //
         in(0x73, 0x77) || scan == 0x84 || scan == 0x8D ||      // with Ctrl
         in(0x91, 0x93) ||                                      //
         in(0x97, 0x99) || scan == 0x9B || scan == 0x9D ||      // with Alt
         in(0x9F, 0xA3) ||                                      //
         in(0x78, 0x81);                                        // Alt+digits
}

inline std::string Describe(const std::vector<host::term::KeyEvent>& events) {
  std::string s;
  for (const auto& e : events) {
    char text[24];
    std::snprintf(text, sizeof text, " %d:%02X/%02X/%X%s%s", e.kind, e.key.ch, e.key.scan,
                  static_cast<unsigned>(e.key.code), e.key.form_tail ? "t" : "",
                  e.pasted ? "p" : "");
    s += text;
  }
  return s;
}

// Feeds `bytes` cut at the positions where `cut(i)` holds, waiting
// `wait_ms` after each piece, then lets the ESC timeout run out.
// `local`: the one-byte locale's character set, or nullptr.
template <typename Cut>
std::vector<host::term::KeyEvent> DecodeSplit(std::string_view bytes, bool utf8,
                                              const host::LocaleCharset* local, Cut cut,
                                              uint32_t wait_ms) {
  host::term::KeyDecoder d(utf8);
  if (local != nullptr) d.SetHighBytes(local->typed, local->typed_code);
  std::vector<host::term::KeyEvent> out;
  size_t from = 0;
  for (size_t i = 1; i <= bytes.size(); ++i) {
    if (i == bytes.size() || cut(i)) {
      d.Feed(bytes.substr(from, i - from), out);
      from = i;
      if (wait_ms) d.Elapsed(wait_ms, out);
    }
  }
  d.Elapsed(host::term::KeyDecoder::kEscTimeoutMs, out);
  return out;
}

// Empty when the properties hold; else what went wrong.
inline std::string CheckKeyDecoder(const uint8_t* data, size_t size) {
  using host::term::KeyDecoder;
  using host::term::KeyEvent;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Western Windows: typographic marks, the euro sign, C1 gaps.
  static const host::LocaleCharset cp1252 = host::CharsetFor("CP1252");
  struct Mode {
    const char* name;
    bool utf8;
    const host::LocaleCharset* local;
  };
  for (const Mode& m : {Mode{"UTF-8: ", true, nullptr}, Mode{"not UTF-8: ", false, nullptr},
                        Mode{"CP1252: ", false, &cp1252}}) {
    const bool utf8 = m.utf8;
    const std::string mode = m.name;
    const auto whole = DecodeSplit(
        bytes, utf8, m.local, [](size_t) { return false; }, 0);
    if (whole.size() > bytes.size()) return mode + "more events than bytes:" + Describe(whole);
    const auto single = DecodeSplit(
        bytes, utf8, m.local, [](size_t) { return true; }, 0);
    if (single != whole) {
      return mode + "one byte at a time gives" + Describe(single) + ", whole" + Describe(whole);
    }
    const auto uneven = DecodeSplit(
        bytes, utf8, m.local, [data](size_t i) { return (data[i - 1] * 7 + i) % 5 == 0; },
        KeyDecoder::kEscTimeoutMs - 1);
    if (uneven != whole) {
      return mode + "split reads with short waits give" + Describe(uneven) + ", whole" +
             Describe(whole);
    }
    const bool high = std::any_of(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    const KeyEvent* before = nullptr;  // the event before this one
    for (const KeyEvent& e : whole) {
      const KeyEvent* const last = before;
      before = &e;
      if (e.kind == KeyEvent::kPasteEnd) {
        if (bytes.find("\x1b[201~") == std::string_view::npos) {
          return mode + "a paste's end without its marker";
        }
        continue;
      }
      if (e.kind == KeyEvent::kBreak || e.kind == KeyEvent::kRedraw) {
        const char byte = e.kind == KeyEvent::kBreak ? 0x03 : 0x0C;
        if (bytes.find(byte) == std::string_view::npos || e.pasted) {
          return mode + "a break or redraw without its byte";
        }
        continue;
      }
      const uint8_t ch = e.key.ch;
      if (e.key.form_tail) {
        const bool follows = last != nullptr && last->kind == KeyEvent::kKey &&
                             (last->key.code != 0 || last->key.form_tail) &&
                             last->pasted == e.pasted;
        if (!follows || e.key.code != 0 || ch < 0x20 || ch >= 0x7F) {
          return mode + "a form's tail on its own:" + Describe({e});
        }
        continue;
      }
      if (const char32_t code = e.key.code; code != 0) {
        const bool valid = code >= 0x80 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        const bool form = ch == 0 ? e.key.scan == 0 : ch >= 0x80 ? e.key.scan == 0 : ch >= 0x20;
        if (!high || !valid || !form || ch == 0x7F) {
          return mode + "a character beyond ASCII that is none:" + Describe({e});
        }
        continue;
      }
      // A one-byte locale's byte that is no character of its own is no key
      // of the PC's either.
      const bool no_character = m.local != nullptr && high && e.key.scan == 0;
      if (ch == 0 && !ExtendedScan(e.key.scan) && !no_character) {
        return mode + "no such key:" + Describe({e});
      }
      if (ch == 0x7F) return mode + "a DEL character:" + Describe({e});
      if (ch != 0 && ch < 0x20) {
        const bool named = ch == 0x08 || ch == 0x09 || ch == 0x0D || ch == 0x1B;
        if (e.pasted && ch != 0x09 && ch != 0x0D) return mode + "a pasted control:" + Describe({e});
        if (!named && bytes.find(static_cast<char>(ch)) == std::string_view::npos) {
          return mode + "a control character the input did not hold:" + Describe({e});
        }
      }
    }
  }
  return "";
}

}  // namespace fuzz
