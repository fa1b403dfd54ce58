#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine_impl.h"

namespace pc::dos {
namespace {

constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t DiskFull = 101;
constexpr uint16_t WriteFault = 29;
constexpr uint16_t ReadFault = 30;
constexpr uint16_t FirstHandle = 5;  // 0 to 4 are DOS's standard handles

// The fault seam's answer for one operation: an error number, or 0 with
// `interrupted` set when the operation's first system call is to fail with
// EINTR.
uint16_t AskFault(Machine& m, FileOp op, bool& interrupted, uint32_t* short_write = nullptr) {
  interrupted = false;
  const FileFaultHook& fault = m.impl().file_fault;
  const uint16_t code = fault ? fault(op, short_write) : 0;
  if (code != InterruptedCall) return code;
  interrupted = true;
  return 0;
}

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

// The descriptor behind a DOS handle, or -1.
int Descriptor(Machine& m, Handle handle) {
  const auto it = m.impl().files.find(handle);
  return it == m.impl().files.end() ? -1 : it->second;
}

// EIO says which side of the disk failed; everything else maps the same way
// whatever the call.
uint16_t ReadError(int err) {
  return err == EIO ? ReadFault : ErrorFromErrno(err);
}
uint16_t WriteError(int err) {
  return err == EIO ? WriteFault : ErrorFromErrno(err);
}

// A name that DOS cannot open: a NUL, DOS's own separator (which is not
// Linux's), or the current or parent folder itself.
bool Unusable(std::string_view name) {
  if (name == "." || name == "..") return true;
  return name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos;
}

// A name with a folder in it: a path, taken as it is.
bool IsPath(std::string_view name) {
  return name.find('/') != std::string_view::npos;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The directory entry whose name matches `name` without regard to ASCII
// case; the first in sorted order when several do.
std::optional<std::string> CaseMatch(int dirfd, std::string_view name) {
  const int scan_fd = ::dup(dirfd);
  if (scan_fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(scan_fd);
  if (dir == nullptr) {
    ::close(scan_fd);
    return std::nullopt;
  }
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir))
    if (SameIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  ::closedir(dir);
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
}

// DOS's read-only attribute: the owner may not write.
bool ReadOnly(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

// Why `path`, relative to dirfd, does not exist: its folder is missing
// (path not found) or only the file (file not found).
uint16_t MissingPath(int dirfd, const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (::fstatat(dirfd, folder.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) return PathNotFound;
  return FileNotFound;
}

// The directory entry that `name` stands for: the exact name, or else, for a
// plain name, the one whose name matches it without regard to case. Its
// status, symbolic links followed, goes to `st`.
uint16_t Resolve(int dirfd, std::string_view name, std::string& resolved, struct stat& st) {
  resolved.assign(name);
  if (::fstatat(dirfd, resolved.c_str(), &st, 0) == 0) return 0;
  const int err = errno;
  if (err != ENOENT) return ErrorFromErrno(err);
  if (IsPath(name)) return MissingPath(dirfd, resolved);
  std::optional<std::string> match = CaseMatch(dirfd, name);
  if (!match) return FileNotFound;
  resolved = std::move(*match);
  if (::fstatat(dirfd, resolved.c_str(), &st, 0) != 0) return ErrorFromErrno(errno);
  return 0;
}

// A new handle for descriptor fd.
Handle AddFile(Machine& m, int fd) {
  auto& files = m.impl().files;
  Handle number = FirstHandle;
  while (files.count(number) != 0) ++number;
  files.emplace(number, fd);
  return number;
}

uint16_t OpenIn(Machine& m, int dirfd, std::string_view name, Access access, Handle& handle) {
  std::string resolved;
  struct stat st;
  if (const uint16_t error = Resolve(dirfd, name, resolved, st)) return error;
  // Folders, FIFOs and devices are refused before anything opens them.
  if (!S_ISREG(st.st_mode)) return AccessDenied;
  if (access == Access::ReadWrite && ReadOnly(st)) return AccessDenied;

  // Reading leaves the file's access time alone: DOS keeps none, and a load
  // reads a long list in hundreds of thousands of 128-byte reads, each of
  // which would otherwise have the system look at that time. Only the file's
  // owner may ask for this; anyone else opens the file plainly.
  int flags = (access == Access::Read ? O_RDONLY | O_NOATIME : O_RDWR) | O_CLOEXEC | O_NOCTTY;
  int fd;
  for (;;) {
    // Non-blocking while the name might have turned into a FIFO meanwhile.
    fd = ::openat(dirfd, resolved.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EPERM || (flags & O_NOATIME) == 0) break;
    flags &= ~O_NOATIME;
  }
  if (fd < 0) return ErrorFromErrno(errno);
  uint16_t refused = 0;
  if (::fstat(fd, &st) != 0) {
    refused = ErrorFromErrno(errno);
  } else if (!S_ISREG(st.st_mode) || (access == Access::ReadWrite && ReadOnly(st))) {
    refused = AccessDenied;
  } else if (::fcntl(fd, F_SETFL, flags) != 0) {  // blocking again, as files are
    refused = ErrorFromErrno(errno);
  }
  if (refused != 0) {
    ::close(fd);
    return refused;
  }

  handle = AddFile(m, fd);
  return 0;
}

uint16_t CreateReplacementIn(Machine& m, std::string_view name, bool& interrupted, Handle& handle) {
  const int dirfd = Retrying(interrupted, [&] {
    return ::open(m.config().current_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (dirfd < 0) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  std::string resolved;
  struct stat st;
  const uint16_t error = Resolve(dirfd, name, resolved, st);
  ::close(dirfd);
  if (error != 0) return error;
  if (!S_ISREG(st.st_mode) || ReadOnly(st)) return AccessDenied;

  // The file itself, through any symbolic links: the new one goes beside it,
  // in the same folder, so that a rename can put it in its place.
  char* real = ::realpath((m.config().current_dir / resolved).c_str(), nullptr);
  if (real == nullptr) return ErrorFromErrno(errno);
  std::string target(real);
  std::free(real);
  const size_t slash = target.rfind('/');
  // Everything is allocated before the file exists, so that no failed
  // allocation can leave it behind.
  Machine::Impl::Replacement made{
      target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX", target,
      slash == 0 ? "/" : target.substr(0, slash)};
  const std::string pattern = made.path;
  const int fd = Retrying(interrupted, [&] {
    std::copy(pattern.begin(), pattern.end(), made.path.begin());
    return ::mkostemp(made.path.data(), O_CLOEXEC);
  });
  if (fd < 0) return ErrorFromErrno(errno);
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(made.path.c_str());
    return ErrorFromErrno(err);
  };
  // The owner first (changing it may clear the set-id bits), then the mode.
  // Only root may give a file away; anyone may keep its group if a member.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    const int kept_group = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)kept_group;  // if not, the new file has the folder's group
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) return abandon(errno);
  auto& files = m.impl().files;
  try {
    handle = AddFile(m, fd);
    m.impl().replacements.emplace(handle, std::move(made));
  } catch (const std::bad_alloc&) {
    if (handle != NoHandle) files.erase(handle);
    handle = NoHandle;
    return abandon(ENOMEM);
  }
  return 0;
}

// Closes a handle of machine `machine` without asking the fault seam, for a
// reader that goes away with its file still open.
void CloseQuietly(Handle handle, uint64_t machine) {
  Machine* m = CurrentOrNull();
  // When its machine is gone, so are its files; another machine's handle of
  // the same number is not this one.
  if (m == nullptr || m->impl().id != machine) return;
  auto& files = m->impl().files;
  const auto it = files.find(handle);
  if (it == files.end()) return;
  ::close(it->second);
  files.erase(it);
}

}  // namespace

uint16_t ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
      return AccessDenied;
    case EBADF:
      return InvalidHandle;
    case ENOMEM:
      return 8;  // insufficient memory
    case EROFS:
      return 150;  // disk write-protected
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DiskFull;
    default:
      return 31;  // general failure
  }
}

uint16_t Open(std::string_view name, Access access, Handle& handle) {
  Machine& m = Current();
  NoteActivity(m);
  handle = NoHandle;
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Open, interrupted)) return fault;
  if (Unusable(name)) return PathNotFound;
  if (name.empty()) return FileNotFound;
  const int dirfd = Retrying(interrupted, [&] {
    return ::open(m.config().current_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (dirfd < 0) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  const uint16_t result = OpenIn(m, dirfd, name, access, handle);
  ::close(dirfd);
  return result;
}

uint16_t Read(Handle handle, void* buffer, uint32_t count, uint32_t& got) {
  Machine& m = Current();
  NoteActivity(m);
  got = 0;
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Read, interrupted)) return fault;
  const int fd = Descriptor(m, handle);
  if (fd < 0) return InvalidHandle;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (got < count) {
    const ssize_t n = Retrying(interrupted, [&] { return ::read(fd, bytes + got, count - got); });
    if (n < 0) return ReadError(errno);
    if (n == 0) break;  // the end of the file
    got += static_cast<uint32_t>(n);
  }
  return 0;
}

uint16_t Write(Handle handle, const void* buffer, uint32_t count, uint32_t& put) {
  Machine& m = Current();
  NoteActivity(m);
  put = 0;
  uint32_t room = count;
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Write, interrupted, &room)) return fault;
  const int fd = Descriptor(m, handle);
  if (fd < 0) return InvalidHandle;
  const uint32_t goes = std::min(room, count);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (put < goes) {
    const ssize_t n = Retrying(interrupted, [&] { return ::write(fd, bytes + put, goes - put); });
    if (n < 0) return WriteError(errno);
    if (n == 0) return DiskFull;
    put += static_cast<uint32_t>(n);
  }
  return put < count ? DiskFull : 0;
}

uint16_t Seek(Handle handle, uint64_t position) {
  Machine& m = Current();
  NoteActivity(m);
  bool interrupted;  // lseek is never interrupted
  if (const uint16_t fault = AskFault(m, FileOp::Seek, interrupted)) return fault;
  const int fd = Descriptor(m, handle);
  if (fd < 0) return InvalidHandle;
  if (position > static_cast<uint64_t>(INT64_MAX)) return ErrorFromErrno(EINVAL);
  if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return ErrorFromErrno(errno);
  return 0;
}

// DOS finds a file's size with a seek to its end, so the seam knows it as one.
uint16_t Size(Handle handle, uint64_t& size) {
  Machine& m = Current();
  NoteActivity(m);
  size = 0;
  bool interrupted;  // fstat is never interrupted
  if (const uint16_t fault = AskFault(m, FileOp::Seek, interrupted)) return fault;
  const int fd = Descriptor(m, handle);
  if (fd < 0) return InvalidHandle;
  struct stat st;
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

uint16_t Truncate(Handle handle) {
  Machine& m = Current();
  NoteActivity(m);
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Truncate, interrupted)) return fault;
  const int fd = Descriptor(m, handle);
  if (fd < 0) return InvalidHandle;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return ErrorFromErrno(errno);
  const int r = Retrying(interrupted, [&] { return ::ftruncate(fd, at); });
  return r == 0 ? 0 : ErrorFromErrno(errno);
}

uint16_t Commit(Handle handle) {
  Machine& m = Current();
  NoteActivity(m);
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Sync, interrupted)) return fault;
  const int fd = Descriptor(m, handle);
  if (fd < 0) return InvalidHandle;
  const int r = Retrying(interrupted, [&] { return ::fsync(fd); });
  return r == 0 ? 0 : WriteError(errno);
}

uint16_t Close(Handle handle) {
  Machine& m = Current();
  NoteActivity(m);
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Close, interrupted)) return fault;
  auto& files = m.impl().files;
  const auto it = files.find(handle);
  if (it == files.end()) return InvalidHandle;
  const int fd = it->second;
  files.erase(it);
  // Linux releases the descriptor even when close reports EINTR: nothing to
  // retry, and nothing lost.
  int r = ::close(fd);
  if (interrupted) {  // a signal during the close: the descriptor is gone all the same
    r = -1;
    errno = EINTR;
  }
  if (r != 0 && errno != EINTR) return ErrorFromErrno(errno);
  return 0;
}

uint16_t CreateReplacement(std::string_view name, Handle& handle) {
  Machine& m = Current();
  NoteActivity(m);
  handle = NoHandle;
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Open, interrupted)) return fault;
  if (Unusable(name)) return PathNotFound;
  if (name.empty()) return FileNotFound;
  try {
    return CreateReplacementIn(m, name, interrupted, handle);
  } catch (const std::bad_alloc&) {  // before the new file was made
    return ErrorFromErrno(ENOMEM);
  }
}

uint16_t Replace(Handle handle) {
  Machine& m = Current();
  NoteActivity(m);
  auto& replacements = m.impl().replacements;
  const auto it = replacements.find(handle);
  if (it == replacements.end()) return InvalidHandle;
  const Machine::Impl::Replacement r = std::move(it->second);
  replacements.erase(it);
  auto fail = [&](uint16_t error) {
    ::unlink(r.path.c_str());
    return error;
  };
  if (const uint16_t error = Close(handle)) return fail(error);
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Rename, interrupted)) return fail(fault);
  if (Retrying(interrupted, [&] { return ::rename(r.path.c_str(), r.target.c_str()); }) != 0)
    return fail(ErrorFromErrno(errno));
  // The new entry of the folder to the disk too. Best effort: not every file
  // system syncs folders, and the list is in its place whatever this says.
  const int dirfd = ::open(r.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  return 0;
}

void Discard(Handle handle) {
  Machine& m = Current();
  NoteActivity(m);
  auto& replacements = m.impl().replacements;
  const auto it = replacements.find(handle);
  if (it == replacements.end()) return;
  auto& files = m.impl().files;
  if (const auto f = files.find(handle); f != files.end()) {
    ::close(f->second);
    files.erase(f);
  }
  ::unlink(it->second.path.c_str());
  replacements.erase(it);
}

// --- TextReader ---

TextReader::~TextReader() {
  if (is_open()) CloseQuietly(handle_, machine_);
}

uint16_t TextReader::Open(std::string_view name) {
  if (is_open()) CloseQuietly(handle_, machine_);
  handle_ = NoHandle;
  pos_ = len_ = 0;
  base_ = 0;
  eof_ = false;
  machine_ = Current().impl().id;
  return dos::Open(name, Access::Read, handle_);
}

uint16_t TextReader::Fill(int& byte) {
  if (!is_open()) return InvalidHandle;
  if (eof_) {
    byte = -1;
    return 0;
  }
  uint32_t got = 0;
  if (const uint16_t error = dos::Read(handle_, buffer_, sizeof buffer_, got)) return error;
  base_ += pos_;
  pos_ = 0;
  len_ = got;
  eof_ = got < sizeof buffer_;  // a short read comes only at the end
  byte = got == 0 ? -1 : buffer_[0];
  return 0;
}

uint16_t TextReader::Close() {
  if (!is_open()) return InvalidHandle;
  const uint16_t error = dos::Close(handle_);
  if (error == 0) handle_ = NoHandle;
  return error;
}

// --- TextWriter ---

uint16_t TextWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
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
