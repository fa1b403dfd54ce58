#include "host/terminal/key_decoder.h"

#include <array>
#include <optional>

#include "host/cp437.h"
#include "pc/keyboard.h"

namespace host::term {
namespace {

using pc::Keystroke;

constexpr uint8_t kEscByte = 0x1B;

constexpr Keystroke kEnter = pc::KeyNamed("Enter").plain;
constexpr Keystroke kTab = pc::KeyNamed("Tab").plain;
constexpr Keystroke kBackspace = pc::KeyNamed("Backspace").plain;
constexpr Keystroke kEsc = pc::KeyNamed("Esc").plain;
constexpr Keystroke kShiftTab = pc::KeyNamed("Tab").shift;

// The keys without a character that terminals send as sequences.
// clang-format off
enum Nav : uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kNavCount
};
// clang-format on

// The PC keyboard's row of each, in the order of Nav.
constexpr auto kNavKeys = std::to_array<const pc::KeyboardKey*>({
    &pc::KeyNamed("F1"),   &pc::KeyNamed("F2"),   &pc::KeyNamed("F3"),   &pc::KeyNamed("F4"),
    &pc::KeyNamed("F5"),   &pc::KeyNamed("F6"),   &pc::KeyNamed("F7"),   &pc::KeyNamed("F8"),
    &pc::KeyNamed("F9"),   &pc::KeyNamed("F10"),  &pc::KeyNamed("F11"),  &pc::KeyNamed("F12"),
    &pc::KeyNamed("Up"),   &pc::KeyNamed("Down"), &pc::KeyNamed("Left"), &pc::KeyNamed("Right"),
    &pc::KeyNamed("Home"), &pc::KeyNamed("End"),  &pc::KeyNamed("PgUp"), &pc::KeyNamed("PgDn"),
    &pc::KeyNamed("Ins"),  &pc::KeyNamed("Del"),
});
static_assert(kNavKeys.size() == kNavCount, "one row for each key");

// Modifier bits as xterm counts them in its parameter m (m - 1).
constexpr unsigned kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8;

// The BIOS gives Alt precedence over Ctrl, and Ctrl over Shift.
Keystroke NavKey(Nav key, unsigned mods) {
  const pc::KeyboardKey& k = *kNavKeys[key];
  if (mods & (kModAlt | kModMeta)) return k.alt;
  if (mods & kModCtrl) return k.ctrl;
  if (mods & kModShift) return k.shift;
  return k.plain;
}

bool IsDigit(uint8_t b) {
  return b >= '0' && b <= '9';
}
bool IsAlnum(uint8_t b) {
  return IsDigit(b) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Alt with a letter or a digit: what the PC keyboard gives for its key with
// Alt (the letter's scan code; 78h..81h for 1..9, 0).
Keystroke AltKey(uint8_t b) {
  return pc::KeyTyping(b)->alt;
}

// What one look at the held bytes found.
struct Parsed {
  bool complete = false;         // false: wait for more bytes
  size_t consumed = 0;           // bytes used up; the rest are taken anew
  std::optional<Keystroke> key;  // the key they make, if any
  bool paste_start = false;
};

Parsed More() {
  return {};
}
Parsed Drop(size_t consumed) {
  return {.complete = true, .consumed = consumed, .key = std::nullopt, .paste_start = false};
}
Parsed Key(Keystroke key, size_t consumed) {
  return {.complete = true, .consumed = consumed, .key = key, .paste_start = false};
}

// Long enough for every key sequence of the terminals we know; anything
// longer is dropped.
constexpr size_t kMaxSequence = 32;

// Numeric parameters separated by ';'; false when there is anything else
// (private markers such as '?' or '<').
bool ParseParams(std::string_view text, std::vector<unsigned>& out) {
  out.assign(1, 0);
  for (char c : text) {
    if (c == ';') {
      out.push_back(0);
    } else if (IsDigit(c)) {
      unsigned& v = out.back();
      if (v < 10000) v = v * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// The modifier bits in an xterm parameter m (1 or absent means none).
unsigned ModsOf(unsigned m) {
  return m >= 1 ? m - 1 : 0;
}

// The keys that end in one letter: ESC [ A, ESC O P, ESC [ 1 ; 5 C ...
constexpr std::string_view kFinalLetters = "ABCDHFPQRS";
constexpr auto kFinalKeys =
    std::to_array<Nav>({kUp, kDown, kRight, kLeft, kHome, kEnd, kF1, kF2, kF3, kF4});
static_assert(kFinalKeys.size() == kFinalLetters.size(), "one key for each letter");

std::optional<Nav> FinalKey(uint8_t f) {
  const size_t i = kFinalLetters.find(static_cast<char>(f));
  if (i == std::string_view::npos) return std::nullopt;
  return kFinalKeys[i];
}

// rxvt's forms of the arrows with a small letter: ESC [ a (Shift+Up), ESC O a
// (Ctrl+Up) ...
std::optional<Nav> SmallFinalKey(uint8_t f) {
  if (f < 'a' || f > 'd') return std::nullopt;
  return kFinalKeys[f - 'a'];
}

// The keys of ESC [ n ~, by n (vt220, xterm, rxvt, the Linux console). rxvt
// and the Linux console send Shift+F3..F10 as F13..F20 (n = 25..34).
struct TildeKey {
  int8_t key;  // a Nav, or -1 for none
  bool shift;
};
// clang-format off
constexpr auto kTildeKeys = std::to_array<TildeKey>({
  {-1, false},   {kHome, false}, {kIns, false},  {kDel, false},  {kEnd, false},   // 0..4
  {kPgUp, false}, {kPgDn, false}, {kHome, false}, {kEnd, false},  {-1, false},    // 5..9
  {-1, false},   {kF1, false},   {kF2, false},   {kF3, false},   {kF4, false},    // 10..14
  {kF5, false},  {-1, false},    {kF6, false},   {kF7, false},   {kF8, false},    // 15..19
  {kF9, false},  {kF10, false},  {-1, false},    {kF11, false},  {kF12, false},   // 20..24
  {kF3, true},   {kF4, true},    {-1, false},    {kF5, true},    {kF6, true},     // 25..29
  {-1, false},   {kF7, true},    {kF8, true},    {kF9, true},    {kF10, true},    // 30..34
});
// clang-format on

std::optional<Keystroke> TildeKeystroke(unsigned n, unsigned mods) {
  if (n >= kTildeKeys.size() || kTildeKeys[n].key < 0) return std::nullopt;
  const TildeKey& t = kTildeKeys[n];
  return NavKey(static_cast<Nav>(t.key), mods | (t.shift ? kModShift : 0));
}

// A complete CSI sequence: ESC [ params intermediates final.
// `alt`: kModAlt when the sequence came after an extra ESC (rxvt's Meta).
Parsed CsiKey(std::string_view params_text, bool intermediates, uint8_t final, size_t size,
              unsigned alt) {
  std::vector<unsigned> p;
  if (intermediates || !ParseParams(params_text, p)) return Drop(size);
  const unsigned mods = (p.size() >= 2 ? ModsOf(p[1]) : 0) | alt;
  std::optional<Keystroke> key;
  if (std::optional<Nav> nav = FinalKey(final)) {
    key = NavKey(*nav, mods);
  } else if (std::optional<Nav> small = SmallFinalKey(final); small && params_text.empty()) {
    key = NavKey(*small, kModShift | alt);
  } else if (final == 'Z') {
    key = kShiftTab;
  } else if (final == '~') {
    if (p[0] == 200 && p.size() == 1)
      return {.complete = true, .consumed = size, .key = std::nullopt, .paste_start = true};
    key = TildeKeystroke(p[0], mods);
  } else if (final == '$') {  // rxvt: the ~ keys with Shift ($), Ctrl (^) or both (@)
    key = TildeKeystroke(p[0], kModShift | alt);
  } else if (final == '^') {
    key = TildeKeystroke(p[0], kModCtrl | alt);
  } else if (final == '@') {
    key = TildeKeystroke(p[0], kModCtrl | kModShift | alt);
  }
  if (!key) return Drop(size);
  return Key(*key, size);
}

// ESC [ ...: CSI.
Parsed ParseCsi(std::string_view s, unsigned alt) {
  if (s.size() < 3) return More();
  if (s[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (s.size() < 4) return More();
    const uint8_t f = s[3];
    if (f >= 'A' && f <= 'E') return Key(NavKey(static_cast<Nav>(kF1 + (f - 'A')), alt), 4);
    return f >= 0x20 && f < 0x7F ? Drop(4) : Drop(3);
  }
  size_t params_end = 2;
  bool intermediates = false;
  for (size_t i = 2; i < s.size(); ++i) {
    const uint8_t b = s[i];
    if (b >= 0x30 && b <= 0x3F && !intermediates) {
      params_end = i + 1;
      continue;
    }
    std::string_view params = s.substr(2, params_end - 2);
    // rxvt ends shifted keys with '$', which is otherwise an intermediate.
    const bool rxvt_dollar = b == '$' && !intermediates &&
                             params.find_first_not_of("0123456789;") == std::string_view::npos;
    if (b >= 0x20 && b <= 0x2F && !rxvt_dollar) {
      intermediates = true;
      continue;
    }
    if ((b >= 0x40 && b <= 0x7E) || rxvt_dollar) {
      return CsiKey(params, intermediates, b, i + 1, alt);
    }
    // A control or non-ASCII byte cuts the sequence short; that byte is
    // taken anew.
    return Drop(i);
  }
  return s.size() >= kMaxSequence ? Drop(s.size()) : More();
}

// Keypad keys in application mode, ESC O p..y and others, as the PC's
// keypad types them.
std::optional<Keystroke> KeypadKey(uint8_t f) {
  static constexpr std::string_view kDigits = "pqrstuvwxy";
  static constexpr auto kDigitKeys = std::to_array<Keystroke>({
      pc::KeyNamed("Keypad 0").plain,
      pc::KeyNamed("Keypad 1").plain,
      pc::KeyNamed("Keypad 2").plain,
      pc::KeyNamed("Keypad 3").plain,
      pc::KeyNamed("Keypad 4").plain,
      pc::KeyNamed("Keypad 5").plain,
      pc::KeyNamed("Keypad 6").plain,
      pc::KeyNamed("Keypad 7").plain,
      pc::KeyNamed("Keypad 8").plain,
      pc::KeyNamed("Keypad 9").plain,
  });
  static_assert(kDigitKeys.size() == kDigits.size(), "one key for each digit");
  if (size_t d = kDigits.find(static_cast<char>(f)); d != std::string_view::npos)
    return kDigitKeys[d];
  switch (f) {
    case 'M':
      return kEnter;
    case 'j':
      return pc::KeyNamed("Keypad *").plain;
    case 'k':
      return pc::KeyNamed("Keypad +").plain;
    case 'l':
      return pc::KeyNamed(",").plain;
    case 'm':
      return pc::KeyNamed("Keypad -").plain;
    case 'n':
      return pc::KeyNamed("Keypad .").plain;
    case 'o':
      return pc::KeyNamed("Keypad /").plain;
    case 'X':
      return pc::KeyNamed("=").plain;
    default:
      return std::nullopt;
  }
}

// ESC O ...: SS3, the keypad-transmit forms (with an optional modifier
// parameter, as older xterms send it).
Parsed ParseSs3(std::string_view s, unsigned alt) {
  size_t i = 2;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == ';')) ++i;
  if (i == s.size()) return s.size() >= 8 ? Drop(s.size()) : More();
  const uint8_t f = s[i];
  if (f < 0x40 || f > 0x7E) {
    // ESC O and then something else: that was Alt+O.
    return i == 2 ? Key(AltKey('O'), 2) : Drop(i);
  }
  std::vector<unsigned> p;
  ParseParams(s.substr(2, i - 2), p);
  const unsigned mods = (p.size() >= 2 ? ModsOf(p[1]) : ModsOf(p[0])) | alt;
  std::optional<Keystroke> key;
  if (std::optional<Nav> nav = FinalKey(f)) {
    key = NavKey(*nav, mods);
  } else if (std::optional<Nav> small = SmallFinalKey(f)) {
    key = NavKey(*small, kModCtrl | alt);
  } else {
    key = KeypadKey(f);
  }
  if (!key) return Drop(i + 1);
  return Key(*key, i + 1);
}

Parsed ParseEscape(std::string_view s);

// ESC ESC ...: Esc, then the second ESC anew; but rxvt sends Alt with a key
// of its own as ESC and the key's sequence, which gives that key with Alt.
Parsed ParseMeta(std::string_view s) {
  if (s.size() < 3) return More();
  if (s[2] != '[' && s[2] != 'O') return Key(kEsc, 1);
  const std::string_view inner = s.substr(1);
  Parsed p = inner[1] == '[' ? ParseCsi(inner, kModAlt) : ParseSs3(inner, kModAlt);
  if (!p.complete) return More();
  if (p.key && p.key->ch == 0 && p.consumed == inner.size()) {
    p.consumed = s.size();
    return p;
  }
  return Key(kEsc, 1);
}

// The held bytes, which start with ESC.
Parsed ParseEscape(std::string_view s) {
  if (s.size() < 2) return More();
  const uint8_t b = s[1];
  if (b == '[') return ParseCsi(s, 0);
  if (b == 'O') return ParseSs3(s, 0);
  if (b == kEscByte) return ParseMeta(s);
  if (IsAlnum(b)) return Key(AltKey(b), 2);
  // ESC and any other key: Esc, then the byte anew.
  return Key(kEsc, 1);
}

KeyEvent KeyOf(Keystroke key, bool pasted) {
  return {KeyEvent::kKey, key, pasted};
}

}  // namespace

struct KeyDecoder::Impl {
  static void Byte(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
    if (d.in_paste_) {
      PasteByte(d, b, out);
    } else if (!d.held_.empty()) {
      d.held_.push_back(static_cast<char>(b));
      Settle(d, out);
    } else {
      GroundByte(d, b, out);
    }
  }

  // Looks at the held bytes after one more arrived.
  static void Settle(KeyDecoder& d, std::vector<KeyEvent>& out) {
    bool prefix_of_extra = false;
    for (const auto& [seq, key] : d.extra_) {
      if (seq == d.held_) {
        d.held_.clear();
        d.held_ms_ = 0;
        out.push_back(KeyOf(key, false));
        return;
      }
      if (seq.size() > d.held_.size() && std::string_view(seq).starts_with(d.held_)) {
        prefix_of_extra = true;
      }
    }
    const Parsed p = ParseEscape(d.held_);
    if (!p.complete) return;
    // A known key as a whole stands; anything else may still become a
    // longer sequence of the terminal's own.
    const bool known_whole = p.consumed == d.held_.size() && (p.key || p.paste_start);
    if (prefix_of_extra && !known_whole) return;
    Apply(d, p, out);
  }

  // Acts on a complete look at the held bytes: the key, then the rest anew.
  static void Apply(KeyDecoder& d, const Parsed& p, std::vector<KeyEvent>& out) {
    const std::string rest = d.held_.substr(p.consumed);
    d.held_.clear();
    d.held_ms_ = 0;
    if (p.key) out.push_back(KeyOf(*p.key, false));
    if (p.paste_start) {
      d.in_paste_ = true;
      d.paste_cr_ = false;
      d.paste_tabs_ = 0;
      d.paste_silent_ms_ = 0;
      d.paste_tail_.clear();
      d.utf8_need_ = 0;
    }
    for (char c : rest) Byte(d, static_cast<uint8_t>(c), out);
  }

  // The held bytes waited long enough. What remains after the first
  // resolution has waited as long, so it is resolved as well.
  static void Expire(KeyDecoder& d, std::vector<KeyEvent>& out) {
    while (!d.held_.empty()) {
      Parsed p = ParseEscape(d.held_);
      if (!p.complete) {
        if (d.held_.size() == 1 || d.held_[1] == kEscByte) {
          p = Key(kEsc, 1);
        } else if (d.held_ == "\x1bO") {
          p = Key(AltKey('O'), 2);
        } else if (d.held_ == "\x1b[") {
          p = Key(kEsc, 1);  // Alt+[: Esc, then the '['
        } else {
          p = Drop(d.held_.size());  // an unfinished sequence
        }
      }
      Apply(d, p, out);
    }
  }

  static void GroundByte(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
    if (Utf8Byte(d, b, false, out)) return;
    if (b == kEscByte) {
      d.held_.assign(1, static_cast<char>(b));
      d.held_ms_ = 0;
      return;
    }
    if (b < 0x20 || b == 0x7F) {
      ControlByte(b, out);
    } else if (b < 0x7F) {
      out.push_back(KeyOf({b, pc::AsciiScan(b)}, false));
    } else {
      HighByte(d, b, false, out);
    }
  }

  // A byte 80h..FFh outside UTF-8: a code page 437 byte, or the locale's
  // character, which types as the same character in UTF-8 would; but a
  // typographic mark whose ASCII form has several characters (CP1252's …)
  // is no key of the PC's, so that a byte still gives at most one key.
  static void HighByte(KeyDecoder& d, uint8_t b, bool pasted, std::vector<KeyEvent>& out) {
    if (!d.high_set_) {
      out.push_back(KeyOf({b, 0}, pasted));
      return;
    }
    if (const char32_t code = d.high_code_[b - 0x80]; code >= 0x80) {
      if (TypographicAscii(code).size() > 1) {
        out.push_back(KeyOf({0, 0, code}, pasted));
      } else {
        Character(code, pasted, out);
      }
      return;
    }
    const int16_t byte = d.high_[b - 0x80];
    if (byte < 0) {
      out.push_back(KeyOf({0, 0}, pasted));
      return;
    }
    const uint8_t ch = static_cast<uint8_t>(byte);
    out.push_back(KeyOf({ch, ch >= 0x20 && ch < 0x7F ? pc::AsciiScan(ch) : uint8_t{0}}, pasted));
  }

  static void ControlByte(uint8_t b, std::vector<KeyEvent>& out) {
    switch (b) {
      case 0x00:
        return;  // Ctrl+Space or Ctrl+@: no key of the PC's
      case 0x03:
        out.push_back({KeyEvent::kBreak, {}, false});
        return;
      case 0x0C:
        out.push_back({KeyEvent::kRedraw, {}, false});
        return;
      case 0x08:
      case 0x7F:
        out.push_back(KeyOf(kBackspace, false));
        return;
      case 0x09:
        out.push_back(KeyOf(kTab, false));
        return;
      case 0x0A:
      case 0x0D:
        out.push_back(KeyOf(kEnter, false));
        return;
      default:
        // Ctrl+letter and Ctrl+\ ] ^ _: the character with the scan code of
        // the key it is typed on.
        out.push_back(KeyOf({b, pc::AsciiScan(static_cast<uint8_t>(b + 0x40))}, false));
        return;
    }
  }

  // Takes `b` if it belongs to UTF-8 input: a continuation, or the first
  // byte of a sequence. Broken sequences are dropped.
  static bool Utf8Byte(KeyDecoder& d, uint8_t b, bool pasted, std::vector<KeyEvent>& out) {
    if (d.utf8_need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        d.utf8_cp_ = (d.utf8_cp_ << 6) | (b & 0x3F);
        if (--d.utf8_need_ == 0) CodePoint(d.utf8_cp_, d.utf8_len_, pasted, out);
        return true;
      }
      d.utf8_need_ = 0;
    }
    if (!d.utf8_ || b < 0x80) return false;
    if (b >= 0xC2 && b <= 0xDF) {
      d.utf8_need_ = 1;
      d.utf8_cp_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      d.utf8_need_ = 2;
      d.utf8_cp_ = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      d.utf8_need_ = 3;
      d.utf8_cp_ = b & 0x07;
    }
    d.utf8_len_ = d.utf8_need_ + 1;
    return true;
  }

  // A decoded character, unless it is malformed.
  static void CodePoint(char32_t cp, uint32_t len, bool pasted, std::vector<KeyEvent>& out) {
    const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;  // malformed
    Character(cp, pasted, out);
  }

  // A character beyond ASCII, as the keystrokes that carry it.
  static void Character(char32_t cp, bool pasted, std::vector<KeyEvent>& out) {
    for (const Keystroke& k : KeysOfCharacter(cp)) out.push_back(KeyOf(k, pasted));
  }

  // Inside a bracketed paste: plain text up to the end marker, which may
  // come split over several reads.
  static void PasteByte(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
    static constexpr std::string_view kEnd = "\x1b[201~";
    if (d.paste_tail_.empty()) {
      if (b == kEscByte) {
        d.paste_tail_.assign(1, static_cast<char>(b));
      } else {
        PasteText(d, b, out);
      }
      return;
    }
    if (b == static_cast<uint8_t>(kEnd[d.paste_tail_.size()])) {
      d.paste_tail_.push_back(static_cast<char>(b));
      if (d.paste_tail_.size() == kEnd.size()) EndPaste(d, out);
      return;
    }
    // Not the marker after all: its bytes were text. ESC occurs in the
    // marker only at its start, so no later start of the marker is missed.
    const std::string tail = std::move(d.paste_tail_);
    d.paste_tail_.clear();
    for (char c : tail) PasteText(d, static_cast<uint8_t>(c), out);
    PasteByte(d, b, out);
  }

  // The end marker came, or the paste fell silent: what is left of an
  // unfinished marker or character goes with it.
  static void EndPaste(KeyDecoder& d, std::vector<KeyEvent>& out) {
    d.paste_tail_.clear();
    d.in_paste_ = false;
    d.paste_cr_ = false;
    d.paste_tabs_ = 0;
    d.paste_silent_ms_ = 0;
    d.utf8_need_ = 0;
    out.push_back({KeyEvent::kPasteEnd, {}, true});
  }

  static void PasteText(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
    const bool line_break = b == '\r' || b == '\n';
    if (d.paste_tabs_ >= 2 && !line_break) return;  // after a line's second tab
    if (Utf8Byte(d, b, true, out)) {
      d.paste_cr_ = false;
      return;
    }
    const bool after_cr = d.paste_cr_;
    d.paste_cr_ = b == '\r';
    if (b == '\r' || (b == '\n' && !after_cr)) {
      d.paste_tabs_ = 0;
      KeyEvent end = KeyOf(kEnter, true);
      end.row_end = true;
      out.push_back(end);
    } else if (b == '\t') {
      // The word's cell ends at the line's first tab, the definition's at
      // the line's end.
      if (++d.paste_tabs_ == 1) out.push_back(KeyOf(kEnter, true));
    } else if (b >= 0x20 && b < 0x7F) {
      out.push_back(KeyOf({b, pc::AsciiScan(b)}, true));
    } else if (b >= 0x80) {
      HighByte(d, b, true, out);
    }
    // Other control characters (and the LF of a CR LF) give nothing.
  }
};

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {}

void KeyDecoder::SetHighBytes(const std::array<int16_t, 128>& cp437,
                              const std::array<char32_t, 128>& codes) {
  high_ = cp437;
  high_code_ = codes;
  high_set_ = true;
}

void KeyDecoder::AddSequence(std::string_view bytes, pc::Keystroke key) {
  if (bytes.size() < 2 || bytes.size() > 16 || bytes[0] != kEscByte) return;
  for (const auto& [seq, k] : extra_) {
    if (seq == bytes) return;
  }
  // A sequence that the decoder reads as a key already keeps that meaning.
  const Parsed p = ParseEscape(bytes);
  if (p.complete && p.consumed == bytes.size() && (p.key || p.paste_start)) return;
  extra_.emplace_back(std::string(bytes), key);
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  if (bytes.empty()) return;
  held_ms_ = 0;
  paste_silent_ms_ = 0;
  for (char c : bytes) Impl::Byte(*this, static_cast<uint8_t>(c), out);
}

void KeyDecoder::Elapsed(uint32_t elapsed_ms, std::vector<KeyEvent>& out) {
  if (in_paste_) {
    // Inside a paste nothing is held: its bytes are text or a marker's tail.
    paste_silent_ms_ = elapsed_ms >= kPasteSilenceMs - paste_silent_ms_
                           ? kPasteSilenceMs
                           : paste_silent_ms_ + elapsed_ms;
    if (paste_silent_ms_ >= kPasteSilenceMs) Impl::EndPaste(*this, out);
    return;
  }
  if (held_.empty()) return;
  held_ms_ = elapsed_ms >= kEscTimeoutMs - held_ms_ ? kEscTimeoutMs : held_ms_ + elapsed_ms;
  if (held_ms_ >= kEscTimeoutMs) Impl::Expire(*this, out);
}

int KeyDecoder::PendingTimeoutMs() const {
  if (in_paste_) return static_cast<int>(kPasteSilenceMs - paste_silent_ms_);
  if (held_.empty()) return -1;
  return static_cast<int>(kEscTimeoutMs - held_ms_);
}

}  // namespace host::term
