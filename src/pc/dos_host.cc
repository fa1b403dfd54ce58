#include "pc/dos_host.h"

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
#include <optional>
#include <string>
#include <vector>

namespace pc::dos {
namespace {

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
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

// What a file that is not a regular one is, as a reason for refusing it.
std::string_view NotAFile(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "Is a directory";
  if (S_ISFIFO(st.st_mode)) return "Is a named pipe";
  if (S_ISCHR(st.st_mode)) return "Is a character device";
  if (S_ISBLK(st.st_mode)) return "Is a block device";
  if (S_ISSOCK(st.st_mode)) return "Is a socket";
  return "Not a regular file";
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
      return InsufficientMemory;
    case EROFS:
      return DiskWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DiskFull;
    default:
      return GeneralFailure;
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

int64_t MonotonicNs() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return Nanoseconds(t);
}

// A name that DOS cannot open: a NUL, DOS's own separator (which is not
// Linux's), or the current or parent folder itself.
bool Unusable(std::string_view name) {
  if (name == "." || name == "..") return true;
  return name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos;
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
  bool interrupted = false;
  int dirfd;
  if (const uint16_t error = OpenCurrentFolder(m, interrupted, dirfd)) return error;
  const uint16_t result = Resolve(dirfd, name, true_name, st);
  ::close(dirfd);
  return result;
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

uint16_t OpenCurrentFolder(Machine& m, bool& interrupted, int& dirfd) {
  dirfd = Retrying(interrupted, [&] {
    return ::open(m.config().current_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (dirfd < 0) return errno == ENOENT ? PathNotFound : ErrorFromErrno(errno);
  return 0;
}

uint16_t OpenHostFile(Machine& m, int dirfd, std::string_view name, Access access, int& fd) {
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
    fd = -1;
  }
  return refused;
}

// The file `name` leads to, through any symbolic links, as its folder and
// its own name there: where its replacements go.
uint16_t ReplacedFile(Machine& m, std::string_view name, bool& interrupted, std::string& target,
                      std::string& folder, std::string& base) {
  int dirfd;
  if (const uint16_t error = OpenCurrentFolder(m, interrupted, dirfd)) return error;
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

uint16_t MakeReplacement(Machine& m, std::string_view name, bool& interrupted,
                         Machine::Impl::Replacement& made, int& fd) {
  fd = -1;
  // The file itself, through any symbolic links: the new one goes beside it,
  // in the same folder, so that a rename can put it in its place.
  std::string target, folder, base;
  if (const uint16_t error = ReplacedFile(m, name, interrupted, target, folder, base)) return error;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return ErrorFromErrno(errno);
  made = {(folder == "/" ? "/" : folder + "/") + ReplacementPrefix(folder, base) + "XXXXXX", target,
          folder};
  const std::string pattern = made.path;
  fd = Retrying(interrupted, [&] {
    std::copy(pattern.begin(), pattern.end(), made.path.begin());
    return ::mkostemp(made.path.data(), O_CLOEXEC);
  });
  if (fd < 0) return ErrorFromErrno(errno);
  // The owner first (changing it may clear the set-id bits), then the mode.
  // Only root may give a file away; anyone may keep its group if a member.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    const int kept_group = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)kept_group;  // if not, the new file has the folder's group
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) {
    const int err = errno;
    Abandon(fd, made.path);
    fd = -1;
    return ErrorFromErrno(err);
  }
  return 0;
}

void Abandon(int fd, const std::string& path) {
  ::close(fd);
  ::unlink(path.c_str());
}

uint16_t RemoveStrays(Machine& m, const std::string& folder, const std::string& base) {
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
  return 0;
}

void SyncFolder(const std::string& folder) {
  // Best effort: not every file system syncs folders.
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
}

}  // namespace pc::dos
