// DOS files of the PC stand-in, in the machine's current directory.
//
// Every call returns a DOS error number, 0 for success: one of the numbers
// named below, or one of the codes of ErrorFromErrno for the rest.
// A Linux errno value never passes through as a DOS number.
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
#include <span>
#include <string>
#include <string_view>

namespace pc::dos {

// The DOS error numbers the calls return.
// Invalid function: locking, where the file system has none (DOS without SHARE).
constexpr uint16_t InvalidFunction = 1;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t NoHandleFree = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t WriteFault = 29;
constexpr uint16_t ReadFault = 30;
constexpr uint16_t LockViolation = 33;  // another program kept the file locked for the whole wait
constexpr uint16_t SharingBufferOverflow = 36;
// Read past end: never returned by a call here (a short read is not an
// error); a caller that needs a number of bytes the file no longer has
// reports it.
constexpr uint16_t ReadPastEnd = 100;
constexpr uint16_t DiskFull = 101;  // a write that put fewer bytes than asked

using Handle = int;
constexpr Handle NoHandle = -1;

enum class Access : uint8_t { Read, ReadWrite };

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

// The DOS error number for a Linux errno value.
uint16_t ErrorFromErrno(int err);
// What a DOS error number means, as a C library would say it of its errno
// ("No such file or directory", "Permission denied", ...), for a message on
// standard error.
std::string_view ErrorText(uint16_t code);
// ErrorText for the failure `code` of the last Open, in the words of DOS's
// extended error information (interrupt 21h, function 59h), which says more
// than the number: a folder or another file that is not a regular one is
// refused as access denied, and this says what it is ("Is a directory").
std::string_view OpenErrorText(uint16_t code);

// A text file read through a buffer of 128 bytes: the file is read 128 bytes
// at a time, when a byte is wanted that the buffer does not hold. Each of
// these reads is a DOS read (the fault seam is asked for each); DOS serves
// them from its disk buffer, which it fills from the disk 64 KiB at a time.
class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  uint16_t Open(std::string_view name);
  // The byte at the read position, or -1 at the physical end of the file.
  // Returns a DOS error number; `byte` is set on success. Reads the file only
  // when the buffer holds no byte at the read position.
  uint16_t Peek(int& byte) {
    if (pos_ < len_) [[likely]] {
      byte = window_[pos_];
      return 0;
    }
    return Fill(byte);
  }
  // Moves past the byte at the read position (which Peek has looked at).
  void Advance() { ++pos_; }
  // The bytes of the buffer from the read position on: at least the one Peek
  // has just found, none when the next Peek has to read the file.
  std::span<const uint8_t> Buffered() const { return {window_ + pos_, len_ - pos_}; }
  // Moves past the first `count` bytes that Buffered gives.
  void Advance(uint32_t count) { pos_ += count; }
  // Bytes of the file consumed so far.
  uint64_t Offset() const { return base_ + pos_; }
  // Moves the read position to `position` from the start of the file; the
  // next Peek reads the file there.
  uint16_t Seek(uint64_t position);
  uint16_t Close();
  bool is_open() const { return handle_ != NoHandle; }
  // The file's handle, for calls on the open file (Lock, Stamp); reading
  // through it directly leaves the reader's position behind.
  Handle handle() const { return handle_; }

 private:
  // Peek with the buffer used up: reads the next 128 bytes.
  uint16_t Fill(int& byte);
  // The next 128 bytes, or fewer at the end, from the disk buffer: the
  // reader's buffer is then those 128 bytes of the disk buffer, not a copy.
  uint16_t ReadPiece(uint32_t& got);
  void GiveBackDiskBuffer();
  // Nothing buffered, the next read at `position` of the file.
  void Restart(uint64_t position);

  Handle handle_ = NoHandle;
  const uint8_t* window_ = buffer_;  // the 128 bytes read last
  // The machine's disk buffer while this reader has it: bytes disk_pos_ to
  // disk_len_ are the file's next ones; disk_end_ once the disk had no more.
  uint8_t* disk_ = nullptr;
  uint32_t disk_pos_ = 0, disk_len_ = 0;
  bool disk_end_ = false;
  uint8_t buffer_[128] = {};
  uint32_t pos_ = 0, len_ = 0;
  uint64_t base_ = 0;
  bool eof_ = false;
  uint64_t machine_ = 0;  // the machine whose handle this is
};

// A text file written through a buffer of 128 bytes: bytes reach the file
// when the buffer is full and at Flush.
class TextWriter {
 public:
  explicit TextWriter(Handle handle) : handle_(handle) {}
  uint16_t Write(std::string_view bytes);
  // Writes bytes of at most 128 that must reach the file in one piece: the
  // buffer goes first when they do not fit in what is left of it.
  uint16_t WriteWhole(std::string_view bytes);
  uint16_t Flush();
  // Bytes that have reached the file, those of a failed write included.
  uint64_t written() const { return written_; }

 private:
  Handle handle_;
  uint8_t buffer_[128] = {};
  uint32_t len_ = 0;
  uint64_t written_ = 0;
};

}  // namespace pc::dos
