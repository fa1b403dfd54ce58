// The locale's own character set, where it is not UTF-8: which glyphs of
// code page 437 it can show, and which character each byte typed stands for.
// Read once through iconv; the renderer and the key decoder then use plain
// tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct LocaleCharset {
  // For each code page 437 byte, the locale's bytes for its glyph; empty
  // where the locale has none. 00h shows as a space.
  std::array<std::string, 256> shown;
  // For each byte 80h..FFh the terminal sends, the code page 437 byte of the
  // character it stands for; -1 where it stands for none the PC has (or is
  // not a whole character by itself).
  std::array<int16_t, 128> typed;
  // For each of those bytes the Unicode character it stands for; 0 where it
  // stands for none (or is not a whole character by itself).
  std::array<char32_t, 128> typed_code{};
};

// The tables for `codeset`, a name as nl_langinfo(CODESET) gives it ("" is
// ASCII). Bytes 00h..7Fh are taken as ASCII; a character set that iconv does
// not know shows ASCII only and types nothing beyond it.
LocaleCharset CharsetFor(const std::string& codeset);

// The locale's character set and UTF-8 both ways, for the text of a list held
// in UTF-8 where the locale is not UTF-8.
class LocaleText {
 public:
  explicit LocaleText(const std::string& codeset);
  ~LocaleText();
  LocaleText(const LocaleText&) = delete;
  LocaleText& operator=(const LocaleText&) = delete;

  // UTF-8 text (an invalid byte as U+FFFD) in the locale's bytes, '?' for a
  // character the locale lacks.
  std::string FromUtf8(std::string_view utf8) const;
  // The locale's bytes for one character, empty where it lacks it (or has
  // it only as a control character's bytes).
  std::string Of(char32_t cp) const;
  // The locale's text in UTF-8; nullopt where its bytes are no text of it.
  std::optional<std::string> ToUtf8(std::string_view text) const;

 private:
  void* to_locale_;
  void* from_locale_;
};

}  // namespace host
