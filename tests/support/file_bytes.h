// A file's bytes, read and written whole, without the text conversions of
// the stream classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// All of the file's bytes; empty when it cannot be read (or is not there).
std::string ReadBytes(const std::filesystem::path& path);
// Up to `count` bytes from `offset` on: fewer where the file ends first.
std::string ReadBytes(const std::filesystem::path& path, uint64_t offset, size_t count);

enum class Sync : bool {
  kNo,
  kYes,  // flushed to the disk before the call returns, so no later fsync pays for them
};

// Makes the file hold `bytes`: created (mode 0644 less the umask) or
// emptied first. False on any error.
bool WriteBytes(const std::filesystem::path& path, std::string_view bytes, Sync sync = Sync::kNo);
// Adds `bytes` at the file's end, creating it if need be. False on any error.
bool AppendBytes(const std::filesystem::path& path, std::string_view bytes);
// A sparse file, large without taking room on the disk: `head`, a hole of
// zero bytes up to offset `size`, then `tail`. False on any error.
bool WriteSparse(const std::filesystem::path& path, std::string_view head, uint64_t size,
                 std::string_view tail);

// The same on an open descriptor (a file, a pipe): all it gives until its
// end, and all of `bytes` written (false when a write fails). A signal's
// interruption is tried again.
std::string ReadToEnd(int fd);
bool WriteAll(int fd, std::string_view bytes);

}  // namespace support
