// DOS files on the host's files: the names (DOS's unusable ones, a plain
// name matched without regard to case, a path taken as it is), the system
// calls a signal may interrupt, the locks, the stamps, the steps of a
// replacement file, and the DOS number of every errno. Private to this
// folder: the DOS calls (dos.cc) and the text files (dos_text.cc) use it;
// nothing here knows handles, the fault seam or the host's picture.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos_types.h"
#include "pc/machine_impl.h"

namespace pc::dos {

// A system call that a signal may interrupt, made again until it is not
// interrupted; an attempt the fault seam interrupted fails with EINTR without
// being made.
template <typename Call>
auto Retrying(bool& interrupted, Call call) -> decltype(call()) {
  for (;;) {
    decltype(call()) r = -1;
    if (interrupted) {
      interrupted = false;
      errno = EINTR;
    } else {
      r = call();
    }
    if (r >= 0 || errno != EINTR) return r;
  }
}

// ErrorFromErrno, but EIO says which side of the disk failed.
uint16_t ReadError(int err);
uint16_t WriteError(int err);

// Reads from `fd` until `count` bytes have come or the file ends.
uint16_t ReadFully(int fd, uint8_t* bytes, uint32_t count, uint32_t& got, bool& interrupted);

// The monotonic clock, for the lock's wait.
int64_t MonotonicNs();

// A name that DOS cannot open: a NUL, DOS's own separator (which is not
// Linux's), or the current or parent folder itself.
bool Unusable(std::string_view name);

// The machine's current folder, opened for looking names up in it.
uint16_t OpenCurrentFolder(Machine& m, bool& interrupted, int& dirfd);

// Finds the file `name` as Open does, its own name first, then for a plain
// name one that matches it without regard to case: its status and the name
// that leads to it. One look at the disk when the name is the file's own.
uint16_t Find(Machine& m, std::string_view name, struct stat& st, std::string& true_name);

// Opens the regular file `name` in the folder `dirfd` for `access`: the
// descriptor, or the number of the refusal (a file that is not a regular
// one leaves its reason in the machine's open_refusal).
uint16_t OpenHostFile(Machine& m, int dirfd, std::string_view name, Access access, int& fd);

// A stat's fields as a file stamp.
void StampOf(const struct stat& st, FileStamp& stamp);

// Sets, or with F_UNLCK takes off, the lock of the whole file behind `fd`:
// an open file description's own lock, or where the system has none of
// those, the process's. 0, or errno.
int LockCall(int fd, short type);
// The DOS number of a lock's failure other than "locked elsewhere".
uint16_t LockError(int err);

// The replacement's steps. The file that `name` leads to, through any
// symbolic links, as its folder and its own name there: where its
// replacements go.
uint16_t ReplacedFile(Machine& m, std::string_view name, bool& interrupted, std::string& target,
                      std::string& folder, std::string& base);
// Makes the new empty file beside the one `name` leads to, with its mode
// and, where the system allows, its owner: its descriptor and its paths.
uint16_t MakeReplacement(Machine& m, std::string_view name, bool& interrupted,
                         Machine::Impl::Replacement& made, int& fd);
// Removes the replacements of the file `base` that programs killed left in
// `folder`, but for those this machine has open.
uint16_t RemoveStrays(Machine& m, const std::string& folder, const std::string& base);
// Makes a folder's entries durable, where the file system can.
void SyncFolder(const std::string& folder);
// Closes and removes a replacement that is given up.
void Abandon(int fd, const std::string& path);

}  // namespace pc::dos
