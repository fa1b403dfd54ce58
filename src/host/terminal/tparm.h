// Formatting of terminfo's strings, kept apart because <term.h> defines a
// macro for every capability name.
#pragma once

#include <string>
#include <string_view>

namespace host::term {

// `cap` (such as cursor_address) with the parameters p1 and p2, without
// padding; empty when the string cannot be formatted.
std::string FormatTermString(const std::string& cap, int p1, int p2);

// `cap` without its padding marks ($<5>, $<2*/>): they tell tputs
// to wait and are not for the terminal.
std::string WithoutPadding(std::string_view cap);

}  // namespace host::term
