#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine_impl.h"

namespace pc::dos {
namespace {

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

// EIO says which side of the disk failed; everything else maps the same way
// whatever the call.
uint16_t ReadError(int err) {
  return err == EIO ? ReadFault : ErrorFromErrno(err);
}
uint16_t WriteError(int err) {
  return err == EIO ? WriteFault : ErrorFromErrno(err);
}

// A call that may block is about to be made: the host brings its picture up
// to date, then the slowness seam has its say.
void BeforeBlocking(Machine& m, FileOp op) {
  m.host().BeforeBlocking();
  if (const FileSlowHook& slow = m.impl().file_slow) slow(op);
}

// Reads until `count` bytes have come or the file ends.
uint16_t ReadFully(int fd, uint8_t* bytes, uint32_t count, uint32_t& got, bool& interrupted) {
  got = 0;
  while (got < count) {
    const ssize_t n = Retrying(interrupted, [&] { return ::read(fd, bytes + got, count - got); });
    if (n < 0) return ReadError(errno);
    if (n == 0) break;  // the end of the file
    got += static_cast<uint32_t>(n);
  }
  return 0;
}

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t MonotonicNs() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return Nanoseconds(t);
}

// The descriptor behind a DOS handle, or -1.
int Descriptor(Machine& m, Handle handle) {
  const auto it = m.impl().files.find(handle);
  return it == m.impl().files.end() ? -1 : it->second;
}

// The start of every call on an open file: the fault seam has its say,
// then the handle is looked up. 0 with `fd` set, or the number to return.
uint16_t Enter(Machine& m, FileOp op, Handle handle, int& fd, bool& interrupted,
               uint32_t* short_write = nullptr) {
  NoteActivity(m);
  if (const uint16_t fault = AskFault(m, op, interrupted, short_write)) return fault;
  fd = Descriptor(m, handle);
  return fd < 0 ? InvalidHandle : 0;
}

// A name that DOS cannot open: a NUL, DOS's own separator (which is not
// Linux's), or the current or parent folder itself.
bool Unusable(std::string_view name) {
  if (name == "." || name == "..") return true;
  return name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos;
}

// The start of every call that opens a file by its name: the fault seam
// has its say, the name is checked, and the host is told that the disk may
// keep the machine waiting. 0, or the number to return.
uint16_t EnterNamed(Machine& m, std::string_view name, bool& interrupted) {
  NoteActivity(m);
  if (const uint16_t fault = AskFault(m, FileOp::Open, interrupted)) return fault;
  if (Unusable(name)) return PathNotFound;
  if (name.empty()) return FileNotFound;
  BeforeBlocking(m, FileOp::Open);
  return 0;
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

void StampOf(const struct stat& st, FileStamp& stamp) {
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified_ns = Nanoseconds(st.st_mtim);
  stamp.changed_ns = Nanoseconds(st.st_ctim);
}

// Sets, or with F_UNLCK takes off, the lock of the whole file behind `fd`:
// an open file description's own lock, or where the system has none of
// those, the process's. 0, or errno.
int LockCall(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however far it grows
  for (int command : {F_OFD_SETLK, F_SETLK}) {
    int r;
    do {
      r = ::fcntl(fd, command, &lock);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    if (errno != EINVAL || command != F_OFD_SETLK) return errno;
  }
  return EINVAL;
}

// The DOS number of a lock's failure other than "locked elsewhere".
uint16_t LockError(int err) {
  switch (err) {
    case EINVAL:
    case EOPNOTSUPP:
    case ENOSYS:
      return InvalidFunction;  // this file system keeps no locks
    case ENOLCK:
      return SharingBufferOverflow;  // no room for another lock
    default:
      return ErrorFromErrno(err);
  }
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

// Finds the file `name` as Open does, its own name first, then for a plain
// name one that matches it without regard to case: its status and the name
// that leads to it. One look at the disk when the name is the file's own.
uint16_t Find(Machine& m, std::string_view name, struct stat& st, std::string& true_name) {
  if (Unusable(name)) return PathNotFound;
  if (name.empty()) return FileNotFound;
  // The path in a buffer of its own: the look before every duplicate check
  // comes here, and should cost the stat and little else.
  const std::string_view dir =
      name.front() == '/' ? std::string_view() : std::string_view(m.config().current_dir.native());
  char path[PATH_MAX];
  const size_t prefix = dir.empty() ? 0 : dir.size() + 1;
  if (prefix + name.size() >= sizeof path) return PathNotFound;
  if (prefix > 0) {
    std::memcpy(path, dir.data(), dir.size());
    path[dir.size()] = '/';
  }
  std::memcpy(path + prefix, name.data(), name.size());
  path[prefix + name.size()] = '\0';
  if (::stat(path, &st) == 0) {
    true_name = name;
    return 0;
  }
  if (errno != ENOENT) return ErrorFromErrno(errno);
  const int dirfd = ::open(m.config().current_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  const uint16_t result = Resolve(dirfd, name, true_name, st);
  ::close(dirfd);
  return result;
}

// A new handle for descriptor fd.
Handle AddFile(Machine& m, int fd) {
  auto& files = m.impl().files;
  Handle number = FirstHandle;
  while (files.count(number) != 0) ++number;
  files.emplace(number, fd);
  return number;
}

// What a file that is not a regular one is, as a reason for refusing it.
std::string_view NotAFile(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "Is a directory";
  if (S_ISFIFO(st.st_mode)) return "Is a named pipe";
  if (S_ISCHR(st.st_mode)) return "Is a character device";
  if (S_ISBLK(st.st_mode)) return "Is a block device";
  if (S_ISSOCK(st.st_mode)) return "Is a socket";
  return "Not a regular file";
}

uint16_t OpenIn(Machine& m, int dirfd, std::string_view name, Access access, Handle& handle) {
  std::string resolved;
  struct stat st;
  if (const uint16_t error = Resolve(dirfd, name, resolved, st)) return error;
  // Folders, FIFOs and devices are refused before anything opens them.
  if (!S_ISREG(st.st_mode)) {
    m.impl().open_refusal = NotAFile(st);
    return AccessDenied;
  }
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
  } else if (!S_ISREG(st.st_mode)) {
    m.impl().open_refusal = NotAFile(st);
    refused = AccessDenied;
  } else if (access == Access::ReadWrite && ReadOnly(st)) {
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

// The six characters mkstemp puts in place of XXXXXX.
constexpr size_t kUniqueChars = 6;

// How the replacements of the file `base` in `folder` begin: ".<base>.",
// before mkstemp's six characters. A name that would then pass the folder's
// longest name is cut, at a character's start, and marked with a hash of
// the whole name, so that the replacement's name always fits and differs
// from another long list's.
std::string ReplacementPrefix(const std::string& folder, const std::string& base) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t name_max = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
  if (base.size() + 2 + kUniqueChars <= name_max) return "." + base + ".";
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
  char mark[10];
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
  // "." + kept + "~" + 8 hex digits + "." + the six.
  size_t keep = name_max > 11 + kUniqueChars ? name_max - 11 - kUniqueChars : 0;
  keep = std::min(keep, base.size());
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  // Built by appends: GCC 12's -Wrestrict takes the chain of + for an overlap.
  std::string prefix(1, '.');
  prefix.append(base, 0, keep).append(mark).append(1, '.');
  return prefix;
}

// The file `name` leads to, through any symbolic links, as its folder and
// its own name there: where its replacements go.
uint16_t ReplacedFile(Machine& m, std::string_view name, bool& interrupted, std::string& target,
                      std::string& folder, std::string& base) {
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
  char* real = ::realpath((m.config().current_dir / resolved).c_str(), nullptr);
  if (real == nullptr) return ErrorFromErrno(errno);
  target = real;
  std::free(real);
  const size_t slash = target.rfind('/');
  folder = slash == 0 ? "/" : target.substr(0, slash);
  base = target.substr(slash + 1);
  return 0;
}

uint16_t CreateReplacementIn(Machine& m, std::string_view name, bool& interrupted, Handle& handle) {
  // The file itself, through any symbolic links: the new one goes beside it,
  // in the same folder, so that a rename can put it in its place.
  std::string target, folder, base;
  if (const uint16_t error = ReplacedFile(m, name, interrupted, target, folder, base)) return error;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return ErrorFromErrno(errno);
  // Everything is allocated before the file exists, so that no failed
  // allocation can leave it behind.
  Machine::Impl::Replacement made{
      (folder == "/" ? "/" : folder + "/") + ReplacementPrefix(folder, base) + "XXXXXX", target,
      folder};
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
      return NoHandleFree;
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
  handle = NoHandle;
  m.impl().open_refusal = {};
  bool interrupted;
  if (const uint16_t error = EnterNamed(m, name, interrupted)) return error;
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
  got = 0;
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Read, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Read);
  return ReadFully(fd, static_cast<uint8_t*>(buffer), count, got, interrupted);
}

uint16_t Write(Handle handle, const void* buffer, uint32_t count, uint32_t& put) {
  Machine& m = Current();
  put = 0;
  uint32_t room = count;
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Write, handle, fd, interrupted, &room)) return error;
  BeforeBlocking(m, FileOp::Write);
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
  bool interrupted;  // lseek is never interrupted
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Seek, handle, fd, interrupted)) return error;
  if (position > static_cast<uint64_t>(INT64_MAX)) return ErrorFromErrno(EINVAL);
  if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return ErrorFromErrno(errno);
  return 0;
}

// DOS finds a file's size with a seek to its end, so the seam knows it as one.
uint16_t Size(Handle handle, uint64_t& size) {
  Machine& m = Current();
  size = 0;
  bool interrupted;  // fstat is never interrupted
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Seek, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Seek);
  struct stat st;
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

uint16_t Truncate(Handle handle) {
  Machine& m = Current();
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Truncate, handle, fd, interrupted)) return error;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return ErrorFromErrno(errno);
  BeforeBlocking(m, FileOp::Truncate);
  const int r = Retrying(interrupted, [&] { return ::ftruncate(fd, at); });
  return r == 0 ? 0 : ErrorFromErrno(errno);
}

uint16_t Commit(Handle handle) {
  Machine& m = Current();
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Sync, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Sync);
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
  BeforeBlocking(m, FileOp::Close);  // a network file system writes back at the close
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

uint16_t Lock(Handle handle) {
  Machine& m = Current();
  bool interrupted;  // the attempts are never interrupted: they do not wait
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Lock, handle, fd, interrupted)) return error;
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0) return ErrorFromErrno(errno);
  const short type = (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  BeforeBlocking(m, FileOp::Lock);
  // Tries again and again, at first soon, then every 50 ms, as DOS retries
  // a locked file: a lock that blocked could not be given up in time.
  constexpr int64_t LongestPauseNs = 50000000;
  const int64_t deadline = MonotonicNs() + int64_t{m.config().lock_wait_ms} * 1000000;
  int64_t pause_ns = 1000000;
  for (;;) {
    const int err = LockCall(fd, type);
    if (err == 0) return 0;
    if (err != EAGAIN && err != EACCES) return LockError(err);
    const int64_t left_ns = deadline - MonotonicNs();
    if (left_ns <= 0) return LockViolation;
    const struct timespec pause { 0, static_cast<long>(std::min(pause_ns, left_ns)) };
    ::nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, LongestPauseNs);
  }
}

uint16_t Unlock(Handle handle) {
  Machine& m = Current();
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Lock, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Lock);
  const int err = LockCall(fd, F_UNLCK);
  return err == 0 ? 0 : LockError(err);
}

uint16_t Stamp(std::string_view name, FileStamp& stamp) {
  Machine& m = Current();
  NoteActivity(m);
  stamp = {};
  bool interrupted;  // stat is never interrupted
  if (const uint16_t fault = AskFault(m, FileOp::Stat, interrupted)) return fault;
  BeforeBlocking(m, FileOp::Stat);
  struct stat st;
  std::string true_name;
  if (const uint16_t error = Find(m, name, st, true_name)) return error;
  if (!S_ISREG(st.st_mode)) return AccessDenied;
  StampOf(st, stamp);
  return 0;
}

uint16_t Stamp(Handle handle, FileStamp& stamp) {
  Machine& m = Current();
  stamp = {};
  bool interrupted;  // fstat is never interrupted
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Stat, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Stat);
  struct stat st;
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  StampOf(st, stamp);
  return 0;
}

uint16_t TrueName(std::string_view name, std::string& true_name) {
  Machine& m = Current();
  NoteActivity(m);
  true_name.clear();
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Stat, interrupted)) return fault;
  BeforeBlocking(m, FileOp::Stat);
  struct stat st;
  const uint16_t error = Find(m, name, st, true_name);
  if (error != 0) true_name.clear();
  return error;
}

std::string_view OpenErrorText(uint16_t code) {
  const std::string_view refusal = Current().impl().open_refusal;
  return code == AccessDenied && !refusal.empty() ? refusal : ErrorText(code);
}

std::string_view ErrorText(uint16_t code) {
  switch (code) {
    case 0:
      return "Success";
    case InvalidFunction:
      return "Function not implemented";
    case FileNotFound:
    case PathNotFound:
      return "No such file or directory";
    case 4:
      return "Too many open files";
    case AccessDenied:
      return "Permission denied";
    case InvalidHandle:
      return "Bad file descriptor";
    case 8:
      return "Cannot allocate memory";
    case WriteFault:
    case ReadFault:
      return "Input/output error";
    case LockViolation:
      return "Locked by another program";
    case SharingBufferOverflow:
      return "No locks available";
    case DiskFull:
      return "No space left on device";
    case 150:
      return "Read-only file system";
    default:
      return "General failure";
  }
}

uint16_t CreateReplacement(std::string_view name, Handle& handle) {
  Machine& m = Current();
  handle = NoHandle;
  bool interrupted;
  if (const uint16_t error = EnterNamed(m, name, interrupted)) return error;
  try {
    return CreateReplacementIn(m, name, interrupted, handle);
  } catch (const std::bad_alloc&) {  // before the new file was made
    return ErrorFromErrno(ENOMEM);
  }
}

uint16_t RemoveLeftoverReplacements(std::string_view name) {
  Machine& m = Current();
  NoteActivity(m);
  try {
    bool interrupted = false;
    std::string target, folder, base;
    if (const uint16_t error = ReplacedFile(m, name, interrupted, target, folder, base))
      return error;
    const std::string prefix = ReplacementPrefix(folder, base);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return ErrorFromErrno(errno);
    const auto mine = [&](const std::string& path) {
      for (const auto& [h, r] : m.impl().replacements)
        if (r.path == path) return true;
      return false;
    };
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view entry = e->d_name;
      if (entry.size() != prefix.size() + kUniqueChars || !entry.starts_with(prefix)) continue;
      const std::string_view unique = entry.substr(prefix.size());
      if (!std::all_of(unique.begin(), unique.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        continue;
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        continue;
      if (mine((folder == "/" ? "/" : folder + "/") + std::string(entry))) continue;
      ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
  } catch (const std::bad_alloc&) {
    return ErrorFromErrno(ENOMEM);
  }
  return 0;
}

uint16_t Replace(Handle handle) {
  return Replace(handle, NoHandle);
}

uint16_t Replace(Handle handle, Handle replaced) {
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
  BeforeBlocking(m, FileOp::Rename);
  if (Retrying(interrupted, [&] { return ::rename(r.path.c_str(), r.target.c_str()); }) != 0)
    return fail(ErrorFromErrno(errno));
  // The new entry of the folder to the disk too. Best effort: not every file
  // system syncs folders, and the list is in its place whatever this says.
  const int dirfd = ::open(r.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  if (replaced != NoHandle) {
    auto& files = m.impl().files;
    if (const auto f = files.find(replaced); f != files.end()) {
      ::close(f->second);
      files.erase(f);
    }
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
  base_ += pos_;
  pos_ = 0;
  len_ = got;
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
  if (error == 0) {
    handle_ = NoHandle;
    GiveBackDiskBuffer();
  }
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
