// Text files of the PC stand-in: DOS files read and written through
// buffers of 128 bytes, as a DOS program's text files are.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pc/dos.h"

namespace pc::dos {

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
