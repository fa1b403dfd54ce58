// The check behind the console writer's fuzzer, also run on the kept corpus
// by the normal tests: any bytes and window operations on the text console
// write nothing outside video memory's page 0 and, there, nothing outside the
// current window; the cursor never leaves the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The input is a program of console operations, one selector byte and its
// operands each: set the window, move the cursor, write text, a character,
// a line end or a number, clear, set the colours or the attribute, switch the
// text mode. Empty when the check holds, else what failed.
std::string CheckConsoleWriter(const uint8_t* data, size_t size);

}  // namespace fuzz
