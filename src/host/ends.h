// How a host ends a run that the program ended because it could not open
// its list file (pc::EndKind::kNotOpened): as command-line programs say it,
// "addwords: FILE: reason" on standard error once the terminal is given
// back, and status 66 (sysexits' EX_NOINPUT: an input file did not exist or
// was not readable), so that scripts can tell it from an orderly end.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

constexpr int kNotOpenedStatus = 66;

// The line for standard error, its line end included.
std::string NotOpenedLine(const pc::ProgramEnd& end);

}  // namespace host
