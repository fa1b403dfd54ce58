// Lines of a list held in UTF-8, as the tests write and expect them.
#pragma once

#include <cstddef>
#include <string>

namespace support {

// A UTF-8 list's line: the word padded with spaces to 25 characters (code
// points, counted by their lead bytes), the definition, the line end.
inline std::string Utf8Line(const std::string& word, const std::string& definition,
                            const std::string& end = "\r\n") {
  size_t chars = 0;
  for (const char c : word) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return word + std::string(25 - chars, ' ') + definition + end;
}

// The UTF-8 byte-order mark.
inline const std::string Bom = "\xEF\xBB\xBF";

}  // namespace support
