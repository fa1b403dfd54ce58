/*
 * Buffers text files over the DOS calls, 128 bytes at a time in both directions. When Peek finds
 * its window used up, Fill gets the next piece from ReadPiece, either out of the machine's disk
 * buffer or by a DOS read into the reader's own buffer. One reader at a time holds the disk
 * buffer, from Open until it closes, reopens or is destroyed. The writer has no destructor to
 * flush it, so its owner must call Flush after the last Write.
 */
#include "pc/dos_text.h"

#include <algorithm>
#include <cstring>

#include "pc/dos_host.h"
#include "pc/dos_impl.h"
#include "pc/machine_impl.h"

namespace pc::dos {

// --- TextReader ---

TextReader::~TextReader() {
  GiveBackDiskBuffer();
  if (is_open()) CloseQuietly(handle_, machine_);
}

void TextReader::GiveBackDiskBuffer() {
  if (disk_ == nullptr) return;
  disk_ = nullptr;
  // When its machine is gone, so is the buffer.
  Machine* m = CurrentOrNull();
  if (m != nullptr && m->impl().id == machine_) m->impl().disk_buffer_taken = false;
}

uint16_t TextReader::Open(std::string_view name) {
  GiveBackDiskBuffer();
  if (is_open()) CloseQuietly(handle_, machine_);
  handle_ = NoHandle;
  Restart(0);
  Machine& m = Current();
  // Changed only now, because the two cleanup calls above need the machine the old handle came
  // from.
  machine_ = m.impl().id;
  const uint16_t error = dos::Open(name, Access::Read, handle_);
  if (error == 0 && !m.impl().disk_buffer_taken) {
    m.impl().disk_buffer_taken = true;
    disk_ = m.impl().disk_buffer.get();
  }
  return error;
}

uint16_t TextReader::ReadPiece(uint32_t& got) {
  got = 0;
  if (disk_ == nullptr) {
    window_ = buffer_;
    return dos::Read(handle_, buffer_, sizeof buffer_, got);
  }
  Machine& m = Current();
  NoteActivity(m);
  bool interrupted;  // only a read of the disk can be interrupted
  if (const uint16_t fault = AskFault(m, FileOp::Read, interrupted)) return fault;
  // Once disk_end_ is set the disk is not read again, and an empty buffer gives a piece of 0
  // bytes.
  if (disk_pos_ == disk_len_ && !disk_end_) {
    const int fd = Descriptor(m, handle_);
    if (fd < 0) return InvalidHandle;
    BeforeBlocking(m, FileOp::Read);
    uint32_t filled = 0;
    const uint16_t error =
        ReadFully(fd, disk_, Machine::Impl::DiskBufferBytes, filled, interrupted);
    if (error != 0) return error;
    disk_pos_ = 0;
    disk_len_ = filled;
    disk_end_ = filled < Machine::Impl::DiskBufferBytes;
  }
  got = std::min<uint32_t>(sizeof buffer_, disk_len_ - disk_pos_);
  window_ = disk_ + disk_pos_;
  disk_pos_ += got;
  return 0;
}

uint16_t TextReader::Fill(int& byte) {
  if (!is_open()) return InvalidHandle;
  if (eof_) {
    byte = -1;
    return 0;
  }
  uint32_t got = 0;
  if (const uint16_t error = ReadPiece(got)) return error;
  // Moves the consumed bytes into base_ before pos_ is cleared, so Offset stays the same: 0 + 128
  // becomes 128 + 0.
  base_ += pos_;
  pos_ = 0;
  len_ = got;
  // Holds for the disk buffer too, as 64 KiB is exactly 512 pieces of 128.
  eof_ = got < sizeof buffer_;  // a short read comes only at the end
  byte = got == 0 ? -1 : window_[0];
  return 0;
}

uint16_t TextReader::Seek(uint64_t position) {
  if (!is_open()) return InvalidHandle;
  if (const uint16_t error = dos::Seek(handle_, position)) return error;
  Restart(position);
  return 0;
}

void TextReader::Restart(uint64_t position) {
  base_ = position;
  pos_ = len_ = 0;
  eof_ = false;
  disk_pos_ = disk_len_ = 0;
  disk_end_ = false;
}

uint16_t TextReader::Close() {
  if (!is_open()) return InvalidHandle;
  const uint16_t error = dos::Close(handle_);
  // A failed close keeps the handle and the disk buffer, so the reader still counts as open.
  if (error == 0) {
    handle_ = NoHandle;
    GiveBackDiskBuffer();
  }
  return error;
}

// --- TextWriter ---

uint16_t TextWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // With 100 bytes held, a write of 60 puts in 28, flushes, then holds the other 32.
    const size_t take = std::min(bytes.size(), sizeof buffer_ - len_);
    std::memcpy(buffer_ + len_, bytes.data(), take);
    len_ += static_cast<uint32_t>(take);
    bytes.remove_prefix(take);
    if (len_ == sizeof buffer_) {
      if (const uint16_t error = Flush()) return error;
    }
  }
  return 0;
}

uint16_t TextWriter::WriteWhole(std::string_view bytes) {
  if (bytes.size() > sizeof buffer_ - len_) {
    if (const uint16_t error = Flush()) return error;
  }
  return Write(bytes);
}

uint16_t TextWriter::Flush() {
  if (len_ == 0) return 0;
  uint32_t put = 0;
  const uint16_t error = dos::Write(handle_, buffer_, len_, put);
  written_ += put;
  // What did not go is lost, as with DOS's own buffers.
  len_ = 0;
  return error;
}

}  // namespace pc::dos
