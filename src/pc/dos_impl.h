// What the DOS calls (dos.cc) share with the text files (dos_text.cc):
// the start of a call (the fault seam, the host's picture) and the handle
// table. Private to this folder.
#pragma once

#include <cstdint>

#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc::dos {

// The fault seam's answer for one operation: an error number, or 0 with
// `interrupted` set when the operation's first system call is to fail with
// EINTR.
uint16_t AskFault(Machine& m, FileOp op, bool& interrupted, uint32_t* short_write = nullptr);

// A call that may block is about to be made: the host brings its picture up
// to date, then the slowness seam has its say.
void BeforeBlocking(Machine& m, FileOp op);

// The descriptor behind a DOS handle, or -1.
int Descriptor(Machine& m, Handle handle);

// Closes a handle of machine `machine` without asking the fault seam, for a
// reader that goes away with its file still open.
void CloseQuietly(Handle handle, uint64_t machine);

}  // namespace pc::dos
