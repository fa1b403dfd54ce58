// The ends of a run that the hosts share.
//
// A run that the program ended because it could not open its list file
// (pc::EndKind::kNotOpened) ends as command-line programs say it,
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

// Too little memory to start: "addwords: out of memory" on standard error,
// this status, and the terminal untouched.
constexpr int kNoMemoryToStartStatus = 1;

// Memory at the start of a process and at the end of its run. A thrown
// std::bad_alloc needs memory of its own, and where the address space is as
// short as the start's shortage makes it, the C++ library may have none
// left to make one in (std::terminate: an abort and its core).
//
// From GuardTheStart, the first thing the program does, until RunBegins, an
// allocation that finds no memory ends the process at once through the new
// handler, which throws nothing: the start's report and its status. Nothing
// may need undoing meanwhile (the terminal is not taken, no file written).
// GuardTheStart also takes a reserve of memory. Once the run has begun, the
// first allocation that finds none gives the reserve back and throws its
// bad_alloc in that room, so that the run's own report of the shortage and
// the exceptions that end the run have memory to be made in.
void GuardTheStart();
void RunBegins();

}  // namespace host
