// Scratch folders for tests and benchmarks, and a change of the working
// directory that is undone afterwards.
#pragma once

#include <filesystem>
#include <string_view>

namespace support {

// A new, empty folder in the temporary folder ($TMPDIR, else /tmp), named
// `prefix` and six random characters; it goes, with all it holds, when its
// owner does. path() is empty if the folder could not be made.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix = "addwords-");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Makes `dir` the working directory while it lives; the one before comes
// back with its end.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

}  // namespace support
