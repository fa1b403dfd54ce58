// DOS files of the PC stand-in, in the machine's current directory.
//
// Every call returns a DOS error number, 0 for success: one of the numbers
// named in dos_types.h (ErrorFromErrno gives the number of a Linux errno
// value, which never passes through as a DOS number). The text files, read
// and written through buffers of 128 bytes, are in dos_text.h.
//
// DOS file names know no case: a plain name that matches no file of the
// current directory exactly opens the one file whose name matches it without
// regard to ASCII case (the exact name wins where several match). A name with
// a '/' is a path, relative to the current directory unless it starts with
// '/', and is taken exactly as it is: a missing folder on it is path not
// found (3), a missing file file not found (2). A name with DOS's separator
// '\' or a NUL, and "." and "..", are path not found (3).
// A name that is not a regular file (a folder, a FIFO, a device) is access
// denied (5) and is never opened, so nothing can hang on it. A file without
// its owner's write permission is DOS's read-only file: opening it for
// reading and writing is access denied (5), whoever runs the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos_types.h"

namespace pc::dos {

uint16_t Open(std::string_view name, Access access, Handle& handle);
// Reads up to `count` bytes; `got` < `count` only at the end of the file.
uint16_t Read(Handle handle, void* buffer, uint32_t count, uint32_t& got);
// Writes `count` bytes; a short write gives 101 with `put` bytes written.
uint16_t Write(Handle handle, const void* buffer, uint32_t count, uint32_t& put);
// Moves the file position to `position` from the start.
uint16_t Seek(Handle handle, uint64_t position);
uint16_t Size(Handle handle, uint64_t& size);
// Cuts the file at the current position.
uint16_t Truncate(Handle handle);
// Flushes the file's data to the disk.
uint16_t Commit(Handle handle);
uint16_t Close(Handle handle);

// Locks the whole file against other programs that lock it, as DOS's
// function 5Ch does under SHARE: for a handle open for reading and writing
// the lock is the file's alone, for one open for reading it is shared with
// other readers. The lock is advisory (it keeps out only those that ask for
// one) and is the handle's own: another handle of the same program is
// another program to it. A record lock, so network file systems honour it.
// When the file is locked elsewhere, it waits up to the machine's
// lock_wait_ms for it, then fails with 33 (lock violation). Where the file
// system cannot lock at all it fails with 1 at once and locks nothing.
uint16_t Lock(Handle handle);
// Gives the handle's lock up; closing the handle does too.
uint16_t Unlock(Handle handle);

// The stamp of the file `name`, found as Open finds it: one look at the
// disk when the name is the file's own.
uint16_t Stamp(std::string_view name, FileStamp& stamp);
// The stamp of an open file.
uint16_t Stamp(Handle handle, FileStamp& stamp);
// The name of the file that `name` opens, as the directory spells it (DOS's
// TRUENAME): the exact name when a file has it, else the one matched
// without regard to case.
uint16_t TrueName(std::string_view name, std::string& true_name);

// A file that takes the place of another in one step, so that whoever looks
// at the name, a program killed at any moment included, finds either the old
// file whole or the new one whole. CreateReplacement makes an empty file
// beside `name`'s (beside its target when `name` is a symbolic link), with
// its mode and, where the system allows, its owner, and opens it for
// reading and writing; the file named `name` stays untouched. Replace closes
// it and renames it over the file it replaces (through the link, which
// stays), then makes the folder's entry durable (a folder that cannot be
// synced is let be: the data itself has been committed by the caller).
// Discard closes and removes it instead. A replacement that a program
// killed leaves behind is a stray file beside the list, named
// ".<name>.XXXXXX", never the list itself; a name too long for that is cut
// and marked with a hash of the whole ".<cut>~HHHHHHHH.XXXXXX", so that the
// replacement's name always fits the folder's longest name.
uint16_t CreateReplacement(std::string_view name, Handle& handle);
// Removes the replacements of `name`'s file that programs killed during a
// rewrite left beside it (not those this machine has open). Only for a
// caller that holds the file's lock, under which no other save writes one.
uint16_t RemoveLeftoverReplacements(std::string_view name);
uint16_t Replace(Handle handle);
// Replace, and once the new file has the name, closes `replaced`, a handle of
// the file it replaces: a lock that handle holds lasts until then, so that
// another program that waited for it finds the new file at the name. That
// close cannot fail the replacement, which is done by then.
uint16_t Replace(Handle handle, Handle replaced);
void Discard(Handle handle);

// What a DOS error number means, as a C library would say it of its errno
// ("No such file or directory", "Permission denied", ...), for a message on
// standard error.
std::string_view ErrorText(uint16_t code);
// ErrorText for the failure `code` of the last Open, in the words of DOS's
// extended error information (interrupt 21h, function 59h), which says more
// than the number: a folder or another file that is not a regular one is
// refused as access denied, and this says what it is ("Is a directory").
std::string_view OpenErrorText(uint16_t code);

}  // namespace pc::dos
