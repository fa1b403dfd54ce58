/*
 * Translates between a locale's character set, UTF-8 and code page 437 by means of iconv. One part
 * fills byte-indexed tables once, for showing code page bytes and for reading typed locale bytes,
 * and closes its descriptors again. The other keeps one descriptor for each direction as long as
 * the object lives and converts text on request. A direction whose descriptor did not open is not
 * an error here: its table keeps its defaults, and its conversions fall back to '?', an empty
 * string or no value.
 */
#include "host/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "host/cp437.h"
#include "unicode/unicode.h"

namespace host {
namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";

// One conversion with iconv; empty when `in` does not convert whole.
std::string Convert(iconv_t cd, std::string in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  // Output that needs more than 16 bytes makes iconv fail, so it counts as not converted.
  char out[16];
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out;
  size_t out_left = sizeof out;
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) return {};
  // Back to the initial state, for the stateful character sets.
  if (iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(out_ptr - out));
}

// The code point that UTF-8 `bytes` hold, or -1.
int32_t Decode(const std::string& bytes) {
  if (bytes.empty()) return -1;
  const auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  // The length alone picks the form, since the bytes come from iconv: C3 A9 gives (3 << 6) | 29h =
  // E9h.
  if (bytes.size() == 1 && b(0) < 0x80) return b(0);
  if (bytes.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (bytes.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return -1;  // code page 437 holds nothing beyond the Basic Multilingual Plane
}

}  // namespace

LocaleCharset CharsetFor(const std::string& codeset) {
  LocaleCharset set;
  set.typed.fill(-1);
  for (int b = 0x20; b < 0x7F; ++b) set.shown[b] = std::string(1, static_cast<char>(b));
  set.shown[0].push_back(' ');  // not = " ", which GCC 12's -Wrestrict misreads
  const char* name = codeset.empty() ? kAscii : codeset.c_str();
  const iconv_t to_locale = iconv_open(name, "UTF-8");
  if (to_locale != reinterpret_cast<iconv_t>(-1)) {
    for (int b = 0; b < 256; ++b) {
      // Printable ASCII and entry 0 were filled above and stay as they are, even if the locale
      // would convert them differently.
      if (!set.shown[b].empty()) continue;
      set.shown[b] = Convert(to_locale, std::string(Cp437ToUtf8(static_cast<uint8_t>(b))));
      // Control bytes would act rather than show.
      for (char c : set.shown[b]) {
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) set.shown[b].clear();
      }
    }
    iconv_close(to_locale);
  }
  const iconv_t from_locale = iconv_open("UTF-8", name);
  if (from_locale != reinterpret_cast<iconv_t>(-1)) {
    for (int b = 0x80; b < 0x100; ++b) {
      const int32_t cp = Decode(Convert(from_locale, std::string(1, static_cast<char>(b))));
      // Kept even where the code page has no byte for the character and typed stays -1.
      if (cp >= 0x80) set.typed_code[b - 0x80] = static_cast<char32_t>(cp);
      // A typographic mark types its ASCII form where that is one character.
      const std::string form = cp < 0 ? std::string() : PcForm(static_cast<char32_t>(cp));
      const int byte = form.size() == 1 ? static_cast<uint8_t>(form[0]) : -1;
      // Characters only: the PC's control glyphs (01h..1Fh) are not typed.
      if (byte >= 0x20 && byte != 0x7F) set.typed[b - 0x80] = static_cast<int16_t>(byte);
    }
    iconv_close(from_locale);
  }
  return set;
}

namespace {

iconv_t Open(const char* to, const char* from) {
  return iconv_open(to, from);
}

// iconv_open reports failure as -1, not null, so a null test would let a failed descriptor
// through.
bool Opened(void* cd) {
  return cd != reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}

}  // namespace

LocaleText::LocaleText(const std::string& codeset)
    : to_locale_(Open(codeset.empty() ? kAscii : codeset.c_str(), "UTF-8")),
      from_locale_(Open("UTF-8", codeset.empty() ? kAscii : codeset.c_str())) {}

LocaleText::~LocaleText() {
  if (Opened(to_locale_)) iconv_close(static_cast<iconv_t>(to_locale_));
  if (Opened(from_locale_)) iconv_close(static_cast<iconv_t>(from_locale_));
}

// Converts one character at a time, so one that the locale lacks costs a single '?' and the rest
// survives. Convert ends each piece in the initial shift state, which lets the pieces be joined.
std::string LocaleText::FromUtf8(std::string_view utf8) const {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const unicode::Decoded d = unicode::DecodeAt(utf8, at);
    if (d.cp < 0x80) {
      out += static_cast<char>(d.cp);
    } else {
      std::string shown;
      if (Opened(to_locale_)) {
        std::string bytes;
        unicode::AppendUtf8(d.cp, bytes);
        shown = Convert(static_cast<iconv_t>(to_locale_), bytes);
      }
      out += shown.empty() ? std::string("?") : shown;
    }
    at += d.bytes;
  }
  return out;
}

// Unlike FromUtf8, gives an empty string for a character that cannot be shown, control characters
// included, and leaves the substitute to the caller.
std::string LocaleText::Of(char32_t cp) const {
  if (!Opened(to_locale_)) return {};
  std::string utf8;
  unicode::AppendUtf8(cp, utf8);
  std::string bytes = Convert(static_cast<iconv_t>(to_locale_), utf8);
  for (const char c : bytes) {
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) return {};
  }
  return bytes;
}

// All or nothing: one invalid or cut-off sequence gives no value, whereas empty text gives an
// empty string.
std::optional<std::string> LocaleText::ToUtf8(std::string_view text) const {
  if (!Opened(from_locale_)) return std::nullopt;
  const auto cd = static_cast<iconv_t>(from_locale_);
  // An earlier call that failed may have left the descriptor in the middle of a shift state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in(text);
  // Ten bytes of input get 56 of room; the 16 spare bytes also cover very short text.
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1))
    return std::nullopt;
  // Writes out a character the converter may still hold back, waiting for a combining one.
  if (iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<size_t>(-1))
    return std::nullopt;
  out.resize(static_cast<size_t>(out_ptr - out.data()));
  return out;
}

}  // namespace host
