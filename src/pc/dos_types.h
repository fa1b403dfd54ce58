// The words of DOS files that the calls (dos.h) and their mapping onto the
// host's files share: the DOS error numbers, handles, the access a file is
// opened for, and a file's stamp.
#pragma once

#include <cstdint>

namespace pc::dos {

// The DOS error numbers the calls return.
// Invalid function: locking, where the file system has none (DOS without SHARE).
constexpr uint16_t InvalidFunction = 1;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t NoHandleFree = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t InsufficientMemory = 8;
constexpr uint16_t WriteFault = 29;
constexpr uint16_t ReadFault = 30;
constexpr uint16_t GeneralFailure = 31;  // what no other number says
constexpr uint16_t LockViolation = 33;   // another program kept the file locked for the whole wait
constexpr uint16_t SharingBufferOverflow = 36;
// Read past end: never returned by a call here (a short read is not an
// error); a caller that needs a number of bytes the file no longer has
// reports it.
constexpr uint16_t ReadPastEnd = 100;
constexpr uint16_t DiskFull = 101;            // a write that put fewer bytes than asked
constexpr uint16_t DiskWriteProtected = 150;  // a file system mounted read-only

using Handle = int;
constexpr Handle NoHandle = -1;

enum class Access : uint8_t { Read, ReadWrite };

// What tells a file's state apart: the file itself (device and inode: a
// file replaced by another of the same name is another file) and its size
// and times. Two looks at a file that nobody changed in between give equal
// stamps.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The DOS error number for a Linux errno value, which never passes through
// as a DOS number.
uint16_t ErrorFromErrno(int err);

}  // namespace pc::dos
