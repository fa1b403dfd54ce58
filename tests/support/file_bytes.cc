/*
 * Loops over raw POSIX reads and writes until all the bytes have moved, since one call may move
 * fewer than asked. Path functions open a descriptor, hand it to these loops and close it; an
 * interrupted call is repeated, and other errors end the loop. Readers return what they got so
 * far, so an error looks like an early end of file.
 */
#include "tests/support/file_bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace support {

namespace {

// Writes all of `bytes` at `offset`, or at the file's position if it is negative.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                 : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    // A write that moves nothing counts as failure, or the loop could spin forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    if (offset >= 0) offset += n;
  }
  return true;
}

bool WriteWith(const std::filesystem::path& path, int flags, std::string_view bytes, Sync sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (ok && sync == Sync::kYes) ok = ::fsync(fd) == 0;
  // close comes first in the test so that it runs even after a failed write; its own error also
  // makes the result false.
  return ::close(fd) == 0 && ok;
}

}  // namespace

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
  return WriteAllAt(fd, bytes, -1);
}

std::string ReadBytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes = ReadToEnd(fd);
  ::close(fd);
  return bytes;
}

// From a 10-byte file, offset 8 and count 4 read 2 bytes, then 0, and the string shrinks to 2.
std::string ReadBytes(const std::filesystem::path& path, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');
  size_t got = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (got < count) {
      const ssize_t n =
          ::pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  bytes.resize(got);
  return bytes;
}

bool WriteBytes(const std::filesystem::path& path, std::string_view bytes, Sync sync) {
  return WriteWith(path, O_TRUNC, bytes, sync);
}

bool AppendBytes(const std::filesystem::path& path, std::string_view bytes) {
  return WriteWith(path, O_APPEND, bytes, Sync::kNo);
}

bool WriteSparse(const std::filesystem::path& path, std::string_view head, uint64_t size,
                 std::string_view tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // ftruncate leaves the file position after `head`, so `tail` needs its explicit offset. Head
  // "ab", size 10 and tail "z" give 11 bytes, with zeros at 2 to 9.
  const bool ok = WriteAll(fd, head) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                  WriteAllAt(fd, tail, static_cast<off_t>(size));
  return ::close(fd) == 0 && ok;
}

}  // namespace support
